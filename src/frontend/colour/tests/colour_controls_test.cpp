// Colour controls: ranges, holds, resampling, and the server's colour-block and colour-table
// messages.
#include "colour_test_messages.h"

#include "picture/palette.h"

namespace {

using namespace colour_test;

// The colour table is global and the messages in these tests write to it, so it is saved before
// each test and put back afterwards.
class ColourControls : public front_end_test::FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        savedTable = GetColorTable();
    }
    void TearDown() override {
        GetColorTable() = savedTable;
        FrontEndTest::TearDown();
    }
    // Entries coloured (10i, 20i, 5i) and edited, as the editor leaves them.
    static void Paint(ColorControl_c& control) {
        for (int i = 0; i < control.Count(); ++i) {
            ColorEntry& entry = control.Entries()[i];
            entry.red = i * 10;
            entry.green = i * 20;
            entry.blue = i * 5;
        }
        // The edited flag decides what a new range does: an edited control has its own colours
        // resampled, an unedited one reads the table again.
        control.SetEdited(1);
    }
    ColorTable savedTable{};
};

TEST_F(ColourControls, AFirstRangeTakesTheColourTable) {
    // Table entry i becomes (i, 2i, 255 - i), so the control's first entry, table entry 40, must
    // read (40, 80, 215).
    NewColours(1, 40, 49, -1, [](int i) { return Rgb{i, 2 * i, 255 - i}; });
    ColorControl_c* control = MakeControl(30, 40, 49);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->IsScaled());
    EXPECT_EQ(FindScaleColorControl(30), control);
    ASSERT_EQ(control->Count(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Colours(*control)[i], (Rgb{40 + i, 2 * (40 + i), 255 - (40 + i)}));

    // An unedited control's new range reads the table again; a hold at index 0 stays there.
    control->SetHold(0);
    NewColours(1, 60, 64, -1, [](int i) { return Rgb{i, i, i}; });
    BlockMessage(3, 30, 0, 60, 64);
    EXPECT_EQ(
        Colours(*control),
        (std::vector<Rgb>{{60, 60, 60}, {61, 61, 61}, {62, 62, 62}, {63, 63, 63}, {64, 64, 64}}));
    EXPECT_EQ(control->Entries()[0].hold, 1);

    // Plain blocks get plain controls; a range outside the table is refused.
    ColorControl_c* plain = MakeControl(31, 100, 110, 0);
    EXPECT_FALSE(plain->IsScaled());
    EXPECT_EQ(FindScaleColorControl(31), nullptr);
    // The table ends at entry 255, so 250-300 is refused as a whole rather than cut, and the block
    // keeps 100-110, eleven entries.
    BlockMessage(3, 31, 0, 250, 300);
    EXPECT_EQ(plain->First(), 100);
    EXPECT_EQ(plain->Count(), 11);

    BlockMessage(2, 31);
    EXPECT_EQ(FindColorControl(31), nullptr);
}

TEST_F(ColourControls, EditedColoursAreResampledOntoTheNewSize) {
    // A source of -1 marks an entry that no old colour lands on; the loop skips it, and some of
    // these gaps are checked by value at the end. When shrinking from 10 to 5, the odd source
    // entries survive.
    const struct {
        int from, to;
        std::vector<int> sources; // the source entry whose colour ends on each new entry
    } landing[] = {
        {10, 5, {1, 3, 5, 7, 9}},
        {5, 10, {0, -1, 1, -1, 2, -1, -1, 3, -1, 4}},
        {2, 5, {0, -1, -1, -1, 1}},
    };
    // Blocks 40, 41 and 42 follow the order of the cases, which is how the checks after the loop
    // find the 5 to 10 and 2 to 5 controls.
    int32_t block = 40;
    for (const auto& c : landing) {
        ColorControl_c* control = MakeControl(block, 40, 40 + c.from - 1);
        Paint(*control);
        // This has to be a copy, because the message below replaces the control's entries.
        const std::vector<ColorEntry> before = control->Entries();
        BlockMessage(3, block, 0, 40, 40 + c.to - 1);
        ASSERT_EQ(control->Count(), c.to);
        for (int i = 0; i < c.to; ++i) {
            if (c.sources[i] >= 0) {
                EXPECT_EQ(Colours(*control)[i],
                          (Rgb{before[c.sources[i]].red, before[c.sources[i]].green,
                               before[c.sources[i]].blue}))
                    << c.from << "->" << c.to << " entry " << i;
            }
        }
        ++block;
    }
    // Growing 5 to 10: the gaps are filled by rounding along each channel.
    ColorControl_c* grown = FindColorControl(41);
    // Entry 1 lies halfway between (0, 0, 0) and (10, 20, 5); the blue of 2.5 comes out as 2.
    EXPECT_EQ(Colours(*grown)[1], (Rgb{5, 10, 2}));
    // Entries 5 and 6 lie one and two thirds of the way from (20, 40, 10) to (30, 60, 15): green
    // 46.67 gives 47 and 53.33 gives 53.
    EXPECT_EQ(Colours(*grown)[5], (Rgb{23, 47, 12}));
    EXPECT_EQ(Colours(*grown)[6], (Rgb{27, 53, 13}));
    EXPECT_EQ(Colours(*FindColorControl(42))[2], (Rgb{5, 10, 2}));
}

TEST_F(ColourControls, HoldsKeepTheirEntryThroughEqualSizesAndMoveInProportion) {
    // Every entry of every size: a hold set there comes back to the same entry.
    for (int n = 1; n <= 256; ++n)
        for (int i = 0; i < n; ++i) {
            // A hold on entry i of n has position (i + 1) / n, except that entry 0 has position 0
            // and so stays first at any size.
            const float position =
                i == 0 ? 0.0f : static_cast<float>(i + 1) / static_cast<float>(n);
            ASSERT_EQ(HoldIndex(position, n), i) << n << " " << i;
        }
    // Position 0.5 of 10 entries is the fifth, index 4. Positions past the end give the last
    // entry; negative ones and NaN give the first.
    EXPECT_EQ(HoldIndex(1.0f, 5), 4);
    EXPECT_EQ(HoldIndex(0.5f, 10), 4);
    EXPECT_EQ(HoldIndex(7.0f, 5), 4);
    EXPECT_EQ(HoldIndex(-3.0f, 5), 0);
    EXPECT_EQ(HoldIndex(std::nanf(""), 5), 0);

    ColorControl_c* control = MakeControl(50, 40, 49);
    control->SetHold(4); // position 0.5
    // Twenty entries put position 0.5 on the tenth, index 9. Painting then marks the control
    // edited, so the way back to ten goes through resampling, and the hold must return to index 4
    // without being doubled.
    BlockMessage(3, 50, 0, 40, 59);
    EXPECT_EQ(control->Entries()[9].hold, 1);
    Paint(*control);
    BlockMessage(3, 50, 0, 40, 49);
    EXPECT_EQ(control->Entries()[4].hold, 1);
    EXPECT_EQ(control->Holds(), 1);
}

TEST_F(ColourControls, BlockMessagesForMissingControlsOnlyLog) {
    BlockMessage(3, 77, 0, 1, 5);
    EXPECT_NE(DebugLog().find("Couldn't get ColorControl 77 to set new ColorRange."),
              std::string::npos);
    MakeControl(78, 40, 44);
    // This test adds no operator 300, so binding the block fails and leaves just the log line.
    BlockMessage(6, 78, 0, 0, 0, 300, 12);
    EXPECT_NE(DebugLog().find("Could not tell operator about new ColorControl: BlockId = 78, "
                              "OpId = 300, ObjId = 12 ()"),
              std::string::npos);
    // Sub-type 4 marks the block as in use and sub-type 5 takes the mark away.
    BlockMessage(4, 78);
    EXPECT_EQ(FindColorControl(78)->InUse(), 1);
    BlockMessage(5, 78);
    EXPECT_EQ(FindColorControl(78)->InUse(), 0);
    BlockMessage(9, 78); // other sub-types are ignored
    EXPECT_NE(FindColorControl(78), nullptr);
}

TEST_F(ColourControls, ABlockBoundToAnOperatorIsItsColourBlock) {
    MakeDataTree(DataSetSolidGrid, {{"temperature", 5}});
    MakeObject(ObjectSlice, 5, "Slice 1");
    // The object and its operator must exist before sub-type 6 arrives, because the message finds
    // the operator by its id 300.
    AddOperator(ObjectSlice, 5, 1, 300);
    MakeControl(79, 40, 44);
    BlockMessage(6, 79, 0, 0, 0, 300, 5);
    EXPECT_EQ(FindOperatorEntry(300)->ColorBlockId(), 79);
    EXPECT_EQ(DebugLog().find("Could not tell operator"), std::string::npos);

    // Sub-type 7 shows the block in the colour editor.
    ColorEditorInit(mainWindow.get(), front_end_test::PopupsArchive());
    BlockMessage(7, 79);
    EXPECT_EQ(ColorEditor()->CurrentControl(), FindColorControl(79));
    EXPECT_TRUE(ColorEditor()->isVisible());
    // Deleting the block lets the editor go.
    BlockMessage(2, 79);
    EXPECT_EQ(ColorEditor()->CurrentControl(), nullptr);
    EXPECT_TRUE(ColorEditor()->isHidden());
}

TEST_F(ColourControls, NewColourTablesReachUneditedControlsOnly) {
    ColorControl_c* control = MakeControl(60, 40, 44);
    // With 2 as its first argument the message leaves the table alone; the same range sent with 1
    // is taken.
    NewColours(2, 40, 44, 60, [](int) { return Rgb{1, 2, 3}; });
    EXPECT_NE(GetColorTable()[40].red, 1);

    NewColours(1, 40, 44, 60, [](int) { return Rgb{1, 2, 3}; });
    EXPECT_EQ(Colours(*control)[0], (Rgb{1, 2, 3}));
    EXPECT_NE(DebugLog().find(" In MsgNew First = 40 Last = 44"), std::string::npos);

    // The edited control keeps its 9s while the new colours still reach both the colour table and
    // the palette's table.
    control->Entries()[0] = {9, 9, 9, 0, 0.0f};
    control->SetEdited(1);
    NewColours(1, 40, 44, 60, [](int) { return Rgb{4, 5, 6}; });
    EXPECT_EQ(GetColorTable()[40].red, 4);
    EXPECT_EQ(PalGetTable()[40].red, 4);
    EXPECT_EQ(Colours(*control)[0], (Rgb{9, 9, 9}));

    // Records outside the table are not read.
    ColorTableMsg wild;
    wild.present = 1;
    wild.first = -5;
    wild.last = 900;
    wild.blockId = 60;
    wild.records = GetColorTable();
    // The message goes through a frame, as a received one would, with a range of -5 to 900 that
    // runs past both ends of the table.
    const MsgFrame_c frame = wild.ToFrame();
    EXPECT_NO_THROW(NewColorTableEntries(ColorTableMsg::From(frame)));

    // The default request forgets the edits.
    commands.clear();
    control->RequestDefault();
    EXPECT_EQ(control->Edited(), 0);
    const ColorBlockCmd request = Sent<ColorBlockCmd>().at(0);
    EXPECT_EQ(request.subKind, kColorBlockRebuild);
    EXPECT_EQ(request.blockId, 60);
    EXPECT_EQ(request.operatorId, -1);
}

} // namespace
