// A test program whose suites end in each way a suite can: passed, skipped, failed, and skipped
// beside a failure; and one of disabled tests only. The harness's own checks register it as the
// build registers its test programs and look at how CTest reports each suite. It is not one of
// the build's tests. With PROBE_STRAY_LINE set it prints a line that reads like a suite's
// before anything else, as a program's other output may.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[maybe_unused]] const bool strayLine = [] {
    if (std::getenv("PROBE_STRAY_LINE") == nullptr)
        return false;
    std::printf("Stray.\n");
    std::fflush(stdout);
    return true;
}();

TEST(Passes, One) {
    EXPECT_TRUE(true);
}

TEST(Skips, One) {
    GTEST_SKIP() << "the probe skips";
}

TEST(SkipsBesideAFailure, Skips) {
    GTEST_SKIP() << "the probe skips";
}

TEST(SkipsBesideAFailure, Fails) {
    FAIL() << "the probe fails";
}

TEST(OnlyDisabled, DISABLED_NeverRuns) {
    FAIL() << "a disabled test ran";
}

} // namespace
