/*
 * Drives the contour dialog through its controls and checks both what it shows and what it sends.
 * Replies pass a data range and a ContourOptions record to the dialog, and Apply or OK turns the
 * controls back into such a record, which the tests read from the captured commands. Levels come
 * either from a top, bottom and interval, limited by CheckInterval, or from an explicit list
 * edited in custom mode. The log button fills that list from the data range, so a reply has to
 * supply the range first.
 */
#include "option_dialog_fixture.h"

#include "core/text_format.h"

#include "objects/contour_option_dialog.h"

namespace {

using front_end_test::Words;

class ContourDialog : public front_end_test::OptionDialogTest<ContourOptionDialog> {
protected:
    // A fresh request of the dialog answered with the data range and a record.
    void ReplyWith(float maximum, float minimum, const ContourOptions& record) {
        // Raising sends a new query and ReplyRecord answers the latest request, so each call has a
        // request of its own and a test can reply several times.
        dialog->Raise();
        ReplyRecord(ContourOptionsReply{.maximum = maximum, .minimum = minimum, .options = record});
    }
    std::vector<float> LevelsSent() const {
        // Only the first levelCount entries of the fixed array are levels; in a default record the
        // last entry holds kUnsetFloat.
        const ContourOptions sent = LastRecord<ContourOptions>();
        return std::vector<float>(sent.levels.begin(), sent.levels.begin() + sent.levelCount);
    }
    std::vector<std::string> ListRows() const {
        // Reads the rows from the list control, not from Levels(), so a display that drifts from
        // the kept levels is noticed.
        std::vector<std::string> rows;
        auto* list = Control<gui::ListBox>("CustomListBox");
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }
};

TEST(ContourInterval, AtMost101LevelsPass) {
    // The sign of the interval and the order of the ends do not matter. From 100 to 0 an interval
    // of 1 gives 100 steps and so 101 levels, which pass; 0.99 gives just over 101 steps and
    // fails, as does -0.5 with 200. Equal ends pass even with interval 0, but a real range with
    // interval 0 fails.
    const struct {
        float high, low, interval;
        bool passes;
    } cases[] = {
        {100, 0, 1, true},  {100, 0, 0.99f, false}, {5, 5, 0, true}, {10, 0, 0, false},
        {100, 0, -1, true}, {0, 100, 1, true},      {0, 0, 0, true}, {100, 0, -0.5f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckInterval(c.high, c.low, c.interval), c.passes)
            << c.high << " " << c.low << " " << c.interval;
}

TEST_F(ContourDialog, ARaiseShowsTheStoredLevelsAndAsks) {
    ASSERT_NE(Open(2), nullptr);
    EXPECT_EQ(Sent<QueryOptionsCmd>().size(), 1u);
    EXPECT_EQ(Text("HighContEditLine"), "");
    EXPECT_EQ(Text("IntervalTextBox"), "Interval");
    // isVisibleTo asks whether the control would show with the dialog, so the answer depends on
    // the standard or custom mode alone.
    EXPECT_FALSE(Control<gui::ListBox>("CustomListBox")->isVisibleTo(dialog));
    EXPECT_TRUE(Control<gui::EditLine>("HighContEditLine")->isVisibleTo(dialog));
}

TEST_F(ContourDialog, AReplyFillsEveryControl) {
    Open(2);
    ContourOptions record;
    record.top = 100;
    record.bottom = 0;
    record.interval = 10;
    record.lineWidth = 0;
    record.fill = 1;
    record.stipple = 3;
    record.labelDrawSize = 1.5f;
    record.labelPlaceSize = 0.0f;
    ReplyWith(250, -kUnsetFloat, record);
    EXPECT_EQ(Text("MaxValueTextBox"), FormatValue(250, 3));
    EXPECT_EQ(Text("MinValueTextBox"), FormatValue(-kUnsetFloat, 3));
    EXPECT_EQ(Text("HighContEditLine"), std::string("    ") + FormatValue(100, 3));
    EXPECT_EQ(Text("IntervalEditLine"), FormatValue(10, 3));
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width: Use Global Setting");
    // Scroll positions are hundredths, so a size of 1.5 stands at 150.
    EXPECT_EQ(Position("LabelSizeScrollbar"), 150);
    EXPECT_EQ(Text("LabelSizeTextBox"), "Label Size = 1.50");
    // Density is the inverse of the stored spacing. A spacing of 0 would make it infinite, so the
    // bar stops at its limit of 1000, shown as 10.00.
    EXPECT_EQ(Position("LabelDensityScrollbar"), 1000);
    EXPECT_EQ(Text("LabelDensityTextBox"), "Label Density = 10.00");
    EXPECT_TRUE(IsChecked("Line3RadioButton"));
    EXPECT_FALSE(IsChecked("Line0RadioButton"));
    EXPECT_TRUE(IsChecked("FillCheckBox"));
    EXPECT_TRUE(Control<gui::PushButton>("ScaleButton")->isEnabled());
    EXPECT_EQ(dialog->Stored(), record);

    record.lineWidth = 4;
    record.fill = 0;
    ReplyWith(kUnsetFloat, kUnsetFloat, record);
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width = 4");
    EXPECT_EQ(Position("LineWidthScrollBar"), 4);
    EXPECT_EQ(Text("MinValueTextBox"), "");
    EXPECT_FALSE(Control<gui::PushButton>("ScaleButton")->isEnabled());
}

TEST_F(ContourDialog, AnIntervalGivingTooManyLevelsIsRefused) {
    Open(2);
    Type("HighContEditLine", "10");
    Type("LowContEditLine", "0");
    // From 10 to 0 an interval of 0.05 needs 200 steps and is refused; 0.1, tried below, needs 100
    // and just passes.
    Type("IntervalEditLine", " 0.05");
    commands.clear();
    Click("OkButton");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Invalid contour interval: 0.05 Interval is too small for given range");
    EXPECT_TRUE(Sent<SetOptionsCmd>().empty());
    EXPECT_TRUE(dialog->isVisible());
    // A refused OK leaves the stored record as it was, besides sending nothing and keeping the
    // dialog open.
    EXPECT_EQ(dialog->Stored(), ContourOptions());

    Type("IntervalEditLine", "0.1");
    Move("LineWidthScrollBar", 3);
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width = 3");
    Move("LabelDensityScrollbar", 200);
    Move("LabelSizeScrollbar", 50);
    Click("Line2RadioButton");
    Click("ColorValueCheckBox");
    Click("OkButton");
    const std::vector<int32_t> words = LastOptions(61);
    // Both label values are 0.5 by different routes: size 50 is 50/100, while density 200 means
    // 2.00 and is sent as its inverse.
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 10),
              Words().F(10).F(0).F(0.1f).I(3).I(1).I(0).I(2).F(0.5f).F(0.5f).I(0).words);
    EXPECT_TRUE(dialog->isHidden());
}

TEST_F(ContourDialog, TheDefaultButtonSendsTheDefaultsThenAsks) {
    Open(2);
    commands.clear();
    Click("DefaultButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, QueryOptionsCmd>()));
    const ContourOptions sent = LastRecord<ContourOptions>();
    EXPECT_EQ(sent, ContourOptions());
    // The default width is the largest int32 value, distinct from the 0 that shows as the global
    // setting.
    EXPECT_EQ(sent.lineWidth, 2147483647);
    EXPECT_EQ(sent.levels.back(), kUnsetFloat);
}

TEST_F(ContourDialog, CustomLevelsStayDescendingAndUnique) {
    Open(2);
    Click("CustomButton");
    EXPECT_TRUE(dialog->CustomMode());
    EXPECT_EQ(Text("IntervalTextBox"), "New Value");
    EXPECT_EQ(Control<gui::PushButton>("CustomButton")->text().toStdString(), "Standard Values");
    // The values are added out of order, so the descending list must come from the insertion. A
    // leading blank, as in " 1", is accepted.
    for (const char* value : {"5", "10", " 1"}) {
        Type("IntervalEditLine", value);
        Click("AddButton");
    }
    EXPECT_EQ(dialog->Levels(), (std::vector<float>{10, 5, 1}));
    EXPECT_EQ(ListRows(), (std::vector<std::string>{std::string(" ") + FormatValue(10, 3),
                                                    std::string(" ") + FormatValue(5, 3),
                                                    std::string(" ") + FormatValue(1, 3)}));
    Type("IntervalEditLine", "5");
    Click("AddButton");
    EXPECT_EQ(popups.back(), "You attempted to add a value that is already in the list.");
    // A trailing blank makes the text invalid, although a leading one is allowed.
    for (const char* bad : {"5 ", "", "x"}) {
        Type("IntervalEditLine", bad);
        Click("AddButton");
        EXPECT_EQ(popups.back(), "New custom value must be a proper floating point value");
    }
    EXPECT_EQ(dialog->Levels().size(), 3u);

    // Removing the first row selects the new first row; with no row chosen nothing goes.
    auto* list = Control<gui::ListBox>("CustomListBox");
    list->setCurrentRow(0);
    Click("RemoveButton");
    EXPECT_EQ(dialog->Levels(), (std::vector<float>{5, 1}));
    EXPECT_EQ(list->currentRow(), 0);

    Click("ApplyButton");
    EXPECT_EQ(LevelsSent(), (std::vector<float>{5, 1}));
    EXPECT_EQ(LastRecord<ContourOptions>().explicitLevels, 1);

    // The reply of custom levels brings them back in custom mode.
    ContourOptions record;
    record.explicitLevels = 1;
    record.levelCount = 2;
    record.levels[0] = 5;
    record.levels[1] = 1;
    Click("CustomButton");
    // Custom mode is left first, so that its return below can only come from explicitLevels in the
    // reply.
    EXPECT_FALSE(dialog->CustomMode());
    ReplyWith(10, 0, record);
    EXPECT_TRUE(dialog->CustomMode());
    EXPECT_EQ(dialog->Levels(), (std::vector<float>{5, 1}));

    // Removing the only remaining rows leaves an empty list without selection.
    list->setCurrentRow(1);
    Click("RemoveButton");
    EXPECT_EQ(list->currentRow(), 0);
    Click("RemoveButton");
    EXPECT_TRUE(dialog->Levels().empty());
    EXPECT_EQ(list->currentRow(), -1);
}

TEST_F(ContourDialog, TheFiftyFirstLevelIsRefused) {
    Open(2);
    Click("CustomButton");
    for (int i = 0; i < kMaxContourLevels; ++i)
        dialog->AddLevel(static_cast<float>(i));
    // The list already holds 0 to 49. The value 100 is valid and not a duplicate, so only the
    // count can refuse it.
    Type("IntervalEditLine", "100");
    Click("AddButton");
    EXPECT_EQ(popups.back(), "Maximum number of custom levels exceeded.");
    EXPECT_EQ(dialog->Levels().size(), 50u);
}

TEST_F(ContourDialog, LogLevelsSpanTheDataRangeInDecades) {
    Open(2);
    // Levels are signed powers of ten, in descending order. For 3000 to -250 they start at 1000,
    // the largest power not above the maximum, and end at -100. A range ending at 0 stops at
    // 0.0001 in size, since decades never reach 0. For 300 to 0.05 the last level, 0.01, lies just
    // below the minimum.
    const struct {
        float maximum, minimum;
        std::vector<float> levels;
    } cases[] = {
        {3000, -250, {1000, 100, 10, 1, 0.1f, -0.01f, -0.1f, -1, -10, -100}},
        {3000, 0, {1000, 100, 10, 1, 0.1f, 0.01f, 0.001f, 0.0001f}},
        {300, 0.05f, {100, 10, 1, 0.1f, 0.01f}},
        {0, -3000, {-0.0001f, -0.001f, -0.01f, -0.1f, -1, -10, -100, -1000}},
        {-0.05f, -300, {-0.01f, -0.1f, -1, -10, -100}},
    };
    for (const auto& c : cases) {
        // The default record also empties the levels of the previous case, as the unknown range
        // below shows.
        ReplyWith(c.maximum, c.minimum, ContourOptions());
        Click("LogButton");
        EXPECT_TRUE(dialog->CustomMode());
        // The floats are compared exactly, so rounding errors gathered from one decade to the next
        // would fail here.
        EXPECT_EQ(dialog->Levels(), c.levels) << c.maximum << " " << c.minimum;
    }
    // An unknown range does nothing; equal ends add that value.
    ReplyWith(-kUnsetFloat, kUnsetFloat, ContourOptions());
    Click("LogButton");
    EXPECT_TRUE(dialog->Levels().empty());
    ReplyWith(7, 7, ContourOptions());
    Click("LogButton");
    EXPECT_EQ(dialog->Levels(), std::vector<float>{7});
}

TEST_F(ContourDialog, ColouringAndFillingExcludeEachOther) {
    Open(2);
    Click("ColorValueCheckBox");
    Click("FillCheckBox");
    EXPECT_TRUE(IsChecked("FillCheckBox"));
    EXPECT_FALSE(IsChecked("ColorValueCheckBox"));
    EXPECT_TRUE(Control<gui::PushButton>("NewCmapButton")->isEnabled());
    Click("FillCheckBox");
    // The colour map button follows the fill box, which is why fill is checked again before the
    // button is used below.
    EXPECT_FALSE(Control<gui::PushButton>("NewCmapButton")->isEnabled());

    // The new-colour-map button asks the server for a block of the operator's own.
    Click("FillCheckBox");
    commands.clear();
    Click("NewCmapButton");
    ASSERT_EQ(Sent<ColorBlockCmd>().size(), 1u);
    const ColorBlockCmd request = Sent<ColorBlockCmd>()[0];
    EXPECT_EQ(request.subKind, kColorBlockForOperator);
    EXPECT_EQ(request.blockId, -1);
    EXPECT_EQ(request.operatorId, kOperator);

    // A density of 0 sends an infinite spacing.
    Move("LabelDensityScrollbar", 0);
    Click("ApplyButton");
    // Position 0 is density 0.00, whose inverse is infinity. This mirrors the reply case, where a
    // spacing of 0 stops at position 1000.
    EXPECT_TRUE(std::isinf(LastRecord<ContourOptions>().labelPlaceSize));
}

} // namespace
