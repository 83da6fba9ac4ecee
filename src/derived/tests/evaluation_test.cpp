// Base data access and the evaluation of formulas over whole frames: missing
// and fill values, the point counts of each scheme kind, frames read once,
// the range cache, and frame evaluation against point-by-point evaluation.
#include <array>
#include <cmath>
#include <limits>

#include "derived_fixture.h"

namespace {

using derived_test::CalculatorTest;
using derived_test::CaughtMessages;

// Parses a formula into a scalar definition of that name.
std::unique_ptr<ScalarDef_c> MakeDefinition(const std::string& name, const std::string& formula) {
    // The formula stands between "$" and "#", so the text passed in must not break this framing.
    // The name is part of the record and is set on the definition again below.
    const std::string record = "!\n{NAME}=" + name +
                               "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$" + formula +
                               "#\n@\n";
    auto definition = std::make_unique<ScalarDef_c>();
    EXPECT_TRUE(ParseDefinition(record, false)) << formula;
    definition->name = name;
    // The parser leaves its result in the global CurrentProgram. The nodes are moved out, and the
    // global is then cleared because a moved-from container has no guaranteed content. The next
    // parse thus starts from an empty program.
    definition->program = std::move(CurrentProgram);
    CurrentProgram.clear();
    return definition;
}

// NaN compares unequal to itself, so a plain comparison would reject a missing value where one is
// expected. Otherwise equality is exact, without tolerance.
bool SameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

using BaseAccessTest = CalculatorTest;

TEST_F(BaseAccessTest, MissingAndFillValuesReadAsNaN) {
    // The float nearest 9.95e36 lies just below the limit of valid data once
    // widened, and reads as itself; the next float above it is missing.
    const float beyondLimit = std::nextafter(9.95e36f, HUGE_VALF);
    // A value's position is its point number and matches the same position in the expected array.
    // Both signs of the limit are covered, since the test for valid data must look at magnitude.
    const float special[] = {beyondLimit,
                             -beyondLimit,
                             9.95e36f,
                             -9.95e36f,
                             9.96921e36f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             42.5f};
    const std::string path =
        derived_test::WriteGrid(scratch_.file("Special"), 8, 1, 1, 1,
                                {{"s", [&special](int, int p) { return special[p]; }}});
    BaseDataSet_c& base = OpenBase(path);
    BaseScalar_c* s = base.FindScalar("s");
    ASSERT_NE(s, nullptr);
    // The two values at the limit are expected as floats widened to double, exactly as stored.
    // 9.96921e36 exceeds the limit and so reads as NaN, as do NaN and infinity.
    const double expected[] = {NAN, NAN, 9.95e36f, -9.95e36f, NAN, NAN, NAN, 42.5};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SameValue(s->ValueAt(0, i, 0, 0), expected[i])) << s->ValueAt(0, i, 0, 0);
    }
    // Outside the frames or the grid.
    for (const auto& at : {std::array<int, 4>{-1, 0, 0, 0},
                           {1, 0, 0, 0},
                           {0, -1, 0, 0},
                           {0, 8, 0, 0},
                           {0, 0, 1, 0},
                           {0, 0, 0, 1},
                           {0, 0, -1, 0}})
        EXPECT_TRUE(std::isnan(s->ValueAt(at[0], at[1], at[2], at[3])));
}

TEST_F(BaseAccessTest, ScalarsAreFoundByTheirExactName) {
    // The names differ only in case and hold 1 and 2, so a lookup that ignored case would return
    // the wrong value for one of them. "SPEED" matches neither and must give null.
    const std::string path = derived_test::WriteGrid(
        scratch_.file("Names"), 2, 2, 1, 1,
        {{"Speed", [](int, int) { return 1.0f; }}, {"speed", [](int, int) { return 2.0f; }}});
    BaseDataSet_c& base = OpenBase(path);
    ASSERT_NE(base.FindScalar("Speed"), nullptr);
    ASSERT_NE(base.FindScalar("speed"), nullptr);
    EXPECT_EQ(base.FindScalar("Speed")->ValueAt(0, 0, 0, 0), 1.0);
    EXPECT_EQ(base.FindScalar("speed")->ValueAt(0, 0, 0, 0), 2.0);
    EXPECT_EQ(base.FindScalar("SPEED"), nullptr);
    EXPECT_EQ(base.SchemeType(), "Gridded");
    EXPECT_EQ(base.SchemeName(), "Grid");
}

TEST_F(BaseAccessTest, EachFrameIsReadOnce) {
    const std::string path = derived_test::WriteGrid(
        scratch_.file("Once"), 3, 2, 1, 4,
        {{"v", [](int f, int p) { return static_cast<float>(10 * f + p); }}});
    BaseDataSet_c& base = OpenBase(path);
    BaseScalar_c* v = base.FindScalar("v");
    ASSERT_NE(v, nullptr);
    // The value is 10 * frame + point. In a grid 3 wide, i = 1 and j = 1 is point 4, so frame 2
    // gives 24.
    EXPECT_EQ(v->ValueAt(2, 1, 1, 0), 24.0);
    EXPECT_EQ(v->ValueAt(2, 0, 0, 0), 20.0);
    EXPECT_EQ(v->ValueAt(1, 0, 0, 0), 10.0);
    EXPECT_EQ(v->ValueAt(2, 2, 1, 0), 25.0);
    // Frame 2 is read, then frame 1, then frame 2 again. A count of 2 shows that the earlier frame
    // was still held; keeping only the latest one would give 3.
    EXPECT_EQ(v->FramesRead(), 2);
    EXPECT_EQ(base.NumFrames(), 4);
}

TEST_F(BaseAccessTest, PointCountsOfEachSchemeKind) {
    {
        const std::string path = derived_test::WritePoints(
            scratch_.file("Points"), 5, 2,
            {{"level", [](int f, int p) { return static_cast<float>(f * 10 + p); }}});
        BaseDataSet_c& base = OpenBase(path);
        // Discrete points count along i only, and the other two dimensions have size 1.
        int32_t ni = 0, nj = 0, nk = 0;
        base.GetPointCounts(1, &ni, &nj, &nk);
        EXPECT_EQ((std::array<int32_t, 3>{ni, nj, nk}), (std::array<int32_t, 3>{5, 1, 1}));
        EXPECT_TRUE(base.LocationsFixed());
        // Point 4 is the last of five, and frame 1 stores 1 * 10 + 4 = 14 there. Point 5 is one
        // past the end and reads as NaN.
        EXPECT_EQ(base.FindScalar("level")->ValueAt(1, 4, 0, 0), 14.0);
        EXPECT_TRUE(std::isnan(base.FindScalar("level")->ValueAt(1, 5, 0, 0)));
    }
    {
        // Node i of layer k is the value at (frame, i, 0, k).
        const std::string path = derived_test::WriteMesh(
            scratch_.file("Mesh"), 4, 3, 2,
            {{"salt", [](int f, int p) { return static_cast<float>(100 * f + p); }}});
        // This replaces the data set of the block above, whose reference has gone out of scope by
        // now.
        BaseDataSet_c& base = OpenBase(path);
        EXPECT_TRUE(base.IsTIN());
        int32_t ni = 0, nj = 0, nk = 0;
        base.GetPointCounts(0, &ni, &nj, &nk);
        EXPECT_EQ((std::array<int32_t, 3>{ni, nj, nk}), (std::array<int32_t, 3>{4, 1, 3}));
        BaseScalar_c* salt = base.FindScalar("salt");
        ASSERT_NE(salt, nullptr);
        // Node 1 of layer 2 is point 1 + 4 * 2 = 9, written in frame 1 as 109.
        EXPECT_EQ(salt->ValueAt(1, 1, 0, 2), 100.0 + 1 + 4 * 2);
        // A mesh has a single row, so j = 1 lies outside it although the node and the layer exist.
        EXPECT_TRUE(std::isnan(salt->ValueAt(1, 1, 1, 0)));
    }
}

TEST_F(BaseAccessTest, OpenFailuresAreReported) {
    // The constructor itself reports the failure through the sink. The object still exists, and
    // IsOpen tells that it cannot be used.
    BaseDataSet_c missing(scratch_.file("nothing-here"), 0);
    EXPECT_FALSE(missing.IsOpen());
    ASSERT_EQ(CaughtMessages().size(), 1u);
    EXPECT_EQ(CaughtMessages()[0].caption, "File Read Error");
    // Only the start of the text is compared, because the library's own explanation follows and
    // its wording is not fixed here.
    EXPECT_EQ(CaughtMessages()[0].text.rfind(
                  "Error opening file " + scratch_.file("nothing-here") + ":\n ", 0),
              0u)
        << CaughtMessages()[0].text;

    const std::string path = derived_test::WriteGrid(scratch_.file("One"), 2, 2, 1, 1,
                                                     {{"v", [](int, int) { return 1.0f; }}});
    // Drops the message of the first failure, so that the count and the indices below refer to the
    // two bad ids alone.
    CaughtMessages().clear();
    for (int scheme : {-1, 1}) {
        BaseDataSet_c bad(path, scheme);
        EXPECT_FALSE(bad.IsOpen());
    }
    // Each names the id given and the ids the file has.
    ASSERT_EQ(CaughtMessages().size(), 2u);
    EXPECT_EQ(CaughtMessages()[0].text,
              "Error opening file " + path + ":\n Bad Scheme id -1: ids run from 0 to 0.");
    EXPECT_EQ(CaughtMessages()[1].text,
              "Error opening file " + path + ":\n Bad Scheme id 1: ids run from 0 to 0.");
}

TEST(RangeCache, KeepsOneResultPerBoxAndScalar) {
    RangeCache_c cache;
    // A box is given by four lower and four upper bounds. The box ending in "other" differs from
    // the first in its last bound only, so the cache must compare all four.
    const int32_t lower[4] = {0, 1, 2, 3}, upper[4] = {5, 1, 2, 3}, other[4] = {0, 1, 2, 4};
    // Made-up addresses serve as two distinct keys. The cache may compare these pointers but must
    // not follow them, as no scalar lives there.
    auto* first = reinterpret_cast<const BaseScalar_c*>(0x1000);
    auto* second = reinterpret_cast<const BaseScalar_c*>(0x2000);
    double value = 0.0;
    EXPECT_FALSE(cache.Get(lower, upper, first, &value));
    cache.Put(lower, upper, first, 1.5);
    cache.Put(lower, upper, second, 2.5);
    cache.Put(lower, other, first, 3.5);
    ASSERT_TRUE(cache.Get(lower, upper, first, &value));
    EXPECT_EQ(value, 1.5);
    ASSERT_TRUE(cache.Get(lower, upper, second, &value));
    EXPECT_EQ(value, 2.5);
    // Storing under an existing key replaces the value. After four calls of Put there are
    // therefore three entries, and the first reads 4.5 instead of 1.5.
    cache.Put(lower, upper, first, 4.5);
    ASSERT_TRUE(cache.Get(lower, upper, first, &value));
    EXPECT_EQ(value, 4.5);
    EXPECT_EQ(cache.Size(), 3u);
}

class FrameEvaluationTest : public CalculatorTest {
protected:
    static constexpr int NX = 7, NY = 5, NZ = 3, Frames = 4;
    // The base fixture goes first, so that its sink is in place when the data set is opened. The
    // grid has 7 * 5 * 3 = 105 points in each of 4 frames.
    void SetUp() override {
        CalculatorTest::SetUp();
        // Values with zeros, negatives and a few missing points.
        const std::string path = derived_test::WriteGrid(
            scratch_.file("Frames"), NX, NY, NZ, Frames,
            {{"u", [](int f, int p) { return static_cast<float>((p * 7 + f * 3) % 11) - 5.0f; }},
             {"v", [](int f, int p) { return 0.25f * static_cast<float>((p + f) % 9) - 1.0f; }},
             {"w", [](int f, int p) {
                  // Points 5, 18, 31 and so on up to 96 are missing in every frame. Elsewhere w
                  // grows with point and frame and is 0 at point 0, which also puts Log10 of zero
                  // to the test.
                  return p % 13 == 5 ? 9.96921e36f : static_cast<float>(p * (f + 1)) * 0.5f;
              }}});
        OpenBase(path);
    }
};

TEST_F(FrameEvaluationTest, FrameValuesEqualPointValues) {
    // The formulas reach for the edges on purpose. w[T-1] has no frame before the first, u[I+1,
    // J-1] leaves the grid at i = 6 or j = 0, v is 0 wherever (p + f) % 9 is 4 and then divides u,
    // and nothere is not a scalar of the file.
    const char* formulas[] = {
        "Sqrt(u[]^2 + v[]^2)",
        "u[] / v[]",
        "u[]^v[]",
        "v[]^2 - u[]^3",
        "- u[] * Log10(w[]) + Ln(v[] + 2)",
        "aSin(v[]) + aCos(v[]/2) + aTan(u[])",
        "w[T-1] - w[T+1]",
        "u[I+1, J-1] + u[In-I, Jn-J, Kn-K]",
        "u[2] + v[I, 1] + w[K1, J1, I1]",
        "w[] - Avg(w[T1...Tn])",
        "Max(u[I1...In]) - Min(v[J1...Jn, K-1...K+1])",
        "Sum(w[I-1...I+1, J-1...J+1])",
        "Sum(u[I1...In, J1...Jn, K1...Kn, T1...Tn])",
        "nothere[] + u[]",
        "2 * (1 + Max(nothere[T1...Tn]))",
    };
    for (const char* formula : formulas) {
        SCOPED_TRACE(formula);
        std::unique_ptr<ScalarDef_c> definition = MakeDefinition("f", formula);
        for (int frame = 0; frame < Frames; ++frame) {
            const float* values = definition->EvaluateFrame(frame, Frames, NX, NY, NZ);
            ASSERT_NE(values, nullptr);
            // The frame is copied before the point evaluations start, so the comparison does not
            // depend on the returned buffer staying unchanged.
            const std::vector<float> frameValues(values, values + NX * NY * NZ);
            for (int k = 0; k < NZ; ++k)
                for (int j = 0; j < NY; ++j)
                    for (int i = 0; i < NX; ++i) {
                        // Point evaluation is narrowed to float because frames hold floats.
                        // Without the cast, rounding alone would make the two differ.
                        const float expected = static_cast<float>(
                            EvaluateProgramAt(definition->program, frame, i, j, k));
                        // i runs fastest, then j, then k. The last point, (6, 4, 2), is 6 + 7 * (4
                        // + 5 * 2) = 104.
                        const float got = frameValues[static_cast<size_t>(i + NX * (j + NY * k))];
                        ASSERT_TRUE(SameValue(got, expected))
                            << "frame " << frame << " at " << i << "," << j << "," << k << ": "
                            << got << " instead of " << expected;
                    }
        }
    }
}

TEST_F(FrameEvaluationTest, WholeDimensionAggregatesAreComputedOncePerBox) {
    std::unique_ptr<ScalarDef_c> definition =
        MakeDefinition("f", "u[] - Sum(u[I1...In, J1...Jn, K1...Kn])");
    // The aggregate is picked out by its index, so the size is checked first and a node of another
    // type makes the cast null.
    ASSERT_EQ(definition->program.size(), 4u);
    auto* sum = dynamic_cast<RangeOpNode_c*>(definition->program[2].get());
    ASSERT_NE(sum, nullptr);
    for (int frame = 0; frame < Frames; ++frame)
        ASSERT_NE(definition->EvaluateFrame(frame, Frames, NX, NY, NZ), nullptr);
    // One box per frame, whatever the number of points.
    EXPECT_EQ(sum->Cache().Size(), static_cast<size_t>(Frames));

    // A box that runs past the grid is NaN and is not kept.
    std::unique_ptr<ScalarDef_c> outside = MakeDefinition("g", "Max(u[I1...In+1, J1...Jn])");
    // The box asks for i up to one past the grid's width. The result is still a frame, filled with
    // NaN where the box does not fit, and not a null pointer.
    const float* values = outside->EvaluateFrame(0, Frames, NX, NY, NZ);
    ASSERT_NE(values, nullptr);
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ(dynamic_cast<RangeOpNode_c*>(outside->program[1].get())->Cache().Size(), 0u);
}

TEST_F(FrameEvaluationTest, EmptyProgramGivesNaN) {
    ScalarDef_c empty;
    // An empty program still yields a full frame, checked at its first and last point. Null is
    // left to mean a stopped evaluation, as the cancel test below shows.
    const float* values = empty.EvaluateFrame(0, Frames, NX, NY, NZ);
    ASSERT_NE(values, nullptr);
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_TRUE(std::isnan(values[NX * NY * NZ - 1]));
}

TEST_F(CalculatorTest, LargeFramesSharedOutBetweenThreadsGiveTheSameValues) {
    // 64 * 40 * 30 gives 76800 points per frame, against 105 in the fixture above, so that there
    // is enough work to divide.
    constexpr int NX = 64, NY = 40, NZ = 30, Frames = 3;
    const std::string path = derived_test::WriteGrid(
        scratch_.file("Large"), NX, NY, NZ, Frames,
        {{"u", [](int f, int p) { return static_cast<float>((p * 7 + f * 3) % 101) - 50.0f; }},
         {"w", [](int f, int p) {
              return p % 97 == 5 ? 9.96921e36f : static_cast<float>(p % 1000) * 0.5f + f;
          }}});
    OpenBase(path);
    // The list mixes point formulas, which include division by a u of zero, with aggregates whose
    // cached boxes the threads may need at the same time.
    const char* formulas[] = {
        "Sqrt(u[]^2 + w[]^2) / u[]",      "w[] - Avg(w[T1...Tn])",
        "u[I+1, J-1] - Max(w[K1...Kn])",  "Sum(u[I1...In]) + Min(w[I-1...I+1, J-1...J+1, K])",
        "u[] * Sum(w[T1...Tn, K1...Kn])",
        // Every point of the first block stops at the first frame (its box
        // starts below the first layer); later blocks need every frame.
        "Sum(w[K-1...Kn, T1...Tn])",
    };
    for (const char* formula : formulas) {
        SCOPED_TRACE(formula);
        for (int frame = 0; frame < Frames; ++frame) {
            SetEvaluationThreads(1);
            std::unique_ptr<ScalarDef_c> alone = MakeDefinition("f", formula);
            const float* values = alone->EvaluateFrame(frame, Frames, NX, NY, NZ);
            ASSERT_NE(values, nullptr);
            // The values are kept aside because the pointer is reused for the second run.
            const std::vector<float> expected(values, values + NX * NY * NZ);
            SetEvaluationThreads(4);
            // A fresh definition is parsed for the run with 4 threads, so it cannot draw on range
            // results cached by the single-threaded one.
            std::unique_ptr<ScalarDef_c> shared = MakeDefinition("f", formula);
            values = shared->EvaluateFrame(frame, Frames, NX, NY, NZ);
            ASSERT_NE(values, nullptr);
            for (size_t p = 0; p < expected.size(); ++p)
                ASSERT_TRUE(SameValue(values[p], expected[p]))
                    << "frame " << frame << " point " << p << ": " << values[p] << " instead of "
                    << expected[p];
        }
    }
    // The thread count outlives the test, as TearDown does not touch it, so the 4 of the last pass
    // is replaced here.
    SetEvaluationThreads(0);
}

class ProgressTest : public CalculatorTest {};

TEST_F(ProgressTest, ProgressGrowsEvery500PointsAndCancelStops) {
    // 1000 and 1200 points both contain two full blocks of 500, while 400 points contain none and
    // progress stays at 1. The expected numbers agree with 1 + 30 * (points in full blocks) / (all
    // points): 1200 points give 1 + 30 * 1000 / 1200 = 26.
    const struct {
        int nz;
        int progress; // after the frame
    } cases[] = {{10, 31}, {12, 26}, {4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nz);
        const std::string path =
            derived_test::WriteGrid(scratch_.file("Progress" + std::to_string(c.nz)), 10, 10, c.nz,
                                    1, {{"v", [](int, int p) { return static_cast<float>(p); }}});
        OpenBase(path);
        CalcStatusWindow_c window("out");
        SetStatusWindow(&window);
        std::unique_ptr<ScalarDef_c> definition = MakeDefinition("Speed", "v[] * 2");
        const float* values = definition->EvaluateFrame(0, 1, 10, 10, c.nz);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values[499], 998.0f);
        // The text names the definition and counts frames from 1, so frame 0 is shown as "Frame
        // 1".
        EXPECT_EQ(window.StatusText(), "Speed Frame 1: Calculating");
        EXPECT_EQ(window.Progress(), c.progress);

        // Cancel stops at the first look after 500 points.
        window.OnCancel();
        const float* cancelled = definition->EvaluateFrame(0, 1, 10, 10, c.nz);
        // Cancelling is noticed only when a block of 500 points is complete. A frame of 400 points
        // never gets that far, so it finishes and returns its values despite the request.
        if (10 * 10 * c.nz >= 500)
            EXPECT_EQ(cancelled, nullptr);
        else
            EXPECT_NE(cancelled, nullptr);
        // The window is local to this pass of the loop, so the calculator must let go of its
        // pointer before the window is destroyed.
        SetStatusWindow(nullptr);
    }
}

} // namespace
