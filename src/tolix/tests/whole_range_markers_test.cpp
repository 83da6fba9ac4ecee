// The three meanings of -9 seen through the C entry points: a last index that stands for the last
// one there is (callers pass it as a number), the element type that stands for the scheme's
// points, and the variable that stands for every variable (the max/min records made when the
// definitions end).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flat_functions_fixture.h"
#include "tolix/tolixc.h"

namespace {

constexpr int kPoints = 4;
constexpr int kLines = 2;

struct WholeRangeMarkers : FlatFunctionsFixture {
    const std::vector<float> a = {3.0f, 1.0f, 4.0f, 1.5f};
    const std::vector<float> b = {-2.0f, 7.0f, 0.5f, 6.0f};
    const std::vector<float> x = {0.0f, 10.0f, 20.0f, 30.0f};
    const std::vector<float> y = {5.0f, 6.0f, 7.0f, 8.0f};
    const std::vector<int32_t> lines = {0, 1, 2, 3};

    // A discrete scheme of four points with two scalars and two lines, written through the C
    // entry points over one frame, and opened again for reading.
    int writeAndReopen() {
        const int file = createFile("net");
        int disc = -1;
        EXPECT_EQ(mCreateDisc(file, "Net", nullptr, "c", kPoints, "s", "m", &disc), 1) << error();
        EXPECT_EQ(mConfigureLocations(disc, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters"), 1)
            << error();
        EXPECT_GE(mDefineScalar(disc, "A", "a", "K", "c", 1), 0) << error();
        EXPECT_GE(mDefineScalar(disc, "B", "b", "K", "c", 1), 0) << error();
        EXPECT_GE(mConfigureLines(disc, kLines, 0), 0) << error();
        EXPECT_EQ(mdStartFrameWCust(disc, kPoints), 1) << error();
        std::vector<float> xs = x, ys = y, zs(kPoints, 0.0f);
        EXPECT_EQ(mdSetXYZLocations(disc, 0, kPoints - 1, xs.data(), ys.data(), zs.data()), 1)
            << error();
        EXPECT_EQ(mdWriteScalarArray(disc, "A", 0, kPoints - 1, a.data()), 1) << error();
        EXPECT_EQ(mdWriteScalarArray(disc, "B", 0, kPoints - 1, b.data()), 1) << error();
        EXPECT_EQ(mWriteLineNodeIDs(disc, 0, kLines - 1, lines.data()), 1) << error();
        EXPECT_EQ(mEndCurrentFrameW(disc), 1) << error();
        EXPECT_EQ(mCloseDataFile(file), 1) << error();

        int reader = -1;
        EXPECT_EQ(mOpenDataFile(path("net").c_str(), 0, &reader), 1) << error();
        int scheme = -1;
        EXPECT_EQ(mOpenSchemeI(reader, 0, &scheme), 1) << error();
        EXPECT_EQ(mSetReadFrame(scheme, 0), 1) << error();
        return scheme;
    }
};

// Each read with a last index of -9 gives what the read up to the last index gives.
TEST_F(WholeRangeMarkers, LastIndexReadsToTheLast) {
    const int s = writeAndReopen();
    struct Case {
        const char* name;
        std::function<int(int32_t last, std::vector<float>& out)> read;
        int32_t last;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"scalar values",
         [&](int32_t last, auto& out) { return mdGetScalar(s, "A", 0, last, out.data()); },
         kPoints - 1, a},
        {"per-point maxima",
         [&](int32_t last, auto& out) { return mdGetScalarMax(s, "B", 0, last, out.data()); },
         kPoints - 1, b},
        {"locations",
         [&](int32_t last, auto& out) {
             std::vector<float> z(kPoints);
             return mGetXYZLocations(s, 0, last, 0, 0, 0, 0, out.data(), nullptr, z.data());
         },
         kPoints - 1, x},
        {"line nodes",
         [&](int32_t last, auto& out) {
             std::vector<int32_t> ids(2 * kLines);
             const int result = mGetLineNodeIDs(s, 0, last, ids.data());
             out.assign(ids.begin(), ids.end());
             return result;
         },
         kLines - 1, std::vector<float>(lines.begin(), lines.end())},
    };
    for (const Case& c : cases) {
        std::vector<float> toLast(c.expected.size(), -1.0f);
        ASSERT_EQ(c.read(-9, toLast), 1) << c.name << ": " << error();
        EXPECT_EQ(toLast, c.expected) << c.name;
        std::vector<float> explicitLast(c.expected.size(), -1.0f);
        ASSERT_EQ(c.read(c.last, explicitLast), 1) << c.name << ": " << error();
        EXPECT_EQ(explicitLast, toLast) << c.name;
    }
}

// The end of the definitions makes the max/min records of every variable, not of one.
TEST_F(WholeRangeMarkers, ExtremesAreKeptForEveryVariable) {
    const int s = writeAndReopen();
    struct Case {
        const char* name;
        float max;
        float min;
    };
    for (const Case& c : {Case{"A", 4.0f, 1.0f}, Case{"B", 7.0f, -2.0f}}) {
        float max = 0.0f, min = 0.0f;
        ASSERT_EQ(mGetScGlobalMaxMin(s, c.name, &max, &min), 1) << c.name << ": " << error();
        EXPECT_EQ(max, c.max) << c.name;
        EXPECT_EQ(min, c.min) << c.name;
    }
}

// The element of the scheme's points stands for the points themselves: its scalars are those of
// the points (A, B and the three locations), and the lines built on it name points.
TEST_F(WholeRangeMarkers, PointsElementStandsForThePoints) {
    const int s = writeAndReopen();
    const int nodes = mGetNodeElementID(s);
    ASSERT_GE(nodes, 0) << error();
    EXPECT_EQ(mGetNumScalarsOnElement(s, nodes), 5) << error();
    EXPECT_GE(mGetLineElementID(s), 0) << error();
    std::vector<int32_t> ids(2 * kLines, -1);
    ASSERT_EQ(mGetLineNodeIDs(s, 0, kLines - 1, ids.data()), 1) << error();
    EXPECT_EQ(ids, lines);
}

} // namespace
