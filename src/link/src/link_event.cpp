#include "link/link_event.h"

#include "link/shm_link.h"
#include "link_names.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kOpenAttempts = 12;
constexpr int kOpenPauseMs = 500;
constexpr int kEventWaitMs = 50;
// While waiting for the link event the wake-up event is looked at this often.
constexpr int kWakeUpSliceMs = 5;

} // namespace

// The semaphore: a named one opened through the system, or one private to
// this process held here.
struct LinkEvent_c::Semaphore {
    sem_t* handle = nullptr;
    sem_t unnamed{};
    bool isUnnamed = false;
};

LinkEvent_c::LinkEvent_c() = default;

LinkEvent_c::~LinkEvent_c() {
    Close();
}

bool LinkEvent_c::IsOpen() const {
    return semaphore_ != nullptr;
}

int LinkEvent_c::Create(const std::string& name) {
    Close();
    sem_t* handle = sem_open(name.c_str(), O_CREAT, 0600, 0);
    if (handle == SEM_FAILED)
        return errno;
    semaphore_ = std::make_unique<Semaphore>();
    semaphore_->handle = handle;
    name_ = name;
    creator_ = getpid();
    RemoveAtExit(LinkObjectKind::Event, name_);
    Drain();
    return 0;
}

int LinkEvent_c::Open(const std::string& name) {
    Close();
    sem_t* handle = sem_open(name.c_str(), 0);
    if (handle == SEM_FAILED)
        return errno;
    semaphore_ = std::make_unique<Semaphore>();
    semaphore_->handle = handle;
    name_ = name;
    return 0;
}

int LinkEvent_c::CreateUnnamed() {
    Close();
    auto semaphore = std::make_unique<Semaphore>();
    if (sem_init(&semaphore->unnamed, 0, 0) != 0)
        return errno;
    semaphore->handle = &semaphore->unnamed;
    semaphore->isUnnamed = true;
    semaphore_ = std::move(semaphore);
    return 0;
}

void LinkEvent_c::Close() {
    if (semaphore_ == nullptr)
        return;
    if (semaphore_->isUnnamed) {
        sem_destroy(semaphore_->handle);
    } else {
        sem_close(semaphore_->handle);
        if (creator_ != 0 && creator_ == getpid())
            RemoveNow(LinkObjectKind::Event, name_);
    }
    semaphore_.reset();
    creator_ = 0;
    name_.clear();
}

int LinkEvent_c::Set() {
    if (semaphore_ == nullptr)
        return EBADF;
    // An event that is signalled already stays signalled once.
    int value = 0;
    if (sem_getvalue(semaphore_->handle, &value) == 0 && value > 0)
        return 0;
    return sem_post(semaphore_->handle) == 0 ? 0 : errno;
}

void LinkEvent_c::Drain() {
    while (sem_trywait(semaphore_->handle) == 0) {
    }
}

int LinkEvent_c::Wait(int milliseconds) {
    if (semaphore_ == nullptr) {
        errno = EBADF;
        return -1;
    }
    int result;
    if (milliseconds <= 0) {
        result = sem_trywait(semaphore_->handle);
        if (result != 0 && errno == EAGAIN)
            return 0;
    } else {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        do {
            result = sem_clockwait(semaphore_->handle, CLOCK_MONOTONIC, &deadline);
        } while (result != 0 && errno == EINTR);
        if (result != 0 && errno == ETIMEDOUT)
            return 0;
    }
    if (result != 0)
        return -1;
    // Sets that came in before this wait are part of the same signal.
    Drain();
    return 1;
}

void CreateCommEvent(LinkEvent_c& event) {
    int error = event.Create(LinkEventName());
    if (error != 0) {
        ssDebugPrintf("Unable to Create Comm Sem errno = %d", error);
        std::exit(13);
    }
}

CommEvent_c::CommEvent_c() {
    const std::string name = LinkEventName();
    int error = 0;
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        error = link_.Open(name);
        if (error == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kOpenPauseMs));
    }
    if (error != 0) {
        ssDebugPrintf("Unable to get Comm Semaphore Exiting errno= %d ", error);
        std::exit(13);
    }
    error = wakeUp_.CreateUnnamed();
    if (error != 0) {
        ssDebugPrintf(" Could not create PM semaphor errno= %d", error);
        std::exit(13);
    }
}

int CommEvent_c::Wait() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEventWaitMs);
    for (;;) {
        int link = link_.Wait(0);
        if (link == 1)
            return 0;
        int wakeUp = wakeUp_.Wait(0);
        if (wakeUp == 1)
            return 1;
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (link == 0 && wakeUp == 0 && remaining > 0)
            link = link_.Wait(static_cast<int>(std::min<long long>(remaining, kWakeUpSliceMs)));
        if (link == 1)
            return 0;
        if (link < 0 || wakeUp < 0) {
            ssDebugPrintf("Error on WaitFor MultipleSemaphores  errno = %d", errno);
            return -1;
        }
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
