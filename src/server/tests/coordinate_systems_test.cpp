/*
 * Checks the mapping between data coordinates and a cube of side 900 centred on zero, for
 * Cartesian, geographic, origin-based geographic and metric systems, and the grid and axis marker
 * drawn for them. The systems share state: constructing one raises a common count, the first one
 * alive becomes the current system and fixes the extents, and later ones of its family reuse them.
 * Order of construction and destruction therefore matters in the tests, and the fixture demands a
 * count of zero before a test starts. Geographic angles are in radians, with x as longitude and y
 * as latitude. The projection is also compared with PROJ's results by running cs2cs.
 */
#include "server/coordinate_systems.h"

#include "server/server_errors.h"

#include "sgl/sgl.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Written out because standard C++ before C++20 has no pi constant.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Every test ends with no system alive and no user system.
class Coordinates : public ::testing::Test {
protected:
    // The user system is dropped before counting, since it counts as a living system too. A fatal
    // failure here makes GoogleTest skip the test body, so no test runs on extents inherited from
    // a leftover system.
    void SetUp() override {
        DeleteUserCoord();
        ASSERT_EQ(Coord_c::GetCount(), 0);
    }
    // Systems that are locals of a test body are already destroyed at this point; only the user
    // system outlives the body and has to be deleted here.
    void TearDown() override { DeleteUserCoord(); }

    // Maps one data point and compares it with the expected cube position. The input is in the
    // system's own units, radians for a geographic system, and is printed on failure so that
    // several calls in one test can be told apart.
    static void ExpectCube(const Coord_c& coord, double x, double y, double z, double cx, double cy,
                           double cz, double tolerance = 1e-9) {
        double ox, oy, oz;
        coord.DataToCube(x, y, z, ox, oy, oz);
        EXPECT_NEAR(ox, cx, tolerance) << x << "," << y << "," << z;
        EXPECT_NEAR(oy, cy, tolerance) << x << "," << y << "," << z;
        EXPECT_NEAR(oz, cz, tolerance) << x << "," << y << "," << z;
    }
};

TEST_F(Coordinates, CartesianDataIsScaledAlikeOnAllAxes) {
    CoordCart_c cart(0, 100, 0, 50, 0, 10);
    EXPECT_EQ(Coord_c::GetCurrent(), &cart);
    EXPECT_EQ(cart.GetFamily(), kCoordCartesian);
    EXPECT_STREQ(cart.GetXUnits(), "Meters");
    double r[6];
    // Ranges come back as maximum before minimum for x, y and z. The widest axis, 100 metres, sets
    // the half width of 50 for all three, so y with its centre at 25 runs from 75 to -25 and z
    // with its centre at 5 from 55 to -45.
    cart.GetRange(r[0], r[1], r[2], r[3], r[4], r[5]);
    const double extents[6] = {100, 0, 75, -25, 55, -45};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(r[i], extents[i]) << i;
    // 9 cube units per metre on every axis.
    ExpectCube(cart, 0, 0, 0, -450, -225, -45);
    // The cube's 900 units over 100 metres give 9 per metre. The corner lies 50, 25 and 5 metres
    // from the centre, hence 450, 225 and 45.
    ExpectCube(cart, 100, 50, 10, 450, 225, 45);
    ExpectCube(cart, 50, 25, 5, 0, 0, 0);
    double x, y, z;
    cart.CubeToData(450, 225, 45, x, y, z);
    EXPECT_DOUBLE_EQ(x, 100);
    EXPECT_DOUBLE_EQ(y, 50);
    EXPECT_DOUBLE_EQ(z, 10);
    float u = 3, v = -4;
    // A Cartesian system has no projection to follow, so the vector must come back exactly,
    // without a tolerance.
    cart.RotateVector(0, 0, 0, u, v);
    EXPECT_EQ(u, 3.0f);
    EXPECT_EQ(v, -4.0f);
}

TEST_F(Coordinates, CartesianOffsetsGiveWorldCoordinatesBack) {
    CoordCart_c cart(0, 100, 0, 50, 0, 10, 1000, 2000, 30);
    double off[3];
    cart.GetOffsets(off[0], off[1], off[2]);
    EXPECT_EQ(off[0], 1000);
    EXPECT_EQ(off[2], 30);
    const double points[][3] = {{0, 0, 0}, {100, 50, 10}, {12.5, -3, 7}};
    // The two directions are not exact inverses here: DataToCube takes coordinates relative to the
    // offsets, while CubeToData adds the offsets. The point 12.5, -3, 7 returns as 1012.5, 1997,
    // 37.
    for (const auto& p : points) {
        double cx, cy, cz, x, y, z;
        cart.DataToCube(p[0], p[1], p[2], cx, cy, cz);
        cart.CubeToData(cx, cy, cz, x, y, z);
        EXPECT_NEAR(x, p[0] + 1000, 1e-9);
        EXPECT_NEAR(y, p[1] + 2000, 1e-9);
        EXPECT_NEAR(z, p[2] + 30, 1e-9);
    }
    // Offsets leave the cube position alone: the local origin lands where it does in a system
    // without offsets, and the range below stays local as well.
    ExpectCube(cart, 0, 0, 0, -450, -225, -45);
    double r[6];
    cart.GetRange(r[0], r[1], r[2], r[3], r[4], r[5]);
    EXPECT_DOUBLE_EQ(r[0], 100);
    EXPECT_DOUBLE_EQ(r[5], -45);
}

TEST_F(Coordinates, OneFamilyAtATimeAndTheFirstSetsTheSharedExtents) {
    // Held by pointer so that the test can choose which system dies first. The constructor takes
    // the latitude range before the longitude range, the reverse of the x, y order used for
    // points.
    auto geo = std::make_unique<CoordGeo_c>(40 * kDeg, 60 * kDeg, 0, 20 * kDeg, 0, 1000);
    try {
        CoordCart_c cart(0, 1, 0, 1, 0, 1);
        ADD_FAILURE() << "made";
    } catch (ErrCoord_MissMatched& error) {
        EXPECT_EQ(error.Code(), 6);
    }
    // The refused constructor must not leave itself counted, or later checks for an empty state
    // would fail.
    EXPECT_EQ(Coord_c::GetCount(), 1);
    // A later system of the family shares the first one's projection.
    auto second = std::make_unique<CoordGeo_c>(0, 1 * kDeg, 0, 1 * kDeg, 0, 5);
    // Its own range is one degree wide, yet scale and centre equal those of the first system, so
    // cube positions mean the same place in both.
    EXPECT_EQ(second->GetScale(), geo->GetScale());
    EXPECT_EQ(second->GetCentreLatitude(), geo->GetCentreLatitude());
    EXPECT_EQ(Coord_c::GetCurrent(), geo.get());
    // Destroying the current system hands that role to the survivor; only when the last one goes
    // does it become null.
    geo.reset();
    EXPECT_EQ(Coord_c::GetCurrent(), second.get());
    second.reset();
    EXPECT_EQ(Coord_c::GetCurrent(), nullptr);

    // With every system gone, the other family may come, with its own
    // extents and frame.
    ForgetCoordFrame();
    CoordCart_c cart(0, 100, 0, 50, 0, 10);
    float box[6];
    Coord_c::GetCubeBox(box[0], box[1], box[2], box[3], box[4], box[5]);
    EXPECT_FLOAT_EQ(box[0], 450);
    EXPECT_FLOAT_EQ(box[1], -450);
}

TEST_F(Coordinates, SystemsWithoutExtentAreRefused) {
    try {
        // All three ranges have zero width, so no scale can be formed. A single empty range is not
        // enough for a refusal, as the geographic tests below show.
        CoordCart_c flat(5, 5, 1, 1, 0, 0);
        ADD_FAILURE() << "made";
    } catch (ErrCoord_Size& error) {
        EXPECT_EQ(error.Code(), 7);
    }
    EXPECT_THROW(CoordGeo_c(0.5, 0.5, 0.2, 0.2, 100, 100), ErrCoord_Size);
    EXPECT_EQ(Coord_c::GetCount(), 0);
    EXPECT_EQ(Coord_c::GetCurrent(), nullptr);
}

TEST_F(Coordinates, GeographicCentreCornerAndHeightScale) {
    // The longitudes are given as 20 then 0 on purpose: the centre is still 10 degrees, and
    // GetRange still reports 20 as the maximum.
    CoordGeo_c geo(40 * kDeg, 60 * kDeg, 20 * kDeg, 0, 0, 1000);
    EXPECT_STREQ(geo.GetXUnits(), "Degrees Longitude");
    EXPECT_STREQ(geo.GetYUnits(), "Degrees Latitude");
    EXPECT_DOUBLE_EQ(geo.GetCentreLatitude(), 50 * kDeg);
    EXPECT_DOUBLE_EQ(geo.GetCentreLongitude(), 10 * kDeg);
    ExpectCube(geo, 10 * kDeg, 50 * kDeg, 0, 0, 0, 0);
    // The projected corner reaches the cube's side on one axis.
    double cx, cy, cz;
    geo.DataToCube(20 * kDeg, 60 * kDeg, 0, cx, cy, cz);
    // The scale is chosen so that the larger of the corner's two projected coordinates is exactly
    // 450; which axis that is depends on the latitudes, so the test takes the maximum of both.
    EXPECT_NEAR(std::max(std::fabs(cx), std::fabs(cy)), 450.0, 1e-9);
    EXPECT_LE(std::min(std::fabs(cx), std::fabs(cy)), 450.0);
    // This is the height that maps to cube z 450, so the vertical range is plus and minus this
    // value and does not follow the 0 to 1000 given to the constructor.
    const double k = geo.GetHeightScale();
    EXPECT_DOUBLE_EQ(k, 20037078.0 / (1.55 * geo.GetScale()));
    geo.DataToCube(10 * kDeg, 50 * kDeg, k, cx, cy, cz);
    EXPECT_NEAR(cz, 450.0, 1e-9);
    double r[6];
    geo.GetRange(r[0], r[1], r[2], r[3], r[4], r[5]);
    EXPECT_DOUBLE_EQ(r[0], 20 * kDeg);
    EXPECT_DOUBLE_EQ(r[1], 0);
    EXPECT_DOUBLE_EQ(r[4], k);
    EXPECT_DOUBLE_EQ(r[5], -k);
}

TEST_F(Coordinates, AnEmptyLongitudeRangeBecomesASquareAboutItsCentre) {
    CoordGeo_c geo(10 * kDeg, 12 * kDeg, 5 * kDeg, 5 * kDeg, 0, 1000);
    double r[6];
    geo.GetRange(r[0], r[1], r[2], r[3], r[4], r[5]);
    // The latitude range is 2 degrees wide, and the longitude takes that width about 5 degrees,
    // giving 4 to 6.
    EXPECT_NEAR(r[0] - r[1], 2 * kDeg, 1e-15);
    EXPECT_NEAR((r[0] + r[1]) / 2, 5 * kDeg, 1e-15);
    EXPECT_NEAR(r[2], 12 * kDeg, 1e-15);
}

TEST_F(Coordinates, HeightsAloneGiveTheAngularRange) {
    CoordGeo_c geo(0.5, 0.5, 0.2, 0.2, 0, 1000);
    // With both angular ranges empty, the 1000 metres of height are turned into an angle: about
    // 0.009 degrees in full, so 0.0045 degrees to either side of the given point.
    const double half = 1000 * 9.000000000008999e-6 * kDeg / 2;
    double r[6];
    geo.GetRange(r[0], r[1], r[2], r[3], r[4], r[5]);
    EXPECT_NEAR(r[0], 0.2 + half, 1e-15);
    EXPECT_NEAR(r[3], 0.5 - half, 1e-15);
}

TEST_F(Coordinates, OriginAndMetricKindsMapWorldCoordinates) {
    const double lat0 = 50 * kDeg, lon0 = 10 * kDeg;
    CoordGeoOffset_c offset(-1 * kDeg, 1 * kDeg, -2 * kDeg, 2 * kDeg, 0, 500, lat0, lon0, 100);
    // The offset system was built first, so its extents hold for both and the metric ranges given
    // here do not decide the mapping. Both constructors end with the origin as latitude, longitude
    // and height.
    CoordMetric_c metric(-50000, 50000, -80000, 80000, 0, 500, lat0, lon0, 100);
    EXPECT_EQ(offset.GetXOffset(), lon0);
    EXPECT_EQ(offset.GetYOffset(), lat0);
    EXPECT_EQ(offset.GetZOffset(), 100);
    // The origin maps to the centre of the cube.
    ExpectCube(offset, 0, 0, -100, 0, 0, 0);
    ExpectCube(metric, 0, 0, -100, 0, 0, 0);

    double cx, cy, cz, x, y, z;
    offset.DataToCube(0.5 * kDeg, -0.25 * kDeg, 20, cx, cy, cz);
    offset.CubeToData(cx, cy, cz, x, y, z);
    EXPECT_NEAR(x, lon0 + 0.5 * kDeg, 1e-12);
    EXPECT_NEAR(y, lat0 - 0.25 * kDeg, 1e-12);
    // The local height 20 comes back with the origin's 100 added. The same offset explains why
    // local height -100 sat at cube z 0 above.
    EXPECT_NEAR(z, 120, 1e-6);
    // Metric data come back as world radians.
    metric.DataToCube(30000, -20000, 20, cx, cy, cz);
    metric.CubeToData(cx, cy, cz, x, y, z);
    // Latitude has to be worked out first, because the length of a degree of longitude depends on
    // the cosine of the latitude reached, not on that of the origin.
    const double lat = lat0 - 20000 * kRadiansPerQuadrantMetre;
    EXPECT_NEAR(y, lat, 1e-12);
    EXPECT_NEAR(x, lon0 + 30000 * kRadiansPerQuadrantMetre / std::cos(lat), 1e-12);

    double r[6];
    offset.GetRange(r[0], r[1], r[2], r[3], r[4], r[5]);
    EXPECT_NEAR(r[0], 2 * kDeg, 1e-12);
    EXPECT_NEAR(r[3], -1 * kDeg, 1e-12);
    // The range is in local heights, so the origin's 100 is subtracted from the top of the
    // vertical range.
    EXPECT_NEAR(r[4], offset.GetHeightScale() - 100, 1e-6);
    metric.GetRange(r[0], r[1], r[2], r[3], r[4], r[5]);
    EXPECT_NEAR(r[2], 1 * kDeg * kQuadrantMetresPerRadian, 1e-6);
    // The shared extents expressed in metres: the x range uses the cosine at 51 degrees, the
    // origin's 50 plus the 1 degree of the northern edge.
    EXPECT_NEAR(r[0], std::cos(51 * kDeg) * 2 * kDeg * kQuadrantMetresPerRadian, 1e-6);
}

TEST_F(Coordinates, VectorsTurnWithTheProjectionAndKeepTheirLength) {
    CoordGeo_c geo(40 * kDeg, 60 * kDeg, 0, 40 * kDeg, 0, 1000);
    // At the centre north is up and east is right.
    float u = 0, v = 5;
    // RotateVector takes a position in cube coordinates, not data coordinates, so zeros mean the
    // centre of the projection.
    geo.RotateVector(0, 0, 0, u, v);
    EXPECT_NEAR(u, 0, 1e-3);
    EXPECT_NEAR(v, 5, 1e-3);
    u = 2, v = 0;
    geo.RotateVector(0, 0, 0, u, v);
    EXPECT_NEAR(u, 2, 1e-3);
    EXPECT_NEAR(v, 0, 1e-3);
    // Away from the centre's meridian north leans towards it; the length stays.
    double cx, cy, cz;
    geo.DataToCube(35 * kDeg, 55 * kDeg, 0, cx, cy, cz);
    u = 0, v = 10;
    geo.RotateVector(cx, cy, cz, u, v);
    EXPECT_NEAR(std::hypot(u, v), 10, 1e-3);
    // The point at 35 degrees east lies to the right of the central meridian at 20, so a vector
    // pointing north must gain a negative u.
    EXPECT_LT(u, -0.5);
    // A component is compared as a double: the float nearest 9.95e36 lies just
    // below the limit, so the vector turns and keeps its length.
    float bu = 9.95e36f, bv = 0;
    geo.RotateVector(cx, cy, cz, bu, bv);
    // The v component started at 0, so a value this large shows that the vector was really turned
    // and not just passed through.
    EXPECT_GT(std::fabs(bv), 0.04 * 9.95e36);
    EXPECT_NEAR(std::hypot(static_cast<double>(bu), bv) / 9.95e36, 1, 1e-3);
    // A missing component leaves the vector alone.
    const float missing[] = {9.96921e36f, -9.96921e36f, NAN, INFINITY,
                             std::nextafter(9.95e36f, INFINITY)};
    // The limit applies to the magnitude, and a missing value in either component is enough. Only
    // the other component is compared, since NaN is not equal to itself. The last value in the
    // list is the next float above the one that was turned just before.
    for (float m : missing) {
        float mu = m, mv = 1;
        geo.RotateVector(cx, cy, cz, mu, mv);
        EXPECT_EQ(mv, 1.0f);
        float nu = 1, nv = m;
        geo.RotateVector(cx, cy, cz, nu, nv);
        EXPECT_EQ(nu, 1.0f);
    }
    // The kind with an origin turns alike at the same place.
    CoordGeoOffset_c offset(0, 1 * kDeg, 0, 1 * kDeg, 0, 1, 50 * kDeg, 20 * kDeg, 0);
    // The geographic system is still alive, so this one has taken over its projection, and cx and
    // cy name the same place for both.
    float ou = 0, ov = 10;
    offset.RotateVector(cx, cy, cz, ou, ov);
    u = 0, v = 10;
    geo.RotateVector(cx, cy, cz, u, v);
    EXPECT_NEAR(ou, u, 1e-4);
    EXPECT_NEAR(ov, v, 1e-4);
    // Metric grid north is not true north away from the origin's meridian,
    // but lengths are kept, and at the centre north stays up.
    CoordMetric_c metric(0, 1000, 0, 1000, 0, 1, 50 * kDeg, 20 * kDeg, 0);
    float mu = 10, mv = 10;
    metric.RotateVector(cx, cy, cz, mu, mv);
    EXPECT_NEAR(std::hypot(mu, mv), std::hypot(10.0, 10.0), 1e-3);
    mu = 0, mv = 3;
    metric.RotateVector(0, 0, 0, mu, mv);
    EXPECT_NEAR(mu, 0, 1e-2);
    EXPECT_NEAR(mv, 3, 1e-2);
}

// The projection checked against PROJ's stereographic projection of a unit
// sphere: +k_0 = 225 s makes its coordinates the cube's x and y.
TEST_F(Coordinates, TheProjectionIsPROJsStereographic) {
    quor_test::ScratchDir scratch;
    CoordGeo_c geo(40 * kDeg, 60 * kDeg, 0, 20 * kDeg, 0, 1000);
    // Longitude and latitude in degrees. The set goes well outside the system's own range: -170,
    // 80 lies on the far side of the pole, 180 degrees from the central meridian at 10.
    const double points[][2] = {{10, 50},  {0, 40},    {20, 60},    {5, 45},   {15.5, 41.25},
                                {-30, 70}, {60, 20},   {10, -10},   {170, 30}, {-170, 80},
                                {10, 89},  {-5, 50.5}, {12, 49.999}};
    char projection[256];
    // Seventeen significant digits carry a double through text without loss, so cs2cs works with
    // the same centre and scale as the system under test.
    std::snprintf(
        projection, sizeof projection, "+proj=stere +lat_0=%.17g +lon_0=%.17g +R=1 +k_0=%.17g",
        geo.GetCentreLatitude() / kDeg, geo.GetCentreLongitude() / kDeg, 225.0 * geo.GetScale());
    const std::string geographic = scratch.file("geographic.txt");
    {
        // The inner block closes the stream, which flushes the points to disk before cs2cs reads
        // them.
        std::ofstream out(geographic);
        out.precision(17);
        for (const auto& p : points)
            out << p[0] << " " << p[1] << "\n";
    }
    const auto forward = quor_test::runCommand("cs2cs -f %.12f +proj=longlat +R=1 +to " +
                                               std::string(projection) + " " + geographic);
    ASSERT_EQ(forward.status, 0) << forward.output;

    std::istringstream lines(forward.output);
    std::vector<std::pair<double, double>> cube;
    const std::string cubePoints = scratch.file("cube.txt");
    std::ofstream cubeOut(cubePoints);
    cubeOut.precision(17);
    for (const auto& p : points) {
        double px, py, pz;
        // The output has three numbers per point, so the height must be read as well, or the
        // following points would be taken from the wrong columns.
        ASSERT_TRUE(lines >> px >> py >> pz);
        double cx, cy, cz;
        geo.DataToCube(p[0] * kDeg, p[1] * kDeg, 0, cx, cy, cz);
        EXPECT_NEAR(cx, px, 1e-6) << p[0] << " " << p[1];
        EXPECT_NEAR(cy, py, 1e-6) << p[0] << " " << p[1];
        cube.push_back({cx, cy});
        cubeOut << cx << " " << cy << "\n";
    }
    // Must come before the next command, which reads this file; buffered points would otherwise be
    // absent from its input.
    cubeOut.close();

    // And back: the inverse agrees with PROJ's inverse.
    const auto inverse = quor_test::runCommand("cs2cs -f %.12f " + std::string(projection) +
                                               " +to +proj=longlat +R=1 " + cubePoints);
    ASSERT_EQ(inverse.status, 0) << inverse.output;
    std::istringstream back(inverse.output);
    for (size_t i = 0; i < cube.size(); ++i) {
        double lon, lat, h;
        ASSERT_TRUE(back >> lon >> lat >> h);
        double x, y, z;
        geo.CubeToData(cube[i].first, cube[i].second, 0, x, y, z);
        // The format option makes cs2cs print decimal degrees instead of degrees, minutes and
        // seconds, so the numbers compare directly once x and y are converted from radians.
        EXPECT_NEAR(x / kDeg, lon, 1e-6) << i;
        EXPECT_NEAR(y / kDeg, lat, 1e-6) << i;
        // and the round trip gives the point itself
        EXPECT_NEAR(x / kDeg, points[i][0], 1e-9) << i;
        EXPECT_NEAR(y / kDeg, points[i][1], 1e-9) << i;
    }
}

TEST_F(Coordinates, TheFirstSystemBuildsTheFrame) {
    // The frame outlives the systems that built it, so one left by an earlier test has to be
    // dropped before the missing box can be checked.
    ForgetCoordFrame();
    float box[6];
    try {
        Coord_c::GetCubeBox(box[0], box[1], box[2], box[3], box[4], box[5]);
        ADD_FAILURE() << "a box before any frame";
    } catch (ErrCoord_NullCur& error) {
        EXPECT_EQ(error.Code(), 4);
    }
    CoordCart_c cart(0, 100, 0, 50, 0, 10);
    const float* grid = nullptr;
    const float* marker = nullptr;
    ASSERT_TRUE(GetCoordFrame(&grid, &marker));
    // A 10 x 10 grid across the cube at the ground: the z range reaches 0,
    // so the ground is height 0 (cube z -45).
    const float expected[][3] = {{-450, -450, -45},
                                 {-450, 450, -45},
                                 {-360, 450, -45},
                                 {-360, -450, -45},
                                 {-270, -450, -45}};
    // The grid is one continuous line that reverses direction at each step of 90 units: up at x
    // -450, across to -360, down, then across to -270.
    for (int v = 0; v < 5; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(grid[v * 3 + c], expected[v][c], 1e-3) << v << " " << c;
    // Eleven lines of two points cover x from -450 to 450, so point 20 begins the last of them at
    // x 450. The 22 points of the other direction follow, and point 43 closes at the starting
    // corner.
    EXPECT_NEAR(grid[20 * 3], 450, 1e-3);
    EXPECT_NEAR(grid[43 * 3], -450, 1e-3);
    EXPECT_NEAR(grid[43 * 3 + 1], -450, 1e-3);
    // The axis marker stands at the centre, a tenth of a step above the
    // ground: x and y two steps long, z 1.8 steps.
    const float axis[][3] = {{180, 0, -36}, {0, 0, -36}, {0, 180, -36}, {0, 0, -36}, {0, 0, 126}};
    // The marker is a single line as well and passes through the centre again between axes. A step
    // is 90, so it starts at -45 + 9 = -36 and its z axis ends at -36 + 162 = 126.
    for (int v = 0; v < 5; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(marker[v * 3 + c], axis[v][c], 1e-3) << v << " " << c;
    Coord_c::GetCubeBox(box[0], box[1], box[2], box[3], box[4], box[5]);
    // The box covers grid and marker together: its top is the tip of the marker's z axis and its
    // bottom is the ground.
    const float bounds[6] = {450, -450, 450, -450, 126, -45};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(box[i], bounds[i], 1e-3) << i;
}

TEST_F(Coordinates, AnAllPositiveRangePutsTheGroundAtItsTopWithOrWithoutOffsets) {
    struct Case {
        const char* what;
        // A function and not a finished object, because the two systems must not be alive
        // together: the second would take over the extents of the first.
        std::function<Coord_c*()> make;
    };
    const Case cases[] = {
        {"plain", [] { return new CoordCart_c(0, 100, 0, 50, 100, 110); }},
        {"offset", [] { return new CoordCart_c(0, 100, 0, 50, 0, 10, 0, 0, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Coord_c> coord(c.make());
        const float* grid = nullptr;
        const float* marker = nullptr;
        ASSERT_TRUE(GetCoordFrame(&grid, &marker));
        // Both cases describe world heights 100 to 110, which do not reach 0. The ground then sits
        // at height 110, and (110 - 105) * 9 gives cube z 45.
        EXPECT_NEAR(grid[2], 45, 1e-3);
    }
}

// Records the drawing calls of the coordinate frame.
std::vector<std::string> frameCalls;
// Holds the state behind the replaced GetZStretch and SetZStretch. It lives outside the test
// because the replacement functions capture nothing.
int zStretch = 1;

TEST_F(Coordinates, TheFrameIsDrawnWithoutTheZStretch) {
    CoordCart_c cart(0, 100, 0, 50, 0, 10);
    // The table is global, so it is copied first and put back right after drawing, before the
    // check, to keep the recording functions out of later tests.
    const SGLTable_t saved = SGLTable;
    frameCalls.clear();
    zStretch = 1;
    SGLTable.GetZStretch = [] { return zStretch; };
    SGLTable.SetZStretch = [](int on) {
        zStretch = on;
        frameCalls.push_back("SetZStretch(" + std::to_string(on) + ")");
    };
    SGLTable.SetColor = [](int index) {
        frameCalls.push_back("SetColor(" + std::to_string(index) + ")");
    };
    SGLTable.Polyline = [](const SGLPoint3*, int count, const SGLPoint3* offset) {
        frameCalls.push_back("Polyline(" + std::to_string(count) + (offset ? ",offset)" : ")"));
    };
    DrawCoordLines();
    SGLTable = saved;
    // The order matters: the stretch goes off before the first line and returns to its former
    // value after the last. The 44 points are the grid and the 5 points the marker, both drawn
    // without an offset.
    EXPECT_EQ(frameCalls,
              (std::vector<std::string>{"SetZStretch(0)", "SetColor(18)", "Polyline(44)",
                                        "SetColor(17)", "Polyline(5)", "SetZStretch(1)"}));
}

TEST_F(Coordinates, UserSystemsFromTheFrontEndsSettings) {
    struct Case {
        int kind;
        float r[6];
        bool made;
        int family;
    };
    const Case cases[] = {
        {1, {0, 100, 0, 50, 0, 10}, true, kCoordCartesian},
        {1, {0, 100, 0, 50, 5, 5}, false, 0},
        {0, {0, 20, 40, 60, 0, 0}, true, kCoordGeographic},
        {2, {0, 20, 40, 60, 0, 1000}, true, kCoordGeographic},
        {2, {0, 20, 40, 40, 0, 1000}, false, 0},
        {3, {0, 20, 40, 60, 0, 1000}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The settings run x, y, z, so longitude comes before latitude, unlike in the geographic
        // constructors. Where no system can be made, as for kind 3 or an empty z range with kind
        // 1, the user system is null.
        SetUserCoord(c.kind, c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5]);
        Coord_c* user = GetUserCoord();
        EXPECT_EQ(user != nullptr, c.made);
        if (user) {
            EXPECT_EQ(user->GetFamily(), c.family);
        }
        DeleteUserCoord();
        EXPECT_EQ(GetUserCoord(), nullptr);
        EXPECT_EQ(Coord_c::GetCount(), 0);
    }
    // Degrees become radians, x being longitude.
    SetUserCoord(0, 0, 20, 40, 60, 0, 0);
    auto* geo = static_cast<CoordGeo_c*>(GetUserCoord());
    EXPECT_NEAR(geo->GetCentreLongitude(), 10 * kDeg, 1e-7);
    EXPECT_NEAR(geo->GetCentreLatitude(), 50 * kDeg, 1e-7);
    // A second setting replaces the first.
    SetUserCoord(2, 0, 20, 40, 60, 0, 0);
    // A first system that was not deleted would make this count 2. The one still alive here is
    // removed by TearDown.
    EXPECT_EQ(Coord_c::GetCount(), 1);
}

} // namespace
