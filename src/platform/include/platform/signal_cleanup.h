#pragma once

#include <csignal>

namespace platform {

// Makes an interrupt, a termination request, a hang-up or a quit request (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) remove the system names this process created (shared-memory blocks, events, private
// temporary folders, the temporary files of saves under way) before the process ends as the signal
// would end it (a quit request with a core dump, where one may be written). Names are otherwise
// removed when they are closed or at a normal exit. A signal that the process was started with
// ignored (nohup's hang-up, the interrupt and quit of a shell's background job) stays ignored.
// Where the signal's default action does not end the process (the first process of a PID
// namespace), it ends with the exit status 128 + the signal's number, as a shell reports it.
void RemoveOwnedNamesOnSignals();

// Holds the four signals above off while it lives, on every thread: one that comes meanwhile
// waits (on this thread it stays blocked; on another, the cleanup above only notes it), and acts
// once the holds open when it came have ended. From the moment a signal is noted, a new hold waits
// for it to act, and so for the process to end, rather than delay it: threads that keep taking
// holds never keep a signal off for long. A hold taken inside one that the thread holds already
// goes on at once, as the signal waits for the outer one; the holds of a thread may end in any
// order, and its signals are let through again once the last has ended. For a step that must not be
// cut in the middle (copying a file's new content over its old bytes, making a folder and handing
// it to the cleanup), and around starting a helper thread, which keeps the signals blocked for
// good: the cleanup then runs on the thread that writes the files it removes, never beside it. A
// step that commits the program's result holds them for the rest of the process instead
// (FinishDespiteSignals). As a hold may wait, a thread takes none while it keeps a lock that a
// thread inside a hold may wait for: the hold first, then the lock.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// From here on the four signals no longer end the process: it runs to its own end and exit
// status. For a program that begins to commit its result (moving a finished output into place),
// so that its status tells what it left: it never ends by a signal once any of the result may be
// in place. A signal that comes is held off the calling thread, and one that reaches another
// thread is dropped there; one noted earlier while the signals were held is dropped too, and the
// holds that waited for it go on. SignalWhileFinishing tells of any of them.
void FinishDespiteSignals();
// The first of the four signals that came since FinishDespiteSignals (or was noted and had not
// acted yet when it was called), or 0.
int SignalWhileFinishing();

// Whether this process ignores the signal (as nohup leaves the hang-up ignored).
bool SignalIgnored(int signalNumber);

} // namespace platform
