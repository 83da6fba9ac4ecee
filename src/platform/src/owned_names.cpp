#include "owned_names.h"

#include "platform/signal_cleanup.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The signals whose default action ends the process and that a user or a caller sends to end it.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

// A copy of the names that a signal handler may walk: fixed slots, no lock,
// no allocation. A slot is marked used only after it is filled.
struct SignalSlot {
    volatile sig_atomic_t used = 0;
    RemoveNameFunction remove = nullptr;
    pid_t owner = 0;
    char name[PATH_MAX] = {};
};
SignalSlot signalSlots[16];

void RememberForSignals(RemoveNameFunction remove, const std::string& name) {
    // A name cut short could be another's: one that does not fit is left to the exit.
    if (name.size() >= sizeof SignalSlot::name)
        return;
    for (SignalSlot& slot : signalSlots) {
        if (slot.used)
            continue;
        slot.remove = remove;
        slot.owner = getpid();
        std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
        slot.used = 1;
        return;
    }
}

void ForgetForSignals(RemoveNameFunction remove, const std::string& name) {
    for (SignalSlot& slot : signalSlots)
        if (slot.used && slot.remove == remove && name == slot.name)
            slot.used = 0;
}

// Set once the process finishes despite the signals: a handler then only notes its signal.
volatile sig_atomic_t finishing = 0;
volatile sig_atomic_t signalWhileFinishing = 0;

void RemoveOnSignal(int signalNumber) {
    if (finishing) {
        if (signalWhileFinishing == 0)
            signalWhileFinishing = signalNumber;
        return;
    }
    const pid_t self = getpid();
    for (SignalSlot& slot : signalSlots) {
        if (slot.used && slot.owner == self) {
            slot.used = 0;
            slot.remove(slot.name);
        }
    }
    // End as the signal would have ended the process.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void RemoveAll() {
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    for (const OwnedName& entry : owned.names)
        if (entry.owner == getpid())
            entry.remove(entry.name.c_str());
    owned.names.clear();
    for (SignalSlot& slot : signalSlots)
        slot.used = 0;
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
    RememberForSignals(remove, name);
}

void RemoveNow(RemoveNameFunction remove, const std::string& name) {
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

void RemoveOwnedNamesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signalNumber : kCleanupSignals)
        sigaction(signalNumber, &action, nullptr);
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : kCleanupSignals)
        sigaddset(&held, signalNumber);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void FinishDespiteSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : kCleanupSignals)
        sigaddset(&held, signalNumber);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    finishing = 1;
}

int SignalWhileFinishing() {
    if (signalWhileFinishing != 0)
        return signalWhileFinishing;
    sigset_t pending;
    sigemptyset(&pending);
    if (!finishing || sigpending(&pending) != 0)
        return 0;
    for (int signalNumber : kCleanupSignals)
        if (sigismember(&pending, signalNumber) == 1)
            return signalNumber;
    return 0;
}

} // namespace platform
