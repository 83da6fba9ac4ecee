/*
 * Checks how the isosurface dialog shows a server reply and which words Apply sends, by opening it
 * through the shared fixture, feeding it a reply and comparing its controls and the last command.
 */
#include "option_dialog_fixture.h"

#include "core/text_format.h"

#include "objects/isosurface_option_dialog.h"

namespace {

using front_end_test::Words;

class IsoDialog : public front_end_test::OptionDialogTest<IsoOptionDialog> {};

TEST_F(IsoDialog, TheValueAndLevelAreSentAfterFourFixedWords) {
    ASSERT_NE(Open(12), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Text("ValueEditLine"), "");
    Reply(Words().F(30).F(-kUnsetFloat).I(0).I(41).F(12.5f).I(6).words);
    EXPECT_EQ(Text("MaximumTextBox"), FormatValue(30, 4));
    EXPECT_EQ(Text("MinimumTextBox"), FormatValue(-kUnsetFloat, 4));
    EXPECT_EQ(Text("ValueEditLine"), FormatValue(12.5f, 4));
    EXPECT_EQ(Text("TransTextBox"), "Transparency Level = 6 ");
    EXPECT_EQ(dialog->ColorBlockId(), 41);
    // An emptied value line is sent as kUnsetFloat, but text that is no number, such as abc, is
    // sent as 0.
    Type("ValueEditLine", "");
    Click("ApplyButton");
    EXPECT_EQ(LastOptions(6), Words().I(0).I(-1).I(-1).I(-1).F(kUnsetFloat).I(6).words);
    Type("ValueEditLine", "abc");
    Click("ApplyButton");
    EXPECT_EQ(WordFloat(LastOptions(6)[4]), 0.0f);
}

} // namespace
