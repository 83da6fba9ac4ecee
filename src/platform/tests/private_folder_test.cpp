// A private temporary folder: made under TMPDIR (else the system's temporary folder), ours alone,
// and removed with everything in it at exit, on an interrupt, a termination request or a hang-up
// (following no symbolic link out of it), but never by a forked copy of the process.

#include "platform/private_folder.h"
#include "platform/signal_cleanup.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets TMPDIR for its lifetime (unset when `value` is null).
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const char* value) {
        if (const char* old = std::getenv("TMPDIR"))
            saved_ = old;
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~ScopedTmpdir() {
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> saved_;
};

// Puts a file, a folder with a file, and a link to `outside` into the folder.
void Populate(const std::string& folder, const std::string& outside) {
    std::ofstream(folder + "/3600.tmp") << "output";
    fs::create_directory(folder + "/inner");
    std::ofstream(folder + "/inner/part") << "part";
    fs::create_symlink(outside, folder + "/link");
}

// Runs `body` in a forked child that writes its folder's path to `pathFile`; the child's wait
// status.
template <class Body> int InChild(const std::string& pathFile, Body body) {
    const pid_t child = fork();
    if (child == 0) {
        body(pathFile);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::string ReadPath(const std::string& pathFile) {
    std::string path;
    std::getline(std::ifstream(pathFile), path);
    return path;
}

TEST(PrivateFolder, IsMadeUnderTmpdirForUsAlone) {
    quor_test::ScratchDir scratch;
    {
        const ScopedTmpdir tmpdir(scratch.path().c_str());
        const std::string folder = platform::MakePrivateTemporaryFolder("quor3D-derived-");
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(fs::path(folder).parent_path(), scratch.path());
        EXPECT_EQ(fs::path(folder).filename().string().rfind("quor3D-derived-", 0), 0u);
        EXPECT_EQ(fs::path(folder).filename().string().size(), 21u);
        struct stat info {};
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A second one is another folder.
        const std::string second = platform::MakePrivateTemporaryFolder("quor3D-derived-");
        EXPECT_NE(second, folder);
        platform::RemovePrivateFolder(second);
        EXPECT_FALSE(fs::exists(second));
        // Removed now, with what it holds, leaving what its link points at.
        std::ofstream(scratch.file("kept")) << "kept";
        Populate(folder, scratch.file("kept"));
        platform::RemovePrivateFolder(folder);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(fs::exists(scratch.file("kept")));
    }
    // Without TMPDIR, or with one that is not a folder, the system's temporary folder.
    for (const char* value : {static_cast<const char*>(nullptr), "", "/no/such/folder"}) {
        const ScopedTmpdir tmpdir(value);
        const std::string folder = platform::MakePrivateTemporaryFolder("quor3D-derived-");
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(fs::path(folder).parent_path(), fs::path(P_tmpdir));
        platform::RemovePrivateFolder(folder);
    }
    // A temporary folder that cannot hold it says why.
    quor_test::ScratchDir locked;
    fs::create_directory(locked.file("ro"));
    chmod(locked.file("ro").c_str(), 0500);
    if (geteuid() != 0) {
        const ScopedTmpdir tmpdir(locked.file("ro").c_str());
        std::string error;
        EXPECT_TRUE(platform::MakePrivateTemporaryFolder("x-", &error).empty());
        EXPECT_EQ(error, "Permission denied");
    }
    chmod(locked.file("ro").c_str(), 0700);
}

TEST(PrivateFolder, GoesWhenTheProcessExits) {
    quor_test::ScratchDir scratch;
    const ScopedTmpdir tmpdir(scratch.path().c_str());
    std::ofstream(scratch.file("kept")) << "kept";
    const int status = InChild(scratch.file("path"), [&](const std::string& pathFile) {
        const std::string folder = platform::MakePrivateTemporaryFolder("quor3D-derived-");
        Populate(folder, scratch.file("kept"));
        std::ofstream(pathFile) << folder << "\n";
        // A forked copy that ends first leaves it.
        const pid_t copy = fork();
        if (copy == 0)
            std::exit(0);
        int copyStatus = 0;
        waitpid(copy, &copyStatus, 0);
        std::ofstream(pathFile, std::ios::app) << (fs::exists(folder) ? "kept" : "gone") << "\n";
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream lines(scratch.file("path"));
    std::string folder, afterCopy;
    std::getline(lines, folder);
    std::getline(lines, afterCopy);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(afterCopy, "kept");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(scratch.file("kept")));
}

class PrivateFolderSignal : public ::testing::TestWithParam<int> {};

TEST_P(PrivateFolderSignal, GoesWhenTheProcessIsEndedBySignal) {
    quor_test::ScratchDir scratch;
    const ScopedTmpdir tmpdir(scratch.path().c_str());
    std::ofstream(scratch.file("kept")) << "kept";
    const int status = InChild(scratch.file("path"), [&](const std::string& pathFile) {
        // However the test was started (a background job ignores a quit request), the signal is
        // at its default here.
        std::signal(GetParam(), SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        const std::string folder = platform::MakePrivateTemporaryFolder("quor3D-derived-");
        Populate(folder, scratch.file("kept"));
        std::ofstream(pathFile) << folder << "\n";
        raise(GetParam());
        _exit(4); // not reached: the signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    const std::string folder = ReadPath(scratch.file("path"));
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(scratch.file("kept")));
}

INSTANTIATE_TEST_SUITE_P(Signals, PrivateFolderSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

// A folder made elsewhere and handed over (a writer's folder beside its target) goes as a private
// one does; a signal that comes while the signals are held acts when the holder ends, and a
// thread started meanwhile never takes them.
class HandedOverFolderSignal : public ::testing::TestWithParam<int> {};

TEST_P(HandedOverFolderSignal, GoesWhenTheHeldSignalActs) {
    quor_test::ScratchDir scratch;
    std::ofstream(scratch.file("kept")) << "kept";
    const int status = InChild(scratch.file("path"), [&](const std::string& pathFile) {
        std::signal(GetParam(), SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        const std::string folder = scratch.file(".out.TLX.a1b2c3.saving");
        fs::create_directory(folder);
        platform::RemoveFolderAtExit(folder);
        Populate(folder, scratch.file("kept"));
        std::ofstream(pathFile) << folder << "\n";
        {
            const platform::SignalsHeld held;
            sigset_t helperMask;
            sigemptyset(&helperMask);
            std::thread helper([&] { pthread_sigmask(SIG_SETMASK, nullptr, &helperMask); });
            helper.join();
            raise(GetParam());
            // Held: the process goes on to the holder's end.
            std::ofstream(pathFile, std::ios::app)
                << "held " << (fs::exists(folder) ? "kept" : "gone") << "\n"
                << "helper " << sigismember(&helperMask, GetParam()) << "\n";
        }
        _exit(4); // not reached: the signal ends the process once it is no longer held
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    std::ifstream lines(scratch.file("path"));
    std::string folder, whileHeld, helper;
    std::getline(lines, folder);
    std::getline(lines, whileHeld);
    std::getline(lines, helper);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(whileHeld, "held kept");
    EXPECT_EQ(helper, "helper 1");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(scratch.file("kept")));
}

INSTANTIATE_TEST_SUITE_P(Signals, HandedOverFolderSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

TEST(PrivateFolder, AHandedOverFolderIsRemovedNowOrAtExit) {
    quor_test::ScratchDir scratch;
    const int status = InChild(scratch.file("path"), [&](const std::string&) {
        for (const char* name : {"now", "at-exit"}) {
            fs::create_directory(scratch.file(name));
            std::ofstream(scratch.file(name) + "/file") << "written";
            platform::RemoveFolderAtExit(scratch.file(name));
        }
        platform::RemovePrivateFolder(scratch.file("now"));
        std::ofstream(scratch.file("now-gone")) << !fs::exists(scratch.file("now"));
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadPath(scratch.file("now-gone")), "1");
    EXPECT_FALSE(fs::exists(scratch.file("now")));
    EXPECT_FALSE(fs::exists(scratch.file("at-exit")));
}

} // namespace
