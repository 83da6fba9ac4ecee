#pragma once

#include <string>

namespace platform {

// An exclusive lock that processes take on a lock file, the stand-in for a
// file opened without sharing. The lock file is made when missing and stays;
// the lock is released when the holder unlocks, closes or ends.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits for the lock on the file. Returns 0 or the system's error number.
    int Lock(const std::string& path);
    void Unlock();
    bool IsLocked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace platform
