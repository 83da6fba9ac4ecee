// Typed dates and times read, and moments shown, in the zone the front end shows times in.

#include "core/date_time.h"
#include "core/front_end_settings.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

// Each test sets the zone shown as it needs; the one before is put back.
class DateTimeTexts : public ::testing::Test {
protected:
    // The setting is a program-wide global, so the whole of it, kind and text, is copied here.
    // Google Test runs TearDown even after a failed assertion, so a changed zone does not reach
    // later tests.
    void SetUp() override { saved_ = TimeZoneSetting; }
    void TearDown() override { TimeZoneSetting = saved_; }

private:
    TimeZoneSetting_t saved_;
};

TEST_F(DateTimeTexts, ParseDateTimeReadsTheFieldsInTheChosenZone) {
    // Kind 0 takes the zone from the text beside it; the test of the machine's zone uses kind 1
    // instead.
    TimeZoneSetting.kind = 0;
    TimeZoneSetting.text = "EST-5";
    double seconds = 0;
    ParseDateTime("4/16/1", "12:00:00", &seconds);
    ssCTime::tm_struct gmt;
    // The typed year 1 is expected as 1901, and noon at five hours west as 12 + 5 = 17 hours GMT.
    // Minute and seconds keep the zeros they are made with.
    gmt.year = 1901, gmt.month = 4, gmt.day = 16, gmt.hour = 17;
    double expected = 0;
    ssCTime::ConvertToSeconds(gmt, expected);
    EXPECT_DOUBLE_EQ(seconds, expected) << "noon in a zone five hours west is 17:00 GMT";

    // Missing fields are 0; a two-digit year is of the 1900s.
    TimeZoneSetting.text = "";
    // 2 January 1970 is one day after the epoch, so 1 × 86400 seconds; the blanks around the
    // numbers and slashes do not matter.
    ParseDateTime(" 1 / 2 / 70 ", "", &seconds);
    EXPECT_DOUBLE_EQ(seconds, 86400.0);
}

// The typed texts read into calendar fields over the two starts that callers give: the frame
// dialog's 1 January 1970 and ParseDateTime's zeros. A field a text does not reach keeps its start.
TEST_F(DateTimeTexts, ReadDateTimeFieldsKeepsTheStartOfFieldsTheTextsDoNotGive) {
    ssCTime::tm_struct zeros;
    // A new tm_struct is already 1 January 1970 at midnight, so only the date fields need
    // clearing.
    zeros.year = zeros.month = zeros.day = 0;
    const ssCTime::tm_struct epoch;
    struct Row {
        const char* date;
        const char* time;
        // A reference, so both starts must be declared before the rows and outlive them.
        const ssCTime::tm_struct& start;
        int32_t year, month, day, hour, minute;
        double seconds;
    };
    // A year below 100 gets 1900 added: 99 gives 1999, an untouched 0 gives 1900 and -5 gives
    // 1895, while 100 stays 100. Reading stops at the first part that is no number, so "3/x/2001"
    // gives month 3 and never reaches 2001. Nothing is checked against the calendar or clock:
    // 25:61:75 and 30 February come through as typed.
    const Row rows[] = {
        {"3/15/1999", "12:30:15.5", epoch, 1999, 3, 15, 12, 30, 15.5},
        {" 3 / 15 / 99 ", " 7 : 5 ", zeros, 1999, 3, 15, 7, 5, 0.0},
        {"7/1", "8", epoch, 1970, 7, 1, 8, 0, 0.0},
        {"7/1", "8", zeros, 1900, 7, 1, 8, 0, 0.0},
        {"", "", epoch, 1970, 1, 1, 0, 0, 0.0},
        {"", "", zeros, 1900, 0, 0, 0, 0, 0.0},
        {nullptr, nullptr, zeros, 1900, 0, 0, 0, 0, 0.0},
        {"March 15", "noon", epoch, 1970, 1, 1, 0, 0, 0.0},
        {"3/x/2001", "10:x:30", zeros, 1900, 3, 0, 10, 0, 0.0},
        {"12/31/-5", "25:61:75", epoch, 1895, 12, 31, 25, 61, 75.0},
        {"2/30/100", "0:0:59.999", zeros, 100, 2, 30, 0, 0, 59.999},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, since the call writes into the fields and the starts are
        // shared between rows.
        ssCTime::tm_struct fields = row.start;
        ReadDateTimeFields(row.date, row.time, fields);
        const std::string texts = std::string(row.date ? row.date : "(null)") + " " +
                                  (row.time ? row.time : "(null)") + " from " +
                                  std::to_string(row.start.year);
        EXPECT_EQ(fields.year, row.year) << texts;
        EXPECT_EQ(fields.month, row.month) << texts;
        EXPECT_EQ(fields.day, row.day) << texts;
        EXPECT_EQ(fields.hour, row.hour) << texts;
        EXPECT_EQ(fields.minute, row.minute) << texts;
        EXPECT_DOUBLE_EQ(fields.seconds, row.seconds) << texts;
    }

    // ParseDateTime starts from the zeros: a date without its year is of 1900.
    TimeZoneSetting.kind = 0;
    // With no offset from GMT, the result can be compared directly with the GMT conversion below.
    TimeZoneSetting.text = "GMT0";
    double seconds = 0;
    ParseDateTime("3/15", "6", &seconds);
    ssCTime::tm_struct march;
    march.year = 1900, march.month = 3, march.day = 15, march.hour = 6;
    double expected = 0;
    ssCTime::ConvertToSeconds(march, expected);
    EXPECT_DOUBLE_EQ(seconds, expected);
}

TEST_F(DateTimeTexts, FormatDateTimeShowsTheZonesTimeAndCutsToTheBuffers) {
    TimeZoneSetting.kind = 0;
    TimeZoneSetting.text = "GMT0";
    char date[32];
    char time[32];
    // Half a second before the first day ends at 86400, so the date must not roll over and the
    // fraction .5 shows as two digits.
    FormatDateTime(86399.5, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(date, "01/01/1970");
    EXPECT_STREQ(time, "23:59:59.50");

    TimeZoneSetting.text = "EST-5";
    // Five hours before the epoch falls on the day before, so the date has to move back with the
    // hour: 24 - 5 = 19 on 31 December 1969.
    FormatDateTime(0.0, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(date, "12/31/1969");
    EXPECT_STREQ(time, "19:00:00.00");

    char small[6];
    // The sizes count the terminating null: 6 bytes hold the five characters "12/31" and 3 hold
    // "19". The time buffer is really larger; the size passed is what limits the text.
    FormatDateTime(0.0, small, sizeof small, time, 3);
    EXPECT_STREQ(small, "12/31");
    EXPECT_STREQ(time, "19");
}

TEST_F(DateTimeTexts, TheMachinesZoneShowsDaylightTimeInSummer) {
    quor_test::ScopedTimeZone zone;
    // In this POSIX form hours west are positive, the opposite sign to the "EST-5" of the
    // setting's text. Daylight time runs from the second Sunday of March to the first Sunday of
    // November.
    quor_test::ScopedTimeZone::use("EST5EDT,M3.2.0,M11.1.0");
    TimeZoneSetting.kind = 1;
    ssCTime::tm_struct summer;
    summer.year = 2001, summer.month = 7, summer.day = 1, summer.hour = 12;
    double moment = 0;
    ssCTime::ConvertToSeconds(summer, moment);
    char date[32];
    char time[32];
    // Noon GMT on 1 July is within daylight time: 12 - 4 = 8.
    FormatDateTime(moment, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(date, "07/01/2001");
    EXPECT_STREQ(time, "08:00:00.00") << "EDT is four hours behind GMT";

    double back = 0;
    // The way back must find the daylight offset from the typed date itself, 8 + 4 = 12 GMT, or
    // the moment would be an hour off.
    ParseDateTime(date, "08:00:00", &back);
    EXPECT_DOUBLE_EQ(back, moment);

    ssCTime::tm_struct winter = summer;
    // Only the month changes, so the different hour, 12 - 5 = 7, comes from the season alone.
    winter.month = 1;
    ssCTime::ConvertToSeconds(winter, moment);
    FormatDateTime(moment, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(time, "07:00:00.00") << "EST is five hours behind GMT";
}

} // namespace
