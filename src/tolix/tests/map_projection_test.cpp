// The map projections against PROJ's cs2cs, forward and back, and the
// console diagnostics of their settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cs2cs_reference.h"
#include "tolix/map_projection.h"

namespace {

// Both values are degrees, held as floats because the library's calls take floats. Braces give
// latitude first, as in {45, -95}, while the pairs handed to cs2cs put longitude first, so each
// test swaps them when it builds its input.
struct LatLon {
    float lat;
    float lon;
};

// One setting described twice: code, scale, trueLatitudes and rota are what SetMapProjection
// receives, proj and latLong are what cs2cs receives. Both halves must be changed together, or the
// comparison is between two different projections.
struct ProjectionCase {
    const char* name;
    int code;
    // Has no counterpart among the PROJ parameters used here, so the cases multiply the sphere's
    // radius by it instead: 0.9 goes with +R=5733900 and 1.5 with +R=9556500, both from 6371000.
    float scale;
    // Degrees. Polar stereographic and Mercator cases fill the first element and leave the second
    // 0; the Lambert cases use both, and two equal values make the cone tangent.
    float trueLatitudes[2];
    // Reference meridian in degrees east, the same number as +lon_0 in proj.
    float rota;
    // The same projection for PROJ, on the same sphere; latLong is the
    // geographic system on that sphere.
    std::string proj;
    // Has to carry the same +R as proj, so a scaled case cannot use latLongSphere and spells out
    // its own.
    std::string latLong;
    std::vector<LatLon> points;
};

// Must stay above latLongSphere: constants of one source file are initialised in the order they
// are written, and the next one is built from this string.
const std::string sphere = "+R=6371000";
const std::string latLongSphere = "+proj=longlat " + sphere;

// Every projection of the library with its PROJ definition.  Points keep
// their projected coordinates and longitudes away from zero, where a relative
// comparison means nothing.
std::vector<ProjectionCase> projectionCases() {
    // When adding a point, stay off the reference meridian, where X is zero, and in the polar
    // projections off the meridians where Y is zero. With rota -105 the stereographic case
    // therefore avoids longitudes -105 and 75 for X, and -15 and 165 for Y.
    return {
        {"none (plate carree)",
         0,
         1.0f,
         {0, 0},
         0,
         "+proj=eqc " + sphere,
         latLongSphere,
         {{10, 20}, {-45.5f, 120.25f}, {60, -150}, {-80, -10}, {33.3f, 179.5f}}},
        {"polar stereographic north",
         1,
         1.0f,
         {60, 0},
         -105,
         "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 " + sphere,
         latLongSphere,
         {{60, -100},
          {45, -60},
          {30, -150},
          {75, 70},
          {85, -30},
          {20, 100},
          {50, -160},
          {-10, -80}}},
        {"polar stereographic north, scale 0.9",
         1,
         0.9f,
         {60, 0},
         -105,
         "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 +R=5733900",
         "+proj=longlat +R=5733900",
         {{60, -100}, {45, -60}, {75, 70}, {20, 100}}},
        {"polar stereographic south",
         -1,
         1.0f,
         {-60, 0},
         30,
         "+proj=stere +lat_0=-90 +lat_ts=-60 +lon_0=30 " + sphere,
         latLongSphere,
         {{-60, 40}, {-45, -20}, {-75, 150}, {-30, 100}, {-85, -120}, {-55, -170}}},
        {"Lambert conformal secant",
         2,
         1.0f,
         {30, 60},
         -100,
         "+proj=lcc +lat_0=90 +lat_1=30 +lat_2=60 +lon_0=-100 " + sphere,
         latLongSphere,
         // Longitudes 50 and 120 lie more than 90 / cone degrees from the
         // reference meridian, 120 on the far side of the date line.
         {{45, -95}, {25, -130}, {60, -60}, {35, 50}, {40, 120}, {70, 170}, {-20, -70}}},
        {"Lambert conformal tangent",
         2,
         1.0f,
         {45, 45},
         10,
         "+proj=lcc +lat_0=90 +lat_1=45 +lat_2=45 +lon_0=10 " + sphere,
         latLongSphere,
         {{45, 15}, {30, -20}, {70, 60}, {10, 160}, {55, -150}}},
        {"Lambert conformal tangent with the pole changed",
         2,
         1.0f,
         {-45, -45},
         10,
         "+proj=lcc +lat_0=-90 +lat_1=-45 +lat_2=-45 +lon_0=10 " + sphere,
         latLongSphere,
         {{-45, -100}, {-60, 15}, {-20, 40}, {-75, 170}}},
        {"Lambert conformal south, scale 1.5",
         -2,
         1.5f,
         {-30, -60},
         140,
         "+proj=lcc +lat_0=-90 +lat_1=-30 +lat_2=-60 +lon_0=140 +R=9556500",
         "+proj=longlat +R=9556500",
         {{-45, 145}, {-20, 100}, {-70, -170}, {-35, 20}, {-60, 175}}},
        {"Lambert conformal with the pole changed",
         2,
         1.0f,
         {-25, -50},
         60,
         "+proj=lcc +lat_0=-90 +lat_1=-25 +lat_2=-50 +lon_0=60 " + sphere,
         latLongSphere,
         {{-40, 70}, {-15, 20}, {-65, 110}, {-30, -100}}},
        {"Mercator",
         3,
         1.0f,
         {20, 0},
         -40,
         "+proj=merc +lat_ts=20 +lon_0=-40 " + sphere,
         latLongSphere,
         {{10, -30}, {-35, 15}, {60, -170}, {-70, 130}, {45, 150}, {-5, -45}}},
        {"Mercator on the equator near the date line",
         3,
         1.0f,
         {0, 0},
         170,
         "+proj=merc +lon_0=170 " + sphere,
         latLongSphere,
         {{15, -170}, {-25, 120}, {50, 178}, {-80, -100}}},
        {"latitude/longitude",
         4,
         1.0f,
         {0, 0},
         0,
         latLongSphere,
         latLongSphere,
         {{10, 20}, {-45.5f, 120.25f}, {89, -179}}},
    };
}

// The points are floats: 9 significant digits give each to cs2cs exactly.
constexpr int cs2csDigits = 9;

// Divides by the reference, so a zero reference gives infinity or NaN. Either one fails an
// EXPECT_LE against the tolerance, so such a point shows up as a failure and does not pass
// unnoticed.
double relativeDifference(double value, double reference) {
    return std::fabs(value - reference) / std::fabs(reference);
}

// Sets a projection with its console chatter captured; returns the result.
int quietSet(int code, float scale, const float* trueLatitudes, float rota) {
    // GoogleTest allows one stdout capture at a time, so this helper must not be called while a
    // test has its own capture open.
    testing::internal::CaptureStdout();
    // The result is kept and returned, not asserted here, so that the capture is closed on failure
    // too and the caller can report the code with its own trace.
    const int result = SetMapProjection(code, scale, trueLatitudes, rota);
    testing::internal::GetCapturedStdout();
    return result;
}

// Relative, and wide enough for single-precision results: rounding to float alone costs up to
// about 6e-8, so this leaves room for some sixteen such errors. On a coordinate of 6,000 km it
// allows 6 m.
constexpr double tolerance = 1e-6;

// Projects all points of a case in one call and compares X and Y with what cs2cs makes of the same
// longitudes and latitudes. The assertions on the setting and on the sizes end the whole test,
// while a point out of tolerance is only recorded and the loop goes on.
TEST(MapProjection, ForwardAgreesWithProj) {
    for (const auto& c : projectionCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(quietSet(c.code, c.scale, c.trueLatitudes, c.rota), 1);
        const int n = static_cast<int>(c.points.size());
        std::vector<float> lat(n), lon(n), x(n), y(n);
        std::vector<std::pair<double, double>> lonLat;
        for (int i = 0; i < n; ++i) {
            lat[i] = c.points[i].lat;
            lon[i] = c.points[i].lon;
            // Longitude goes first, the order in which the results are read as well: first is X,
            // second is Y. The floats are widened, not taken from decimal text, so both sides
            // start from the same values.
            lonLat.emplace_back(lon[i], lat[i]);
        }
        // The points are passed as a grid of n columns and one row, so each of the four arrays
        // holds n values.
        ASSERT_EQ(LatLonToXY(n, 1, lat.data(), lon.data(), x.data(), y.data()), 1);
        const auto reference = cs2cs(c.latLong, c.proj, lonLat, cs2csDigits);
        // Checked before the loop because reference is indexed by point number; a short answer
        // from cs2cs would otherwise be read past its end.
        ASSERT_EQ(static_cast<int>(reference.size()), n);
        double worst = 0;
        for (int i = 0; i < n; ++i) {
            const double dx = relativeDifference(x[i], reference[i].first);
            const double dy = relativeDifference(y[i], reference[i].second);
            EXPECT_LE(dx, tolerance) << "X of lat " << lat[i] << " lon " << lon[i] << ": " << x[i]
                                     << " against " << reference[i].first;
            EXPECT_LE(dy, tolerance) << "Y of lat " << lat[i] << " lon " << lon[i] << ": " << y[i]
                                     << " against " << reference[i].second;
            // Kept over both coordinates of the case only for the line printed below; the verdict
            // comes from the two expectations above.
            worst = std::max({worst, dx, dy});
        }
        std::printf("%-48s forward: largest relative difference %.2e\n", c.name, worst);
    }
}

// Takes its plane coordinates from PROJ and not from LatLonToXY, so an error in the library's
// forward direction cannot cancel one in its inverse.
TEST(MapProjection, InverseAgreesWithProj) {
    for (const auto& c : projectionCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(quietSet(c.code, c.scale, c.trueLatitudes, c.rota), 1);
        // Plane coordinates from PROJ's own forward projection of the points.
        std::vector<std::pair<double, double>> lonLat;
        for (const auto& p : c.points)
            lonLat.emplace_back(p.lon, p.lat);
        const auto planar = cs2cs(c.latLong, c.proj, lonLat, cs2csDigits);
        std::vector<std::pair<double, double>> xy;
        // Rounded to float before the way back, since the library can only be given floats. Above
        // 8,388,608 m neighbouring floats are 1 m apart, so without this step cs2cs and the
        // library would invert points up to half a metre apart.
        for (const auto& [px, py] : planar)
            xy.emplace_back(static_cast<float>(px), static_cast<float>(py));
        // The reference is PROJ's inverse of the rounded coordinates, not the original points,
        // which the rounding has already moved a little.
        const auto reference = cs2cs(c.proj, c.latLong, xy, cs2csDigits);
        ASSERT_EQ(reference.size(), xy.size());
        double worst = 0;
        for (size_t i = 0; i < xy.size(); ++i) {
            // Loses nothing, because xy was filled from floats.
            const float x = static_cast<float>(xy[i].first);
            const float y = static_cast<float>(xy[i].second);
            float lat = 0;
            float lon = 0;
            ASSERT_EQ(XYToLatLon(1, 1, &x, &y, &lat, &lon), 1);
            const double dlon = relativeDifference(lon, reference[i].first);
            const double dlat = relativeDifference(lat, reference[i].second);
            EXPECT_LE(dlon, tolerance) << "longitude of x " << x << " y " << y << ": " << lon
                                       << " against " << reference[i].first;
            EXPECT_LE(dlat, tolerance) << "latitude of x " << x << " y " << y << ": " << lat
                                       << " against " << reference[i].second;
            worst = std::max({worst, dlon, dlat});
        }
        std::printf("%-48s inverse: largest relative difference %.2e\n", c.name, worst);
    }
}

// Points on the line y = 0 of a polar plane lie a quarter turn from the
// reference meridian, on the side where x puts them, in either hemisphere.
TEST(MapProjection, InverseOnTheXAxisOfPolarPlanesAgreesWithProj) {
    struct Case {
        int code;
        // Declared with two elements like the library's argument, though the stereographic rows
        // use only the first.
        float trueLatitudes[2];
        float rota;
        std::string proj;
    };
    // One row for each hemisphere of the two polar projections; a negative code asks for the South
    // Pole. On the stereographic plane with rota -105, positive X means longitude -15 and negative
    // X means 165. On the Lambert cone the quarter turn is divided by the cone constant 0.715567,
    // about 125.8 degrees of longitude, giving roughly 25.8 and 134.2 for rota -100.
    const Case cases[] = {
        {1, {60, 0}, -105, "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 " + sphere},
        {-1, {-60, 0}, 30, "+proj=stere +lat_0=-90 +lat_ts=-60 +lon_0=30 " + sphere},
        {2, {30, 60}, -100, "+proj=lcc +lat_0=90 +lat_1=30 +lat_2=60 +lon_0=-100 " + sphere},
        {-2, {-30, -60}, 140, "+proj=lcc +lat_0=-90 +lat_1=-30 +lat_2=-60 +lon_0=140 " + sphere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proj);
        ASSERT_EQ(quietSet(c.code, 1.0f, c.trueLatitudes, c.rota), 1);
        // One value on each side of the pole, because the sign of X is all that tells the two
        // directions apart when Y is zero.
        const float xs[] = {-3.5e6f, 2.0e6f};
        const float y = 0;
        float lat[2];
        float lon[2];
        // Two columns and one row: xs holds two values, y a single one, and the results come back
        // in the order of xs.
        ASSERT_EQ(XYToLatLon(2, 1, xs, &y, lat, lon), 1);
        const auto reference = cs2cs(c.proj, latLongSphere, {{xs[0], 0}, {xs[1], 0}}, cs2csDigits);
        ASSERT_EQ(reference.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_LE(relativeDifference(lon[i], reference[i].first), tolerance)
                << "x " << xs[i] << ": " << lon[i] << " against " << reference[i].first;
            EXPECT_LE(relativeDifference(lat[i], reference[i].second), tolerance)
                << "x " << xs[i] << ": " << lat[i] << " against " << reference[i].second;
        }
    }
}

// Fixes the layout of the output: XYToLatLon takes one axis of X and one of Y, and X varies
// fastest. With 3 columns, element 4 is row 1, column 1, the point xs[1], ys[1].
TEST(MapProjection, InverseFillsTheGridRowByRow) {
    const float trueLatitudes[] = {30, 60};
    ASSERT_EQ(quietSet(2, 1.0f, trueLatitudes, -100), 1);
    const float xs[] = {-1.0e6f, 0.5e6f, 2.0e6f};
    const float ys[] = {-5.0e6f, -4.0e6f};
    float lat[6];
    float lon[6];
    ASSERT_EQ(XYToLatLon(3, 2, xs, ys, lat, lon), 1);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            float pointLat = 0;
            float pointLon = 0;
            ASSERT_EQ(XYToLatLon(1, 1, &xs[i], &ys[j], &pointLat, &pointLon), 1);
            // Exact equality is meant: a grid cell has to give the very floats that the same point
            // gives in a call of its own.
            EXPECT_EQ(lat[j * 3 + i], pointLat) << i << "," << j;
            EXPECT_EQ(lon[j * 3 + i], pointLon) << i << "," << j;
        }
    }
}

// Forward then back reproduces the point within single precision, also far
// from the reference meridian where the Lambert cone's angle passes a right
// angle.
TEST(MapProjection, LambertRoundTripFarFromTheReferenceMeridian) {
    const float trueLatitudes[] = {30, 60};
    ASSERT_EQ(quietSet(2, 1.0f, trueLatitudes, -100), 1);
    // With the cone constant 0.715567, longitude 50 is 150 degrees from the reference meridian and
    // 107 degrees round the cone; longitude 70 is 170 degrees away and 122 round the cone. The
    // others stay below 90, so both branches of the angle are covered.
    const LatLon points[] = {{45, -95}, {35, 50}, {10, -170}, {60, 70}, {-30, -30}};
    for (const auto& p : points) {
        float x = 0;
        float y = 0;
        ASSERT_EQ(LatLonToXY(1, 1, &p.lat, &p.lon, &x, &y), 1);
        float lat = 0;
        float lon = 0;
        ASSERT_EQ(XYToLatLon(1, 1, &x, &y, &lat, &lon), 1);
        // An absolute limit in degrees, about 11 m on the sphere. Plane coordinates of several
        // thousand kilometres are floats with steps of up to a metre or more, so a much tighter
        // limit would test the rounding.
        EXPECT_NEAR(lat, p.lat, 1e-4) << p.lat << "," << p.lon;
        EXPECT_NEAR(lon, p.lon, 1e-4) << p.lat << "," << p.lon;
    }
}

TEST(MapProjection, PolarStereographicHemispheres) {
    // Works out by hand the numbers that the southern setting also prints as projc2 and projc3: 1
    // + sin 60 is 1.866025, and times the radius it is 11888447.82.
    const double projc3 = kEarthMeanRadius * (1 + std::sin(60 * M_PI / 180));
    // The distance from the pole at the true latitude, as a fraction of projc3. 0.5 / 1.866025 is
    // 0.267949, and multiplied by projc3 it comes to 3185500 m, the radius times cos 60.
    const double ratio = std::cos(60 * M_PI / 180) / (1 + std::sin(60 * M_PI / 180));

    const float south[] = {-60, 0};
    testing::internal::CaptureStdout();
    ASSERT_EQ(SetMapProjection(-1, 1.0f, south, 25), 1);
    const std::string southText = testing::internal::GetCapturedStdout();
    // The whole text is compared, so wording, spacing and the six decimals are all part of what is
    // fixed here.
    EXPECT_EQ(southText, "iproj = -1\n"
                         "Map Projection Polar Stereographic\n"
                         "X origin, Yorigin set to 0.0,0.0 at South Pole\n"
                         "TruLat:-60.000000,0.000000  rota:25.000000  scale:1.000000  "
                         "projc1:6371000.000000 projc2:1.866025 projc3:11888447.821670\n");
    // True latitude and reference meridian together, so X must vanish and Y is the plain distance
    // from the pole. X starts at 1 and Y at 0, neither of them the expected value, which shows
    // that both are written.
    float lat = -60;
    float lon = 25;
    float x = 1;
    float y = 0;
    ASSERT_EQ(LatLonToXY(1, 1, &lat, &lon, &x, &y), 1);
    EXPECT_EQ(x, 0.0f);
    // In the south the reference meridian runs toward positive Y from the pole; the northern half
    // below expects the same distance with the sign reversed.
    EXPECT_NEAR(y, ratio * projc3, 1.0);

    const float north[] = {60, 0};
    testing::internal::CaptureStdout();
    ASSERT_EQ(SetMapProjection(1, 1.0f, north, 25), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "X origin, Y origin set to 0.0,0.0 at North Pole\n"),
              std::string::npos);
    lat = 60;
    ASSERT_EQ(LatLonToXY(1, 1, &lat, &lon, &x, &y), 1);
    EXPECT_EQ(x, 0.0f);
    EXPECT_NEAR(y, -ratio * projc3, 1.0);
}

// What each Lambert setting prints and whether it is taken.
TEST(MapProjection, LambertSettings) {
    // Each row is tried with code 2, scale 1 and rota -100; only the true latitudes differ. The
    // texts are fragments that must occur somewhere in the output, not the output as a whole.
    struct Case {
        float trueLatitudes[2];
        // 1 when the setting is taken, -1 when it is refused. A change of pole counts as taken:
        // code 2 with -30 and -60 warns, moves the origin to the South Pole and returns 1.
        int expected;
        std::vector<std::string> texts;
    };
    // The printed cone constants can be checked by hand. The tangent cone at 45 has sin 45 =
    // 0.707107. The secant cone at 30 and 60 has ln(cos 30 / cos 60) / ln(tan 75 / tan 60) =
    // 0.5493 / 0.7677 = 0.7156. For 30 and -30 the upper logarithm is ln 1 = 0, the flat cone
    // refused in the last row.
    const Case cases[] = {
        {{45, 45},
         1,
         {"Using Tangent Lambert Projection - \n",
          " based on the combination of the trulats: 45.000000,45.000000\n",
          "  The cone constant is: 0.707107\n", " Map Projection set to Lambert Conformal\n",
          "   X origin and Y origin set to 0.0, 0.0 at North Pole\n"}},
        {{30, 60},
         1,
         {"TruLat:30.000000,60.000000  rota:-100.000000  scale:1.000000 \n",
          "The cone constant is : 0.715567\n",
          "   X origin and Y origin set to 0.0, 0.0 at North Pole\n"}},
        {{-30, -60},
         1,
         {"Warning in SetMapProjection for Lambert Projection\n",
          " for the true latitudes provided: -30.000000,-60.000000 projection must be opposite "
          "pole. Pole Changed\n",
          "  The revised constant is: 0.715567\n",
          "   X origin and Y origin set to 0.0, 0.0 at South Pole\n"}},
        {{-45, -45},
         1,
         {"Warning in SetMapProjection for Lambert Projection\n", " changing poles\n",
          "   X origin and Y origin set to 0.0, 0.0 at South Pole\n"}},
        {{30, 90},
         -1,
         {"Error in SetMaprojection for Lambert Projection\n",
          "-- Illegal combination of trulats:30.000000,90.000000\n"}},
        // Opposite true latitudes make a flat cone: no projection.
        {{30, -30},
         -1,
         {"Error in SetMapProjection for Lambert Projection\n",
          " Illegal combination of trulats: 30.000000,-30.000000\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trueLatitudes[0] << "," << c.trueLatitudes[1]);
        testing::internal::CaptureStdout();
        EXPECT_EQ(SetMapProjection(2, 1.0f, c.trueLatitudes, -100), c.expected);
        const std::string text = testing::internal::GetCapturedStdout();
        // rfind with start position 0 can only match at the very beginning, so this demands that
        // the output opens with the code, in refused settings too.
        EXPECT_EQ(text.rfind("iproj = 2\n", 0), 0u) << text;
        for (const auto& expected : c.texts)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "in\n" << text;
    }
}

TEST(MapProjection, MercatorAndLatLonSettings) {
    // A latitude beyond 90 degrees, used to provoke the refusal in both Mercator and
    // latitude/longitude.
    const float t100[] = {100, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(SetMapProjection(3, 1.0f, t100, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "iproj = 3\n"
              "Error in SetMapProjection for Mercator Projection\n"
              "  Illegal true latitude provided: 100.000000\n");

    const float t0[] = {0, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(SetMapProjection(3, 1.0f, t0, 10), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "iproj = 3\n"
              "Map Projection set to Mercator: X origin, Y origin set to 0,0 at the equator\n"
              "  Rotated 10.000000 - Y positive toward the North Pole\n");
    // On the equator one degree east of the reference meridian is one
    // degree of the sphere's circumference.
    const float lat = 0;
    // One degree east of the rota of 10 set above, so X should be about 111194.9 m. Floats of that
    // size are about 0.008 m apart, which is why the limit is 0.01.
    const float lon = 11;
    float x = 0;
    float y = 1;
    ASSERT_EQ(LatLonToXY(1, 1, &lat, &lon, &x, &y), 1);
    EXPECT_NEAR(x, kEarthMeanRadius * static_cast<double>(DTR), 0.01);

    testing::internal::CaptureStdout();
    EXPECT_EQ(SetMapProjection(4, 1.0f, t100, 0), -1);
    // This message ends without a newline, unlike the Mercator one, and the exact comparison
    // depends on that.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "iproj = 4\n"
              "Error (1) in SetMapProjection for Lat,Lon Projection\n"
              "Illegal true latitude provided: 100.000000");

    testing::internal::CaptureStdout();
    EXPECT_EQ(SetMapProjection(4, 1.0f, t0, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "iproj = 4\n"
              "Map Projection set to Lat, Lon\n"
              "X origin, Y origin set to 0.0,0.0 at the equator, 0.0 long\n"
              "Y positive toward North Pole.\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(SetMapProjection(0, 1.0f, t0, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "iproj = 0\nNo map projection will be used\n");
}

// The single-precision degree (DTR is 7.8e-9 relative below pi / 180, RTD
// 1.2e-8 above 180 / pi) moves Mercator's equator 7.75 cm off Y = 0 and back
// to 1.05e-6 degrees south of it.  Close to the equator that offset is more
// than 1e-6 of Y (within about 0.7 degrees): there the projection is held to
// PROJ in metres and degrees rather than relatively.
TEST(MapProjection, MercatorNearTheEquatorCarriesTheSinglePrecisionDegree) {
    const float t[] = {0, 0};
    ASSERT_EQ(quietSet(3, 1.0f, t, 0), 1);
    // DTR is slightly too small, so tan(45 * DTR) falls just short of 1, its logarithm is slightly
    // negative and the offset positive. The angle is short by about 6.1e-9 radians, the logarithm
    // changes by twice that, and times the radius this gives 0.0775 m.
    const double offset = -std::log(std::tan(45.0 * static_cast<double>(DTR))) * kEarthMeanRadius;
    EXPECT_NEAR(offset, 0.0775, 0.0001);

    // At 0.05 degrees Y is about 5560 m and the offset is 1.4e-5 of it; at 0.7 degrees Y is about
    // 77.8 km and the share has dropped to 1e-6.
    const float lats[] = {0.0f, 0.05f, 0.2f, 0.7f, 2.0f, -1.0f};
    const float lon = 30;
    std::vector<std::pair<double, double>> lonLat;
    for (float lat : lats)
        lonLat.emplace_back(lon, lat);
    const auto reference = cs2cs(latLongSphere, "+proj=merc " + sphere, lonLat, cs2csDigits);
    ASSERT_EQ(reference.size(), std::size(lats));
    for (size_t i = 0; i < std::size(lats); ++i) {
        float x = 0;
        float y = 0;
        ASSERT_EQ(LatLonToXY(1, 1, &lats[i], &lon, &x, &y), 1);
        // The same offset is expected at each latitude. Y at 2 degrees is about 222 km, where
        // floats are 0.0156 m apart, so rounding alone can use up 0.008 of the 0.01 allowed;
        // latitudes much farther out would not fit this limit.
        EXPECT_NEAR(y - reference[i].second, offset, 0.01) << lats[i];
        // The relative figure has no meaning at the equator, where PROJ's Y is the divisor.
        if (lats[i] != 0)
            std::printf("Mercator Y at latitude %5.2f: %.3f m from PROJ, %.2e relative\n", lats[i],
                        y - reference[i].second, relativeDifference(y, reference[i].second));
    }

    const float x = 1e6f;
    const float y = 0;
    float lat = 1;
    float lonBack = 0;
    ASSERT_EQ(XYToLatLon(1, 1, &x, &y, &lat, &lonBack), 1);
    // About the relative error of RTD applied to 90 degrees, and some 12 cm on the ground. The
    // narrow limit also fixes the sign: the result lies south of the equator.
    EXPECT_NEAR(lat, -1.05e-6, 0.02e-6);
}

// A refused code is still remembered: after the failed setting, both conversions name projection 7
// in their messages and return -1. They do not fall back on whatever projection was set before.
TEST(MapProjection, UnsupportedCodesFailEverywhere) {
    const float t[] = {60, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(SetMapProjection(7, 1.0f, t, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "iproj = 7\nProjection: 7 not supported\n");

    float a = 10;
    float b = 20;
    float c = 0;
    float d = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(LatLonToXY(1, 1, &a, &b, &c, &d), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "jproj: 7 projection not supported\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(XYToLatLon(1, 1, &a, &b, &c, &d), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Projection: 7 not supported\n");
}

// A valid projection is set first, so each -1 can only come from the arguments of the call itself.
TEST(MapProjection, NegativeSizesAndMissingArraysAreRefused) {
    const float t[] = {60, 0};
    ASSERT_EQ(quietSet(1, 1.0f, t, 0), 1);
    float v = 0;
    EXPECT_EQ(LatLonToXY(-1, 1, &v, &v, &v, &v), -1);
    EXPECT_EQ(LatLonToXY(1, 1, nullptr, &v, &v, &v), -1);
    EXPECT_EQ(XYToLatLon(1, -2, &v, &v, &v, &v), -1);
    EXPECT_EQ(XYToLatLon(1, 1, &v, &v, nullptr, &v), -1);
    // No points at all is a success, not an error, and then the arrays may be null.
    EXPECT_EQ(LatLonToXY(0, 5, nullptr, nullptr, nullptr, nullptr), 1);
}

// Two threads, each with a projection of its own, set and convert in turns: each converts with
// its own setting whatever the other set last, and gets what the same setting gives alone.
TEST(MapProjection, EachThreadConvertsWithItsOwnSetting) {
    struct Setting {
        int code;
        float trueLatitudes[2];
        float rota;
    };
    // The two settings differ in projection, hemisphere and meridian, so a conversion done with
    // the other thread's setting cannot give the same numbers.
    const Setting settings[2] = {{TXLambertConformal, {30, 60}, -100},
                                 {-TXPolarStereographic, {-60, 0}, 20}};
    const float lat[] = {45, 10, -50};
    const float lon[] = {-95, -120, 35};
    const float xAxis[] = {-2.0e6f, 0.5e6f};
    const float yAxis[] = {-3.0e6f, 1.0e6f};
    constexpr int points = 3;
    // Sized in advance because the library writes through data(): three projected points, and four
    // inverse results from the 2 by 2 grid. Comparing the vectors with == is exact, element by
    // element.
    struct Results {
        std::vector<float> x = std::vector<float>(points);
        std::vector<float> y = std::vector<float>(points);
        std::vector<float> lat = std::vector<float>(4);
        std::vector<float> lon = std::vector<float>(4);
    };
    // Returns nothing because ASSERT_EQ leaves its function with a plain return. A failure inside
    // therefore ends only this lambda; a thread running it still passes its turn on, and the other
    // one is not left waiting.
    auto convert = [&](Results& out) {
        ASSERT_EQ(LatLonToXY(points, 1, lat, lon, out.x.data(), out.y.data()), 1);
        ASSERT_EQ(XYToLatLon(2, 2, xAxis, yAxis, out.lat.data(), out.lon.data()), 1);
    };

    // What each setting gives on its own.
    Results alone[2];
    // Setting 1 is made last on this thread, and the final check of the test relies on that order.
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(quietSet(settings[k].code, 1.0f, settings[k].trueLatitudes, settings[k].rota), 1);
        convert(alone[k]);
    }
    // Guards the test itself: if both settings gave the same X, a mix-up between the threads could
    // not be seen.
    ASSERT_NE(alone[0].x, alone[1].x);

    // Turns: thread 0 sets, thread 1 sets, then each converts in turn, three times.
    constexpr int rounds = 3;
    std::mutex mutex;
    std::condition_variable turnTaken;
    // Counts from 0 to 7 and is read and changed only under mutex. Thread k acts when it equals 2
    // * step + k, so thread 0 has the even turns and thread 1 the odd ones: turns 0 and 1 set,
    // turns 2 to 7 convert.
    int turn = 0;
    int setResults[2] = {0, 0};
    Results seen[2][rounds];
    auto run = [&](int k) {
        // Runs rounds + 1 times, since step 0 is the setting; the results of step s go to
        // seen[k][s - 1].
        for (int step = 0; step <= rounds; ++step) {
            // Held until the end of the step, so the library calls of the two threads alternate
            // and never overlap. What is tested is whose setting is used, not simultaneous calls.
            std::unique_lock<std::mutex> lock(mutex);
            // The condition is tested before sleeping and after each wake-up, so neither an early
            // notification nor a spurious one upsets the order.
            turnTaken.wait(lock, [&] { return turn == 2 * step + k; });
            if (step == 0)
                setResults[k] = SetMapProjection(settings[k].code, 1.0f, settings[k].trueLatitudes,
                                                 settings[k].rota);
            else
                convert(seen[k][step - 1]);
            ++turn;
            turnTaken.notify_all();
        }
    };
    // Opened once around both threads because stdout belongs to the whole process, and closed only
    // after both have finished printing.
    testing::internal::CaptureStdout();
    std::thread first(run, 0);
    std::thread second(run, 1);
    // Both joins have to come before the results are read, and before the locals that run holds by
    // reference go out of scope.
    first.join();
    second.join();
    testing::internal::GetCapturedStdout();

    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(setResults[k], 1) << k;
        for (int r = 0; r < rounds; ++r) {
            const Results& got = seen[k][r];
            EXPECT_EQ(got.x, alone[k].x) << "thread " << k << ", round " << r;
            EXPECT_EQ(got.y, alone[k].y) << "thread " << k << ", round " << r;
            EXPECT_EQ(got.lat, alone[k].lat) << "thread " << k << ", round " << r;
            EXPECT_EQ(got.lon, alone[k].lon) << "thread " << k << ", round " << r;
        }
    }
    // The test's own thread keeps the setting it made last.
    Results mine;
    // No new setting is made here: this thread last set projection 1, before the others started,
    // and what they set since must not have replaced it.
    convert(mine);
    EXPECT_EQ(mine.x, alone[1].x);
    EXPECT_EQ(mine.lat, alone[1].lat);
}

} // namespace
