/*
 * Ties the incoming commands for data classes, scalars, vectors, derived data, time range, files
 * and model sync to the functions that carry them out, passing on fields of the command and
 * leaving the Scene argument unused.
 */
#include "server/model_commands.h"

#include "server/command_table.h"
#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_set.h"
#include "server/derived_jobs.h"
#include "server/model_sync.h"
#include "server/time_line.h"

#include "link/command_messages.h"

void HandleModelCommands(CommandTable& table) {
    table.Handle<CurrentDataClassCmd>(
        [](Scene&, const CurrentDataClassCmd& command) { SetCurrentDataclass(command.classId); });
    // The pointer from c_str() lasts no longer than the command's string, so whatever keeps the
    // name beyond the call needs its own copy.
    table.Handle<SelectScalarCmd>(
        [](Scene&, const SelectScalarCmd& command) { SelectScalar(command.name.c_str()); });
    table.Handle<SelectVectorCmd>(
        [](Scene&, const SelectVectorCmd& command) { SelectVector(command.name.c_str()); });
    table.Handle<DerivedRequestCmd>(
        [](Scene&, const DerivedRequestCmd& command) { DerivedRequest(command); });
    table.Handle<TimeRangeRequestCmd>(
        [](Scene&, const TimeRangeRequestCmd&) { TimeLineSendRange(); });
    table.Handle<LoadFileCmd>([](Scene&, const LoadFileCmd& command) {
        // The braces fill LoadDataFile's argument by position, so kind, path and fileId must keep
        // this order.
        LoadDataFile({command.kind, command.path, command.fileId});
    });
    table.Handle<UnloadFileCmd>(
        [](Scene&, const UnloadFileCmd& command) { UnloadDataFile(command.kind, command.fileId); });
    table.Handle<SaveFileCmd>([](Scene&, const SaveFileCmd& command) {
        SaveDataFile(command.kind, command.path.c_str());
    });
    table.Handle<ModelSyncCmd>(
        [](Scene&, const ModelSyncCmd& command) { SetModelSync(command.on); });
}
