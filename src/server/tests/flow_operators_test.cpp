/*
 * Exercises the connection and arrow operators of a point-set data object: what they draw, how
 * they balance the data they borrow, and what they write to and read from scene and macro files. A
 * stub object serves fixed points, component values and edges while counting each loan, and the
 * fixture attaches it to a small data set with two vectors. Most tests fill the stub, set an
 * operator's options as raw words, plot, and compare the shapes a recorder caught. Others look at
 * the messages sent to the front end, which they drain first so that older ones are not counted.
 * The last test draws through the real graphics library and inspects the pixels of the resulting
 * GIF.
 */
#include "server/arrows.h"
#include "server/config_blocks.h"
#include "server/connections.h"
#include "server/flow_operators.h"
#include "server/view_settings.h"

#include "glyph_recording.h"
#include "model_fixture.h"
#include "record_writes.h"

#include "server/arrow_glyphs.h"
#include "server/color_bar.h"
#include "server/colour_manager.h"
#include "server/data_objects.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"
#include "server/scale_color_block.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/server_hooks.h"
#include "testing/test_support.h"
#include "tolix/text_sizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

using glyph_test::GlyphRecorder;
using glyph_test::Shape;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A set of points with fixed locations, values per scalar index and edges,
// that counts what is taken and given back and fails on request.
class PointsObject : public DataObject_c {
public:
    PointsObject(int32_t dataSetId) : DataObject_c("points", 3, ObjectSetOfPoints, dataSetId) {}

    void SaveConfig(RecordFile_c&, int) override {}
    // Each acquire raises the count under its own key and the matching release lowers it, so a
    // loan still open after a plot leaves a count other than zero.
    float* AcquireXYZ(int, int) override {
        ++taken["xyz"];
        return xyz.data();
    }
    void ReleaseXYZ(int, int) override { --taken["xyz"]; }
    float* AcquireValues(int, int variable) override {
        // The throw comes before the count goes up, so a failed fetch leaves no loan to return.
        // The default of -1 matches none of the component keys 0 to 2.
        if (variable == failValues)
            throw ErrData_NoScalar(__FILE__, __LINE__, "broken");
        ++taken["values " + std::to_string(variable)];
        // A key that holds no values gets an empty array here rather than an error, because the
        // map's index operator inserts it.
        return values[variable].data();
    }
    void ReleaseValues(int, int variable) override { --taken["values " + std::to_string(variable)]; }
    DataEdges_t* AcquireEdges(int) override {
        if (failEdges)
            throw ErrData_NoScalar(__FILE__, __LINE__, "edges");
        ++taken["edges"];
        // The edge record only points into the two vectors, so they must not be resized while it
        // is on loan. The count comes from the first one, so the second must be at least as long.
        edges.from = from.data();
        edges.to = to.data();
        edges.count = static_cast<int32_t>(from.size());
        return &edges;
    }
    void ReleaseEdges(int) override { --taken["edges"]; }
    // Three floats make one point: nine floats in the location array give a count of 3.
    int32_t PointCount(int32_t, int) override { return static_cast<int32_t>(xyz.size() / 3); }
    void GetVectorRange(const char*, float* max, float* min) override {
        *max = vectorMax;
        *min = vectorMin;
    }
    // The range is derived from the first letter of the name, so that a test can tell the
    // components apart: "u" (117) gives a maximum of 127 and a minimum of -117.
    void GetScalarRange(const char* name, float* max, float* min) override {
        *max = 10.0f + static_cast<float>(name[0]);
        *min = -static_cast<float>(name[0]);
    }

    bool Balanced() const {
        // A negative count fails as well, so giving back something that was not taken is caught
        // like a missing release.
        for (const auto& [what, count] : taken)
            if (count != 0)
                return false;
        return true;
    }

    std::vector<float> xyz;
    // Component values by variable index, one entry per point in the order of the locations.
    std::map<int, std::vector<float>> values;
    std::vector<int32_t> from, to;
    DataEdges_t edges;
    std::map<std::string, int> taken;
    int failValues = -1;
    bool failEdges = false;
    float vectorMax = 1.0f;
    float vectorMin = 0.0f;
};

// Owns the data set and the coordinate system, and reaches the stub object through a plain pointer
// that is only valid until the object list is emptied in the teardown.
class FlowOperators : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        server_test::UseOperatorKinds({OperatorArrows, OperatorStreamLines, OperatorConnections},
                                      server_test::OtherKinds::Unmade);
        set_ = new model_test::TestDiscrete("stations", nullptr, nullptr, 0);
        // The order matters: the stations store their components under the keys 0, 1 and 2, which
        // stand for u, v and w.
        for (const char* name : {"u", "v", "w"})
            set_->Scalars().Append(new DataScalar(0, name, "m/s", "", 1, nullptr, -1, 1));
        auto* wind = new DataVector(0, "wind", 1, nullptr, -1);
        wind->xName = "u";
        wind->yName = "v";
        wind->zName = "w";
        set_->Vectors().Append(wind);
        // The name "NULL" stands for an absent third component; the failure test uses this vector
        // to check that it is read as zero.
        auto* flat = new DataVector(0, "flat_1", 1, nullptr, -1);
        flat->xName = "u";
        flat->yName = "v";
        flat->zName = "NULL";
        set_->Vectors().Append(flat);
        // The object is tied to the data set by its id, so the set has to exist first.
        object_ = new PointsObject(set_->GetId());
        coord_ = std::make_unique<CoordCart_c>(0, 100, 0, 100, 0, 100);
    }
    void TearDown() override {
        // Removing from the end until the list is empty also takes away the stub object, which is
        // why it is not deleted here. The data set it refers to goes only afterwards.
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        delete set_;
        coord_.reset();
        SetOperatorKinds({});
        ModelTest::TearDown();
    }

    // Saves the arrows' block into the scratch file `name` (context 0 for a scene, 1 for a
    // macro) and opens it in `file`, read through the block's start, whose three numbers (the
    // block's version, the operator's kind and the block's size) go into `start`.
    void SaveAndReadItsStart(Arrows_c& arrows, int context, const std::string& name,
                             model_test::SceneFile& file, int16_t (&start)[3]) {
        const std::string path = scratch_.file(name);
        {
            // The inner scope ends the writer's life before the same path is opened for reading.
            model_test::SceneFile out;
            ASSERT_EQ(out.OpenWrite(path.c_str()), 1);
            arrows.SaveConfig(out, context);
            ASSERT_EQ(out.Close(), 1);
        }
        ASSERT_EQ(file.OpenRead(path.c_str()), 1);
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        // The tag is both returned and stored. After this record the file stands at the first
        // record inside the block, which is where the callers let LoadConfig begin. A failed
        // assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordBlockStart);
        ASSERT_TRUE(RecordTake(type, length, data, RecordInt16, start, 3));
    }

    // Four stations along x with the given wind components.
    void Stations(const std::vector<std::array<float, 3>>& wind) {
        // One station is made per entry of the list, with station i at (10 i, 5, 2); the third one
        // is at x = 20. Earlier locations and values are dropped, while edges are left as they
        // are.
        object_->xyz.clear();
        object_->values.clear();
        for (size_t i = 0; i < wind.size(); ++i) {
            object_->xyz.insert(object_->xyz.end(), {10.0f * static_cast<float>(i), 5.0f, 2.0f});
            for (int c = 0; c < 3; ++c)
                object_->values[c].push_back(wind[i][static_cast<size_t>(c)]);
        }
    }
    // Returns an enabled arrow operator already bound to the named vector. The cast relies on the
    // kind asked for in the line that creates it.
    Arrows_c* MakeArrows(const char* vector = "wind") {
        auto* arrows = static_cast<Arrows_c*>(object_->AddOperator(OperatorArrows));
        arrows->SetVariableName(vector);
        arrows->Enable();
        return arrows;
    }
    static OperatorOptionWords Words(const ArrowOptions& options) {
        // The words start at zero and the option bytes are copied over the front, so words behind
        // the options stay zero. The options must fit into the word array.
        OperatorOptionWords words{};
        std::memcpy(words.data(), &options, sizeof options);
        return words;
    }

    model_test::TestDiscrete* set_ = nullptr;
    PointsObject* object_ = nullptr;
    std::unique_ptr<CoordCart_c> coord_;
    PassRecord pass_;
};

// ---- Connections ---------------------------------------------------------------------------

TEST_F(FlowOperators, ConnectionsDrawLinesWithinThePointList) {
    Stations({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    // Read in pairs, the edges are 0-1, 1-2, 2-3, -1-0 and 0-2. With three points, 3 and -1 are
    // out of range, which leaves three lines.
    object_->from = {0, 1, 2, -1, 0};
    object_->to = {1, 2, 3, 0, 2};
    Operator_c* made = object_->AddOperator(OperatorConnections);
    ASSERT_NE(dynamic_cast<Connections_c*>(made), nullptr);
    EXPECT_EQ(made->GetType(), OperatorConnections);
    made->Enable();
    const struct {
        float width;
        int used;
    } widths[] = {{0.0f, 4}, {-1.0f, 4}, {2.7f, 2}};
    for (const auto& w : widths) {
        GlyphRecorder recorder;
        recorder.lineWidth = 4;
        OperatorOptionWords words{};
        // The width travels as the bit pattern of a float in the first option word, not as a
        // converted integer.
        std::memcpy(&words[0], &w.width, 4);
        made->SetOptions(words);
        made->Plot(set_, "", pass_, OperatorDrawing);
        // Lines that name a point outside the list are skipped.
        ASSERT_EQ(recorder.Count("line"), 3) << w.width;
        // The third line drawn is edge 0-2, so it ends at the third station, at x = 20. This also
        // shows that skipped edges leave no gap in the order.
        EXPECT_FLOAT_EQ(recorder.shapes[2].points[1].x, 20.0f);
        EXPECT_EQ(recorder.shapes[0].colour, ViewSettings::Current().foreground);
        // Two width changes are expected per plot: the one used for the lines and then the former
        // 4, so the operator leaves the drawing state as it found it.
        EXPECT_EQ(recorder.widths, (std::vector<int>{w.used, 4})) << w.width;
        EXPECT_EQ(recorder.shading, (std::vector<int>{1, 0}));
        EXPECT_TRUE(object_->Balanced());
    }
    // Another pass fetches and gives back, and draws nothing.
    GlyphRecorder recorder;
    PassRecord second;
    second.pass = 2;
    made->Plot(set_, "", second, OperatorDrawing);
    EXPECT_TRUE(recorder.shapes.empty());
    EXPECT_TRUE(object_->Balanced());
    // A failing fetch gives back what was taken before it.
    object_->failEdges = true;
    EXPECT_THROW(made->Plot(set_, "", pass_, OperatorDrawing), ErrData_NoScalar);
    EXPECT_TRUE(object_->Balanced());
}

TEST_F(FlowOperators, ConnectionsOptionsAndBlock) {
    Operator_c* made = object_->AddOperator(OperatorConnections);
    const float width = 3.0f;
    OperatorOptionWords words{};
    std::memcpy(&words[0], &width, 4);
    made->SetOptions(words);
    // Empties the outgoing messages, so that the single reply counted below can only come from
    // SendOptions.
    BackMessages();
    OperatorOptionsReply reply;
    reply.objectId = object_->GetId();
    made->SendOptions(reply);
    const auto replies = Of<OptionsReplyMsg>(BackMessages());
    ASSERT_EQ(replies.size(), 1u);
    // 3.0 is 1.5 times 2, which as a 32-bit float has the bits 0x40400000.
    EXPECT_EQ(replies[0].words[0], 0x40400000);

    const std::string path = scratch_.file("connections.cfg");
    {
        model_test::SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        made->SaveConfig(file, 0); // switched off: nothing
        made->Enable();
        made->SaveConfig(file, 0);
        ASSERT_EQ(file.Close(), 1);
    }
    model_test::SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordBlockStart);
    int16_t start[3];
    ASSERT_TRUE(RecordTake(type, length, data, RecordInt16, start, 3));
    EXPECT_EQ(start[0], kOperatorBlock);
    EXPECT_EQ(start[1], OperatorConnections);
    // The records are read twice, first by hand to check their order and then by LoadConfig, so
    // the position just behind the block's start is kept for the rewind.
    const size_t records = file.ReadPosition();
    ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), connections::Enabled);
    ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), connections::Width);
    int32_t bits = 0;
    ASSERT_TRUE(RecordTake(type, length, data, RecordInt32, &bits, 1));
    EXPECT_EQ(bits, 0x40400000);

    // Read back into a fresh operator.
    Operator_c* other = object_->AddOperator(OperatorConnections);
    file.SetReadPosition(records);
    BackMessages();
    other->LoadConfig(file, OperatorConnections, start[2]);
    EXPECT_TRUE(other->IsEnabled());
    EXPECT_FLOAT_EQ(static_cast<Connections_c*>(other)->LineWidth(), 3.0f);
    EXPECT_FALSE(file.ErrorFlag());
    const auto states = Of<OperatorStateMsg>(BackMessages());
    // Loading must report the operator's new state exactly once; the variable id is -1 because no
    // variable was set for the connections.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].operatorKind, OperatorConnections);
    EXPECT_EQ(states[0].variableId, -1);
}

// ---- Arrows --------------------------------------------------------------------------------

TEST_F(FlowOperators, LineArrowsFollowTheVector) {
    // In order: a wind of speed 5, a calm, a NaN and a fill value. The last two count as bad
    // although their second component is good.
    Stations({{3, 4, 0}, {0, 0, 0}, {kNaN, 1, 0}, {9.96921e36f, 1, 0}});
    // The largest speed maps to a length of 100, so one unit of speed is 20 long here and the wind
    // (3, 4) becomes a shaft of (60, 80).
    object_->vectorMax = 5.0f;
    Arrows_c* arrows = MakeArrows();
    EXPECT_NE(dynamic_cast<PointArrows_c*>(arrows), nullptr);
    ArrowOptions options;
    options.markBadData = 1;
    options.offset[2] = 1.0f;
    arrows->SetOptions(Words(options));
    // The stretch applies to the station's height and not to the offset: 3 x 2 + 1 = 7, where
    // stretching both would give 9.
    ViewSettings::Current().verticalStretch = 3.0f;
    GlyphRecorder recorder;
    arrows->Plot(set_, "wind", pass_, OperatorDrawing);
    EXPECT_TRUE(object_->Balanced());
    EXPECT_EQ(recorder.zStretch, 1) << "the stretch switch is restored";
    // The longest arrow is 100 long; the calm one has no length; bad points
    // are marked with four lines each.
    std::vector<Shape> shafts;
    int markers = 0;
    for (const Shape& shape : recorder.shapes) {
        // Shafts and markers are both lines, so only the colour tells them apart.
        if (shape.kind == "line" && shape.colour == kSingleColorArrow)
            shafts.push_back(shape);
        if (shape.kind == "line" && shape.colour == kBadDataMarkerColor)
            ++markers;
    }
    // The calm station still yields a line, with both ends at the same x, so two shafts are
    // expected from four stations.
    ASSERT_EQ(shafts.size(), 2u);
    EXPECT_FLOAT_EQ(shafts[0].points[0].z, 3.0f * 2.0f + 1.0f);
    EXPECT_FLOAT_EQ(shafts[0].points[1].x - shafts[0].points[0].x, 60.0f);
    EXPECT_FLOAT_EQ(shafts[0].points[1].y - shafts[0].points[0].y, 80.0f);
    EXPECT_FLOAT_EQ(shafts[1].points[1].x, shafts[1].points[0].x);
    // Two bad stations with four marker lines each.
    EXPECT_EQ(markers, 8);
    // Without marking, bad points draw nothing.
    options.markBadData = 0;
    // The component scale acts on x alone and the length scale on the whole arrow: 3 x 2 x 0.5 x
    // 20 = 60 and 4 x 0.5 x 20 = 40.
    options.componentScale[0] = 2.0f;
    options.lengthScale = 0.5f;
    arrows->SetOptions(Words(options));
    GlyphRecorder plain;
    arrows->Plot(set_, "wind", pass_, OperatorDrawing);
    ASSERT_EQ(plain.Count("line"), 2);
    EXPECT_FLOAT_EQ(plain.shapes[0].points[1].x - plain.shapes[0].points[0].x, 60.0f);
    EXPECT_FLOAT_EQ(plain.shapes[0].points[1].y - plain.shapes[0].points[0].y, 40.0f);
    // Another pass and the preparation call draw nothing.
    GlyphRecorder none;
    PassRecord second;
    second.pass = 2;
    // The first call is an ordinary drawing call in a later pass, the second a preparing call in
    // the usual pass; both must return their loans and leave the recorder empty.
    arrows->Plot(set_, "wind", second, OperatorDrawing);
    arrows->Plot(set_, "wind", pass_, OperatorPreparing);
    EXPECT_TRUE(none.shapes.empty());
    EXPECT_TRUE(object_->Balanced());
}

TEST_F(FlowOperators, BarbsDropTheVerticalComponentOfPoints) {
    // With all three components on, a set of points draws barbs in the
    // horizontal plane; a NaN vertical value still makes the point bad,
    // a finite fill value in it is masked to 0.
    Stations({{25, 0, 7}, {25, 0, kNaN}, {25, 0, 9.96921e36f}});
    Arrows_c* arrows = MakeArrows();
    ArrowOptions options;
    // Style 2 selects barbs.
    options.style = 2;
    options.markBadData = 1;
    arrows->SetOptions(Words(options));
    GlyphRecorder recorder;
    arrows->Plot(set_, "wind", pass_, OperatorDrawing);
    int markers = 0, staffs = 0, full = 0, halves = 0;
    for (const Shape& shape : recorder.shapes) {
        if (shape.colour == kBadDataMarkerColor) {
            ++markers;
            continue;
        }
        ASSERT_EQ(shape.kind, "line");
        const float dz = shape.points[1].z - shape.points[0].z;
        // The good stations have vertical values of 7 and a masked 0, so a level line from the
        // first one shows that its component was left out.
        EXPECT_FLOAT_EQ(dz, 0.0f);
        const float length = std::hypot(shape.points[1].x - shape.points[0].x,
                                        shape.points[1].y - shape.points[0].y);
        // Staff 0.75 x 100; a barb reaches 0.3333 of it out and 0.15 of it
        // along; a half barb half as far.
        if (std::fabs(length - 75.0f) < 1e-3f)
            ++staffs;
        else if (std::fabs(length - std::hypot(25.0f, 11.25f)) < 1e-2f)
            ++full;
        else if (std::fabs(length - 0.5f * std::hypot(25.0f, 11.25f)) < 1e-2f)
            ++halves;
    }
    // Only the NaN station is marked, with four lines; the fill value in the vertical component
    // does not make its station bad.
    EXPECT_EQ(markers, 4);
    EXPECT_EQ(staffs, 2);
    // A speed of 25 is shown by two full barbs of 10 and one half barb of 5, so the two good
    // stations give four full and two half barbs.
    EXPECT_EQ(full, 4);
    EXPECT_EQ(halves, 2);
    EXPECT_TRUE(object_->Balanced());
}

TEST_F(FlowOperators, ArrowsGiveDataBackOnFailure) {
    Stations({{1, 1, 1}});
    Arrows_c* arrows = MakeArrows();
    // The second component is the one that fails, so a first component or a location array fetched
    // before it would remain on loan if the plot did not clean up.
    object_->failValues = 1;
    GlyphRecorder recorder;
    EXPECT_THROW(arrows->Plot(set_, "wind", pass_, OperatorDrawing), ErrData_NoScalar);
    EXPECT_TRUE(object_->Balanced());
    EXPECT_EQ(recorder.zStretch, 1);
    // A vector without a third component reads it as zero.
    object_->failValues = -1;
    // With the values gone, the stub could offer only an empty array for the third component.
    object_->values.erase(2);
    arrows->SetVariableName("flat_1");
    arrows->Plot(set_, "flat_1", pass_, OperatorDrawing);
    // The recorder is still the one from the failed plot, so a count of one also shows that
    // nothing was drawn before the exception.
    EXPECT_EQ(recorder.Count("line"), 1);
    EXPECT_TRUE(object_->Balanced());
}

TEST_F(FlowOperators, ArrowsColouredBySpeed) {
    Stations({{1, 0, 0}, {10, 0, 0}});
    // The two speeds sit exactly on the ends of the vector's range, so they must take the first
    // and the last colour of the block.
    object_->vectorMax = 10.0f;
    object_->vectorMin = 1.0f;
    Arrows_c* arrows = MakeArrows();
    ArrowOptions options;
    options.colorBySpeed = 1;
    arrows->SetOptions(Words(options));
    EXPECT_EQ(arrows->IsScalable(), 1);
    ScaleColorBlock_c* block = arrows->ScaleBlock();
    ASSERT_NE(block, nullptr);
    GlyphRecorder recorder;
    arrows->Plot(set_, "wind", pass_, OperatorDrawing);
    ASSERT_EQ(recorder.Count("line"), 2);
    EXPECT_EQ(recorder.shapes[0].colour, block->First());
    // The last shape belongs to the second station, whichever kind of shape it is, because the
    // stations are drawn in order.
    EXPECT_EQ(recorder.shapes.back().colour, block->Last());
}

TEST_F(FlowOperators, ArrowsTakeNewColourBlocksAndBars) {
    Arrows_c* arrows = MakeArrows();
    ScaleColorBlock_c* before = arrows->ScaleBlock();
    ASSERT_NE(before, nullptr);
    BackMessages();
    // An id of -1 asks for a newly made block instead of an existing one.
    arrows->NewColorBlock(-1);
    ScaleColorBlock_c* made = arrows->ScaleBlock();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, before);
    bool told = false;
    // Other block messages may arrive as well, so the test looks for one of sub-kind 7 that names
    // both the new block and this operator.
    for (const ColorBlockMsg& message : Of<ColorBlockMsg>(BackMessages()))
        told = told || (message.subKind == 7 && message.blockId == made->BlockId() &&
                        message.operatorId == arrows->GetId());
    EXPECT_TRUE(told);
    // An unknown block keeps the current one.
    arrows->NewColorBlock(987654);
    EXPECT_EQ(arrows->ScaleBlock(), made);
    EXPECT_NE(Log().find("NewColorBlock: Arrows_c couldn't get handle on Block 987654. - Bad News."),
              std::string::npos);
    // A new colour bar replaces the operator's old one.
    const size_t bars = ColorBarList().size();
    const int32_t first = arrows->MakeColorBar(10, 10, 40, 200);
    const int32_t second = arrows->MakeColorBar(20, 10, 50, 200);
    EXPECT_NE(first, second);
    EXPECT_EQ(arrows->ColorBarId(), second);
    // Two bars were made but the list grew by one, so making the second took the first out of the
    // list.
    EXPECT_EQ(ColorBarList().size(), bars + 1);
}

TEST_F(FlowOperators, ArrowOptionsPerVector) {
    Arrows_c* arrows = MakeArrows();
    ArrowOptions options;
    options.style = 2;
    options.lengthScale = 2.5f;
    // These options are stored for "wind", the vector bound at this moment; switching to another
    // name must neither carry them over nor lose them.
    arrows->SetOptions(Words(options));
    arrows->SetVariableName("flat_1");
    BackMessages();
    OperatorOptionsReply reply;
    arrows->SendOptions(reply);
    arrows->SetVariableName("wind");
    arrows->SendOptions(reply);
    // The replies come in the order of the calls: the first is for "flat_1", the second for
    // "wind".
    const auto replies = Of<OptionsReplyMsg>(BackMessages());
    ASSERT_EQ(replies.size(), 2u);
    // Words 4-9 of the reply: highs, then lows of the components.
    float ranges[6];
    std::memcpy(ranges, &replies[1].words[0], sizeof ranges);
    // The three highs come first and the three lows after them, so entry 0 is the high of u, 10 +
    // 117 = 127, and entry 5 the low of w, -119.
    EXPECT_FLOAT_EQ(ranges[0], 10.0f + 'u');
    EXPECT_FLOAT_EQ(ranges[5], -static_cast<float>('w'));
    ArrowOptions flat, wind;
    // The options follow the six range values, hence the start at word 6.
    std::memcpy(static_cast<void*>(&flat), &replies[0].words[6], sizeof flat);
    std::memcpy(static_cast<void*>(&wind), &replies[1].words[6], sizeof wind);
    EXPECT_EQ(flat.style, 1) << "a vector never set has the defaults";
    EXPECT_EQ(flat.spare, 1);
    EXPECT_EQ(wind.style, 2);
    EXPECT_FLOAT_EQ(wind.lengthScale, 2.5f);
}

TEST_F(FlowOperators, ArrowsBlockRoundTrip) {
    Arrows_c* arrows = MakeArrows();
    ArrowOptions options;
    // The values set here span switches, scales, offsets and the spare field, so that the byte
    // comparison after loading would notice a field that was not stored.
    options.componentOn[2] = 0;
    options.componentScale[1] = 3.0f;
    options.offset[0] = -4.0f;
    options.style = 2;
    options.colorBySpeed = 1;
    options.spare = 7;
    arrows->SetOptions(Words(options));
    model_test::SceneFile file;
    int16_t start[3];
    ASSERT_NO_FATAL_FAILURE(SaveAndReadItsStart(*arrows, 0, "arrows.cfg", file, start));
    auto* other = new PointArrows_c("Arrows", object_);
    EXPECT_EQ(start[0], kOperatorBlock);
    EXPECT_EQ(start[1], OperatorArrows);
    BackMessages();
    other->LoadConfig(file, OperatorArrows, start[2]);
    EXPECT_FALSE(file.ErrorFlag());
    EXPECT_TRUE(other->IsEnabled());
    EXPECT_STREQ(static_cast<const char*>(other->GetVariableName()), "wind");
    const ArrowOptions loaded = other->OptionsFor("wind");
    EXPECT_EQ(std::memcmp(&loaded, &options, sizeof options), 0);
    // A scene refers to the colour block instead of copying it, so both operators end up with the
    // same one. The macro test further down expects the opposite.
    EXPECT_EQ(other->ScaleBlock(), arrows->ScaleBlock());
    const auto states = Of<OperatorStateMsg>(BackMessages());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].variableId, set_->GetVectorId("wind"));
    // A disabled operator leaves no block.
    arrows->Disable();
    model_test::SceneFile empty;
    ASSERT_EQ(empty.OpenWrite(scratch_.file("none.cfg").c_str()), 1);
    arrows->SaveConfig(empty, 0);
    ASSERT_EQ(empty.Close(), 1);
    model_test::SceneFile none;
    ASSERT_EQ(none.OpenRead(scratch_.file("none.cfg").c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    EXPECT_EQ(none.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
}

// A vector named as long as a data set's names may be comes back whole from the arrows' block,
// not as the vector whose name is one character shorter.
TEST_F(FlowOperators, TheLongestVectorNameComesBackWholeFromTheArrowsBlock) {
    const std::string longest(static_cast<size_t>(TXNameLength), 'W');
    // Both names are in the data set, the shorter one first. A name that lost one character on the
    // way would therefore still find a vector, and only the comparison of the full name reveals
    // it.
    for (const std::string& name : {longest.substr(1), longest}) {
        auto* vector = new DataVector(0, name.c_str(), 1, nullptr, -1);
        vector->xName = "u";
        vector->yName = "v";
        vector->zName = "w";
        set_->Vectors().Append(vector);
    }
    Arrows_c* arrows = MakeArrows(longest.c_str());
    model_test::SceneFile file;
    int16_t start[3];
    ASSERT_NO_FATAL_FAILURE(SaveAndReadItsStart(*arrows, 0, "longest.cfg", file, start));
    auto* other = new PointArrows_c("Arrows", object_);
    other->LoadConfig(file, OperatorArrows, start[2]);
    EXPECT_FALSE(file.ErrorFlag());
    EXPECT_EQ(std::string(other->GetVariableName()), longest);
}

TEST_F(FlowOperators, ABlockKeptInAMacroIsAnnouncedBeforeTheArrowsAreBoundToIt) {
    // Everything sent so far, also what waited for room in the ring.
    const auto drain = [this] {
        std::vector<MsgFrame_c> all;
        for (;;) {
            // Each round takes what has arrived and, if messages are still queued, flushes them
            // towards the ring and tries again. The messages stay in the order they were sent,
            // which the check below depends on.
            const std::vector<MsgFrame_c> frames = BackMessages();
            all.insert(all.end(), frames.begin(), frames.end());
            if (BackMsgQueueCount() == 0)
                return all;
            FlushBackMsgs();
        }
    };
    // Starts the record just before the arrows are made, so that the announcement of their own
    // block is part of what is replayed later.
    drain();
    Arrows_c* arrows = MakeArrows();
    // The arrows' block has to hold colours before it is saved.
    ASSERT_GT(arrows->ScaleBlock()->ColorsHeld(), 0);
    // A macro keeps the arrows' block inside their own block.
    model_test::SceneFile file;
    int16_t start[3];
    // Context 1 saves as for a macro, so the loaded operator must get a block of its own.
    ASSERT_NO_FATAL_FAILURE(SaveAndReadItsStart(*arrows, 1, "arrows.mcr", file, start));
    auto* other = new PointArrows_c("Arrows", object_);
    other->LoadConfig(file, OperatorArrows, start[2]);
    EXPECT_FALSE(file.ErrorFlag());
    ScaleColorBlock_c* loaded = other->ScaleBlock();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, arrows->ScaleBlock()) << "the scene's block stays the scene's";

    // The front end knows a block from its announcement until its deletion: every block the
    // server names in between is one it knows.
    std::set<int32_t> known;
    // Replays the messages in order as the front end would see them: sub-kind 1 adds a block, 2
    // removes it, and any other must name a block known at that point. Binding the arrows before
    // the announcement would fail here.
    for (const ColorBlockMsg& message : Of<ColorBlockMsg>(drain())) {
        if (message.subKind == 1) {
            known.insert(message.blockId);
        } else if (message.subKind == 2) {
            known.erase(message.blockId);
        } else {
            EXPECT_EQ(known.count(message.blockId), 1u)
                << "sub-kind " << message.subKind << " names block " << message.blockId;
        }
    }
    // Both blocks must also survive to the end, so neither may have been deleted while the macro
    // was loaded.
    EXPECT_EQ(known.count(loaded->BlockId()), 1u);
    EXPECT_EQ(known.count(arrows->ScaleBlock()->BlockId()), 1u);
}

TEST_F(FlowOperators, LoadingAStoredNameWithASuffix) {
    // A saved "flat" finds the data set's "flat_1".
    Arrows_c* arrows = MakeArrows("flat_1");
    const std::string path = scratch_.file("flat.cfg");
    {
        model_test::SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // The value returned at the block's start has to be handed to the matching end.
        const int counter = file.WriteBlockStart(kOperatorBlock, OperatorArrows);
        // Five bytes are the four letters and the closing zero.
        file.WriteRecord(arrows::Vector, RecordBytes, 5, "flat");
        file.WriteRecord(record_test::kUnheldTag, RecordInt32, 4, &counter);
        file.WriteBlockEnd(kOperatorBlock, OperatorArrows, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    // Moves the operator off "flat_1", so that finding that name again can only be the work of
    // LoadConfig.
    arrows->SetVariableName("wind");
    model_test::SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    // Steps over the block's start, since LoadConfig expects to begin with the records inside.
    file.ReadRecord(&tag, &type, &length, &data);
    arrows->LoadConfig(file, OperatorArrows, 1);
    EXPECT_STREQ(static_cast<const char*>(arrows->GetVariableName()), "flat_1");
    // The unknown record follows the name and raises the error flag, yet the name that was read is
    // kept.
    EXPECT_TRUE(file.ErrorFlag()) << "the record of an unheld tag is unknown";
}

// ---- A snapshot ----------------------------------------------------------------------------

// The scene a snapshot's redraw draws.
std::function<void()>& SnapshotScene() {
    // The redraw hook is a lambda without captures, so it reaches the current scene through this
    // one shared function object. An empty one means that nothing is drawn.
    static std::function<void()> scene;
    return scene;
}

TEST_F(FlowOperators, SnapshotOfATurningFieldWithMarkedGaps) {
    // Stations on a square of -120 .. 120 in a turning field, one of them
    // without data; arrows in the single colour, the gap marked.
    std::vector<std::array<float, 3>> wind;
    object_->xyz.clear();
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            const float x = -120.0f + 60.0f * static_cast<float>(i);
            const float y = -120.0f + 60.0f * static_cast<float>(j);
            object_->xyz.insert(object_->xyz.end(), {x, y, 0.0f});
            // The wind (-y, x) turns counter-clockwise about the centre, and its speed equals the
            // distance from there.
            wind.push_back({-y, x, 0.0f});
        }
    }
    // Stations() lays its points out in a row and overwrites the locations, so the square is kept
    // aside and put back afterwards.
    std::vector<float> xyz = object_->xyz;
    Stations(wind);
    object_->xyz = xyz;
    // The x index runs fastest, so station 1 has i = 1 and j = 0.
    constexpr int kGap = 1; // (-60, -120)
    object_->values[0][kGap] = kNaN;
    // A corner has a speed of 120 times the root of 2, about 169.7, just under this maximum.
    object_->vectorMax = 170.0f;
    Arrows_c* arrows = MakeArrows();
    ArrowOptions options;
    // The longest arrow is 40 long at this scale, shorter than the 60 between neighbouring
    // stations.
    options.lengthScale = 0.4f;
    options.markBadData = 1;
    arrows->SetOptions(Words(options));

    constexpr int W = 600;
    constexpr int H = 400;
    {
        // The graphics table is global, so it is saved here and restored after the drawing, before
        // other tests can draw through it.
        const SGLTable_t saved = SGLTable;
        SGLInitGraphics();
        SGLServerHooks hooks{};
        hooks.redrawAll = [] {
            SGLClear();
            if (SnapshotScene())
                SnapshotScene()();
        };
        SGLSetServerHooks(hooks);
        SGLOpenWindow(1, 0, 0, W, H, 0, 0);
        SGLSetWindow(1);
        SGLResetModelMatrix();
        PassRecord pass;
        SnapshotScene() = [&] { arrows->Plot(set_, "wind", pass, OperatorDrawing); };
        const std::string gif = scratch_.file("arrows.gif");
        // The result is checked only after the windows, hooks and table are back in order, because
        // a failed assertion leaves the test at once.
        const int written = SGLDumpGif(1, gif.c_str());
        SGLCloseAllWindows();
        SGLResetServerHooks();
        // The scene function refers to local variables by reference and must be cleared before
        // they go out of scope.
        SnapshotScene() = nullptr;
        SGLTable = saved;
        ASSERT_EQ(written, 1);

        const std::string indices = scratch_.file("arrows.idx");
        // Pillow writes the image's raw bytes, which for a palette image are colour indices, and
        // prints the size for the parsing below.
        const auto result = quor_test::runCommand(
            quor_test::python() +
            " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
            "print(*im.size); open(sys.argv[2], 'wb').write(im.tobytes())\" '" +
            gif + "' '" + indices + "'");
        ASSERT_EQ(result.status, 0) << result.output;
        int width = 0, height = 0;
        std::istringstream(result.output) >> width >> height;
        std::ifstream in(indices, std::ios::binary);
        const std::vector<unsigned char> pixels{std::istreambuf_iterator<char>(in), {}};
        // One byte per pixel is expected, so that each byte can be compared directly with a colour
        // index.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height));

        // Where a point of the plane z = 0 lands under the start-up view.
        const auto pixel = [&](float x, float y, int& px, int& py) {
            // The view opens 10 degrees to each side of the axis and looks from a distance of
            // 1000, so f is about 5.67. The gap at (-60, -120) lands at column 231 and at row 63
            // counted from the bottom.
            const double f = 1.0 / std::tan(10.0 * M_PI / 180.0);
            const double aspect = static_cast<double>(W) / H;
            px = static_cast<int>((f / aspect * x / 1000.0 + 1.0) * 0.5 * W);
            py = static_cast<int>((f * y / 1000.0 + 1.0) * 0.5 * H);
        };
        // Counts of an index in the box of r pixels around a point.
        const auto around = [&](float x, float y, int r, int index) {
            int px = 0, py = 0;
            pixel(x, y, px, py);
            int count = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int cx = px + dx;
                    const int cy = py + dy;
                    if (cx < 0 || cy < 0 || cx >= width || cy >= height)
                        continue;
                    // The projection counts rows from the bottom and the image from the top, so
                    // row 63 of 400 is read at 336.
                    count += pixels[static_cast<size_t>(height - 1 - cy) * width + cx] == index;
                }
            return count;
        };
        int arrowPixels = 0;
        int markerPixels = 0;
        for (unsigned char index : pixels) {
            arrowPixels += index == kSingleColorArrow;
            markerPixels += index == kBadDataMarkerColor;
        }
        EXPECT_GT(arrowPixels, 100);
        EXPECT_GT(markerPixels, 10);
        // The gap is marked and carries no arrow; a station beside it has
        // its arrow, turning counter-clockwise (at (60, -120) it points to
        // +x and +y), and no marker.
        EXPECT_GT(around(-60.0f, -120.0f, 4, kBadDataMarkerColor), 4);
        EXPECT_EQ(around(-60.0f, -120.0f, 8, kSingleColorArrow), 0);
        EXPECT_EQ(around(60.0f, -120.0f, 8, kBadDataMarkerColor), 0);
        // Arrow length per unit of speed, about 0.235. The wind (120, 60) at the station (60,
        // -120) gives an arrow of about (28.2, 14.1).
        const float k = 100.0f * 0.4f / 170.0f;
        // Looks at the middle of that arrow, near (74.1, -112.9). A field turning the other way
        // would leave this spot empty.
        EXPECT_GT(around(60.0f + 0.5f * k * 120.0f, -120.0f + 0.5f * k * 60.0f, 2,
                         kSingleColorArrow),
                  0);
        // The centre's calm arrow has no length; nothing is drawn far from
        // every station.
        EXPECT_EQ(around(-90.0f, 90.0f, 6, kSingleColorArrow), 0);
    }
}

} // namespace
