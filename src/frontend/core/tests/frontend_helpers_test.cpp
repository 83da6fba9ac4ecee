// The shared helpers: number and date formatting, the setters that send a
// setting, the graphics window's one opening, and the configuration errors
// that the end of a wait reports.

#include "front_end_fakes.h"

#include "core/frontend_helpers.h"
#include "core/messages.h"
#include "core/startup_config.h"

#include "gui/modal.h"
#include "link/message_records.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// Runs the shared helpers against the program's global state and checks the texts, seconds,
// command frames and pop-ups that come out. The date tests first set TimeZoneSetting, where kind 0
// uses the zone in its text and kind 1 the machine's zone, and then convert in one or both
// directions. As they and SetTimeZone overwrite that global, the fixture restores it after each
// test. Commands are read here as raw frames, by message number and byte offset.
class Helpers : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        saved_ = TimeZoneSetting;
    }
    void TearDown() override { TimeZoneSetting = saved_; }

private:
    TimeZoneSetting_t saved_;
};

// The decimal exponent is compared with the width: above the width, or below minus half of it, the
// value is written in exponent form. So -2.0e9 in width 6 has exponent 9 and switches. The width
// is only a minimum: "5.000000" has 8 characters and gets four spaces in front for 12, while
// longer texts are not cut.
TEST_F(Helpers, FormatValueChoosesTheFormByTheExponent) {
    struct Row {
        float value;
        int width;
        const char* expected;
    };
    const Row rows[] = {
        {123.5f, 8, "123.500000"},      // e = 2: %*f
        {123456.0f, 4, "1.234560e+05"}, // e = 5 > 4: %*e
        {0.00001f, 8, "1.000000e-05"},  // e = -5, below -(8 / 2): %*e
        {0.001f, 8, "0.001000"},        // e not below -(8 / 2): %*f
        {0.0f, 6, "0.000000"},          // zero uses %*f
        {-2.0e9f, 6, "-2.000000e+09"},  // the magnitude counts
        {5.0f, 12, "    5.000000"},     // the width pads
    };
    for (const Row& row : rows)
        EXPECT_STREQ(FormatValue(row.value, row.width), row.expected)
            << row.value << " in " << row.width;
}

TEST_F(Helpers, ParseDateTimeReadsTheFieldsInTheChosenZone) {
    TimeZoneSetting.kind = 0;
    // The offset is written with the sign of the zone's distance from GMT, so -5 lies west. A
    // POSIX zone string has the opposite sign, as in the EST5EDT used further down.
    TimeZoneSetting.text = "EST-5";
    double seconds = 0;
    // The order is month, day, year, and the year 1 becomes 1901.
    ParseDateTime("4/16/1", "12:00:00", &seconds);
    ssCTime::tm_struct gmt;
    gmt.year = 1901, gmt.month = 4, gmt.day = 16, gmt.hour = 17;
    double expected = 0;
    ssCTime::ConvertToSeconds(gmt, expected);
    EXPECT_DOUBLE_EQ(seconds, expected) << "noon in a zone five hours west is 17:00 GMT";

    // Missing fields are 0; a two-digit year is of the 1900s.
    TimeZoneSetting.text = "";
    // Spaces around the numbers are skipped. Midnight on 2 January 1970 is one day, or 86400
    // seconds, after the epoch.
    ParseDateTime(" 1 / 2 / 70 ", "", &seconds);
    EXPECT_DOUBLE_EQ(seconds, 86400.0);
}

// The typed texts read into calendar fields over the two starts that callers give: the frame
// dialog's 1 January 1970 and ParseDateTime's zeros. A field a text does not reach keeps its start.
TEST_F(Helpers, ReadDateTimeFieldsKeepsTheStartOfFieldsTheTextsDoNotGive) {
    ssCTime::tm_struct zeros;
    zeros.year = zeros.month = zeros.day = 0;
    const ssCTime::tm_struct epoch;
    struct Row {
        const char* date;
        const char* time;
        // A reference, so both starts have to be declared before the rows and outlive them.
        const ssCTime::tm_struct& start;
        int32_t year, month, day, hour, minute;
        double seconds;
    };
    // A resulting year below 100 gets 1900 added, even when it comes from the start: 99 gives
    // 1999, -5 gives 1895 and 0 gives 1900, but 100 stays. Reading stops at the first field that
    // is not a number, so "3/x/2001" yields the month and never reaches the year. Values out of
    // range, such as 25:61:75 or 30 February, are stored as typed, and a null text counts as
    // empty.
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
        // Each row works on its own copy, since the function writes into the fields it is given
        // and the starts are shared.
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
    // A zone without an offset lets the expected seconds be built from the same fields as typed.
    TimeZoneSetting.text = "GMT0";
    double seconds = 0;
    ParseDateTime("3/15", "6", &seconds);
    ssCTime::tm_struct march;
    march.year = 1900, march.month = 3, march.day = 15, march.hour = 6;
    double expected = 0;
    ssCTime::ConvertToSeconds(march, expected);
    EXPECT_DOUBLE_EQ(seconds, expected);
}

TEST_F(Helpers, FormatDateTimeShowsTheZonesTimeAndCutsToTheBuffers) {
    TimeZoneSetting.kind = 0;
    TimeZoneSetting.text = "GMT0";
    char date[32];
    char time[32];
    FormatDateTime(86399.5, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(date, "01/01/1970");
    EXPECT_STREQ(time, "23:59:59.50");

    // Second 0 is midnight GMT, so five hours to the west it is 19:00 on the day before, and the
    // date has to move along with the time.
    TimeZoneSetting.text = "EST-5";
    FormatDateTime(0.0, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(date, "12/31/1969");
    EXPECT_STREQ(time, "19:00:00.00");

    // Six bytes hold five characters and the closing zero. The time buffer is larger, but the size
    // of 3 passed for it limits the text to two characters.
    char small[6];
    FormatDateTime(0.0, small, sizeof small, time, 3);
    EXPECT_STREQ(small, "12/31");
    EXPECT_STREQ(time, "19");
}

TEST_F(Helpers, TheMachinesZoneShowsDaylightTimeInSummer) {
    quor_test::ScopedTimeZone zone;
    // In this rule daylight time runs from the second Sunday in March to the first Sunday in
    // November, so 1 July falls inside it and 1 January outside.
    quor_test::ScopedTimeZone::use("EST5EDT,M3.2.0,M11.1.0");
    TimeZoneSetting.kind = 1;
    ssCTime::tm_struct summer;
    summer.year = 2001, summer.month = 7, summer.day = 1, summer.hour = 12;
    double moment = 0;
    ssCTime::ConvertToSeconds(summer, moment);
    char date[32];
    char time[32];
    FormatDateTime(moment, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(date, "07/01/2001");
    EXPECT_STREQ(time, "08:00:00.00") << "EDT is four hours behind GMT";

    double back = 0;
    // The way back has to find the same daylight offset from the local time: 08:00 plus four hours
    // gives noon GMT again.
    ParseDateTime(date, "08:00:00", &back);
    EXPECT_DOUBLE_EQ(back, moment);

    ssCTime::tm_struct winter = summer;
    winter.month = 1;
    ssCTime::ConvertToSeconds(winter, moment);
    FormatDateTime(moment, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(time, "07:00:00.00") << "EST is five hours behind GMT";
}

TEST_F(Helpers, CutAtNewline) {
    char text[] = "first\nsecond";
    // The text is cut in place by ending it at the newline, and the result is the length that
    // remains.
    EXPECT_EQ(CutAtNewline(text, static_cast<int>(sizeof text - 1)), 5);
    EXPECT_STREQ(text, "first");
    char plain[] = "no line end";
    EXPECT_EQ(CutAtNewline(plain, 11), 11);
    EXPECT_STREQ(plain, "no line end");
    char beyond[] = "abc\ndef";
    // The newline sits at index 3, the first position outside the given length.
    EXPECT_EQ(CutAtNewline(beyond, 3), 3) << "only the given length is looked at";
    EXPECT_STREQ(beyond, "abc\ndef");
}

TEST_F(Helpers, SettersSendTheirCommands) {
    FakeControlPanel panel;
    CommandWatch watch;
    SetTimeZone(0, "CST-6");
    SetTimeZone(1, nullptr);
    SetSignificantDigits(6);
    SetInitialZStretch(2.5f);
    SetAnimationDirection(1);
    SetAnimationDirection(-1);
    SetAnimationDirection(0);
    // The numbers follow the calls: two zone commands, then the digits, then the stretch. The
    // animation calls add none.
    ASSERT_EQ(watch.Types(), (std::vector<int>{68, 68, 65, 76}));
    EXPECT_EQ(watch.commands[0].frame.Int32At(0), 0);
    // The zone's text starts after the four-byte kind.
    EXPECT_EQ(msg::ReadText(watch.commands[0].frame, 4, 256), "CST-6");
    EXPECT_EQ(watch.commands[1].frame.Int32At(0), 1);
    EXPECT_EQ(msg::ReadText(watch.commands[1].frame, 4, 256), "");
    EXPECT_EQ(TimeZoneSetting.kind, 1);
    EXPECT_EQ(TimeZoneSetting.text, "");
    EXPECT_EQ(watch.commands[2].frame.Int32At(4), 6) << "the digits travel second";
    EXPECT_EQ(watch.commands[2].frame.Int32At(0), 0) << "not a query";
    EXPECT_FLOAT_EQ(watch.commands[3].frame.FloatAt(0), 2.5f);
    const std::vector<std::string> expected = {"ApplyTimeZone 0 CST-6", "ApplyTimeZone 1 (none)",
                                               "AnimateForward", "AnimateBackward",
                                               "StopAnimation"};
    EXPECT_EQ(panel.calls, expected);
}

TEST_F(Helpers, TheMenusSwitchesNeedTheMenu) {
    CommandWatch watch;
    SetShowBounds(1);
    SetModelSync(1);
    EXPECT_TRUE(watch.commands.empty());
}

TEST_F(Helpers, TheGraphicsWindowOpensOnce) {
    CommandWatch watch;
    OpenGraphicsWindow();
    // The second call must send nothing, so the request has to be remembered between calls.
    OpenGraphicsWindow();
    ASSERT_EQ(watch.Types(), std::vector<int>{7});
    const MsgFrame_c& frame = watch.commands[0].frame;
    EXPECT_EQ(frame.Int32At(0), 1);
    // The off-screen screen of the tests is 800 x 600.
    const QSize screen = testing_support::GuiApplication().ScreenSize();
    // The place is checked only for this range of screen sizes, so a run on another screen still
    // tests the single opening. At 800 x 600 the window ends at 140 + 550 = 690 and 159 + 436 =
    // 595, inside the screen.
    if (screen.width() >= 700 && screen.width() < 1000 && screen.height() >= 600) {
        EXPECT_EQ(frame.Int32At(4), 140);
        EXPECT_EQ(frame.Int32At(8), 159);
        EXPECT_EQ(frame.Int32At(12), 550);
        EXPECT_EQ(frame.Int32At(16), 436);
    }
}

TEST_F(Helpers, EndWaitReportsTheConfigurationsErrorsOnceAndEnablesThePanel) {
    quor_test::ScratchDir scratch;
    const std::string path = scratch.file("errors.cfg");
    std::ofstream(path) << "aspeed = 2\nfoo = 1\nxmax = = 3\n";
    std::vector<std::string> popups;
    // The answerer stands in for a person at the pop-up and keeps its text.
    gui::SetModalAnswerer([&](const gui::ModalRequest& request) {
        popups.push_back(request.text);
        return gui::ModalAnswer{};
    });
    QWidget parent;
    SetPopupParent(&parent);
    FakeControlPanel panel;
    CommandWatch watch;
    // Reading answers 1 in spite of the errors, which are held back until the wait ends.
    ASSERT_EQ(ReadStartupConfig(path), 1);
    panel.Window()->setEnabled(false);
    EndWait();
    // The first call has already reported the errors, so this one must not raise a second pop-up.
    EndWait();
    // The parent and the list captured by the answerer are locals, so both have to be unhooked
    // before the test returns.
    SetPopupParent(nullptr);
    gui::SetModalAnswerer({});
    ASSERT_EQ(popups.size(), 1u);
    // The expected text goes through BreakPopupText too, because where it breaks may depend on the
    // scratch folder's path.
    EXPECT_EQ(popups[0], BreakPopupText("The configuration file '" + path +
                                        "' contained errors:\n\n  Line 2: Undefined Identifier "
                                        "'foo'\n  Line 3: Syntax Error near '='"));
    EXPECT_TRUE(panel.Window()->isEnabled());
}

} // namespace
