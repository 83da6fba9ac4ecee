// The setters that change a setting everywhere: the commands they send and the windows they
// reach.

#include "front_end_fakes.h"

#include "core/front_end_settings.h"

#include "testing/gui_application.h"

#include <gtest/gtest.h>

namespace {

// Records what the setters send and what they call on a fake control panel, then compares both
// lists in order. The fixture keeps a copy of the global TimeZoneSetting and puts it back
// afterwards, because SetTimeZone overwrites it and the change would otherwise reach later tests
// in the same process.
class SettingSetters : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        saved_ = TimeZoneSetting;
    }
    void TearDown() override { TimeZoneSetting = saved_; }

private:
    TimeZoneSetting_t saved_;
};

TEST_F(SettingSetters, SettersSendTheirCommands) {
    FakeControlPanel panel;
    CommandWatch watch;
    SetTimeZone(0, "CST-6");
    // A null zone is stored and sent as an empty text, while the fake panel notes it as "(none)".
    SetTimeZone(1, nullptr);
    SetSignificantDigits(6);
    SetInitialZStretch(2.5f);
    // The direction's sign picks the panel call, and none of the three sends a command.
    SetAnimationDirection(1);
    SetAnimationDirection(-1);
    SetAnimationDirection(0);
    ASSERT_EQ(watch.Types(),
              (KindsOf<TimeZoneCmd, TimeZoneCmd, SignificantDigitsCmd, VerticalStretchCmd>()));
    EXPECT_EQ(watch.Sent<TimeZoneCmd>(0), (TimeZoneCmd{.mode = 0, .zone = "CST-6"}));
    EXPECT_EQ(watch.Sent<TimeZoneCmd>(1), (TimeZoneCmd{.mode = 1, .zone = ""}));
    EXPECT_EQ(TimeZoneSetting.kind, kTimeZoneOfMachine);
    EXPECT_EQ(TimeZoneSetting.text, "");
    EXPECT_EQ(watch.Sent<SignificantDigitsCmd>(2), (SignificantDigitsCmd{.digits = 6, .query = 0}))
        << "not a query";
    EXPECT_FLOAT_EQ(watch.Sent<VerticalStretchCmd>(3).stretch, 2.5f);
    const std::vector<std::string> expected = {"ApplyTimeZone 0 CST-6", "ApplyTimeZone 1 (none)",
                                               "AnimateForward", "AnimateBackward",
                                               "StopAnimation"};
    EXPECT_EQ(panel.calls, expected);
}

TEST_F(SettingSetters, TheMenusSwitchesNeedTheMenu) {
    CommandWatch watch;
    // No menu is set up in this test, so both setters have to return without sending.
    SetShowBounds(1);
    SetModelSync(1);
    EXPECT_TRUE(watch.commands.empty());
}

} // namespace
