/*
 * Drives the control panel by mouse events, clicks and direct calls, and checks the commands it
 * packs and what it shows. The fixture loads the dial pictures, resets the global time zone
 * setting, makes the panel and then starts the log. Input from the user must become commands: dial
 * values turn into angles, slider positions into translations, button clicks into animation, step
 * and rotation states. A view from the server must move the dials and sliders without sending
 * anything. The timing tests hold or wait in real time and allow timers to fire up to a tenth
 * early.
 */
#include "command_log.h"
#include "controls/button_pictures.h"
#include "controls/control_panel.h"
#include "core/front_end_settings.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using controls_test::CommandLog;
using controls_test::MainArchive;

class ControlPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
        // The setting is global, so a zone chosen by one test would otherwise carry over into the
        // next.
        TimeZoneSetting = TimeZoneSetting_t{};
        ControlPanelWindow* made = ControlPanelCreate(nullptr, MainArchive());
        panel = dynamic_cast<ControlPanelDialog*>(made);
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->Loaded(), 1);
        // The panel is registered as the current one while it lives; TearDown checks that deleting
        // it ends this.
        ASSERT_EQ(ControlPanel(), made);
        log = std::make_unique<CommandLog>();
    }
    void TearDown() override {
        log.reset();
        delete panel;
        EXPECT_EQ(ControlPanel(), nullptr);
    }
    std::string Text(const char* name) const {
        return gui::TextOf(panel->Find<gui::TextBox>(name));
    }
    QToolButton* Button(const char* name) const { return panel->Find<gui::BitmapButton>(name); }
    // A point on the dial at an angle clockwise from 12 o'clock. The dial is 81 pixels wide, so
    // its centre is (40, 40), and y grows downwards: At(30, 0) is (40, 10) and At(30, 90) is (70,
    // 40).
    static QPoint At(double radius, double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return QPoint(static_cast<int>(std::lround(40 + radius * std::sin(a))),
                      static_cast<int>(std::lround(40 - radius * std::cos(a))));
    }
    // A move has no button that caused it, but reports the left one as held, which makes it a
    // drag. sendEvent delivers it before returning, so the dial has handled it when the test goes
    // on.
    static void Move(QWidget* widget, QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), widget->mapToGlobal(QPointF(p)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    ControlPanelDialog* panel = nullptr;
    std::unique_ptr<CommandLog> log;
};

TEST_F(ControlPanelTest, StartsStoppedAtTheEpochInGmt) {
    EXPECT_EQ(panel->windowTitle().toStdString(), "quor3D Controls");
    EXPECT_EQ(Text("DateTextBox"), "Jan. 1, 1970");
    EXPECT_EQ(Text("TimeTextBox"), "00:00:00 GMT");
    EXPECT_EQ(AnimationState(), kAnimationStopped);
    EXPECT_EQ(ShownButtonPicture(Button("StopButton")), 1);
    EXPECT_EQ(ShownButtonPicture(Button("AnimateForwardButton")), 0);
    EXPECT_TRUE(Button("StepForwardButton")->isEnabled());
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_NE(panel->Dial(axis), nullptr);
        EXPECT_EQ(panel->Dial(axis)->GetValue(), 0);
        EXPECT_EQ(panel->Dial(axis)->size(), QSize(81, 81));
        ASSERT_NE(panel->Slider(axis), nullptr);
        EXPECT_EQ(panel->Slider(axis)->value(), 5000);
    }
    // The dials sit where their placeholders were, which hide.
    QWidget* place = panel->Find<QWidget>("XRotateDial");
    ASSERT_NE(place, nullptr);
    // Asked relative to the panel, because the panel itself need not be on the screen, and
    // isVisible would then be false for a widget in it that is not hidden too.
    EXPECT_FALSE(place->isVisibleTo(panel));
    EXPECT_EQ(panel->Dial(0)->pos(), place->pos());
    EXPECT_TRUE(log->Frames().empty()) << "making the panel sends nothing";
}

TEST_F(ControlPanelTest, DialValuesBecomeRotationCommands) {
    // Turning the X dial by dragging its thumb from 12 to 3 o'clock: 9000 hundredths of a degree
    // clockwise, which the server takes as 270 degrees about "x".
    VDial* dial = panel->Dial(0);
    QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, At(30, 0));
    Move(dial, At(30, 45));
    Move(dial, At(30, 90));
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, At(30, 90));
    EXPECT_EQ(dial->GetValue(), 9000);
    const std::vector<QJsonObject> rotations = log->Decoded(RotateCmd::kType);
    ASSERT_FALSE(rotations.empty());
    EXPECT_DOUBLE_EQ(rotations.back()["angle"].toDouble(), 270.0);
    EXPECT_EQ(rotations.back()["axis"].toString(), "x");

    log->Clear();
    // The angle is 360 less the dial's whole degrees: 35999 is cut to 359 and gives 1, 150 is cut
    // to 1 and gives 359. Zero gives 0, not 360.
    const struct {
        int axis;
        int value;
        double angle;
        const char* letter;
    } cases[] = {{0, 0, 0.0, "x"},
                 {1, 9000, 270.0, "y"},
                 {2, 27000, 90.0, "z"},
                 {0, 35999, 1.0, "x"},
                 {1, 150, 359.0, "y"}};
    for (const auto& c : cases)
        panel->SendRotation(c.axis, c.value);
    const std::vector<QJsonObject> sent = log->Decoded(RotateCmd::kType);
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_DOUBLE_EQ(sent[i]["angle"].toDouble(), cases[i].angle) << cases[i].value;
        EXPECT_EQ(sent[i]["axis"].toString().toStdString(), cases[i].letter);
    }
}

TEST_F(ControlPanelTest, SliderPositionsBecomeTranslationCommands) {
    // Offsets from the middle position 5000 are scaled per axis. For X and Y a full 5000 steps are
    // 750, with the sign turned round for Y; for Z they are 5000.
    const struct {
        int axis;
        int position;
        double value;
    } cases[] = {{0, 10000, 750}, {0, 5000, 0}, {1, 10000, -750}, {2, 0, -5000}, {0, 0, -750}};
    for (const auto& c : cases) {
        log->Clear();
        // Setting a slider to the value it has signals nothing, so it is first moved elsewhere: to
        // 4990 when the case is 5000, else to 5000. The command this may cause is cleared before
        // the step that counts.
        panel->Slider(c.axis)->setValue(5000 == c.position ? 4990 : 5000);
        log->Clear();
        panel->Slider(c.axis)->setValue(c.position);
        const std::vector<QJsonObject> sent = log->Decoded(TranslateCmd::kType);
        ASSERT_EQ(sent.size(), 1u) << c.axis << " " << c.position;
        const QJsonArray flags = sent[0]["flags"].toArray();
        const QJsonArray moved = sent[0]["translation"].toArray();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(flags[axis].toInt(), axis == c.axis ? 1 : 0);
            EXPECT_DOUBLE_EQ(moved[axis].toDouble(), axis == c.axis ? c.value : 0.0);
        }
    }
}

TEST_F(ControlPanelTest, SliderMappingCoversTheRanges) {
    TransScrollBar_c* x = panel->Slider(0);
    TransScrollBar_c* z = panel->Slider(2);
    EXPECT_EQ(x->minimum(), 0);
    EXPECT_EQ(x->maximum(), 10000);
    EXPECT_EQ(x->singleStep(), 10);
    EXPECT_EQ(x->pageStep(), 100);
    EXPECT_DOUBLE_EQ(x->Scale(), 15.0);
    EXPECT_DOUBLE_EQ(z->Scale(), 100.0);
    // Values are hundredths of the translation sent: (10000 - 5000) * 15 = 75000, which goes out
    // as 750 in the test above.
    EXPECT_EQ(x->ValueAt(10000), 75000);
    EXPECT_EQ(z->ValueAt(0), -500000);
    EXPECT_EQ(x->PositionOf(0), 5000);
}

TEST_F(ControlPanelTest, QuickClickSendsOnlyTheEndOfInteraction) {
    // The centre switches the dial's mode: no value, and released within 200 ms no interaction.
    VDial* dial = panel->Dial(0);
    QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    // Time passing is what is tested: past the 200 ms, no interaction begins.
    QTest::qWait(300);
    const QJsonArray sent = log->Decoded();
    ASSERT_EQ(sent.size(), 2);
    // Release sends both ending commands, the flag before the switch, although interactive mode
    // was not entered.
    EXPECT_EQ(sent[0].toObject()["type"].toInt(), ModeFlagCmd::kType);
    EXPECT_EQ(sent[0].toObject()["flag"].toInt(), 0);
    EXPECT_EQ(sent[1].toObject()["type"].toInt(), DisplaySwitchOffCmd::kType);
    EXPECT_EQ(sent[1].toObject()["index"].toInt(), kSwitchSimpleDrawing);
    EXPECT_FALSE(panel->InteractiveMode());
}

TEST_F(ControlPanelTest, HoldingADialOrSliderEntersInteractiveModeAfter200Ms) {
    VDial* dial = panel->Dial(1);
    // Started before the press, so the measured time is not shorter than the hold itself. The
    // bound of 180 leaves a tenth of the 200 ms for a timer that fires early.
    QElapsedTimer held;
    held.start();
    QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, At(30, 0));
    // Time passing is what is tested: not before the 200 ms.
    QTest::qWait(100);
    EXPECT_FALSE(panel->InteractiveMode());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->InteractiveMode(); }, 20000));
    EXPECT_GE(held.elapsed(), 180);
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, At(30, 0));
    EXPECT_FALSE(panel->InteractiveMode());
    // Commands are kept with their flag or switch index; others, such as rotations from the press,
    // are left out so the sequence can be compared whole.
    std::vector<std::pair<int, int>> sent;
    for (const QJsonValue& value : log->Decoded()) {
        const QJsonObject command = value.toObject();
        const int type = command["type"].toInt();
        if (type == ModeFlagCmd::kType)
            sent.push_back({type, command["flag"].toInt()});
        else if (type == DisplaySwitchOnCmd::kType || type == DisplaySwitchOffCmd::kType)
            sent.push_back({type, command["index"].toInt()});
    }
    const std::vector<std::pair<int, int>> expected = {
        {ModeFlagCmd::kType, 1},
        {DisplaySwitchOnCmd::kType, kSwitchSimpleDrawing},
        {ModeFlagCmd::kType, 0},
        {DisplaySwitchOffCmd::kType, kSwitchSimpleDrawing}};
    EXPECT_EQ(sent, expected);

    // The sliders do the same.
    log->Clear();
    TransScrollBar_c* slider = panel->Slider(2);
    held.start();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->InteractiveMode(); }, 20000));
    EXPECT_GE(held.elapsed(), 180);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_FALSE(panel->InteractiveMode());
    // A press on the slider may also move it and send translations, so the switch-on is just
    // looked for, while the switch-off must be last.
    const std::vector<int32_t> types = log->Types();
    EXPECT_NE(std::find(types.begin(), types.end(), DisplaySwitchOnCmd::kType), types.end());
    EXPECT_EQ(types.back(), DisplaySwitchOffCmd::kType);
}

TEST_F(ControlPanelTest, AnimationButtonsSendEachStateOnce) {
    QToolButton* forward = Button("AnimateForwardButton");
    forward->click();
    forward->click();
    EXPECT_EQ(AnimationState(), kAnimateForward);
    EXPECT_FALSE(Button("StepForwardButton")->isEnabled());
    EXPECT_FALSE(Button("StepBackButton")->isEnabled());
    EXPECT_EQ(ShownButtonPicture(forward), 1);
    EXPECT_EQ(ShownButtonPicture(Button("StopButton")), 0);
    // The server's echo of the running state changes nothing.
    SetAnimationFromServer(1);
    // A number that is no animation state must do nothing either; a command sent for it would
    // upset the counts below.
    SetAnimationFromServer(7);
    Button("AnimateBackButton")->click();
    Button("StopButton")->click();
    EXPECT_TRUE(Button("StepForwardButton")->isEnabled());
    const std::vector<QJsonObject> sent = log->Decoded(AnimationStateCmd::kType);
    // Forward, backward and stop: the second click on forward sent nothing, and going backward
    // needs no stop between.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["state"].toInt(), kAnimateForward);
    EXPECT_EQ(sent[1]["state"].toInt(), kAnimateBackward);
    EXPECT_EQ(sent[2]["state"].toInt(), kAnimationStopped);
    EXPECT_EQ(log->Frames().size(), 3u);
    // The server starting the animation shows it.
    SetAnimationFromServer(0);
    // From the server, 0 means backward and 1 forward.
    EXPECT_EQ(AnimationState(), kAnimateBackward);
    EXPECT_EQ(ShownButtonPicture(Button("AnimateBackButton")), 1);
}

TEST_F(ControlPanelTest, StepButtonsStepAndShowStopAgainAfter500Ms) {
    QElapsedTimer shown;
    shown.start();
    Button("StepForwardButton")->click();
    EXPECT_EQ(ShownButtonPicture(Button("StepForwardButton")), 1);
    EXPECT_EQ(ShownButtonPicture(Button("StopButton")), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ShownButtonPicture(Button("StopButton")) == 1; }, 20000));
    // Timers may fire a little early; never sooner than 90 % of their time.
    EXPECT_GE(shown.elapsed(), 450);
    EXPECT_EQ(ShownButtonPicture(Button("StepForwardButton")), 0);
    EXPECT_EQ(ShownButtonPicture(Button("StopButton")), 1);
    Button("StepBackButton")->click();
    Button("FrameResetButton")->click();
    const std::vector<QJsonObject> steps = log->Decoded(FrameStepCmd::kType);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0]["kind"].toInt(), kStepForward);
    EXPECT_EQ(steps[1]["kind"].toInt(), kStepBackward);
    EXPECT_EQ(steps[2]["kind"].toInt(), kStepFirst);
}

TEST_F(ControlPanelTest, AutomaticRotationSendsAllThreeStates) {
    Button("XAutoClockwiseButton")->click();
    EXPECT_EQ(ShownButtonPicture(Button("XAutoClockwiseButton")), 1);
    Button("YAutoCounterButton")->click();
    EXPECT_EQ(ShownButtonPicture(Button("YAutoCounterButton")), 1);
    panel->Find<gui::PushButton>("XAutoStopButton")->click();
    EXPECT_EQ(ShownButtonPicture(Button("XAutoClockwiseButton")), 0);
    const std::vector<QJsonObject> sent = log->Decoded(AutoRotationCmd::kType);
    ASSERT_EQ(sent.size(), 3u);
    // The command carries all three axes, so a change to one must repeat the others: X still turns
    // backward when Y starts, and Y goes on when X stops.
    const int expected[3][3] = {{kRotateBackward, kRotationStill, kRotationStill},
                                {kRotateBackward, kRotateForward, kRotationStill},
                                {kRotationStill, kRotateForward, kRotationStill}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i]["x"].toInt(), expected[i][0]) << i;
        EXPECT_EQ(sent[i]["y"].toInt(), expected[i][1]) << i;
        EXPECT_EQ(sent[i]["z"].toInt(), expected[i][2]) << i;
    }
}

TEST_F(ControlPanelTest, ServerViewSetsDialsAndSlidersWithoutSending) {
    // The dial runs against the server's angle: 360 - 90 = 270 degrees, so 27000. 450 first loses
    // a whole turn and gives the same; -360 ends on 35999, the top of the dial, not on 0.
    const struct {
        float rotation;
        int dial;
    } cases[] = {{90, 27000}, {-90, 9000}, {0, 0}, {-360, 35999}, {450, 27000}};
    for (const auto& c : cases) {
        panel->SetView(0, 0, 0, c.rotation, 0, 0);
        EXPECT_EQ(panel->Dial(0)->GetValue(), c.dial) << c.rotation;
    }
    panel->SetView(750, 750, -5000, 0, 0, 0);
    EXPECT_EQ(panel->Slider(0)->value(), 10000);
    // Y is mirrored, so +750 puts its slider at 0 where X goes to 10000.
    EXPECT_EQ(panel->Slider(1)->value(), 0);
    EXPECT_EQ(panel->Slider(2)->value(), 0);
    EXPECT_TRUE(log->Frames().empty());

    // Home puts everything back at zero and asks the server for the home view only.
    Button("HomeViewButton")->click();
    EXPECT_EQ(panel->Slider(0)->value(), 5000);
    EXPECT_EQ(panel->Dial(0)->GetValue(), 0);
    // The resets of dials and sliders send nothing themselves; the home view is the sole command.
    EXPECT_EQ(log->Types(), KindsOf<HomeViewCmd>());
}

TEST_F(ControlPanelTest, ServerViewOfAnySizeOrNoNumberKeepsThePanelWorking) {
    // Angles of any size are brought into one turn at once; a value that is no number leaves its
    // dial or slider as it was.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Dial values start at 0, so -1 is free to mean that just the range is checked. At 1e17
    // neighbouring floats lie about 8.6e9 apart, far more than a turn, so no one angle can be
    // expected.
    constexpr int kAnyPlace = -1;
    const struct {
        float rotation;
        int dial;
    } cases[] = {{-720, 35999},         {-7290, 9000},        {1.0e17f, kAnyPlace},
                 {-1.0e17f, kAnyPlace}, {2.8e23f, kAnyPlace}, {-3.4e38f, kAnyPlace},
                 {nan, 9000},           {inf, 9000},          {-inf, 9000}};
    for (const auto& c : cases) {
        // Puts the dials at 9000 first, so a value that is no number can be seen to leave them
        // there.
        panel->SetView(0, 0, 0, -90, -90, -90);
        panel->SetView(0, 0, 0, c.rotation, c.rotation, c.rotation);
        for (int axis = 0; axis < 3; ++axis) {
            const int value = panel->Dial(axis)->GetValue();
            if (c.dial != kAnyPlace) {
                EXPECT_EQ(value, c.dial) << c.rotation;
            }
            EXPECT_GE(value, 0) << c.rotation;
            EXPECT_LT(value, 36000) << c.rotation;
        }
    }
    // Translations beyond the sliders' ranges put them at their ends.
    panel->SetView(1.0e30f, -1.0e30f, -inf, 0, 0, 0);
    EXPECT_EQ(panel->Slider(0)->value(), panel->Slider(0)->maximum());
    EXPECT_EQ(panel->Slider(1)->value(), panel->Slider(1)->maximum());
    // Minus infinity counts as no number: the slider keeps the middle, where the calls above left
    // it, while the finite -3.4e38 below goes to the end.
    EXPECT_EQ(panel->Slider(2)->value(), 5000);
    panel->SetView(nan, nan, -3.4e38f, 0, 0, 0);
    EXPECT_EQ(panel->Slider(0)->value(), panel->Slider(0)->maximum());
    EXPECT_EQ(panel->Slider(2)->value(), panel->Slider(2)->minimum());
    EXPECT_TRUE(log->Frames().empty());
}

TEST_F(ControlPanelTest, StatusTextsReplaceTheTimeUntilReady) {
    panel->ShowStatus("Loading");
    EXPECT_EQ(Text("TimeTextBox"), "Loading");
    EXPECT_EQ(Text("DateTextBox"), " ");
    panel->ShowStatus("Ready");
    EXPECT_EQ(Text("DateTextBox"), "Jan. 1, 1970");
    EXPECT_EQ(Text("TimeTextBox"), "00:00:00 GMT");
}

TEST_F(ControlPanelTest, FrameTimesShowInTheirZone) {
    // Seconds are truncated.
    panel->SetFrameTime(86399.9);
    panel->ApplyTimeZone(0, nullptr);
    // 86399.9 is cut to 86399, the last second of the day; rounding would show Jan. 2.
    EXPECT_EQ(Text("DateTextBox"), "Jan. 1, 1970");
    EXPECT_EQ(Text("TimeTextBox"), "23:59:59 GMT");
    // A zone text of three letters and hours holds through the next frame times and statuses,
    // which apply the zone again without a text, until another text is given.
    panel->SetFrameTime(0);
    // The sign is the offset from GMT, the reverse of the POSIX form: midnight less five hours is
    // 19:00 on the day before.
    panel->ApplyTimeZone(0, "EST-5");
    EXPECT_EQ(Text("DateTextBox"), "Dec. 31, 1969");
    EXPECT_EQ(Text("TimeTextBox"), "19:00:00 EST");
    panel->SetFrameTime(3600);
    panel->ApplyTimeZone(TimeZoneSetting.kind, nullptr);
    EXPECT_EQ(Text("TimeTextBox"), "20:00:00 EST");
    panel->ShowStatus("Loading");
    panel->ShowStatus("Ready");
    EXPECT_EQ(Text("DateTextBox"), "Dec. 31, 1969");
    EXPECT_EQ(Text("TimeTextBox"), "20:00:00 EST");
    // An empty text is the zone of none: GMT, again kept.
    panel->ApplyTimeZone(0, "");
    panel->ApplyTimeZone(0, nullptr);
    EXPECT_EQ(Text("TimeTextBox"), "01:00:00 GMT");
    // The machine's zone, with daylight time at the frame time.
    quor_test::ScopedTimeZone zone;
    // A POSIX rule, so the result does not hang on the machine: five hours behind GMT, and four
    // from the second Sunday of March to the first of November. July then gives 16 - 4 = 12 EDT,
    // January 16 - 5 = 11 EST.
    quor_test::ScopedTimeZone::use("EST5EDT,M3.2.0,M11.1.0");
    panel->SetFrameTime(994003200); // 2001-07-01 16:00 GMT
    panel->ApplyTimeZone(1, nullptr);
    EXPECT_EQ(Text("DateTextBox"), "July 1, 2001");
    EXPECT_EQ(Text("TimeTextBox"), "12:00:00 EDT");
    panel->SetFrameTime(978364800); // 2001-01-01 16:00 GMT
    panel->ApplyTimeZone(1, nullptr);
    EXPECT_EQ(Text("TimeTextBox"), "11:00:00 EST");
    EXPECT_EQ(TimeZoneSetting.kind, kTimeZoneOfMachine);
}

TEST(ControlPanel, MissingLayoutLeavesAnEmptyPanelThatTakesMessages) {
    testing_support::GuiApplication();
    ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
    // Made directly and not by ControlPanelCreate. With the layout missing there are no dials or
    // sliders, so the calls below must get by without them.
    ControlPanelDialog panel(nullptr, "/nonexistent/NT1280.vrf");
    EXPECT_EQ(panel.Loaded(), 0);
    panel.SetView(1, 2, 3, 4, 5, 6);
    panel.ShowStatus("Busy");
    panel.SetFrameTime(10);
    panel.ApplyTimeZone(0, nullptr);
    panel.AnimateForward();
    panel.StopAnimation();
    EXPECT_EQ(panel.Dial(0), nullptr);
    EXPECT_EQ(panel.Slider(0), nullptr);
}

} // namespace
