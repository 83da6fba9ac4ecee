// The coloured-field and coloured-line dialogs: ranges, distortion, transparency, line width,
// and the colour tools of the operator.
#include "colour_test_messages.h"
#include "option_dialog_fixture.h"

#include "core/text_format.h"

#include "objects/coloured_plot_option_dialogs.h"

namespace {

using front_end_test::Words;
using namespace colour_test;

// In the order the tests below use, the dialog's own words are the upper limit, lower limit,
// distortion, distortion switch and transparency. The upper limit is unset as kUnsetFloat and the
// lower as -kUnsetFloat.
class FieldDialog : public front_end_test::OptionDialogTest<ColFieldOptionDialog> {};
// Here the line width leads the sent words, followed by the upper and lower limits.
class LineDialog : public front_end_test::OptionDialogTest<ColLineOptionDialog> {};

TEST(Distortion, LargeAndTinyValuesTakeTheExponentForm) {
    EXPECT_EQ(FormatDistortion(12345), " 1.2345E+04 ");
    EXPECT_EQ(FormatDistortion(0.5f), "      0.5000 ");
    EXPECT_EQ(FormatDistortion(0.00001f), " 1.0000E-05 ");
    // Zero must keep the fixed form, although 0.00001 is small enough to need the exponent form;
    // with four decimals that value would read as 0.0000.
    EXPECT_EQ(FormatDistortion(0), "      0.0000 ");
}

TEST_F(FieldDialog, TheRangeAndTheFieldsOptionsComeAndGo) {
    ASSERT_NE(Open(1), nullptr);
    EXPECT_EQ(Text("UpValueEditLine"), "");
    EXPECT_EQ(Text("DistortEditLine"), FormatDistortion(10));
    EXPECT_TRUE(IsChecked("DistOffButton"));
    // A reply leads with the data's maximum and minimum; the dialog's own options are appended
    // after the filler.
    std::vector<int32_t> words = Words().F(25).F(-kUnsetFloat).Fill(18).words;
    const std::vector<int32_t> options = Words().F(kUnsetFloat).F(3).F(12345).I(1).I(5).words;
    words.insert(words.end(), options.begin(), options.end());
    Reply(words);
    EXPECT_EQ(Text("MaxValueTextBox"), FormatValue(25, 3));
    EXPECT_EQ(Text("MinValueTextBox"), "");
    EXPECT_EQ(Text("UpValueEditLine"), "");
    EXPECT_EQ(Text("LowValueEditLine"), FormatValue(3, 3));
    EXPECT_EQ(Text("DistortEditLine"), " 1.2345E+04 ");
    EXPECT_TRUE(IsChecked("DistOnButton"));
    EXPECT_FALSE(IsChecked("DistOffButton"));
    EXPECT_EQ(Text("TransTextBox"), "Transparency Level = 5 ");
    EXPECT_EQ(Position("TransScrollBar"), 5);

    Type("LowValueEditLine", "");
    Type("UpValueEditLine", "80");
    Click("DistOffButton");
    Move("TransScrollBar", 9);
    Click("ApplyButton");
    // Switching distortion off sends 0 for the switch but keeps the value 12345. The emptied lower
    // limit goes out as -kUnsetFloat, not as 0.
    EXPECT_EQ(LastOptions(5), Words().F(80).F(-kUnsetFloat).F(12345).I(0).I(9).words);

    commands.clear();
    Click("DefaultButton");
    // The defaults must go out before the query, so that the answer describes the operator after
    // the reset.
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, QueryOptionsCmd>()));
    EXPECT_EQ(LastOptions(5), Words().F(kUnsetFloat).F(-kUnsetFloat).F(10).I(0).I(0).words);
}

TEST_F(FieldDialog, TheColourToolsReachTheOperatorsBlock) {
    Open(1);
    ColorEditorInit(mainWindow.get(), front_end_test::PopupsArchive());
    // A block without a range: Edit Colors does nothing.
    BlockMessage(1, 30, 1);
    BlockMessage(6, 30, 0, 0, 0, kOperator, 5);
    Click("EditColorsButton");
    EXPECT_TRUE(ColorEditor()->isHidden());
    // The same button that did nothing above opens the editor once block 30 has this range.
    BlockMessage(3, 30, 0, 40, 60);
    Click("EditColorsButton");
    EXPECT_TRUE(ColorEditor()->isVisible());
    EXPECT_EQ(ColorEditor()->CurrentControl(), FindColorControl(30));

    commands.clear();
    Click("ScaleButton");
    ASSERT_NE(ScaleEditor(), nullptr);
    EXPECT_TRUE(ScaleEditor()->isVisible());
    EXPECT_EQ(ScaleEditor()->BoundControl(), FindColorControl(30));
    EXPECT_EQ(Sent<ScaleRequestCmd>().at(0).name, "temperature");

    Click("ShareCmapButton"); // no selector made: only a log line
    EXPECT_NE(DebugLog().find("Couldn't Raise ColormapSelector"), std::string::npos);

    // OK closes whatever Apply answers; Cancel leaves the colour editor open.
    commands.clear();
    Click("OkButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, DialogClosedCmd>()));
    op->Clear();
    EXPECT_TRUE(ColorEditor()->isVisible());
}

TEST_F(LineDialog, TheLineWidthReadsUseGlobalAtZero) {
    ASSERT_NE(Open(18), nullptr);
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width: Use Global");
    std::vector<int32_t> words = Words().F(7).F(1).Fill(18).words;
    const std::vector<int32_t> options = Words().F(3).F(kUnsetFloat).F(-kUnsetFloat).words;
    words.insert(words.end(), options.begin(), options.end());
    Reply(words);
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width = 3");
    EXPECT_EQ(Text("UpValueEditLine"), "");
    Move("LineWidthScrollBar", 0);
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width: Use Global");
    Type("LowValueEditLine", "x");
    Click("ApplyButton");
    // The text x is not a number and is sent as 0, unlike the emptied lower limit of the field
    // dialog, which is sent as unset. The untouched empty upper limit stays kUnsetFloat.
    EXPECT_EQ(LastOptions(3), Words().F(0).F(kUnsetFloat).F(0).words);

    // Cancel closes the colour editor first.
    ColorEditorInit(mainWindow.get(), front_end_test::PopupsArchive());
    // The editor is shown directly, so its hiding below can only come from Clear. The field dialog
    // leaves it visible at the same step.
    ColorEditor()->show();
    op->Clear();
    EXPECT_TRUE(ColorEditor()->isHidden());
    EXPECT_TRUE(dialog->isHidden());
}

} // namespace
