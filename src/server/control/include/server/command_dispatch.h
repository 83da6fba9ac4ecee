#pragma once

#include "link/message_frame.h"

// The commands of the front end. DispatchCommands executes every waiting
// command, in arrival order after merging, inside a hold so that no command
// interrupts another. A command's server error ends that command only. The
// commands work on the scene they are handed.

class Scene;

void DispatchCommands(Scene& scene);
// Executes one command frame.
void ExecuteCommand(Scene& scene, const MsgFrame_c& frame);
// The main loop's action for a caught interrupt: dispatch the waiting
// commands.
void InterruptHandler(Scene& scene);
