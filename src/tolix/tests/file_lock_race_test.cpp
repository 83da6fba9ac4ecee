// Two processes breaking the same stale lock.  The moment that matters lies
// between one process finding the lock stale and its removing the file: the
// other process may break the lock and take it just then.  This program puts
// its own unlink and rename in front of the C library's, and when armed lets
// a second process break and take the lock right before the library touches
// the lock file.  Its linkat can fail as where no file is made without a
// name, so that the lock file is made the other way.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"

namespace {

// The path whose first unlink or rename runs `beforeTouch` first.
std::string armedPath;
std::function<void()> beforeTouch;

void fireIfArmed(const char* path) {
    if (armedPath.empty() || path == nullptr || armedPath != path)
        return;
    armedPath.clear();
    beforeTouch();
}

} // namespace

extern "C" int unlink(const char* path) {
    static const auto next = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_NEXT, "unlink"));
    fireIfArmed(path);
    return next(path);
}

// While set, a link made from a descriptor's /proc name fails as where /proc
// is not mounted (or the file system makes no file without a name).
static bool noUnnamedFiles = false;

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static const auto next = reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(
        dlsym(RTLD_NEXT, "linkat"));
    if (noUnnamedFiles && std::strncmp(from, "/proc/", 6) == 0) {
        errno = ENOENT;
        return -1;
    }
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next =
        reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    fireIfArmed(from);
    return next(from, to);
}

namespace {

using FileLockRace = DataFileFixture;

// While this process is about to break a stale lock, another one breaks it
// and takes the lock: this process must leave that lock alone and wait.
TEST_F(FileLockRace, BreakingAStaleLockNeverRemovesOneJustTaken) {
    TXDataSet dataSet(path("race").c_str(), nullptr, nullptr, 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    const std::string lockFile = path("race.TLX.LOCK");
    ageFile(lockFile, 300);

    int taken[2], release[2];
    ASSERT_EQ(pipe(taken), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t other = -1;
    beforeTouch = [&]() {
        other = fork();
        if (other == 0) {
            // The other process breaks the stale lock and takes the lock.
            int status = 1;
            {
                TXFileLock lock(&dataSet, nullptr, 2);
                if (lock.LockFile() == 1) {
                    char byte = 't';
                    (void)!write(taken[1], &byte, 1);
                    (void)!read(release[0], &byte, 1);
                    status = 0;
                }
            }
            _exit(status);
        }
        char byte;
        (void)!read(taken[0], &byte, 1);
    };
    armedPath = lockFile;

    {
        TXFileLock lock(&dataSet, nullptr, 2);
        ASSERT_GT(other, 0) << "the stale lock was never touched";
        EXPECT_EQ(lock.IsLocked(), 1);
        EXPECT_EQ(lock.LockFile(), -1);
        EXPECT_EQ(latestMessage(dataSet.err),
                  "Unable to Lock File: race.TLX is locked by process " + std::to_string(other) +
                      " (tolix_lock_race)");
        EXPECT_EQ(dataSet.IsLockedByThisProcess(), 0);
        EXPECT_TRUE(std::filesystem::exists(lockFile)); // the other process's lock
    }
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    int leftAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path("")))
        if (entry.path().filename().string().find(".stale.") != std::string::npos)
            ++leftAside;
    EXPECT_EQ(leftAside, 0);

    char byte = 'r';
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    int status = -1;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    TXFileLock after(&dataSet, nullptr, 2);
    EXPECT_EQ(after.LockFile(), 1);
    for (int fd : {taken[0], taken[1], release[0], release[1]})
        close(fd);
    armedPath.clear();
    beforeTouch = nullptr;
}

// Where the lock file cannot be made without a name, it is made under a name
// of the process's own, locked, and linked to its name: it is held from the
// moment it is there, and nothing else is left.
TEST_F(FileLockRace, ALockFileMadeUnderANameOfItsOwnIsHeldFromTheStart) {
    TXDataSet dataSet(path("named").c_str(), nullptr, nullptr, 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    const std::string lockFile = path("named.TLX.LOCK");
    noUnnamedFiles = true;
    {
        TXFileLock lock(&dataSet, nullptr, 2);
        ASSERT_EQ(lock.LockFile(), 1);
        noUnnamedFiles = false;
        LiveLockHolder other(lockFile);
        EXPECT_FALSE(other.held);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path("")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"named.TLX", "named.TLX.LOCK"}));
    }
    noUnnamedFiles = false;
    EXPECT_FALSE(std::filesystem::exists(lockFile));
}

} // namespace
