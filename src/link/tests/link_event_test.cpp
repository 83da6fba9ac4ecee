#include "link_test_fixture.h"

#include "link/link_event.h"
#include "link/shm_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using LinkEvent = LinkTest;
using LinkEventDeathTest = LinkTest;

TEST_F(LinkEvent, SetsBeforeAWaitWakeItOnce) {
    LinkEvent_c event;
    CreateCommEvent(event);
    EXPECT_TRUE(EventExists());
    EXPECT_EQ(event.Wait(0), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(event.Set(), 0);
    EXPECT_EQ(event.Wait(0), 1);
    EXPECT_EQ(event.Wait(0), 0);
    EXPECT_EQ(event.Wait(20), 0);
    // Set again after the wait: a new signal.
    event.Set();
    EXPECT_EQ(event.Wait(20), 1);
}

TEST_F(LinkEvent, OnlyTheCreatorRemovesTheName) {
    LinkEvent_c front;
    CreateCommEvent(front);
    {
        LinkEvent_c server;
        ASSERT_EQ(server.Open(LinkEventName()), 0);
        server.Set();
        server.Close();
    }
    EXPECT_TRUE(EventExists());
    EXPECT_EQ(front.Wait(0), 1);
    front.Close();
    EXPECT_FALSE(EventExists());
    LinkEvent_c late;
    EXPECT_NE(late.Open(LinkEventName()), 0);
}

TEST_F(LinkEvent, EventLeftSignalledIsClearedWhenMadeAgain) {
    sem_t* left = sem_open(LinkEventName().c_str(), O_CREAT, 0600, 3);
    ASSERT_NE(left, SEM_FAILED);
    sem_close(left);
    LinkEvent_c event;
    CreateCommEvent(event);
    EXPECT_EQ(event.Wait(0), 0);
}

TEST_F(LinkEvent, SignalCrossesProcesses) {
    LinkEvent_c front;
    CreateCommEvent(front);
    int woken[2];
    int go[2];
    ASSERT_EQ(pipe(woken), 0);
    ASSERT_EQ(pipe(go), 0);
    // Two sets before anyone waits reach the other process as one signal.
    // They come before the fork so that the waiter cannot take the first
    // one before the second is made.
    front.Set();
    front.Set();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LinkEvent_c server;
        char result = server.Open(LinkEventName()) == 0 ? static_cast<char>(server.Wait(5000)) : 9;
        char proceed = 0;
        if (write(woken[1], &result, 1) != 1 || read(go[0], &proceed, 1) != 1)
            _exit(1);
        server.Set();
        _exit(0);
    }
    char result = 0;
    ASSERT_EQ(read(woken[0], &result, 1), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(front.Wait(0), 0);
    char proceed = 1;
    ASSERT_EQ(write(go[1], &proceed, 1), 1);
    EXPECT_EQ(front.Wait(5000), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {woken[0], woken[1], go[0], go[1]})
        close(fd);
}

TEST_F(LinkEvent, CommEventTellsWhichEventFired) {
    LinkEvent_c front;
    CreateCommEvent(front);
    CommEvent_c server;

    EXPECT_EQ(server.Wait(), -1);
    front.Set();
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(server.Wait(), -1);
    server.WakeUp();
    EXPECT_EQ(server.Wait(), 1);
    EXPECT_EQ(server.Wait(), -1);

    // Both set: the link event first, then the wake-up event.
    front.Set();
    server.WakeUp();
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(server.Wait(), 1);
    EXPECT_EQ(server.Wait(), -1);

    // A wake-up from another thread ends a wait in progress.
    std::thread window([&server] {
        // Time passing is what is tested: the wait is under way when the wake-up comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.WakeUp();
    });
    int fired = -1;
    for (int i = 0; i < 200 && fired == -1; ++i)
        fired = server.Wait();
    window.join();
    EXPECT_EQ(fired, 1);
}

TEST_F(LinkEventDeathTest, ServerWithoutAFrontEndGivesUp) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            ShmComm_c server;
            server.Open(2);
            CommEvent_c events;
        },
        ::testing::ExitedWithCode(13), "");
    // Twelve attempts, 500 ms apart.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5500));
    EXPECT_NE(Log().find("Unable to get Comm Semaphore Exiting errno= 2 "), std::string::npos)
        << Log();
}

} // namespace
