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

// Removes a folder made above, with everything in it, now.
void RemovePrivateFolder(const std::string& path);

} // namespace platform
