/*
 * Exercises the colour blocks that drawing operators share, and the registry that binds the two
 * together. An operator is attached to the default block or bound to a block of its own; the
 * registry announces these steps in messages and deletes a block when its last operator leaves. A
 * block holds its colours as they were set or loaded and fits them to a range of the colour table
 * once it is used. Other tests write blocks to scratch files and load them again, so that ids,
 * default flag and bindings can be compared. Registry and message queue carry over from step to
 * step, so the tests drain the queue before a step whose messages they count.
 */
#include "colour_fixture.h"
#include "record_writes.h"

#include "server/view_settings.h"

#include "link/scene_format.h"

#include <gtest/gtest.h>

#include <map>

using namespace scene_tags;

namespace {

using colour_test::ColourTest;
using colour_test::TestRecordFile;

// One object with three operators, none of them bound to a block yet. Creating them queues
// messages, which SetUp drains so that a test sees only its own.
class ScaleBlocks : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        object_ = MakeObject("slice");
        a_ = MakeOperator(object_, "a");
        b_ = MakeOperator(object_, "b");
        c_ = MakeOperator(object_, "c");
        Drain();
    }
    // Hands the operator back unchanged; the registry works with the real object.
    static Operator_c* FakeOperator(Operator_c* op) { return op; }
    server_test::TestObject* object_ = nullptr;
    Operator_c *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

TEST_F(ScaleBlocks, TheFirstOperatorMakesTheDefaultBlockAndIsBoundToIt) {
    ScaleColorBlock_c* block = TheScaleBlockRegistry().AttachDefaultBlock(FakeOperator(a_));
    const std::vector<ColorBlockMsg> events = Sent<ColorBlockMsg>(Drain());
    // Two messages in a fixed order: the block is announced before the binding that names its id,
    // so a receiver knows the block by then.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].subKind, kColorBlockMade);
    EXPECT_EQ(events[0].kind, kDefaultScaledBlockKind);
    EXPECT_EQ(events[1].subKind, kColorBlockBound);
    EXPECT_EQ(events[1].blockId, block->BlockId());
    EXPECT_EQ(events[1].operatorId, a_->GetId());
    EXPECT_EQ(events[1].objectId, object_->GetId());
    EXPECT_EQ(ScaledColorGeneration(), 1);
}

TEST_F(ScaleBlocks, ABlockLivesWhileAnOperatorIsBoundToIt) {
    ScaleBlockRegistry_c& registry = TheScaleBlockRegistry();
    ScaleColorBlock_c* first = registry.AttachDefaultBlock(FakeOperator(a_));
    const int firstId = first->BlockId();
    registry.AttachDefaultBlock(FakeOperator(b_));
    Drain();
    // b_ is still bound, so the block stays and no message goes out.
    registry.Detach(FakeOperator(a_));
    EXPECT_EQ(FindScaleColorBlock(firstId), first);
    EXPECT_TRUE(Drain().empty());
    registry.Detach(FakeOperator(b_));
    const std::vector<ColorBlockMsg> events = Sent<ColorBlockMsg>(Drain());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subKind, kColorBlockDeleted);
    EXPECT_EQ(events[0].blockId, firstId);
    EXPECT_EQ(FindScaleColorBlock(firstId), nullptr);
    // The next operator gets a new default block under a new id.
    ScaleColorBlock_c* next = registry.AttachDefaultBlock(FakeOperator(c_));
    // The id of a deleted block is not given out again at once, so an old id cannot be taken for
    // the new block.
    EXPECT_NE(next->BlockId(), firstId);
    // The second call finds the operator already unbound and has to do nothing.
    registry.Detach(FakeOperator(c_));
    registry.Detach(FakeOperator(c_));
}

TEST_F(ScaleBlocks, RebindingMovesTheOperatorAndDropsAnUnusedBlock) {
    ScaleBlockRegistry_c& registry = TheScaleBlockRegistry();
    registry.AttachDefaultBlock(FakeOperator(a_));
    // Once an operator is bound to it, the block belongs to the registry, which deletes it with
    // its last operator; the test must not delete it.
    auto* own = new ScaleColorBlock_c();
    registry.Bind(FakeOperator(a_), own);
    EXPECT_EQ(registry.BlockOf(FakeOperator(a_)), own);
    EXPECT_EQ(registry.CurrentDefault(), nullptr) << "the default block lost its last operator";
    EXPECT_EQ(registry.Blocks().size(), 1u);
}

struct FractionCase {
    float fraction;
    int index;
};

TEST_F(ScaleBlocks, FractionsMapToIndicesOfTheRamp) {
    ScaleColorBlock_c* block = TheScaleBlockRegistry().DefaultBlock();
    // Use() gives the block its range in the table, so it has to come before First() or any index
    // is asked for.
    block->Use();
    ASSERT_EQ(block->First(), 33);
    // With 172 colours from 33 to 204 the values fit 33 + ceil(172 * fraction) - 1, but never
    // below 33. So 0.5 gives 86 and index 118, 1.0 gives 172 and index 204, and 0.0 would give 32
    // and is held at 33.
    const FractionCase cases[] = {{0.0f, 33},   {0.5f, 118},         {1.0f, 204},
                                  {0.001f, 33}, {1.0f / 172.0f, 33}, {2.0f / 172.0f, 34}};
    for (const FractionCase& c : cases)
        EXPECT_EQ(block->IndexOfFraction(c.fraction), c.index) << c.fraction;
    // The first index gives 0 and not 1/172, while the others give their place counted from one:
    // 118 is the 86th, hence 86/172.
    EXPECT_EQ(block->FractionOfIndex(33), 0.0f);
    EXPECT_FLOAT_EQ(block->FractionOfIndex(204), 1.0f);
    EXPECT_FLOAT_EQ(block->FractionOfIndex(118), 86.0f / 172.0f);
    // A label's fraction lands on its index or, where the float product
    // rounds up, on the next one.
    for (int index = 34; index <= 204; ++index) {
        // The last index has no next one, so the allowed result is capped at 204.
        const int back = block->IndexOfFraction(block->FractionOfIndex(index));
        EXPECT_TRUE(back == index || back == std::min(index + 1, 204)) << index << " " << back;
    }
}

TEST_F(ScaleBlocks, TheDefaultRampRunsBlueCyanGreenYellowRedInFourEqualSegments) {
    ScaleColorBlock_c* block = TheScaleBlockRegistry().DefaultBlock();
    block->Use();
    ASSERT_EQ(block->ColorsHeld(), 172);
    const std::vector<int>& r = block->Red();
    const std::vector<int>& g = block->Green();
    const std::vector<int>& b = block->Blue();
    // The 172 entries make four segments of 43, which start at entries 0, 43, 86 and 129. One
    // component moves in each: green rises, blue falls, red rises, green falls.
    EXPECT_EQ((std::array<int, 3>{r[0], g[0], b[0]}), (std::array<int, 3>{25, 25, 255}));
    EXPECT_EQ((std::array<int, 3>{r[43], g[43], b[43]}), (std::array<int, 3>{25, 255, 255}));
    EXPECT_EQ((std::array<int, 3>{r[86], g[86], b[86]}), (std::array<int, 3>{25, 255, 25}));
    EXPECT_EQ((std::array<int, 3>{r[129], g[129], b[129]}), (std::array<int, 3>{255, 255, 25}));
    // 231 / 43 a step: the last red entry stops short of 255 - 231.
    EXPECT_EQ(g[171], static_cast<int>(255.0f - 42.0f * (231.0f / 43.0f)));
    // Red stays full through the last segment. Green has taken 42 steps since entry 129, about
    // 225.6 in all, so it ends at 29.
    EXPECT_EQ(r[171], 255);
    EXPECT_EQ(table_[204].red, 255);
    EXPECT_EQ(CurrentRampLast(), 204);
    EXPECT_EQ(CurrentRampFirst(), 33);
}

TEST_F(ScaleBlocks, AFillMovesTheReferenceColoursIntoTheRange) {
    ScaleColorBlock_c* block = TheScaleBlockRegistry().DefaultBlock();
    EXPECT_EQ(ViewSettings::Current().referenceColors[5], 67);
    // d = 179: every factor k/179 lands exactly on k above first.
    block->AssignRange(212, 33);
    // The offsets out of 179 at which the fourteen reference colours sit. Entry 5, for example,
    // goes from 67 to 33 + 51 = 84.
    const int steps[] = {0, 20, 28, 37, 44, 51, 58, 89, 99, 109, 134, 156, 171, 179};
    for (size_t k = 0; k < 14; ++k)
        EXPECT_EQ(ViewSettings::Current().referenceColors[k], 33 + steps[k]) << k;
    // The last index comes before the first in the arguments. The range is now 171 wide, so the
    // offsets are scaled and cut to whole numbers: entry 1 becomes 171 * 20 / 179 + 33 = 52.1,
    // stored as 52.
    block->AssignRange(204, 33);
    EXPECT_EQ(ViewSettings::Current().referenceColors[13], 204);
    EXPECT_EQ(ViewSettings::Current().referenceColors[1],
              static_cast<int>(171 * (20.0 / 179.0) + 33));
}

// Writes the registry's blocks, then reads the file back with the top-level
// block loader, as the configuration reader does.
int LoadBlocks(const std::string& path) {
    // Expects a file that is already written and closed. Returns the number of top-level blocks,
    // and -1 if the file does not open, so that this differs from the 0 of a file without blocks.
    TestRecordFile file;
    if (file.OpenRead(path.c_str()) != 1)
        return -1;
    int loaded = 0;
    for (;;) {
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        if (tag == RecordEndOfData)
            break;
        if (tag != RecordBlockStart)
            continue;
        int16_t start[3] = {};
        RecordTake(type, length, data, RecordInt16, start, 3);
        // The start record has been read, and the loader takes the block from there. start[1]
        // tells the two forms apart: 0 holds colours only, 1 also holds an id and a default flag.
        LoadScaleColorBlockConfig(file, start[1], start[2]);
        ++loaded;
    }
    return loaded;
}

TEST_F(ScaleBlocks, BoundBlocksAreSavedWithIdAndDefaultFlagAndLoadBack) {
    const std::string empty = scratch_.file("empty.rec");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(empty.c_str()), 1);
        // Use() alone does not count as being bound to an operator, so even a block in use is left
        // out of the save.
        TheScaleBlockRegistry().DefaultBlock()->Use();
        SaveScaleColorBlocks(file);
        ASSERT_EQ(file.Close(), 1);
    }
    EXPECT_EQ(LoadBlocks(empty), 0) << "a block no operator uses is not saved";

    ScaleBlockRegistry_c& registry = TheScaleBlockRegistry();
    ScaleColorBlock_c* shared = registry.AttachDefaultBlock(FakeOperator(a_));
    auto* own = new ScaleColorBlock_c();
    registry.Bind(FakeOperator(b_), own);
    registry.Bind(FakeOperator(c_), own);
    own->Use();
    own->HoldColors({1, 2}, {3, 4}, {5, 6});
    own->SetEdited(1);
    // Assigns the range the block already has, which spreads the two held colours over it. The
    // list copied next is therefore the refitted one that the file will hold.
    own->AssignRange(own->Last(), own->First());
    const std::vector<int> ownRed = own->Red();
    const int ownId = own->BlockId();
    const int sharedId = shared->BlockId();
    const std::string path = scratch_.file("blocks.rec");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        SaveScaleColorBlocks(file);
        ASSERT_EQ(file.Close(), 1);
    }
    EXPECT_NE(Log().find("Saved Default Block (" + std::to_string(sharedId) + ")"),
              std::string::npos);

    // A new scene: every block goes, and the file brings them back.
    registry.Detach(FakeOperator(a_));
    registry.Detach(FakeOperator(b_));
    registry.Detach(FakeOperator(c_));
    registry.DeleteAllBlocks();
    ResetColorBlockIds();
    Drain();
    EXPECT_EQ(LoadBlocks(path), 2);
    ScaleColorBlock_c* loadedOwn = FindScaleColorBlock(ownId);
    ASSERT_NE(loadedOwn, nullptr);
    EXPECT_EQ(loadedOwn->Red(), ownRed);
    EXPECT_EQ(loadedOwn->Edited(), 1);
    ScaleColorBlock_c* loadedDefault = FindScaleColorBlock(sharedId);
    ASSERT_NE(loadedDefault, nullptr);
    EXPECT_EQ(registry.CurrentDefault(), loadedDefault);
    // Loading must move the counter past the ids it brought in; otherwise the next new block would
    // get an id already in use.
    EXPECT_GT(NextColorBlockId(), std::max(ownId, sharedId));
    std::map<int, int> announced;
    for (const ColorBlockMsg& event : Sent<ColorBlockMsg>(Drain())) {
        if (event.subKind == 1)
            announced[event.blockId] = event.kind;
    }
    // The default flag survives the file: that block is announced as kind 2, the operators' own
    // block as kind 1.
    EXPECT_EQ(announced[sharedId], 2);
    EXPECT_EQ(announced[ownId], 1);
}

// Operators told of their new block by the registry.
std::map<const Operator_c*, ScaleColorBlock_c*>& Rebound() {
    // The hook below captures nothing and reaches the map through this function. The map outlives
    // a single test, so it is cleared before use.
    static std::map<const Operator_c*, ScaleColorBlock_c*> rebound;
    return rebound;
}

TEST_F(ScaleBlocks, ALoadedBlockTakingAnIdMovesTheOperatorsOfTheOldBlockFirst) {
    Rebound().clear();
    SetOperatorRebindHook([](Operator_c* op, ScaleColorBlock_c* block) { Rebound()[op] = block; });
    ScaleBlockRegistry_c& registry = TheScaleBlockRegistry();
    auto* own = new ScaleColorBlock_c();
    registry.Bind(FakeOperator(a_), own);
    registry.Bind(FakeOperator(b_), own);
    // Used twice, once for each bound operator, so there is a count of 2 for the replacement to
    // take over.
    own->Use();
    own->Use();
    const int id = own->BlockId();
    const std::string path = scratch_.file("one.rec");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        own->SaveConfig(file);
        ASSERT_EQ(file.Close(), 1);
    }
    EXPECT_EQ(LoadBlocks(path), 1);
    ScaleColorBlock_c* replacement = FindScaleColorBlock(id);
    ASSERT_NE(replacement, nullptr);
    // The old block has left the registry by now, so own may only be compared as an address and
    // not dereferenced.
    EXPECT_NE(replacement, own);
    EXPECT_EQ(registry.BlockOf(FakeOperator(a_)), replacement);
    EXPECT_EQ(registry.BlockOf(FakeOperator(b_)), replacement);
    EXPECT_EQ(Rebound()[FakeOperator(a_)], replacement);
    EXPECT_EQ(replacement->UseCount(), 2) << "the users came along";
    EXPECT_EQ(registry.Blocks().size(), 1u);
    EXPECT_NE(Log().find("Loading over old ScaleColorBlock " + std::to_string(id) + "!"),
              std::string::npos);
    // The operators can let go of the block as they would of their own.
    registry.Detach(FakeOperator(a_));
    registry.Detach(FakeOperator(b_));
    // Both operators were moved, so letting go of them deletes the replacement like any other
    // block.
    EXPECT_EQ(FindScaleColorBlock(id), nullptr);
}

struct BrokenBlockCase {
    const char* what;
    int dropTag;      // record left out
    const char* text; // the message
    bool coloursTaken;
};

TEST_F(ScaleBlocks, BrokenBlocksKeepTheirColoursAndSayWhichRecordFailed) {
    const BrokenBlockCase cases[] = {
        {"count", 418,
         "Unable to read number of colors from config file: attempting to continue.\n", false},
        {"red", 419,
         "Unable to read red values of colors from config file: attempting to continue.\n", false},
        {"green", 420,
         "Unable to read green values of colors from config file: attempting to continue.\n",
         false},
        {"blue", 421,
         "Unable to read blue values of colors from config file: attempting to continue.\n", false},
        {"edited", 422,
         "Unable to read color edit flag from config file: attempting to continue.\n", false},
        {"id", 423, "Unable to read Block Id flag from config file: attempting to continue.\n",
         false},
        {"default", 424, "Unable to read default flag from config file: attempting to continue.\n",
         false},
    };
    for (const BrokenBlockCase& c : cases) {
        const std::string path = scratch_.file(std::string("broken-") + c.what + ".rec");
        {
            TestRecordFile file;
            ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
            // Writes the form with id and default flag, leaving out one record each time. The
            // reader then meets the following record where it expected the absent one.
            const int counter = file.WriteBlockStart(kScaleColorBlock, 1);
            const int n = 2, edited = 1, id = 77, isDefault = 0;
            const int colours[2] = {9, 9};
            if (c.dropTag != color_block::Count)
                file.WriteRecord(color_block::Count, RecordInt32, 4, &n);
            for (int tag : {color_block::Red, color_block::Green, color_block::Blue}) {
                if (c.dropTag != tag)
                    file.WriteRecord(tag, RecordInt32, 8, colours);
            }
            if (c.dropTag != color_block::Edited)
                file.WriteRecord(color_block::Edited, RecordInt32, 4, &edited);
            if (c.dropTag != color_block::BlockId)
                file.WriteRecord(color_block::BlockId, RecordInt32, 4, &id);
            if (c.dropTag != color_block::Default)
                file.WriteRecord(color_block::Default, RecordInt32, 4, &isDefault);
            file.WriteBlockEnd(kScaleColorBlock, 1, counter);
            // A record behind the block, used to check that the reader ends up just past the block
            // even after a failure inside it.
            const int after = 5;
            file.WriteRecord(record_test::kUnheldTag, RecordInt32, 4, &after);
            ASSERT_EQ(file.Close(), 1);
        }
        // The block holds three colours and the file offers two, so a count of 3 after the load
        // shows that none were taken.
        auto* block = new ScaleColorBlock_c();
        block->HoldColors({1, 2, 3}, {1, 2, 3}, {1, 2, 3});
        Drain();
        TestRecordFile file;
        ASSERT_EQ(file.OpenRead(path.c_str()), 1);
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        // Called directly and not through LoadBlocks, so that the reader's position can be
        // examined afterwards. The block's start record must have been read by then.
        block->LoadConfig(file, 1, 1, 0);
        EXPECT_EQ(block->ColorsHeld(), 3) << c.what;
        // Exactly one message: the first failure ends the reading of the block. Even with only the
        // default flag absent, the last record of all, the colours already read are not applied.
        EXPECT_EQ(MessageTexts(Drain()), std::vector<std::string>{c.text}) << c.what;
        EXPECT_TRUE(file.ErrorFlag()) << c.what;
        file.ReadRecord(&tag, &type, &length, &data);
        EXPECT_EQ(tag, record_test::kUnheldTag) << c.what << ": the reader stands after the block";
        // No operator was ever bound, so the registry will not delete this block. It is taken out
        // first, so that the registry keeps no pointer to freed memory.
        TheScaleBlockRegistry().RemoveBlock(block);
        delete block;
    }
}

TEST_F(ScaleBlocks, ATopLevelBlockWithSubZeroLoadsTheDefaultBlocksColours) {
    const std::string path = scratch_.file("plain.rec");
    auto lighted = std::make_unique<LightedColorBlock_c>(211, 10);
    lighted->HoldColors({10, 20, 30}, {1, 1, 1}, {2, 2, 2});
    lighted->SetEdited(1);
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // A block of another class writes its colours alone, without an id, so the loader has to
        // give them to the default block, which does not exist yet and is made for them.
        lighted->SaveColors(file);
        ASSERT_EQ(file.Close(), 1);
    }
    EXPECT_EQ(LoadBlocks(path), 1);
    ScaleColorBlock_c* block = TheScaleBlockRegistry().CurrentDefault();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Red(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(block->Edited(), 1);
    // The colours reach the table at the next range, refitted.
    block->Use();
    EXPECT_EQ(table_[block->First()].red, 10);
    EXPECT_EQ(table_[block->Last()].red, 30);
    // Three colours are spread over the range with the outer two at its ends. With the range 33 to
    // 204 the middle index is 118, which must show the middle colour.
    EXPECT_EQ(table_[(block->First() + block->Last()) / 2].red, 20);
}

TEST_F(ScaleBlocks, ALoadedColourCountAboveTheRangeIsRefittedIntoIt) {
    const std::string path = scratch_.file("many.rec");
    constexpr int kMany = 16383;
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(kScaleColorBlock, 0);
        const int n = kMany, edited = 1;
        std::vector<int> red(kMany), other(kMany, 3);
        // Red runs through 0 to 255 again and again while green and blue stay at 3, so the list is
        // far longer than the block's range of the table.
        for (int i = 0; i < kMany; ++i)
            red[static_cast<size_t>(i)] = i % 256;
        file.WriteRecord(color_block::Count, RecordInt32, 4, &n);
        file.WriteRecord(color_block::Red, RecordInt32, 4 * kMany, red.data());
        file.WriteRecord(color_block::Green, RecordInt32, 4 * kMany, other.data());
        file.WriteRecord(color_block::Blue, RecordInt32, 4 * kMany, other.data());
        file.WriteRecord(color_block::Edited, RecordInt32, 4, &edited);
        file.WriteBlockEnd(kScaleColorBlock, 0, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    EXPECT_EQ(LoadBlocks(path), 1);
    ScaleColorBlock_c* block = TheScaleBlockRegistry().CurrentDefault();
    // Loading keeps the full list; it is cut down to 172 only when Use() gives the block a range.
    ASSERT_EQ(block->ColorsHeld(), kMany);
    // A copy of the table before the fill. The range ends at 204, so entry 205 is the first that a
    // fill running too far would overwrite.
    const auto before = table_;
    block->Use();
    EXPECT_EQ(block->ColorsHeld(), 172);
    EXPECT_EQ(table_[205], before[205]) << "nothing beyond the block's range";
    // The front end writes the block's table back: only the range is read.
    ColorTableCmd command;
    // The command covers the whole table, 0 to 255, but names one block, which must take only the
    // 172 entries of its own range and leave entry 205 alone.
    command.present = 1;
    command.first = 0;
    command.last = 255;
    command.blockId = block->BlockId();
    SendCommand(command.ToFrame(), ColorTableCmd::kPayloadSize);
    DispatchCommands(*scene_);
    EXPECT_EQ(block->ColorsHeld(), 172);
    EXPECT_EQ(table_[205], before[205]);
}

} // namespace
