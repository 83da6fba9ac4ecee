/*
 * Checks that the connection dialog's line width travels both ways as the bits of a float in a
 * single option word, and that position 0 reads as the global setting.
 */
#include "option_dialog_fixture.h"

#include "objects/connection_option_dialog.h"

namespace {

class ConnectionDialog : public front_end_test::OptionDialogTest<ConnectionOptionDialog> {};

TEST_F(ConnectionDialog, TheLineWidthComesAndGoesAsAFloat) {
    ASSERT_NE(Open(19), nullptr);
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width: Use Global Setting");
    Reply({FloatWord(3.0f)});
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width = 3");
    EXPECT_EQ(Position("LineWidthScrollBar"), 3);
    Move("LineWidthScrollBar", 0);
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width: Use Global Setting");
    Move("LineWidthScrollBar", 5);
    Click("ApplyButton");
    EXPECT_EQ(LastOptions(1), std::vector<int32_t>{FloatWord(5.0f)});
}

} // namespace
