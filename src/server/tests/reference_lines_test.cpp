// Which coordinates a surface's reference lines follow, and the coordinate
// values at its vertices.

#include "server/coordinate_systems.h"
#include "server/reference_lines.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

TEST(ReferenceLines, EachSurfaceShowsTheCoordinatesThatChangeOverIt) {
    struct Case {
        int kind;
        float a, b, c;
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
        EXPECT_EQ(ReferenceLineAxes(c.kind, c.a, c.b, c.c), c.axes);
    }
}

TEST(ReferenceLines, ValuesOutsideTheBoxAreMissing) {
    CoordCart_c coord(0, 100, 0, 100, 0, 100);
    double cx[3], cy[3], cz[3];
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
    const double d = 0.017453292519943295;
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
    const std::array<float, 6> box = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
    float maximum = 0, minimum = 0;
    const std::vector<float> x =
        ReferenceValues(positions, 3, 0, box, coord, true, maximum, minimum);
    EXPECT_NEAR(x[0], 170.0f, 1e-2);
    EXPECT_NEAR(x[2], 190.0f, 1e-2);
    EXPECT_NEAR(minimum, 170.0f, 1e-2);
    EXPECT_NEAR(maximum, 190.0f, 1e-2);
}

} // namespace
