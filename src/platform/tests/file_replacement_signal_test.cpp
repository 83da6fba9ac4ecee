// A save that an interrupt, a termination request or a hang-up ends leaves nothing behind: neither
// its temporary file beside the target nor its private copy in the temporary folder, however many
// saves are open; and a signal that comes while the new content is copied over the old bytes, to
// whichever thread, lets the copy finish before it ends the process.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"
#include "platform/signal_cleanup.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <memory>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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
    std::vector<std::string> targets;
    for (const std::string& name : names)
        targets.push_back(folder.file(name));
    const int status = SavesEndedBySignal(targets, SIGTERM, [&] {
        EXPECT_EQ(OtherEntries(folder.path(), names).size(), static_cast<size_t>(kSaves));
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    EXPECT_EQ(OtherEntries(folder.path(), names), std::vector<std::string>{});
    for (const std::string& name : names)
        EXPECT_EQ(ReadAll(folder.file(name)), "the old picture") << name;
}

// A save whose folder the user moves while it is under way, ended then by a signal, leaves
// nothing in the folder where it now is: the signal's cleanup removes the temporary file through
// the folder itself. A file that another put under the temporary name meanwhile is not the save's
// to remove, and stays.
TEST(FileReplacement, ASignalLeavesNothingInAFolderMovedMeanwhile) {
    const MovedProject project;
    const int status = SavesEndedBySignal({project.picture()}, SIGTERM, [&] { project.Move(); });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadAll(project.moved()), "old picture");
    EXPECT_EQ(OtherEntries(project.after, {"pic.gif"}), std::vector<std::string>{});

    std::string taken;
    const int takenStatus = SavesEndedBySignal({project.moved()}, SIGTERM, [&] {
        for (const std::string& name : OtherEntries(project.after, {"pic.gif"})) {
            taken = name;
            fs::rename(project.after / name, project.after / "moved-aside");
            WriteAll((project.after / name).string(), "another's file");
        }
    });
    ASSERT_TRUE(WIFSIGNALED(takenStatus)) << "exit status " << takenStatus;
    ASSERT_NE(taken, "");
    EXPECT_EQ(ReadAll((project.after / taken).string()), "another's file");
}

// Makes the calling thread's write at `offset` (pwrite) wait in the kernel until the returned
// listener lets it go on: a save stopped in the middle of its copy, at the point the test
// chooses, however fast the machine. -1 where the kernel refuses such a filter.
int PauseWriteAt(uint64_t offset) {
    constexpr uint32_t kOffsetWord = offsetof(seccomp_data, args) + 3 * sizeof(uint64_t);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint32_t kLow = kOffsetWord;
    constexpr uint32_t kHigh = kOffsetWord + 4;
#else
    constexpr uint32_t kLow = kOffsetWord + 4;
    constexpr uint32_t kHigh = kOffsetWord;
#endif
    constexpr uint16_t kLoad = BPF_LD | BPF_W | BPF_ABS;
    constexpr uint16_t kJumpIfEqual = BPF_JMP | BPF_JEQ | BPF_K;
    constexpr uint16_t kReturn = BPF_RET | BPF_K;
    sock_filter filter[] = {
        {kLoad, 0, 0, offsetof(seccomp_data, nr)},
        {kJumpIfEqual, 0, 5, SYS_pwrite64},
        {kLoad, 0, 0, kLow},
        {kJumpIfEqual, 0, 3, static_cast<uint32_t>(offset)},
        {kLoad, 0, 0, kHigh},
        {kJumpIfEqual, 0, 1, static_cast<uint32_t>(offset >> 32)},
        {kReturn, 0, 0, SECCOMP_RET_USER_NOTIF},
        {kReturn, 0, 0, SECCOMP_RET_ALLOW},
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                      SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

// The copy over the old bytes runs on a thread of its own while the process's main thread waits:
// a termination request sent to the process in the middle of the copy reaches the main thread,
// which must not end the process before the copy is done.
TEST(FileReplacement, ASignalToAnotherThreadLetsTheCopyInPlaceFinish) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("picture.gif");
    // The copy goes in blocks of 64 KiB: it stops at the second block's write.
    const size_t size = 1 << 20;
    const uint64_t stop = 1 << 16;
    WriteAll(target, std::string(size, 'o'));
    fs::create_hard_link(target, folder.file("latest.gif"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGTERM, SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        std::promise<int> paused;
        bool saved = false;
        std::thread saver([&] {
            paused.set_value(PauseWriteAt(stop));
            saved = platform::ReplaceFileContents(target, std::string(size, 'n'));
        });
        const int listener = paused.get_future().get();
        if (listener < 0) {
            saver.join();
            ::_exit(77);
        }
        // Waits for the copy to come to that write: it has begun, and holds the signals off its
        // own thread.
        pollfd waiting{listener, POLLIN, 0};
        seccomp_notif stopped{};
        if (::poll(&waiting, 1, -1) != 1 || (waiting.revents & POLLIN) == 0 ||
            ::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &stopped) != 0)
            ::_exit(5); // the save never came to the write
        // A termination request to the process comes to this thread, and is handled before
        // kill returns: only then does the copy go on.
        ::kill(::getpid(), SIGTERM);
        seccomp_notif_resp goOn{};
        goOn.id = stopped.id;
        goOn.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &goOn) != 0)
            ::_exit(errno == EINVAL ? 77 : 6); // a kernel that cannot let the write go on
        saver.join();
        ::_exit(saved ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the kernel cannot stop a write for the test here (seccomp listener)";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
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
