/*
 * Checks the map dialog's conversion between offset and scroll bar position, in both directions,
 * and the two words Apply sends. A reply sets the bounds first, since the conversion depends on
 * them.
 */
#include "option_dialog_fixture.h"

#include "objects/map_option_dialog.h"

namespace {

using front_end_test::Words;

class MapDialog : public front_end_test::OptionDialogTest<MapOptionsDialog> {};

TEST_F(MapDialog, TheOffsetFollowsTheScrollBarBetweenTheBounds) {
    ASSERT_NE(Open(10), nullptr);
    Reply(Words().F(10).F(-10).F(0).I(2).words);
    // Positions 0 to 2000 span the bounds -10 to 10, so offset 0 is at 1000, and 2.5 is at 12.5 /
    // 20 * 2000 = 1250.
    EXPECT_EQ(Position("OffsetScrollBar"), 1000);
    EXPECT_EQ(Text("OffsetEditLine"), "      0.000000");
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width = 2");
    Move("OffsetScrollBar", 2000);
    EXPECT_EQ(Text("OffsetEditLine"), "      10.000000");
    EXPECT_EQ(dialog->Offset(), 0.0f);
    Click("ApplyButton");
    EXPECT_EQ(LastOptions(2), Words().F(10).I(2).words);

    // A text without a number sends 0 and stays as typed.
    Type("OffsetEditLine", "up");
    Click("ApplyButton");
    EXPECT_EQ(LastOptions(2), Words().F(0).I(2).words);
    EXPECT_EQ(Text("OffsetEditLine"), "up");
    Type("OffsetEditLine", " 2.5 ");
    Click("ApplyButton");
    EXPECT_EQ(Text("OffsetEditLine"), "      2.500000");
    EXPECT_EQ(Position("OffsetScrollBar"), 1250);
}

TEST_F(MapDialog, EqualBoundsLeaveTheScrollBarAtItsStart) {
    Open(10);
    Reply(Words().F(5).F(5).F(5).I(0).words);
    // Equal bounds leave no span to divide by: even offset 7 maps to position 0, and position 2000
    // maps back to 5.
    EXPECT_EQ(Position("OffsetScrollBar"), 0);
    EXPECT_EQ(dialog->OffsetPosition(7), 0);
    EXPECT_EQ(dialog->PositionOffset(2000), 5.0f);
    Click("ApplyButton");
    EXPECT_EQ(LastOptions(2), Words().F(5).I(0).words);
}

} // namespace
