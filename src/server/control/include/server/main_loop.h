#pragma once

#include "sgl/sgl.h"

#include <chrono>

// The main thread's loops: MainLoop when linked to the front end (commands
// reach it through the interrupt), StandAloneLoop when driven by a control
// file; and RedrawAll, the one routine that draws the whole scene. Each works
// on the scene it is handed.

class ControlFile;
class Scene;

// What the main loop carries from one turn to the next: the window event it
// read past a run of repaints and gave back, and when it last paced an
// animation step. A loop keeps its own for as long as it runs; a test that
// runs single turns keeps one across them.
struct MainLoopState {
    EventData_t pushedBack{};
    bool havePushedBack = false;
    std::chrono::steady_clock::time_point lastPacing{};
};

// Never returns; ends the program with exit code 2 on an exception of no
// known kind.
[[noreturn]] void MainLoop(Scene& scene);
// One turn of MainLoop with its catches; for tests.
void MainLoopTurn(Scene& scene, MainLoopState& loop);
// Returns 0 when the control file is done and no animation runs.
int StandAloneLoop(Scene& scene, ControlFile& control);
// The next window event: runs of repaints and resizes become the last of the
// run. Returns its type, -1 when none.
int NextWindowEvent(MainLoopState& loop, EventData_t& event, int waitAllowed);
// Idle wait of the linked loop for a command or a window event (at most
// 50 ms).
void WaitForLink();
// Draws the scene once.
void RedrawAll(Scene& scene);
// Sleeps out the rest of the animation interval.
void PaceAnimation(MainLoopState& loop);
// Sleeps 500 ms.
void IdleSleep();
// The graphics windows open and the redraw's flags, which the main loop, the
// redraw and the command dispatcher share; one for the program.
struct RedrawState {
    int windowCount = 0;
    int redrawInProgress = 0;
    int skipOutlines = 0; // the next redraw leaves out the objects' outlines
    int synced = 0;       // the data files are synced for the next redraw
    double lastFrameTimeSent = 0.0;
};
RedrawState& Redraws();
// Syncs every loaded data file before a step of the frames; the redraw of the stepped frame
// that follows uses what it read instead of syncing again.
void SyncDataFilesForStep();
