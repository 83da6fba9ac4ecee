/*
 * Checks the text made for a frame's clock time and date, and the rounding of times in seconds to
 * hundredths; each test calls one function with fixed values.
 */
#include "link/frame_time_text.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameTimeText, ClockTextHasTwoDigitsBeforeTheSecondsPoint) {
    struct Case {
        int hour;
        int minute;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {6, 0, 0.0, "06:00:00.00"},   {5, 6, 7.5, "05:06:07.50"},    {23, 59, 59.99, "23:59:59.99"},
        {0, 0, 0.004, "00:00:00.00"}, {12, 30, 10.0, "12:30:10.00"}, {9, 5, 9.25, "09:05:09.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameClockText(c.hour, c.minute, c.seconds), c.text) << c.text;
}

TEST(FrameTimeText, DateIsMonthDayYear) {
    EXPECT_EQ(FrameDateText(6, 1, 2024), "06/01/2024");
    EXPECT_EQ(FrameDateText(12, 31, 1969), "12/31/1969");
    // Two digits are a minimum for the year: 5 is padded to "05", while 2024 keeps all four.
    EXPECT_EQ(FrameDateText(1, 2, 5), "01/02/05");
}

TEST(FrameTimeText, TimesAreRoundedToTheHundredthShown) {
    EXPECT_DOUBLE_EQ(FrameTimeShown(59.996), 60.0);
    EXPECT_DOUBLE_EQ(FrameTimeShown(59.994), 59.99);
    EXPECT_DOUBLE_EQ(FrameTimeShown(1717221659.996), 1717221660.0);
    // This comparison treats 0.0 and -0.0 as equal, so it does not pin the sign of the zero.
    EXPECT_DOUBLE_EQ(FrameTimeShown(-0.004), 0.0);
}

} // namespace
