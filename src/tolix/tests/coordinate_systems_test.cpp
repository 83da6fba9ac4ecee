// The named coordinate systems and kinds of locations of the flat interface, reached through the
// C++ umbrella header: each name is the number the library takes for that system or kind, as the
// files it writes show to ncdump.
#include <gtest/gtest.h>

#include <string>

#include "flat_functions_fixture.h"
#include "tolix/tolix.h"

namespace {

struct CoordinateNames : FlatFunctionsFixture {
    // A grid of a new data file, in define mode.
    int createGrid(const std::string& name, int* file) {
        *file = createFile(name);
        int grid = -7;
        EXPECT_EQ(mCreateGrid2(*file, "Air", nullptr, "Atmosphere", 3, 2, 2, "src", "mdl", &grid),
                  1)
            << error();
        return grid;
    }
};

TEST_F(CoordinateNames, EachSystemIsTheOneItNames) {
    const struct {
        int system;
        const char* stored;
        const char* axisUnits;
    } cases[] = {
        {TX_STANDARD_CARTESIAN, "Standard Cartesian", "meters"},
        {TX_GLOBAL_SPHERICAL, "Global Spherical", "global degrees"},
        {TX_REGISTERED_CARTESIAN, "Registered Cartesian", "meters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string name = "system" + std::to_string(c.system);
        int file = -1;
        const int grid = createGrid(name, &file);
        ASSERT_EQ(mConfigureLocations(grid, TX_FIXED_LOCATIONS, c.system, "meters"), 1) << error();
        EXPECT_EQ(mGetCoordSystem(grid), c.system);
        ASSERT_EQ(mEndDefineMode(grid), 1) << error();
        mCloseDataFile(file);
        const std::string header = ncdumpHeader(path(name + ".TLX"));
        EXPECT_NE(header.find(std::string(":CoordSystem = \"") + c.stored), std::string::npos)
            << header;
        const std::string base = ncdumpHeader(path(name + ".1.1"));
        EXPECT_NE(base.find(std::string("X-Loc:units = \"") + c.axisUnits), std::string::npos)
            << base;
    }

    // An anchored grid answers the registered system; a number between the names is none.
    int file = -1;
    const int anchored = createGrid("anchored", &file);
    ASSERT_EQ(mSetCoordSystem(anchored, TX_STANDARD_CARTESIAN, "meters"), 1) << error();
    ASSERT_EQ(mSetCartesianAnchor(anchored, -3.2, 55.9, 0.0), 1) << error();
    EXPECT_EQ(mGetCoordSystem(anchored), TX_REGISTERED_CARTESIAN);
    for (const int none : {0, 3}) {
        EXPECT_EQ(mConfigureLocations(anchored, TX_FIXED_LOCATIONS, none, "meters"), -1);
        EXPECT_NE(error().find("Invalid Parameter - CoordSystem " + std::to_string(none)),
                  std::string::npos)
            << error();
    }
}

TEST_F(CoordinateNames, EachKindOfLocationsVariesWithTheFramesItNames) {
    const struct {
        int kind;
        const char* what;
        bool acrossPerFrame;
        bool upPerFrame;
    } cases[] = {
        {TX_FIXED_LOCATIONS, "fixed", false, false},
        {TX_LOCATIONS_PER_FRAME, "per frame", true, true},
        {TX_HEIGHTS_PER_FRAME, "heights per frame", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "kind" + std::to_string(c.kind);
        int file = -1;
        const int grid = createGrid(name, &file);
        ASSERT_EQ(mConfigureLocations(grid, c.kind, TX_STANDARD_CARTESIAN, "meters"), 1) << error();
        ASSERT_EQ(mEndDefineMode(grid), 1) << error();
        mCloseDataFile(file);
        const std::string header = ncdumpHeader(path(name + ".TLX"));
        EXPECT_NE(header.find(":TimeVarLocFlag = " + std::to_string(c.kind) + "s"),
                  std::string::npos)
            << header;
        // A location variable that varies with the frames has the frame dimension first.
        const std::string base = ncdumpHeader(path(name + ".1.1"));
        for (const auto& [variable, perFrame] :
             {std::pair{"X-Loc", c.acrossPerFrame}, std::pair{"Y-Loc", c.acrossPerFrame},
              std::pair{"Z-Loc", c.upPerFrame}}) {
            const std::string declared = std::string("float ") + variable + "(FrameNumber,";
            EXPECT_EQ(base.find(declared) != std::string::npos, perFrame) << variable << "\n"
                                                                          << base;
        }
    }
}

} // namespace
