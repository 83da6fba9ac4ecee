#include "link/shm_link.h"

#include "platform/child_process.h"
#include "platform/shared_memory.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Longest suffix taken from the environment, so that a name stays well
// below the system's limit.
constexpr size_t kMaxSuffix = 100;

constexpr const char* kSuffixVariable = "QUOR_LINK_SUFFIX";

// The suffix this run chose for itself (ChooseLinkSuffix), where the
// environment gives none.
std::string& RunOwnSuffix() {
    static std::string suffix;
    return suffix;
}

std::string LinkSuffix() {
    if (const char* suffix = std::getenv(kSuffixVariable)) {
        std::string extra(suffix);
        // A slash would make the name invalid.
        std::replace(extra.begin(), extra.end(), '/', '_');
        return extra.substr(0, kMaxSuffix);
    }
    return RunOwnSuffix();
}

} // namespace

std::string LinkBlockName() {
    return "/MMFSharedData" + LinkSuffix();
}

std::string LinkEventName() {
    return "/quorCommEventSem" + LinkSuffix();
}

void ChooseLinkSuffix() {
    if (std::getenv(kSuffixVariable) == nullptr && RunOwnSuffix().empty())
        RunOwnSuffix() = platform::RunOwnNamePart();
}

bool LinkSuffixGiven() {
    return std::getenv(kSuffixVariable) != nullptr;
}

std::vector<std::string> LinkServerEnvironment() {
    const std::string prefix = std::string(kSuffixVariable) + "=";
    std::vector<std::string> environment = platform::ProcessEnvironment();
    std::erase_if(environment,
                  [&prefix](const std::string& text) { return text.starts_with(prefix); });
    environment.push_back(prefix + LinkSuffix());
    return environment;
}
