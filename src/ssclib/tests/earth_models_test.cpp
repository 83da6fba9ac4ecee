#include <gtest/gtest.h>

#include <numbers>

#include "ssclib/earth_models.h"

namespace {

// The installed headers write pi out for programs built as C++17: it is the standard library's.
static_assert(kPi == std::numbers::pi);

// Each figure keeps the numbers its computation is defined with, to the last bit: a change
// would move every point placed with it.
TEST(EarthModels, EachFigureKeepsItsDefiningNumbers) {
    EXPECT_EQ(kEarthMeanRadius, 6371000.0);
    EXPECT_EQ(static_cast<float>(kEarthMeanRadius), 6.371e6f);
    EXPECT_EQ(kWgs84SemiMajorAxis, 6378137.0);
    EXPECT_EQ(kMapEllipsoidEccentricitySquared, 0.0066943844420426415);
    EXPECT_EQ(kLambertMapEccentricitySquared, 0.006694384999587949);
    EXPECT_EQ(kRadiansPerQuadrantMetre, 1.5707963267948966e-7);
    EXPECT_EQ(kQuadrantMetresPerRadian, 6366197.7236758135);
}

} // namespace
