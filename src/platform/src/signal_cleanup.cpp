#include "platform/signal_cleanup.h"

#include "owned_names.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

// The signals whose default action ends the process and that a user or a caller sends to end it.
// A quit request ends it with a core dump where that is allowed: it is raised again at its default
// once the cleanup is done, and so still dumps one.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Whether steps that must not be cut are under way, and a signal that came meanwhile, in one
// word that a signal handler may read and change without a lock: the number of such steps in the
// low bits, the signal's number above them, and a mark once the process is ending. Threads that
// wait for a noted signal to act wait on this word; they are woken only where a note is dropped
// (the process finishes despite the signals), on an ordinary thread, never from a handler.
std::atomic<uint32_t> holdState{0};
constexpr uint32_t kHolders = 0xFFFF;
constexpr int kSignalShift = 16;
constexpr uint32_t kSignal = 0xFFu << kSignalShift;
constexpr uint32_t kEnding = 1u << 31;
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// How many steps the calling thread holds, one inside another. Only its outermost waits for a
// noted signal: the signal waits for that step to end.
thread_local int holdDepth = 0;
// The thread's signal mask before its outermost hold, set back when its last hold ends: holds
// need not end in the order they began (a copy's hold ends before the hold around it).
thread_local sigset_t maskBeforeHolds;

// Set once the process finishes despite the signals: a handler then only notes its signal.
std::atomic<int> finishing{0};
std::atomic<int> signalWhileFinishing{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Keeps the first signal that came while finishing.
void NoteWhileFinishing(int signalNumber) {
    int none = 0;
    signalWhileFinishing.compare_exchange_strong(none, signalNumber);
}

// Removes the names and ends the process as the signal would have ended it. Only calls that a
// signal handler may make: it runs in one, or at the end of the last step that held the signal.
[[noreturn]] void RemoveNamesAndEnd(int signalNumber) {
    RemoveNamesOnSignal();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    // Still here: the default action did not end the process, as for the first process of a
    // PID namespace, whose signals at their default the kernel drops. It ends as a shell reports
    // a program ended by the signal.
    _exit(128 + signalNumber);
}

void RemoveOnSignal(int signalNumber) {
    if (finishing.load()) {
        NoteWhileFinishing(signalNumber);
        return;
    }
    const int savedErrno = errno;
    uint32_t state = holdState.load();
    uint32_t next = 0;
    do {
        if (state & kEnding)
            return; // another thread is ending the process already
        if (state & kHolders) {
            // A step is under way: the signal is noted (the first one, if several come), and
            // the last step to end acts on it.
            next = (state & kSignal) ? state
                                     : state | static_cast<uint32_t>(signalNumber) << kSignalShift;
        } else {
            next = state | kEnding;
        }
    } while (!holdState.compare_exchange_weak(state, next));
    if (next & kEnding)
        RemoveNamesAndEnd(signalNumber);
    errno = savedErrno;
}

void BeginHold() {
    if (holdDepth++ > 0) {
        // Inside a step this thread holds already, which a noted signal waits for.
        holdState.fetch_add(1);
        return;
    }
    uint32_t state = holdState.load();
    for (;;) {
        // A noted signal acts once the steps under way when it came have ended: no new step
        // delays it. While the process is being ended, no step starts that the end would cut.
        if (state & (kSignal | kEnding)) {
            holdState.wait(state);
            state = holdState.load();
        } else if (holdState.compare_exchange_weak(state, state + 1)) {
            return;
        }
    }
}

void EndHold() {
    --holdDepth;
    uint32_t state = holdState.load();
    uint32_t next = 0;
    int noted = 0;
    do {
        noted = static_cast<int>((state & kSignal) >> kSignalShift);
        next = state - 1;
        if ((next & kHolders) == 0 && noted != 0)
            next = (next & ~kSignal) | kEnding;
    } while (!holdState.compare_exchange_weak(state, next));
    if (next & kEnding) {
        // A process that finishes despite the signals only notes the one that came, and the
        // steps that waited for it go on.
        if (finishing.load()) {
            NoteWhileFinishing(noted);
            holdState.fetch_and(~kEnding);
            holdState.notify_all();
            return;
        }
        RemoveNamesAndEnd(noted);
    }
}

} // namespace

void RemoveOwnedNamesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveOnSignal;
    sigemptyset(&action.sa_mask);
    // A signal noted while a step is held returns to the thread it came to: what that thread
    // was waiting for goes on.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kCleanupSignals) {
        // A signal the process was started with ignored stays ignored: nohup ignores the
        // hang-up, a shell the interrupt for a job it runs in the background.
        if (SignalIgnored(signalNumber))
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : kCleanupSignals)
        sigaddset(&held, signalNumber);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    if (holdDepth == 0)
        maskBeforeHolds = previous;
    BeginHold();
}

SignalsHeld::~SignalsHeld() {
    EndHold();
    if (holdDepth == 0)
        pthread_sigmask(SIG_SETMASK, &maskBeforeHolds, nullptr);
}

void FinishDespiteSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : kCleanupSignals)
        sigaddset(&held, signalNumber);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    finishing.store(1);
    // A signal noted while steps were held no longer ends the process: it is told as one that
    // comes from here on, and the steps that wait for it go on.
    uint32_t state = holdState.load();
    while ((state & kSignal) != 0 && (state & kEnding) == 0) {
        if (holdState.compare_exchange_weak(state, state & ~kSignal)) {
            NoteWhileFinishing(static_cast<int>((state & kSignal) >> kSignalShift));
            holdState.notify_all();
            break;
        }
    }
}

bool SignalIgnored(int signalNumber) {
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

int SignalWhileFinishing() {
    if (const int noted = signalWhileFinishing.load(); noted != 0)
        return noted;
    sigset_t pending;
    sigemptyset(&pending);
    if (!finishing.load() || sigpending(&pending) != 0)
        return 0;
    for (int signalNumber : kCleanupSignals) {
        // One the process ignores stays pending while it is blocked, yet it is dropped, not
        // acted on: for the run it never came.
        if (sigismember(&pending, signalNumber) == 1 && !SignalIgnored(signalNumber))
            return signalNumber;
    }
    return 0;
}

} // namespace platform
