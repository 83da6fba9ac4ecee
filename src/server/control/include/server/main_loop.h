#pragma once

#include "sgl/sgl.h"

// The main thread's loops: MainLoop when linked to the front end (commands
// reach it through the interrupt), StandAloneLoop when driven by a control
// file; and RedrawAll, the one routine that draws the whole scene.

// Never returns; ends the program with exit code 2 on an exception of no
// known kind.
[[noreturn]] void MainLoop();
// One turn of MainLoop with its catches; for tests.
void MainLoopTurn();
// Returns 0 when the control file is done and no animation runs.
int StandAloneLoop();
// The next window event: runs of repaints and resizes become the last of the
// run. Returns its type, -1 when none.
int NextWindowEvent(EventData_t& event, int waitAllowed);
// Idle wait of the linked loop for a command or a window event (at most
// 50 ms).
void WaitForLink();
// Draws the scene once.
void RedrawAll();
// Sleeps out the rest of the animation interval.
void PaceAnimation();
// Sleeps 500 ms.
void IdleSleep();
// What the main loop, the redraw and the command dispatcher keep between
// turns: the graphics windows open and the redraw's flags.
struct MainLoopState {
    int windowCount = 0;
    int redrawInProgress = 0;
    int skipOutlines = 0; // the next redraw leaves out the objects' outlines
    int synced = 0;       // the data files are synced for the next redraw
    double lastFrameTimeSent = 0.0;
};
MainLoopState& LoopState();
// Forgets a pushed-back event, the pacing time and the loop's state; for
// tests.
void ResetMainLoop();
