#pragma once

#include <string>

namespace platform {

// The folder for this process's temporary files: TMPDIR when it names a folder, else the
// system's.
std::string TemporaryFolder();

} // namespace platform
