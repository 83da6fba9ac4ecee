#include "platform/shared_memory.h"

#include "owned_names.h"
#include "platform/signal_cleanup.h"
#include "shared_names.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// The longest pause between two tries for the exclusive lock of a block.
constexpr std::chrono::milliseconds kLongestLockPause(50);

} // namespace

SharedMemory::~SharedMemory() {
    Close();
}

int SharedMemory::Create(const std::string& name, size_t size) {
    Close();
    {
        // Made and handed to the cleanup in one step: no signal leaves the name behind.
        const SignalsHeld held;
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return errno;
        fd_ = fd;
        name_ = name;
        owner_ = getpid();
        RemoveAtExit(shm_unlink, name_);
    }
    // Held until this process closes the block or ends.
    flock(fd_, LOCK_SH);
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        int error = errno;
        Close();
        return error;
    }
    return 0;
}

int SharedMemory::Open(const std::string& name) {
    Close();
    int fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0)
        return errno;
    // Only a block of this user's that nobody else may reach: another user's could be
    // written, read or cut short under this process by that user.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !IsOwnPrivateObject(status)) {
        close(fd);
        return EPERM;
    }
    fd_ = fd;
    name_ = name;
    // An exclusive lock is had only when no other process holds the block;
    // it then becomes the shared lock that every holder keeps.
    openedAbandoned_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
    flock(fd_, LOCK_SH);
    return 0;
}

int SharedMemory::CreatePrivate(size_t size) {
    Close();
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return errno;
    data_ = data;
    size_ = size;
    return 0;
}

int SharedMemory::Map(size_t size) {
    if (data_ != nullptr)
        return size <= size_ ? 0 : EINVAL;
    if (fd_ < 0)
        return EBADF;
    struct stat status {};
    if (fstat(fd_, &status) != 0)
        return errno;
    if (status.st_size < 0 || static_cast<size_t>(status.st_size) < size)
        return EINVAL;
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (data == MAP_FAILED)
        return errno;
    data_ = data;
    size_ = size;
    return 0;
}

void SharedMemory::Close() {
    if (data_ != nullptr)
        munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (owner_ != 0 && owner_ == getpid())
        RemoveNow(shm_unlink, name_);
    owner_ = 0;
    openedAbandoned_ = false;
    name_.clear();
}

bool SharedMemory::RemoveNameOfEndedOwner(const std::function<void()>& alsoRemove,
                                          std::chrono::milliseconds patience) {
    if (fd_ < 0 || name_.empty())
        return false;
    // Every holder keeps a shared lock: this one becomes exclusive only when
    // no other process holds the block. A process that has ended may still
    // hold it for a while (its last threads let go of its files only when
    // they end), so the change is tried again until the patience runs out.
    // A refused change may have dropped the shared lock, which is taken again.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        flock(fd_, LOCK_SH);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestLockPause);
    }
    bool removed = false;
    struct stat held {};
    struct stat named {};
    const int fd = shm_open(name_.c_str(), O_RDONLY, 0);
    if (fd >= 0) {
        // While the exclusive lock is held nobody else removes the name, so it
        // cannot come to stand for another block between this test and the
        // removal.
        if (fstat(fd_, &held) == 0 && fstat(fd, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            if (alsoRemove)
                alsoRemove();
            removed = shm_unlink(name_.c_str()) == 0;
        }
        close(fd);
    }
    flock(fd_, LOCK_SH);
    return removed;
}

int SharedMemory::Remove(const std::string& name) {
    return shm_unlink(name.c_str()) == 0 ? 0 : errno;
}

SharedMemory::Leftover SharedMemory::RemoveAbandoned(const std::string& name, size_t size) {
    int fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0)
        return errno == ENOENT ? Leftover::Absent : Leftover::Kept;
    // Every process with the block open holds a shared lock on it, so an
    // exclusive lock is had only when none is left.
    struct stat status {};
    bool abandoned = fstat(fd, &status) == 0 && status.st_uid == geteuid() && status.st_size >= 0 &&
                     static_cast<size_t>(status.st_size) == size &&
                     flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned)
        shm_unlink(name.c_str());
    close(fd);
    return abandoned ? Leftover::Removed : Leftover::Kept;
}

} // namespace platform
