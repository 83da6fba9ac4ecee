// A staging folder: made inside the folder its files are saved into, reached only through its
// descriptor, and gone with what it holds however it was renamed, by its end, at exit and on a
// termination request; without /proc it is reached by its name only where nobody else may
// rename names in its folder.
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

// Without /proc (a chroot, a small container), the folder is reached by its name in a folder of
// the user's own, and not made at all where another user may rename names.
TEST(StagingFolder, WithoutProcItIsMadeOnlyWhereNobodyElseMayRenameIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "/proc is hidden in a mount namespace of root's";
    quor_test::ScratchDir scratch;
    const fs::path own = scratch.path() / "own";
    const fs::path shared = scratch.path() / "shared";
    fs::create_directory(own);
    fs::create_directory(shared);
    ::chmod(own.c_str(), 0755);
    ::chmod(shared.c_str(), 0777);
    const std::string outcome = SavedInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0)
            return std::string("/proc could not be hidden");
        std::string answer;
        {
            platform::StagingFolder staging(own.string(), "out.TLX");
            answer += staging.Made() ? "made at " + staging.Path() : "refused: " + staging.Error();
        }
        {
            platform::StagingFolder staging(shared.string(), "out.TLX");
            answer += staging.Made() ? "; made" : "; refused: " + staging.Error();
        }
        return answer;
    });
    EXPECT_TRUE(outcome.starts_with("made at " + own.string() + "/.out.TLX.")) << outcome;
    EXPECT_TRUE(outcome.ends_with("; refused: the staging folder cannot be held in a folder "
                                  "others may change without /proc"))
        << outcome;
    EXPECT_TRUE(OtherEntries(own, {}).empty());
    EXPECT_TRUE(OtherEntries(shared, {}).empty());
}

} // namespace
