#include "tolix/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data_file_fixture.h"
#include "header_io_probe.h"
#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/tolixc.h"

namespace {

using FileLock = DataFileFixture;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(FileLock, LockFileLiesBesideTheHeader) {
    TXDataSet dataSet(path("run").c_str(), nullptr, nullptr, 0);
    TXFileLock lock(&dataSet, nullptr, 2);
    EXPECT_EQ(lock.LockFileName(), path("run.TLX.LOCK"));
    EXPECT_EQ(lock.IsLocked(), 0);

    const int saved = TXFileFormatFlags;
    TXFileFormatFlags = 0;
    TXDataSet shortNames(path("AB").c_str(), nullptr, nullptr, 0);
    TXFileFormatFlags = saved;
    ASSERT_EQ(shortNames.Is_Valid(), 1);
    TXFileLock shortLock(&shortNames, nullptr, 2);
    char expected[FILENAME_MAX + sizeof ".LCK"];
    std::snprintf(expected, sizeof expected, "%6s.LCK", shortNames.GetFileName());
    EXPECT_EQ(shortLock.LockFileName(), path(expected));
}

TEST_F(FileLock, LockWithoutADataSetReportsItselfLocked) {
    testing::internal::CaptureStdout();
    TXFileLock orphan(nullptr, nullptr, 2);
    TXFileLock schemeless(nullptr, nullptr, 4);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Fatal error in TXFileLock().  myDataSet = NULL"), std::string::npos);
    EXPECT_NE(printed.find("Fatal error in TXFileLock().  myScheme = NULL"), std::string::npos);
    EXPECT_EQ(orphan.IsLocked(), 1);
    EXPECT_EQ(orphan.LockFile(), -1);
    EXPECT_EQ(orphan.UnlockFile(), -1);
    EXPECT_EQ(schemeless.IsLocked(), 1);
}

TEST_F(FileLock, SchemeLockIsNamedAfterTheSchemeAndCountsOnItsDataSet) {
    TXDataSet dataSet(path("run").c_str(), nullptr, nullptr, 0);
    TXScheme* scheme = dataSet.CreateGrid("g", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    ASSERT_NE(scheme, nullptr);
    TXFileLock lock(nullptr, scheme, 4);
    EXPECT_EQ(lock.LockFileName(), path(std::string(scheme->GetFileName()) + ".LOCK"));
    EXPECT_EQ(lock.LockFile(), 1);
    EXPECT_EQ(dataSet.IsLockedByThisProcess(), 1);
    EXPECT_EQ(lock.UnlockFile(), 1);
    EXPECT_EQ(dataSet.IsLockedByThisProcess(), 0);
}

TEST_F(FileLock, TakeAndReleaseCreatesAndRemovesTheFile) {
    TXDataSet dataSet(path("run").c_str(), nullptr, nullptr, 0);
    const auto start = Clock::now();
    {
        TXFileLock lock(&dataSet, nullptr, 2);
        EXPECT_EQ(lock.IsLocked(), 0);
        EXPECT_LT(secondsSince(start), 0.5);
        EXPECT_EQ(lock.LockFile(), 1);
        EXPECT_TRUE(std::filesystem::exists(path("run.TLX.LOCK")));
        EXPECT_EQ(dataSet.IsLockedByThisProcess(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(path("run.TLX.LOCK")));
    EXPECT_EQ(dataSet.IsLockedByThisProcess(), 0);
}

TEST_F(FileLock, NestedLocksCountInTheDataSet) {
    TXDataSet dataSet(path("run").c_str(), nullptr, nullptr, 0);
    TXFileLock outer(&dataSet, nullptr, 2);
    ASSERT_EQ(outer.LockFile(), 1);
    {
        const auto start = Clock::now();
        TXFileLock inner(&dataSet, nullptr, 2);
        EXPECT_EQ(inner.IsLocked(), 1);
        EXPECT_LT(secondsSince(start), 0.5);
        EXPECT_EQ(inner.LockFile(), 1);
        EXPECT_EQ(dataSet.IsLockedByThisProcess(), 2);
        EXPECT_EQ(inner.UnlockFile(), 1);
        EXPECT_EQ(dataSet.IsLockedByThisProcess(), 1);
        EXPECT_TRUE(std::filesystem::exists(path("run.TLX.LOCK")));
    }
    // Released by another process already: the count still drops.
    std::filesystem::remove(path("run.TLX.LOCK"));
    EXPECT_EQ(outer.UnlockFile(), 1);
    EXPECT_EQ(dataSet.IsLockedByThisProcess(), 0);
    dataSet.UnlockThisProcess();
    EXPECT_EQ(latestMessage(dataSet.err), "File not locked by this process");
    EXPECT_EQ(dataSet.IsLockedByThisProcess(), 0);
}

// A lock file whose holder still runs is waited for, and refused with who
// holds it, until it is stale (200 seconds old); one whose holder no longer
// runs (no process holds its lock) is broken at once, however new.
TEST_F(FileLock, StaleLocksAreBrokenAndFreshOnesWaitedFor) {
    TXDataSet dataSet(path("run").c_str(), nullptr, nullptr, 0);
    const std::string lockFile = path("run.TLX.LOCK");
    const struct {
        int age;
        bool held;
        bool waited;
    } cases[] = {
        {150, true, true}, // well inside the limit for the whole test
        {200, true, false},
        {195, false, false},
        {0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.age) + (c.held ? " s, held" : " s, no holder"));
        ageFile(lockFile, c.age);
        LiveLockHolder holder(lockFile);
        ASSERT_TRUE(holder.held);
        if (!c.held)
            holder.LetGo();
        dataSet.err.KillErr(-9);
        const auto start = Clock::now();
        TXFileLock lock(&dataSet, nullptr, 2);
        if (!c.waited) {
            EXPECT_EQ(lock.IsLocked(), 0);
            EXPECT_LT(secondsSince(start), 0.5);
            EXPECT_FALSE(std::filesystem::exists(lockFile));
            EXPECT_EQ(dataSet.err.Is_Err(), 0);
            continue;
        }
        EXPECT_EQ(lock.IsLocked(), 1);
        EXPECT_GE(secondsSince(start), 0.9);
        EXPECT_EQ(lock.LockFile(), -1);
        EXPECT_EQ(dataSet.err.Is_Err(), 1);
        const std::string refusal = "Unable to Lock File: run.TLX is locked by process " +
                                    std::to_string(::getpid()) + " (tolix_tests)";
        EXPECT_EQ(latestMessage(dataSet.err), refusal);
        EXPECT_EQ(latestCode(dataSet.err), 26);
        int origin = -1;
        dataSet.err.GetErr(nullptr, &origin, nullptr, nullptr, -1);
        EXPECT_EQ(origin, TXFileLock_Unlock);
        EXPECT_EQ(dataSet.IsLockedByThisProcess(), 0);
        // The error text of the process says it whole.
        EXPECT_EQ(std::string(TXGlobalErrorString), refusal);
        EXPECT_TRUE(std::filesystem::exists(lockFile));
        // The operations give up with the refusal as their one entry.
        dataSet.err.KillErr(-9);
        EXPECT_EQ(dataSet.Describe("blocked", 0), -1);
        EXPECT_EQ(dataSet.err.Is_Err(), 1);
        EXPECT_EQ(latestMessage(dataSet.err), refusal);
    }
}

TEST_F(FileLock, AnotherProcessHoldingTheLockMakesAChangeWaitAndFail) {
    { TXDataSet created(path("shared").c_str(), nullptr, nullptr, 0); }
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        {
            // A reader that takes the lock (a writer would hold the data file too).
            TXDataSet holder(path("shared").c_str(), 0);
            TXFileLock lock(&holder, nullptr, 2);
            if (lock.LockFile() == 1) {
                char byte = 'x';
                (void)!write(ready[1], &byte, 1);
                (void)!read(release[0], &byte, 1);
                status = 0;
            }
        }
        _exit(status);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    {
        TXDataSet dataSet(path("shared").c_str(), 1);
        ASSERT_EQ(dataSet.Is_Valid(), 1);
        const auto start = Clock::now();
        EXPECT_EQ(dataSet.ChangeOrganization("waiting"), -1);
        EXPECT_GE(secondsSince(start), 0.9);
        EXPECT_EQ(dataSet.err.Is_Err(), 1);
        EXPECT_EQ(latestMessage(dataSet.err),
                  "Unable to Lock File: shared.TLX is locked by process " + std::to_string(child) +
                      " (tolix_tests)");
        EXPECT_EQ(dataSet.AddPath(path("").c_str()), -1);

        (void)!write(release[1], &byte, 1);
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(dataSet.ChangeOrganization("after"), 1);
    }
    TXDataSet check(path("shared").c_str(), 0);
    EXPECT_STREQ(check.GetOrganizationName(), "after");
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

// Two processes that each open the data file for writing again and again
// until they are let in write one after the other, and neither loses an entry
// of the other's.
TEST_F(FileLock, TwoWritersNeverLoseASchemeEntry) {
    { TXDataSet created(path("busy").c_str(), nullptr, nullptr, 0); }
    constexpr int perWriter = 6;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int failures = 0;
            {
                // The other writer is told, and this one tries again.
                std::unique_ptr<TXDataSet> opened;
                for (int attempt = 0; attempt < 2000; ++attempt) {
                    opened = std::make_unique<TXDataSet>(path("busy").c_str(), 1);
                    if (opened->Is_Valid() == 1 ||
                        DataFileFixture::latestMessage(opened->err)
                                .find("busy.TLX is being written by ") != 0)
                        break;
                    ::usleep(5000);
                }
                TXDataSet& dataSet = *opened;
                if (dataSet.Is_Valid() != 1) {
                    std::fprintf(stderr, "writer %d cannot open: %s\n", w,
                                 DataFileFixture::latestMessage(dataSet.err).c_str());
                    ++failures;
                }
                for (int i = 0; i < perWriter; ++i) {
                    const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                    TXScheme* scheme = nullptr;
                    for (int attempt = 0; attempt < 40 && scheme == nullptr; ++attempt)
                        scheme = dataSet.CreateGrid(name.c_str(), nullptr, nullptr, 2, 2, 2,
                                                    nullptr, nullptr);
                    if (scheme == nullptr)
                        ++failures;
                    const std::string dir = path("w" + std::to_string(w) + std::to_string(i));
                    std::filesystem::create_directories(dir);
                    int pathId = -1;
                    for (int attempt = 0; attempt < 40 && pathId < 0; ++attempt)
                        dataSet.AddPath(dir.c_str(), &pathId);
                    if (pathId < 0)
                        ++failures;
                }
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t writer : writers) {
        int status = -1;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << " exit "
            << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }

    TXDataSet dataSet(path("busy").c_str(), 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
    ASSERT_EQ(dataSet.GetNumSchemes(), 2 * perWriter);
    EXPECT_EQ(dataSet.GetNumPaths(), 1 + 2 * perWriter);
    std::set<std::string> names;
    for (int i = 0; i < dataSet.GetNumSchemes(); ++i) {
        names.insert(dataSet.GetSchemeName(i));
        // Each entry belongs to the scheme of its row.
        EXPECT_EQ(entryText(dataSet.GetTxkaID(), "Scheme-" + std::to_string(i), "SchemeName"),
                  dataSet.GetSchemeName(i));
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(2 * perWriter));
    std::set<std::string> paths;
    for (int i = 0; i < dataSet.GetNumPaths(); ++i)
        paths.insert(dataSet.GetPath(i));
    EXPECT_EQ(paths.size(), static_cast<size_t>(1 + 2 * perWriter));
    EXPECT_FALSE(std::filesystem::exists(path("busy.TLX.LOCK")));
}

} // namespace

namespace {

using WriterLock = DataFileFixture;

// A data set open for writing, or made, holds its data file until it is
// closed: another data set, also of the same process, that opens it for
// writing or makes it anew is refused and told who writes it, and changes
// nothing; readers are let in.  The hold follows the header where a change
// puts a new file in its place, and goes with the data set.
TEST_F(WriterLock, AWriterHoldsItsDataFileUntilItIsClosed) {
    const std::string header = path("held.TLX");
    const std::string refusal =
        "held.TLX is being written by process " + std::to_string(::getpid()) + " (tolix_tests)";
    auto writer = std::make_unique<TXDataSet>(path("held").c_str(), nullptr, "First", 0);
    ASSERT_EQ(writer->Is_Valid(), 1);
    ASSERT_NE(writer->CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    ASSERT_NE(writer->CreateGrid("b", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);

    const auto refused = [&](const char* when) {
        SCOPED_TRACE(when);
        TXDataSet second(path("held").c_str(), 1);
        EXPECT_EQ(second.Is_Valid(), -1);
        EXPECT_EQ(latestMessage(second.err), refusal);
        EXPECT_EQ(latestCode(second.err), TXCannotOpenFile);
        TXDataSet anew(path("held").c_str(), nullptr, "Second", 1);
        EXPECT_EQ(anew.Is_Valid(), -1);
        EXPECT_EQ(latestMessage(anew.err), refusal);
        EXPECT_EQ(latestCode(anew.err), TXConstructorFailed);
        TXDataSet reader(path("held").c_str(), 0);
        EXPECT_EQ(reader.Is_Valid(), 1);
        EXPECT_STREQ(reader.GetOrganizationName(), "First");
        EXPECT_EQ(reader.ReOpenDS(1), -1);
        EXPECT_EQ(latestMessage(reader.err), refusal);
        EXPECT_EQ(reader.GetWriteFlag(), 0);
    };
    refused("made");
    // Removing a scheme puts a rebuilt header in the header's place.
    struct stat before, after;
    ASSERT_EQ(::stat(header.c_str(), &before), 0);
    ASSERT_EQ(writer->RemoveScheme("a"), 1);
    ASSERT_EQ(::stat(header.c_str(), &after), 0);
    ASSERT_NE(before.st_ino, after.st_ino);
    refused("a scheme removed");
    ASSERT_GE(writer->MakeBackup(), 0);
    ASSERT_NE(writer->CreateGrid("c", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    ASSERT_GE(writer->RestoreBackup(), 0);
    refused("the backup restored");

    writer.reset();
    TXDataSet next(path("held").c_str(), 1);
    EXPECT_EQ(next.Is_Valid(), 1) << latestMessage(next.err);
    EXPECT_EQ(next.GetNumSchemes(), 1);
    TXDataSet reader(path("held").c_str(), 0);
    ASSERT_EQ(reader.Is_Valid(), 1);
    EXPECT_EQ(reader.ReOpenDS(1), -1);
    next.ReOpenDS(0);
    EXPECT_GE(reader.ReOpenDS(1), 0) << latestMessage(reader.err);
    EXPECT_EQ(reader.GetWriteFlag(), 1);
}

// A data set made over a data file that another process writes is refused
// before anything is written; the flat interface's error text names the
// writer.
TEST_F(WriterLock, MakingADataFileThatAnotherProcessWritesIsRefused) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TXDataSet writer(path("other").c_str(), nullptr, "Model", 0);
        char byte = writer.Is_Valid() == 1 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 'n';
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const std::string before = fileBytes(path("other.TLX"));
    int id = -1;
    EXPECT_EQ(mCreateDataFile(path("other").c_str(), "Me", 1, &id), -1);
    EXPECT_EQ(std::string(mGetError()),
              "other.TLX is being written by process " + std::to_string(child) + " (tolix_tests)");
    EXPECT_EQ(fileBytes(path("other.TLX")), before);
    EXPECT_EQ(mOpenDataFile(path("other").c_str(), 0, &id), 1);
    EXPECT_EQ(mCloseDataFile(id), 1);
    (void)!::write(release[1], &byte, 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    EXPECT_EQ(mCreateDataFile(path("other").c_str(), "Me", 1, &id), 1) << mGetError();
    EXPECT_EQ(mCloseDataFile(id), 1);
}

// Where readers' locks keep the header from being locked (a process that only reads the data
// file holds one from before the writer came), the writer holds its data file all the same:
// another writer is refused and told who writes it, however it names the data file (relative,
// absolute, through a linked folder or a bound one, from another thread); one through another
// hard link of the header is refused too.  Readers are let in; the writer's file goes with the
// writer.
TEST_F(WriterLock, ReadersLocksKeepNoPathOfASecondWriterOut) {
    const std::string folder = path("");
    { TXDataSet made(path("held").c_str(), nullptr, "First", 0); }
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Ends when the test does, also one that fails.
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(path("held.TLX").c_str(), O_RDONLY);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        char byte = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 'n';
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    const std::string refusal =
        "held.TLX is being written by process " + std::to_string(::getpid()) + " (tolix_tests)";
    auto writer = std::make_unique<TXDataSet>(path("held").c_str(), 1);
    ASSERT_EQ(writer->Is_Valid(), 1) << latestMessage(writer->err);
    EXPECT_TRUE(std::filesystem::exists(path("held.TLX.WRITER")));
    std::filesystem::create_directory_symlink(folder, path("linked"));
    std::filesystem::create_directory(path("bound"));
    const bool bound = ::geteuid() == 0 && ::mount(folder.c_str(), path("bound").c_str(), nullptr,
                                                   MS_BIND, nullptr) == 0;
    const auto refused = [&](const std::string& name) {
        SCOPED_TRACE(name);
        TXDataSet second(name.c_str(), 1);
        EXPECT_EQ(second.Is_Valid(), -1);
        EXPECT_EQ(latestMessage(second.err), refusal);
        TXDataSet reader(name.c_str(), 0);
        EXPECT_EQ(reader.Is_Valid(), 1) << latestMessage(reader.err);
    };
    refused(path("held"));
    refused(path("linked/held"));
    if (bound)
        refused(path("bound/held"));
    char* before = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    refused("held");
    ASSERT_EQ(::chdir(before), 0);
    std::free(before);
    std::thread([&] { refused(path("held")); }).join();
    // A name linked to the header while it is held.
    ASSERT_EQ(::link(path("held.TLX").c_str(), path("alias.TLX").c_str()), 0);
    {
        TXDataSet second(path("alias").c_str(), 1);
        EXPECT_EQ(second.Is_Valid(), -1);
        EXPECT_EQ(latestMessage(second.err).find("alias.TLX is being written by "), 0u)
            << latestMessage(second.err);
    }
    writer.reset();
    if (bound)
        ::umount2(path("bound").c_str(), MNT_DETACH);
    EXPECT_FALSE(std::filesystem::exists(path("held.TLX.WRITER")));
    (void)!::write(release[1], &byte, 1);
    ::waitpid(reader, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    ASSERT_EQ(::unlink(path("alias.TLX").c_str()), 0);
    TXDataSet next(path("held").c_str(), 1);
    EXPECT_EQ(next.Is_Valid(), 1) << latestMessage(next.err);
}

} // namespace
