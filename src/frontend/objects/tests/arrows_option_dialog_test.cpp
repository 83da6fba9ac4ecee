/*
 * Checks the arrow option dialog through its controls and the commands it sends. The cases open
 * the dialog from the fixture, click or type in named controls, feed in replies as raw words, and
 * compare the command list and the stored options. Where the order or number of commands matters,
 * the list is cleared first so that earlier traffic does not count. One plain test covers the
 * number format on its own.
 */
#include "option_dialog_fixture.h"

#include "objects/arrows_option_dialog.h"

namespace {

using front_end_test::Words;

class ArrowsDialog : public front_end_test::OptionDialogTest<ArrowsOptionDialog> {};

TEST(ArrowsNumbers, SmallAndLargeValuesTakeTheExponentForm) {
    // The cases pin both edges: 0.0001 and 1000 keep fixed notation, while 0.00005 and 1000.5 take
    // the exponent. The sign plays no part, and zero stays fixed although it is below the small
    // limit.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.00005f, "5.0000e-05"},   {1000.5f, "1.0005e+03"}, {-1000.5f, "-1.0005e+03"},
        {0.0f, "0.000000"},         {0.0001f, "0.000100"},   {1000.0f, "1000.000000"},
        {-1000.0f, "-1000.000000"}, {1.5f, "1.500000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatArrowNumber(c.value), c.text) << c.value;
}

TEST_F(ArrowsDialog, ARaiseShowsTheStoredOptionsAndAsksForTheServers) {
    ASSERT_NE(Open(0), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Sent<QueryOptionsCmd>().size(), 1u);
    // No reply has been given yet, so the texts checked below come from the stored defaults.
    EXPECT_EQ(dialog->Stored(), ArrowOptions());
    EXPECT_EQ(Text("XMultiEditLine"), "1.000000");
    EXPECT_EQ(Text("LengthEditLine"), "1.000000");
    EXPECT_TRUE(IsChecked("ZOnButton"));
    EXPECT_TRUE(IsChecked("SingleCheckBox"));
    EXPECT_TRUE(IsChecked("StandardCheckBox"));
}

TEST_F(ArrowsDialog, AReplyShowsTheServersValues) {
    Open(0);
    // Barbs is chosen first so that the boxes differ from their defaults; otherwise the later
    // check on style 3 could not tell "left alone" from "reset".
    Click("BarbsCheckBox");
    Reply(Words()
              .F(10)
              .F(20)
              .F(-kUnsetFloat) // maxima
              .F(-10)
              .F(-20)
              .F(-kUnsetFloat) // minima
              .I(1)
              .I(0)
              .I(1) // on
              .F(2)
              .F(3)
              .F(0.00005f) // multipliers
              .F(0)
              .F(1000.5f)
              .F(-kUnsetFloat) // offsets
              .F(1.5f)
              .I(1)
              .I(3)
              .I(1)
              .words);
    EXPECT_EQ(Text("XMaxTextBox"), "10.000000");
    EXPECT_EQ(Text("YMinTextBox"), "-20.000000");
    // The z maximum and minimum were both sent as -kUnsetFloat, which must leave the boxes empty
    // and not print the marker.
    EXPECT_EQ(Text("ZMaxTextBox"), "");
    EXPECT_EQ(Text("ZMinTextBox"), "");
    EXPECT_TRUE(IsChecked("XOnButton"));
    EXPECT_TRUE(IsChecked("YOffButton"));
    EXPECT_FALSE(IsChecked("YOnButton"));
    EXPECT_EQ(Text("ZMultiEditLine"), "5.0000e-05");
    EXPECT_EQ(Text("YOffsetEditLine"), "1.0005e+03");
    EXPECT_EQ(Text("ZOffsetEditLine"), "");
    EXPECT_EQ(Text("LengthEditLine"), "1.500000");
    EXPECT_TRUE(IsChecked("SpeedCheckBox"));
    EXPECT_TRUE(Control<gui::PushButton>("ScaleButton")->isEnabled());
    // Style 3 leaves both style boxes as they were.
    EXPECT_TRUE(IsChecked("BarbsCheckBox"));
    EXPECT_FALSE(IsChecked("StandardCheckBox"));
    EXPECT_TRUE(IsChecked("BadDataCheckBox"));
    // The stored options stay until Apply.
    EXPECT_EQ(dialog->Stored(), ArrowOptions());
}

TEST_F(ArrowsDialog, ApplySendsWhatTheControlsShow) {
    Open(0);
    Click("BarbsCheckBox");
    // Choosing barbs also switches the z component off, which is why the third word below is 0.
    EXPECT_FALSE(IsChecked("ZOnButton"));
    EXPECT_TRUE(IsChecked("ZOffButton"));
    Type("XMultiEditLine", "2.5");
    Type("YOffsetEditLine", "-4");
    // Text that is not a number is read as 0, seen as the tenth word, where the length goes.
    Type("LengthEditLine", "not a number");
    Click("SpeedCheckBox");
    Click("BadDataCheckBox");
    Click("ApplyButton");
    // The words follow the order of the options: three switches, three multipliers, three offsets,
    // the length, then the integer settings. The -4 typed for y is thus the eighth word, and the 2
    // near the end is the barb style.
    const std::vector<int32_t> words = LastOptions(14);
    EXPECT_EQ(
        words,
        Words().I(1).I(1).I(0).F(2.5f).F(1).F(1).F(0).F(-4).F(0).F(0).I(1).I(2).I(1).I(1).words);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Stored().style, 2);

    // The single-colour box disables the colour tools.
    Click("SingleCheckBox");
    EXPECT_FALSE(Control<gui::PushButton>("EditColorsButton")->isEnabled());

    // OK closes whatever Apply answers; the Apply button already told the server the dialog
    // was done.
    commands.clear();
    Click("OkButton");
    EXPECT_EQ(Types(), KindsOf<SetOptionsCmd>());
    EXPECT_TRUE(dialog->isHidden());
    // Raised again, OK sends the options and the close notice once.
    dialog->Raise();
    // Raising the dialog sends a query of its own, so the list is cleared again before OK is
    // pressed.
    commands.clear();
    Click("OkButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, DialogClosedCmd>()));
}

TEST_F(ArrowsDialog, TheDefaultButtonSendsTheDefaultsThenAsksAgain) {
    Open(0);
    // The 9 is applied first so that it reaches the stored options; the default button then has
    // something to undo there as well as in the field.
    Type("XMultiEditLine", "9");
    Click("ApplyButton");
    commands.clear();
    Click("DefaultButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, QueryOptionsCmd>()));
    EXPECT_EQ(LastOptions(14),
              Words().I(1).I(1).I(1).F(1).F(1).F(1).F(0).F(0).F(0).F(1).I(0).I(1).I(0).I(1).words);
    // No reply is fed in, so this text shows that the field is refreshed from the reset options at
    // once.
    EXPECT_EQ(Text("XMultiEditLine"), "1.000000");
}

TEST_F(ArrowsDialog, CancelClosesTheColourEditorAndTheDialog) {
    Open(0);
    ColorEditorInit(mainWindow.get(), front_end_test::PopupsArchive());
    // The editor is shown first, so finding it hidden afterwards proves that it was closed.
    ColorEditor()->show();
    // Clearing the operator is what closes the dialog here; no button is pressed.
    op->Clear();
    EXPECT_TRUE(ColorEditor()->isHidden());
    EXPECT_TRUE(dialog->isHidden());
}

} // namespace
