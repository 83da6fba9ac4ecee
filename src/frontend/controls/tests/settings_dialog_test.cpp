/*
 * Drives the settings dialogs from both sides: values are put into the controls and Apply is
 * called, or back-messages are dispatched as if the server had sent them. The outcome is read from
 * the commands caught by CommandLog, the popups caught by PopupLog and the global
 * FrontEndSettings. The dialogs, the start-up configuration and the back-messages share that
 * global, so both fixtures reset it before and after a test. A dialog that has to hear from the
 * server is made through Dialogs().Make; the others are plain local objects.
 */
#include "command_log.h"
#include "controls/controls_unit.h"
#include "controls/settings_dialog.h"
#include "core/front_end_settings.h"
#include "core/front_end_windows.h"
#include "core/server_link.h"
#include "core/startup_config.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using controls_test::CommandLog;
using controls_test::MainArchive;
using controls_test::PopupLog;

// The settings dialogs the controls unit keeps: the ones the back-messages reach.
SettingsDialogs& Dialogs() {
    return TheControlsUnit().settings;
}

// Keeps one SettingsDialog registered with the controls unit for the length of a test, so that
// Apply and the server's messages work on the same object.
class SettingsTest : public ::testing::Test {
protected:
    // The settings are reset before the dialog is made, so it starts from the defaults whatever
    // the last test left. The log comes last and holds only what the test itself causes to be
    // sent.
    void SetUp() override {
        testing_support::GuiApplication();
        FrontEndSettings = FrontEndSettings_t{};
        dialog = Dialogs().Make<SettingsDialog>(nullptr, MainArchive());
        ASSERT_EQ(dialog->Loaded(), 1);
        ASSERT_EQ(Dialogs().Settings(), dialog);
        log = std::make_unique<CommandLog>();
    }
    // Runs even when an ASSERT in SetUp has failed; the log and the dialog may then still be null,
    // which reset and delete accept. Deleting the dialog must also take it out of the unit, or
    // later back-messages would reach a dead object.
    void TearDown() override {
        log.reset();
        delete dialog;
        EXPECT_EQ(Dialogs().Settings(), nullptr);
        FrontEndSettings = FrontEndSettings_t{};
    }
    gui::EditLine* Line(const char* name) const { return dialog->Find<gui::EditLine>(name); }
    gui::CheckBox* Box(const char* name) const { return dialog->Find<gui::CheckBox>(name); }
    gui::RadioButton* Radio(const char* name) const { return dialog->Find<gui::RadioButton>(name); }
    // The interval of the one animation command sent since the log was last cleared. A function
    // that returns a value cannot use ASSERT, so an empty log is answered with -1, which no case
    // expects, instead of reading past the end.
    double Interval() const {
        const std::vector<QJsonObject> sent = log->Decoded(AnimationIntervalCmd::kType);
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? -1 : sent[0]["interval"].toDouble();
    }

    SettingsDialog* dialog = nullptr;
    std::unique_ptr<CommandLog> log;
};

// Raise fills the controls from FrontEndSettings; the stretch of 1 is the default, as the test
// leaves it alone. The blanks around the numbers are part of the texts and have to match.
TEST_F(SettingsTest, RaiseShowsTheStoredSettings) {
    FrontEndSettings.lineWidth = 3;
    FrontEndSettings.significantDigits = 7;
    FrontEndSettings.animationSpeed = 2.5f;
    dialog->Raise();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::TextBox>("WidthTextBox")), "Graphics Line Width = 3 ");
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::TextBox>("SigDigTextBox")), "Significant Digits: 7 ");
    EXPECT_EQ(dialog->Find<gui::ScrollBar>("SigDigScrollBar")->value(), 7);
    EXPECT_EQ(dialog->Find<gui::ScrollBar>("WidthScrollBar")->maximum(), 10);
    EXPECT_EQ(gui::TextOf(Line("AnimationEditLine")), " 2.5 ");
    EXPECT_EQ(gui::TextOf(Line("VerticalStretchEditBox")), " 1 ");
    // The bars rewrite their texts while they move; Apply takes the value.
    dialog->Find<gui::ScrollBar>("WidthScrollBar")->setValue(9);
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::TextBox>("WidthTextBox")), "Graphics Line Width = 9 ");
    EXPECT_EQ(FrontEndSettings.lineWidth, 3);
    EXPECT_TRUE(log->Frames().empty());
}

// Apply sends the commands in a fixed order, and the indexes into the decoded array below rely on
// it. The two display switches come last: the unticked bounds box sends an off command, the ticked
// invert box an on command.
TEST_F(SettingsTest, ApplySendsEverySettingInOrder) {
    dialog->Raise();
    dialog->Find<gui::ScrollBar>("WidthScrollBar")->setValue(4);
    dialog->Find<gui::ScrollBar>("SigDigScrollBar")->setValue(6);
    Line("AnimationEditLine")->setText("4");
    Line("VerticalStretchEditBox")->setText(" 2.5 ");
    Box("BackgroundCheckBox")->setChecked(true);
    Box("ScalingCheckBox")->setChecked(true);
    Box("ModelSyncCheckBox")->setChecked(true);
    Box("DataBoundsCheckBox")->setChecked(false);
    Box("InvertCheckBox")->setChecked(true);
    EXPECT_EQ(dialog->Apply(), 1);
    EXPECT_EQ(log->Types(), (KindsOf<LineWidthCmd, SignificantDigitsCmd, AnimationIntervalCmd,
                                     VerticalStretchCmd, SwapColorsCmd, ObjectScalingCmd,
                                     ModelSyncCmd, DisplaySwitchOffCmd, DisplaySwitchOnCmd>()));
    const QJsonArray sent = log->Decoded();
    EXPECT_EQ(sent[0].toObject()["width"].toInt(), 4);
    EXPECT_EQ(sent[1].toObject()["digits"].toInt(), 6);
    EXPECT_EQ(sent[1].toObject()["query"].toInt(), 0);
    // The field holds a speed but the command carries its reciprocal: 4 becomes 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(sent[2].toObject()["interval"].toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(sent[3].toObject()["stretch"].toDouble(), 2.5);
    // The scaling box works the other way round from the rest: ticked, it sends 0.
    EXPECT_EQ(sent[5].toObject()["scaling"].toInt(), 0);
    EXPECT_EQ(sent[6].toObject()["on"].toInt(), 1);
    EXPECT_EQ(sent[7].toObject()["index"].toInt(), kSwitchBoundsBoxes);
    EXPECT_EQ(sent[8].toObject()["index"].toInt(), kSwitchInvert);
    EXPECT_EQ(FrontEndSettings.lineWidth, 4);
    EXPECT_EQ(FrontEndSettings.significantDigits, 6);
    EXPECT_FLOAT_EQ(FrontEndSettings.animationSpeed, 4.0f);
    EXPECT_FLOAT_EQ(FrontEndSettings.zStretch, 2.5f);
    // The background is a toggle: unchanged, it is not sent again.
    log->Clear();
    // Nothing was changed since the first Apply, which sent the colour swap in fifth place. Only
    // type 66 is counted, so the other settings are free to go out again.
    dialog->Apply();
    const std::vector<int32_t> types = log->Types();
    EXPECT_EQ(std::count(types.begin(), types.end(), 66), 0);
}

// A speed above 0 is sent as 1 / speed, while 0 has no reciprocal and is sent as the interval 0.
// Empty or blank text keeps the stored speed and still sends its interval. The last two rows
// therefore expect the 4 left by the second, and the order of the rows matters.
TEST_F(SettingsTest, AnimationSpeedsBecomeIntervals) {
    const struct {
        const char* typed;
        float stored;
        double interval;
    } cases[] = {{"0", 0.0f, 0.0}, {"4", 4.0f, 0.25}, {"", 4.0f, 0.25}, {"   ", 4.0f, 0.25}};
    for (const auto& c : cases) {
        Line("AnimationEditLine")->setText(c.typed);
        log->Clear();
        EXPECT_EQ(dialog->Apply(), 1);
        EXPECT_FLOAT_EQ(FrontEndSettings.animationSpeed, c.stored) << c.typed;
        EXPECT_DOUBLE_EQ(Interval(), c.interval) << c.typed;
    }
}

// The fields are checked before anything is sent. In the second attempt the speed is good and only
// the stretch is wrong (a comma is not taken as a decimal point), yet the log stays empty: one bad
// field holds back the commands of the good ones too.
TEST_F(SettingsTest, TextThatIsNotANumberSendsNothing) {
    PopupLog popups;
    Line("AnimationEditLine")->setText("fast");
    EXPECT_EQ(dialog->ApplyPressed(), 0);
    Line("AnimationEditLine")->setText("5");
    Line("VerticalStretchEditBox")->setText("2,5");
    EXPECT_EQ(dialog->ApplyPressed(), 0);
    EXPECT_TRUE(log->Frames().empty());
    EXPECT_EQ(popups.Flattened(),
              (std::vector<std::string>{"The animation speed must be a number",
                                        "The vertical stretch must be a number"}));
    EXPECT_FLOAT_EQ(FrontEndSettings.animationSpeed, 5.0f);
}

// SetTransparencyMode decides whether the alpha button can be used. Mode 1 enables it and starts
// with the other button checked; mode 2 disables it again and also takes away the check the user
// had given it.
TEST_F(SettingsTest, TransparencyIsSentOnlyWhenTheServerHasIt) {
    EXPECT_FALSE(Radio("AlphaRadioButton")->isEnabled());
    dialog->Apply();
    const std::vector<int32_t> types = log->Types();
    EXPECT_EQ(std::count(types.begin(), types.end(), 74), 0);
    Dialogs().SetTransparencyMode(1);
    EXPECT_TRUE(Radio("AlphaRadioButton")->isEnabled());
    EXPECT_TRUE(Radio("SDoorRadioButton")->isChecked());
    // The two buttons exclude each other, so choosing alpha unchecks the other one, and the next
    // Apply sends TwoPassCmd with 0.
    Radio("AlphaRadioButton")->click();
    EXPECT_FALSE(Radio("SDoorRadioButton")->isChecked());
    log->Clear();
    dialog->Apply();
    const std::vector<QJsonObject> sent = log->Decoded(TwoPassCmd::kType);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["on"].toInt(), 0);
    Dialogs().SetTransparencyMode(2);
    EXPECT_FALSE(Radio("AlphaRadioButton")->isEnabled());
    EXPECT_FALSE(Radio("AlphaRadioButton")->isChecked());
}

// Back-message 15 as the server sends it, through the front end's dispatch.
void ServerSetting(int32_t id, int32_t value) {
    // Only the integer field is filled; floatValue keeps its default. A setting that is read as a
    // float has to go through ServerFloatSetting instead.
    SettingMsg setting;
    setting.settingId = id;
    setting.intValue = value;
    DispatchBackMsg(setting.ToFrame());
}
// The counterpart for settings read from floatValue, used below for ids 0 and 12. Sent through
// ServerSetting, their value would sit in the field that is not read.
void ServerFloatSetting(int32_t id, float value) {
    SettingMsg setting;
    setting.settingId = id;
    setting.floatValue = value;
    DispatchBackMsg(setting.ToFrame());
}

// Each message changes the box or the stored value, and some are answered with the matching
// command. The expected commands follow the order of the messages, so adding one in the middle
// shifts the indexes below.
TEST_F(SettingsTest, ServerSettingsAreStoredShownAndEchoed) {
    // The box is already off when the server says off, so the command expected first does not
    // depend on the message changing the box. Setting a box from code sends nothing by itself.
    Box("DataBoundsCheckBox")->setChecked(false);
    ServerSetting(1, 0);
    EXPECT_FALSE(Box("DataBoundsCheckBox")->isChecked());
    // Scaling is shown inverted here as well: 1 from the server clears the box and 0 ticks it,
    // while the command sent back carries the server's own value.
    ServerSetting(3, 1);
    EXPECT_FALSE(Box("ScalingCheckBox")->isChecked());
    ServerSetting(3, 0);
    EXPECT_TRUE(Box("ScalingCheckBox")->isChecked());
    EXPECT_EQ(FrontEndSettings.scaling, 0);
    ServerSetting(5, 1);
    EXPECT_TRUE(Box("ModelSyncCheckBox")->isChecked());
    ServerSetting(17, 1);
    EXPECT_TRUE(Box("InvertCheckBox")->isChecked());
    ServerSetting(11, 1);
    EXPECT_TRUE(Box("BackgroundCheckBox")->isChecked());
    EXPECT_EQ(FrontEndSettings.background, 1);
    const QJsonArray sent = log->Decoded();
    // Six messages but five commands: setting 11, the background, is stored and shown without a
    // command going back. Setting 3 came twice and accounts for the second and third.
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[0].toObject()["type"].toInt(), DisplaySwitchOffCmd::kType);
    EXPECT_EQ(sent[0].toObject()["index"].toInt(), kSwitchBoundsBoxes);
    EXPECT_EQ(sent[1].toObject()["type"].toInt(), ObjectScalingCmd::kType);
    EXPECT_EQ(sent[1].toObject()["scaling"].toInt(), 1);
    EXPECT_EQ(sent[2].toObject()["scaling"].toInt(), 0);
    EXPECT_EQ(sent[3].toObject()["type"].toInt(), ModelSyncCmd::kType);
    EXPECT_EQ(sent[4].toObject()["type"].toInt(), DisplaySwitchOnCmd::kType);
    EXPECT_EQ(sent[4].toObject()["index"].toInt(), kSwitchInvert);

    // Values that are only stored, two of them floats.
    log->Clear();
    ServerFloatSetting(0, 2.5f);
    ServerSetting(4, 3);
    ServerSetting(6, 9);
    ServerFloatSetting(12, 1.75f);
    // An id that is none of the settings above must leave the stored values as they are and send
    // nothing.
    ServerSetting(99, 1);
    EXPECT_FLOAT_EQ(FrontEndSettings.animationSpeed, 2.5f);
    EXPECT_EQ(FrontEndSettings.lineWidth, 3);
    EXPECT_EQ(FrontEndSettings.significantDigits, 9);
    EXPECT_FLOAT_EQ(FrontEndSettings.zStretch, 1.75f);
    EXPECT_TRUE(log->Frames().empty());
}

// The four single-value dialogs, each with its own layout.
class ValueDialogsTest : public ::testing::Test {
protected:
    // No dialog is kept here because each test makes its own after the settings are reset. Those
    // dialogs are gone when the test body ends, so unlike in SettingsTest the log outlives them.
    void SetUp() override {
        testing_support::GuiApplication();
        FrontEndSettings = FrontEndSettings_t{};
        log = std::make_unique<CommandLog>();
    }
    void TearDown() override {
        log.reset();
        FrontEndSettings = FrontEndSettings_t{};
    }
    std::unique_ptr<CommandLog> log;
};

// The default speed is 5. Empty text keeps it and sends 1 / 5 = 0.2, then 10 sends 0.1, and the
// word is refused with a popup and no command, which leaves two intervals in the log.
TEST_F(ValueDialogsTest, AnimationSpeed) {
    ASpeedDialog dialog(nullptr, MainArchive());
    dialog.Raise();
    auto* line = dialog.Find<gui::EditLine>("ValueEditLine");
    EXPECT_EQ(gui::TextOf(line), " 5 ");
    line->setText("");
    EXPECT_EQ(dialog.Apply(), 1);
    line->setText("10");
    EXPECT_EQ(dialog.Apply(), 1);
    PopupLog popups;
    line->setText("ten");
    EXPECT_EQ(dialog.Apply(), 0);
    const std::vector<QJsonObject> sent = log->Decoded(AnimationIntervalCmd::kType);
    ASSERT_EQ(sent.size(), 2u);
    // 0.2 and 0.1 have no exact binary form, so they are compared as floats. The 0.25 of the other
    // tests is exact and can be compared as a double.
    EXPECT_FLOAT_EQ(static_cast<float>(sent[0]["interval"].toDouble()), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(sent[1]["interval"].toDouble()), 0.1f);
    EXPECT_EQ(popups.Texts().size(), 1u);
}

// A speed whose interval the server would refuse is refused where it is typed, as text that is no
// number is, and the field shows the speed in effect; a speed the server would slow down to the
// longest interval shows the speed of that interval. Both dialogs with a speed field alike.
TEST_F(ValueDialogsTest, SpeedsTheServerWouldRefuseAreRefusedWhereTyped) {
    // Both dialogs are reached through their common base, so one table of cases checks that they
    // treat a speed alike.
    SettingsDialog settings(nullptr, MainArchive());
    ASpeedDialog speed(nullptr, MainArchive());
    const struct {
        ApplyDialog_c* dialog;
        const char* field;
    } dialogs[] = {{&settings, "AnimationEditLine"}, {&speed, "ValueEditLine"}};
    constexpr const char* kRefused =
        "The animation speed must be 0 or a positive number of frames per second";
    // For a refused row the stored speed and the shown text are the 5 set before each case, and
    // the interval column is not read. The reciprocal of 1e-40 is 1e40, above the float limit of
    // about 3.4e38. The reciprocal of 0.001 is 1000, which is cut to 60, so the speed becomes 1 /
    // 60 and shows as 0.0166667.
    const struct {
        const char* typed;
        const char* popup; // null: taken
        float stored;
        const char* shown;
        double interval;
    } cases[] = {
        {"-3", kRefused, 5.0f, " 5 ", 0},
        {"-1e-30", kRefused, 5.0f, " 5 ", 0},
        // Its interval is beyond the largest float.
        {"1e-40", kRefused, 5.0f, " 5 ", 0},
        {"abc", "The animation speed must be a number", 5.0f, " 5 ", 0},
        {"0.001", nullptr, 1.0f / 60.0f, " 0.0166667 ", 60.0},
        {" 4", nullptr, 4.0f, " 4 ", 0.25},
        {"0", nullptr, 0.0f, " 0 ", 0.0},
    };
    for (const auto& d : dialogs) {
        auto* line = d.dialog->Find<gui::EditLine>(d.field);
        ASSERT_NE(line, nullptr) << d.field;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.field) + ": " + c.typed);
            // Speed, log and popups start afresh for each case, so a value or command left by the
            // case before cannot make this one pass.
            FrontEndSettings.animationSpeed = 5.0f;
            log->Clear();
            PopupLog popups;
            line->setText(c.typed);
            EXPECT_EQ(d.dialog->Apply(), c.popup ? 0 : 1);
            EXPECT_FLOAT_EQ(FrontEndSettings.animationSpeed, c.stored);
            // Apply rewrites the field itself, with no Raise in between: typed text with one
            // leading blank comes back with a blank on both sides.
            EXPECT_EQ(gui::TextOf(line), c.shown);
            const std::vector<QJsonObject> sent = log->Decoded(AnimationIntervalCmd::kType);
            if (c.popup) {
                // The whole log is checked, not just the interval commands: the large settings
                // dialog must hold back its other settings as well.
                EXPECT_TRUE(log->Frames().empty());
                EXPECT_EQ(popups.Flattened(), std::vector<std::string>{c.popup});
            } else {
                // Only interval commands are counted here, because a successful Apply of the large
                // dialog sends its other settings too.
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_FLOAT_EQ(static_cast<float>(sent[0]["interval"].toDouble()),
                                static_cast<float>(c.interval));
                EXPECT_TRUE(popups.Texts().empty());
            }
        }
    }
}

// Moving a bar changes the text only; the commands come from Apply. Each dialog adds one, so the
// array holds the width first and the digits second.
TEST_F(ValueDialogsTest, LineWidthAndSignificantDigits) {
    FrontEndSettings.lineWidth = 2;
    LineWidthDialog width(nullptr, MainArchive());
    width.Raise();
    EXPECT_EQ(gui::TextOf(width.Find<gui::TextBox>("WidthTextBox")), "Graphics Line Width = 2 ");
    width.Find<gui::ScrollBar>("WidthScrollBar")->setValue(10);
    EXPECT_EQ(gui::TextOf(width.Find<gui::TextBox>("WidthTextBox")), "Graphics Line Width = 10 ");
    width.Apply();

    // Made through the unit because the refresh further down goes to the dialog the unit keeps.
    // Make hands back a plain pointer and the caller has to delete it, hence the unique_ptr.
    const std::unique_ptr<SigDigDialog> made(Dialogs().Make<SigDigDialog>(nullptr, MainArchive()));
    SigDigDialog& digits = *made;
    digits.Raise();
    EXPECT_EQ(digits.Find<gui::ScrollBar>("ScrollBar")->maximum(), 17);
    digits.Find<gui::ScrollBar>("ScrollBar")->setValue(17);
    digits.Apply();
    // The server's digits refresh the dialog.
    FrontEndSettings.significantDigits = 3;
    // The refresh takes its number from FrontEndSettings, so the new value has to be stored before
    // the call. It sends nothing: the log still holds just the two commands from Apply.
    Dialogs().RefreshSignificantDigits();
    EXPECT_EQ(gui::TextOf(digits.Find<gui::TextBox>("SigDigTextBox")), "Significant Digits: 3 ");

    const QJsonArray sent = log->Decoded();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject()["type"].toInt(), LineWidthCmd::kType);
    EXPECT_EQ(sent[0].toObject()["width"].toInt(), 10);
    EXPECT_EQ(sent[1].toObject()["type"].toInt(), SignificantDigitsCmd::kType);
    EXPECT_EQ(sent[1].toObject()["digits"].toInt(), 17);
    EXPECT_EQ(sent[1].toObject()["query"].toInt(), 0);
}

// The server tells its digits by back-message 36 and by setting 6 of back-message 15: either is
// stored and shown in the digits dialog, and neither is sent back.
TEST_F(ValueDialogsTest, TheServersDigitsShowWhicheverMessageBringsThem) {
    const std::unique_ptr<SigDigDialog> digits(
        Dialogs().Make<SigDigDialog>(nullptr, MainArchive()));
    digits->Raise();
    SettingMsg setting;
    setting.settingId = kSettingSignificantDigits;
    setting.intValue = 11;
    // The two messages carry different digits, 9 and 11, so the second case cannot pass on what
    // the first one left in the dialog.
    const struct {
        MsgFrame_c frame;
        int digits;
    } cases[] = {{SignificantDigitsMsg{.digits = 9}.ToFrame(), 9}, {setting.ToFrame(), 11}};
    for (const auto& c : cases) {
        // Names the message type in a failure, which tells the two routes apart.
        SCOPED_TRACE(c.frame.type);
        DispatchBackMsg(c.frame);
        EXPECT_EQ(FrontEndSettings.significantDigits, c.digits);
        EXPECT_EQ(gui::TextOf(digits->Find<gui::TextBox>("SigDigTextBox")),
                  "Significant Digits: " + std::to_string(c.digits) + " ");
        EXPECT_EQ(digits->Find<gui::ScrollBar>("ScrollBar")->value(), c.digits);
    }
    EXPECT_TRUE(log->Frames().empty());
}

// Digits the start-up configuration takes (1 to 17) are kept by both digit dialogs: each shows
// them and Apply sends them as they are.
TEST_F(ValueDialogsTest, ConfiguredDigitsUpToSeventeenSurviveApply) {
    quor_test::ScratchDir scratch;
    for (const int configured : {1, 12, 13, 15, 17}) {
        SCOPED_TRACE(configured);
        const std::string path = scratch.file("digits.cfg");
        // The stream is a temporary: it is closed, and the text written out, at the end of this
        // statement, before the file is read. Opening it again on the next pass empties the old
        // contents.
        std::ofstream(path) << "significant_digits = " << configured << "\n";
        ASSERT_EQ(ReadStartupConfig(path), 1);
        ASSERT_EQ(FrontEndSettings.significantDigits, configured);
        const std::string shown = "Significant Digits: " + std::to_string(configured) + " ";

        SettingsDialog settings(nullptr, MainArchive());
        settings.Raise();
        EXPECT_EQ(gui::TextOf(settings.Find<gui::TextBox>("SigDigTextBox")), shown);
        // The bar has to reach 17. With a lower maximum the value would be cut to it, and Apply
        // would then send fewer digits than were configured.
        EXPECT_EQ(settings.Find<gui::ScrollBar>("SigDigScrollBar")->maximum(), 17);
        SigDigDialog digits(nullptr, MainArchive());
        digits.Raise();
        EXPECT_EQ(gui::TextOf(digits.Find<gui::TextBox>("SigDigTextBox")), shown);
        EXPECT_EQ(digits.Find<gui::ScrollBar>("ScrollBar")->maximum(), 17);

        log->Clear();
        // Both dialogs were raised before either is applied, so each sends what it read from the
        // configuration and not what the other has just stored. The first command is the settings
        // dialog's, the second the digits dialog's.
        ASSERT_EQ(settings.Apply(), 1);
        ASSERT_EQ(digits.Apply(), 1);
        const std::vector<QJsonObject> sent = log->Decoded(SignificantDigitsCmd::kType);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0]["digits"].toInt(), configured);
        EXPECT_EQ(sent[1]["digits"].toInt(), configured);
        EXPECT_EQ(FrontEndSettings.significantDigits, configured);
    }
}

// Empty text is accepted here but sends nothing, unlike in the speed dialog, where it sends the
// kept speed again. Of the three calls to Apply only the one with 3 leaves a command.
TEST_F(ValueDialogsTest, VerticalStretch) {
    const std::unique_ptr<ZStretchDialog> made(
        Dialogs().Make<ZStretchDialog>(nullptr, MainArchive()));
    ZStretchDialog& dialog = *made;
    dialog.Raise();
    auto* line = dialog.Find<gui::EditLine>("ValueEditLine");
    line->setText("3");
    EXPECT_EQ(dialog.Apply(), 1);
    line->setText("");
    EXPECT_EQ(dialog.Apply(), 1);
    PopupLog popups;
    line->setText("tall");
    EXPECT_EQ(dialog.Apply(), 0);
    const std::vector<QJsonObject> sent = log->Decoded(VerticalStretchCmd::kType);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0]["stretch"].toDouble(), 3.0);
    EXPECT_EQ(log->Frames().size(), 1u);
    // The server's stretch shows without being sent back.
    Dialogs().SetZStretch(0.5f);
    EXPECT_EQ(gui::TextOf(line), " 0.5 ");
    EXPECT_EQ(log->Frames().size(), 1u);
}

} // namespace
