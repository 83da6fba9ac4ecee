// An interrupt, a termination request, a hang-up or a quit request still removes the names
// the process created, and ends it, unless the process was started with the
// signal ignored.

#include "system_names.h"

#include "platform/signal_cleanup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SignalCleanup : public SystemNameTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalCleanup, RemovesTheNamesAndEndsAsTheSignalWould) {
    const std::string blockName = NewName();
    const std::string eventName = NewName();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::SharedMemory block;
        platform::AutoResetEvent event;
        if (block.Create(blockName, 4096) != 0 || event.Create(eventName) != 0)
            _exit(3);
        // However the test was started, the signal is at its default here.
        std::signal(GetParam(), SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        raise(GetParam());
        _exit(4); // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_FALSE(BlockExists(blockName));
    EXPECT_FALSE(EventExists(eventName));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCleanup,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

// A process started with a signal ignored (nohup's hang-up, the interrupt of a shell's background
// job) goes on when it comes, its names kept; the others still remove them and end it.
TEST_F(SystemNameTest, ASignalIgnoredAtTheStartStaysIgnored) {
    const struct {
        int ignored;
        int ending;
    } cases[] = {{SIGHUP, SIGTERM}, {SIGINT, SIGHUP}, {SIGTERM, SIGINT}, {SIGQUIT, SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.ignored));
        const std::string blockName = NewName();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(c.ignored, SIG_IGN);
            std::signal(c.ending, SIG_DFL);
            platform::SharedMemory block;
            if (block.Create(blockName, 4096) != 0)
                _exit(3);
            platform::RemoveOwnedNamesOnSignals();
            raise(c.ignored);
            struct sigaction now {};
            if (sigaction(c.ignored, nullptr, &now) != 0 || now.sa_handler != SIG_IGN)
                _exit(5);
            if (!BlockExists(blockName))
                _exit(6);
            raise(c.ending);
            _exit(4); // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status))
            << "exit status " << WEXITSTATUS(status)
            << " (5: the signal is no longer ignored, 6: its name was removed)";
        EXPECT_EQ(WTERMSIG(status), c.ending) << "ended by " << strsignal(WTERMSIG(status));
        EXPECT_FALSE(BlockExists(blockName));
    }
}

// The kernel drops a signal at its default action sent to the first process of a PID namespace (a
// container without an init): the process still ends once its names are removed, with the status
// a shell gives a program ended by the signal.
TEST_F(SystemNameTest, TheFirstProcessOfAPidNamespaceEndsOnTheSignal) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const std::string blockName = NewName();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The namespace's first process is this one's next child.
            if (unshare(CLONE_NEWPID) != 0)
                _exit(errno == EPERM ? 77 : 3);
            const pid_t first = fork();
            if (first == 0) {
                if (getpid() != 1)
                    _exit(5);
                platform::SharedMemory block;
                if (block.Create(blockName, 4096) != 0)
                    _exit(3);
                std::signal(signalNumber, SIG_DFL);
                platform::RemoveOwnedNamesOnSignals();
                raise(signalNumber);
                _exit(4); // not reached: the process ends after the cleanup
            }
            int status = 0;
            if (first < 0 || waitpid(first, &status, 0) != first)
                _exit(3);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no PID namespace can be made here: unshare: " << std::strerror(EPERM);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber)
            << "(4: the process went on after the signal)";
        EXPECT_FALSE(BlockExists(blockName));
    }
}

TEST_F(SystemNameTest, ANameClosedBeforeTheSignalIsNotRemovedAgain) {
    // A name that this process closed and another process then made is not
    // removed by this process's signal.
    const std::string name = NewName();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::SharedMemory block;
        if (block.Create(name, 4096) != 0)
            _exit(3);
        block.Close();
        // The new block is made by a forked child of this one, which does not remove it.
        const pid_t maker = fork();
        if (maker == 0) {
            platform::SharedMemory made;
            _exit(made.Create(name, 4096) == 0 ? 0 : 5);
        }
        int makerStatus = 0;
        waitpid(maker, &makerStatus, 0);
        platform::RemoveOwnedNamesOnSignals();
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(BlockExists(name)) << "the name made by another process stays";
    platform::SharedMemory::Remove(name);
}

} // namespace
