#include "server/interrupt_holds.h"

#include "server/message_output.h"
#include "server/program_name.h"

#include "ssclib/ss_error.h"

#include <atomic>
#include <exception>
#include <pthread.h>

namespace {

int holdsEnabled = 0;
int holdCount = 0;
int stopRequested = 0;
int signalArrived = 0;
int interruptInProgress = 0;
SigHold* mainHold = nullptr;

HoldsPendingProbe pendingProbe = nullptr;
HoldsFlush flushQueue = nullptr;

// The main thread, taken by start-up or by the first thread that asks.
std::atomic<bool> mainThreadKnown{false};
pthread_t mainThread;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

// Holds count only on the main thread while they are enabled.
bool Counting() {
    return holdsEnabled && OnHoldsMainThread();
}

// Steps of a release that never throw; true when this was the outermost one.
bool ReleaseCount(int& active) {
    if (!Counting() || active != 1)
        return false;
    active = 0;
    if (holdCount < 1)
        msgprintf(0, 0, " %s: SigHolds violation.\n", Name());
    --holdCount;
    if (holdCount > 0)
        return false;
    holdCount = 0;
    if (HoldsCommandWaiting()) {
        signalArrived = 1;
        stopRequested = 1;
    }
    return true;
}

} // namespace

namespace holds_detail {

constinit __attribute__((tls_model("initial-exec"))) thread_local ThreadRole threadRole;
std::atomic<unsigned> mainThreadGeneration{0};

bool AskMainThread() {
    if (!mainThreadKnown.load(std::memory_order_acquire))
        SetHoldsMainThread();
    threadRole.generation = mainThreadGeneration.load(std::memory_order_acquire);
    threadRole.isMain = pthread_equal(mainThread, pthread_self()) != 0;
    return threadRole.isMain;
}

} // namespace holds_detail

void SetHoldsMainThread() {
    mainThread = pthread_self();
    mainThreadKnown.store(true, std::memory_order_release);
    holds_detail::mainThreadGeneration.fetch_add(1, std::memory_order_acq_rel);
}

SigHold::SigHold() : unwinding_(std::uncaught_exceptions()) {
    if (Counting()) {
        active_ = 1;
        ++holdCount;
    }
}

SigHold::~SigHold() noexcept(false) {
    if (std::uncaught_exceptions() > unwinding_) {
        // Another exception is unwinding: close the hold quietly; a waiting
        // command stays requested for the next outermost release.
        ReleaseCount(active_);
        return;
    }
    SigRelease(*this);
}

void SigHold::Hold() {
    unwinding_ = std::uncaught_exceptions();
    if (Counting() && active_ != 1) {
        ++holdCount;
        active_ = 1;
    }
}

void SigRelease(SigHold& record) {
    if (!ReleaseCount(record.active_))
        return;
    // An error being thrown or handled must not be cut by the interrupt.
    if (ssErrorLiveCount > 0)
        return;
    if (stopRequested == 0 || interruptInProgress) {
        if (flushQueue)
            flushQueue();
        return;
    }
    stopRequested = 0;
    interruptInProgress = 1;
    holdsEnabled = 0;
    throw Interupt_c();
}

void SigReleaseWithoutInterrupt(SigHold& record) {
    if (!Counting() || record.active_ != 1)
        return;
    if (holdCount > 1) {
        ReleaseCount(record.active_);
        return;
    }
    record.active_ = 0;
    holdCount = 0;
}

int HoldsEnabled() {
    return holdsEnabled;
}

void EnableHolds(int enabled) {
    holdsEnabled = enabled;
}

int HoldCount() {
    return holdCount;
}

void SetHoldCount(int count) {
    holdCount = count;
}

int SignalArrived() {
    return signalArrived;
}

void SetSignalArrived(int value) {
    signalArrived = value;
}

int InterruptInProgress() {
    return interruptInProgress;
}

void SetInterruptInProgress(int value) {
    interruptInProgress = value;
}

int StopRequested() {
    return stopRequested;
}

void SetMainHold(SigHold* hold) {
    mainHold = hold;
}

SigHold* MainHold() {
    return mainHold;
}

void SetHoldsLinkHooks(HoldsPendingProbe pending, HoldsFlush flush) {
    pendingProbe = pending;
    flushQueue = flush;
}

int HoldsCommandWaiting() {
    return pendingProbe ? (pendingProbe() != 0) : 0;
}
