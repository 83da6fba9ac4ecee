/*
 * Checks how colour blocks share the managed part of the colour table, how they refit their
 * colours when their range changes, and how the reserved colours load and save. A block gets its
 * range through Use and gives it back through Release or deletion, and the tests follow each step
 * in the table and in the back-messages. Most tests drain the messages first, so that the next
 * drain holds only the step under test. In the block events seen here, sub-kind 3 reports a range,
 * 4 in use and 5 released.
 */
#include "colour_fixture.h"
#include "record_writes.h"

#include "server/server_errors.h"

#include "link/scene_format.h"

#include <gtest/gtest.h>

#include <memory>

using namespace scene_tags;

namespace {

using colour_test::ColourTest;
using colour_test::TestRecordFile;

ScaleColorBlock_c* NewBlock() {
    return new ScaleColorBlock_c();
}

class ColourManager : public ColourTest {};

TEST_F(ColourManager, OneBlockInUseSpansTheManagedRangeAndRepeatsItsFirstColourBelow) {
    ScaleColorBlock_c* block = TheScaleBlockRegistry().DefaultBlock();
    // Drops whatever making the block sent, so the events below come from Use alone.
    Drain();
    block->Use();
    EXPECT_EQ(block->First(), 33);
    EXPECT_EQ(block->Last(), 204);
    EXPECT_EQ(block->UseCount(), 1);
    // Entry 32, just below the block's first, is its extra entry and repeats the first colour.
    EXPECT_EQ(table_[32], table_[33]);
    EXPECT_EQ(table_[33].blue, 255);
    const std::vector<MsgFrame_c> sent = Drain();
    // Range, table, then in use.
    EXPECT_EQ(BlockEvents(sent), (std::vector<int32_t>{3, 4}));
    const std::vector<ColorTableMsg> tables = Sent<ColorTableMsg>(sent);
    ASSERT_FALSE(tables.empty());
    // The table message starts at the extra entry 32, while the range message further down starts
    // at 33, the first colour of the block itself.
    EXPECT_EQ(tables.back().first, 32);
    EXPECT_EQ(tables.back().last, 204);
    EXPECT_EQ(tables.back().blockId, block->BlockId());
    EXPECT_EQ(tables.back().records[100], table_[100]);
    const ColorBlockMsg range = Sent<ColorBlockMsg>(sent).front();
    EXPECT_EQ(range.first, 33);
    EXPECT_EQ(range.last, 204);
}

TEST_F(ColourManager, BlocksInUseShareTheRangeEvenlyAndOverflowFailsWithCode3) {
    struct Expect {
        int first, last;
    };
    std::vector<ScaleColorBlock_c*> blocks;
    for (int i = 0; i < 2; ++i) {
        blocks.push_back(NewBlock());
        blocks.back()->Use();
    }
    // Entries 32 to 204 are 173 in number, so two blocks get 86 each, extra entry included: 32 to
    // 117 and 118 to 203. The odd entry 204 stays unused.
    EXPECT_EQ(blocks[0]->First(), 33);
    EXPECT_EQ(blocks[0]->Last(), 117);
    EXPECT_EQ(blocks[1]->First(), 119);
    EXPECT_EQ(blocks[1]->Last(), 203);

    // Six blocks of 26 committed entries fit; the seventh does not.
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(NewBlock());
        blocks.back()->Use();
    }
    // The ranges are noted before the failing call, because a refused block must not move those
    // already placed.
    std::vector<Expect> before;
    for (ScaleColorBlock_c* block : blocks)
        before.push_back({block->First(), block->Last()});
    // A seventh block would need 7 * 26 = 182 entries, more than the 173 available. The 26 are the
    // 25 required colours named in the error text and one extra entry.
    ScaleColorBlock_c* seventh = NewBlock();
    Drain();
    try {
        seventh->Use();
        ADD_FAILURE() << "the seventh block found room";
    } catch (ErrColorMngr_NoColors& error) {
        EXPECT_EQ(error.Code(), 3);
        const std::string text = static_cast<const char*>(error.GetText());
        EXPECT_NE(text.find("Unable to allocate 25 required colors."), std::string::npos) << text;
    }
    // The failed Use must leave no trace: no user counted, no event sent and no range changed.
    EXPECT_EQ(seventh->UseCount(), 0);
    EXPECT_TRUE(BlockEvents(Drain()).empty());
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i]->First(), before[i].first) << i;
        EXPECT_EQ(blocks[i]->Last(), before[i].last) << i;
    }
    // Committed counts the minimum of 26 entries for each block, 156 in all, not the larger shares
    // the blocks may hold.
    EXPECT_EQ(TheColorManager()->Committed(), 6 * 26);
}

TEST_F(ColourManager, ALightedAndAScaledBlockGetEqualShares) {
    // Held by unique_ptr so that the test decides when the block is deleted, which is the event
    // that frees its share.
    auto lighted = std::make_unique<LightedColorBlock_c>(211, 10);
    ScaleColorBlock_c* scaled = NewBlock();
    lighted->Use();
    scaled->Use();
    // Last - First + 1 counts the colours, and one more is added for the extra entry: the same 86
    // as for two scaled blocks.
    EXPECT_EQ(lighted->Last() - lighted->First() + 2, 86);
    EXPECT_EQ(scaled->Last() - scaled->First() + 2, 86);
    // The lighted ramp darkens towards first from its base colour.
    EXPECT_EQ(table_[lighted->Last()].red, 204);
    // The dark end may be 69, 70 or 71, about a third of the base value 204.
    EXPECT_GT(table_[lighted->First()].red, 68);
    EXPECT_LT(table_[lighted->First()].red, 72);
    lighted.reset();
    // The scaled block takes the whole range once the lighted one is gone.
    EXPECT_EQ(scaled->First(), 33);
    EXPECT_EQ(scaled->Last(), 204);
}

TEST_F(ColourManager, SetColorsOutsideTheRangeRaisesCode2AndWritesNothing) {
    ScaleColorBlock_c* block = NewBlock();
    block->Use();
    const auto before = table_;
    // The longest request below spans 173 entries, from 33 to 205, so 200 values are enough and
    // only the range check can fail.
    const std::vector<int> colours(200, 7);
    try {
        block->SetColors(block->First(), block->Last() + 1, colours.data(), colours.data(),
                         colours.data());
        ADD_FAILURE() << "no error";
    } catch (ErrColorMngr_BadIndex& error) {
        EXPECT_EQ(error.Code(), 2);
    }
    // The same check at the lower end: the extra entry below First is not open to SetColors
    // either.
    EXPECT_THROW(block->SetColors(block->First() - 1, block->First(), colours.data(),
                                  colours.data(), colours.data()),
                 ErrColorMngr_BadIndex);
    EXPECT_EQ(table_, before);
}

TEST_F(ColourManager, ReleasingTheOnlyBlockInUseSendsReleasedAndNothingElse) {
    ScaleColorBlock_c* block = NewBlock();
    block->Use();
    // The second Use only raises the count, so two Release calls are needed before the range is
    // given back.
    block->Use();
    Drain();
    drawing_.calls.clear();
    block->Release();
    EXPECT_TRUE(Drain().empty()) << "a second user keeps the range";
    block->Release();
    const std::vector<MsgFrame_c> sent = Drain();
    // Types lists every frame, so a colour table message sent along with the release would fail
    // here, where BlockEvents alone would pass over it.
    EXPECT_EQ(Types(sent), std::vector<int32_t>{ColorBlockMsg::kType});
    EXPECT_EQ(BlockEvents(sent), std::vector<int32_t>{5});
    EXPECT_TRUE(drawing_.CallsOf("PostEvent").empty());
    // A Release too many leaves the count at zero instead of taking it below.
    block->Release();
    EXPECT_EQ(block->UseCount(), 0);
}

TEST_F(ColourManager, LoadingAConfigurationPlacesEveryEnabledBlockInOnePass) {
    // While allocation is off, Use places nothing, so First stays at 0. Switching it on places
    // both waiting blocks.
    SetColorAllocation(0);
    ScaleColorBlock_c* a = NewBlock();
    ScaleColorBlock_c* b = NewBlock();
    a->Use();
    b->Use();
    EXPECT_EQ(a->First(), 0);
    Drain();
    SetColorAllocation(1);
    EXPECT_EQ(a->First(), 33);
    EXPECT_EQ(b->First(), 119);
    // One range event for each block and no in-use event. The blocks go straight to their final
    // shares; placing them one after the other would have given the first the whole range and then
    // moved it.
    EXPECT_EQ(BlockEvents(Drain()), (std::vector<int32_t>{3, 3}));
}

TEST_F(ColourManager, ADeletedBlockInUseGivesItsRangeBackAndIsAnnouncedGone) {
    auto lighted = std::make_unique<LightedColorBlock_c>(211, 10);
    const int id = lighted->BlockId();
    lighted->Use();
    // Used twice and never released, so deletion has to give the range back whatever the count is.
    lighted->Use();
    Drain();
    lighted.reset();
    const std::vector<ColorBlockMsg> events = Sent<ColorBlockMsg>(Drain());
    // Released comes before deleted, and only once in spite of the two users.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].subKind, kColorBlockReleased);
    EXPECT_EQ(events[1].subKind, kColorBlockDeleted);
    EXPECT_EQ(events[1].blockId, id);
    EXPECT_EQ(TheColorManager()->Committed(), 0);
    EXPECT_EQ(ReturnColBlock(id), nullptr);
}

TEST_F(ColourManager, BlockIdsCountFromOneAfterAResetAndRiseOnly) {
    ResetColorBlockIds();
    EXPECT_EQ(NextColorBlockId(), 1);
    // Raising to 10 makes 11 the next id. The later raise to 4 is below that and changes nothing.
    RaiseColorBlockId(10);
    RaiseColorBlockId(4);
    EXPECT_EQ(NextColorBlockId(), 11);
    // Id 11 was handed out without a block being made for it, so the lookup returns null and logs
    // a line.
    EXPECT_EQ(ReturnColBlock(11), nullptr);
    EXPECT_NE(Log().find("ReturnColBlock: Colormanager = NULL!"), std::string::npos);
}

// The refit spreads the held colours over the new range.
TEST_F(ColourManager, RefitKeepsEditedColoursAtSpreadPositionsAndInterpolatesBetween) {
    ScaleColorBlock_c* block = NewBlock();
    block->HoldColors({0, 100, 200}, {10, 10, 10}, {255, 0, 255});
    block->SetEdited(1);
    // AssignRange takes the last entry first. The range 50 to 54 has five entries, so the three
    // held colours land at offsets 0, 2 and 4, and offsets 1 and 3 are interpolated.
    block->AssignRange(54, 50);
    ASSERT_EQ(block->ColorsHeld(), 5);
    EXPECT_EQ(block->Red(), (std::vector<int>{0, 50, 100, 150, 200}));
    EXPECT_EQ(block->Green(), (std::vector<int>{10, 10, 10, 10, 10}));
    // 255 -> 0 over two steps: -127.5 rounds with halves down.
    EXPECT_EQ(block->Blue(), (std::vector<int>{255, 127, 0, 127, 255}));
    // The middle colour sits at offset 2, entry 50 + 2 = 52. Entry 49 is the extra one and repeats
    // entry 50.
    EXPECT_EQ(table_[52].red, 100);
    EXPECT_EQ(table_[49], table_[50]);

    // More held colours than entries: later colours overwrite a shared
    // position, and both ends stay.
    block->HoldColors({1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0});
    // Seven colours go into three entries. Colours 3, 4 and 5 are nearest the middle one, where
    // the last written, 5, remains; the ends keep 1 and 7.
    block->AssignRange(52, 50);
    EXPECT_EQ(block->Red(), (std::vector<int>{1, 5, 7}));
}

TEST_F(ColourManager, RefitFromFewerThanTwoColoursFillsTheRangeWithoutGaps) {
    ScaleColorBlock_c* block = NewBlock();
    block->HoldColors({90}, {80}, {70});
    block->SetEdited(1);
    // One colour gives nothing to interpolate between, so it fills all 60 - 40 + 1 = 21 entries.
    block->AssignRange(60, 40);
    EXPECT_EQ(block->Red(), std::vector<int>(21, 90));
    EXPECT_EQ(block->Blue(), std::vector<int>(21, 70));
    EXPECT_EQ(table_[60].green, 80);

    // With no colour at all the range gets the default ramp.
    block->HoldColors({}, {}, {});
    block->SetEdited(1);
    block->AssignRange(60, 40);
    // An empty block marked as edited still ends with 21 colours, running from full blue at the
    // first entry to full red at the last.
    ASSERT_EQ(block->ColorsHeld(), 21);
    EXPECT_EQ(block->Blue().front(), 255);
    EXPECT_EQ(block->Red().back(), 255);
}

TEST_F(ColourManager, CommandTenResetsABlockAndCommand26IsClampedToTheBlock) {
    ScaleColorBlock_c* block = NewBlock();
    block->Use();
    ColorTableCmd command;
    command.present = 1;
    // Blue holds the record's own index, so a value found later in the table or block shows which
    // record it came from.
    for (size_t i = 0; i < command.records.size(); ++i)
        command.records[i] = {0, 0, 1, 2, static_cast<int16_t>(i), 0};
    // Both limits lie far outside the block, which holds entries 33 to 204 and the extra entry 32.
    command.first = -5;
    command.last = 1000;
    command.blockId = block->BlockId();
    const auto before = table_;
    SendCommand(command.ToFrame(), ColorTableCmd::kPayloadSize);
    DispatchCommands(*scene_);
    // Only the block's range (with its extra entry) is taken.
    EXPECT_EQ(table_[31], before[31]);
    // Entries 31 and 205 are the nearest neighbours on either side, where clamping that is off by
    // one would show first.
    EXPECT_EQ(table_[205], before[205]);
    EXPECT_EQ(table_[32], command.records[33]) << "the extra entry repeats the first";
    EXPECT_EQ(table_[150], command.records[150]);
    EXPECT_EQ(block->Edited(), 1);
    // The block's own list starts at entry 33, so index 171 is entry 33 + 171 = 204, the last one.
    EXPECT_EQ(block->Blue()[0], 33);
    EXPECT_EQ(block->Blue()[171], 204);
    EXPECT_FALSE(drawing_.CallsOf("LoadColorMaps").empty());

    // Sub-kind 0 clears the edited mark and puts the default ramp back over the colours just sent.
    ColorBlockCmd reset;
    reset.subKind = 0;
    reset.blockId = block->BlockId();
    SendCommand(reset.ToFrame(), ColorBlockCmd::kPayloadSize);
    DispatchCommands(*scene_);
    EXPECT_EQ(block->Edited(), 0);
    EXPECT_EQ(table_[33].blue, 255) << "the default ramp is back";
}

TEST_F(ColourManager, ReservedColoursLoadInAnyOrderAndAreSaved) {
    const std::string path = scratch_.file("reserved.rec");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(kReservedColorsBlock, 0);
        const int16_t seven[3] = {70, 71, 72}, three[3] = {30, 31, 32}, other[3] = {1, 1, 1};
        // A tag's offset from kReservedFirst is added to entry 19: offset 7 goes to entry 26 and
        // offset 3 to entry 22.
        file.WriteRecord(reserved_colors::TagOf(kReservedFirst + 7), RecordInt16, 6, seven);
        // Offset 40 lies beyond the thirteen reserved entries, offsets 0 to 12. The record is
        // passed over without ending the block, since offset 3 after it still loads.
        file.WriteRecord(reserved_colors::TagOf(kReservedFirst + 40), RecordInt16, 6, other);
        file.WriteRecord(reserved_colors::TagOf(kReservedFirst + 3), RecordInt16, 6, three);
        file.WriteBlockEnd(kReservedColorsBlock, 0, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    // LoadReservedColors expects the block start to be read already, so the caller takes that
    // record first.
    file.ReadRecord(&tag, &type, &length, &data);
    ASSERT_EQ(tag, RecordBlockStart);
    LoadReservedColors(file, 0, 1);
    EXPECT_EQ(table_[22], (ColorRecord{0, 0, 30, 31, 32, 0}));
    EXPECT_EQ(table_[26], (ColorRecord{0, 0, 70, 71, 72, 0}));
    EXPECT_EQ(table_[23], ColorRecord{});
    const std::vector<ColorTableMsg> tables = Sent<ColorTableMsg>(Drain());
    // One message covers the whole block rather than one for each record, and block id -1 is sent
    // because no colour block owns these entries.
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].first, 19);
    EXPECT_EQ(tables[0].last, 32);
    EXPECT_EQ(tables[0].blockId, -1);

    // Saved and read back: the same thirteen entries.
    const std::string saved = scratch_.file("saved.rec");
    {
        TestRecordFile out;
        ASSERT_EQ(out.OpenWrite(saved.c_str()), 1);
        SaveReservedColors(out);
        ASSERT_EQ(out.Close(), 1);
    }
    const auto kept = table_;
    // The table is cleared first, so colours that match afterwards can only have come from the
    // saved file.
    table_.fill({});
    TestRecordFile in;
    ASSERT_EQ(in.OpenRead(saved.c_str()), 1);
    in.ReadRecord(&tag, &type, &length, &data);
    LoadReservedColors(in, 0, 1);
    for (int entry = 19; entry <= 31; ++entry) {
        EXPECT_EQ(table_[entry].red, kept[entry].red) << entry;
        EXPECT_EQ(table_[entry].blue, kept[entry].blue) << entry;
    }
}

TEST_F(ColourManager, ABadReservedColourRecordStopsTheBlockWithAMessage) {
    const std::string path = scratch_.file("bad.rec");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(kReservedColorsBlock, 0);
        const int16_t two[3] = {20, 21, 22};
        const int32_t wrong = 5;
        file.WriteRecord(reserved_colors::TagOf(kReservedFirst + 2), RecordInt16, 6, two);
        // The tag is valid but the record holds a 32-bit integer instead of three 16-bit ones.
        // This is the fault that stops the load.
        file.WriteRecord(reserved_colors::TagOf(kReservedFirst + 4), RecordInt32, 4, &wrong);
        file.WriteRecord(reserved_colors::TagOf(kReservedFirst + 5), RecordInt16, 6, two);
        file.WriteBlockEnd(kReservedColorsBlock, 0, counter);
        // A record behind the block end shows later where the reader was left.
        const int16_t after[3] = {9, 9, 9};
        file.WriteRecord(record_test::kUnheldTag, RecordInt16, 6, after);
        ASSERT_EQ(file.Close(), 1);
    }
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    file.ReadRecord(&tag, &type, &length, &data);
    LoadReservedColors(file, 0, 1);
    EXPECT_TRUE(file.ErrorFlag());
    EXPECT_EQ(table_[21].red, 20) << "entries read before the fault keep their colours";
    // Entry 24 belongs to offset 5, a sound record written after the faulty one. It stays empty
    // because loading ended at the fault.
    EXPECT_EQ(table_[24], ColorRecord{});
    const std::vector<MsgFrame_c> sent = Drain();
    // A load that fails sends the message text but no colour table, even though entry 21 has
    // already changed.
    EXPECT_TRUE(Sent<ColorTableMsg>(sent).empty());
    EXPECT_EQ(MessageTexts(sent),
              std::vector<std::string>{"Unknown codes in reserved color info: attempting to "
                                       "continue.\n"});
    // The reader stands after the block.
    file.ReadRecord(&tag, &type, &length, &data);
    EXPECT_EQ(tag, record_test::kUnheldTag);
}

} // namespace
