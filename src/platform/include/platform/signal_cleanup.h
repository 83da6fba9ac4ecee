#pragma once

#include <csignal>

namespace platform {

// Makes an interrupt, a termination request or a hang-up (SIGINT, SIGTERM, SIGHUP) remove the
// system names this process created (shared-memory blocks, events, private temporary folders, the
// temporary files of saves under way) before the process ends as the signal would end it. Names
// are otherwise removed when they are closed or at a normal exit.
void RemoveOwnedNamesOnSignals();

// Holds the three signals above off while it lives, on every thread: one that comes meanwhile
// waits (on this thread it stays blocked; on another, the cleanup above only notes it), and acts
// once the last holder in the process ends. For a step that must not be cut in the middle
// (copying a file's new content over its old bytes, moving a finished output into place), and
// around starting a helper thread, which keeps the signals blocked for good: the cleanup then
// runs on the thread that writes the files it removes, never beside it.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

} // namespace platform
