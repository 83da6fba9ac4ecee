// A staging folder: made inside the folder its files are saved into, reached only through its
// descriptor, and gone with what it holds however it was renamed, by its end, at exit and on a
// termination request; without /proc it is reached by its path only where nobody else may
// rename names on that path.
#include "platform/staging_folder.h"
#include "platform/signal_cleanup.h"

#include "file_replacement_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(StagingFolder, IsReachedThroughItsDescriptorAndGoesWithWhatItHolds) {
    quor_test::ScratchDir scratch;
    fs::path made;
    {
        platform::StagingFolder staging(scratch.path().string(), "out.TLX");
        ASSERT_TRUE(staging.Made()) << staging.Error();
        const std::string& name = staging.Name();
        EXPECT_TRUE(name.starts_with(".out.TLX.") && name.ends_with(".saving")) << name;
        EXPECT_EQ(name.size(), std::string(".out.TLX.123456.saving").size());
        made = scratch.path() / name;
        EXPECT_EQ(Mode(made.string()), 0700u);
        EXPECT_TRUE(staging.Path().starts_with("/proc/self/fd/")) << staging.Path();
        EXPECT_TRUE(fs::equivalent(staging.Path(), made));
        std::ofstream(fs::path(staging.Path()) / "out.1.1") << "written through the descriptor";
        std::ofstream(fs::path(staging.Path()) / "out.TLX") << "the header";
        // Moved aside within its folder, it is still the one written and listed.
        fs::rename(made, scratch.path() / "moved");
        std::vector<std::string> names;
        ASSERT_TRUE(staging.List(names)) << staging.Error();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"out.1.1", "out.TLX"}));
    }
    EXPECT_TRUE(OtherEntries(scratch.path(), {}).empty()) << "the folder made was left";
}

// Ended by a termination request after its folder was renamed, the process leaves nothing: the
// folder is emptied through its descriptor and removed from where it was renamed to.
TEST(StagingFolder, ASignalRemovesItWhereverItWasMoved) {
    quor_test::ScratchDir scratch;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        platform::RemoveOwnedNamesOnSignals();
        platform::StagingFolder staging(scratch.path().string(), "out.TLX");
        std::ofstream(fs::path(staging.Path()) / "out.1.1") << "half an output";
        const std::string name = staging.Made() ? staging.Name() : "";
        if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
            ::_exit(3);
        ::close(ready[1]);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    const std::string name = quor_test::ReadUntilClosed(ready[0]);
    ::close(ready[0]);
    ASSERT_FALSE(name.empty());
    fs::rename(scratch.path() / name, scratch.path() / "moved");
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_TRUE(OtherEntries(scratch.path(), {}).empty()) << "the folder made was left";
}

// Waits, for at most `seconds`, for the child to end: its wait status, or nullopt (the child is
// then killed) where it did not end in time.
std::optional<int> EndOf(pid_t child, int seconds) {
    for (int tenth = 0; tenth < seconds * 100; ++tenth) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0)
            return std::nullopt;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
}

// On a user-space file system (bindfs), a file removed while it is open only takes a name of the
// file system's (.fuse_hidden...) until it is closed. A process ended by a termination request
// while it keeps its files open in its staging folder closes them, and so ends at once with the
// folder gone; a file that another process keeps open there still lets it end within seconds, the
// folder left and named on standard error with what it holds.
TEST(StagingFolder, ASignalOnAUserSpaceFileSystemClosesItsFilesAndEnds) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "bindfs is mounted as root";
    for (const bool heldByAnother : {false, true}) {
        SCOPED_TRACE(heldByAnother ? "a file kept open by another process"
                                   : "only the process's own files open");
        quor_test::SmallFileSystem mirror(0, quor_test::FileSystemKind::ExchangesNoNames);
        if (!mirror.Mounted())
            GTEST_SKIP() << "no user-space file system can be mounted here (FUSE)";
        quor_test::ScratchDir scratch;
        const std::string errors = scratch.file("errors");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const int told = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (told < 0 || ::dup2(told, STDERR_FILENO) < 0)
                ::_exit(3);
            std::signal(SIGTERM, SIG_DFL);
            platform::RemoveOwnedNamesOnSignals();
            platform::StagingFolder staging(mirror.path().string(), "out.TLX");
            if (!staging.Made())
                ::_exit(4);
            // Open as a writer keeps them: the header twice, a scheme file once.
            std::vector<int> open;
            for (const char* name : {"out.TLX", "out.TLX", "out.1.1"}) {
                open.push_back(::open((staging.Path() + "/" + name).c_str(),
                                      O_RDWR | O_CREAT | O_CLOEXEC, 0600));
                if (open.back() < 0 || ::write(open.back(), "part", 4) != 4)
                    ::_exit(5);
            }
            const std::string name = staging.Name();
            if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
                ::_exit(6);
            ::close(ready[1]);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        const std::string name = quor_test::ReadUntilClosed(ready[0]);
        ::close(ready[0]);
        ASSERT_FALSE(name.empty());
        const fs::path made = mirror.path() / name;
        int kept = -1;
        if (heldByAnother) {
            kept = ::open((made / "out.1.1").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(kept, 0);
        }
        ::kill(child, SIGTERM);
        const std::optional<int> status = EndOf(child, 20);
        ASSERT_TRUE(status.has_value()) << "the process did not end within 20 seconds";
        ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
        EXPECT_EQ(WTERMSIG(*status), SIGTERM);
        std::stringstream told;
        told << std::ifstream(errors).rdbuf();
        if (!heldByAnother) {
            EXPECT_EQ(told.str(), "");
            EXPECT_EQ(OtherEntries(mirror.path(), {}), std::vector<std::string>{});
            continue;
        }
        // The folder is left with the file the other process holds, under the file system's
        // name, and told; it goes once that file is closed.
        const std::vector<std::string> left = OtherEntries(made, {});
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with(".fuse_hidden")) << left[0];
        EXPECT_EQ(told.str(), "The staging folder " + fs::canonical(made).string() +
                                  " could not be removed: it still holds " + left[0] + "\n");
        ::close(kept);
        // The file system removes the hidden name a moment after the file is closed.
        for (int tenth = 0; tenth < 1000 && !fs::is_empty(made); ++tenth)
            ::usleep(10000);
        std::error_code error;
        EXPECT_TRUE(fs::remove(made, error)) << "the hidden file stayed: " << error.message();
    }
}

// Without /proc (a chroot, a small container), the folder is reached by its path: it is made only
// where no other user may rename names in a folder on that path, from the root down (the folder
// it is made in too), as such a user could make the path lead elsewhere. The refusal names the
// folder and why, and nothing is made.
TEST(StagingFolder, WithoutProcItIsMadeOnlyWhereNobodyElseMayRenameOnItsPath) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "/proc is hidden in a mount namespace of root's";
    const struct {
        const char* name;
        // The folder above the one the staging folder is made in, and that one.
        uid_t aboveOwner;
        gid_t aboveGroup;
        mode_t aboveMode;
        mode_t mode;
        // Empty where it is made; else the folder named ("above" or "out") and why.
        const char* refusedIn;
        const char* why;
    } cases[] = {
        {"in folders of the user's own", 0, 0, 0755, 0755, "", ""},
        {"below a sticky folder all may write into", 0, 0, 01777, 0755, "", ""},
        {"in a folder all may write into", 0, 0, 0755, 0777, "out", "all may write into it"},
        {"below a folder all may write into", 0, 0, 0777, 0755, "above", "all may write into it"},
        {"below a folder a group may write into", 0, 65530, 0770, 0755, "above",
         "its group may write into it"},
        {"below another user's folder", 65534, 65534, 0755, 0755, "above", "it is another user's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        const fs::path above = scratch.path() / "above";
        const fs::path out = above / "out";
        fs::create_directories(out);
        ASSERT_EQ(::chown(above.c_str(), c.aboveOwner, c.aboveGroup), 0);
        ASSERT_EQ(::chmod(above.c_str(), c.aboveMode), 0);
        ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
        const std::string outcome = SavedInChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0)
                return std::string("/proc could not be hidden");
            platform::StagingFolder staging(out.string(), "out.TLX");
            return staging.Made() ? "made at " + staging.Path() : "refused: " + staging.Error();
        });
        if (std::string(c.refusedIn).empty()) {
            EXPECT_TRUE(outcome.starts_with("made at " + out.string() + "/.out.TLX.")) << outcome;
        } else {
            EXPECT_EQ(outcome, "refused: the staging folder cannot be held without /proc: another "
                               "user may rename names in " +
                                   (std::string(c.refusedIn) == "out" ? out : above).string() +
                                   " (" + c.why + ")");
        }
        EXPECT_TRUE(OtherEntries(out, {}).empty());
    }
}

} // namespace
