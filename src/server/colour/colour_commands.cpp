/*
 * Connects the colour commands to the code that carries them out. HandleColourCommands registers
 * one handler per command type in the command table; each handler unpacks its command and calls
 * the matching colour, operator or scaling function.
 */
#include "server/colour_commands.h"

#include "server/colour_manager.h"
#include "server/command_table.h"
#include "server/operators.h"
#include "server/parameter_scaling.h"
#include "server/view_settings.h"

#include "link/command_messages.h"
#include "sgl/sgl.h"

#include "ssclib/debug_log.h"

namespace {

// Passes the records on only when the command says it carries them. They are indexed by table
// entry, so the pointer is to the start of the array and not to first.
void NewColorTable(const ColorTableCmd& command) {
    if (command.present != 1) {
        ssDebugPrintf("mt_GetNewColormap: GoodDataFlag = FALSE\n");
        return;
    }
    NewColorTableEntries(command.records.data(), command.first, command.last, command.blockId);
}

} // namespace

void HandleColourCommands(CommandTable& table) {
    table.Handle<ColorBarCmd>([](Scene&, const ColorBarCmd& command) {
        // The tools read switch 3 once a bar exists; an unknown operator
        // changes nothing.
        if (MakeOperatorColorBar(command.operatorId, command.x0, command.y0, command.x1,
                                 command.y1))
            ViewSettings::Current().displaySwitches[kSwitchToolsActive] = 1;
    });
    // Any other sub-kind is ignored.
    table.Handle<ColorBlockCmd>([](Scene&, const ColorBlockCmd& command) {
        if (command.subKind == kColorBlockRebuild)
            ResetColorBlockColors(command.blockId);
        else if (command.subKind == kColorBlockForOperator)
            SetOperatorColorBlock(command.operatorId, command.blockId);
    });
    table.Handle<ScaleRequestCmd>(
        [](Scene&, const ScaleRequestCmd& command) { SendParameterScaling(command.name); });
    // The repaint is posted after the new scaling is set, so the redraw can use it.
    table.Handle<SetScaleCmd>([](Scene&, const SetScaleCmd& command) {
        SetParameterScaling(command.name, command.table);
        SGLPostEvent(SGLRepaint, 0);
    });
    table.Handle<ColorTableCmd>(
        [](Scene&, const ColorTableCmd& command) { NewColorTable(command); });
}
