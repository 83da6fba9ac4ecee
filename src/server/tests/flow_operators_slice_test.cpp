/*
 * Checks the arrows and streamlines that a flat slice draws from a vector field turning about the
 * origin, whose true streamlines are circles. Each test builds the grid, cuts a slice, fetches one
 * of the slice's operators, gives it the variable W and enables it. Drawing the slice then fills a
 * glyph recorder whose shapes, colours and widths are examined. Options travel to the operators as
 * raw words, and streamline options are also followed through a reply message and a configuration
 * file.
 */
#include "server/color_fields.h"
#include "server/connections.h"
#include "server/flow_operators.h"
#include "server/slice_arrows.h"
#include "server/stream_lines_operator.h"
#include "server/view_settings.h"

#include "glyph_recording.h"
#include "listed_operators.h"
#include "slice_fixture.h"

#include "server/arrow_glyphs.h"
#include "server/colour_manager.h"
#include "server/scale_color_block.h"
#include "server/server_errors.h"

#include "link/back_messages.h"
#include "link/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using glyph_test::GlyphRecorder;
using glyph_test::Shape;

// A flat grid over [-1, 1] x [-1, 1] whose vector W turns about the origin:
// T = -y, S = x.
class TurningGrid : public slice_test::SliceGrid {
public:
    // The spacing is 2 / (n - 1), so n must be at least 2. With n = 5 the step is 0.5 and the
    // coordinates are -1, -0.5, 0, 0.5 and 1.
    TurningGrid(Dataclass* dataClass, int n) : SliceGrid("turning", dataClass, n, n, 1), size(n) {
        point = [n](int i, int j, int, int) {
            const float step = 2.0f / static_cast<float>(n - 1);
            return DataPoint{-1.0f + step * static_cast<float>(i),
                             -1.0f + step * static_cast<float>(j), 0.0f};
        };
    }
    // Scalar 0 is T and any other index is S. On the 5 by 5 grid the point i = 1, j = 0 lies at
    // (-0.5, -1), giving T = 1 and S = -0.5. Values are stored row by row, with i running fastest.
    DataContainXD_c* GetScalarData(int scalar, int frame) override {
        block = std::make_unique<DataValues_c>(size, size, 1);
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i) {
                const DataPoint p = point(i, j, 0, frame);
                float value = scalar == 0 ? -p.y : p.x;
                // The gap is put into T alone; one missing component is enough to make the vector
                // there unusable.
                if (scalar == 0 && i == gapI && j == gapJ)
                    value = std::numeric_limits<float>::quiet_NaN();
                block->data[j * size + i] = value;
            }
        return block.get();
    }
    int size;
    // At -1 no grid point matches, so the field has no gap unless a test sets both indices.
    int gapI = -1, gapJ = -1;
    std::unique_ptr<DataValues_c> block;
};

class SliceFlowOperators : public slice_test::SliceTest {
protected:
    void SetUp() override {
        SliceTest::SetUp();
        // The operator kinds are set before any slice is made, because the tests expect a new
        // slice to carry them already.
        server_test::UseOperatorKinds({OperatorLabels, OperatorShowTags, OperatorParticles,
                                       OperatorArrows, OperatorStreamLines, OperatorConnections});
        coord_ = std::make_unique<CoordCart_c>(-1, 1, -1, 1, 0, 1);
    }
    void TearDown() override {
        // Released before the base class tears down, the reverse of the order in SetUp.
        coord_.reset();
        SliceTest::TearDown();
    }
    // Cuts across axis 2, which is z, so x and y lie in the plane of the slice.
    Slice_c* Ground(TurningGrid* grid) {
        return Make(slice_test::Request("Ground", grid->GetId(), SliceKindFlat, 2, 0));
    }
    // The cast gives null both when the slice has no operator of the type and when it is of
    // another class; either fails the test.
    template <class Kind> Kind* Operator(Slice_c* slice, int32_t type) {
        auto* found = dynamic_cast<Kind*>(slice->FindOperatorByType(type));
        EXPECT_NE(found, nullptr);
        return found;
    }
    std::unique_ptr<CoordCart_c> coord_;
    PassRecord pass_;
};

TEST_F(SliceFlowOperators, TheStandardSetCarriesArrowsAndStreamlines) {
    auto* grid = new TurningGrid(dataClass_, 11);
    Slice_c* slice = Ground(grid);
    ASSERT_NE(slice, nullptr);
    // The results are dropped because the check is made inside Operator.
    Operator<SliceArrows_c>(slice, OperatorArrows);
    Operator<StreamLines_c>(slice, OperatorStreamLines);
    Operator<Connections_c>(slice, OperatorConnections);
}

TEST_F(SliceFlowOperators, StreamlinesOfATurningFieldOnASlice) {
    auto* grid = new TurningGrid(dataClass_, 101);
    Slice_c* slice = Ground(grid);
    auto* lines = Operator<StreamLines_c>(slice, OperatorStreamLines);
    lines->SetVariableName("W");
    lines->Enable();
    // The line colour depends on this setting, so it is fixed before a particular colour index is
    // expected.
    ViewSettings::Current().reversedColors = 0;
    GlyphRecorder recorder;
    // A known starting width lets the test see that drawing puts the width back.
    recorder.lineWidth = 1;
    slice->Draw(pass_);
    EXPECT_TRUE(lines->IsEnabled()) << "drawing reported no failure";
    int polylines = 0;
    int arrowheads = 0;
    for (const Shape& shape : recorder.shapes) {
        if (shape.kind != "polyline")
            continue;
        EXPECT_EQ(shape.colour, 28);
        // A three-point polyline is taken for an arrowhead. It is still counted among the
        // polylines as well, so the lower bound on that count includes arrowheads.
        if (shape.points.size() == 3)
            ++arrowheads;
        ++polylines;
        // The limits start at opposite extremes so that the first point sets both.
        float lo = FLT_MAX, hi = 0.0f;
        for (const SGLPoint3& p : shape.points) {
            const float r = std::hypot(p.x, p.y);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
            // Lifted off the surface towards the viewer.
            EXPECT_FLOAT_EQ(p.z, 1.0f);
        }
        // A streamline must keep its distance from the origin to within one percent. Radii from
        // 0.496 to 0.5 give 0.004 / 0.5 = 0.008 and pass. Arrowheads are left out because their
        // points stand off the circle.
        if (shape.points.size() > 3) {
            EXPECT_LT((hi - lo) / hi, 0.01f);
        }
    }
    EXPECT_GT(polylines, 20);
    EXPECT_GT(arrowheads, 10);
    EXPECT_EQ(recorder.zStretch, 1);
    EXPECT_EQ(recorder.lineWidth, 1);

    // A second drawing replays the same lines; the width alone changes
    // nothing else.
    StreamOptions options = lines->OptionsFor("W");
    // The options are put in normal form first, so that the width is the only deliberate change
    // between the two drawings.
    NormalizeStreamOptions(0, 1, options);
    options.lineWidth = 3;
    OperatorOptionWords words{};
    std::memcpy(words.data(), &options, sizeof options);
    lines->SetOptions(words);
    GlyphRecorder again;
    slice->Draw(pass_);
    ASSERT_EQ(again.shapes.size(), recorder.shapes.size());
    // The new width must be used for the lines, yet the width left after drawing is 1 again.
    EXPECT_EQ(again.widths.front(), 3);
    EXPECT_EQ(again.lineWidth, 1);
}

TEST_F(SliceFlowOperators, StreamlinesOverAFlatColouredFieldTakeTheContrastColour) {
    auto* grid = new TurningGrid(dataClass_, 21);
    Slice_c* slice = Ground(grid);
    auto* lines = Operator<StreamLines_c>(slice, OperatorStreamLines);
    lines->SetVariableName("W");
    lines->Enable();
    ViewSettings::Current().reversedColors = 0;
    // The coloured field's colour block announces its colours with an event;
    // no window takes it here.
    const auto savedPostEvent = SGLTable.PostEvent;
    SGLTable.PostEvent = [](int, int) {};
    // Collects the distinct polyline colours of one drawing in order of appearance. A result with
    // a single entry therefore means that every line had that colour.
    auto colours = [&] {
        GlyphRecorder recorder;
        slice->Draw(pass_);
        std::vector<int> seen;
        for (const Shape& shape : recorder.shapes)
            if (shape.kind == "polyline" &&
                std::find(seen.begin(), seen.end(), shape.colour) == seen.end())
                seen.push_back(shape.colour);
        return seen;
    };
    EXPECT_EQ(colours(), std::vector<int>{28});
    // Constructing the field with the slice is all that joins it to the drawing; it then counts
    // only while enabled.
    auto* field = new ColorFields_c(slice);
    ASSERT_NE(field, nullptr);
    field->SetVariableName("T");
    field->Enable();
    EXPECT_EQ(colours(), std::vector<int>{27});
    field->Disable();
    EXPECT_EQ(colours(), std::vector<int>{28});
    // The entry was replaced by hand, so it has to be restored by hand for later tests.
    SGLTable.PostEvent = savedPostEvent;
}

TEST_F(SliceFlowOperators, StreamlineOptionsReplyAndBlock) {
    auto* grid = new TurningGrid(dataClass_, 11);
    Slice_c* slice = Ground(grid);
    auto* lines = Operator<StreamLines_c>(slice, OperatorStreamLines);
    lines->SetVariableName("W");
    StreamOptions options = DefaultStreamOptions();
    // These fields are set so that the same values can be looked for after the reply and again
    // after the file has been read.
    options.density = 700.0f;
    options.quality = 0;
    options.reserved = 5;
    std::strcpy(options.text.data(), "LABEL");
    OperatorOptionWords words{};
    std::memcpy(words.data(), &options, sizeof options);
    lines->SetOptions(words);
    BackMessages();
    OperatorOptionsReply reply;
    lines->SendOptions(reply);
    const auto replies = Of<OptionsReplyMsg>(BackMessages());
    ASSERT_EQ(replies.size(), 1u);
    // x and y are in the plane; z is not reported.
    EXPECT_EQ(replies[0].words[0], 1);
    EXPECT_EQ(replies[0].words[3], 1);
    EXPECT_EQ(replies[0].words[6], 0);
    StreamOptions sent;
    std::memcpy(static_cast<void*>(&sent), &replies[0].words[9], sizeof sent);
    EXPECT_FLOAT_EQ(sent.density, 700.0f);
    // The z axis is not reported, and its multiplier arrives as FLT_MAX.
    EXPECT_EQ(sent.multiplier[2], FLT_MAX);
    EXPECT_STREQ(sent.text.data(), "LABEL");

    lines->Enable();
    const std::string path = scratch_.file("lines.cfg");
    {
        model_test::SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // The file is closed before it is opened again for reading, so that all of the block has
        // been written.
        lines->SaveConfig(file, 0);
        ASSERT_EQ(file.Close(), 1);
    }
    auto* other = new StreamLines_c("Plot StreamLines", slice);
    model_test::SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    // The caller reads the opening record itself, because it tells which operator the block
    // belongs to. LoadConfig takes over after it and is given the third number of that record.
    ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordBlockStart);
    int16_t start[3];
    ASSERT_TRUE(RecordTake(type, length, data, RecordInt16, start, 3));
    EXPECT_EQ(start[1], OperatorStreamLines);
    other->LoadConfig(file, OperatorStreamLines, start[2]);
    EXPECT_FALSE(file.ErrorFlag());
    EXPECT_TRUE(other->IsEnabled());
    // The second operator was never given a variable, so finding these options under W shows that
    // the file stores them by variable name.
    const StreamOptions loaded = other->OptionsFor("W");
    EXPECT_FLOAT_EQ(loaded.density, 700.0f);
    EXPECT_EQ(loaded.quality, 0);
    EXPECT_EQ(loaded.reserved, 5);
    EXPECT_STREQ(loaded.text.data(), "LABEL");
}

TEST_F(SliceFlowOperators, ArrowsOnASliceMarkTheGap) {
    auto* grid = new TurningGrid(dataClass_, 5);
    // Marks the second point of the first row as missing.
    grid->gapI = 1;
    grid->gapJ = 0;
    Slice_c* slice = Ground(grid);
    auto* arrows = Operator<SliceArrows_c>(slice, OperatorArrows);
    arrows->SetVariableName("W");
    ArrowOptions options;
    options.markBadData = 1;
    OperatorOptionWords words{};
    std::memcpy(words.data(), static_cast<const void*>(&options), sizeof options);
    arrows->SetOptions(words);
    arrows->Enable();
    EXPECT_FLOAT_EQ(arrows->LengthUnit(grid), 1.5f);
    GlyphRecorder recorder;
    slice->Draw(pass_);
    EXPECT_TRUE(arrows->IsEnabled());
    int shafts = 0, markers = 0;
    for (const Shape& shape : recorder.shapes) {
        if (shape.kind == "line" && shape.colour == kSingleColorArrow)
            ++shafts;
        if (shape.kind == "line" && shape.colour == kBadDataMarkerColor)
            ++markers;
    }
    // 25 grid points: the gap is marked, the centre has a calm arrow.
    EXPECT_EQ(shafts, 24);
    // The single gap is marked with four lines.
    EXPECT_EQ(markers, 4);
}

TEST_F(SliceFlowOperators, SliceBarbsDropTheComponentAlongTheAxis) {
    auto* grid = new TurningGrid(dataClass_, 5);
    Slice_c* slice = Ground(grid);
    auto* arrows = Operator<SliceArrows_c>(slice, OperatorArrows);
    // Whatever the masks were, z must end up dropped: its on value becomes 0 and its off value 1,
    // while x and y get an off value of 0. In the last case the off value of x falls from 1 to 0.
    const struct {
        float off[3];
        float on[3];
        float wantOff[3];
        float wantOnZ;
    } cases[] = {
        {{0, 0, 0}, {1, 1, 1}, {0, 0, 1}, 0},
        {{0, 0, 1}, {1, 1, 0}, {0, 0, 1}, 0},
        {{1, 1, 1}, {0, 0, 0}, {0, 0, 1}, 0},
        {{1, 0, 1}, {0, 1, 0}, {0, 0, 1}, 0}, // y only on a z slice: off x = 0
    };
    for (const auto& c : cases) {
        // The masks are changed in place, so each case works on copies.
        float off[3] = {c.off[0], c.off[1], c.off[2]};
        float on[3] = {c.on[0], c.on[1], c.on[2]};
        arrows->AdjustComponentMask(off, &on[0], &on[1], &on[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(off[k], c.wantOff[k]) << k;
        EXPECT_EQ(on[2], c.wantOnZ);
    }
    // A data set that is neither a grid nor a mesh has no length unit.
    model_test::TestDiscrete discrete("points", nullptr, nullptr, 0);
    EXPECT_THROW(arrows->LengthUnit(&discrete), ErrData_BadDataType);
}

} // namespace
