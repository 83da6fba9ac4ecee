#pragma once

#include <string>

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

} // namespace platform
