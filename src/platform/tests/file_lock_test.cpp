#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/test_support.h"

namespace {

using platform::FileLock;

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
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
