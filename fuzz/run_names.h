#pragma once

// Names that a fuzz program gives to what it makes in the system's shared namespaces.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quor_fuzz {

// The link suffix of the program's own: `kind` and its process id, behind the test run's mark
// (QUOR_TEST_RUN) when the test set runs it and the fuzz run's mark (QUOR_FUZZ_RUN) when
// scripts/fuzz runs it, each between underscores, so that the run's end finds any name left by a
// program that a signal or a crash ended.
inline std::string OwnLinkSuffix(const std::string& kind) {
    std::string suffix;
    for (const char* variable : {"QUOR_TEST_RUN", "QUOR_FUZZ_RUN"}) {
        const char* mark = std::getenv(variable);
        if (mark != nullptr && mark[0] != '\0')
            suffix += "_" + std::string(mark);
    }
    return suffix + "_" + kind + std::to_string(::getpid());
}

} // namespace quor_fuzz
