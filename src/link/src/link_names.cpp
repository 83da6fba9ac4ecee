#include "link_names.h"

#include "link/shm_link.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

struct OwnedName {
    LinkObjectKind kind;
    std::string name;
    pid_t owner;
};

std::vector<OwnedName>& OwnedNames() {
    static std::vector<OwnedName> names;
    return names;
}

void Unlink(const OwnedName& entry) {
    if (entry.owner != getpid())
        return;
    if (entry.kind == LinkObjectKind::Block)
        shm_unlink(entry.name.c_str());
    else
        sem_unlink(entry.name.c_str());
}

void RemoveOwnedNames() {
    for (const OwnedName& entry : OwnedNames())
        Unlink(entry);
    OwnedNames().clear();
}

} // namespace

std::string LinkBlockName() {
    return NameWithSuffix("MMFSharedData");
}

std::string LinkEventName() {
    return NameWithSuffix("quorCommEventSem");
}

void RemoveAtExit(LinkObjectKind kind, const std::string& name) {
    static const bool registered = [] {
        OwnedNames(); // constructed before the handler is registered, so destroyed after it runs
        return std::atexit(RemoveOwnedNames) == 0;
    }();
    (void)registered;
    OwnedNames().push_back({kind, name, getpid()});
}

void KeepAtExit(LinkObjectKind kind, const std::string& name) {
    auto& names = OwnedNames();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const OwnedName& entry) {
                                   return entry.kind == kind && entry.name == name;
                               }),
                names.end());
}

void RemoveNow(LinkObjectKind kind, const std::string& name) {
    auto& names = OwnedNames();
    for (const OwnedName& entry : names)
        if (entry.kind == kind && entry.name == name)
            Unlink(entry);
    KeepAtExit(kind, name);
}
