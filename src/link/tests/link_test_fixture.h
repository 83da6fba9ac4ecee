#pragma once

// A test of the link: its own names for the block and the event (so that
// tests run side by side), its own debug log, and a check that nothing of the
// link is left in the system afterwards.

#include "link/shm_link.h"

#include "ssclib/debug_log.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <semaphore.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        suffix_ = quor_test::RunNamePart("_test" + std::to_string(getpid()) + "_" +
                                         std::to_string(++counter));
        setenv("QUOR_LINK_SUFFIX", suffix_.c_str(), 1);
        logPath_ = scratch_.file("DEBUG.OUT");
        ssDebugWriteTo(logPath_.c_str());
        ssDebugAlwaysFlush(1);
    }

    void TearDown() override {
        ssDebugClose();
        EXPECT_FALSE(BlockExists()) << "the block was left behind";
        EXPECT_FALSE(EventExists()) << "the link event was left behind";
        // Clear up after a failed test so that it disturbs no other.
        shm_unlink(LinkBlockName().c_str());
        sem_unlink(LinkEventName().c_str());
        unsetenv("QUOR_LINK_SUFFIX");
    }

    static bool BlockExists() { return std::filesystem::exists("/dev/shm" + LinkBlockName()); }
    static bool EventExists() {
        return std::filesystem::exists("/dev/shm/sem." + LinkEventName().substr(1));
    }

    std::string Log() const {
        std::ifstream in(logPath_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    quor_test::ScratchDir scratch_;
    std::string suffix_;
    std::string logPath_;
};

// The link's pop-ups written to the standard error, where a death test looks for them.
inline void PopupToStderr(const char* text) {
    std::fputs(text, stderr);
}
