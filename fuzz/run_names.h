#pragma once

// Names that a fuzz program gives to what it makes in the system's shared namespaces.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quor_fuzz {

// The link suffix of the program's own: `kind` and its process id, behind the test run's mark
// (QUOR_TEST_RUN) when the test set runs it, so that the run's end finds any name left.
inline std::string OwnLinkSuffix(const std::string& kind) {
    const char* mark = std::getenv("QUOR_TEST_RUN");
    const std::string run = mark != nullptr && mark[0] != '\0' ? "_" + std::string(mark) : "";
    return run + "_" + kind + std::to_string(::getpid());
}

} // namespace quor_fuzz
