#include "link/shm_link.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Longest suffix taken from the environment, so that a name stays well
// below the system's limit.
constexpr size_t kMaxSuffix = 100;

std::string NameWithSuffix(const char* base) {
    std::string name = "/";
    name += base;
    if (const char* suffix = std::getenv("QUOR_LINK_SUFFIX")) {
        std::string extra(suffix);
        // A slash would make the name invalid.
        std::replace(extra.begin(), extra.end(), '/', '_');
        name += extra.substr(0, kMaxSuffix);
    }
    return name;
}

} // namespace

std::string LinkBlockName() {
    return NameWithSuffix("MMFSharedData");
}

std::string LinkEventName() {
    return NameWithSuffix("quorCommEventSem");
}
