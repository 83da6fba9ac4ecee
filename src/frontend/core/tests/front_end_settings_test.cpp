// The setters that change a setting everywhere: the commands they send and the windows they
// reach.

#include "front_end_fakes.h"

#include "core/front_end_settings.h"

#include "link/message_records.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

namespace {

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
    SetTimeZone(1, nullptr);
    SetSignificantDigits(6);
    SetInitialZStretch(2.5f);
    SetAnimationDirection(1);
    SetAnimationDirection(-1);
    SetAnimationDirection(0);
    ASSERT_EQ(watch.Types(), (std::vector<int>{68, 68, 65, 76}));
    EXPECT_EQ(watch.commands[0].frame.Int32At(0), 0);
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

TEST_F(SettingSetters, TheMenusSwitchesNeedTheMenu) {
    CommandWatch watch;
    SetShowBounds(1);
    SetModelSync(1);
    EXPECT_TRUE(watch.commands.empty());
}

} // namespace
