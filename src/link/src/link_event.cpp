/*
 * Makes the link event for the front end, and opens it for the server, which waits on it together
 * with a private wake-up event. The constructor of CommEvent_c retries while the event's name does
 * not exist yet, so the two programs may start in either order within that time. A failure on
 * either side ends the program with kLinkEventFailureExitCode.
 */
#include "link/link_event.h"

#include "link/shm_link.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kOpenAttempts = 12;
constexpr int kOpenPauseMs = 500;
constexpr int kEventWaitMs = 50;
// While waiting for the link event the wake-up event is looked at this often.
constexpr int kWakeUpSliceMs = 5;

} // namespace

void CreateCommEvent(LinkEvent_c& event) {
    const std::string name = LinkEventName();
    int error = event.Create(name);
    // A name left behind by an ended link is removed and the event made once more. A second
    // failure is final.
    if (error == EEXIST && LinkEvent_c::RemoveOwnLeftover(name) == 0) {
        ssDebugPrintf("Removed the link event of a link that has ended");
        error = event.Create(name);
    }
    if (error != 0) {
        ssDebugPrintf("Unable to Create Comm Sem errno = %d", error);
        char text[512];
        std::snprintf(text, sizeof text,
                      " Unable to create the link event %s: %s.\n%s Program exitting", name.c_str(),
                      std::strerror(error),
                      error == EEXIST ? " Another user's or program's object has its name.\n" : "");
        ShowLinkFailure(text);
        std::exit(kLinkEventFailureExitCode);
    }
}

CommEvent_c::CommEvent_c() {
    const std::string name = LinkEventName();
    int error = 0;
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        error = link_.Open(name);
        // Only a front end yet to make the event is waited for.
        if (error != ENOENT)
            break;
        // 12 attempts with 500 ms after each give the front end about 6 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(kOpenPauseMs));
    }
    if (error == EPERM)
        ssDebugPrintf("The link event %s is not this user's own, or others may use it: it is "
                      "not opened",
                      name.c_str());
    if (error != 0) {
        ssDebugPrintf("Unable to get Comm Semaphore Exiting errno= %d ", error);
        std::exit(kLinkEventFailureExitCode);
    }
    error = wakeUp_.CreatePrivate();
    if (error != 0) {
        ssDebugPrintf(" Could not create PM semaphor errno= %d", error);
        std::exit(kLinkEventFailureExitCode);
    }
}

int CommEvent_c::Wait() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEventWaitMs);
    for (;;) {
        // Both events are polled without blocking, the link first. When both are set, 0 is
        // returned and the wake-up stays set for the next call.
        int link = link_.Wait(0);
        if (link == 1)
            return 0;
        int wakeUp = wakeUp_.Wait(0);
        if (wakeUp == 1)
            return 1;
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The thread blocks on the link alone, so the slice is kept to 5 ms, or to what is left of
        // the 50, to notice a wake-up soon.
        if (link == 0 && wakeUp == 0 && remaining > 0)
            link = link_.Wait(static_cast<int>(std::min<long long>(remaining, kWakeUpSliceMs)));
        if (link == 1)
            return 0;
        if (link < 0 || wakeUp < 0) {
            ssDebugPrintf("Error on WaitFor MultipleSemaphores  errno = %d", errno);
            return -1;
        }
        // An error and a timeout both return -1, but the error alone is logged. The time left was
        // taken before the slice, so both events are polled again after the last one.
        if (remaining <= 0)
            return -1;
    }
}

void CommEvent_c::WakeUp() {
    wakeUp_.Set();
}

void CommEvent_c::Close() {
    link_.Close();
    wakeUp_.Close();
}
