#pragma once

// Tests of the named stand-ins: each test takes names of its own (so that
// tests run side by side) and checks that none of them is left in the system
// afterwards.

#include "platform/auto_reset_event.h"
#include "platform/shared_memory.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

inline bool BlockExists(const std::string& name) {
    return std::filesystem::exists("/dev/shm" + name);
}

inline bool EventExists(const std::string& name) {
    return std::filesystem::exists("/dev/shm/sem." + name.substr(1));
}

class SystemNameTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::string& name : names_) {
            EXPECT_FALSE(BlockExists(name)) << name << " was left behind";
            EXPECT_FALSE(EventExists(name)) << name << " was left behind";
            // Clear up after a failed test so that it disturbs no other.
            platform::SharedMemory::Remove(name);
            platform::AutoResetEvent::Remove(name);
        }
    }

    // A name that no other test uses.
    std::string NewName() {
        static int counter = 0;
        names_.push_back("/quor_platform_test" +
                         quor_test::RunNamePart("_" + std::to_string(getpid()) + "_" +
                                                std::to_string(++counter)));
        return names_.back();
    }

private:
    std::vector<std::string> names_;
};
