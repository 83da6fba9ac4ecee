// The linked server's watch on its front end: a front end that has ended is
// noticed whether or not it was reaped yet.
#include "server/front_end_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class FrontEndWatch : public ::testing::Test {
protected:
    void TearDown() override { ResetFrontEndWatch(); }
};

bool GoneWithin(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!FrontEndGone()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(FrontEndWatch, AFrontEndThatEndsIsNoticedBeforeAndAfterItIsReaped) {
    const pid_t front = fork();
    ASSERT_GE(front, 0);
    if (front == 0) {
        pause();
        _exit(0);
    }
    WatchFrontEnd(static_cast<int32_t>(front));
    EXPECT_FALSE(FrontEndGone());
    ASSERT_EQ(kill(front, SIGKILL), 0);
    // Not reaped yet: it only waits for its parent.
    EXPECT_TRUE(GoneWithin(std::chrono::seconds(10)));
    int status = 0;
    ASSERT_EQ(waitpid(front, &status, 0), front);
    EXPECT_TRUE(FrontEndGone());
}

TEST_F(FrontEndWatch, NothingIsWatchedWithoutAProcessId) {
    EXPECT_FALSE(FrontEndGone());
    for (int32_t none : {0, -1}) {
        WatchFrontEnd(none);
        EXPECT_FALSE(FrontEndGone()) << none;
    }
    // This process is alive.
    WatchFrontEnd(static_cast<int32_t>(getpid()));
    EXPECT_FALSE(FrontEndGone());
}

} // namespace
