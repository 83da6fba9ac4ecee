#include "option_dialog_fixture.h"

#include "objects/reference_line_option_dialog.h"

namespace {

using front_end_test::Words;

class ReferenceLineDialog : public front_end_test::OptionDialogTest<RefLineOptionDialog> {
protected:
    // A reply with only the axes marked available, each with its range, units and levels.
    void ReplyAxes(const std::array<bool, 3>& available) {
        std::vector<int32_t> words(385, 0);
        for (int a = 0; a < 3; ++a) {
            words[a] = FloatWord(100.0f * (a + 1));
            words[3 + a] = FloatWord(-1.0f * (a + 1));
            words[199 + a] = available[a] ? 1 : 0;
            ContourOptions block;
            block.top = 50;
            block.bottom = 10;
            block.interval = 5;
            std::memcpy(&words[202 + 61 * a], &block, sizeof block);
        }
        const char* units[3] = {"km", "m", "hPa"};
        for (int a = 0; a < 3; ++a)
            std::memcpy(reinterpret_cast<char*>(words.data()) + 24 + 257 * a, units[a],
                        std::strlen(units[a]));
        Reply(words);
    }
    std::vector<int32_t> Axis(const std::vector<int32_t>& words, int a) const {
        return std::vector<int32_t>(words.begin() + 61 * a, words.begin() + 61 * a + 61);
    }
};

TEST(ReferenceNumbers, TinyAndLargeMagnitudesTakeTheExponentForm) {
    EXPECT_EQ(FormatReferenceNumber(123456), "1.234560e+05");
    EXPECT_EQ(FormatReferenceNumber(0.5f), "0.500000");
    EXPECT_EQ(FormatReferenceNumber(0), "0.000000");
    EXPECT_EQ(FormatReferenceNumber(0.0000005f), "5.000000e-07");
}

TEST_F(ReferenceLineDialog, OnlyTheAvailableAxesAreFilledAndSent) {
    ASSERT_NE(Open(11), nullptr);
    EXPECT_EQ(Sent(42).size(), 1u);
    ReplyAxes({false, false, true});
    for (const char* name : {"XMaxTextBox", "XUnitsTextBox", "XHighEditLine", "YLowEditLine"}) {
        EXPECT_EQ(Text(name), "") << name;
        EXPECT_FALSE(dialog->Find<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(Text("ZMaxTextBox"), "300.000000");
    EXPECT_EQ(Text("ZMinTextBox"), "-3.000000");
    EXPECT_EQ(Text("ZUnitsTextBox"), "hPa");
    EXPECT_EQ(Text("ZHighEditLine"), "50.000000");
    EXPECT_TRUE(Control<gui::EditLine>("ZHighEditLine")->isEnabled());

    Type("ZIntervalEditLine", "4");
    Click("ApplyButton");
    const std::vector<int32_t> words = LastOptions(183);
    const ContourOptions defaults;
    for (int a = 0; a < 2; ++a) {
        std::vector<int32_t> expected(61);
        std::memcpy(expected.data(), &defaults, sizeof defaults);
        EXPECT_EQ(Axis(words, a), expected) << a;
    }
    ContourOptions z;
    z.top = 50;
    z.bottom = 10;
    z.interval = 4;
    z.lineWidth = 0;
    std::vector<int32_t> expected(61);
    std::memcpy(expected.data(), &z, sizeof z);
    EXPECT_EQ(Axis(words, 2), expected);
}

TEST_F(ReferenceLineDialog, TheIntervalTestRunsOnXFirst) {
    Open(11);
    ReplyAxes({true, true, true});
    Type("XIntervalEditLine", "0.01");
    Type("YIntervalEditLine", "0.02");
    commands.clear();
    Click("OkButton");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Invalid contour interval: 0.01 Interval is too small for given range");
    EXPECT_TRUE(Sent(43).empty());
    EXPECT_TRUE(dialog->isVisible());

    // Empty entries send zeros, which pass.
    for (const char* axis : {"X", "Y", "Z"})
        for (const char* field : {"HighEditLine", "LowEditLine", "IntervalEditLine"})
            Type(std::string(axis) + field, "");
    Click("ApplyButton");
    const std::vector<int32_t> words = LastOptions(183);
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(std::vector<int32_t>(words.begin() + 61 * a, words.begin() + 61 * a + 4),
                  Words().F(0).F(0).F(0).I(0).words);
}

TEST_F(ReferenceLineDialog, TheDefaultButtonSendsThreeDefaultBlocksAndAsks) {
    Open(11);
    commands.clear();
    Click("DefaultButton");
    EXPECT_EQ(Types(), (std::vector<int32_t>{43, 42}));
    const std::vector<int32_t> words = LastOptions(183);
    EXPECT_EQ(words[3], 2147483647);
    EXPECT_EQ(words[61 + 3], 2147483647);
    EXPECT_EQ(WordFloat(words[122]), kUnsetFloat);
}

} // namespace
