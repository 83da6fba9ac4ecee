#pragma once

#include <csignal>

namespace platform {

// Makes an interrupt, a termination request or a hang-up (SIGINT, SIGTERM, SIGHUP) remove the
// system names this process created (shared-memory blocks, events, private temporary folders, the
// temporary files of saves under way) before the process ends as the signal would end it. Names
// are otherwise removed when they are closed or at a normal exit. A signal that the process was
// started with ignored (nohup's hang-up, the interrupt of a shell's background job) stays ignored.
// Where the signal's default action does not end the process (the first process of a PID
// namespace), it ends with the exit status 128 + the signal's number, as a shell reports it.
void RemoveOwnedNamesOnSignals();

// Holds the three signals above off while it lives, on every thread: one that comes meanwhile
// waits (on this thread it stays blocked; on another, the cleanup above only notes it), and acts
// once the last holder in the process ends. For a step that must not be cut in the middle
// (copying a file's new content over its old bytes, making a folder and handing it to the
// cleanup), and around starting a helper thread, which keeps the signals blocked for good: the
// cleanup then runs on the thread that writes the files it removes, never beside it. A step that
// commits the program's result holds them for the rest of the process instead
// (FinishDespiteSignals).
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// From here on the three signals no longer end the process: it runs to its own end and exit
// status. For a program that begins to commit its result (moving a finished output into place),
// so that its status tells what it left: it never ends by a signal once any of the result may be
// in place. A signal that comes is held off the calling thread, and one that reaches another
// thread is dropped there; SignalWhileFinishing tells of either.
void FinishDespiteSignals();
// The first of the three signals that came since FinishDespiteSignals, or 0.
int SignalWhileFinishing();

// Whether this process ignores the signal (as nohup leaves the hang-up ignored).
bool SignalIgnored(int signalNumber);

} // namespace platform
