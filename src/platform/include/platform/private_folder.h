#pragma once

#include <string>
#include <sys/stat.h>

namespace platform {

// Makes a folder of this process's own in the temporary folder (TMPDIR, else the system's):
// mode 0700, named `prefix` and six characters nobody can foresee. The folder and everything in
// it are removed when the process ends: at a normal exit, and by an interrupt, a termination
// request or a hang-up once `RemoveOwnedNamesOnSignals` is in place. A process forked from this
// one never removes it. Empty, with the system's reason in `error` when given, when no folder
// could be made.
std::string MakePrivateTemporaryFolder(const std::string& prefix, std::string* error = nullptr);

// Has a folder that this process has just made elsewhere (beside the files it writes, say)
// removed as a private folder is: at a normal exit, and by the signals above once
// `RemoveOwnedNamesOnSignals` is in place, unless `RemovePrivateFolder` removed it before. The
// path is kept as given: a relative one is read from the working folder at the time.
void RemoveFolderAtExit(const std::string& path);

// Removes a folder made or handed over above, with everything in it, now.
void RemovePrivateFolder(const std::string& path);

// As the two above for a folder that this process has just made as `name` inside the folder open
// as `parent` (a path descriptor will do), `made` its status: it is removed through the parent's
// descriptor, so from where it was made however the parent was renamed meanwhile, and only while
// the name still holds that very folder. The caller keeps the parent open until it removes the
// folder.
void RemoveFolderAtExit(int parent, const std::string& name, const struct stat& made);
void RemovePrivateFolder(int parent, const std::string& name);

} // namespace platform
