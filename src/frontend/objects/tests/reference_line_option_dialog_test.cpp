/*
 * Drives the reference-line dialog without a server: a test opens it for operator 11, answers its
 * options request by hand, then types and clicks as a user would. What the dialog sends lands in
 * the fixture's command list, and the tests read it back as a record of three axis blocks or as
 * raw words. An axis the reply marks unavailable must stay empty and disabled and go out as a
 * default block. The plain number formatter is checked on its own first.
 */
#include "option_dialog_fixture.h"

#include "objects/reference_line_option_dialog.h"

namespace {

using front_end_test::Words;

class ReferenceLineDialog : public front_end_test::OptionDialogTest<RefLineOptionDialog> {
protected:
    // A reply with only the axes marked available, each with its range, units and levels.
    void ReplyAxes(const std::array<bool, 3>& available) {
        ReferenceLineOptionsReply reply;
        const char* units[3] = {"km", "m", "hPa"};
        for (size_t a = 0; a < 3; ++a) {
            // Every axis gets its own range, 100, 200 and 300 at the top and -1, -2 and -3 at the
            // bottom, so a value shown under the wrong axis fails the test.
            reply.maximum[a] = 100.0f * static_cast<float>(a + 1);
            reply.minimum[a] = -1.0f * static_cast<float>(a + 1);
            reply.units[a].text = units[a];
            reply.applies[a] = available[a] ? 1 : 0;
            // The block is filled for unavailable axes too, so an empty entry proves that the
            // dialog went by the applies flag.
            ContourOptions& block = reply.options.axes[a];
            block.top = 50;
            block.bottom = 10;
            block.interval = 5;
        }
        ReplyRecord(reply);
    }
};

TEST(ReferenceNumbers, TinyAndLargeMagnitudesTakeTheExponentForm) {
    EXPECT_EQ(FormatReferenceNumber(123456), "1.234560e+05");
    EXPECT_EQ(FormatReferenceNumber(0.5f), "0.500000");
    // Zero keeps the plain form, though its magnitude is below that of 0.0000005, which does not.
    EXPECT_EQ(FormatReferenceNumber(0), "0.000000");
    EXPECT_EQ(FormatReferenceNumber(0.0000005f), "5.000000e-07");
}

TEST_F(ReferenceLineDialog, OnlyTheAvailableAxesAreFilledAndSent) {
    ASSERT_NE(Open(11), nullptr);
    EXPECT_EQ(Sent<QueryOptionsCmd>().size(), 1u);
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
    const ReferenceLineOptions sent = LastRecord<ReferenceLineOptions>();
    for (size_t a = 0; a < 2; ++a)
        EXPECT_EQ(sent.axes[a], ContourOptions()) << a;
    ContourOptions z;
    z.top = 50;
    z.bottom = 10;
    z.interval = 4;
    // A filled axis goes out with width 0, not with the 2147483647 that the Default button sends.
    z.lineWidth = 0;
    EXPECT_EQ(sent.axes[2], z);
}

TEST_F(ReferenceLineDialog, TheIntervalTestRunsOnXFirst) {
    Open(11);
    ReplyAxes({true, true, true});
    Type("XIntervalEditLine", "0.01");
    // Both entries are too small for the range, and they differ so that the popup's 0.01 shows
    // which axis was tested first. One popup means the test stops there.
    Type("YIntervalEditLine", "0.02");
    commands.clear();
    Click("OkButton");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Invalid contour interval: 0.01 Interval is too small for given range");
    EXPECT_TRUE(Sent<SetOptionsCmd>().empty());
    EXPECT_TRUE(dialog->isVisible());

    // Empty entries send zeros, which pass.
    for (const char* axis : {"X", "Y", "Z"})
        for (const char* field : {"HighEditLine", "LowEditLine", "IntervalEditLine"})
            Type(std::string(axis) + field, "");
    Click("ApplyButton");
    // The record is 183 words, 61 for each of three axes, so axis a starts at word 61 * a.
    const std::vector<int32_t> words = LastOptions(183);
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(std::vector<int32_t>(words.begin() + 61 * a, words.begin() + 61 * a + 4),
                  Words().F(0).F(0).F(0).I(0).words);
}

TEST_F(ReferenceLineDialog, TheDefaultButtonSendsThreeDefaultBlocksAndAsks) {
    Open(11);
    commands.clear();
    Click("DefaultButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, QueryOptionsCmd>()));
    const ReferenceLineOptions sent = LastRecord<ReferenceLineOptions>();
    EXPECT_EQ(sent.axes[0].lineWidth, 2147483647);
    EXPECT_EQ(sent.axes[1].lineWidth, 2147483647);
    EXPECT_EQ(sent.axes[2].top, kUnsetFloat);
}

} // namespace
