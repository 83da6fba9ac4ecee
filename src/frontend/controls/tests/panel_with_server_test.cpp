// The control panel with the real graphics server, under Xvfb: with a zone given in the start-up
// configuration, the panel shows the frame's date and time in that zone after a load and at the
// next frame, as the server's picture does. The picture's date and time are an annotation the
// server draws from its own clock; the same annotation with the panel's date and time typed in
// must give the same pixels, and one with the time in GMT must not.

#include "command_log.h"
#include "controls/control_panel.h"
#include "core/front_end_windows.h"
#include "core/server_link.h"
#include "core/startup_config.h"
#include "link/back_messages.h"
#include "server_run.h"
#include "testing/gui_application.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using controls_test::DifferingPixels;
using controls_test::MainArchive;
using controls_test::ServerRun;
using controls_test::ShowSample;
using controls_test::SteadyGraphicsWindowPicture;

// The zone of the start-up configuration: five hours behind GMT.
constexpr const char* kZone = "EST-5";
constexpr int kZoneSeconds = -5 * 3600;

// Calendar fields of a time in seconds since 1970, shifted by a zone's seconds.
std::tm FieldsAt(double seconds, int zoneSeconds) {
    const std::time_t at = static_cast<std::time_t>(seconds) + zoneSeconds;
    std::tm fields{};
    gmtime_r(&at, &fields);
    return fields;
}

// A time as the panel's two rows show it: "June 1, 2024" and "01:00:00 EST".
struct PanelTime {
    std::string date;
    std::string time;
};
PanelTime PanelText(const std::tm& fields, const char* zoneName) {
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d %s", fields.tm_hour, fields.tm_min,
                  fields.tm_sec, zoneName);
    return {std::string(ssCTime::GetMonthStr(fields.tm_mon + 1)) + " " +
                std::to_string(fields.tm_mday) + ", " + std::to_string(fields.tm_year + 1900),
            time};
}

// The panel's rows as the picture's annotation writes them: "06/01/2024 01:00:00.00". Empty when
// the panel's date names no month.
std::string PictureText(const PanelTime& shown) {
    std::istringstream date(shown.date);
    std::string monthName;
    int day = 0, year = 0;
    char comma = 0;
    date >> monthName >> day >> comma >> year;
    int month = 0;
    for (int m = 1; m <= 12; ++m)
        if (monthName == ssCTime::GetMonthStr(m))
            month = m;
    int hour = 0, minute = 0, second = 0;
    if (month == 0 || std::sscanf(shown.time.c_str(), "%d:%d:%d", &hour, &minute, &second) != 3)
        return "";
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d.00", month, day, year, hour,
                  minute, second);
    return text;
}

// Replaces the picture's annotations with one of the text at a fixed place, and waits until the
// server has drawn it.
void Annotate(ServerRun& run, const std::string& text) {
    run.received.clear();
    SndMsg(AnnotationCmd{.subKind = kAnnotationDeleteAll});
    SndMsg(AnnotationCmd{
        .subKind = kAnnotationSet, .id = 0, .x = 40, .y = 60, .size = 6, .text = text});
    EXPECT_TRUE(run.Drawn()) << "the server did not draw " << text;
}

TEST(PanelWithServer, TheZoneTheUserGaveStaysOnThePanelAsInThePicture) {
    testing_support::GuiApplication();
    ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
    ServerRun run;
    auto* panel = dynamic_cast<ControlPanelDialog*>(ControlPanelCreate(nullptr, MainArchive()));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(run.Pump([] { return ServerReady(); }, 60000)) << "the server did not start";
    std::ofstream(run.File("zone.cfg")) << "tzone = \"" << kZone << "\"\n";
    ApplyStartupConfig(run.File("zone.cfg"));
    ASSERT_TRUE(ShowSample(run)) << "the sample was not written";
    const auto loaded = [&run] {
        return run.Find([](const MsgFrame_c& f) { return f.type == FileLoadedMsg::kType; });
    };
    ASSERT_TRUE(run.Pump([&] { return loaded() != nullptr; }, 60000)) << "no load answer";
    ASSERT_EQ(FileLoadedMsg::From(*loaded()).loaded, 1);
    // What the server said before its answer is not of the loaded frames.
    run.received.erase(run.received.begin(),
                       run.received.begin() + (loaded() - run.received.data()) + 1);

    const char* keep = std::getenv("SCREENSHOT_DIR");
    // After the load, and after the time is set to the sample's next frame, an hour on, as the
    // frame dialog sets it.
    const struct {
        const char* moment;
        bool next;
    } moments[] = {{"after_the_load", false}, {"at_the_next_frame", true}};
    double time = 0;
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.moment);
        if (moment.next) {
            run.received.clear();
            SndMsg(FrameStepCmd{.kind = kStepToTime, .time = time + 3600});
        }
        // The frame's time as the server reports it, and its status Ready after it.
        const auto frameTime = [&run] {
            return run.Find([](const MsgFrame_c& f) { return f.type == FrameTimeMsg::kType; });
        };
        const auto readyAfterTime = [&] {
            bool timed = false;
            bool ready = false;
            for (const MsgFrame_c& f : run.received) {
                timed = timed || f.type == FrameTimeMsg::kType;
                ready = timed && f.type == StatusTextMsg::kType &&
                        StatusTextMsg::From(f).text == "Ready";
            }
            return ready;
        };
        ASSERT_TRUE(run.Pump(readyAfterTime, 30000)) << "no frame time, or no Ready after it";
        time = FrameTimeMsg::From(*frameTime()).time;

        // The panel shows the frame's time in the zone given, named as given.
        const PanelTime shown{gui::TextOf(panel->Find<gui::TextBox>("DateTextBox")),
                              gui::TextOf(panel->Find<gui::TextBox>("TimeTextBox"))};
        const PanelTime expected = PanelText(FieldsAt(time, kZoneSeconds), "EST");
        EXPECT_EQ(shown.date, expected.date);
        EXPECT_EQ(shown.time, expected.time);
        EXPECT_EQ(panel->ZoneName(), "EST");
        EXPECT_EQ(panel->ZoneOffset(), kZoneSeconds);

        // The picture's date and time are the panel's.
        Annotate(run, "{date} {time}");
        const QImage drawn = SteadyGraphicsWindowPicture(run.File("drawn.png"));
        Annotate(run, PictureText(shown));
        const QImage typed = SteadyGraphicsWindowPicture(run.File("typed.png"));
        Annotate(run, PictureText(PanelText(FieldsAt(time, 0), "GMT")));
        const QImage inGmt = SteadyGraphicsWindowPicture(run.File("gmt.png"));
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(DifferingPixels(drawn, typed), 0) << PictureText(shown);
        EXPECT_GT(DifferingPixels(drawn, inGmt), 0) << "the annotation shows no time";
        if (keep && *keep) {
            std::filesystem::create_directories(keep);
            const std::string name = std::string(keep) + "/panel_zone_" + moment.moment;
            drawn.save(QString::fromStdString(name + "_picture.png"));
            panel->grab().save(QString::fromStdString(name + "_panel.png"));
        }
    }
    delete panel;
}

} // namespace
