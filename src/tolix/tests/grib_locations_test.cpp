// Locations of a grid described by a GRIB grid definition: X and Y are the
// longitudes and latitudes of the stored window of the GRIB grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gds_builder.h"
#include "testing/test_support.h"
#include "tolix/grib_grid.h"
#include "tolix/virtual_variables.h"
#include "variable_test_scheme.h"

namespace {

struct Window {
    const char* name;
    int32_t sampling[13]; // start, stop, step in X and Y, sizes out and in, flips, wrap
    // Expected longitudes of output row 0 and latitudes of output column 0.
    std::vector<float> firstRowLon;
    std::vector<float> firstColumnLat;
};

class GribLocations : public testing::TestWithParam<Window> {};

TEST_P(GribLocations, AreTheSampledNodesOfTheDefinition) {
    const Window& window = GetParam();
    const GdsBuilder gds = globalGds();
    const int32_t nx = window.sampling[6];
    const int32_t ny = window.sampling[7];
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("grib.nc"), nx, ny, gds.size());
    auto* block = scheme.Define<TXByteVar_c>("GribGDS", NC_BYTE, {scheme.extraDimension});
    const float height = 500.0f;
    ASSERT_EQ(scheme.SetAttribute("GribGDS", "SamplingInfo", NC_INT, 13, window.sampling), 1);
    ASSERT_EQ(scheme.SetAttribute("GribGDS", "LevelHeight", NC_FLOAT, 1, &height), 1);
    TXVirtualScalar_c* axes[2] = {};
    const char* names[2] = {"X-Loc", "Y-Loc"};
    for (int a = 0; a < 2; ++a) {
        axes[a] = scheme.Define<TXVirtualScalar_c>(names[a], NC_FLOAT,
                                                   {scheme.GetYDimID(), scheme.GetXDimID()});
        axes[a]->SetKind(1);
    }
    scheme.SetXLoc(axes[0]->GetVarID());
    scheme.SetYLoc(axes[1]->GetVarID());
    scheme.SetGribGDSVar(block->GetVarID());
    scheme.EndDefine();
    ASSERT_EQ(block->WriteData(0, scheme.ncid, 0, -1, 0, 0, 0, 0, 0, 0, gds.data()), 1);
    scheme.StartFrame(0);

    // What the GRIB helpers give for the definition and the window.
    std::vector<float> lon(36), lat(36), expectX(static_cast<size_t>(nx * ny)),
        expectY(expectX.size());
    ASSERT_EQ(ComputeXYGrid(gds.data(), gds.size(), lon.data(), lat.data(), 36, 0), 1);
    const int32_t* s = window.sampling;
    ASSERT_EQ(SubSample(s[0], s[1], s[2], s[3], s[4], s[5], nx, ny, s[8], s[9], lon.data(),
                        expectX.data(), s[10], s[11], s[12]),
              nx * ny);
    AdjustLonDiscontinuity(nx, ny, expectX.data());
    ASSERT_EQ(SubSample(s[0], s[1], s[2], s[3], s[4], s[5], nx, ny, s[8], s[9], lat.data(),
                        expectY.data(), s[10], s[11], s[12]),
              nx * ny);

    std::vector<float> x(expectX.size() + 1, -1.0f), y(expectY.size() + 1, -1.0f);
    ASSERT_EQ(axes[0]->GetValues(0, -1, 0, -1, 0, -1, 0, 0, x.data()), 1) << scheme.LastError();
    ASSERT_EQ(axes[1]->GetValues(0, -1, 0, -1, 0, -1, 0, 0, y.data()), 1) << scheme.LastError();
    for (size_t i = 0; i < expectX.size(); ++i) {
        EXPECT_FLOAT_EQ(x[i], expectX[i]) << i;
        EXPECT_FLOAT_EQ(y[i], expectY[i]) << i;
    }
    EXPECT_EQ(x.back(), -1.0f); // exactly the window's points
    for (size_t i = 0; i < window.firstRowLon.size(); ++i)
        EXPECT_NEAR(x[i], window.firstRowLon[i], 1e-3) << window.name << " column " << i;
    for (size_t j = 0; j < window.firstColumnLat.size(); ++j)
        EXPECT_NEAR(y[j * static_cast<size_t>(nx)], window.firstColumnLat[j], 1e-3)
            << window.name << " row " << j;

    // A block inside the window: one row, two columns.
    float part[2] = {};
    ASSERT_EQ(axes[0]->GetValues(0, -1, 1, 2, 1, 1, 0, 0, 0, 0, part), 1);
    EXPECT_FLOAT_EQ(part[0], expectX[static_cast<size_t>(nx) + 1]);
    EXPECT_FLOAT_EQ(part[1], expectX[static_cast<size_t>(nx) + 2]);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, GribLocations,
    testing::Values(
        Window{"inside", {2, 5, 1, 0, 2, 2, 4, 2, 12, 3, 0, 0, 0}, {60, 90, 120, 150}, {60, 0}},
        Window{"flipped", {2, 5, 1, 0, 2, 2, 4, 2, 12, 3, 1, 1, 0}, {150, 120, 90, 60}, {0, 60}},
        // Across the start of the grid: 300, 330, 0, 30 mended to -60, -30, 0, 30.
        Window{"wrapped", {10, 1, 1, 0, 1, 1, 4, 2, 12, 3, 0, 0, 1}, {-60, -30, 0, 30}, {60, 30}}),
    [](const testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

// Defines X locations that come from the GRIB grid definition `gds`, sampled as `sampling`
// says, and starts the first frame: the locations' variable, nullptr when the definition could
// not be written.
TXVirtualScalar_c* DefineGribXLocations(VariableTestScheme& scheme, const GdsBuilder& gds,
                                        const int32_t (&sampling)[13]) {
    auto* block = scheme.Define<TXByteVar_c>("GribGDS", NC_BYTE, {scheme.extraDimension});
    if (scheme.SetAttribute("GribGDS", "SamplingInfo", NC_INT, 13, sampling) != 1)
        return nullptr;
    auto* x = scheme.Define<TXVirtualScalar_c>("X-Loc", NC_FLOAT,
                                               {scheme.GetYDimID(), scheme.GetXDimID()});
    x->SetKind(1);
    scheme.SetXLoc(x->GetVarID());
    scheme.SetGribGDSVar(block->GetVarID());
    scheme.EndDefine();
    if (block->WriteData(0, scheme.ncid, 0, -1, 0, 0, 0, 0, 0, 0, gds.data()) != 1)
        return nullptr;
    scheme.StartFrame(0);
    return x;
}

TEST(GribLocationsRefused, DefinitionThatDoesNotDecode) {
    quor_test::ScratchDir dir;
    GdsBuilder gds(9, 32); // no grid type 9
    VariableTestScheme scheme(dir.file("bad.nc"), 2, 2, gds.size());
    const int32_t sampling[13] = {0, 1, 1, 0, 1, 1, 2, 2, 4, 4, 0, 0, 0};
    TXVirtualScalar_c* x = DefineGribXLocations(scheme, gds, sampling);
    ASSERT_NE(x, nullptr);
    float out[4] = {};
    EXPECT_EQ(x->GetValues(0, -1, 0, -1, 0, -1, 0, 0, out), -1);
    EXPECT_EQ(scheme.LastError(), "Unable to Compute GDS XY Grid");
}

TEST(GribLocationsRefused, SamplingThatDisagreesWithTheGrid) {
    // The sampling information says 4 x 2 points, the grid holds 3 x 2: a
    // caller's buffer sized from the grid cannot take the window.
    const GdsBuilder gds = globalGds();
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("other.nc"), 3, 2, gds.size());
    const int32_t sampling[13] = {2, 5, 1, 0, 2, 2, 4, 2, 12, 3, 0, 0, 0};
    TXVirtualScalar_c* x = DefineGribXLocations(scheme, gds, sampling);
    ASSERT_NE(x, nullptr);
    int32_t nx = 0, ny = 0, nz = 0;
    scheme.GetNumPoints(&nx, &ny, &nz);
    ASSERT_EQ(nx * ny, 6);
    auto out = std::make_unique<float[]>(6);
    EXPECT_EQ(x->GetValues(0, -1, 0, -1, 0, -1, 0, 0, out.get()), -1);
    EXPECT_EQ(scheme.LastError(),
              "GribGDS sampling of 4 x 2 points does not match the grid (3 x 2)");
    float max = 0, min = 0;
    EXPECT_EQ(x->GetGlobalMaxMin(&max, &min), -1);
}

TEST(GribLocationsRefused, ExtremesOverMorePointsThanMemoryHoldsNameTheirBytes) {
    // Point counts of frame 0 as a damaged header gives them: the extremes of
    // the grid's longitudes are not computed, and the message gives the bytes
    // the grid's values would take, however large.
    struct Case {
        int32_t nx, ny;
        const char* message;
    };
    const Case cases[] = {
        {65536, 65536, "Alloc Failed (nbytes 17179869184)"},
        {1635018066, 1701015410, "Alloc Failed (nbytes over 9223372036854775807)"},
        {INT32_MAX, INT32_MAX, "Alloc Failed (nbytes over 9223372036854775807)"},
    };
    const GdsBuilder gds = globalGds();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny));
        quor_test::ScratchDir dir;
        VariableTestScheme scheme(dir.file("huge.nc"), 4, 2, gds.size());
        const int32_t sampling[13] = {2, 5, 1, 0, 2, 2, 4, 2, 12, 3, 0, 0, 0};
        TXVirtualScalar_c* x = DefineGribXLocations(scheme, gds, sampling);
        ASSERT_NE(x, nullptr);
        scheme.SetFramePoints(c.nx, c.ny);
        float max = 0, min = 0;
        EXPECT_EQ(x->GetGlobalMaxMin(&max, &min), -1);
        EXPECT_EQ(scheme.LastError(), c.message);
    }
}

} // namespace
