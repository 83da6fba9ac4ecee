#include "owned_names.h"

#include "platform/signal_cleanup.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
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

// A copy of the names that a signal handler may walk: fixed slots, no lock, no allocation. A slot
// is marked used only after it is filled. The slots come in blocks chained one after another; a
// block is added, whole, when every slot is taken, so that every name a process holds at once has
// a slot, and blocks are never taken away, so that a handler may walk them at any moment. Slots
// change only while the signals are held, so that a signal's cleanup never walks them beside a
// change.
struct SignalSlot {
    std::atomic<bool> used{false};
    RemoveNameFunction remove = nullptr;
    pid_t owner = 0;
    char name[PATH_MAX] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free);

struct SignalSlotBlock {
    SignalSlot slots[16];
    std::atomic<SignalSlotBlock*> next{nullptr};
};
static_assert(std::atomic<SignalSlotBlock*>::is_always_lock_free);
SignalSlotBlock firstSignalSlots;

// Calls `visit` with every slot, in the blocks chained so far.
template <typename Visit> void ForEachSignalSlot(Visit visit) {
    for (SignalSlotBlock* block = &firstSignalSlots; block != nullptr;
         block = block->next.load(std::memory_order_acquire))
        for (SignalSlot& slot : block->slots)
            visit(slot);
}

// Called with the names' lock held: no two threads fill a slot or add a block at once.
void RememberForSignals(RemoveNameFunction remove, const std::string& name) {
    // A name cut short could be another's: one that does not fit is left to the exit.
    if (name.size() >= sizeof SignalSlot::name)
        return;
    auto fill = [&](SignalSlot& slot) {
        slot.remove = remove;
        slot.owner = getpid();
        std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
        slot.used.store(true, std::memory_order_release);
    };
    SignalSlotBlock* last = &firstSignalSlots;
    for (SignalSlotBlock* block = last; block != nullptr;
         block = block->next.load(std::memory_order_acquire)) {
        last = block;
        for (SignalSlot& slot : block->slots) {
            if (!slot.used.load(std::memory_order_acquire)) {
                fill(slot);
                return;
            }
        }
    }
    // Every slot is taken: a new block, its slot filled before a handler can reach it.
    auto* added = new SignalSlotBlock;
    fill(added->slots[0]);
    last->next.store(added, std::memory_order_release);
}

void ForgetForSignals(RemoveNameFunction remove, const std::string& name) {
    ForEachSignalSlot([&](SignalSlot& slot) {
        if (slot.used.load(std::memory_order_acquire) && slot.remove == remove && name == slot.name)
            slot.used.store(false, std::memory_order_release);
    });
}

void RemoveAll() {
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    for (const OwnedName& entry : owned.names)
        if (entry.owner == getpid())
            entry.remove(entry.name.c_str());
    owned.names.clear();
    ForEachSignalSlot([](SignalSlot& slot) { slot.used.store(false, std::memory_order_release); });
}

} // namespace

void RemoveAtExit(RemoveNameFunction remove, const std::string& name) {
    static const bool registered = [] {
        Owned(); // constructed before the handler is registered, so destroyed after it runs
        return std::atexit(RemoveAll) == 0;
    }();
    (void)registered;
    // The signals are held, then the names locked, here as everywhere: a signal's cleanup never
    // walks the names while they change.
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    owned.names.push_back({remove, name, getpid()});
    RememberForSignals(remove, name);
}

void ForgetName(RemoveNameFunction remove, const std::string& name) {
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    ForgetForSignals(remove, name);
    std::erase_if(owned.names, [&](const OwnedName& entry) {
        return entry.remove == remove && entry.name == name;
    });
}

void RemoveNow(RemoveNameFunction remove, const std::string& name) {
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    auto matches = [&](const OwnedName& entry) {
        return entry.remove == remove && entry.name == name;
    };
    ForgetForSignals(remove, name);
    for (const OwnedName& entry : owned.names)
        if (matches(entry) && entry.owner == getpid())
            entry.remove(entry.name.c_str());
    std::erase_if(owned.names, matches);
}

void RemoveNamesOnSignal() {
    const pid_t self = getpid();
    ForEachSignalSlot([self](SignalSlot& slot) {
        // Freed only once removed: until then nothing may fill the slot under the remove.
        if (slot.used.load(std::memory_order_acquire) && slot.owner == self) {
            slot.remove(slot.name);
            slot.used.store(false, std::memory_order_release);
        }
    });
}

} // namespace platform
