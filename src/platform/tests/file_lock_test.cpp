#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "testing/test_support.h"

namespace {

using platform::FileLock;

// Whether a lock request of this process on the file waits in the kernel: /proc/locks lists a
// request that waits after "->", with the process and the file's device and inode numbers.
bool ALockRequestWaitsOn(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return false;
    const std::string inode = ":" + std::to_string(file.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, arrow, kind, mode, access, pid, where;
        if (words >> number >> arrow >> kind >> mode >> access >> pid >> where && arrow == "->" &&
            pid == std::to_string(::getpid()) && where.ends_with(inode))
            return true;
    }
    return false;
}

TEST(FileLock, SecondHolderWaitsForTheFirst) {
    quor_test::ScratchDir scratch;
    const std::string path = scratch.file("defs.lock");
    FileLock first;
    ASSERT_EQ(first.Lock(path), 0);
    EXPECT_TRUE(first.IsLocked());
    EXPECT_TRUE(std::filesystem::exists(path));

    std::atomic<bool> taken{false};
    std::thread second([&] {
        FileLock lock;
        EXPECT_EQ(lock.Lock(path), 0);
        taken = true;
    });
    // The second request waits in the kernel while the first holds the lock.
    EXPECT_TRUE(quor_test::WaitUntil([&] { return ALockRequestWaitsOn(path); }));
    EXPECT_FALSE(taken);
    first.Unlock();
    EXPECT_FALSE(first.IsLocked());
    second.join();
    EXPECT_TRUE(taken);
    // The lock file stays for the next holder.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(FileLock, FailsWhereNoLockFileCanBeMade) {
    quor_test::ScratchDir scratch;
    FileLock lock;
    EXPECT_NE(lock.Lock(scratch.file("missing/defs.lock")), 0);
    EXPECT_FALSE(lock.IsLocked());
}

} // namespace
