#include "command_log.h"
#include "controls/frame_dialog.h"
#include "core/front_end_settings.h"
#include "core/front_end_windows.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "link/time_zone.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

using controls_test::BackMessageFrame;
using controls_test::CommandLog;
using controls_test::PopupLog;
using controls_test::PopupsArchive;

// 1999-03-15 12:00:00 GMT.
constexpr double kMarchNoon = 921499200.0;

class FrameDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        TimeZoneSetting = TimeZoneSetting_t{};
        TimeZoneSetting.kind = 0;
        FrameDialogCreate(nullptr, PopupsArchive());
        dialog = TheFrameDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->Loaded(), 1);
        EXPECT_FALSE(dialog->isVisible());
        log = std::make_unique<CommandLog>();
    }
    void TearDown() override {
        log.reset();
        delete dialog;
        EXPECT_EQ(TheFrameDialog(), nullptr);
        TimeZoneSetting = TimeZoneSetting_t{};
        DebugFlags = 0;
    }
    gui::EditLine* Line(const char* name) const { return dialog->Find<gui::EditLine>(name); }
    void Type(const char* date, const char* time, const char* zone, const char* offset) {
        Line("DateEditLine")->setText(date);
        Line("TimeEditLine")->setText(time);
        Line("TZNameEditLine")->setText(zone);
        Line("TZOffsetEditLine")->setText(offset);
    }
    // The zone text of command 68 and the time of command 25, for each Apply.
    std::vector<std::pair<std::string, double>> Sent() const {
        std::vector<std::pair<std::string, double>> sent;
        std::string zone;
        for (const QJsonValue& value : log->Decoded()) {
            const QJsonObject command = value.toObject();
            if (command["type"].toInt() == TimeZoneCmd::kType)
                zone = std::to_string(command["mode"].toInt()) + " " +
                       command["zone"].toString().toStdString();
            if (command["type"].toInt() == FrameStepCmd::kType) {
                EXPECT_EQ(command["kind"].toInt(), kStepToTime);
                sent.push_back({zone, command["time"].toDouble()});
            }
        }
        return sent;
    }

    FrameDialog* dialog = nullptr;
    std::unique_ptr<CommandLog> log;
};

TEST_F(FrameDialogTest, ShowFillsTheDialogForTheFrameTime) {
    FrameDialogShow(kMarchNoon);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(gui::TextOf(Line("DateEditLine")), "03/15/1999");
    EXPECT_EQ(gui::TextOf(Line("TZNameEditLine")), "GMT");
    EXPECT_EQ(gui::TextOf(Line("TZOffsetEditLine")), " 0");
    EXPECT_TRUE(log->Frames().empty());
}

// The server's frame time (back-message 6) is written as the picture's time annotation writes
// it: two digits before the seconds' point, the time rounded to the hundredth first; and what
// the dialog shows, applied, is the time it was shown.
TEST_F(FrameDialogTest, TheTimeIsWrittenAsThePictureWritesIt) {
    // 2024-06-01 06:00:00 GMT, the first frame of the sample data set.
    constexpr double kJuneSix = 1717221600.0;
    const struct {
        double time;
        const char* date;
        const char* shown;
    } cases[] = {
        {kJuneSix, "06/01/2024", "06:00:00.00"},
        {kJuneSix + 7.5, "06/01/2024", "06:00:07.50"},
        {kJuneSix + 3 * 3600 + 4 * 60 + 9.25, "06/01/2024", "09:04:09.25"},
        {kJuneSix + 59.994, "06/01/2024", "06:00:59.99"},
        {kJuneSix + 59.996, "06/01/2024", "06:01:00.00"},
        {kJuneSix + 18 * 3600 - 0.001, "06/02/2024", "00:00:00.00"},
    };
    for (const auto& c : cases) {
        log->Clear();
        DispatchBackMsg(BackMessageFrame(6, R"({"current": )" + std::to_string(c.time) +
                                                R"(, "first": 0, "last": 0})"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(gui::TextOf(Line("DateEditLine")), c.date) << c.shown;
        EXPECT_EQ(gui::TextOf(Line("TimeEditLine")), c.shown) << c.shown;
        EXPECT_EQ(dialog->ApplyPressed(), 1) << c.shown;
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << c.shown;
        EXPECT_NEAR(sent[0].second, c.time, 0.005) << c.shown;
        EXPECT_EQ(gui::TextOf(Line("TimeEditLine")), c.shown) << "the dialog filled again";
    }
}

TEST_F(FrameDialogTest, OffsetsBeyondADayAreRefused) {
    PopupLog popups;
    const struct {
        const char* offset;
        bool accepted;
    } cases[] = {{"24", true},   {"-24", true},   {" 0 ", true}, {"25", false},
                 {"-25", false}, {"five", false}, {"", false},   {"2.5", false}};
    for (const auto& c : cases) {
        log->Clear();
        popups.Clear();
        Type("3/15/1999", "12:00:00", "XYZ", c.offset);
        EXPECT_EQ(dialog->ApplyPressed(), c.accepted ? 1 : 0) << c.offset;
        EXPECT_EQ(log->Frames().empty(), !c.accepted) << c.offset;
        if (!c.accepted) {
            EXPECT_EQ(popups.Flattened(),
                      std::vector<std::string>{"Time Zone Offset is the number of hours offset "
                                               "from GMT and must be in the range of -24 to 24"});
            EXPECT_EQ(popups.Kinds(), std::vector<gui::BoxKind>{gui::BoxKind::Error});
        }
    }
}

TEST_F(FrameDialogTest, TypedTimesAreSentInTheirZone) {
    // A two-digit year is of the 1900s; GMT needs no offset.
    dialog->Find<gui::PushButton>("GmtPushButton")->click();
    Type("3 / 15 / 99", "12:00:00", "GMT", "0");
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    // A zone name longer than three characters is cut before the zone text is formed.
    Type("3/15/1999", "12:00:00", "ESTX", "-5");
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    EXPECT_EQ(dialog->ZoneName(), "EST");
    const std::vector<std::pair<std::string, double>> expected = {
        {"0 GMT0", kMarchNoon}, {"0 EST-5", kMarchNoon + 5 * 3600}};
    EXPECT_EQ(Sent(), expected);
    // The dialog shows the time it sent.
    EXPECT_EQ(gui::TextOf(Line("DateEditLine")), "03/15/1999");
}

TEST_F(FrameDialogTest, ShortZoneNamesKeepTheirOffset) {
    // The zone text is read back as three characters of name and the hours after them, by the
    // front end and by the server alike.
    const struct {
        const char* name;
        const char* offset;
        const char* zone;  // the text of command 68
        int32_t hours;     // the offset the text reads back as
        const char* shown; // the name the dialog shows afterwards
    } cases[] = {
        {"Z", "2", "Z  2", 2, "Z"},
        {"UT", "-3", "UT -3", -3, "UT"},
        {"", "2", "   2", 2, ""},
        {"CET", "1", "CET1", 1, "CET"},
    };
    for (const auto& c : cases) {
        log->Clear();
        Type("3/15/1999", "12:00:00", c.name, c.offset);
        EXPECT_EQ(dialog->ApplyPressed(), 1) << c.name;
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].first, std::string("0 ") + c.zone) << c.name;
        // Noon in the zone is noon less the offset in GMT.
        EXPECT_EQ(sent[0].second, kMarchNoon - c.hours * 3600.0) << c.name;
        int seconds = 0;
        ParseTimeZone(TimeZoneSetting.text.c_str(), nullptr, &seconds);
        EXPECT_EQ(seconds, c.hours * 3600) << c.name;
        EXPECT_EQ(gui::TextOf(Line("TZNameEditLine")), c.shown) << c.name;
    }
}

TEST_F(FrameDialogTest, LocalZoneFollowsDaylightTime) {
    quor_test::ScopedTimeZone zone;
    quor_test::ScopedTimeZone::use("EST5EDT,M3.2.0,M11.1.0");
    Type("7/1/2001", "12:00:00", "GMT", "0");
    dialog->Find<gui::PushButton>("LocalPushButton")->click();
    EXPECT_EQ(TimeZoneSetting.kind, kTimeZoneOfMachine);
    EXPECT_EQ(gui::TextOf(Line("TZNameEditLine")), "EDT");
    EXPECT_EQ(gui::TextOf(Line("TZOffsetEditLine")), " -4");
    EXPECT_TRUE(log->Frames().empty()) << "choosing the zone sends nothing";
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    Type("1/15/2001", "12:00:00", "EST", "-5");
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    const std::vector<std::pair<std::string, double>> expected = {{"1 EDT-4", 994003200.0},
                                                                  {"1 EST-5", 979578000.0}};
    EXPECT_EQ(Sent(), expected);
}

// The local zone is looked up for the typed date, a field not typed taken from 1 January 1970:
// New York kept daylight time in the summer of 1970, not in that of 1900.
TEST_F(FrameDialogTest, LocalZoneOfADateWithoutItsYearIsThatOf1970) {
    quor_test::ScopedTimeZone zone;
    quor_test::ScopedTimeZone::use("America/New_York");
    Type("7/1", "12:00:00", "GMT", "0");
    dialog->Find<gui::PushButton>("LocalPushButton")->click();
    EXPECT_EQ(gui::TextOf(Line("TZNameEditLine")), "EDT");
    EXPECT_EQ(gui::TextOf(Line("TZOffsetEditLine")), " -4");
    Type("7/1/1900", "12:00:00", "GMT", "0");
    dialog->Find<gui::PushButton>("LocalPushButton")->click();
    EXPECT_EQ(gui::TextOf(Line("TZOffsetEditLine")), " -5");
}

TEST_F(FrameDialogTest, DatesAndTimesThatAreNotNumbersSendNothing) {
    PopupLog popups;
    Type("March 15", "12:00", "GMT", "0");
    EXPECT_EQ(dialog->ApplyPressed(), 0);
    Type("3/15/1999", "noon", "GMT", "0");
    EXPECT_EQ(dialog->ApplyPressed(), 0);
    EXPECT_TRUE(log->Frames().empty());
    EXPECT_EQ(popups.Texts().size(), 2u);
    // An empty time is midnight.
    Type("3/15/1999", "", "GMT", "0");
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    EXPECT_EQ(Sent(),
              (std::vector<std::pair<std::string, double>>{{"0 GMT0", kMarchNoon - 43200}}));
}

// A date is one to three whole numbers between slashes; a time is blank or up to three numbers
// between colons, only the seconds with a fraction.
TEST_F(FrameDialogTest, DatesAndTimesAreCheckedFieldByField) {
    const std::string dateWords =
        "The date must be typed as month / day / year, for example 3 / 15 / 1999";
    const std::string timeWords =
        "The time must be typed as hours : minutes : seconds, for example 13 : 30 : 00";
    PopupLog popups;
    const struct {
        const char* date;
        const char* time;
        const std::string* refusal; // null when accepted
    } cases[] = {
        {"3/15/1999", "12:30:15.5", nullptr},
        {"3 / 15", "12", nullptr},
        {"3", "  ", nullptr},
        {"3/15/1999.5", "12:00", &dateWords},
        {"1/2/3/4", "", &dateWords},
        {"  ", "12:00", &dateWords},
        {"3/15/", "", &dateWords},
        {"3/15/1999", "12.5:00", &timeWords},
        {"3/15/1999", "12:30.5", &timeWords},
        {"3/15/1999", "1:2:3:4", &timeWords},
        {"3/15/1999", "12:30:", &timeWords},
    };
    for (const auto& c : cases) {
        log->Clear();
        popups.Clear();
        Type(c.date, c.time, "GMT", "0");
        const std::string texts = std::string(c.date) + " " + c.time;
        EXPECT_EQ(dialog->ApplyPressed(), c.refusal ? 0 : 1) << texts;
        EXPECT_EQ(Sent().size(), c.refusal ? 0u : 1u) << texts;
        EXPECT_EQ(popups.Flattened(),
                  c.refusal ? std::vector<std::string>{*c.refusal} : std::vector<std::string>{})
            << texts;
    }
}

TEST_F(FrameDialogTest, RequestAsksTheServerOrShowsAtOnceWithoutOne) {
    FrameDialogRequest();
    EXPECT_EQ(log->Types(), KindsOf<TimeRangeRequestCmd>());
    EXPECT_FALSE(dialog->isVisible());
    log->Clear();
    DebugFlags = kDebugNoServer;
    FrameDialogRequest();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(gui::TextOf(Line("DateEditLine")), "01/01/1970");
}

} // namespace
