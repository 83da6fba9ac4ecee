/*
 * Checks how a colour scale turns values into palette indices and back, with and without scale
 * points that pin a value to a fraction of the range. A point sits in one of 50 slots;
 * SlotFraction gives the slot's fraction, ScaleList_c holds the points, and ColorScale_c combines
 * such a list with its lower and upper limits and a colour block. The later tests follow the same
 * lists through commands and through record files. Those lists are kept by parameter name in the
 * colour model in use, so the loading tests switch to a model of their own first.
 */
#include "colour_fixture.h"
#include "record_writes.h"

#include "server/config_blocks.h"
#include "server/server_errors.h"

#include "link/scene_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scene_tags;

namespace {

using colour_test::ColourTest;
using colour_test::TestRecordFile;

// The single block's ramp: 33..204 (172 entries).
class Scaling : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        block_ = TheScaleBlockRegistry().DefaultBlock();
        block_->Use();
        // Tests below compare with literal indices such as 33, 118 and 204. If the block had
        // another range, these assertions stop the test here instead of letting each comparison
        // fail.
        ASSERT_EQ(block_->First(), 33);
        ASSERT_EQ(block_->Last(), 204);
    }
    // A null list attaches nothing, which is not the same as attaching an empty list: only without
    // a list does ScaleRevision() read -1.
    ColorScale_c Scale(float lower, float upper, std::shared_ptr<ScaleList_c> list = nullptr) {
        ColorScale_c scale(block_);
        scale.SetLower(lower);
        scale.SetUpper(upper);
        if (list)
            scale.AttachList(std::move(list));
        return scale;
    }
    // Adds the points one by one, and each SetPoint raises the list's change counter. A list made
    // here from one point therefore has the revision 1.
    static std::shared_ptr<ScaleList_c>
    Points(std::initializer_list<std::pair<float, int>> points) {
        auto list = std::make_shared<ScaleList_c>();
        for (const auto& [value, slot] : points)
            list->SetPoint(value, slot);
        return list;
    }
    ScaleColorBlock_c* block_ = nullptr;
};

TEST(ScaleSlots, SlotsAndFractionsMapBothWays) {
    // The values fit (slot + 1) / 50, for example 25 / 50 = 0.5 for slot 24 and 49 / 50 = 0.98 for
    // slot 48. Slot 0 is the exception: it gives 0 and not 0.02, so that the bottom of the range
    // can be pinned exactly.
    EXPECT_EQ(SlotFraction(0), 0.0f);
    EXPECT_FLOAT_EQ(SlotFraction(1), 0.04f);
    EXPECT_FLOAT_EQ(SlotFraction(24), 0.5f);
    EXPECT_FLOAT_EQ(SlotFraction(48), 0.98f);
    EXPECT_FLOAT_EQ(SlotFraction(49), 1.0f);
    // The way back must return the same slot for each of them, so rounding of the fraction must
    // not push a slot to its neighbour.
    for (int slot = 0; slot < kScaleSlots; ++slot)
        EXPECT_EQ(FractionSlot(SlotFraction(slot)), slot) << slot;
}

TEST(ScaleList, PointsStayInValueOrderAndASlotHoldsOnePoint) {
    ScaleList_c list;
    // SetPoint returns the change counter, not a position or a number of points.
    EXPECT_EQ(list.SetPoint(50.0f, 30), 1);
    list.SetPoint(10.0f, 5);
    list.SetPoint(50.0f, 40); // after the equal value
    ASSERT_EQ(list.Points().size(), 3u);
    EXPECT_EQ(list.Points()[0].value, 10.0f);
    EXPECT_FLOAT_EQ(list.Points()[1].fraction, SlotFraction(30));
    EXPECT_FLOAT_EQ(list.Points()[2].fraction, SlotFraction(40));
    // Slot 5 already holds the point for 10, so that point takes the value 70 and keeps its place
    // at index 0. The list stays at three points while the counter goes on to 4.
    EXPECT_EQ(list.SetPoint(70.0f, 5), 4);
    ASSERT_EQ(list.Points().size(), 3u) << "the slot's point takes the new value";
    EXPECT_EQ(list.Points()[0].value, 70.0f);
    ScaleTable table{};
    list.ToTable(table);
    EXPECT_EQ(table[5], (ScaleEntry{70.0f, 1}));
    EXPECT_EQ(table[30], (ScaleEntry{50.0f, 1}));
    EXPECT_EQ(table[6].set, 0);
    list.Clear();
    EXPECT_TRUE(list.Points().empty());
    // Four calls of SetPoint and one Clear make 5; filling a table from the list does not count as
    // a change.
    EXPECT_EQ(list.ChangeCounter(), 5);
}

struct IndexCase {
    float value;
    int index;
};

TEST_F(Scaling, WithoutPointsTheRangeIsSpreadLinearly) {
    const ColorScale_c scale = Scale(0.0f, 10.0f);
    // For 5 of 0..10 the index is 33 + 0.5 * 171 = 118.5, cut to 118. Values outside the range
    // stop at its ends, and a value that is not a number takes the bottom index.
    const IndexCase cases[] = {{5.0f, 118},  {-1.0f, 33}, {11.0f, 204},
                               {10.0f, 204}, {0.0f, 33},  {std::nanf(""), 33}};
    for (const IndexCase& c : cases)
        EXPECT_EQ(scale.ColorIndex(c.value), c.index) << c.value;
    EXPECT_EQ(scale.ScaleRevision(), -1);
    int r = 0, g = 0, b = 0;
    scale.ColorRGB(0.0f, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{25, 25, 255}));
}

TEST_F(Scaling, ScalePointsPinValuesToTheirFractions) {
    // Points at both ends: 50 is the middle.
    const ColorScale_c ends = Scale(0.0f, 100.0f, Points({{0.0f, 0}, {100.0f, 49}}));
    EXPECT_EQ(ends.ColorIndex(50.0f), block_->IndexOfFraction(0.5f));

    // One point pinning 20 to the middle.
    const ColorScale_c middle = Scale(0.0f, 100.0f, Points({{20.0f, 24}}));
    // The limits serve as the missing ends: 0 maps to fraction 0, 20 to 0.5 and 100 to 1. So 10
    // lies halfway up the lower part, at 0.25, and 60 is 40 of 80 into the upper part, at 0.75.
    // Unlike in the linear case, a value that is not a number lands in the middle.
    const IndexCase cases[] = {
        {10.0f, block_->IndexOfFraction(0.25f)},
        {60.0f, block_->IndexOfFraction(0.75f)},
        {20.0f, block_->IndexOfFraction(0.5f)},
        {0.0f, 33},
        {-5.0f, 33},
        {100.0f, 204},
        {150.0f, 204},
        {std::nanf(""), block_->IndexOfFraction(0.5f)},
    };
    for (const IndexCase& c : cases)
        EXPECT_EQ(middle.ColorIndex(c.value), c.index) << c.value;
    EXPECT_EQ(middle.ScaleRevision(), 1);
}

TEST_F(Scaling, ValuesAtBandEdgesComeBackFromTheirIndices) {
    struct Case {
        const char* what;
        std::shared_ptr<ScaleList_c> list;
        std::vector<float> edges;
    };
    // In the last case the top slot is pinned to 9, so 9 and not the upper limit of 100 is the
    // highest value to come back.
    const Case cases[] = {
        {"linear", nullptr, {0.0f, 100.0f}},
        {"one point", Points({{20.0f, 24}}), {0.0f, 20.0f, 100.0f}},
        {"three points", Points({{0.0f, 0}, {5.0f, 24}, {9.0f, 49}}), {0.0f, 5.0f, 9.0f}}};
    for (const Case& c : cases) {
        const ColorScale_c scale = Scale(0.0f, 100.0f, c.list);
        for (float edge : c.edges) {
            const int index = scale.ColorIndex(edge);
            // Compared exactly, without a tolerance: at an edge the stored limit or point value
            // itself has to come back, not one recomputed from the index.
            EXPECT_EQ(scale.ValueOfIndex(index), edge) << c.what << " at " << edge;
        }
    }
    // Inside the range a linear value comes back within one palette step.
    const ColorScale_c linear = Scale(0.0f, 100.0f);
    // Many values share an index, so the way back can miss by up to one step, here 100 / 172,
    // about 0.58.
    for (float value : {1.0f, 33.3f, 77.0f})
        EXPECT_NEAR(linear.ValueOfIndex(linear.ColorIndex(value)), value, 100.0f / 172.0f) << value;
    // Without a colour block there is no index range to work with, and the answer is 0.
    ColorScale_c without(nullptr);
    EXPECT_EQ(without.ValueOfIndex(100), 0.0f);
}

struct Band {
    float top, bottom;
    bool operator==(const Band&) const = default;
};

// Collects the bands from the start. The scale itself remembers how far the walk has come, hence
// the reference that is not const and the reset before the loop. The limit on the size turns a
// walk that would not end into a failed comparison instead of a hang.
std::vector<Band> Bands(ColorScale_c& scale) {
    std::vector<Band> bands;
    scale.ResetBands();
    float top = 0.0f, bottom = 0.0f;
    while (scale.NextBand(&top, &bottom) && bands.size() < 60)
        bands.push_back({top, bottom});
    return bands;
}

TEST_F(Scaling, BandsRunFromPointToPointAndWithoutPointsAreTheRange) {
    struct Case {
        const char* what;
        std::shared_ptr<ScaleList_c> list;
        std::vector<Band> bands;
    };
    // The limits of 0 and 10 fill in only where no point sits in an end slot. A point of 4 in slot
    // 24 gives 0..4 and 4..10, while 9 in slot 49 ends the bands at 9, and 2 in slot 0 starts them
    // at 2.
    const Case cases[] = {
        {"no list", nullptr, {{10.0f, 0.0f}}},
        {"empty list", std::make_shared<ScaleList_c>(), {{10.0f, 0.0f}}},
        {"ends and middle", Points({{0.0f, 0}, {5.0f, 24}, {9.0f, 49}}), {{5, 0}, {9, 5}}},
        {"a middle point", Points({{4.0f, 24}}), {{4, 0}, {10, 4}}},
        {"one point at the bottom", Points({{2.0f, 0}}), {{10, 2}}},
    };
    for (const Case& c : cases) {
        ColorScale_c scale = Scale(0.0f, 10.0f, c.list);
        EXPECT_EQ(Bands(scale), c.bands) << c.what;
        float top = 0.0f, bottom = 0.0f;
        EXPECT_EQ(scale.NextBand(&top, &bottom), 0) << c.what << ": none until reset";
    }
}

TEST_F(Scaling, CommandsReadAndSetAParametersScale) {
    SetScaleCmd set;
    set.name = "Temperature";
    set.table[0] = {-10.0f, 1};
    set.table[24] = {5.0f, 1};
    set.table[30] = {7.0f, 2}; // only a flag of exactly 1 counts
    SendCommand(set.ToFrame(), SetScaleCmd::kPayloadSize);
    ScaleRequestCmd ask;
    ask.name = "Temperature";
    SendCommand(ask.ToFrame(), ScaleRequestCmd::kPayloadSize);
    ask.name = "Pressure";
    SendCommand(ask.ToFrame(), ScaleRequestCmd::kPayloadSize);
    Drain();
    drawing_.calls.clear();
    // All three commands are waiting by now and are handled in the order sent, so the first
    // request already sees the new table.
    DispatchCommands(*scene_);
    // Three commands were handled but only one event is posted: asking for a scale changes
    // nothing.
    EXPECT_EQ(drawing_.CallsOf("PostEvent"), std::vector<std::string>{"PostEvent(9,0)"});
    const std::vector<ParameterScalingMsg> answers = Sent<ParameterScalingMsg>(Drain());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].name, "Temperature");
    EXPECT_EQ(answers[0].secondValue, 12.0f);
    EXPECT_EQ(answers[0].firstValue, 120.0f);
    EXPECT_EQ(answers[0].table[0], (ScaleEntry{-10.0f, 1}));
    EXPECT_EQ(answers[0].table[24], (ScaleEntry{5.0f, 1}));
    EXPECT_EQ(answers[0].table[30].set, 0);
    // A parameter that was never given a scale is answered too, with no slot set.
    EXPECT_EQ(answers[1].name, "Pressure");
    for (const ScaleEntry& entry : answers[1].table)
        EXPECT_EQ(entry.set, 0);

    // Every flag 0: the parameter keeps an empty list, now linear.
    const std::shared_ptr<ScaleList_c> list = FindScaleList("Temperature");
    const int counter = list->ChangeCounter();
    SetParameterScaling("Temperature", ScaleTable{});
    EXPECT_TRUE(list->Points().empty());
    EXPECT_GT(list->ChangeCounter(), counter);
    EXPECT_EQ(FindScaleList("Temperature"), list) << "the same list goes on";
}

TEST_F(Scaling, ScalingsAreSavedAndLoadedAndLongNamesCutTo63) {
    const std::string longName(80, 'v');
    ScaleTable table{};
    table[3] = {1.5f, 1};
    table[49] = {99.0f, 1};
    SetParameterScaling("Salinity", table);
    // A parameter with an empty list is written as well, which the three blocks counted below rely
    // on.
    SetParameterScaling("Empty", ScaleTable{});
    const std::string path = scratch_.file("scales.rec");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        SaveParameterScalings(file);
        // A block written by hand with a name too long for the table.
        const int counter = file.WriteBlockStart(kParameterScalingBlock, 0);
        // The length includes the closing zero byte, so 81 bytes are written for the 80 letters.
        file.WriteRecord(parameter_scaling::Name, RecordBytes,
                         static_cast<int>(longName.size() + 1), longName.c_str());
        float values[50] = {};
        int32_t flags[50] = {};
        values[10] = 4.0f;
        flags[10] = 1;
        // The lengths are in bytes: 50 entries of 4 bytes each.
        file.WriteRecord(parameter_scaling::Values, RecordFloat, 200, values);
        file.WriteRecord(parameter_scaling::Flags, RecordInt32, 200, flags);
        file.WriteBlockEnd(kParameterScalingBlock, 0, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    // Loaded into a colour state of its own.
    ColourModel loadedInto;
    ColourModel::Use inUse(loadedInto);
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int blocks = 0;
    for (;;) {
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        if (tag == RecordEndOfData)
            break;
        if (tag != RecordBlockStart)
            continue;
        // The first number names the kind of block; the other two are handed on to the loader,
        // which reads the rest of the block itself.
        int16_t start[3] = {};
        RecordTake(type, length, data, RecordInt16, start, 3);
        ASSERT_EQ(start[0], kParameterScalingBlock);
        LoadParameterScaling(file, start[1], start[2]);
        ++blocks;
    }
    EXPECT_EQ(blocks, 3);
    ScaleTable loaded{};
    ASSERT_TRUE(GetScalingTable("Salinity", loaded));
    EXPECT_EQ(loaded[3], (ScaleEntry{1.5f, 1}));
    EXPECT_EQ(loaded[49], (ScaleEntry{99.0f, 1}));
    ASSERT_NE(FindScaleList("Empty"), nullptr);
    EXPECT_TRUE(FindScaleList("Empty")->Points().empty());
    ASSERT_NE(FindScaleList(longName.substr(0, 63)), nullptr);
    EXPECT_EQ(FindScaleList(longName.substr(0, 63))->Points().front().value, 4.0f);
    EXPECT_FALSE(file.ErrorFlag());
}

TEST_F(Scaling, ABrokenScalingBlockLeavesTheScaleAndSaysWhy) {
    struct Case {
        // The tag of the record that is left out when the block is written.
        int drop;
        std::string text;
    };
    const Case cases[] = {
        {901, "Unable to get parameter name for scaling information, attempting to continue.\n"},
        {902, "Unable to load scaling values for parameter 'Wind', attempting to continue.\n"},
        {903, "Unable to load scaling autoflags for parameter 'Wind', attempting to continue.\n"},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, so a list named Wind cannot be left over from the case
        // before.
        ColourModel loadedInto;
        ColourModel::Use inUse(loadedInto);
        const std::string path = scratch_.file("broken" + std::to_string(c.drop) + ".rec");
        {
            TestRecordFile file;
            ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
            const int counter = file.WriteBlockStart(kParameterScalingBlock, 0);
            float values[50] = {};
            int32_t flags[50] = {1};
            if (c.drop != parameter_scaling::Name)
                file.WriteRecord(parameter_scaling::Name, RecordBytes, 5, "Wind");
            if (c.drop != parameter_scaling::Values)
                file.WriteRecord(parameter_scaling::Values, RecordFloat, 200, values);
            if (c.drop != parameter_scaling::Flags)
                file.WriteRecord(parameter_scaling::Flags, RecordInt32, 200, flags);
            file.WriteBlockEnd(kParameterScalingBlock, 0, counter);
            // A record behind the block marks the place where reading has to go on. Its content
            // does not matter, so it borrows the first flag.
            file.WriteRecord(record_test::kUnheldTag, RecordInt32, 4, flags);
            ASSERT_EQ(file.Close(), 1);
        }
        TestRecordFile file;
        ASSERT_EQ(file.OpenRead(path.c_str()), 1);
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        // Takes the block's start record, as the loader expects to be called after it.
        file.ReadRecord(&tag, &type, &length, &data);
        Drain();
        LoadParameterScaling(file, 0, 1);
        // Nothing is stored even when the name and the values were read and just the flags are
        // missing: a scale is taken over whole or not at all.
        EXPECT_EQ(FindScaleList("Wind"), nullptr) << c.drop;
        EXPECT_EQ(MessageTexts(Drain()), std::vector<std::string>{c.text}) << c.drop;
        // The loader has to read on to the end of the block after a failure too; otherwise the
        // rest of the block would be taken for the records that follow it.
        file.ReadRecord(&tag, &type, &length, &data);
        EXPECT_EQ(tag, record_test::kUnheldTag) << c.drop << ": the reader stands after the block";
    }
}

} // namespace
