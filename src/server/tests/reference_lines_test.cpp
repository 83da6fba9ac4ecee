// Which coordinates a surface's reference lines follow, and the coordinate
// values at its vertices.

#include "server/config_blocks.h"
#include "server/coordinate_systems.h"
#include "server/object_data_sets.h"
#include "server/reference_lines.h"

#include "listed_operators.h"
#include "operator_drawing.h"
#include "record_writes.h"
#include "slice_fixture.h"

#include "server/server_errors.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/operator_options.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/stroke_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace scene_tags;

namespace {

// Kinds 0, 1 and 2 cut across x, y and z; kind 3 is a plane at any angle. An upright slice of kind
// 0 or 1 gets z lines only, while the upright plane facing -x also gets y lines, because there
// only x is left out.
TEST(ReferenceLines, EachSurfaceShowsTheCoordinatesThatChangeOverIt) {
    struct Case {
        int kind;
        float a, b, c;
        // The order is compared as well, since it is the order of drawing: kind 2 lists y before
        // x, whereas a nearly level plane of kind 3 lists x before y.
        std::vector<int> axes;
    };
    const Case cases[] = {
        {0, 1, 0, 0, {2}},
        {1, 0, 1, 0, {2}},
        {2, 0, 0, 1, {1, 0}},
        // Arbitrary planes: the axis of the normal's largest component, by
        // magnitude, has no lines.
        {3, 0.05f, 0.02f, 0.998f, {0, 1}},  // almost level
        {3, 0.02f, 0.05f, -0.998f, {0, 1}}, // almost level, normal down
        {3, -0.9f, 0.3f, 0.3f, {1, 2}},     // almost upright, facing -x
        {3, 0.2f, -0.95f, 0.1f, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.a << " " << c.b << " " << c.c);
        // For (0.02, 0.05, -0.998) z wins by its magnitude of 0.998, which leaves axes 0 and 1. A
        // signed comparison would pick y with 0.05 and give {0, 2}.
        EXPECT_EQ(ReferenceLineAxes(c.kind, c.a, c.b, c.c), c.axes);
    }
}

// The point left out is the one with the largest x. Its value must become NaN, and it must also
// stay out of the range, which ends at 50 and not at 90.
TEST(ReferenceLines, ValuesOutsideTheBoxAreMissing) {
    CoordCart_c coord(0, 100, 0, 100, 0, 100);
    double cx[3], cy[3], cz[3];
    // Vertices and box are compared in cube coordinates, so points chosen in data coordinates are
    // converted first.
    coord.DataToCube(10, 20, 30, cx[0], cy[0], cz[0]);
    coord.DataToCube(90, 20, 30, cx[1], cy[1], cz[1]);
    coord.DataToCube(50, 20, 30, cx[2], cy[2], cz[2]);
    const float positions[9] = {
        static_cast<float>(cx[0]), static_cast<float>(cy[0]), static_cast<float>(cz[0]),
        static_cast<float>(cx[1]), static_cast<float>(cy[1]), static_cast<float>(cz[1]),
        static_cast<float>(cx[2]), static_cast<float>(cy[2]), static_cast<float>(cz[2])};
    // The box ends between the second point and the third.
    const std::array<float, 6> box = {
        static_cast<float>((cx[1] + cx[2]) / 2), -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
    float maximum = 0, minimum = 0;
    // The third argument picks the coordinate, 0 for x here and 2 for z below. Maximum and minimum
    // are outputs shared by both calls, so the x range has to be checked before z is asked for.
    const std::vector<float> x =
        ReferenceValues(positions, 3, 0, box, coord, false, maximum, minimum);
    EXPECT_NEAR(x[0], 10.0f, 1e-3);
    EXPECT_TRUE(std::isnan(x[1]));
    EXPECT_NEAR(x[2], 50.0f, 1e-3);
    EXPECT_NEAR(maximum, 50.0f, 1e-3);
    EXPECT_NEAR(minimum, 10.0f, 1e-3);
    const std::vector<float> z =
        ReferenceValues(positions, 3, 2, box, coord, false, maximum, minimum);
    EXPECT_NEAR(z[0], 30.0f, 1e-3);
}

TEST(ReferenceLines, LongitudesAcrossTheDateLineStayInOnePiece) {
    // Degrees to radians. The coordinate system is built and queried in radians, while the values
    // expected from ReferenceValues are degrees.
    const double d = 0.017453292519943295;
    // The constructor takes the latitudes before the longitudes, but DataToCube takes the
    // longitude first. The longitudes run from 170 to 190, past 180, so the range itself has no
    // break at the date line.
    CoordGeo_c coord(10 * d, 20 * d, 170 * d, 190 * d, 0, 1000);
    const double longitudes[3] = {170, 180, -170};
    float positions[9];
    for (int i = 0; i < 3; ++i) {
        double cx = 0, cy = 0, cz = 0;
        coord.DataToCube(longitudes[i] * d, 15 * d, 0, cx, cy, cz);
        positions[3 * i] = static_cast<float>(cx);
        positions[3 * i + 1] = static_cast<float>(cy);
        positions[3 * i + 2] = static_cast<float>(cz);
    }
    // Limits come in pairs, maximum before minimum, for x, y and z. This box is open on all sides,
    // so no vertex is lost to it and only the date line is tested.
    const std::array<float, 6> box = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
    float maximum = 0, minimum = 0;
    // The third point goes in as -170 and must come back as 190. Left at -170, the range would run
    // from -170 to 180, and the 10 degree step between the last two vertices would become a jump
    // of 350 with nearly all the levels crowded into it.
    const std::vector<float> x =
        ReferenceValues(positions, 3, 0, box, coord, true, maximum, minimum);
    EXPECT_NEAR(x[0], 170.0f, 1e-2);
    EXPECT_NEAR(x[2], 190.0f, 1e-2);
    EXPECT_NEAR(minimum, 170.0f, 1e-2);
    EXPECT_NEAR(maximum, 190.0f, 1e-2);
}

// ---- The operator on slices -------------------------------------------------------------------

using server_test::OperatorDrawing;

// Data coordinates 0 to 1000 on every axis; the grids below place their
// points at data (100 i, 100 j, 500 k).
class RefLinesOnSlices : public slice_test::SliceTest {
protected:
    void SetUp() override {
        SliceTest::SetUp();
        // The lines are checked without their labels: no font is loaded,
        // whatever tests ran before in the same process.
        STUnloadFonts();
        server_test::UseOperatorKinds(
            {OperatorLabels, OperatorShowTags, OperatorParticles, OperatorRefLines});
        // A coordinate system is the current one while it exists: slices and operators use it
        // without being handed it, and once it is destroyed they throw ErrCoord_NullCur.
        coord_ = std::make_unique<CoordCart_c>(0, 1000, 0, 1000, 0, 1000);
        ViewSettings::Current().reversedColors = 0;
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, so the coordinate system goes while what the base
        // fixture set up still stands.
        coord_.reset();
        SliceTest::TearDown();
    }

    // The result is narrowed to float, so a value taken back through Data() is slightly off; the
    // tolerances of 0.05 in the tests allow for that.
    DataPoint Cube(double x, double y, double z) const {
        double cx = 0, cy = 0, cz = 0;
        coord_->DataToCube(x, y, z, cx, cy, cz);
        return {static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
    }
    std::array<double, 3> Data(const SGLPoint3& p) const {
        std::array<double, 3> d{};
        coord_->CubeToData(p.x, p.y, p.z, d[0], d[1], d[2]);
        return d;
    }
    // An 11 x 11 x 3 grid over the whole data range.
    slice_test::SliceGrid* Box(const char* name = "Box") {
        slice_test::SliceGrid* grid = Grid(name, 11, 11, 3);
        // i and j run from 0 to 10 and k from 0 to 2, which gives layers at z = 0, 500 and 1000.
        // The function converts with whatever coord_ is at the time of the call, so coord_ must
        // exist until the points have been read.
        grid->point = [this](int i, int j, int k, int) { return Cube(100 * i, 100 * j, 500 * k); };
        return grid;
    }
    static RefLines_c* Lines(Slice_c* slice) {
        return dynamic_cast<RefLines_c*>(slice->FindOperatorByType(OperatorRefLines));
    }
    // Runs one pass of a redraw. The defaults, pass 1 and mode 0, make the operator draw; other
    // values reach the paths that must not.
    void Plot(RefLines_c* lines, Slice_c* slice, int pass = 1, int mode = 0) {
        PassRecord record;
        record.pass = pass;
        lines->Plot(LoadedDataSet(slice->GetDataSetId()), "", record, mode);
    }
    // Which data coordinate other than `plane` (the slice's own) is constant
    // along a drawn line (-1: none).
    int ConstantAxis(const std::vector<SGLPoint3>& line, int plane = 2) const {
        // The slice's own coordinate is constant along all its lines and would hide the answer, so
        // it is skipped. On a level slice a line from (0, 200, 500) to (1000, 200, 500) fails for
        // x and gives 1; a slanted line gives -1.
        for (int axis = 0; axis < 3; ++axis) {
            if (axis == plane)
                continue;
            bool constant = true;
            // Points are measured against the first one and not against their neighbour, so a slow
            // drift along a long line is noticed.
            const double first = Data(line.front())[static_cast<size_t>(axis)];
            for (const SGLPoint3& p : line)
                constant = constant && std::fabs(Data(p)[static_cast<size_t>(axis)] - first) < 0.05;
            if (constant)
                return axis;
        }
        return -1;
    }
    std::string Save(RefLines_c* lines, const std::string& name) {
        const std::string path = scratch_.file(name);
        model_test::SceneFile file;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(file.OpenWrite(path.c_str()), 1);
        lines->SaveConfig(file, 0);
        // Closed before it is read back, so that all the written bytes are in the file.
        EXPECT_EQ(file.Close(), 1);
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Reads the file's one block into the operator; returns the error flag.
    bool Load(RefLines_c* lines, const std::string& name) {
        const std::string path = scratch_.file(name);
        model_test::SceneFile file;
        EXPECT_EQ(file.OpenRead(path.c_str()), 1);
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        // LoadConfig starts behind the block's start record, so that record is read here and its
        // second and third numbers are handed on.
        EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordBlockStart);
        int16_t start[3] = {0, 0, 0};
        EXPECT_TRUE(RecordTake(type, length, data, RecordInt16, start, 3));
        EXPECT_EQ(start[0], kOperatorBlock);
        EXPECT_EQ(start[1], OperatorRefLines);
        lines->LoadConfig(file, start[1], start[2]);
        // Returned rather than checked, because a bad record sets the flag without stopping the
        // load, and one test expects just that.
        return file.ErrorFlag();
    }
    // The operator's answer to command 42, read from the back-message it sends.
    ReferenceLineOptionsReply Reply(RefLines_c* lines) {
        // Empties the queue of messages from earlier steps, so that the single reply counted below
        // is the one SendOptions causes.
        BackMessages();
        OperatorOptionsReply reply;
        lines->SendOptions(reply);
        const auto replies = Of<OptionsReplyMsg>(BackMessages());
        EXPECT_EQ(replies.size(), 1u);
        // EXPECT does not end the function, so an empty list must not be indexed; the caller then
        // gets a blank reply.
        return replies.empty() ? ReferenceLineOptionsReply{}
                               : ReadOptions<ReferenceLineOptionsReply>(replies[0].words);
    }

    std::unique_ptr<Coord_c> coord_;
};

TEST_F(RefLinesOnSlices, EverySliceGetsOneSwitchedOffOperatorWithoutAVariable) {
    slice_test::SliceGrid* grid = Box();
    // Axis 2 with position 0 lands on the middle layer, k = 1, so the slice lies at z = 500. The
    // later tests with the same request rely on that plane.
    Slice_c* slice = Make(slice_test::Request("H", grid->GetId(), SliceKindIndex, 2, 0));
    ASSERT_NE(slice, nullptr);
    RefLines_c* lines = Lines(slice);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->IsEnabled(), 0);
    EXPECT_EQ(lines->GetType(), OperatorRefLines);
    EXPECT_EQ(lines->GetVariableKind(), VariableNone);
    // Until a redraw or an options reply works out the ranges, they hold huge limits, positive for
    // a maximum and negative for a minimum.
    EXPECT_EQ(lines->Maximum(0), 1.7014117e37f);
    EXPECT_EQ(lines->Minimum(2), -1.7014117e37f);
    // The factory makes another one for type 11.
    EXPECT_NE(dynamic_cast<RefLines_c*>(slice->AddOperator(OperatorRefLines)), nullptr);
}

TEST_F(RefLinesOnSlices, AHorizontalSliceDrawsYThenXLinesAndAVerticalOneOnlyZ) {
    slice_test::SliceGrid* grid = Box();
    Slice_c* level = Make(slice_test::Request("H", grid->GetId(), SliceKindIndex, 2, 0));
    Slice_c* upright = Make(slice_test::Request("V", grid->GetId(), SliceKindIndex, 0, 0));
    ASSERT_NE(level, nullptr);
    ASSERT_NE(upright, nullptr);
    {
        // Each recorder has its own scope, so the upright slice starts with an empty list and its
        // lines are not mixed with these.
        OperatorDrawing drawing;
        Plot(Lines(level), level);
        ASSERT_FALSE(drawing.lines.empty());
        std::vector<int> order;
        for (const auto& line : drawing.lines) {
            const int axis = ConstantAxis(line.points);
            // Every line lies on the slice's plane z = 500 (lifted a little
            // towards the viewer).
            EXPECT_NEAR(Data(line.points.front())[2], 500.0, 1.0);
            EXPECT_EQ(line.colour, 25);
            // An axis is added only when it differs from the one before, so {1, 0} means that all
            // the y lines came before the first x line. Interleaved lines would give a longer list
            // such as {1, 0, 1}.
            if (order.empty() || order.back() != axis)
                order.push_back(axis);
        }
        EXPECT_EQ(order, (std::vector<int>{1, 0}));
        // Default levels at about five intervals over 0 to 1000: every 200.
        for (const auto& line : drawing.lines) {
            const int axis = ConstantAxis(line.points);
            const double value = Data(line.points.front())[static_cast<size_t>(axis)];
            // remainder() gives the signed distance to the nearest multiple, so 599.98 yields
            // -0.02 and passes; fmod() would yield 199.98.
            EXPECT_NEAR(std::remainder(value, 200.0), 0.0, 0.05) << value;
        }
    }
    {
        OperatorDrawing drawing;
        Plot(Lines(upright), upright);
        ASSERT_FALSE(drawing.lines.empty());
        // Here x is constant over the slice, so axis 0 is the one to skip. A y line would give 1
        // and fail.
        for (const auto& line : drawing.lines)
            EXPECT_EQ(ConstantAxis(line.points, 0), 2);
    }
}

TEST_F(RefLinesOnSlices, OnlyTheFirstPassDrawsAndPreparingDrawsNothing) {
    slice_test::SliceGrid* grid = Box();
    Slice_c* slice = Make(slice_test::Request("H", grid->GetId(), SliceKindIndex, 2, 0));
    RefLines_c* lines = Lines(slice);
    OperatorDrawing drawing;
    // Pass 2 has to be tried first: preparing stores levels in the options, and after that nothing
    // would show whether pass 2 had computed any.
    Plot(lines, slice, 2);
    EXPECT_TRUE(lines->Options(0) == ContourOptions()) << "pass 2 computes nothing";
    Plot(lines, slice, 1, OperatorPreparing);
    EXPECT_TRUE(drawing.lines.empty());
    EXPECT_FALSE(lines->Options(0) == ContourOptions()) << "preparing builds the lists";
    Plot(lines, slice, 1);
    EXPECT_FALSE(drawing.lines.empty());
}

TEST_F(RefLinesOnSlices, UnsetOptionsGetLevelsOnTheFirstRedrawAndAreReported) {
    slice_test::SliceGrid* grid = Box();
    Slice_c* slice = Make(slice_test::Request("H", grid->GetId(), SliceKindIndex, 2, 0));
    RefLines_c* lines = Lines(slice);
    // The arguments are maximum, minimum and the wished number of intervals; this is the range of
    // x and of y over the whole slice.
    const ContourOptions five = DefaultContourLevels(1000.0f, 0.0f, 5);
    const ContourOptions unset;

    // Before any redraw every record is unset: each is reported with
    // default levels over its range, and none is stored.
    ReferenceLineOptionsReply reply = Reply(lines);
    EXPECT_TRUE(reply.options.axes[0] == five);
    EXPECT_TRUE(reply.options.axes[1] == five);
    // The slice lies at z = 500, so the z range is a single value and its levels are worked out
    // from equal limits.
    EXPECT_TRUE(reply.options.axes[2] == DefaultContourLevels(500.0f, 500.0f, 5));
    EXPECT_TRUE(lines->Options(0) == unset);

    {
        OperatorDrawing drawing;
        Plot(lines, slice);
    }
    // The redraw stored the levels of the two coordinates it drew.
    EXPECT_TRUE(lines->Options(0) == five);
    EXPECT_TRUE(lines->Options(1) == five);
    EXPECT_TRUE(lines->Options(2) == unset);
    // z is unset now as it was before the redraw, yet it is no longer reported with default
    // levels: the reply fills them in only while all three records are unset.
    reply = Reply(lines);
    EXPECT_TRUE(reply.options.axes[0] == five);
    EXPECT_TRUE(reply.options.axes[1] == five);
    EXPECT_TRUE(reply.options.axes[2] == unset) << "stored records are reported as they stand";

    // Options that the front end sets are kept and drawn.
    ContourOptions own = five;
    // Equal top and bottom leave one level, so y lines may appear at 500 and nowhere else,
    // whatever the interval.
    own.top = 500.0f;
    own.bottom = 500.0f;
    own.interval = 100.0f;
    OperatorOptionWords words{};
    // The options travel as one array of words, 61 for each axis, so x starts at 0, y at 61 and z
    // at 122.
    unset.ToWords(words.data());
    own.ToWords(words.data() + 61);
    unset.ToWords(words.data() + 122);
    lines->SetOptions(words);
    EXPECT_TRUE(lines->Options(0) == unset);
    EXPECT_TRUE(lines->Options(1) == own);
    OperatorDrawing drawing;
    Plot(lines, slice);
    // Counted because the check inside the loop would also pass if no y line were drawn at all.
    // One level may come in several pieces, so the count has no upper limit.
    int yLines = 0;
    for (const auto& line : drawing.lines)
        if (ConstantAxis(line.points) == 1) {
            ++yLines;
            EXPECT_NEAR(Data(line.points.front())[1], 500.0, 0.05);
        }
    EXPECT_GE(yLines, 1);
    EXPECT_TRUE(lines->Options(0) == five) << "x was unset again and got its levels back";
}

TEST_F(RefLinesOnSlices, TheOptionsReplyCarriesRangesUnitsAndTheAxesOfTheSliceKind) {
    // Destroyed before the next one is built: a plain assignment would construct the new system
    // while the old one still exists, and then destroy the old one last.
    coord_.reset();
    const double d = 0.017453292519943295;
    coord_ = std::make_unique<CoordGeo_c>(40 * d, 50 * d, 0 * d, 10 * d, 0, 1000);
    slice_test::SliceGrid* grid = Grid("Geo", 11, 11, 3);
    grid->point = [this, d](int i, int j, int k, int) {
        double cx = 0, cy = 0, cz = 0;
        // i steps the longitude from 0 to 10 degrees and j the latitude from 40 to 50, so both
        // ranges are whole degrees; k steps the height by 500.
        coord_->DataToCube(i * d, (40 + j) * d, 500.0 * k, cx, cy, cz);
        return DataPoint{static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
    };
    struct Case {
        int32_t axis;
        std::array<int32_t, 3> applies;
    };
    // The flags say which axes can have lines on that kind of slice: only z on the two upright
    // ones, x and y on the level one.
    for (const Case& c : {Case{0, {0, 0, 1}}, Case{1, {0, 0, 1}}, Case{2, {1, 1, 0}}}) {
        SCOPED_TRACE(c.axis);
        Slice_c* slice = Make(slice_test::Request(("S" + std::to_string(c.axis)).c_str(),
                                                  grid->GetId(), SliceKindIndex, c.axis, 0));
        ASSERT_NE(slice, nullptr);
        RefLines_c* lines = Lines(slice);
        const ReferenceLineOptionsReply reply = Reply(lines);
        EXPECT_EQ(reply.units[0].text, "Degrees Longitude");
        EXPECT_EQ(reply.units[1].text, "Degrees Latitude");
        EXPECT_EQ(reply.units[2].text, "Meters");
        EXPECT_EQ(reply.applies, c.applies);
        // Ranges in degrees and metres, also stored in the operator.
        const float expectedX[2] = {c.axis == 0 ? 5.0f : 10.0f, c.axis == 0 ? 5.0f : 0.0f};
        // The slice across longitude lies at i = 5, so its x range shrinks to 5 degrees; the other
        // two slices span 0 to 10.
        EXPECT_NEAR(reply.maximum[0], expectedX[0], 1e-3);
        EXPECT_NEAR(reply.minimum[0], expectedX[1], 1e-3);
        EXPECT_NEAR(reply.maximum[2], c.axis == 2 ? 500.0f : 1000.0f, 1e-2);
        EXPECT_NEAR(reply.minimum[2], c.axis == 2 ? 500.0f : 0.0f, 1e-2);
        // Compared exactly, because the reply and the operator must hold the same float and not
        // two separately computed ones.
        EXPECT_EQ(reply.maximum[1], lines->Maximum(1));
        EXPECT_EQ(reply.minimum[1], lines->Minimum(1));
    }
}

TEST_F(RefLinesOnSlices, AnArbitraryPlaneAppliesToEveryAxis) {
    slice_test::SliceGrid* grid = Box();
    ArbSliceData_t data;
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
    for (int r = 0; r < 4; ++r)
        data.matrix[5 * r] = 1.0f;
    data.scale[0] = data.scale[1] = data.scale[2] = 1.0f;
    data.nu = data.nv = 5;
    Slice_c* slice = Make(slice_test::Request("A", grid->GetId(), SliceKindArbitrary, 3, 0), &data);
    ASSERT_NE(slice, nullptr);
    // All three apply although any one plane draws only two of them: which axis drops out depends
    // on the plane's normal, not on the kind of slice.
    EXPECT_EQ(Reply(Lines(slice)).applies, (std::array<int32_t, 3>{1, 1, 1}));
}

TEST_F(RefLinesOnSlices, ASlicePartlyOutsideTheBoxHasNoLinesThere) {
    // The grid's bounds, and so its class's box, end at x = 500.
    class HalfBox : public slice_test::SliceGrid {
    public:
        using SliceGrid::SliceGrid;
        float edge = 0;
        void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                       float& zmin) override {
            // The base class fills in all six limits first; only the upper x limit is then
            // replaced.
            SliceGrid::GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
            xmax = edge;
        }
    };
    auto* grid = new HalfBox("Half", dataClass_, 11, 11, 3);
    grid->point = [this](int i, int j, int k, int) { return Cube(100 * i, 100 * j, 500 * k); };
    // Bounds are in cube coordinates, so data x = 500 is converted. It is set before the slice is
    // made, since edge starts at 0.
    grid->edge = Cube(500, 0, 0).x;
    Slice_c* slice = Make(slice_test::Request("H", grid->GetId(), SliceKindIndex, 2, 0));
    RefLines_c* lines = Lines(slice);
    OperatorDrawing drawing;
    Plot(lines, slice);
    // The grid still has points up to x = 1000, but those beyond the box do not count towards the
    // range. The vertices at 500 lie on the edge itself and do count; y is not cut.
    EXPECT_NEAR(lines->Maximum(0), 500.0f, 1e-2);
    EXPECT_NEAR(lines->Maximum(1), 1000.0f, 1e-2);
    ASSERT_FALSE(drawing.lines.empty());
    for (const auto& line : drawing.lines)
        for (const SGLPoint3& p : line.points)
            EXPECT_LE(Data(p)[0], 500.05);
}

TEST_F(RefLinesOnSlices, AMeshSliceBoundsItsLinesByItsOwnDataSet) {
    // A class of meshes only has no gridded box to test vertices against.
    slice_test::SliceMesh* mesh = Mesh("Mesh", 5, 5, 2);
    Slice_c* slice = Make(slice_test::Request("L", mesh->GetId(), SliceKindIndex, 2, 500));
    ASSERT_NE(slice, nullptr);
    RefLines_c* lines = Lines(slice);
    OperatorDrawing drawing;
    Plot(lines, slice);
    EXPECT_FALSE(drawing.lines.empty());
    EXPECT_LT(lines->Minimum(0), lines->Maximum(0));
}

TEST_F(RefLinesOnSlices, WithoutACoordinateSystemPlotAndOptionsFail) {
    slice_test::SliceGrid* grid = Box();
    Slice_c* slice = Make(slice_test::Request("H", grid->GetId(), SliceKindIndex, 2, 0));
    RefLines_c* lines = Lines(slice);
    slice_test::XYZ(slice); // the grid reads its points while it can
    coord_.reset();
    OperatorDrawing drawing;
    // Step 0 tries the redraw and step 1 the options reply. The try block is inside the loop, so
    // the first error does not keep the second path from being tested.
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        try {
            if (step == 0) {
                Plot(lines, slice);
            } else {
                OperatorOptionsReply reply;
                lines->SendOptions(reply);
            }
            ADD_FAILURE() << "no error";
        } catch (ErrCoord_NullCur& error) {
            EXPECT_EQ(error.Code(), 4);
        }
    }
    EXPECT_TRUE(drawing.lines.empty());
}

TEST_F(RefLinesOnSlices, TheConfigurationBlockRoundTrips) {
    slice_test::SliceGrid* grid = Box();
    Slice_c* slice = Make(slice_test::Request("H", grid->GetId(), SliceKindIndex, 2, 0));
    RefLines_c* lines = Lines(slice);
    // The operator is still switched off and writes nothing, so this is the size of a file without
    // any block, used as the measure for the later saves.
    const size_t empty = Save(lines, "off.cfg").size();
    OperatorOptionWords words{};
    // Each axis gets its own values, so mixed-up axes would be noticed: for a = 1 they are top
    // 200, bottom -20, interval 6 and width 3.
    for (int a = 0; a < 3; ++a) {
        ContourOptions record;
        record.top = 100.0f * (a + 1);
        record.bottom = -10.0f * (a + 1);
        record.interval = 5.0f + a;
        record.lineWidth = 2 + a;
        record.ToWords(words.data() + 61 * a);
    }
    lines->SetOptions(words);
    lines->Enable();
    const std::string saved = Save(lines, "lines.cfg");
    EXPECT_GT(saved.size(), empty);

    auto* other = dynamic_cast<RefLines_c*>(slice->AddOperator(OperatorRefLines));
    ASSERT_NE(other, nullptr);
    // Drops the messages caused by making and enabling the operators, so that the one state
    // message counted below comes from the load.
    BackMessages();
    EXPECT_FALSE(Load(other, "lines.cfg"));
    EXPECT_TRUE(other->IsEnabled());
    for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(other->Options(a).top, 100.0f * (a + 1));
        EXPECT_EQ(other->Options(a).bottom, -10.0f * (a + 1));
        EXPECT_EQ(other->Options(a).interval, 5.0f + a);
        EXPECT_EQ(other->Options(a).lineWidth, 2 + a);
    }
    const auto states = Of<OperatorStateMsg>(BackMessages());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].objectClass, ObjectSlice);
    EXPECT_EQ(states[0].objectId, slice->GetId());
    EXPECT_EQ(states[0].operatorKind, OperatorRefLines);
    EXPECT_EQ(states[0].operatorId, other->GetId());
    EXPECT_EQ(states[0].shown, 1);
    EXPECT_EQ(states[0].dataSetId, grid->GetId());
    EXPECT_EQ(states[0].variableId, -1);
    EXPECT_EQ(Save(other, "again.cfg"), saved) << "a second save writes the same bytes";

    // Switched off, or left out by the file, the operator writes nothing.
    other->Disable();
    EXPECT_EQ(Save(other, "off.cfg").size(), empty);
    class Excluding : public model_test::SceneFile {
    public:
        // Stands for a file that leaves out whatever it is asked about. The operator saved into it
        // is still enabled, so only this answer can keep the block from being written.
        int Includes(const char*) override { return 0; }
    };
    Excluding file;
    const std::string path = scratch_.file("excluded.cfg");
    ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
    lines->SaveConfig(file, 0);
    ASSERT_EQ(file.Close(), 1);
    EXPECT_EQ(std::ifstream(path, std::ios::binary | std::ios::ate).tellg(),
              static_cast<std::streamoff>(empty));
}

TEST_F(RefLinesOnSlices, AnUnknownRecordIsFlaggedAndReadingGoesOn) {
    slice_test::SliceGrid* grid = Box();
    Slice_c* slice = Make(slice_test::Request("H", grid->GetId(), SliceKindIndex, 2, 0));
    RefLines_c* lines = Lines(slice);
    const std::string path = scratch_.file("odd.cfg");
    {
        model_test::SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(kOperatorBlock, OperatorRefLines);
        const int32_t on = 1, width = 3, interval = 50;
        const float top = 7.0f;
        // The unknown record comes first, so the values checked below arrive only if the reader
        // steps over it.
        file.WriteRecord(record_test::kUnheldTag, RecordInt32, 4, &on);
        file.WriteRecord(ref_lines::Enabled, RecordInt32, 4, &on);
        file.WriteRecord(ref_lines::Top, RecordFloat, 4, &top);
        // An interval stored as a whole number is taken as that number.
        file.WriteRecord(ref_lines::Interval, RecordInt32, 4, &interval);
        file.WriteRecord(ref_lines::LineWidth, RecordInt32, 4, &width);
        // The records carry no axis number. A further Top opens the next axis, so the first group
        // went to x and this value goes to y.
        file.WriteRecord(ref_lines::Top, RecordFloat, 4, &top);
        file.WriteBlockEnd(OperatorRefLines, OperatorRefLines, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    EXPECT_TRUE(Load(lines, "odd.cfg"));
    EXPECT_TRUE(lines->IsEnabled());
    EXPECT_EQ(lines->Options(0).top, 7.0f);
    EXPECT_EQ(lines->Options(0).interval, 50.0f);
    EXPECT_EQ(lines->Options(0).lineWidth, 3);
    EXPECT_EQ(lines->Options(1).top, 7.0f) << "the second top belongs to y";
    // No third Top was written, so z keeps its unset value.
    EXPECT_EQ(lines->Options(2).top, kUnsetFloat);
}

} // namespace
