#include "platform/auto_reset_event.h"

#include "owned_names.h"
#include "platform/signal_cleanup.h"
#include "shared_names.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// The semaphore: a named one opened through the system, or one private to
// this process held here.
struct AutoResetEvent::Semaphore {
    sem_t* handle = nullptr;
    sem_t unnamed{};
    bool isPrivate = false;
};

AutoResetEvent::AutoResetEvent() = default;

AutoResetEvent::~AutoResetEvent() {
    Close();
}

bool AutoResetEvent::IsOpen() const {
    return semaphore_ != nullptr;
}

int AutoResetEvent::Create(const std::string& name) {
    Close();
    {
        // Made and handed to the cleanup in one step: no signal leaves the name behind.
        const SignalsHeld held;
        // Made new, or not at all: whatever stands under the name (another user's
        // semaphore, which that user could set and wait on, or a file too short to
        // hold one) is left alone.
        sem_t* handle = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
        if (handle == SEM_FAILED)
            return errno;
        semaphore_ = std::make_unique<Semaphore>();
        semaphore_->handle = handle;
        name_ = name;
        owner_ = getpid();
        RemoveAtExit(sem_unlink, name_);
    }
    return 0;
}

int AutoResetEvent::Open(const std::string& name) {
    Close();
    // Only a semaphore of this user's that nobody else may reach, and one that holds a whole
    // semaphore: a shorter file would end this process with SIGBUS at its first use. Another
    // user cannot put anything else under the name of a file of this user's in /dev/shm, whose
    // sticky bit lets only a file's owner remove or rename it.
    struct stat status {};
    if (const int error = SemaphoreStatus(name, status); error != 0)
        return error == ENOENT ? ENOENT : EPERM;
    if (!IsOwnPrivateObject(status) || status.st_size < static_cast<off_t>(sizeof(sem_t)))
        return EPERM;
    sem_t* handle = sem_open(name.c_str(), 0);
    if (handle == SEM_FAILED)
        return errno;
    semaphore_ = std::make_unique<Semaphore>();
    semaphore_->handle = handle;
    name_ = name;
    return 0;
}

int AutoResetEvent::CreatePrivate() {
    Close();
    auto semaphore = std::make_unique<Semaphore>();
    if (sem_init(&semaphore->unnamed, 0, 0) != 0)
        return errno;
    semaphore->handle = &semaphore->unnamed;
    semaphore->isPrivate = true;
    semaphore_ = std::move(semaphore);
    return 0;
}

void AutoResetEvent::Close() {
    if (semaphore_ == nullptr)
        return;
    if (semaphore_->isPrivate) {
        sem_destroy(semaphore_->handle);
    } else {
        sem_close(semaphore_->handle);
        if (owner_ != 0 && owner_ == getpid())
            RemoveNow(sem_unlink, name_);
    }
    semaphore_.reset();
    owner_ = 0;
    name_.clear();
}

int AutoResetEvent::Remove(const std::string& name) {
    return sem_unlink(name.c_str()) == 0 ? 0 : errno;
}

int AutoResetEvent::RemoveOwnLeftover(const std::string& name) {
    struct stat status {};
    if (const int error = SemaphoreStatus(name, status); error != 0)
        return error == ENOENT ? ENOENT : EPERM;
    // Between the look and the removal only this user could put another file under the name.
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid())
        return EPERM;
    return Remove(name);
}

int AutoResetEvent::Set() {
    if (semaphore_ == nullptr)
        return EBADF;
    // An event that is signalled already stays signalled once.
    int value = 0;
    if (sem_getvalue(semaphore_->handle, &value) == 0 && value > 0)
        return 0;
    return sem_post(semaphore_->handle) == 0 ? 0 : errno;
}

void AutoResetEvent::Drain() {
    while (sem_trywait(semaphore_->handle) == 0) {
    }
}

int AutoResetEvent::Wait(int milliseconds) {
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

} // namespace platform
