/*
 * Routes four tool commands from the command table to the functions that carry them out; delete
 * and select pass on just the tool id, and none of the handlers uses the scene.
 */
#include "server/tool_commands.h"

#include "server/command_table.h"
#include "server/tools.h"

#include "link/command_messages.h"

void HandleToolCommands(CommandTable& table) {
    table.Handle<CreateToolCmd>([](Scene&, const CreateToolCmd& command) { CreateTool(command); });
    table.Handle<DeleteToolCmd>(
        [](Scene&, const DeleteToolCmd& command) { DeleteTool(command.toolId); });
    table.Handle<SelectToolCmd>(
        [](Scene&, const SelectToolCmd& command) { SelectTool(command.toolId); });
    table.Handle<SoundingRequestCmd>(
        [](Scene&, const SoundingRequestCmd& command) { SendSkewTColumns(command); });
}
