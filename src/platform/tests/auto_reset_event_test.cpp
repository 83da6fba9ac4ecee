/*
 * Checks that an event keeps at most one pending signal: sets before a wait do not add up, and the
 * wait that returns 1 uses the signal up. Wait gives 1 for a signal, 0 when time runs out and -1
 * with errno on an error, while the other calls return 0 or the error number itself. The first
 * three tests run the same steps on a named and a private event through Makings; the rest cover
 * what names add, across processes and after removal, and calls on an event that is not open.
 */
#include "system_names.h"

#include "platform/auto_reset_event.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <semaphore.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::AutoResetEvent;
using AutoResetEventTest = SystemNameTest;
using Clock = std::chrono::steady_clock;

// The two ways an event is made: named, shared between processes, or
// private to this one. Both behave alike.
struct Making {
    const char* what;
    std::function<int(AutoResetEvent&)> make;
};

// The name is captured by value: callers pass a temporary string that may be gone before the loop
// over the result calls `make`.
std::vector<Making> Makings(const std::string& name) {
    return {{"named", [name](AutoResetEvent& event) { return event.Create(name); }},
            {"private", [](AutoResetEvent& event) { return event.CreatePrivate(); }}};
}

TEST_F(AutoResetEventTest, SetsBeforeAWaitWakeItOnce) {
    for (const Making& making : Makings(NewName())) {
        SCOPED_TRACE(making.what);
        AutoResetEvent event;
        ASSERT_EQ(making.make(event), 0);
        EXPECT_TRUE(event.IsOpen());
        EXPECT_EQ(event.Wait(0), 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(event.Set(), 0);
        // Five sets leave one signal: the first wait takes it and the second finds none.
        EXPECT_EQ(event.Wait(0), 1);
        EXPECT_EQ(event.Wait(0), 0);
        // A set after the wait is a new signal.
        EXPECT_EQ(event.Set(), 0);
        EXPECT_EQ(event.Wait(20), 1);
        // The signal is already taken, so a negative time has to end as a timeout, not as a wait
        // without end.
        EXPECT_EQ(event.Wait(-5), 0);
    }
}

TEST_F(AutoResetEventTest, WaitTimesOutWhenNothingSetsIt) {
    for (const Making& making : Makings(NewName())) {
        SCOPED_TRACE(making.what);
        AutoResetEvent event;
        ASSERT_EQ(making.make(event), 0);
        // 1200 is more than a second, so a deadline kept in seconds and nanoseconds must carry
        // over: 1 s and 200,000,000 ns.
        for (int milliseconds : {1, 30, 1200}) {
            const auto started = Clock::now();
            EXPECT_EQ(event.Wait(milliseconds), 0) << milliseconds;
            // Only the lower bound is checked, as a busy machine may wake the waiter late.
            EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(milliseconds));
        }
    }
}

TEST_F(AutoResetEventTest, SetFromAnotherThreadEndsAWait) {
    for (const Making& making : Makings(NewName())) {
        SCOPED_TRACE(making.what);
        AutoResetEvent event;
        ASSERT_EQ(making.make(event), 0);
        std::thread setter([&event] {
            // Time passing is what is tested: the wait is under way when the event is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            event.Set();
        });
        // EXPECT, not ASSERT: returning before the join would destroy a joinable thread, which
        // ends the whole program.
        EXPECT_EQ(event.Wait(10000), 1);
        setter.join();
        EXPECT_EQ(event.Wait(0), 0);
    }
}

TEST_F(AutoResetEventTest, SignalCrossesProcesses) {
    const std::string name = NewName();
    AutoResetEvent event;
    ASSERT_EQ(event.Create(name), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AutoResetEvent other;
        bool ok = other.Open(name) == 0 && other.Set() == 0 && other.Set() == 0;
        // The child reports through its exit code and skips the test runner's own exit work, which
        // belongs to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Once the child has ended both its sets are done, so the waits below need no time.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(event.Wait(0), 1);
    EXPECT_EQ(event.Wait(0), 0);
}

// A name that exists is never taken over, not even one left signalled by a process of this
// user's that has ended: its maker removes it first, and makes the event anew, not signalled.
TEST_F(AutoResetEventTest, CreateRefusesANameLeftSignalledUntilItIsRemoved) {
    const std::string name = NewName();
    sem_t* left = sem_open(name.c_str(), O_CREAT, 0600, 3);
    ASSERT_NE(left, SEM_FAILED);
    AutoResetEvent event;
    EXPECT_EQ(event.Create(name), EEXIST);
    EXPECT_FALSE(event.IsOpen());
    int value = 0;
    // The refused Create must leave the count at 3, neither taking signals nor resetting it.
    EXPECT_EQ(sem_getvalue(left, &value), 0);
    EXPECT_EQ(value, 3) << "the signals left were taken";
    sem_close(left);
    ASSERT_EQ(AutoResetEvent::RemoveOwnLeftover(name), 0);
    ASSERT_EQ(event.Create(name), 0);
    EXPECT_EQ(event.Wait(0), 0);
    AutoResetEvent opener;
    ASSERT_EQ(opener.Open(name), 0);
    EXPECT_EQ(opener.Set(), 0);
    EXPECT_EQ(event.Wait(0), 1);
}

TEST_F(AutoResetEventTest, OpenWithoutAnEventFails) {
    AutoResetEvent event;
    EXPECT_EQ(event.Open(NewName()), ENOENT);
    EXPECT_FALSE(event.IsOpen());
}

TEST_F(AutoResetEventTest, EventThatIsNotOpenRefuses) {
    AutoResetEvent event;
    EXPECT_EQ(event.Set(), EBADF);
    for (int milliseconds : {0, 10}) {
        // Cleared on each round, so that EBADF can only come from this wait.
        errno = 0;
        EXPECT_EQ(event.Wait(milliseconds), -1);
        EXPECT_EQ(errno, EBADF);
    }
    ASSERT_EQ(event.CreatePrivate(), 0);
    event.Close();
    EXPECT_FALSE(event.IsOpen());
    EXPECT_EQ(event.Set(), EBADF);
}

TEST_F(AutoResetEventTest, RemoveTakesTheNameAwayFromAnOpenEvent) {
    const std::string name = NewName();
    AutoResetEvent event;
    ASSERT_EQ(event.Create(name), 0);
    EXPECT_EQ(AutoResetEvent::Remove(name), 0);
    EXPECT_FALSE(EventExists(name));
    EXPECT_EQ(AutoResetEvent::Remove(name), ENOENT);
    // The event works on until it is closed.
    EXPECT_EQ(event.Set(), 0);
    EXPECT_EQ(event.Wait(0), 1);
    AutoResetEvent opener;
    EXPECT_EQ(opener.Open(name), ENOENT);
}

} // namespace
