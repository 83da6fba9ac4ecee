#pragma once

#include <string>
#include <sys/stat.h>

namespace platform {

// The system names (of shared-memory blocks, events, private folders, files being saved) that
// this process created. They are removed when the process closes them, or, should it end
// without closing them, when it exits or on an interrupt, a termination request, a hang-up or a
// quit request (RemoveOwnedNamesOnSignals); a process forked from the creator never removes them.
// Each call below holds those signals (SignalsHeld) while it changes the names, so that a signal's
// cleanup never removes them beside a change: it may wait for a signal noted meanwhile to end the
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

// Records a file (or a folder) that this process has just made as `name` in the folder open as
// `folder` (a path descriptor will do), `made` its status; a folder goes with what it holds. It is
// removed through the folder's descriptor, so from the folder it was made in however that folder
// was renamed meanwhile, and only while the name still holds that very file: another file put under
// the name is not this process's to remove. The caller keeps the folder open until it forgets the
// file. A folder of this process's held open for reading as `held` is emptied through that
// descriptor, never through a name, and removed wherever another user renamed it; the caller
// keeps it open until it forgets the folder.
void RemoveFileAtExit(int folder, const std::string& name, const struct stat& made, int held = -1);
// Forgets such a file (renamed into its place, or removed by its maker).
void ForgetFile(int folder, const std::string& name);
// Removes such a file now (a folder with what it holds), while the name holds it, and forgets it.
void RemoveFileNow(int folder, const std::string& name);

// Removes everything inside the open folder, with only calls that a signal handler may make, in a
// bounded number of passes (a user-space file system renames a file removed while it is still
// open, which another pass would only rename again); whether it was found empty at the end.
bool EmptyFolder(int folder);

// Lets go of this process's descriptors of the files in the folder held open as `held`, with only
// calls that a signal handler may make: each then leads to a file of this process's own that
// holds nothing and takes nothing (made by `MakeLetGoFile`; where there is none, the descriptor is
// closed), its number still taken, so that a thread still working through it neither reaches a
// file opened later under that number nor writes, cuts, or changes the mode, owner or ACL of
// anything another process sees. A user-space file system (FUSE) keeps a file removed while it is
// open under a name of its own until its last descriptor goes, and the folder cannot be removed
// meanwhile.
void LetGoOfFilesIn(int held);
// Makes that file, once: ahead of any signal, as a signal handler cannot.
void MakeLetGoFile();

// Removes every name this process created and holds, with only calls that a signal handler may
// make: the cleanup of a signal that ends the process (signal_cleanup.h).
void RemoveNamesOnSignal();

} // namespace platform
