// A save that an interrupt, a termination request or a hang-up ends leaves nothing behind: neither
// its temporary file beside the target nor its private copy in the temporary folder, however many
// saves are open; and a signal that comes while the new content is copied over the old bytes, to
// whichever thread, lets the copy finish before it ends the process.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"
#include "platform/signal_cleanup.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Ending {
    const char* name;
    int signal;
    bool linked; // a second hard link: written in place, gathered in the temporary folder
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class SaveEndedBySignal : public ::testing::TestWithParam<Ending> {};

TEST_P(SaveEndedBySignal, LeavesNothingBehind) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("scene.cfg");
    WriteAll(target, "the old scene");
    std::vector<std::string> names = {"scene.cfg"};
    if (GetParam().linked) {
        fs::create_hard_link(target, folder.file("copy.cfg"));
        names.push_back("copy.cfg");
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        platform::RemoveOwnedNamesOnSignals();
        platform::FileReplacement replacement(target);
        if (!replacement.IsOpen() || !replacement.Write("half of a new sc") ||
            std::fflush(replacement.Stream()) != 0)
            ::_exit(3);
        const bool inPlace = replacement.WritesInPlace();
        if (::write(ready[1], inPlace ? "p" : "b", 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause(); // ended by the signal
    }
    ::close(ready[1]);
    char how = 0;
    ASSERT_EQ(::read(ready[0], &how, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(how, GetParam().linked ? 'p' : 'b');
    const std::vector<std::string> whileSaving =
        OtherEntries(std::getenv("TMPDIR"), {folder.path().filename()});
    ASSERT_EQ(::kill(child, GetParam().signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);

    EXPECT_EQ(ReadAll(target), "the old scene");
    EXPECT_TRUE(OtherEntries(folder.path(), names).empty());
    // The private copy was there while the save went on, and went with the process.
    EXPECT_EQ(whileSaving.size(), GetParam().linked ? 1u : 0u);
    EXPECT_EQ(OtherEntries(std::getenv("TMPDIR"), {folder.path().filename()}),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, SaveEndedBySignal,
                         ::testing::Values(Ending{"interrupt", SIGINT, false},
                                           Ending{"terminate", SIGTERM, false},
                                           Ending{"hangup", SIGHUP, false},
                                           Ending{"interruptInPlace", SIGINT, true},
                                           Ending{"terminateInPlace", SIGTERM, true},
                                           Ending{"hangupInPlace", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Saves open at once, as many as a program may have, are all cleaned up by a signal: none leaves
// its temporary file behind.
TEST(FileReplacement, EverySaveOpenAtOnceLeavesNothingBehindASignal) {
    quor_test::ScratchDir folder;
    constexpr int kSaves = 40;
    std::vector<std::string> names;
    for (int i = 0; i < kSaves; ++i) {
        names.push_back("picture" + std::to_string(i) + ".gif");
        WriteAll(folder.file(names.back()), "the old picture");
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        std::signal(SIGTERM, SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        std::vector<std::unique_ptr<platform::FileReplacement>> saves;
        for (const std::string& name : names) {
            saves.push_back(std::make_unique<platform::FileReplacement>(folder.file(name)));
            if (!saves.back()->IsOpen() || !saves.back()->Write("half of a new pic") ||
                std::fflush(saves.back()->Stream()) != 0)
                ::_exit(3);
        }
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause(); // ended by the signal
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(OtherEntries(folder.path(), names).size(), static_cast<size_t>(kSaves));
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    EXPECT_EQ(OtherEntries(folder.path(), names), std::vector<std::string>{});
    for (const std::string& name : names)
        EXPECT_EQ(ReadAll(folder.file(name)), "the old picture") << name;
}

// The copy over the old bytes runs on a thread of its own while the process's main thread waits:
// a termination request sent to the process once the copy has begun reaches the main thread,
// which must not end the process in the middle of the copy.
TEST(FileReplacement, ASignalToAnotherThreadLetsTheCopyInPlaceFinish) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("picture.gif");
    // Large enough that the copy lasts well beyond the time a signal takes to arrive.
    const size_t size = 16 << 20;
    WriteAll(target, std::string(size, 'o'));
    fs::create_hard_link(target, folder.file("latest.gif"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::RemoveOwnedNamesOnSignals();
        bool saved = false;
        std::thread saver(
            [&] { saved = platform::ReplaceFileContents(target, std::string(size, 'n')); });
        saver.join();
        ::_exit(saved ? 0 : 3);
    }
    // The first new byte in the old file: the copy has begun.
    const int watch = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    char first = 'o';
    int status = 0;
    pid_t ended = 0;
    while (first == 'o' && (ended = ::waitpid(child, &status, WNOHANG)) == 0)
        ASSERT_EQ(::pread(watch, &first, 1, 0), 1);
    ::close(watch);
    ASSERT_EQ(ended, 0) << "the save ended before a signal could be sent; exit status " << status;
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    const std::string now = ReadAll(target);
    EXPECT_EQ(now.size(), size);
    EXPECT_EQ(now.find('o'), std::string::npos) << "the copy was cut at byte " << now.find('o');
    EXPECT_EQ(Inode(target), Inode(folder.file("latest.gif")));
    EXPECT_TRUE(OtherEntries(folder.path(), {"picture.gif", "latest.gif"}).empty());
    EXPECT_EQ(OtherEntries(std::getenv("TMPDIR"), {folder.path().filename()}),
              std::vector<std::string>{});
}

} // namespace
