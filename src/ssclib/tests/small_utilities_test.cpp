/*
 * Checks a length-limited comparison that ignores case, and a sleep given in microseconds that
 * acts on whole milliseconds.
 */
#include "ssclib/small_utilities.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(SmallUtilities, CompareNoCaseN) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        int expected;
    };
    // A difference gives -1 whichever text is greater: "abd" against "abc" is -1 too, so the
    // result tells equal from unequal and cannot order texts.
    const Case cases[] = {
        {"Hello", "hELLO", 5, 0},
        // Equal texts shorter than n: one of them ends first.
        {"abc", "abc", 5, -1},
        // Agreeing in the first n characters is enough.
        {"abcX", "ABCy", 3, 0},
        {"abd", "abc", 3, -1},
        {"abc", "ab", 3, -1},
        {"abc", "xyz", 0, 0},
        {"abc", "xyz", -2, 0},
        {nullptr, "abc", 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNoCaseN(c.a, c.b, c.n), c.expected)
            << (c.a ? c.a : "null") << " / " << c.b << " / " << c.n;
    }
}

TEST(SmallUtilities, SleepMicrosecondsSleepsWholeMilliseconds) {
    EXPECT_EQ(SleepMicroseconds(999), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SleepMicroseconds(20999), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 20999 microseconds hold 20 whole milliseconds. Only a lower bound is checked, since a sleep
    // may run over.
    EXPECT_GE(elapsed, std::chrono::milliseconds(20));
}

} // namespace
