#pragma once

#include "link/message_frame.h"

// The commands of the front end. DispatchCommands executes every waiting
// command, in arrival order after merging, inside a hold so that no command
// interrupts another. A command's server error ends that command only. The
// commands work on the scene they are handed.

class CommandTable;
class Scene;

void DispatchCommands(Scene& scene);
// The handlers of every command the server answers, one for each type, put on the table by the
// subsystems they belong to (server/command_table.h). Built on first use.
const CommandTable& ServerCommands();
// Executes one command frame: its type's handler, or a message that the type is unknown.
void ExecuteCommand(Scene& scene, const MsgFrame_c& frame);
// The main loop's action for a caught interrupt: dispatch the waiting
// commands.
void InterruptHandler(Scene& scene);
