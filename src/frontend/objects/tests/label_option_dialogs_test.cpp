/*
 * Drives the label and tag dialogs through the shared fixture: controls are set, Apply is pressed,
 * and the eleven option words sent are compared. Data also comes in through a server reply, which
 * fills the controls but leaves the block behind Stored() alone. Both dialogs send the same word
 * layout.
 */
#include "option_dialog_fixture.h"

#include "core/text_format.h"

#include "objects/label_option_dialogs.h"

namespace {

using front_end_test::Words;

class LabelDialog : public front_end_test::OptionDialogTest<LabelOptionDialog> {};
class TagDialog : public front_end_test::OptionDialogTest<TagOptionDialog> {};

TEST_F(LabelDialog, ApplySendsTheLimitsTheOffsetsAndTheDirection) {
    ASSERT_NE(Open(5), nullptr);
    EXPECT_EQ(Sent<QueryOptionsCmd>().size(), 1u);
    // The size bar counts hundredths, so 100 is size 1.00. The offset bars have their zero at 20.
    EXPECT_EQ(Position("SizeScrollBar"), 100);
    EXPECT_EQ(Text("SizeTextBox"), "Label Size = 1.00 ");
    EXPECT_TRUE(IsChecked("ZPosButton"));
    EXPECT_EQ(Position("XOffsetScrollBar"), 20);

    Type("UpValueEditLine", "");
    Type("LowValueEditLine", "");
    Click("UpLeftButton");
    EXPECT_EQ(Position("XOffsetScrollBar"), 10);
    EXPECT_EQ(Position("YOffsetScrollBar"), 30);
    Move("SizeScrollBar", 250);
    EXPECT_EQ(Text("SizeTextBox"), "Label Size = 2.50 ");
    Click("XNegButton");
    EXPECT_FALSE(IsChecked("ZPosButton"));
    Click("UnitsButton");
    Click("ApplyButton");
    // The words are size, X, Y and Z offset, upper and lower limit, three flags, the direction and
    // a last word. X at 10 is sent as 10 - 20 = -10. Emptied limits go out as kUnsetFloat and
    // -kUnsetFloat.
    EXPECT_EQ(LastOptions(11), Words()
                                   .F(2.5f)
                                   .F(-10)
                                   .F(10)
                                   .F(0)
                                   .F(kUnsetFloat)
                                   .F(-kUnsetFloat)
                                   .I(1)
                                   .I(1)
                                   .I(0)
                                   .I(3)
                                   .I(1)
                                   .words);

    // Limits that are not numbers send 0; no direction chosen sends +Z.
    Type("UpValueEditLine", "many");
    Type("LowValueEditLine", "-5");
    Control<gui::RadioButton>("XNegButton")->setChecked(false);
    Click("ApplyButton");
    const std::vector<int32_t> words = LastOptions(11);
    EXPECT_EQ(WordFloat(words[4]), 0.0f);
    EXPECT_EQ(WordFloat(words[5]), -5.0f);
    EXPECT_EQ(words[9], 2);
}

TEST_F(LabelDialog, AReplyFillsTheControlsButKeepsTheStoredBlock) {
    Open(4);
    // A reply holds the two data bounds first and then the eleven words in the order Apply uses,
    // so the Y offset is word 4 here and word 2 when sent.
    Reply(Words()
              .F(12.5f)
              .F(-kUnsetFloat)
              .F(kUnsetFloat)
              .F(kUnsetFloat)
              .F(3)
              .F(-2)
              .F(8)
              .F(-kUnsetFloat)
              .I(0)
              .I(0)
              .I(1)
              .I(4)
              .I(1)
              .words);
    EXPECT_EQ(Text("MaxDataTextBox"), FormatValue(12.5f, 4));
    EXPECT_EQ(Text("MinDataTextBox"), "");
    // Size and X offset arrive unset, so their bars show the defaults 100 and 20. Y offset 3 gives
    // 20 + 3 = 23, and Z offset -2 gives 18.
    EXPECT_EQ(Position("SizeScrollBar"), 100);
    EXPECT_EQ(Text("SizeTextBox"), "Label Size = 1.00 ");
    EXPECT_EQ(Position("XOffsetScrollBar"), 20);
    EXPECT_EQ(Position("YOffsetScrollBar"), 23);
    EXPECT_EQ(Position("ZOffsetScrollBar"), 18);
    EXPECT_EQ(Text("UpValueEditLine"), FormatValue(8, 4));
    EXPECT_EQ(Text("LowValueEditLine"), "");
    EXPECT_FALSE(IsChecked("BadDataButton"));
    EXPECT_TRUE(IsChecked("YNegButton"));
    Picture(dialog, "LabelOptionDialog");
    EXPECT_EQ(dialog->Stored(), LabelOptions());

    // Apply sends what the controls show.
    Click("ApplyButton");
    const std::vector<int32_t> words = LastOptions(11);
    EXPECT_EQ(WordFloat(words[2]), 3.0f);
    EXPECT_EQ(WordFloat(words[4]), 8.0f);
    EXPECT_EQ(words[6], 0);
    EXPECT_EQ(words[9], 4);
}

TEST_F(TagDialog, TagsSendTheirWordsAndKeepTheLabelOnes) {
    ASSERT_NE(Open(20), nullptr);
    Move("SizeScrollBar", 50);
    EXPECT_EQ(Text("SizeTextBox"), "Tag Size = 0.50 ");
    Picture(dialog, "TagOptionDialog");
    Click("LowRightButton");
    Click("PointButton");
    Click("YPosButton");
    Click("ApplyButton");
    // The tag layout has no limit lines, bad-data box or units box, so words 4 to 7 keep their
    // defaults.
    EXPECT_EQ(LastOptions(11), Words()
                                   .F(0.5f)
                                   .F(10)
                                   .F(-10)
                                   .F(0)
                                   .F(kUnsetFloat)
                                   .F(-kUnsetFloat)
                                   .I(1)
                                   .I(0)
                                   .I(1)
                                   .I(1)
                                   .I(1)
                                   .words);
    // With the log cleared, the check sees just what Default sends: the options, then a query. The
    // size bar returns from 50 to 100 without a reply.
    commands.clear();
    Click("DefaultButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, QueryOptionsCmd>()));
    EXPECT_EQ(Position("SizeScrollBar"), 100);
    EXPECT_EQ(dialog->Stored(), LabelOptions());
}

} // namespace
