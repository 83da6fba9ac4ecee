// Reading values of a reopened grid in all their forms: point counts of
// frames, variables by id, list position and name, a named frame, vector
// magnitudes, sub-ranges and the corrections and refusals on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

// Each test starts with a fresh set of files written, closed and opened again, so reads go through
// a new TXDataSet rather than the writer's own state. SetUp leaves no frame current; a test that
// depends on the current frame calls ReadFrame itself.
struct ValueReads : FrameFixture {
    // The test grid with three frames, and a fourth whose V is missing at
    // point 7; reopened read-only.
    std::unique_ptr<TXDataSet> reader;
    // A plain pointer obtained from reader and not deleted here; it must not be used once reader
    // has been reset.
    TXScheme* scheme = nullptr;

    void SetUp() override {
        // An ASSERT that fails leaves SetUp at once, so the steps below can rely on the ones
        // before them.
        TXGrid* grid = Define(0.0f);
        ASSERT_NE(grid, nullptr);
        for (int f = 0; f < 3; ++f)
            WriteFrame(grid, f);
        // With -1 the grid takes the next free position. Three frames exist by now, so this one
        // becomes frame 3, the number the tests use to read it.
        ASSERT_EQ(grid->StartFrameWrite(-1), 1);
        std::vector<float> v = field(windV, 3);
        // Point 7 is column 7 of row 0. U keeps its ordinary value there, so the vector has one
        // missing component, not two.
        v[7] = 9.96921e36f;
        ASSERT_EQ(grid->WriteScalarArray("U", 0, -9, 0, -9, 0, 0, field(windU, 3).data()), 1);
        ASSERT_EQ(grid->WriteScalarArray("V", 0, -9, 0, -9, 0, 0, v.data()), 1);
        ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, 3).data()),
                  1);
        ASSERT_EQ(grid->SetTimeStamp(4 * 3600.0), 1);
        ASSERT_EQ(grid->EndCurrentFrame(), 1);
        // The writer is destroyed before the files are opened again, so the reader doesn't share
        // them with a data set that is still open for writing.
        dataSet.reset();
        reader = std::make_unique<TXDataSet>(header.c_str(), 2);
        scheme = reader->OpenScheme("Field", 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(reader->err);
    }
};

using GrowingGridReads = FrameFixture;

// GetNumPoints doesn't refuse a frame out of range: it still returns 1 and delivers usable counts,
// and reports the correction as an entry with code 3. A caller that looks at the return value
// alone will not notice it.
TEST_F(ValueReads, PointCountsOfFramesWithTheirCorrections) {
    struct Case {
        int32_t frame;
        const char* message;
    };
    const Case cases[] = {
        {0, ""}, {3, ""}, {12, "Frame: 12 Out of Range"}, {-1, "Frame: -1 Out of Range"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // Clears entries left by the previous case; otherwise the check for no error after frame 3
        // could see an older message.
        scheme->err.KillErr(-9);
        int32_t nx = 0, ny = 0, nz = 0;
        EXPECT_EQ(scheme->GetNumPoints(c.frame, &nx, &ny, &nz), 1);
        // The three counts are packed into one number, so a single comparison covers them. The
        // digits stay separate as long as ny and nz are below 10.
        EXPECT_EQ(nx * 100 + ny * 10 + nz, NX * 100 + NY * 10 + 1);
        if (c.message[0] == '\0') {
            EXPECT_EQ(scheme->err.Is_Err(), 0);
        } else {
            EXPECT_EQ(latestMessage(scheme->err), c.message);
            EXPECT_EQ(latestCode(scheme->err), 3);
        }
    }
    // Null outputs are accepted, so a caller may ask for just the counts it needs.
    EXPECT_EQ(scheme->GetNumPoints(1, nullptr, nullptr, nullptr), 1);
    int32_t high[3] = {}, low[3] = {};
    // The four frames have the same size, so the highest and lowest counts coincide. Frames of
    // different sizes are covered by PointCountsFollowTheFrames.
    EXPECT_EQ(scheme->GetNumPointsMaxMin(&high[0], &low[0], &high[1], &low[1], &high[2], &low[2]),
              1);
    EXPECT_EQ(high[0] * 100 + high[1] * 10 + high[2], NX * 100 + NY * 10 + 1);
    EXPECT_EQ(low[0] * 100 + low[1] * 10 + low[2], NX * 100 + NY * 10 + 1);
}

TEST_F(ValueReads, EveryFormOfReadGivesTheWrittenValues) {
    const int temp = scheme->GetVarID("Temp", ~0u);
    const int wind = scheme->GetVarID("Wind", ~0u);
    // Eight spare elements follow a full frame, so the element just behind the longest result
    // still exists and can be checked for -1.
    std::vector<float> got(NX * NY + 8, -1.0f);
    // Builds the expected values of one frame. Temp of frame 1 has a gap at point 5, and a plain
    // read must hand that value back unchanged.
    auto whole = [](float (*f)(int, int, int), int frame) {
        std::vector<float> v = field(f, frame);
        if (f == temperature && frame == 1)
            v[5] = 9.96921e36f;
        return v;
    };
    // Point p is column p % NX of row p / NX, the order in which reads deliver values. The
    // magnitude is computed in double and then narrowed, hence the small tolerance of the vector
    // cases.
    auto speed = [](int frame) {
        std::vector<float> v(NX * NY);
        for (int p = 0; p < NX * NY; ++p)
            v[p] =
                static_cast<float>(std::hypot(static_cast<double>(windU(frame, p % NX, p / NX)),
                                              static_cast<double>(windV(frame, p % NX, p / NX))));
        return v;
    };
    auto first = [&](size_t n) { return std::vector<float>(got.begin(), got.begin() + n); };
    // The read is kept as a function so that it runs after its frame is current and got has been
    // refilled. The wanted values, in contrast, are computed while the table is built.
    struct Case {
        const char* what;
        int32_t readFrame; // made current first; -1 none
        std::function<int()> read;
        std::vector<float> want;
        float tolerance;
    };
    // i runs fastest, as in the result of a read. The block has 3 x 2 = 6 values, so got[6] must
    // remain -1.
    std::vector<float> block; // Temp of frame 2 over i 2..4, j 1..2
    for (int j = 1; j <= 2; ++j)
        for (int i = 2; i <= 4; ++i)
            block.push_back(temperature(2, i, j));
    const std::vector<float> frame2 = whole(temperature, 2);
    const std::vector<float> firstRow(frame2.begin(), frame2.begin() + NX);
    // The order matters. The first case needs a scheme on which no frame has been read, and the
    // last one leaves frame 1 current, which is checked after the loop.
    const std::vector<Case> cases = {
        {"no current frame: frame 0", -1,
         [&] { return scheme->GetScalar("Temp", 0, -9, 0, -9, 0, 0, got.data()); },
         whole(temperature, 0), 0.0f},
        {"by id, whole frame", 1,
         [&] { return scheme->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()); },
         whole(temperature, 1), 0.0f},
        {"by id, one pair: the first row", 2,
         [&] { return scheme->GetVarAsScalar(temp, 0, -9, got.data()); }, firstRow, 0.0f},
        {"by id, a block", 2,
         [&] { return scheme->GetVarAsScalar(temp, 2, 4, 1, 2, 0, 0, got.data()); }, block, 0.0f},
        {"vector by id: magnitudes", 2,
         [&] { return scheme->GetVarAsScalar(wind, 0, -9, 0, -9, 0, 0, got.data()); }, speed(2),
         1e-5f},
        {"by list position", 0,
         [&] {
             // This overload takes a position in the list of scalars, not a variable id such as
             // temp, so the name is translated by GetScalarListID first.
             return scheme->GetScalar(scheme->GetScalarListID("U"), 0, -9, 0, -9, 0, 0, got.data());
         },
         whole(windU, 0), 0.0f},
        {"by name, packed", 2,
         [&] { return scheme->GetScalar("Humidity", 0, -9, 0, -9, 0, 0, got.data()); },
         [] {
             // The expected pattern for frame 2: point 3 gives (21 + 26) % 100 = 47, and point 11
             // wraps around, (77 + 26) % 100 = 3. Packing loses precision, so this case has the
             // widest tolerance.
             std::vector<float> h(NX * NY);
             for (size_t k = 0; k < h.size(); ++k)
                 h[k] = static_cast<float>((k * 7 + 2 * 13) % 100);
             return h;
         }(),
         0.002f},
        {"by name and frame -1: frame 0", 2,
         [&] { return scheme->GetScalar("Temp", -1, 0, -9, 0, -9, 0, 0, got.data()); },
         whole(temperature, 0), 0.0f},
        {"by name and frame", 0,
         [&] { return scheme->GetScalar("V", 2, 0, -9, 0, -9, 0, 0, got.data()); }, whole(windV, 2),
         0.0f},
        {"vector by list position", 0,
         [&] { return scheme->GetVector(0, 0, -9, 0, -9, 0, 0, got.data()); }, speed(0), 1e-5f},
        {"vector by name", 1,
         [&] { return scheme->GetVector("Wind", 0, -9, 0, -9, 0, 0, got.data()); }, speed(1),
         1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For -1 nothing is read beforehand, which keeps the scheme without a current frame for
        // the first case.
        if (c.readFrame >= 0) {
            ASSERT_EQ(scheme->ReadFrame(c.readFrame, 2), 1);
        }
        // Without the refill, values of the previous case could pass for a result, and the check
        // behind the range would have no known value to compare with.
        std::fill(got.begin(), got.end(), -1.0f);
        ASSERT_EQ(c.read(), 1) << latestMessage(scheme->err);
        const std::vector<float> read = first(c.want.size());
        // The tolerance is relative but never below that of the value 1: 0.002 allows 0.094 at 47
        // and 0.002 at 0. A tolerance of 0 demands exact equality.
        for (size_t k = 0; k < c.want.size(); ++k)
            ASSERT_NEAR(read[k], c.want[k], c.tolerance * std::max(1.0f, std::fabs(c.want[k])))
                << k;
        EXPECT_EQ(got[c.want.size()], -1.0f) << "written past the range";
        EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
    }
    // GetScalar by name and frame makes its frame current.
    EXPECT_EQ(scheme->GetCurrentReadFrame(), 1);
    // The current frame is 1 here, so a change to 2 can come only from this call.
    ASSERT_EQ(scheme->GetScalar("Temp", 2, 0, -9, 0, -9, 0, 0, got.data()), 1);
    EXPECT_EQ(scheme->GetCurrentReadFrame(), 2);
    // A missing component gives the vector's fill at that point only.
    ASSERT_EQ(scheme->ReadFrame(3, 2), 1);
    ASSERT_EQ(scheme->GetVector("Wind", 0, -9, 0, -9, 0, 0, got.data()), 1);
    EXPECT_FLOAT_EQ(got[6], std::hypot(windU(3, 6, 0), windV(3, 6, 0)));
    // A bound rather than equality: it is enough that the magnitude is recognisable as missing.
    // The neighbours at 6 and 8 show that the gap doesn't spread.
    EXPECT_GT(got[7], 9e36f);
    EXPECT_FLOAT_EQ(got[8], std::hypot(windU(3, 8, 0), windV(3, 8, 0)));
}

// A refused read returns -1 and leaves an entry whose text and code are both compared, so changing
// either one breaks this test.
TEST_F(ValueReads, RefusedReadsAndTheirEntries) {
    std::vector<float> got(NX * NY * 2);
    // A valid frame is current, so the refusals below stem from the arguments alone.
    ASSERT_EQ(scheme->ReadFrame(1, 2), 1);
    struct Case {
        const char* what;
        std::function<int()> read;
        const char* message;
        int code;
    };
    // Valid frames are 0 to 3. A named read refuses frame 5, where GetNumPoints corrects its
    // frame, and it takes -1 as frame 0 but not -3. As an upper index, -9 means the last one here,
    // while -1 is refused.
    const std::vector<Case> cases = {
        {"scalar past the list",
         [&] { return scheme->GetScalar(40, 0, -9, 0, -9, 0, 0, got.data()); },
         "Invalid Scalar 40 : Attempted to access a non existent entry", 44},
        {"named frame past the end",
         [&] { return scheme->GetScalar("Temp", 5, 0, -9, 0, -9, 0, 0, got.data()); },
         "Frame: 5 Out of Range", 15},
        {"named frame below -1",
         [&] { return scheme->GetScalar("Temp", -3, 0, -9, 0, -9, 0, 0, got.data()); },
         "Frame: -3 Out of Range", 15},
        {"a vector has no stored data",
         [&] { return scheme->GetScalar("Wind", 1, 0, -9, 0, -9, 0, 0, got.data()); },
         "Vectors have no data", 7},
        {"negative last index",
         [&] { return scheme->GetVector(0, 0, -9, 0, -1, 0, 0, got.data()); }, "Indices < 0", 3},
        {"vector past the list",
         [&] { return scheme->GetVector(4, 0, -9, 0, -9, 0, 0, got.data()); },
         "Invalid Vector 4 : Attempted to access a non existent entry", 44},
        {"no vector",
         [&] {
             // The cast picks the overload that takes a vector pointer; a bare nullptr could also
             // match the one that takes a name.
             return scheme->GetVector(static_cast<TXVector_c*>(nullptr), 0, -9, 0, -9, 0, 0,
                                      got.data());
         },
         "Invalid Parameter ", 44},
        {"unknown name", [&] { return scheme->GetScalar("Nope", 0, -9, 0, -9, 0, 0, got.data()); },
         "Var: Nope not found", 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scheme->err.KillErr(-9);
        EXPECT_EQ(c.read(), -1);
        EXPECT_EQ(latestMessage(scheme->err), c.message);
        EXPECT_EQ(latestCode(scheme->err), c.code);
    }
    // The count of a reversed range is taken from its absolute length: four
    // points are read at most.
    std::vector<float> four(4, -1.0f);
    // From 5 to 2 the length is |2 - 5| + 1 = 4, the size of the buffer. The result is left open:
    // the call may succeed or be refused.
    scheme->err.KillErr(-9);
    scheme->GetVector(0, 5, 2, 0, 0, 0, 0, four.data());
}

// The length given to MakeGrid is a starting point: each frame may bring its own, and both the
// maximum and minimum and the reads must follow the frames.
TEST_F(GrowingGridReads, PointCountsFollowTheFrames) {
    TXGrid* grid = MakeGrid("Growing", 4, 3, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(1, 1, "meters"), 1);
    ASSERT_EQ(grid->EndDefine(), 1);
    const int32_t nx[3] = {4, 6, 5};
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(grid->StartFrameWrite(-1, nx[f], 3, 1), 1) << latestMessage(grid->err);
        // Sized by the frame's own length, because the upper index -9 below covers that many
        // columns: 12, 18 and 15 values for the three frames.
        std::vector<float> x(nx[f] * 3, 1.0f);
        ASSERT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data()), 1);
        ASSERT_EQ(grid->SetTimeStamp(f + 1.0), 1);
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    }
    int32_t maxX = 0, minX = 0, maxY = 0, minY = 0;
    ASSERT_EQ(grid->GetNumPointsMaxMin(&maxX, &minX, &maxY, &minY, nullptr, nullptr), 1);
    // Longest 6 and shortest 4 give 64. Neither is the length of the last frame, 5, so a result
    // that merely tracks the latest frame would fail.
    EXPECT_EQ(maxX * 10 + minX, 64);
    EXPECT_EQ(maxY * 10 + minY, 33);
    int32_t n = 0, m = 0, k = 0;
    ASSERT_EQ(grid->ReadFrame(1, 2), 1);
    ASSERT_EQ(grid->GetNumPoints(&n, &m, &k), 1);
    EXPECT_EQ(n * 100 + m * 10 + k, 631);
    // Frame 1 has 6 x 3 = 18 points. Had the read used the defined length 4, it would have filled
    // 12 values and left xs[17] at -1.
    std::vector<float> xs(18, -1.0f);
    ASSERT_EQ(grid->GetXYZLocations(0, -9, 0, -9, 0, 0, xs.data(), nullptr, nullptr), 1);
    EXPECT_EQ(xs[17], 1.0f);
}

// Before any frame is read, the counts of the current read frame are those
// of frame 0, in the writer and in a reader that has just opened the scheme.
TEST_F(GrowingGridReads, CountsBeforeTheFirstReadAreThoseOfFrameZero) {
    TXGrid* grid = MakeGrid("Box", 4, 3, 2);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->DefineScalar("T", nullptr, nullptr, nullptr, 1), 3);
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
    int32_t n = 0, m = 0, k = 0;
    // No frame has been written yet, so the counts come from the definition: 4, 3 and 2 give 432.
    ASSERT_EQ(grid->GetNumPoints(&n, &m, &k), 1);
    EXPECT_EQ(n * 100 + m * 10 + k, 432);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    }
    dataSet.reset();

    TXDataSet reader(path("Model").c_str(), 0);
    TXScheme* scheme = reader.OpenScheme("Box", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    // Reset so that the counts from the writer can't satisfy the check on the reader.
    n = m = k = 0;
    ASSERT_EQ(scheme->GetNumPoints(&n, &m, &k), 1);
    EXPECT_EQ(n * 100 + m * 10 + k, 432);
    EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
}

// A variable stored as bytes, shorts, ints or doubles reads as floats: the
// caller's buffer of one float per point gets each value converted, and
// nothing past it is touched.
TEST_F(GrowingGridReads, VariablesOfEveryTypeReadAsFloatsWithinTheirBuffer) {
    constexpr int32_t points = 4;
    TXGrid* grid = MakeGrid("Types", points, 1, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(grid->err);
    // The values are exact in float, so the results can be compared for equality. They include
    // negatives, -70000 beyond the range of a short and 1.0e10 beyond that of a 32-bit int, which
    // would expose a conversion through too narrow a type.
    const signed char bytes[points] = {-3, 0, 7, 100};
    const short shorts[points] = {-300, 0, 700, 30000};
    const int ints[points] = {-70000, 0, 7, 2000000};
    const double doubles[points] = {-1.5, 0.0, 2.25, 1.0e10};
    struct Case {
        const char* name;
        nc_type type;
        const void* values;
        float expected[points];
    } cases[] = {
        {"Bytes", NC_BYTE, bytes, {-3.0f, 0.0f, 7.0f, 100.0f}},
        {"Shorts", NC_SHORT, shorts, {-300.0f, 0.0f, 700.0f, 30000.0f}},
        {"Ints", NC_INT, ints, {-70000.0f, 0.0f, 7.0f, 2000000.0f}},
        {"Doubles", NC_DOUBLE, doubles, {-1.5f, 0.0f, 2.25f, 1.0e10f}},
    };
    int ids[std::size(cases)];
    for (size_t c = 0; c < std::size(cases); ++c) {
        ids[c] = grid->DefineVariable(cases[c].name, nullptr, cases[c].type, 1, 1, 1);
        ASSERT_GE(ids[c], 0) << cases[c].name << ": " << latestMessage(grid->err);
    }
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    // The values travel as an untyped pointer. The type given to DefineVariable decides how they
    // are read, so it must match the array in the same row of the table.
    for (size_t c = 0; c < std::size(cases); ++c)
        ASSERT_EQ(grid->WriteVarArray(ids[c], 0, -9, 0, 0, 0, 0, 0, 0, cases[c].values), 1)
            << cases[c].name << ": " << latestMessage(grid->err);
    ASSERT_EQ(grid->SetTimeStamp(0.0), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);

    constexpr float guard = -12345.0f;
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        // Four unconverted doubles take 32 bytes, exactly the size of these eight floats. Such a
        // mistake would therefore overwrite the guard half, where it is seen, and still stay
        // within the vector.
        std::vector<float> got(2 * points, guard);
        ASSERT_EQ(grid->GetVarAsScalar(ids[c], 0, -9, 0, 0, 0, 0, got.data()), 1)
            << latestMessage(grid->err);
        EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + points),
                  std::vector<float>(cases[c].expected, cases[c].expected + points));
        EXPECT_EQ(std::vector<float>(got.begin() + points, got.end()),
                  std::vector<float>(points, guard));
    }
}

} // namespace
