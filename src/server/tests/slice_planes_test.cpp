/*
 * Checks the preview planes that a slider position or a typed value puts through a grid or mesh,
 * and the clipper that cuts segments to a unit cube. The plane tests build small fixture data,
 * construct a plane and read back its value, its Lower and Fraction pair, and whether a preview
 * was drawn. Sliders run backwards: 500 is the low end of the data and -500 the high end. Drawing
 * goes to the shared CapturedLines, so a test clears it just before the drawing it counts. Rotated
 * planes keep their matrix and offset in static state that outlives each object.
 */
#include "slice_fixture.h"

#include "server/slice_planes.h"

#include <array>
#include <cmath>
#include <random>

namespace {

using namespace slice_test;

using PlanesTest = SliceTest;

// On n planes, slider s stands for 1 + (500 - s) / 1000 * (n - 1). With 11 levels, 250 gives 1 +
// 0.25 * 10 = 3.5, and the typed 3.5 must come back as 250.
TEST_F(PlanesTest, IndexPlaneSliderAndTypedIndexConvertBothWays) {
    SliceGrid* grid = Grid("Sea", 3, 3, 11);
    struct Case {
        int slider;
        double value; // one-based
    };
    for (const Case& c : {Case{500, 1.0}, Case{-500, 11.0}, Case{0, 6.0}, Case{250, 3.5}}) {
        SCOPED_TRACE(c.slider);
        // The type of the second argument picks the constructor: an int is a slider position, a
        // double is a typed value. Writing 11 where 11.0 is meant would silently test the other
        // conversion.
        IndexPlane_c bySlider(2, c.slider, grid, 1, nullptr);
        EXPECT_DOUBLE_EQ(bySlider.GetValue(), c.value);
        IndexPlane_c byValue(2, c.value, grid, 1, nullptr);
        EXPECT_EQ(byValue.GetSliderPos(), c.slider);
        EXPECT_EQ(byValue.IsValid(), 1);
    }
}

TEST_F(PlanesTest, APlaneOnTheLastIndexDrawsAndOneBeyondDoesNot) {
    SliceGrid* grid = Grid("Sea", 3, 3, 11);
    // The typed value is one-based and Lower is zero-based, so 11.0 becomes plane 10 with fraction
    // 0.
    IndexPlane_c last(2, 11.0, grid, 1, nullptr);
    EXPECT_EQ(last.Lower(), 10);
    EXPECT_EQ(last.Fraction(), 0.0);
    EXPECT_EQ(last.IsValid(), 1);
    EXPECT_EQ(last.PreviewDrawn(), 1);
    CapturedLines::Clear();
    IndexPlane_c beyond(2, 12.0, grid, 1, nullptr);
    // One step past the last level gives 500 - (12 - 1) / 10 * 1000 = -600. The slider position
    // reports this overshoot as it is, and the constructor draws nothing.
    EXPECT_EQ(beyond.GetSliderPos(), -600);
    EXPECT_EQ(beyond.PreviewDrawn(), 0);
    EXPECT_EQ(CapturedLines::Count("Polyline"), 0u);
    // The clamped plane is drawn by the next update.
    beyond.Update();
    EXPECT_EQ(beyond.IsValid(), 1);
}

// A stride of 6 over 100 points gives 0, 6, ... 96, which is 17 samples; the last point, 99, is
// added so that the line reaches the grid's edge, making 18.
TEST_F(PlanesTest, PreviewLinesSampleEverySixthOfAHundredPoints) {
    SliceGrid* grid = Grid("Sea", 100, 3, 2);
    CapturedLines::Clear();
    IndexPlane_c plane(2, 500, grid, 1, nullptr);
    // Lines along I: one per J (3); along J: one per sampled I.
    const auto& lines = CapturedLines::Polylines();
    ASSERT_EQ(lines.size(), 3u + 18u);
    std::vector<float> xs;
    for (const SGLPoint3& p : lines[0])
        xs.push_back(p.x);
    std::vector<float> expected;
    for (int i = 0; i <= 96; i += 6)
        expected.push_back(static_cast<float>(i));
    expected.push_back(99.0f);
    EXPECT_EQ(xs, expected);
    // A fraction between planes puts the preview between them.
    SliceGrid* deep = Grid("Deep", 3, 3, 3);
    CapturedLines::Clear();
    // One-based 1.5 is half way between zero-based planes 0 and 1, which lie at z = 0 and z = 1.
    IndexPlane_c between(2, 1.5, deep, 1, nullptr);
    ASSERT_FALSE(CapturedLines::Polylines().empty());
    EXPECT_FLOAT_EQ(CapturedLines::Polylines()[0][0].z, 0.5f);
}

TEST_F(PlanesTest, ZeroWidthRangesGiveAnInvalidPositionWithoutConversionFaults) {
    // One point along the cut direction: a typed index cannot be placed.
    SliceGrid* flat = Grid("Flat", 3, 3, 1);
    // The index range is 1 - 1 = 0 wide, so there is no scale on which to place the value. The
    // test accepts any slider position outside -500 to 500 and does not fix the number.
    IndexPlane_c typed(2, 1.0, flat, 1, nullptr);
    EXPECT_EQ(typed.PreviewDrawn(), 0);
    EXPECT_TRUE(typed.GetSliderPos() < -500 || typed.GetSliderPos() > 500);
    CoordPlane_c coordinate(2, 0.0, flat, 1, nullptr);
    EXPECT_EQ(coordinate.PreviewDrawn(), 0);
    EXPECT_EQ(coordinate.IsValid(), 0);
    // A flat grid is never drawn, whatever the slider says.
    IndexPlane_c slid(2, 500, flat, 1, nullptr);
    EXPECT_EQ(slid.IsValid(), 0);
}

// Slider 300 gives 0 + (500 - 300) / 1000 * 500 = 100. That height ends [0, 100] and starts [100,
// 250]; the first interval wins, so the result is Lower 0 with fraction 1, not Lower 1 with
// fraction 0.
TEST_F(PlanesTest, CoordinatePlaneLocatesAmongTheGridsOwnCoordinates) {
    SliceGrid* grid = Grid("Sea", 3, 3, 4);
    const float heights[] = {0, 100, 250, 500};
    // The lambda refers to the local array, so the planes are declared after it and are destroyed
    // before it goes.
    grid->point = [&](int i, int j, int k, int) {
        return DataPoint{static_cast<float>(i), static_cast<float>(j), heights[k]};
    };
    CoordPlane_c plane(2, 300, grid, 1, nullptr);
    EXPECT_DOUBLE_EQ(plane.RangeLow(), 0.0);
    EXPECT_DOUBLE_EQ(plane.RangeHigh(), 500.0);
    EXPECT_DOUBLE_EQ(plane.GetValue(), 100.0);
    EXPECT_EQ(plane.Lower(), 0);
    EXPECT_DOUBLE_EQ(plane.Fraction(), 1.0);
    // 175 converts to 500 - 175 / 500 * 1000 = 150. It lies in [100, 250], and (175 - 100) / 150 =
    // 0.5.
    CoordPlane_c typed(2, 175.0, grid, 1, nullptr);
    EXPECT_EQ(typed.GetSliderPos(), 150);
    EXPECT_EQ(typed.Lower(), 1);
    EXPECT_DOUBLE_EQ(typed.Fraction(), 0.5);
}

TEST_F(PlanesTest, LayerAndHeightSurfacesOfAMesh) {
    SliceMesh* mesh = Mesh("Lagoon", 3, 3, 5);
    const float heights[] = {0, 10, 30, 60, 100};
    mesh->height = [&](int, int k) { return heights[k]; };
    // Layers count from one like grid indices: slider 0 on 5 layers is 1 + 0.5 * 4 = 3.
    TINLayerPlane_c layer(2, 0, mesh, 1, nullptr);
    EXPECT_DOUBLE_EQ(layer.GetValue(), 3.0);
    EXPECT_EQ(layer.IsValid(), 1);
    // Slider 200 gives (500 - 200) / 1000 * 100 = 30, the upper end of [10, 30], hence layer 1
    // with fraction 1.
    TINHeightPlane_c height(2, 200, mesh, 1, nullptr);
    EXPECT_DOUBLE_EQ(height.GetValue(), 30.0);
    EXPECT_EQ(height.Lower(), 1);
    EXPECT_DOUBLE_EQ(height.Fraction(), 1.0);
    // Below the bottom and above the top: nothing drawn.
    CapturedLines::Clear();
    // Both values are doubles, so they are heights just outside 0 to 100. The capture was cleared
    // after the two planes above were built, so the count covers these two alone.
    TINHeightPlane_c below(2, -5.0, mesh, 1, nullptr);
    TINHeightPlane_c above(2, 105.0, mesh, 1, nullptr);
    EXPECT_EQ(below.IsValid(), 0);
    EXPECT_EQ(above.IsValid(), 0);
    EXPECT_EQ(CapturedLines::Count("Line"), 0u);
}

TEST_F(PlanesTest, LayerOutlineDrawsTheOutsideEdgesAndSpokes) {
    SliceMesh* mesh = Mesh("Lagoon", 3, 3, 2);
    CapturedLines::Clear();
    TINLayerPlane_c layer(2, 500, mesh, 1, nullptr);
    // 8 triangles of a 3 x 3 lattice have 8 outside edges; a spoke from each.
    EXPECT_EQ(CapturedLines::Count("Line"), 16u);
    const auto& lines = CapturedLines::Lines();
    // The first 8 lines are the outside edges and the next 8 the spokes. The second end of a spoke
    // is the middle of the 0 to 2 extent, (1, 1).
    for (size_t i = 8; i < 16; ++i) {
        EXPECT_FLOAT_EQ(lines[i][1].x, 1.0f);
        EXPECT_FLOAT_EQ(lines[i][1].y, 1.0f);
    }
    EXPECT_NE(Log().find("TotalNodes = 8"), std::string::npos);
}

// ---- Rotated planes -------------------------------------------------------------------------

TEST_F(PlanesTest, DialTurnsTakeTheShortWayRound) {
    // The plain difference is 6.2 - 0.1 = 6.1, more than half a turn, so a full turn is taken off:
    // 6.1 - 6.283185 = -0.183185. A difference of 1.5 is under half a turn and stays as it is.
    EXPECT_NEAR(RotatedPlane_c::AngleDelta(0.1, 6.2), -0.18318530717958623, 1e-12);
    EXPECT_NEAR(RotatedPlane_c::AngleDelta(6.2, 0.1), 0.18318530717958623, 1e-12);
    EXPECT_DOUBLE_EQ(RotatedPlane_c::AngleDelta(1.0, 2.5), 1.5);
}

TEST_F(PlanesTest, FirstRotatedPlaneStartsFromIdentityAndSlidersMoveItAlongItsNormal) {
    SliceGrid* grid = Grid("Sea", 3, 3, 3);
    SliceParams_t params;
    params.sliceKind = SliceKindArbitrary;
    params.latticeX = params.latticeY = 5;
    params.angle1 = 0.0;
    params.position = 0.0;
    {
        // The inner scope destroys this plane before the next one is made. What carries over is
        // the static matrix and offset, not the object.
        RotatedPlane_c first(params, grid, SliceRequestSetUpBySlider);
        // Entries 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(RotatedPlane_c::PlaneMatrix()[k], k % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(RotatedPlane_c::PlaneOffset()[2], 0.0f);
        EXPECT_EQ(first.IsValid(), 1);
    }
    params.resetPlane = 0;
    params.position = 100.0;
    RotatedPlane_c moved(params, grid, SliceRequestSetUpBySlider);
    // With the identity matrix the normal is the z axis, so the slider changes offset 2 and leaves
    // offset 0 alone. A positive slider moves the plane in the negative direction: 100 steps give
    // about -0.1732.
    EXPECT_NEAR(RotatedPlane_c::PlaneOffset()[2], -100 * 0.0017320507999999998, 1e-6);
    EXPECT_EQ(RotatedPlane_c::PlaneOffset()[0], 0.0f);
    // A request with a turn never matches; one without does when all agree.
    SliceRequest request;
    params.To(request);
    // The request kind is set separately after To, so that the comparison starts from a request
    // that agrees with the plane.
    request.requestKind = SliceRequestSetUpBySlider;
    EXPECT_EQ(moved.Matches(request), 1);
    request.pitch = 0.01;
    EXPECT_EQ(moved.Matches(request), 0);
    ArbSliceData_t data;
    moved.GetCreateData(&data);
    EXPECT_EQ(data.nu, 5);
    // The scale is the grid's extent, 2 - 0, and the translation is measured in units of that
    // scale.
    EXPECT_FLOAT_EQ(data.scale[0], 2.0f);
    EXPECT_FLOAT_EQ(data.translation[0], 0.5f); // centre (0 + 2) / 2 / 2
}

TEST_F(PlanesTest, RotatedPreviewDrawsOnlyTheLinesThatMeetTheBox) {
    SliceGrid* grid = Grid("Sea", 3, 3, 3);
    SliceParams_t params;
    params.sliceKind = SliceKindArbitrary;
    params.latticeX = 1; // no spacing: no line across x
    params.latticeY = 3;
    CapturedLines::Clear();
    RotatedPlane_c plane(params, grid, SliceRequestSetUpBySlider);
    // Of x = 0.866, 0, -0.866 only the middle line meets the box.
    ASSERT_EQ(CapturedLines::Count("Line"), 1u);
    const auto& line = CapturedLines::Lines()[0];
    // The line is clipped to -0.5 to 0.5 in box units and mapped back by scale 2 and centre 1: y
    // runs from 0.5 * 2 + 1 = 2 down to -0.5 * 2 + 1 = 0, and x = 0 becomes 1.
    EXPECT_FLOAT_EQ(line[0].y, 2.0f);
    EXPECT_FLOAT_EQ(line[1].y, 0.0f);
    EXPECT_FLOAT_EQ(line[0].x, 1.0f);
}

// An independent clipper (Liang-Barsky) of the segment a-b to [-0.5, 0.5]^3.
bool LiangBarsky(const double a[3], const double b[3], double out0[3], double out1[3]) {
    // t0 and t1 bound the part of the segment inside the slabs handled so far. From (0, 0, 0) to
    // (2, 0, 0), the upper x side gives 0.5 / 2 = 0.25, so t1 drops to 0.25 and the end lands on x
    // = 0.5.
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double d = b[k] - a[k];
        const double p[2] = {-d, d};
        const double q[2] = {a[k] + 0.5, 0.5 - a[k]};
        for (int s = 0; s < 2; ++s) {
            // The segment runs parallel to this side. It is either wholly outside or not limited
            // by it, and skipping it avoids a division by zero.
            if (p[s] == 0.0) {
                if (q[s] < 0.0)
                    return false;
                continue;
            }
            const double r = q[s] / p[s];
            // A negative p means the segment enters through this side, which can only raise t0; a
            // positive p means it leaves, which can only lower t1.
            if (p[s] < 0.0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
        }
    }
    // Equal bounds are kept, so a segment that touches the cube in a single point counts as a hit.
    // On false the output arrays are left unwritten.
    if (t0 > t1)
        return false;
    for (int k = 0; k < 3; ++k) {
        out0[k] = a[k] + t0 * (b[k] - a[k]);
        out1[k] = a[k] + t1 * (b[k] - a[k]);
    }
    return true;
}

TEST(SegmentClipping, AgreesWithAnIndependentClipperOnRandomSegments) {
    // The fixed seed makes a failing segment number reproducible on the next run.
    std::mt19937 random(20261212);
    std::uniform_real_distribution<float> coordinate(-1.5f, 1.5f);
    int accepted = 0;
    for (int n = 0; n < 10000; ++n) {
        float p0[3], p1[3];
        for (int k = 0; k < 3; ++k) {
            p0[k] = coordinate(random);
            p1[k] = coordinate(random);
        }
        // The ends are copied first because ClipSegmentToUnitCube overwrites its arguments with
        // the clipped ends.
        const double a[3] = {p0[0], p0[1], p0[2]};
        const double b[3] = {p1[0], p1[1], p1[2]};
        double e0[3], e1[3];
        const bool expected = LiangBarsky(a, b, e0, e1);
        const int got = ClipSegmentToUnitCube(p0, p1);
        ASSERT_EQ(got == 1, expected) << "segment " << n;
        if (!expected)
            continue;
        ++accepted;
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(p0[k], e0[k], 1e-6) << "segment " << n;
            ASSERT_NEAR(p1[k], e1[k], 1e-6) << "segment " << n;
        }
    }
    // Both outcomes are well represented.
    EXPECT_GT(accepted, 1000);
    EXPECT_LT(accepted, 9000);
}

TEST(SegmentClipping, EdgeCases) {
    // Both ends lie beyond x = 0.5, so no part of the segment can reach the cube.
    float a[3] = {0.6f, 0.0f, 0.0f}, b[3] = {0.9f, 0.2f, -0.1f};
    EXPECT_EQ(ClipSegmentToUnitCube(a, b), 0);
    float c[3] = {0.0f, 0.0f, 0.0f}, d[3] = {2.0f, 0.0f, 0.0f};
    EXPECT_EQ(ClipSegmentToUnitCube(c, d), 1);
    EXPECT_FLOAT_EQ(d[0], 0.5f);
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    // A coordinate that is not a number meets nothing, and the clip ends.
    float e[3] = {std::nanf(""), 0.0f, 0.0f}, f[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(ClipSegmentToUnitCube(e, f), 0);
    // The same case with the ends exchanged: the NaN is now at the second end.
    float g[3] = {0.0f, 0.0f, 0.0f}, h[3] = {std::nanf(""), 0.2f, 0.1f};
    EXPECT_EQ(ClipSegmentToUnitCube(g, h), 0);
    // A NaN gets the bit of its axis's low side. NaN in z gives 2 and NaN in x and y gives 4 | 16,
    // which together are the bits that -0.7 on each axis gives.
    EXPECT_EQ(OutCode(0.0, 0.0, std::nan("")), 2);
    EXPECT_EQ(OutCode(std::nan(""), std::nan(""), 0.0), 4 | 16);
    EXPECT_EQ(OutCode(0.7, 0.7, 0.7), 1 | 8 | 32);
    EXPECT_EQ(OutCode(-0.7, -0.7, -0.7), 2 | 4 | 16);
}

} // namespace

namespace {

using namespace slice_test;

TEST_F(PlanesTest, ATypedValueOnABoxOfNoHeightGivesAnInvalidRotatedPosition) {
    SliceGrid* flat = Grid("Flat", 4, 4, 1);
    SliceParams_t params;
    params.sliceKind = SliceKindArbitrary;
    params.axis = 2;
    params.latticeX = params.latticeY = 3;
    params.position = 12.5; // a height typed by the user
    // The constructor writes the resulting slider position back into params, replacing the typed
    // 12.5, so the caller's structure is checked as well as the plane.
    RotatedPlane_c plane(params, flat, SliceRequestSetUpByValue);
    // Both comparisons are false for a NaN, so a NaN position would fail here too.
    EXPECT_TRUE(params.position < -500.0 || params.position > 500.0);
    EXPECT_TRUE(plane.GetSliderPos() < -500 || plane.GetSliderPos() > 500);
}

TEST_F(PlanesTest, APreviewWhoseDataWasUnloadedDrawsNothing) {
    SliceGrid* grid = Grid("Sea", 4, 4, 4);
    // The plane is on the heap so that its destruction can be placed inside the counted stretch,
    // after the data has been unloaded.
    auto* plane = new IndexPlane_c(2, 0, grid, 1, nullptr);
    ASSERT_EQ(plane->PreviewDrawn(), 1);
    UnloadAllDataFiles();
    CapturedLines::Clear();
    plane->Update();
    delete plane;
    EXPECT_EQ(CapturedLines::Count("Polyline"), 0u);
}

} // namespace
