/*
 * Checks the functions that turn a time into a text such as "hours since 1970-01-02 00:00:0.500000
 * 00:00" and back, and those that convert between calendar fields and seconds since 1970. Writing
 * is tested for its exact format, its limited shared buffer and its cut texts; reading for
 * accepted and refused forms; and the two together by a round trip over random times. The last
 * tests change the process's zone and locale, which the other tests also run under, so they put
 * them back when done.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "testing/test_support.h"
#include "tolix/time_base.h"

namespace {

TEST(TimeBase, WritesTheTimeBaseText) {
    // Seconds below 10 are written without a leading zero, unlike hours and minutes.
    EXPECT_STREQ(GetNCTimeU(0.0), "seconds since 1970-01-01 00:00:0.000000 00:00");
    // 86400.5 is one day and half a second, hence 2 January. The unit names the text and does not
    // scale the number.
    EXPECT_STREQ(GetNCTimeUU("hours", 86400.5), "hours since 1970-01-02 00:00:0.500000 00:00");
    // A null unit is written as "seconds".
    EXPECT_STREQ(GetNCTimeUU(nullptr, 951825605.25),
                 "seconds since 2000-02-29 12:00:5.250000 00:00");
    // Times before 1970 borrow from the day before: -1.5 is 58.5 seconds into its last minute.
    EXPECT_STREQ(GetNCTimeUU("days", -1.5), "days since 1969-12-31 23:59:58.500000 00:00");
    // Blanks after the unit are dropped, and the fields and zone are written as given, with no
    // shift to GMT. A unit of blanks alone leaves an empty word before " since", as the last case
    // shows.
    EXPECT_STREQ(GetNCTime("NoOffset  ", 2001, 4, 16, 5, 7, 5.0, -5, 30),
                 "NoOffset since 2001-04-16 05:07:5.000000 -5:30");
    EXPECT_STREQ(GetNCTime(nullptr, 812, 1, 2, 3, 4, 59.5, 1, 0),
                 "seconds since 0812-01-02 03:04:59.500000 01:00");
    EXPECT_STREQ(GetNCTime("  ", 2000, 1, 1, 0, 0, 0, 0, 0),
                 " since 2000-01-01 00:00:0.000000 00:00");
}

TEST(TimeBase, WritersShareOneBuffer) {
    char* first = GetNCTimeU(0.0);
    char* second = GetNCTime("days", 1990, 1, 1, 0, 0, 0, 0, 0);
    // Both calls return the same address, so the second text replaces the first. A caller who
    // needs a text beyond the next call has to copy it, as the tests below do with std::string.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "days since 1990-01-01 00:00:0.000000 00:00");
}

TEST(TimeBase, TextsStayWithinTheBuffer) {
    // A unit too long for the text is cut so that the date stays whole.
    const std::string unit(200, 'u');
    const std::string text = GetNCTime(unit.c_str(), 2001, 4, 16, 5, 7, 5.0, 0, 0);
    // The date part here is 38 characters long, so 65 of the 200 unit characters remain: 65 + 38 =
    // 103.
    EXPECT_EQ(text.size(), 103u);
    const std::string tail = " since 2001-04-16 05:07:5.000000 00:00";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Seconds that print hundreds of digits are cut at the buffer's end.
    EXPECT_EQ(std::strlen(GetNCTime("s", 2001, 1, 1, 0, 0, 1e300, 0, 0)), 103u);
    // The lowest int in every whole-number field gives the widest text those fields can have. It
    // is spelled as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(std::strlen(GetNCTime(unit.c_str(), -2147483647 - 1, -2147483647 - 1, -2147483647 - 1,
                                    -2147483647 - 1, -2147483647 - 1, -1e300, -2147483647 - 1,
                                    -2147483647 - 1)),
              103u);
}

// The expected value is in seconds since 1970 GMT, while the fields are those read from the text,
// before any zone or carry is applied.
struct ReadCase {
    const char* text;
    double expected;
    int year, month, day, hour, minute;
    double seconds;
    int zoneHours, zoneMinutes;
};

TEST(TimeBase, ReadsTimeBaseTexts) {
    // The zone is subtracted to reach GMT: -5:00 adds 18000 seconds to 631152000. The minutes
    // carry their own sign, so -3:30 means -3 hours plus 30 minutes and adds 9000, not 12600.
    // Carrying affects the result alone: month 13 with minute 75 counts as 1 January 1991 01:15,
    // yet 13 and 75 come back in the fields.
    const ReadCase cases[] = {
        {"seconds since 1970-01-01 00:00:0.000000 00:00", 0.0, 1970, 1, 1, 0, 0, 0, 0, 0},
        {"hours since 1970-01-02 00:00:0.500000 00:00", 86400.5, 1970, 1, 2, 0, 0, 0.5, 0, 0},
        {"days since 1990-1-1", 631152000.0, 1990, 1, 1, 0, 0, 0, 0, 0},
        {"days since 1990-01-01 06:00", 631173600.0, 1990, 1, 1, 6, 0, 0, 0, 0},
        {"s since 1990-01-01 00:00:0.0 -5:00", 631170000.0, 1990, 1, 1, 0, 0, 0, -5, 0},
        // Only the sign and the first zero fit the two characters of the hours.
        {"s since 1990-01-01 00:00:0.0 -05:00", 631152000.0, 1990, 1, 1, 0, 0, 0, 0, 0},
        {"s since 1990-01-01 00:00:0.0 -3:30", 631161000.0, 1990, 1, 1, 0, 0, 0, -3, 30},
        {"s since 1990-01-01 00:00:0.0 05:30", 631132200.0, 1990, 1, 1, 0, 0, 0, 5, 30},
        {"NoOffset since 2001-04-16 05:07:5.000000 00:00", 987397625.0, 2001, 4, 16, 5, 7, 5, 0, 0},
        // Blanks around "since" may be any number, also none.
        {"seconds   since1990-01-01", 631152000.0, 1990, 1, 1, 0, 0, 0, 0, 0},
        // Fields out of range are carried.
        {"seconds since 1990-13-01 00:75:0", 662692500.0, 1990, 13, 1, 0, 75, 0, 0, 0},
        {"seconds since 2000-03-00", 951782400.0, 2000, 3, 0, 0, 0, 0, 0, 0},
        // The unit word does not scale the result.
        {"fortnights since 1970-01-01 00:00:10.5", 10.5, 1970, 1, 1, 0, 0, 10.5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -1 shows that parts absent from the text are set to 0 and not left alone,
        // as with the hour of "days since 1990-1-1".
        int year = -1, month = -1, day = -1, hour = -1, minute = -1, zoneHours = -1,
            zoneMinutes = -1;
        double seconds = -1;
        EXPECT_DOUBLE_EQ(GetTimeNC(c.text, &year, &month, &day, &hour, &minute, &seconds,
                                   &zoneHours, &zoneMinutes),
                         c.expected);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(hour, c.hour);
        EXPECT_EQ(minute, c.minute);
        EXPECT_DOUBLE_EQ(seconds, c.seconds);
        EXPECT_EQ(zoneHours, c.zoneHours);
        EXPECT_EQ(zoneMinutes, c.zoneMinutes);
        // Every output may be null.
        EXPECT_DOUBLE_EQ(GetTimeNC(c.text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                         c.expected);
    }
}

TEST(TimeBase, RefusesTextsWithoutADate) {
    // The longest unit word that is accepted has 35 characters; 36 are refused.
    const std::string unit35(35, 'u'), unit36(36, 'u'), unit200(200, 'u');
    const std::string ok = unit35 + " since 1990-01-01";
    EXPECT_EQ(GetTimeNC(ok.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr),
              631152000.0);

    // A date needs its year, month and day, and both a unit and "since" must stand before it.
    const std::string refused[] = {
        "seconds since 1990",
        "seconds since 1990-01",
        "seconds 1990-01-01",
        "since 1990-01-01",
        "",
        "   ",
        "garbage",
        "seconds since abc",
        unit36 + " since 1990-01-01",
        unit200 + " since 1990-01-01",
    };
    for (const auto& text : refused) {
        // The marker 77 must survive a refusal. "seconds since 1990" holds a readable year, and
        // even that must not reach the output, so a caller's values are never half replaced.
        int year = 77, day = 77;
        double seconds = 77;
        EXPECT_EQ(GetTimeNC(text.c_str(), &year, nullptr, &day, nullptr, nullptr, &seconds, nullptr,
                            nullptr),
                  -1.0)
            << text;
        EXPECT_EQ(year, 77) << text;
        EXPECT_EQ(day, 77) << text;
        EXPECT_EQ(seconds, 77) << text;
    }
}

TEST(TimeBase, NullTextGivesTheCurrentTime) {
    int year = 77;
    // Taken before the call, so the answer cannot be smaller. The five seconds allowed above it
    // leave room for a slow machine.
    const double before = static_cast<double>(std::time(nullptr));
    const double now =
        GetTimeNC(nullptr, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 5);
    EXPECT_EQ(now, std::floor(now));
    // A null text yields the time alone and leaves the field outputs untouched.
    EXPECT_EQ(year, 77);

    // A missing time is written as the current time.
    const double read = GetTimeNC(GetNCTimeUU("seconds", 9.96921e36), nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_GE(read, before);
    EXPECT_LE(read, before + 5);
}

TEST(TimeBase, WrittenTextsReadBackToAMillionthOfASecond) {
    // The fixed seed gives the same times on each run, so a failure can be repeated.
    std::mt19937_64 generator(77);
    // Years from about 1600 to 2400.
    std::uniform_real_distribution<double> times(-1.17e10, 1.36e10);
    for (int i = 0; i < 3000; ++i) {
        // The text holds six decimals, so the time is rounded to what it can carry before the
        // comparison.
        const double time = std::round(times(generator) * 1e6) / 1e6;
        const std::string text = GetNCTimeU(time);
        const double back = GetTimeNC(text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
        // Beyond about 8.6e9 seconds neighbouring doubles lie some 1.9e-6 apart, so there this
        // tolerance demands the very same double. The assertion ends the test at the first bad
        // time.
        ASSERT_NEAR(back, time, 1e-6) << text;
    }

    // Fields written with a zone come back as written.
    const std::string text = GetNCTime("hours", 2012, 7, 4, 18, 45, 30.125, -7, 0);
    int year, month, day, hour, minute, zoneHours, zoneMinutes;
    double seconds;
    const double time = GetTimeNC(text.c_str(), &year, &month, &day, &hour, &minute, &seconds,
                                  &zoneHours, &zoneMinutes);
    EXPECT_EQ(year, 2012);
    EXPECT_EQ(month, 7);
    EXPECT_EQ(day, 4);
    EXPECT_EQ(hour, 18);
    EXPECT_EQ(minute, 45);
    EXPECT_EQ(seconds, 30.125);
    EXPECT_EQ(zoneHours, -7);
    EXPECT_EQ(zoneMinutes, 0);
    double expected = 0;
    // 18:45 at seven hours west of GMT is 01:45 on the next day, so the same moment is given here
    // with a zero zone. The fraction .125 is exact in binary, which allows an exact comparison.
    ConvertTimeU(2012, 7, 5, 1, 45, 30.125, 0, 0, &expected);
    EXPECT_EQ(time, expected);
}

TEST(TimeBase, ConvertsBetweenFieldsAndSeconds) {
    struct Case {
        int year, month, day, hour, minute;
        double seconds;
        int zoneHours, zoneMinutes;
        double expected;
    };
    // The same carries and zone signs as in the reading test, here on the fields directly: -3 and
    // 30 give 10800 - 1800 = 9000. The date in 1600 lies 135080 days before 1970.
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, 0, 0},
        {2000, 2, 29, 12, 0, 0, 0, 0, 951825600},
        {1970, 1, 1, 0, 75, 0, 0, 0, 4500},      // minute 75
        {1969, 13, 1, 0, 0, 0, 0, 0, 0},         // month 13
        {1970, 2, 0, 0, 0, 0, 0, 0, 30 * 86400}, // day 0
        {1970, 1, 1, 0, 0, 0, -5, 0, 18000},     // five hours west
        {1970, 1, 1, 0, 0, 0, -3, 30, 9000},     // each part keeps its sign
        {1970, 1, 1, 0, 0, 0, 5, 30, -19800},
        {1600, 3, 1, 0, 0, 0.25, 0, 0, -11670912000 + 0.25},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a result that was never written fails.
        double result = -1;
        ConvertTimeU(c.year, c.month, c.day, c.hour, c.minute, c.seconds, c.zoneHours,
                     c.zoneMinutes, &result);
        EXPECT_EQ(result, c.expected) << c.year << "-" << c.month << "-" << c.day;
    }
    // A null result pointer is accepted; the call has only to return.
    ConvertTimeU(2000, 1, 1, 0, 0, 0, 0, 0, nullptr);
    // Zone parts far outside any zone still convert.
    double result = -1;
    // This many hours in seconds far exceeds a 32-bit int, so the sum must be formed in a wider
    // type.
    ConvertTimeU(2000, 1, 1, 0, 0, 0, 2147483647, 2147483647, &result);
    EXPECT_TRUE(std::isfinite(result));

    // The zone starts at 9 to show that it is really written: fields made from seconds are in GMT,
    // so it becomes 0:00.
    int year, month, day, hour, minute, zoneHours = 9, zoneMinutes = 9;
    double seconds;
    ConvertUTime(86400.5, &year, &month, &day, &hour, &minute, &seconds, &zoneHours, &zoneMinutes);
    EXPECT_EQ(year, 1970);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 2);
    EXPECT_EQ(hour, 0);
    EXPECT_EQ(minute, 0);
    EXPECT_EQ(seconds, 0.5);
    EXPECT_EQ(zoneHours, 0);
    EXPECT_EQ(zoneMinutes, 0);
    ConvertUTime(86400.5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // A time outside the calendar's range gives the epoch.
    ConvertUTime(1e20, &year, &month, &day, &hour, &minute, &seconds, nullptr, nullptr);
    EXPECT_EQ(year, 1970);
    EXPECT_EQ(day, 1);
}

// Sets the machine's zone for one test and restores it afterwards.
class MachineZoneTime : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        const char* previous = std::getenv("TZ");
        hadZone_ = previous != nullptr;
        if (hadZone_)
            previous_ = previous;
    }
    void TearDown() override {
        if (hadZone_)
            setenv("TZ", previous_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it read last, so it must read TZ again or later tests would
        // run in this test's zone.
        tzset();
    }

private:
    // Tells an unset TZ from one set to an empty text, which previous_ alone could not.
    bool hadZone_ = false;
    std::string previous_;
};

TEST_F(MachineZoneTime, ZoneHours999TakeTheMachineZoneAndDaylightNow) {
    // Five hours west of GMT without daylight time.
    setenv("TZ", "XST5", 1);
    double result = 0;
    // TX_MACHINE_ZONE in the hours makes the 45 minutes irrelevant: the result is exactly 5 *
    // 3600. In TZ texts a positive number means west of GMT.
    ConvertTimeU(1970, 1, 1, 0, 0, 0, TX_MACHINE_ZONE, 45, &result);
    EXPECT_EQ(result, 18000.0);

    // With daylight time in force all year, whatever the date converted.
    setenv("TZ", "XST5XDT,0/0,J365/25", 1);
    // The rule runs from the first hour of day 0 to 25:00 on day 365, so it covers the whole year.
    // Daylight time is one hour ahead by default, leaving four hours west: 14400.
    ConvertTimeU(1970, 1, 1, 0, 0, 0, TX_MACHINE_ZONE, 0, &result);
    EXPECT_EQ(result, 14400.0);
    ConvertTimeU(1850, 7, 1, 0, 0, 0, TX_MACHINE_ZONE, 0, &result);
    double gmt = 0;
    // Subtracting the same date converted with a zero zone leaves the zone's share alone.
    ConvertTimeU(1850, 7, 1, 0, 0, 0, 0, 0, &gmt);
    EXPECT_EQ(result - gmt, 14400.0);
}

// A program that has chosen a locale with a decimal comma must still write
// and read time-base texts with a point.
TEST(TimeBase, TextsIgnoreTheProgramsLocale) {
    quor_test::ScratchDir dir;
    // The locale is built in the scratch directory, so the test does not depend on what the
    // machine has installed. Without localedef or its sources the test is skipped, with the tool's
    // output as the reason.
    const auto made =
        quor_test::runCommand("localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8") + " 2>&1");
    if (made.status != 0)
        GTEST_SKIP() << "cannot build a German locale: " << made.output;
    // LOCPATH must be set before setlocale, which looks there for the locale.
    setenv("LOCPATH", dir.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    // Without this probe the test would also pass under a locale with a decimal point and prove
    // nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5"); // the locale is in force

    EXPECT_STREQ(GetNCTimeUU("hours", 86400.5), "hours since 1970-01-02 00:00:0.500000 00:00");
    double seconds = 0;
    EXPECT_EQ(GetTimeNC("hours since 1970-01-02 00:00:0.500000 00:00", nullptr, nullptr, nullptr,
                        nullptr, nullptr, &seconds, nullptr, nullptr),
              86400.5);
    EXPECT_EQ(seconds, 0.5);

    // The locale holds for the whole process, so later tests would otherwise print and read
    // numbers with a comma.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

} // namespace
