// Saves through another process's links in /proc (/proc/PID/root/..., /proc/PID/cwd/...,
// /proc/PID/fd/N) reach what the kernel reaches through them: the process's own files, in its
// mount namespace too, and never a file made of a link's text.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A process of the test's own, set up by `prepare` (which runs in it and returns why it could
// not, or nothing), that waits until it is ended: the saves go through its entries in /proc.
class WaitingProcess {
public:
    explicit WaitingProcess(const std::function<std::string()>& prepare) {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            failure_ = "no pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(channel[0]);
            const std::string failure = prepare();
            const std::string answer = failure.empty() ? "ready" : failure;
            const bool told = ::write(channel[1], answer.data(), answer.size()) ==
                              static_cast<ssize_t>(answer.size());
            ::close(channel[1]);
            if (!told || !failure.empty())
                ::_exit(1);
            for (;;)
                ::pause(); // ended by the test
        }
        ::close(channel[1]);
        const std::string answer = pid_ > 0 ? quor_test::ReadUntilClosed(channel[0]) : "no child";
        ::close(channel[0]);
        if (answer != "ready")
            failure_ = answer.empty() ? "the process ended" : answer;
    }
    ~WaitingProcess() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    WaitingProcess(const WaitingProcess&) = delete;
    WaitingProcess& operator=(const WaitingProcess&) = delete;

    const std::string& Failure() const { return failure_; }
    // The path of the process's entry in /proc.
    std::string Proc(const std::string& entry) const {
        return "/proc/" + std::to_string(pid_) + "/" + entry;
    }

private:
    pid_t pid_ = -1;
    std::string failure_;
};

// Makes `path` the process's descriptor `descriptor`, opened to write, holding `text`.
bool HoldAs(int descriptor, const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
           ::dup2(fd, descriptor) == descriptor;
}

// A process in a mount namespace of its own, where a tmpfs covers a folder that is empty here:
// through its root, its working folder (renamed meanwhile) and a descriptor it holds, the saves
// land in its files, and nothing is made in this namespace.
TEST(FileReplacementProcPaths, AnotherMountNamespacesFilesAreSavedThroughItsProcess) {
    quor_test::ScratchDir scratch;
    const std::string covered = scratch.file("covered");
    fs::create_directory(covered);
    const WaitingProcess process([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", covered.c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("no tmpfs in it: ") + std::strerror(errno);
        WriteAll(covered + "/pic.gif", "its picture");
        if (::mkdir((covered + "/work").c_str(), 0755) != 0 || ::chdir((covered + "/work").c_str()))
            return "no working folder";
        WriteAll(covered + "/work/scene.cfg", "its scene");
        return HoldAs(1, covered + "/held.txt", "its text") ? "" : "no descriptor";
    });
    if (!process.Failure().empty())
        GTEST_SKIP() << process.Failure();
    const std::string there = process.Proc("root") + covered;

    EXPECT_EQ(SaveOutcome(there + "/pic.gif", "new picture"), "saved");
    EXPECT_EQ(ReadAll(there + "/pic.gif"), "new picture");

    fs::rename(there + "/work", there + "/moved");
    EXPECT_EQ(SaveOutcome(process.Proc("cwd/scene.cfg"), "new scene"), "saved");
    EXPECT_EQ(ReadAll(there + "/moved/scene.cfg"), "new scene");
    // Up from there, written by name as some writers do: the temporary file's path leads where
    // the kernel follows it.
    platform::FileReplacement byName(process.Proc("cwd/../pic.gif"));
    WriteAll(byName.TemporaryPath(), "newer picture");
    EXPECT_TRUE(byName.Commit()) << byName.Error();
    EXPECT_EQ(ReadAll(there + "/pic.gif"), "newer picture");

    // No name of this namespace leads to the file it holds: the file is written in place.
    const ino_t held = Inode(there + "/held.txt");
    EXPECT_EQ(SaveOutcome(process.Proc("fd/1"), "new text"), "saved");
    EXPECT_EQ(ReadAll(there + "/held.txt"), "new text");
    EXPECT_EQ(Inode(there + "/held.txt"), held);

    EXPECT_TRUE(fs::is_empty(covered)) << "a file was made in this namespace";
    EXPECT_TRUE(OtherEntries(there, {"pic.gif", "moved", "held.txt"}).empty());
    EXPECT_TRUE(OtherEntries(there + "/moved", {"scene.cfg"}).empty());
}

// A descriptor of another process is the file it holds: replaced, as by its name, where its
// link's text names that very file; refused where the file was deleted, whose link's text
// ("victim.txt (deleted)") names no file to make. Its working folder is reached however it was
// renamed.
TEST(FileReplacementProcPaths, AnotherProcessesDescriptorIsItsFileOrRefusedWhenDeleted) {
    quor_test::ScratchDir scratch;
    const std::string victim = scratch.file("victim.txt");
    const std::string live = scratch.file("live.txt");
    const std::string work = scratch.file("work");
    fs::create_directory(work);
    WriteAll(work + "/scene.cfg", "its scene");
    constexpr int kLive = 100;
    const WaitingProcess process([&]() -> std::string {
        if (!HoldAs(1, victim, "the victim's text") || !HoldAs(kLive, live, "the live text"))
            return "no descriptors";
        return ::chdir(work.c_str()) == 0 ? "" : "no working folder";
    });
    ASSERT_EQ(process.Failure(), "");
    ASSERT_EQ(::chmod(live.c_str(), 0640), 0);

    fs::remove(victim);
    EXPECT_EQ(SaveOutcome(process.Proc("fd/1"), "new"), "refused: No such file or directory");
    EXPECT_EQ(ReadAll(process.Proc("fd/1")), "the victim's text");

    // Replaced as any file: a new file takes the name, with the old one's mode.
    const ino_t before = Inode(live);
    EXPECT_EQ(SaveOutcome(process.Proc("fd/" + std::to_string(kLive)), "new live text"), "saved");
    EXPECT_EQ(ReadAll(live), "new live text");
    EXPECT_NE(Inode(live), before);
    EXPECT_EQ(Mode(live), 0640u);

    fs::rename(work, scratch.file("moved"));
    EXPECT_EQ(SaveOutcome(process.Proc("cwd/scene.cfg"), "new scene"), "saved");
    EXPECT_EQ(ReadAll(scratch.file("moved/scene.cfg")), "new scene");

    EXPECT_TRUE(OtherEntries(scratch.path(), {"live.txt", "moved"}).empty());
    EXPECT_TRUE(OtherEntries(scratch.file("moved"), {"scene.cfg"}).empty());
}

} // namespace
