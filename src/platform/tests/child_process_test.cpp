// Programs started detached: their own session, their end noticed without
// waiting and reaped, a program that cannot start reported, the signals a
// job was started with ignored kept.

#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using State = platform::ChildStatus::State;

// Looks at the child until it is no longer running (at most five seconds).
platform::ChildStatus WaitForEnd(int pid) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        const platform::ChildStatus status = platform::PollChild(pid);
        if (status.state != State::Running)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return platform::PollChild(pid);
}

TEST(ChildProcess, StartsInItsOwnSessionAndIsReapedWhenKilled) {
    int pid = 0;
    ASSERT_EQ(platform::StartProgram("/bin/sleep", {"sleep", "30"}, pid, true), 0);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(getsid(pid), pid) << "the program leads a session of its own";
    EXPECT_EQ(platform::PollChild(pid).state, State::Running);

    kill(pid, SIGKILL);
    const platform::ChildStatus ended = WaitForEnd(pid);
    EXPECT_EQ(ended.state, State::Signalled);
    EXPECT_EQ(ended.code, SIGKILL);
    // Reaped: no zombie is left and the end is reported only once.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(platform::PollChild(pid).state, State::Unknown);
}

TEST(ChildProcess, ReportsTheExitCode) {
    int pid = 0;
    ASSERT_EQ(platform::StartProgram("/bin/false", {"false"}, pid, false), 0);
    const platform::ChildStatus ended = WaitForEnd(pid);
    EXPECT_EQ(ended.state, State::Exited);
    EXPECT_EQ(ended.code, 1);
}

TEST(ChildProcess, StaysInThisSessionUnlessAsked) {
    int pid = 0;
    ASSERT_EQ(platform::StartProgram("/bin/sleep", {"sleep", "30"}, pid, false), 0);
    EXPECT_EQ(getsid(pid), getsid(0));
    kill(pid, SIGKILL);
    EXPECT_EQ(WaitForEnd(pid).state, State::Signalled);
}

// A hang-up, an interrupt or a quit request that this process ignores (it was started so: under
// nohup, as a shell's background job) the program ignores too; any other signal this process
// ignores, a termination request among them, is at its default there.
TEST(ChildProcess, KeepsAnIgnoredHangUpInterruptOrQuitAndNoOtherIgnore) {
    const struct {
        int signal;
        bool kept;
    } cases[] = {
        {SIGHUP, true}, {SIGINT, true}, {SIGQUIT, true}, {SIGTERM, false}, {SIGUSR1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction before {};
        ASSERT_EQ(sigaction(c.signal, &ignore, &before), 0);
        int pid = 0;
        const std::string script = "kill -" + std::to_string(c.signal) + " $$; exit 7";
        const int error = platform::StartProgram("/bin/sh", {"sh", "-c", script}, pid, false);
        sigaction(c.signal, &before, nullptr);
        ASSERT_EQ(error, 0);
        const platform::ChildStatus ended = WaitForEnd(pid);
        if (c.kept) {
            EXPECT_EQ(ended.state, State::Exited) << "ended by " << strsignal(ended.code);
            EXPECT_EQ(ended.code, 7);
        } else {
            EXPECT_EQ(ended.state, State::Signalled);
            EXPECT_EQ(ended.code, c.signal);
        }
    }
}

TEST(ChildProcess, ArgumentsAreNeverReadByAShell) {
    // A text that a shell would run as a second command is one argument here.
    int pid = 0;
    ASSERT_EQ(platform::StartProgram("/bin/echo", {"echo", "a; exit 7"}, pid, true), 0);
    const platform::ChildStatus ended = WaitForEnd(pid);
    EXPECT_EQ(ended.state, State::Exited);
    EXPECT_EQ(ended.code, 0);
}

TEST(ChildProcess, AProgramThatDoesNotExistIsAnError) {
    int pid = 1234;
    EXPECT_EQ(platform::StartProgram("/nonexistent/program", {"program"}, pid, true), ENOENT);
    EXPECT_EQ(pid, 0);
    EXPECT_EQ(platform::PollChild(0).state, State::Unknown);
}

} // namespace
