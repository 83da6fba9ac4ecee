/*
 * Stores the selected data set's id before calling SlicerSelectGrid, which reads it back from the
 * view settings.
 */
#include "server/slicer_commands.h"

#include "server/command_table.h"
#include "server/slicer.h"
#include "server/view_settings.h"

#include "link/command_messages.h"

void HandleSlicerCommands(CommandTable& table) {
    table.Handle<SelectDataSetCmd>([](Scene&, const SelectDataSetCmd& command) {
        ViewSettings::Current().selectedDataSetId = command.dataSetId;
        SlicerSelectGrid();
    });
}
