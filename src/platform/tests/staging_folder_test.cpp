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
#include <filesystem>
#include <fstream>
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
