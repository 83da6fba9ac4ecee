#pragma once

#include <string>

namespace platform {

// The system names (of shared-memory blocks, events, private folders, files being saved) that
// this process created. They are removed when the process closes them, or, should it end
// without closing them, when it exits or on an interrupt, a termination request or a hang-up
// (RemoveOwnedNamesOnSignals); a process forked from the creator never removes them. Each call
// below holds those signals (SignalsHeld) while it changes the names, so that a signal's cleanup
// never removes them beside a change: it may wait for a signal noted meanwhile to end the
// process, unless the caller holds the signals already. A caller keeps no lock then that a
// thread inside a hold may wait for.
using RemoveNameFunction = int (*)(const char* name);

// Records a name that this process has just created, with the function that
// removes it.
void RemoveAtExit(RemoveNameFunction remove, const std::string& name);
// Forgets a name that is no longer this process's to remove (a file renamed into its place).
void ForgetName(RemoveNameFunction remove, const std::string& name);
// Removes the name now (only in the process that created it) and forgets it.
void RemoveNow(RemoveNameFunction remove, const std::string& name);

// Removes every name this process created and holds, with only calls that a signal handler may
// make: the cleanup of a signal that ends the process (signal_cleanup.h).
void RemoveNamesOnSignal();

} // namespace platform
