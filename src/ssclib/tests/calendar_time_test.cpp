/*
 * Tests the conversion between calendar fields and seconds since 1970, in GMT, in a fixed zone and
 * in the machine's zone. Tables of cases pin carrying between fields, negative times, the limits
 * of the accepted range and the fallback to the epoch. Two randomised tests compare with
 * independent calculations: a search year by year, and Python's calendar module. Their generators
 * use fixed seeds, so a failure can be repeated. The tests of the machine's zone change the
 * process's zone setting and go through a fixture that restores it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ssclib/calendar_time.h"
#include "testing/test_support.h"

namespace {

// Plain holder for the six fields, so that a case can list input and result in braces. Month and
// day count from 1, and seconds carry the fraction.
struct Fields {
    int32_t year, month, day, hour, minute;
    double seconds;
};

Fields fieldsOf(const ssCTime& time) {
    Fields f{};
    time.GetTimeGMT(&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.seconds);
    return f;
}

// Whole fields must match exactly, while seconds may differ by the few units in the last place
// that EXPECT_DOUBLE_EQ allows.
void expectFields(const Fields& actual, const Fields& expected) {
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.month, expected.month);
    EXPECT_EQ(actual.day, expected.day);
    EXPECT_EQ(actual.hour, expected.hour);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_DOUBLE_EQ(actual.seconds, expected.seconds);
}

TEST(CalendarTime, ConvertsFieldsAndSecondsBothWays) {
    ssCTime time;
    // 29 February 2000 is day 11016 after the epoch: 11016 * 86400 + 43200 = 951825600.
    time.SetTimeGMT(2000, 2, 29, 12, 0, 0.0);
    EXPECT_EQ(time.GetTimeGMT(), 951825600.0);

    ssCTime back;
    back.SetTimeGMT(951825600.0);
    expectFields(fieldsOf(back), {2000, 2, 29, 12, 0, 0.0});

    // A default object is the epoch in zone 0.
    const ssCTime epoch;
    EXPECT_EQ(epoch.GetTimeGMT(), 0.0);
    EXPECT_EQ(epoch.GetTimeZone(), 0);
    expectFields(fieldsOf(epoch), {1970, 1, 1, 0, 0, 0.0});
}

struct NormalizeCase {
    const char* description;
    Fields given;
    Fields expected;
};

TEST(CalendarTime, NormalisesFieldsOutOfRange) {
    // Each row gives fields as a caller might pass them and what they must become. Several carries
    // can follow from one field: minute -61 at 1 o'clock borrows two hours, which reaches 23:59
    // and takes a day as well. Day 0 means the last day of the month before, so its result depends
    // on the leap year.
    const NormalizeCase cases[] = {
        {"second 60.5 carries into the new year",
         {1999, 12, 31, 23, 59, 60.5},
         {2000, 1, 1, 0, 0, 0.5}},
        {"month 0", {2001, 0, 15, 0, 0, 0}, {2000, 12, 15, 0, 0, 0}},
        {"month -11", {2001, -11, 15, 0, 0, 0}, {2000, 1, 15, 0, 0, 0}},
        {"month 25", {2001, 25, 15, 0, 0, 0}, {2003, 1, 15, 0, 0, 0}},
        {"day 0 of March in a leap year", {2000, 3, 0, 0, 0, 0}, {2000, 2, 29, 0, 0, 0}},
        {"day 0 of March in 1900", {1900, 3, 0, 0, 0, 0}, {1900, 2, 28, 0, 0, 0}},
        {"minutes -60 are an exact hour", {2010, 6, 10, 1, -60, 0}, {2010, 6, 10, 0, 0, 0}},
        {"minutes -61", {2010, 6, 10, 1, -61, 0}, {2010, 6, 9, 23, 59, 0}},
        {"minute 75", {2010, 6, 10, 1, 75, 0}, {2010, 6, 10, 2, 15, 0}},
        {"year 0 has no 29 February", {0, 2, 29, 0, 0, 0}, {0, 3, 1, 0, 0, 0}},
        {"year -4 is a leap year", {-4, 2, 29, 0, 0, 0}, {-4, 2, 29, 0, 0, 0}},
        {"negative fraction borrows a second",
         {2010, 6, 10, 0, 0, -0.25},
         {2010, 6, 9, 23, 59, 59.75}},
        {"a negative fraction too small to borrow from a second carries back",
         {2000, 1, 1, 0, 1, -1e-15},
         {2000, 1, 1, 0, 1, 0}},
        {"a negative fraction below a second's precision",
         {2000, 1, 1, 0, 0, -1e-17},
         {2000, 1, 1, 0, 0, 0}},
        {"day 366 of a leap year", {2000, 1, 366, 0, 0, 0}, {2000, 12, 31, 0, 0, 0}},
        {"day -365 steps back over a leap year", {2001, 1, -365, 0, 0, 0}, {2000, 1, 1, 0, 0, 0}},
        {"hours of ten days", {2001, 2, 25, 240, 0, 0}, {2001, 3, 7, 0, 0, 0}},
        {"a billion seconds", {1970, 1, 1, 0, 0, 1e9}, {2001, 9, 9, 1, 46, 40}},
        {"ten million days", {1970, 1, 10000001, 0, 0, 0}, {29349, 1, 26, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        ssCTime::tm_struct fields{c.given.year, c.given.month,  c.given.day,
                                  c.given.hour, c.given.minute, c.given.seconds};
        // Works in place on the structure, without an ssCTime object, so the carrying is tested
        // apart from the conversion to seconds.
        ssCTime::Normalize(fields);
        expectFields(
            {fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.seconds},
            c.expected);

        // SetTimeGMT normalises the same way and keeps fields and time together.
        ssCTime time;
        time.SetTimeGMT(c.given.year, c.given.month, c.given.day, c.given.hour, c.given.minute,
                        c.given.seconds);
        expectFields(fieldsOf(time), c.expected);
        ssCTime again;
        // Sends the stored seconds through a second object; the fields must come back the same,
        // which shows that the seconds belong to the normalised date.
        again.SetTimeGMT(time.GetTimeGMT());
        expectFields(fieldsOf(again), c.expected);
    }
}

TEST(CalendarTime, NormalizeHelpersCarryIntoTheNextField) {
    struct Case {
        int32_t value, carry, low, range;
        int32_t expectedValue, expectedCarry;
    };
    // Columns are value, carry, low and range, then the expected value and carry. The value must
    // end in low to low + range - 1, with the carry moved by the ranges taken out: 75 minutes
    // become 15 and one more hour, -61 become 59 and two fewer. Months use low 1, so month 0 of
    // 2001 is month 12 of 2000.
    const Case cases[] = {
        {75, 1, 0, 60, 15, 2},      {-60, 1, 0, 60, 0, 0},      {-61, 1, 0, 60, 59, -1},
        {13, 2000, 1, 12, 1, 2001}, {0, 2001, 1, 12, 12, 2000}, {-11, 2001, 1, 12, 1, 2000},
        {5, 7, 0, 24, 5, 7},
    };
    for (const auto& c : cases) {
        int32_t value = c.value, carry = c.carry;
        ssCTime::NormalizeIt(value, carry, c.low, c.range);
        EXPECT_EQ(value, c.expectedValue) << c.value;
        EXPECT_EQ(carry, c.expectedCarry) << c.value;
    }

    // The overload for seconds takes a double and borrows a whole minute for a negative fraction:
    // 60 - 0.25 = 59.75, one minute less.
    double seconds = -0.25;
    int32_t minutes = 10;
    ssCTime::NormalizeIt(seconds, minutes, 0, 60);
    EXPECT_DOUBLE_EQ(seconds, 59.75);
    EXPECT_EQ(minutes, 9);

    // Borrowing a second for a tiny negative fraction must not leave 60.
    seconds = -1e-15;
    minutes = 10;
    // 60 - 1e-15 rounds to exactly 60 in a double, which is out of range; the borrowed minute has
    // to go back, leaving 0 seconds and 10 minutes.
    ssCTime::NormalizeIt(seconds, minutes, 0, 60);
    EXPECT_EQ(seconds, 0.0);
    EXPECT_EQ(minutes, 10);

    // March has no day 0, so the month steps back first and its length, 29 in the leap year 2000,
    // gives the day.
    int32_t month = 3, day = 0, year = 2000;
    ssCTime::NormalizeMonthDays(month, day, year);
    EXPECT_EQ(year, 2000);
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 29);
}

struct SecondsCase {
    const char* description;
    double time;
    Fields expected;
};

TEST(CalendarTime, SplitsSecondsIntoFields) {
    // The fraction keeps the sign of the time. For -60.25 the whole part -60 gives 23:59:00 and
    // the fraction leaves -0.25 seconds, while for -1.5 the whole part gives 23:59:59 and the
    // fraction takes it to 58.5. The starts of years 0 and 1 lie 31536000 seconds apart, so year 0
    // has 365 days here.
    const SecondsCase cases[] = {
        {"a second and a half before the epoch", -1.5, {1969, 12, 31, 23, 59, 58.5}},
        {"a fraction past a whole minute before the epoch", -60.25, {1969, 12, 31, 23, 59, -0.25}},
        {"half a second before the epoch", -0.5, {1970, 1, 1, 0, 0, -0.5}},
        {"start of year 0", -62167132800.0, {0, 1, 1, 0, 0, 0}},
        {"last second of year -1", -62167132801.0, {-1, 12, 31, 23, 59, 59}},
        {"start of year 1", -62135596800.0, {1, 1, 1, 0, 0, 0}},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), {1970, 1, 1, 0, 0, 0}},
        {"beyond the accepted range", 6.8e16, {1970, 1, 1, 0, 0, 0}},
        {"infinity", -std::numeric_limits<double>::infinity(), {1970, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        ssCTime::tm_struct fields;
        // A value that no row expects, so a rejected time has to overwrite the year for its row to
        // pass.
        fields.year = 5;
        ssCTime::ConvertFromSeconds(c.time, fields);
        expectFields(
            {fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.seconds},
            c.expected);
    }

    // An object given a time outside the range holds the epoch, so that its
    // time and fields still agree.
    ssCTime time;
    time.SetTimeGMT(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(time.GetTimeGMT(), 0.0);
}

// The year that the year-by-year stepping from 1970 finds, with the seconds
// left in it.
void stepToYear(int64_t whole, int32_t& year, int64_t& rest) {
    // Slow but plain reference: it walks one year at a time and needs only IsLeapYear from the
    // tested class. On return rest lies between 0 and the length of the year found, less one
    // second.
    year = 1970;
    rest = whole;
    // 366 and 365 days of 86400 seconds.
    auto length = [](int32_t y) -> int64_t { return ssCTime::IsLeapYear(y) ? 31622400 : 31536000; };
    while (rest >= length(year))
        rest -= length(year++);
    while (rest < 0)
        rest += length(--year);
}

TEST(CalendarTime, SplitsAsStepwiseYearSearchWould) {
    std::mt19937_64 generator(1234);
    // About 3010 years to either side of 1970, so years below zero are drawn too.
    std::uniform_int_distribution<int64_t> seconds(INT64_C(-95000000000), INT64_C(95000000000));
    for (int i = 0; i < 3000; ++i) {
        const int64_t whole = seconds(generator);
        int32_t year;
        int64_t rest;
        stepToYear(whole, year, rest);

        ssCTime::tm_struct fields;
        ssCTime::ConvertFromSeconds(static_cast<double>(whole), fields);
        ASSERT_EQ(fields.year, year) << whole;
        const int leap = ssCTime::IsLeapYear(year);
        // Rebuilds the seconds since the start of the year from the fields. Comparing them with
        // the reference's rest checks month, day and time of day in one number.
        const int64_t inYear = ssCTime::YearSecsAtMonth[leap][fields.month - 1] +
                               (fields.day - 1) * INT64_C(86400) + fields.hour * INT64_C(3600) +
                               fields.minute * INT64_C(60) + static_cast<int64_t>(fields.seconds);
        ASSERT_EQ(inYear, rest) << whole;

        double back = 0;
        // Whole seconds of this size are exact in a double, so the way back can be compared
        // without tolerance.
        ssCTime::ConvertToSeconds(fields, back);
        ASSERT_EQ(back, static_cast<double>(whole));
    }
}

TEST(CalendarTime, DistantYearsKeepTheirDateAndDropSmallFields) {
    struct Case {
        double time;
        bool keepsSeconds, keepsMinutes;
    };
    // The flags say which small fields survive at that distance. Among the positive times seconds
    // are gone at 1.2e14 and minutes at 6.2e15, while the negative rows keep both.
    const Case cases[] = {
        {9.0e13 + 61.5, true, true},     {1.2e14 + 3661.5, false, true},
        {6.2e15 + 3661.5, false, false}, {-1.2e14 - 3661.5, true, true},
        {6.7e16, false, false},          {-6.7e16, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ssCTime::tm_struct fields;
        ssCTime::ConvertFromSeconds(c.time, fields);
        ASSERT_TRUE(ssCTime::IsValid(fields));
        // The start of the year found lies at or before the time, and the start
        // of the next year after it.
        ssCTime::tm_struct start{fields.year, 1, 1, 0, 0, 0.0},
            next{fields.year + 1, 1, 1, 0, 0, 0.0};
        double startTime = 0, nextTime = 0;
        ssCTime::ConvertToSeconds(start, startTime);
        ssCTime::ConvertToSeconds(next, nextTime);
        // Together these bounds prove the year without a second calculation: the time lies in the
        // half-open span from one New Year to the next.
        EXPECT_LE(startTime, c.time);
        EXPECT_GT(nextTime, c.time);
        // A field that is dropped must be exactly zero, not some leftover of rounding.
        if (!c.keepsSeconds) {
            EXPECT_EQ(fields.seconds, 0.0);
        }
        if (!c.keepsMinutes) {
            EXPECT_EQ(fields.minute, 0);
        }
        if (c.keepsMinutes && c.keepsSeconds) {
            EXPECT_NE(fields.seconds, 0.0);
        }
    }
}

TEST(CalendarTime, InvalidFieldsGiveTheEpoch) {
    struct Case {
        const char* description;
        Fields given;
    };
    // Some rows are out of range as given, others only after carrying: month 25 adds two years to
    // 2147483646, which no longer fits in 32 bits. All of them must end as the epoch, in time and
    // fields alike.
    const Case cases[] = {
        {"largest year", {2147483647, 1, 1, 0, 0, 0}},
        {"smallest year", {-2147483647, 6, 1, 0, 0, 0}},
        {"months carried past the largest year", {2147483646, 25, 1, 0, 0, 0}},
        {"days carried past the largest year", {2147483646, 12, 2147483647, 0, 0, 0}},
        {"infinite seconds", {2000, 1, 1, 0, 0, std::numeric_limits<double>::infinity()}},
        {"NaN seconds", {2000, 1, 1, 0, 0, std::numeric_limits<double>::quiet_NaN()}},
        {"seconds beyond any year", {2000, 1, 1, 0, 0, 1e300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        ssCTime time;
        time.SetTimeGMT(c.given.year, c.given.month, c.given.day, c.given.hour, c.given.minute,
                        c.given.seconds);
        EXPECT_EQ(time.GetTimeGMT(), 0.0);
        expectFields(fieldsOf(time), {1970, 1, 1, 0, 0, 0});
    }
    // Years 2147483646 and -2147483646 are still valid, one step inside the values rejected above.
    EXPECT_EQ(ssCTime::IsValid(ssCTime::tm_struct{2147483646, 1, 1, 0, 0, 0.0}), 1);
    EXPECT_EQ(ssCTime::IsValid(ssCTime::tm_struct{-2147483646, 1, 1, 0, 0, 0.0}), 1);
    // These two times enclose the upper limit for seconds; 6.8e16 in the test of splitting lies
    // beyond it.
    EXPECT_EQ(ssCTime::IsValid(6.7723044291792e16), 1);
    EXPECT_EQ(ssCTime::IsValid(6.7723044291793e16), 0);
}

TEST(CalendarTime, ZoneOffsetShiftsLocalFields) {
    // The offset is in seconds, negative to the west: -18000 is five hours behind GMT, so the
    // epoch reads 19:00 on the day before.
    ssCTime time(-18000);
    EXPECT_EQ(time.GetTimeZone(), -18000);
    Fields local{};
    time.GetTimeTZO(&local.year, &local.month, &local.day, &local.hour, &local.minute,
                    &local.seconds);
    expectFields(local, {1969, 12, 31, 19, 0, 0});
    EXPECT_EQ(time.GetYearTZO(), 1969);
    EXPECT_EQ(time.GetHourTZO(), 19);
    EXPECT_EQ(time.GetTimeTZO(), -18000.0);
    // Each output may be null.
    time.GetTimeTZO(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    time.GetTimeGMT(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // Local fields of the zone are five hours behind GMT.
    time.SetTimeTZO(2020, 3, 1, 0, 30, 15.25);
    EXPECT_EQ(time.GetYearGMT(), 2020);
    EXPECT_EQ(time.GetMonthGMT(), 3);
    EXPECT_EQ(time.GetDayGMT(), 1);
    EXPECT_EQ(time.GetHourGMT(), 5);
    EXPECT_EQ(time.GetMinGMT(), 30);
    EXPECT_DOUBLE_EQ(time.GetSecGMT(), 15.25);
    EXPECT_EQ(time.GetDayTZO(), 1);
    EXPECT_EQ(time.GetMinTZO(), 30);
    EXPECT_DOUBLE_EQ(time.GetSecTZO(), 15.25);

    // Local second 0 lies five hours after the epoch in GMT, hence 18000.
    time.SetTimeTZO(0.0);
    EXPECT_EQ(time.GetTimeGMT(), 18000.0);
    EXPECT_EQ(time.GetMonthTZO(), 1);
    // A new zone leaves the time itself alone and changes only the local view: 18000 + 3600 =
    // 21600 seconds, 6 o'clock.
    time.SetTimeZone(3600);
    EXPECT_EQ(time.GetHourTZO(), 6);
}

TEST(CalendarTime, TablesAndLeapYears) {
    // The tables depend on one another: the seconds of a month are its days times 86400, and the
    // start of a month is the sum of the months before it. The first index is 1 for leap years.
    for (int leap = 0; leap < 2; ++leap) {
        int32_t start = 0;
        for (int m = 0; m < 12; ++m) {
            EXPECT_EQ(ssCTime::MonthSecs[leap][m], ssCTime::MonthLengths[leap][m] * 86400);
            EXPECT_EQ(ssCTime::YearSecsAtMonth[leap][m], start);
            start += ssCTime::MonthSecs[leap][m];
        }
        EXPECT_EQ(start, leap ? 31622400 : 31536000);
    }
    EXPECT_EQ(ssCTime::MonthLengths[1][1], 29);
    // December starts after 334 days, or 335 in a leap year, each of 86400 seconds.
    EXPECT_EQ(ssCTime::YearSecsAtMonth[0][11], 28857600);
    EXPECT_EQ(ssCTime::YearSecsAtMonth[1][11], 28944000);

    EXPECT_STREQ(ssCTime::GetMonthStr(5), "May");
    EXPECT_STREQ(ssCTime::GetMonthStr(1), "Jan.");
    EXPECT_STREQ(ssCTime::GetMonthStr(12), "Dec.");
    // Months outside 1 to 12 give an empty text rather than null, so the result can be printed as
    // it is.
    EXPECT_STREQ(ssCTime::GetMonthStr(0), "");
    EXPECT_STREQ(ssCTime::GetMonthStr(13), "");

    struct Case {
        int32_t year;
        int leap;
    };
    // Negative years follow the usual rule of 4, 100 and 400, but year 0 counts as a common year.
    for (const Case c : {Case{0, 0}, Case{4, 1}, Case{1900, 0}, Case{2000, 1}, Case{2023, 0},
                         Case{2024, 1}, Case{-4, 1}, Case{-100, 0}, Case{-400, 1}, Case{-1, 0}})
        EXPECT_EQ(ssCTime::IsLeapYear(c.year), c.leap) << c.year;
    // The count includes the year asked for: 2000 / 4 - 2000 / 100 + 2000 / 400 = 500 - 20 + 5 =
    // 485, and for 1970 it is 492 - 19 + 4 = 477.
    EXPECT_EQ(ssCTime::GetNumLeapYears(2000), 485);
    EXPECT_EQ(ssCTime::GetNumLeapYears(1970), 477);
    EXPECT_EQ(ssCTime::Max_time_t_Year, 2037);
    EXPECT_EQ(ssCTime::Min_time_t_Year, 1970);
}

// Sets the machine's zone for one test and restores it afterwards.
class MachineZone : public ::testing::Test {
protected:
    static void useZone(const char* zone) { quor_test::ScopedTimeZone::use(zone); }

private:
    // GoogleTest builds a new fixture for each test, so this member lives for exactly one test.
    quor_test::ScopedTimeZone savedZone_;
};

TEST_F(MachineZone, ReportsOffsetDaylightAndName) {
    // In a TZ setting hours count westward, so 5 means GMT minus five hours. Daylight time runs
    // from the second Sunday in March to the first Sunday in November.
    useZone("EST5EDT,M3.2.0,M11.1.0");
    // Expects the standard offset whatever the day of the run; daylight time is asked for
    // separately.
    EXPECT_EQ(ssCTime::GetMachineTimeZoneOffset(), -18000);

    ssCTime winter, summer, distant;
    winter.SetTimeGMT(2021, 1, 15, 12, 0, 0.0);
    summer.SetTimeGMT(2021, 7, 15, 12, 0, 0.0);
    // A July date that the zone's rule would put in daylight time, but its year lies past
    // Max_time_t_Year, 2037, so the answer has to be 0.
    distant.SetTimeGMT(2050, 7, 15, 12, 0, 0.0);
    EXPECT_EQ(winter.IsDST(), 0);
    EXPECT_EQ(summer.IsDST(), 1);
    EXPECT_EQ(distant.IsDST(), 0); // beyond the machine's time functions
    EXPECT_EQ(winter.GetDayLightOffsetAtTime(), 0);
    EXPECT_EQ(summer.GetDayLightOffsetAtTime(), 3600);
    // Names from a TZ setting are no long names and come back unchanged.
    EXPECT_STREQ(winter.GetMachineTimeZoneName(), "EST");
    EXPECT_STREQ(summer.GetMachineTimeZoneName(), "EDT");

    useZone("GMT0");
    EXPECT_EQ(ssCTime::GetMachineTimeZoneOffset(), 0);
    EXPECT_STREQ(winter.GetMachineTimeZoneName(), "GMT");

    // Daylight time now: never in a zone without it, always in one whose
    // daylight period covers the whole year.
    useZone("XST5");
    EXPECT_EQ(ssCTime::GetMachineDayLightOffset(), 0);
    // Daylight time starts at hour 0 of the first day and ends at hour 25 of the last. That is
    // midnight in standard time, so no gap is left before the next year begins.
    useZone("XST5XDT,0/0,J365/25");
    EXPECT_EQ(ssCTime::GetMachineDayLightOffset(), 3600);
}

TEST(CalendarTime, MachineTimeIsWholeSecondsNow) {
    // Read before the call under test, so the result may not be smaller. The five seconds allowed
    // below leave room for a slow machine.
    const double before = static_cast<double>(std::time(nullptr));
    const double now = ssCTime::GetMachineTime();
    EXPECT_EQ(now, std::floor(now));
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 5);
}

// Calendar fields as written to the reference program: whole seconds apart
// from a fraction that is added on both sides.
struct RandomDate {
    int32_t year, month, day, hour, minute, second;
    double fraction;
};

std::vector<RandomDate> randomDates(std::mt19937& generator, int count, bool outOfRange) {
    // The month stays within 1 to 12 even for dates out of range, because Python's timegm builds a
    // date from year and month and refuses any other month. Day, hour, minute and second may run
    // over, as it merely adds them up.
    std::uniform_int_distribution<int> year(1600, 2400), month(1, 12), micro(0, 999999);
    std::vector<RandomDate> dates;
    for (int i = 0; i < count; ++i) {
        RandomDate d{};
        d.year = year(generator);
        d.month = month(generator);
        d.fraction = micro(generator) / 1e6;
        if (outOfRange) {
            d.day = std::uniform_int_distribution<int>(-40, 70)(generator);
            d.hour = std::uniform_int_distribution<int>(-30, 50)(generator);
            d.minute = std::uniform_int_distribution<int>(-100, 200)(generator);
            d.second = std::uniform_int_distribution<int>(-100, 200)(generator);
        } else {
            const int leap = ssCTime::IsLeapYear(d.year);
            // The upper limit comes from the month's own length, so 29 February turns up only in
            // leap years.
            d.day = std::uniform_int_distribution<int>(1, ssCTime::MonthLengths[leap][d.month - 1])(
                generator);
            d.hour = std::uniform_int_distribution<int>(0, 23)(generator);
            d.minute = std::uniform_int_distribution<int>(0, 59)(generator);
            d.second = std::uniform_int_distribution<int>(0, 59)(generator);
        }
        dates.push_back(d);
    }
    return dates;
}

TEST(CalendarTime, AgreesWithPythonTimegmFrom1600To2400) {
    std::mt19937 generator(20240611);
    std::vector<RandomDate> dates = randomDates(generator, 4000, false);
    const std::vector<RandomDate> carried = randomDates(generator, 2000, true);
    dates.insert(dates.end(), carried.begin(), carried.end());

    quor_test::ScratchDir dir;
    {
        // Both streams close at the end of this block, which writes out their buffers; the script
        // must not start before that.
        std::ofstream input(dir.file("dates.txt"));
        for (const auto& d : dates)
            input << d.year << ' ' << d.month << ' ' << d.day << ' ' << d.hour << ' ' << d.minute
                  << ' ' << d.second << '\n';
        std::ofstream script(dir.file("reference.py"));
        // For each input line the script prints the seconds that timegm finds and the fields that
        // gmtime splits them into, in the same order as the dates, so one reference line belongs
        // to each date.
        script << "import calendar, sys, time\n"
                  "for line in open(sys.argv[1]):\n"
                  "    t = calendar.timegm(tuple(int(v) for v in line.split()))\n"
                  "    g = time.gmtime(t)\n"
                  "    print(t, g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec)\n";
    }
    const auto result = quor_test::runCommand(
        std::string(QUOR_PYTHON) + " " + dir.file("reference.py") + " " + dir.file("dates.txt"));
    ASSERT_EQ(result.status, 0) << result.output;

    std::istringstream lines(result.output);
    int failures = 0;
    size_t checked = 0;
    for (const auto& d : dates) {
        long long reference;
        Fields gm{};
        int second;
        ASSERT_TRUE(lines >> reference >> gm.year >> gm.month >> gm.day >> gm.hour >> gm.minute >>
                    second);
        const double seconds = d.second + d.fraction;
        // The fraction exactly as the double seconds carry it.
        const double fraction = seconds - std::floor(seconds);
        gm.seconds = second + fraction;
        // The script sees whole seconds only, so the same fraction is added to its time and to its
        // seconds.
        const double expected = static_cast<double>(reference) + fraction;

        ssCTime fromFields;
        // Two paths are tested against one reference: fields to seconds in this object, seconds to
        // fields in the next.
        fromFields.SetTimeGMT(d.year, d.month, d.day, d.hour, d.minute, seconds);
        ssCTime fromSeconds;
        fromSeconds.SetTimeGMT(expected);
        const Fields a = fieldsOf(fromFields);
        Fields b = fieldsOf(fromSeconds);
        // Before 1970 the fraction keeps the sign of the time, so seconds just
        // short of a whole minute come back negative.
        if (b.seconds < 0) {
            ASSERT_GT(b.seconds, -1.0);
            ssCTime::tm_struct carriedBack{b.year, b.month, b.day, b.hour, b.minute, b.seconds};
            // Carries the negative seconds back into the minutes, so 10:05 with -0.25 seconds
            // becomes 10:04 with 59.75 and can be compared with Python's fields.
            ssCTime::Normalize(carriedBack);
            b = {carriedBack.year, carriedBack.month,  carriedBack.day,
                 carriedBack.hour, carriedBack.minute, carriedBack.seconds};
        }
        // The tolerances differ because the second path takes its fraction out of a large number:
        // near 1600 the time is about -1.2e10 seconds, where neighbouring doubles lie some 2e-6
        // apart.
        const bool fieldsAgree = a.year == gm.year && a.month == gm.month && a.day == gm.day &&
                                 a.hour == gm.hour && a.minute == gm.minute &&
                                 std::fabs(a.seconds - gm.seconds) < 1e-9;
        const bool splitAgrees = b.year == gm.year && b.month == gm.month && b.day == gm.day &&
                                 b.hour == gm.hour && b.minute == gm.minute &&
                                 std::fabs(b.seconds - gm.seconds) < 1e-5;
        // The time itself must match exactly. Every failure is counted, but only the first ten are
        // written out, so a general fault does not flood the log.
        if ((fromFields.GetTimeGMT() != expected || !fieldsAgree || !splitAgrees) &&
            ++failures <= 10) {
            ADD_FAILURE() << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":"
                          << d.minute << ":" << seconds << " gives " << fromFields.GetTimeGMT()
                          << ", Python " << reference << " + " << fraction;
        }
        ++checked;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(checked, dates.size());
}

} // namespace
