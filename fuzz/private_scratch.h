#pragma once

// Scratch space of a fuzz program: a folder of the process's own in the
// temporary folder, removed with everything in it when the process ends.
#include "platform/private_folder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quor_fuzz {

// A new private folder named `prefix` and six random characters; a program
// without one cannot run, so it stops here.
inline std::string MakeScratchFolder(const char* prefix) {
    std::string error;
    std::string folder = platform::MakePrivateTemporaryFolder(prefix, &error);
    if (folder.empty()) {
        std::fprintf(stderr, "quor fuzz: no scratch folder: %s\n", error.c_str());
        std::abort();
    }
    return folder;
}

} // namespace quor_fuzz
