#pragma once

// Interrupt holds. The graphics server does all its work on the main thread,
// yet a command from the front end must be able to cut a long drawing or
// computation short. A hold marks a stretch of work that must not be cut;
// holds nest and are counted. When the outermost hold is released and a
// command waits in the command ring, the release throws Interupt_c, which
// unwinds the main thread to the main loop; the loop runs the waiting
// commands and goes on.
//
// Holds are enabled only in linked mode and belong to the main thread: on any
// other thread opening and releasing a hold does nothing.

#include <atomic>

// The interrupt. It carries nothing and has no base class: the main loop
// catches it by its own type.
class Interupt_c {};

// One hold record. Opening counts it when holds are enabled; the destructor
// releases it. A release may throw Interupt_c, but never while another
// exception is already unwinding the stack.
class SigHold {
public:
    SigHold();
    ~SigHold() noexcept(false);
    SigHold(const SigHold&) = delete;
    SigHold& operator=(const SigHold&) = delete;

    // Opens the record again after a release.
    void Hold();
    // 1 while the record holds.
    int Active() const { return active_; }

private:
    friend void SigRelease(SigHold& record);
    friend void SigReleaseWithoutInterrupt(SigHold& record);

    int active_ = 0;
    // Exceptions in flight when the record was opened: more of them at the
    // release means the stack is unwinding.
    int unwinding_ = 0;
};

// Closes a hold. The outermost release looks for a waiting command; when it
// finds one (and no error object is alive and no interrupt is in progress) it
// throws Interupt_c, otherwise it flushes the back-messages that waited for
// room in the ring.
void SigRelease(SigHold& record);

// Closes a hold without ever throwing: an outermost release neither looks
// for a waiting command nor flushes; the command is served by the next
// outermost release. Used where throwing would lose what the held work
// produced (a freshly allocated block) or cannot be allowed (destructors).
void SigReleaseWithoutInterrupt(SigHold& record);

// A hold for destructors and other places that must not throw: everything
// the held work calls runs inside it, so none of their releases is outermost,
// and its own release never throws.
class SigHoldQuiet {
public:
    SigHoldQuiet() = default;
    ~SigHoldQuiet() { SigReleaseWithoutInterrupt(hold_); }
    SigHoldQuiet(const SigHoldQuiet&) = delete;
    SigHoldQuiet& operator=(const SigHoldQuiet&) = delete;

private:
    SigHold hold_;
};

// Marks the calling thread as the main thread, the one that owns the holds.
// Start-up calls it first; until then the thread that first asks is taken.
void SetHoldsMainThread();

namespace holds_detail {
// Each thread keeps its answer for the main thread of the current
// generation, so that the question costs two loads on the allocation path.
struct ThreadRole {
    unsigned generation = 0; // 0: not known yet
    bool isMain = false;
};
extern constinit __attribute__((tls_model("initial-exec"))) thread_local ThreadRole threadRole;
extern std::atomic<unsigned> mainThreadGeneration;
bool AskMainThread();
} // namespace holds_detail

// True on the main thread.
inline bool OnHoldsMainThread() {
    const unsigned generation = holds_detail::mainThreadGeneration.load(std::memory_order_acquire);
    if (generation != 0 && holds_detail::threadRole.generation == generation)
        return holds_detail::threadRole.isMain;
    return holds_detail::AskMainThread();
}

// Program-wide words of the mechanism.
int HoldsEnabled();
void EnableHolds(int enabled);
int HoldCount();
void SetHoldCount(int count);
int SignalArrived();
void SetSignalArrived(int value);
int InterruptInProgress();
void SetInterruptInProgress(int value);
int StopRequested();

// The main hold: opened by linked start-up, released at the top of every turn
// of the main loop and armed again after every interrupt.
void SetMainHold(SigHold* hold);
SigHold* MainHold();

// Where the mechanism looks for a waiting command and flushes the queued
// back-messages; the server link installs them. Without them no command ever
// waits and nothing is flushed.
using HoldsPendingProbe = int (*)();
using HoldsFlush = int (*)();
void SetHoldsLinkHooks(HoldsPendingProbe pending, HoldsFlush flush);
// Whether a command waits, through the installed probe (0 without one).
int HoldsCommandWaiting();
