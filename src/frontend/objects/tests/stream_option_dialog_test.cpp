#include "option_dialog_fixture.h"

#include "core/text_format.h"

#include "objects/stream_option_dialog.h"

namespace {

using front_end_test::Words;

class StreamDialog : public front_end_test::OptionDialogTest<StreamOptionDialog> {};

TEST_F(StreamDialog, TheStoredOptionsShowAndAreSentAsTheControlsSay) {
    ASSERT_NE(Open(17), nullptr);
    EXPECT_EQ(Sent<QueryOptionsCmd>().size(), 1u);
    EXPECT_EQ(Text("XMultiEditLine"), FormatValue(1, 3));
    EXPECT_TRUE(IsChecked("BetterButton"));
    EXPECT_EQ(Position("DensityScrollBar"), 500);
    EXPECT_EQ(Text("DensityTextBox"), "Line Density = 0.500");

    Type("XMultiEditLine", "");
    Type("YMultiEditLine", "2");
    Click("FasterButton");
    EXPECT_FALSE(IsChecked("BetterButton"));
    Move("LineWidthScrollBar", 2);
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width = 2");
    Click("ApplyButton");
    // The first seven words are the three multipliers, the quality, the line width, the density
    // and one more integer. The emptied X multiplier goes out as 0, and the untouched Z multiplier
    // as 1.
    const std::vector<int32_t> words = LastOptions(23);
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 7),
              Words().F(0).F(2).F(1).I(0).I(2).F(500).I(0).words);
    // The name's characters are packed into the words from index 7 on, and the string is read up
    // to its terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&words[7])), "NONE");
}

TEST_F(StreamDialog, AReplyShowsRangesWidthAndDensityOnly) {
    Open(17);
    Type("XMultiEditLine", "3");
    // Each axis has a flag, a maximum and a minimum. X has flag 1, so its unset maximum shows as
    // 0; Y has flag 0, so its 9s are not shown. The three 7s are multipliers that must not replace
    // the typed 3, and the line width of 0 shows as the global setting.
    Reply(Words()
              .I(1)
              .F(kUnsetFloat)
              .F(-2)
              .I(0)
              .F(9)
              .F(9)
              .I(1)
              .F(4)
              .F(1)
              .F(7)
              .F(7)
              .F(7)
              .I(0)
              .I(0)
              .F(250)
              .I(0)
              .words);
    EXPECT_EQ(Text("XMaxTextBox"), FormatValue(0, 3));
    EXPECT_EQ(Text("XMinTextBox"), FormatValue(-2, 3));
    EXPECT_EQ(Text("YMaxTextBox"), "");
    EXPECT_EQ(Text("YMinTextBox"), "");
    EXPECT_EQ(Text("ZMaxTextBox"), FormatValue(4, 3));
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width: Use Global Setting");
    EXPECT_EQ(Position("DensityScrollBar"), 250);
    EXPECT_EQ(Text("DensityTextBox"), "Line Density = 0.250");
    // The multipliers and the quality keep what they show.
    EXPECT_EQ(Text("XMultiEditLine"), "3");
    EXPECT_TRUE(IsChecked("BetterButton"));
}

TEST_F(StreamDialog, OkClosesOnlyAfterASuccessfulApply) {
    Open(17);
    commands.clear();
    Click("OkButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, DialogClosedCmd>()));
    EXPECT_TRUE(dialog->isHidden());
    commands.clear();
    // The dialog is hidden by now, but its default button still sends the options and then asks
    // for them again.
    Click("DefaultButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, QueryOptionsCmd>()));
    EXPECT_EQ(dialog->Stored(), StreamOptions());
}

} // namespace
