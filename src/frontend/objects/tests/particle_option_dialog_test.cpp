/*
 * Takes the particle option dialog, operator kind 9, through its defaults, a server reply and two
 * sends, to pin down how empty entries and an unchecked button group become option words.
 */
#include "option_dialog_fixture.h"

#include "core/text_format.h"

#include "objects/particle_option_dialog.h"

namespace {

using front_end_test::Words;

class ParticleDialog : public front_end_test::OptionDialogTest<PartOptionDialog> {};

TEST_F(ParticleDialog, EmptyEntriesSendTheirUnsetValues) {
    ASSERT_NE(Open(9), nullptr);
    EXPECT_TRUE(IsChecked("HeightButton"));
    EXPECT_EQ(Text("HeightIncEditLine"), FormatValue(100, 3));
    EXPECT_EQ(Text("MaxClipEditLine"), "");
    // Colour word 1 checks SourceButton, and the two unset clip values show as empty entries.
    Reply(Words().I(1).F(50).F(kUnsetFloat).F(-kUnsetFloat).words);
    EXPECT_TRUE(IsChecked("SourceButton"));
    EXPECT_FALSE(IsChecked("HeightButton"));
    EXPECT_EQ(Text("HeightIncEditLine"), FormatValue(50, 3));
    Picture(dialog, "PartOptionDialog");
    Type("HeightIncEditLine", "");
    Click("TypeButton");
    Click("ApplyButton");
    // An empty height increment is sent as 0, an empty clip limit as its signed unset value.
    EXPECT_EQ(LastOptions(4), Words().I(2).F(0).F(kUnsetFloat).F(-kUnsetFloat).words);

    // With no colour button checked the colour word keeps its value.
    Control<gui::RadioButton>("TypeButton")->setChecked(false);
    Type("MaxClipEditLine", "900");
    commands.clear();
    Click("OkButton");
    EXPECT_EQ(LastOptions(4), Words().I(2).F(0).F(900).F(-kUnsetFloat).words);
    EXPECT_TRUE(dialog->isHidden());
}

} // namespace
