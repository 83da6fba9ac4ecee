#pragma once

#include <cstdint>

// A linked server lives only as long as the front end that started it. The
// front end passes its process id on the command line; the server remembers
// it with the parent it had at start, and the main loop asks every turn
// whether the front end is still there.

// Remembers the front end's process id (none when it is not positive) and
// the server's parent now.
void WatchFrontEnd(int32_t frontEndPid);
// True when the front end has ended: its process is gone or only waits to be
// reaped, or the server was started by it and has since passed to another
// parent. False when nothing is watched.
bool FrontEndGone();
// Forgets what is watched.
void ResetFrontEndWatch();
