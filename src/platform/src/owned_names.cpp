#include "owned_names.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct OwnedName {
    RemoveNameFunction remove;
    std::string name;
    pid_t owner;
};

struct OwnedNames {
    std::mutex mutex;
    std::vector<OwnedName> names;
};

OwnedNames& Owned() {
    static OwnedNames owned;
    return owned;
}

void RemoveAll() {
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    for (const OwnedName& entry : owned.names)
        if (entry.owner == getpid())
            entry.remove(entry.name.c_str());
    owned.names.clear();
}

} // namespace

void RemoveAtExit(RemoveNameFunction remove, const std::string& name) {
    static const bool registered = [] {
        Owned(); // constructed before the handler is registered, so destroyed after it runs
        return std::atexit(RemoveAll) == 0;
    }();
    (void)registered;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    owned.names.push_back({remove, name, getpid()});
}

void RemoveNow(RemoveNameFunction remove, const std::string& name) {
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    auto matches = [&](const OwnedName& entry) {
        return entry.remove == remove && entry.name == name;
    };
    for (const OwnedName& entry : owned.names)
        if (matches(entry) && entry.owner == getpid())
            entry.remove(entry.name.c_str());
    std::erase_if(owned.names, matches);
}

} // namespace platform
