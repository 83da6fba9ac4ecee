#pragma once

namespace platform {

// Makes an interrupt, a termination request or a hang-up (SIGINT, SIGTERM,
// SIGHUP) remove the system names this process created (shared-memory blocks,
// events, private temporary folders) before the process ends as the signal would end it. Names are
// otherwise removed when they are closed or at a normal exit.
void RemoveOwnedNamesOnSignals();

} // namespace platform
