/*
 * Checks ssNiceIntervals, which turns a range and a wished number of intervals into a round step
 * and round limits. One test runs a table of ranges through it; the other passes null outputs and
 * extreme or non-finite ranges, where returning at all is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ssclib/nice_intervals.h"

namespace {

struct IntervalCase {
    double x, y;
    int intervals, enclose;
    // The maximum comes before the minimum, in the order of the call's output arguments.
    double niceMax, niceMin, step;
};

TEST(NiceIntervals, RoundsRangesToNiceLimitsAndSteps) {
    // The range divided by the count gives the raw step: 97 / 10 = 9.7 becomes 10. Enclosing
    // limits move outwards to multiples of the step, 0 and 100, and inside limits move inwards, 0
    // and 90. The order of the two ends does not matter. A raw step of 2.22 goes to 2 but 2.3 goes
    // to 2.5.
    const IntervalCase cases[] = {
        {0, 97, 10, 1, 100, 0, 10},
        {0, 97, 10, 0, 90, 0, 10},
        {97, 0, 10, 1, 100, 0, 10},
        {97, 0, 10, 0, 90, 0, 10},
        {-3.2, 7.9, 5, 1, 8, -4, 2},
        {-3.2, 7.9, 5, 0, 6, -2, 2},
        // Raw steps 2.3, 7.5 and 0.04 round to 2.5, 10 and 0.05.
        {0, 23, 10, 1, 25, 0, 2.5},
        {0, 75, 10, 1, 80, 0, 10},
        {0.01, 0.39, 10, 1, 0.4, 0, 0.05},
        // No interval count: the whole range is one step.
        {0, 97, 0, 1, 100, 0, 100},
        // A negative count is taken as none.
        {0, 97, -3, 1, 100, 0, 100},
        // Equal values: step 0, both limits at the middle rounded to a
        // multiple of 10.
        {5, 5, 10, 1, 0, 0, 0},
        {17, 17, 4, 0, 20, 20, 0},
        {-250, 250, 4, 1, 300, -300, 100},
        {1000, 1010, 5, 1, 1010, 1000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " in " << c.intervals
                                        << (c.enclose ? " enclosing" : " inside"));
        // No row expects -1, so an output that the call leaves unwritten fails.
        double niceMax = -1, niceMin = -1, step = -1;
        ssNiceIntervals(c.x, c.y, &niceMax, &niceMin, &step, c.intervals, c.enclose);
        EXPECT_NEAR(niceMax, c.niceMax, 1e-9);
        EXPECT_NEAR(niceMin, c.niceMin, 1e-9);
        EXPECT_DOUBLE_EQ(step, c.step);
    }
}

TEST(NiceIntervals, BadArgumentsNeitherCrashNorHang) {
    double niceMax = 1, niceMin = 2, step = 3;
    // One null output is enough for the call to write none of them, so 1, 2 and 3 survive all
    // three calls.
    ssNiceIntervals(0, 10, nullptr, &niceMin, &step, 5, 1);
    ssNiceIntervals(0, 10, &niceMax, nullptr, &step, 5, 1);
    ssNiceIntervals(0, 10, &niceMax, &niceMin, nullptr, 5, 1);
    EXPECT_EQ(niceMax, 1);
    EXPECT_EQ(niceMin, 2);
    EXPECT_EQ(step, 3);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An unbounded range has no usable step: the step is 0 and the limits come back as given.
    ssNiceIntervals(0, inf, &niceMax, &niceMin, &step, 5, 1);
    EXPECT_EQ(niceMax, inf);
    EXPECT_EQ(niceMin, 0);
    EXPECT_EQ(step, 0);
    ssNiceIntervals(nan, 1, &niceMax, &niceMin, &step, 5, 1);
    EXPECT_EQ(step, 0);
    // Both ends are finite, but their distance of 2e308 overflows a double to infinity.
    ssNiceIntervals(-1e308, 1e308, &niceMax, &niceMin, &step, 5, 1);
    EXPECT_EQ(step, 0);
    // Steps too small for the decade search to scale still end.
    ssNiceIntervals(0, 4e-323, &niceMax, &niceMin, &step, 2, 1);
    ssNiceIntervals(0, 1e300, &niceMax, &niceMin, &step, 1, 1);
    EXPECT_DOUBLE_EQ(step, 1e300);
}

} // namespace
