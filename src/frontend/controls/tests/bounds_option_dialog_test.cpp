/*
 * Drives a bounds option dialog over a list of boxes fed by packed server messages, and checks
 * what the controls show and which commands Apply sends. The fixture announces two boxes, builds
 * the dialog on that list, raises it and then starts the log, so the log holds what the test
 * itself causes. Tests work the controls by name or announce further changes into the same list.
 * Results come from the controls, from the list's edited and applied copies, and from commands
 * decoded by the Python codec. The tick check is also tried without a dialog.
 */
#include "command_log.h"
#include "controls/bounds_option_dialog.h"
#include "core/front_end_windows.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using controls_test::BackMessageFrame;
using controls_test::CommandLog;
using controls_test::MainArchive;
using controls_test::PopupLog;

// A bounds box as the server announces it (back-message 2), packed by the codec.
void Announce(BoundsBoxes& boxes, int subKind, int dataSetId, const std::string& name,
              const std::string& options) {
    // Options go in as raw JSON and the name unescaped. Each box gets the same range, high 10, 20,
    // 30 and low -10, -20, -30, which the tests read back in the Max and Min texts. Sub-kind 1
    // adds a box, 2 removes it and 3 replaces its options.
    const MsgFrame_c frame = BackMessageFrame(
        2, "{\"sub_kind\": " + std::to_string(subKind) +
               ", \"data_set_id\": " + std::to_string(dataSetId) + ", \"name\": \"" + name +
               "\", \"options\": " + options + ", \"range\": [10, 20, 30, -10, -20, -30]}");
    boxes.Receive(BoundsBoxMsg::From(frame));
}

// 3.4028235e38 is the largest float and equals kUnsetFloat: a tick value that holds it is
// automatic. Label edges count from zero while the edge boxes count from one, so [0, 0, 1] checks
// XAxis1, YAxis1 and ZAxis2.
const char* kAutomatic = R"({"draw_bounds": 1, "draw_ticks": 1, "normal": 1, "label_size": 1.0,
    "fixed_labels": 1, "show_units": 1, "high": [3.4028235e38, 3.4028235e38, 3.4028235e38],
    "low": [3.4028235e38, 3.4028235e38, 3.4028235e38],
    "interval": [3.4028235e38, 3.4028235e38, 3.4028235e38], "label_edge": [0, 0, 1]})";
// X has real ticks that are huge but below the unset mark, (1e36 + 1e36) / 1e35 = 20 intervals; Y
// and Z stay automatic.
const char* kLargeTicks = R"({"draw_bounds": 1, "draw_ticks": 1, "normal": 1, "label_size": 1.0,
    "fixed_labels": 1, "show_units": 1, "high": [1e36, 3.4028235e38, 3.4028235e38],
    "low": [-1e36, 3.4028235e38, 3.4028235e38], "interval": [1e35, 3.4028235e38, 3.4028235e38],
    "label_edge": [0, 0, 1]})";
const char* kFixed = R"({"draw_bounds": 1, "draw_ticks": 1, "normal": 0, "label_size": 1.5,
    "fixed_labels": 1, "show_units": 0, "high": [10, 20, 30], "low": [-10, -20, -30],
    "interval": [5, 10, 15], "label_edge": [2, 3, 4]})";

class BoundsTest : public ::testing::Test {
protected:
    // The application must exist before a widget is made. Data set 11 becomes row 0 and 12 row 1,
    // and both are there when Raise fills the controls.
    void SetUp() override {
        testing_support::GuiApplication();
        Announce(boxes, 1, 11, "Temperature grid", kAutomatic);
        Announce(boxes, 1, 12, "Stations", kFixed);
        dialog = boxes.MakeDialog(nullptr, MainArchive());
        ASSERT_EQ(dialog->Loaded(), 1);
        dialog->Raise();
        log = std::make_unique<CommandLog>();
    }
    // Runs even when SetUp stopped at its assertion; the log is then still null and resetting it
    // does nothing. The dialog has no parent, so it is deleted here, while the list it works on
    // still lives.
    void TearDown() override {
        log.reset();
        delete dialog;
    }
    gui::EditLine* Line(const char* name) const { return dialog->Find<gui::EditLine>(name); }
    gui::CheckBox* Box(const std::string& name) const { return dialog->Find<gui::CheckBox>(name); }
    std::string Text(const char* name) const {
        return gui::TextOf(dialog->Find<gui::TextBox>(name));
    }
    // Sets the texts without taking them: they are checked and stored when another axis box is
    // clicked or Apply is pressed.
    void TypeTicks(const char* high, const char* low, const char* interval) {
        Line("HighEditLine")->setText(high);
        Line("LowEditLine")->setText(low);
        Line("IntervalEditLine")->setText(interval);
    }

    BoundsBoxes boxes;
    BoundsOptionDialog* dialog = nullptr;
    std::unique_ptr<CommandLog> log;
};

TEST(TickValues, AreCheckedBeforeTheyAreTaken) {
    testing_support::GuiApplication();
    PopupLog popups;
    // The rows sit around the limits. (10 - 0) / 0.1 gives 100 intervals and is refused, / 0.2
    // gives 50 and passes; a zero interval is refused for 10 and 0 but passes when high equals
    // low. The row 0, 10, -1 breaks two rules and reports high and low, so that rule comes before
    // the sign of the interval. 1e39 overflows a float, and 3.4028235e38, the mark for automatic,
    // is refused when typed.
    const struct {
        const char* high;
        const char* low;
        const char* interval;
        const char* refusal; // null: accepted
    } cases[] = {
        {"10", "0", "0.1", "TickValueError: Too many tickmarks will be generated"},
        {"10", "0", "0.2", nullptr},
        {"10", "0", "0", "TickValueError: Too many tickmarks will be generated"},
        {"0", "10", "-1", "TickValueError: High value must be greated than Low value"},
        {"10", "0", "-1", "TickValueError: Interval value must not be negetive"},
        {"", "", "", nullptr},
        {" ", "5", "", nullptr},
        {"ten", "0", "1", "TickValueError: High value must be a number"},
        {"10", "0", "1e39", "TickValueError: Interval value is too large"},
        {"3.4028235e38", "0", "1e37", "TickValueError: High value is too large"},
        {"1e36", "-1e36", "1e35", nullptr},
        {"10", "10", "0", nullptr},
    };
    for (const auto& c : cases) {
        popups.Clear();
        std::array<float, 3> values{1, 2, 3};
        const bool refused = TickValueError(c.high, c.low, c.interval, values);
        EXPECT_EQ(refused, c.refusal != nullptr) << c.high << " " << c.low << " " << c.interval;
        if (c.refusal) {
            EXPECT_EQ(popups.Flattened(), std::vector<std::string>{c.refusal});
        } else {
            EXPECT_TRUE(popups.Texts().empty());
        }
    }
    // Blank lines stay automatic.
    std::array<float, 3> values{};
    // The array starts at zero, so unset values found afterwards were written by the call; an
    // empty text and a lone blank count the same.
    EXPECT_FALSE(TickValueError("", "2", " ", values));
    EXPECT_EQ(values[0], kUnsetFloat);
    EXPECT_EQ(values[1], 2.0f);
    EXPECT_EQ(values[2], kUnsetFloat);
}

TEST_F(BoundsTest, FillsFromTheSelectedBox) {
    EXPECT_EQ(dialog->Find<gui::ListBox>("BoundsSelectList")->count(), 2);
    EXPECT_EQ(dialog->Find<gui::ListBox>("BoundsSelectList")->currentRow(), 0);
    EXPECT_TRUE(Box("XCheckBox")->isChecked());
    // Automatic values show blank.
    EXPECT_EQ(gui::TextOf(Line("HighEditLine")), " ");
    // Max and Min show the range from the message, not the tick values, so they are filled
    // although the ticks are automatic.
    EXPECT_EQ(Text("MaxTextBox"), "10.000000");
    EXPECT_EQ(Text("MinTextBox"), "-10.000000");
    EXPECT_EQ(Text("SizeTextBox"), "Label Size = 1.00 ");
    EXPECT_TRUE(Box("XAxis1CheckBox")->isChecked());
    EXPECT_TRUE(Box("ZAxis2CheckBox")->isChecked());

    dialog->Find<gui::ListBox>("BoundsSelectList")->setCurrentRow(1);
    EXPECT_EQ(gui::TextOf(Line("HighEditLine")), "10.000000");
    EXPECT_EQ(gui::TextOf(Line("IntervalEditLine")), "5.000000");
    EXPECT_FALSE(Box("NormalCheckBox")->isChecked());
    EXPECT_EQ(Text("SizeTextBox"), "Label Size = 1.50 ");
    EXPECT_TRUE(Box("XAxis3CheckBox")->isChecked());
    EXPECT_TRUE(Box("ZAxis5CheckBox")->isChecked());
    // The three lines serve one axis at a time. Z turns the low line from -10 to -30 and the
    // maximum to 30, and unchecks X.
    Box("ZCheckBox")->click();
    EXPECT_EQ(gui::TextOf(Line("LowEditLine")), "-30.000000");
    EXPECT_EQ(Text("MaxTextBox"), "30.000000");
    EXPECT_FALSE(Box("XCheckBox")->isChecked());
}

TEST_F(BoundsTest, ApplyOnDefaultsKeepsTicksAutomatic) {
    dialog->Find<gui::ListBox>("BoundsSelectList")->setCurrentRow(1);
    dialog->Find<gui::PushButton>("DefaultButton")->click();
    EXPECT_EQ(gui::TextOf(Line("HighEditLine")), " ");
    EXPECT_EQ(gui::TextOf(Line("IntervalEditLine")), " ");
    EXPECT_TRUE(Box("XAxis1CheckBox")->isChecked());
    EXPECT_TRUE(Box("YAxis1CheckBox")->isChecked());
    EXPECT_TRUE(Box("ZAxis2CheckBox")->isChecked());
    EXPECT_FALSE(Box("XAxis3CheckBox")->isChecked());
    // Apply reads the lines back first, so a blank must become unset again and not zero. It
    // returns 1 when the commands went out and 0 when a value was refused.
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    const std::vector<QJsonObject> sent = log->Decoded(BoundsOptionsCmd::kType);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["data_set_id"].toInt(), 11);
    EXPECT_EQ(sent[1]["data_set_id"].toInt(), 12);
    const QJsonObject options = sent[1]["options"].toObject();
    for (const char* field : {"high", "low", "interval"})
        for (const QJsonValue& value : options[field].toArray())
            EXPECT_FLOAT_EQ(static_cast<float>(value.toDouble()), kUnsetFloat) << field;
    EXPECT_EQ(options["label_edge"].toArray(), (QJsonArray{0, 0, 1}));
    EXPECT_EQ(options["normal"].toInt(), 1);
    EXPECT_DOUBLE_EQ(options["label_size"].toDouble(), 1.0);
}

TEST_F(BoundsTest, TypedTicksAreStoredPerAxisAndRefusalsKeepTheDialogOpen) {
    PopupLog popups;
    // These go to X, the axis chosen at the start; the click on Y stores them.
    TypeTicks("100", "0", "25");
    Box("YCheckBox")->click();
    EXPECT_TRUE(Box("YCheckBox")->isChecked());
    TypeTicks("10", "0", "0.1");
    // Refused: the axis stays, nothing is sent.
    Box("ZCheckBox")->click();
    EXPECT_TRUE(Box("YCheckBox")->isChecked());
    EXPECT_FALSE(Box("ZCheckBox")->isChecked());
    // Apply runs the same check on the shown axis; with the refused click on Z this makes the two
    // pop-ups counted below.
    EXPECT_EQ(dialog->ApplyPressed(), 0);
    EXPECT_TRUE(log->Frames().empty());
    EXPECT_EQ(popups.Texts().size(), 2u);
    TypeTicks("10", "0", "0.2");
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    const std::vector<QJsonObject> sent = log->Decoded(BoundsOptionsCmd::kType);
    ASSERT_EQ(sent.size(), 2u);
    const QJsonObject options = sent[0]["options"].toObject();
    EXPECT_DOUBLE_EQ(options["high"].toArray()[0].toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(options["interval"].toArray()[0].toDouble(), 25.0);
    EXPECT_FLOAT_EQ(static_cast<float>(options["interval"].toArray()[1].toDouble()), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(options["high"].toArray()[2].toDouble()), kUnsetFloat);
}

TEST_F(BoundsTest, LargeTicksThatAreSetShowAndSurviveApply) {
    Announce(boxes, 1, 13, "Wide grid", kLargeTicks);
    dialog->Find<gui::ListBox>("BoundsSelectList")->setCurrentRow(2);
    // 1e36f is not exactly 10 to the 36th, so the expected text is printed from the float itself.
    // At most 37 digits, a point, six decimals and the end mark fit the 64 bytes.
    char high[64];
    std::snprintf(high, sizeof high, "%f", static_cast<double>(1e36f));
    EXPECT_EQ(gui::TextOf(Line("HighEditLine")), high);
    EXPECT_NE(gui::TextOf(Line("IntervalEditLine")), " ");
    // Leaving X reads its printed texts back into floats, so the values must survive the way
    // through text.
    Box("YCheckBox")->click();
    EXPECT_EQ(gui::TextOf(Line("HighEditLine")), " ");
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    const std::vector<QJsonObject> sent = log->Decoded(BoundsOptionsCmd::kType);
    ASSERT_EQ(sent.size(), 3u);
    const QJsonObject options = sent[2]["options"].toObject();
    EXPECT_FLOAT_EQ(static_cast<float>(options["high"].toArray()[0].toDouble()), 1e36f);
    EXPECT_FLOAT_EQ(static_cast<float>(options["low"].toArray()[0].toDouble()), -1e36f);
    EXPECT_FLOAT_EQ(static_cast<float>(options["interval"].toArray()[0].toDouble()), 1e35f);
    EXPECT_FLOAT_EQ(static_cast<float>(options["high"].toArray()[1].toDouble()), kUnsetFloat);
}

TEST_F(BoundsTest, RaiseDropsEditsThatWereNotApplied) {
    Box("DrawTicksCheckBox")->setChecked(false);
    TypeTicks("5", "1", "1");
    // Stores the changed controls first, so Raise has stored edits to drop and not just texts in
    // the lines.
    dialog->SaveControls();
    dialog->Raise();
    EXPECT_TRUE(Box("DrawTicksCheckBox")->isChecked());
    EXPECT_EQ(gui::TextOf(Line("HighEditLine")), " ");
}

TEST_F(BoundsTest, EdgeBoxesPickOneEdgePerAxis) {
    Box("XAxis3CheckBox")->click();
    EXPECT_EQ(boxes.Edited()[0].options.labelEdge[0], 2);
    EXPECT_FALSE(Box("XAxis1CheckBox")->isChecked());
    // Clicking the chosen box again leaves the first edge.
    Box("XAxis3CheckBox")->click();
    EXPECT_EQ(boxes.Edited()[0].options.labelEdge[0], 0);
    EXPECT_TRUE(Box("XAxis1CheckBox")->isChecked());
    // Dynamic labels: only "none" (the fifth box) counts; the first four are off.
    Box("DynamicLabelCheckBox")->click();
    EXPECT_FALSE(Box("FixedLabelCheckBox")->isChecked());
    EXPECT_FALSE(Box("ZAxis1CheckBox")->isEnabled());
    EXPECT_TRUE(Box("ZAxis5CheckBox")->isEnabled());
    Box("ZAxis5CheckBox")->click();
    EXPECT_EQ(boxes.Edited()[0].options.labelEdge[2], 4);
    // Clicking again leaves edge 1 for Z, where X went back to 0: the same edges, [0, 0, 1], that
    // Default gives.
    Box("ZAxis5CheckBox")->click();
    EXPECT_EQ(boxes.Edited()[0].options.labelEdge[2], 1);
}

TEST_F(BoundsTest, SwitchesEnableTheControlsBelowThem) {
    Box("DrawTicksCheckBox")->click();
    EXPECT_FALSE(Line("HighEditLine")->isEnabled());
    EXPECT_FALSE(Box("XAxis1CheckBox")->isEnabled());
    EXPECT_TRUE(Box("DrawTicksCheckBox")->isEnabled());
    Box("DrawTicksCheckBox")->click();
    // Ticks are on again here, so what is disabled now comes from the bounds switch alone; turning
    // it back on enables the tick controls too.
    Box("DrawBoundsCheckBox")->click();
    EXPECT_FALSE(Box("DrawTicksCheckBox")->isEnabled());
    EXPECT_FALSE(Line("IntervalEditLine")->isEnabled());
    Box("DrawBoundsCheckBox")->click();
    EXPECT_TRUE(Line("IntervalEditLine")->isEnabled());
    EXPECT_TRUE(Box("XAxis4CheckBox")->isEnabled());
}

TEST_F(BoundsTest, ServerMessagesKeepTheListInStep) {
    // Removing the shown box leaves none selected; the next fill takes the first.
    Announce(boxes, 2, 11, "Temperature grid", kAutomatic);
    ASSERT_EQ(boxes.Edited().size(), 1u);
    ASSERT_EQ(boxes.Applied().size(), 1u);
    EXPECT_EQ(dialog->Find<gui::ListBox>("BoundsSelectList")->count(), 1);
    EXPECT_EQ(dialog->CurrentIndex(), 0);
    EXPECT_EQ(dialog->Find<gui::ListBox>("BoundsSelectList")->currentRow(), 0);
    EXPECT_EQ(gui::TextOf(Line("HighEditLine")), "10.000000");
    // A box laid out anew replaces both copies; unknown sub-types and ids change nothing.
    Announce(boxes, 3, 12, "Stations", kAutomatic);
    EXPECT_EQ(boxes.Applied()[0].options.high[0], kUnsetFloat);
    Announce(boxes, 3, 99, "Nobody", kFixed);
    // The ignored messages carry kFixed, whose first high value is 10 and would show below if this
    // one were taken.
    Announce(boxes, 7, 12, "Stations", kFixed);
    EXPECT_EQ(boxes.Edited()[0].options.high[0], kUnsetFloat);
    Announce(boxes, 1, 13, "Third", kFixed);
    EXPECT_EQ(dialog->Find<gui::ListBox>("BoundsSelectList")->count(), 2);
    EXPECT_TRUE(log->Frames().empty());
}

} // namespace
