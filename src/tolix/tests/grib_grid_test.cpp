// GRIB grid definitions: the sampling record, node positions of the GDS grid
// types (checked against PROJ's cs2cs), bounds of the decoder, sampling
// windows and longitude jumps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cs2cs_reference.h"
#include "gds_builder.h"
#include "tolix/grib_grid.h"
#include "tolix/map_projection.h"

namespace {

// A type 0 section of 4 by 3 nodes, angles in thousandths of a degree: first node 60 N 10 W, last
// node 57 N 2.5 W, steps of 2.5 and 1.5. The corners agree with each other for scan 0 (60 - 2 *
// 1.5 = 57). Other scan values leave them as they are, so the tests also show that nodes are
// stepped from the first one.
GdsBuilder latLonGds(int scan) {
    GdsBuilder gds(0, 32);
    gds.unsigned16(7, 4).unsigned16(9, 3);
    gds.signed24(11, 60000).signed24(14, -10000);
    gds.signed24(18, 57000).signed24(21, -2500);
    gds.signed16(24, 2500).signed16(26, 1500).octet(28, scan);
    return gds;
}

// NCEP-like Lambert grid; the first longitude and the reference longitude
// given as GRIB writers do, in either -180..180 or 0..360.
GdsBuilder lambertGds(int firstLon, int referenceLon, int centreFlag) {
    GdsBuilder gds(3, 42);
    gds.unsigned16(7, 5).unsigned16(9, 4);
    gds.signed24(11, 12190).signed24(14, firstLon);
    // Orientation longitude, then the two grid lengths in metres. They are equal here, so a swap
    // of Dx and Dy would go unnoticed on this grid; the polar and Mercator builders use unequal
    // lengths.
    gds.signed24(18, referenceLon).signed24(21, 81271).signed24(24, 81271);
    gds.octet(27, centreFlag);
    // The two true latitudes, 25 and 50 degrees. The second one ends at octet 34, so that is the
    // least length the section can declare and still hold its fields.
    gds.signed24(29, 25000).signed24(32, 50000);
    return gds;
}

// A type 5 section of 4 by 3 nodes, 190.5 km apart along a row and 150 km between rows. centreFlag
// fills octet 27: 0 puts the projection on the north pole, 0x80 on the south pole.
GdsBuilder polarGds(int firstLat, int firstLon, int referenceLon, int centreFlag) {
    GdsBuilder gds(5, 32);
    gds.unsigned16(7, 4).unsigned16(9, 3);
    gds.signed24(11, firstLat).signed24(14, firstLon);
    gds.signed24(18, referenceLon).signed24(21, 190500).signed24(24, 150000);
    gds.octet(27, centreFlag);
    return gds;
}

// A type 1 section of 4 by 3 nodes starting at 10 S 100 E, true at latitude 20, with lengths of 50
// and 60 km. The last node's octets, 18 to 23, stay zero: the expected nodes follow from the first
// node and the lengths.
GdsBuilder mercatorGds() {
    GdsBuilder gds(1, 42);
    gds.unsigned16(7, 4).unsigned16(9, 3);
    gds.signed24(11, -10000).signed24(14, 100000);
    gds.signed24(24, 20000);
    gds.signed24(29, 50000).signed24(32, 60000);
    return gds;
}

// A type 4 section of four rows starting at 60 S on the Greenwich meridian. The column count is a
// parameter because 65535, all sixteen bits set, marks a thinned grid.
GdsBuilder gaussianGds(int nx) {
    GdsBuilder gds(4, 32);
    gds.unsigned16(7, nx).unsigned16(9, 4);
    gds.signed24(11, -60000).signed24(14, 0);
    // Octets 26 and 27 hold a count of circles here, where the latitude/longitude section has its
    // second increment; hence the unsigned form and a plain 3 instead of thousandths of a degree.
    gds.signed16(24, 30000).unsigned16(26, 3);
    return gds;
}

// Outcome of one decoder call: its return value, the nodes row by row, and what it wrote to each
// standard stream.
struct Grid {
    int result = 0;
    std::vector<float> lon;
    std::vector<float> lat;
    std::string out;
    std::string err;
};

// Runs the counted form of the decoder with room for exactly the given number of nodes. Both
// streams are captured for the length of the call, and gtest allows one capture per stream at a
// time, so a caller must not have its own capture open.
Grid computeGrid(const GdsBuilder& gds, int32_t points, int verbosity = 0) {
    Grid grid;
    // No longitude or latitude can be -12345, so a node the decoder skipped fails its comparison
    // instead of passing as zero.
    grid.lon.assign(static_cast<size_t>(points), -12345.0f);
    grid.lat.assign(static_cast<size_t>(points), -12345.0f);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    grid.result =
        ComputeXYGrid(gds.data(), gds.size(), grid.lon.data(), grid.lat.data(), points, verbosity);
    grid.err = testing::internal::GetCapturedStderr();
    grid.out = testing::internal::GetCapturedStdout();
    return grid;
}

// Points and plane coordinates go to cs2cs with 12 significant digits.
constexpr int gridCs2csDigits = 12;

// Same radius as in the projection strings of the cases, so that cs2cs does pure projection
// between the two, with no change of ellipsoid mixed in.
const std::string gridLatLongSphere = "+proj=longlat +R=6371000";

// The nodes PROJ gives for a grid of nx by ny points spaced dx, dy metres
// from the first point (lon0, lat0): the first point projected, the plane
// coordinates stepped, and each node brought back.
std::vector<std::pair<double, double>> projGrid(const std::string& proj, double lon0, double lat0,
                                                int nx, int ny, double dx, double dy) {
    // The stepping starts from the projected first node, so where a projection places its plane
    // origin does not matter: the same offset goes in here and comes out in the inverse step.
    const auto first = cs2cs(gridLatLongSphere, proj, {{lon0, lat0}}, gridCs2csDigits);
    std::vector<std::pair<double, double>> plane;
    // Columns run fastest, the order in which the decoder fills its arrays; the comparison pairs
    // nodes by index alone.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            plane.emplace_back(first.at(0).first + i * dx, first.at(0).second + j * dy);
    return cs2cs(proj, gridLatLongSphere, plane, gridCs2csDigits);
}

// The grid's nodes agree with PROJ's within 1e-4 degrees (about 11 m; the
// largest difference seen is 1.4e-5): the plane axes are single-precision
// values of millions of metres stepped from the first node.
void expectGridMatches(const Grid& grid, const std::vector<std::pair<double, double>>& reference) {
    // A failed ASSERT leaves this helper but not the calling test, so later cases of a loop still
    // run. The size check must come before the loop, which indexes both grids by the reference's
    // count.
    ASSERT_EQ(grid.result, 1) << grid.err;
    ASSERT_EQ(reference.size(), grid.lon.size());
    for (size_t k = 0; k < reference.size(); ++k) {
        EXPECT_NEAR(grid.lon[k], reference[k].first, 1e-4) << "node " << k;
        EXPECT_NEAR(grid.lat[k], reference[k].second, 1e-4) << "node " << k;
    }
}

TEST(GribGrid, SamplingRecordStartsUnsetAndCopiesItsOwnBlock) {
    TX_GDS_c unset;
    EXPECT_EQ(unset.XStart, -1);
    EXPECT_EQ(unset.NYIn, -1);
    EXPECT_EQ(unset.Wrap, -1);
    EXPECT_EQ(unset.GetGDSLength(), 0);
    EXPECT_EQ(unset.GetGDS(), nullptr);
    EXPECT_FLOAT_EQ(unset.LevelHeight, -999.99f);

    std::vector<unsigned char> block = {1, 2, 3, 4, 5};
    // The first ten numbers differ so that a constructor argument stored in the wrong field shows
    // up: XStart is the first, YStep the sixth, NYIn the tenth. Then come the block's length and
    // address, the level height, and the flip and wrap flags.
    auto record =
        std::make_unique<TX_GDS_c>(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 5, block.data(), 850.0f, 1, 0, 1);
    block.assign(block.size(), 0); // the record keeps its own copy
    ASSERT_NE(record->GetGDS(), nullptr);
    EXPECT_EQ(record->GetGDS()[4], 5);

    TX_GDS_c copy(*record);
    TX_GDS_c assigned;
    assigned = *record;
    record.reset(); // the copies outlive the original's block
    for (const TX_GDS_c* r : {&copy, &assigned}) {
        EXPECT_EQ(r->XStart, 1);
        EXPECT_EQ(r->YStep, 6);
        EXPECT_EQ(r->NYIn, 10);
        EXPECT_EQ(r->GetGDSLength(), 5);
        EXPECT_EQ(r->GetGDS()[0], 1);
        EXPECT_EQ(r->GetGDS()[4], 5);
        EXPECT_FLOAT_EQ(r->LevelHeight, 850.0f);
        EXPECT_EQ(r->FlipX, 1);
        EXPECT_EQ(r->FlipY, 0);
        EXPECT_EQ(r->Wrap, 1);
    }
    // Equal contents are not enough: each record must own a separate block, or destroying one
    // would leave the other with a dangling pointer.
    EXPECT_NE(copy.GetGDS(), assigned.GetGDS());
    const TX_GDS_c& same = assigned; // assigned itself, through a second name
    // An assignment that released its old block before copying would lose the bytes here, since
    // source and target are the same record.
    assigned = same;
    EXPECT_EQ(assigned.GetGDS()[2], 3);

    // A length of zero drops the block even though the pointer given is not null, and pointer and
    // length are cleared together.
    EXPECT_EQ(copy.SetGDS(0, block.data()), 1);
    EXPECT_EQ(copy.GetGDS(), nullptr);
    EXPECT_EQ(copy.GetGDSLength(), 0);
    copy.Init();
    EXPECT_EQ(copy.XStart, -1);
}

TEST(GribGrid, LatLonGridFollowsTheScanningMode) {
    struct Case {
        int scan;
        std::vector<float> lons;
        std::vector<float> lats;
    };
    // Bit 0x40 makes rows run north and bit 0x80 makes columns run west. With 0xc0 both hold: the
    // last column is -10 - 3 * 2.5 = -17.5 and the last row 60 + 2 * 1.5 = 63.
    const Case cases[] = {
        // j runs south by default: the first point is the north-west corner.
        {0, {-10, -7.5f, -5, -2.5f}, {60, 58.5f, 57}},
        {0x40, {-10, -7.5f, -5, -2.5f}, {60, 61.5f, 63}},
        {0xc0, {-10, -12.5f, -15, -17.5f}, {60, 61.5f, 63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scan);
        const Grid grid = computeGrid(latLonGds(c.scan), 12);
        ASSERT_EQ(grid.result, 1);
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_FLOAT_EQ(grid.lon[j * 4 + i], c.lons[i]);
                EXPECT_FLOAT_EQ(grid.lat[j * 4 + i], c.lats[j]);
            }
        }
    }
}

TEST(GribGrid, VerboseDecodingPrintsTheDefinition) {
    // Verbosity 2 is the level at which the definition is printed; the call with 1 further down
    // pins the threshold from below. Dy is printed with its sign, negative because scan 0 runs
    // south.
    const Grid latLon = computeGrid(latLonGds(0), 12, 2);
    EXPECT_NE(latLon.out.find("Projection LatLon: Dx:2.500000 Dy:-1.500000  NX:4 NY:3  Scan:0\n"
                              "           LatSW:60.000000 LonSW:-10.000000  Lat2:57.000000  "
                              "Lon2:-2.500000\n"),
              std::string::npos)
        << latLon.out;
    const Grid quiet = computeGrid(latLonGds(0), 12, 1);
    EXPECT_EQ(quiet.out.find("Projection LatLon"), std::string::npos);

    // The reference longitude is given as 265 and must be printed as -95, so the text also shows
    // the reduction to -180..180.
    const Grid lambert = computeGrid(lambertGds(-133459, 265000, 0), 20, 2);
    EXPECT_NE(lambert.out.find("mapproj: NX:5 NY:4  LatSW:12.190000 LonSW:-133.459000 "
                               "Long:-95.000000\n"
                               "mapproj: Dx:81271.000000 Dy:81271.000000 LatTrue0:25.000000 "
                               "LatTrue1:50.000000\n"),
              std::string::npos)
        << lambert.out;
}

TEST(GribGrid, ProjectedGridsAgreeWithProj) {
    struct Case {
        const char* name;
        GdsBuilder gds;
        std::string proj;
        double lon0;
        double lat0;
        int nx;
        int ny;
        double dx;
        double dy;
    };
    // Each section is paired with the PROJ string and the first node, spacing and size that
    // describe the same grid. These are written out by hand, not read from the section, so an
    // error in decoding a field cannot cancel itself out.
    const Case cases[] = {
        {"Lambert", lambertGds(-133459, 265000, 0),
         "+proj=lcc +lat_0=90 +lat_1=25 +lat_2=50 +lon_0=-95 +R=6371000", -133.459, 12.19, 5, 4,
         81271, 81271},
        // A first longitude written in 0..360 is the same place.
        {"Lambert, longitudes in 0..360", lambertGds(226541, 265000, 0),
         "+proj=lcc +lat_0=90 +lat_1=25 +lat_2=50 +lon_0=-95 +R=6371000", -133.459, 12.19, 5, 4,
         81271, 81271},
        {"polar stereographic north", polarGds(10000, -139475, -105000, 0),
         "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 +R=6371000", -139.475, 10, 4, 3, 190500,
         150000},
        // A south-pole grid's lengths are true at 60 degrees south.
        {"polar stereographic south", polarGds(-40000, 20000, 0, 0x80),
         "+proj=stere +lat_0=-90 +lat_ts=-60 +lon_0=0 +R=6371000", 20, -40, 4, 3, 190500, 150000},
        {"Mercator", mercatorGds(), "+proj=merc +lat_ts=20 +lon_0=0 +R=6371000", 100, -10, 4, 3,
         50000, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The room is exactly nx * ny, so the decoder must accept a grid that just fits.
        const Grid grid = computeGrid(c.gds, c.nx * c.ny);
        expectGridMatches(grid, projGrid(c.proj, c.lon0, c.lat0, c.nx, c.ny, c.dx, c.dy));
    }
}

TEST(GribGrid, GaussianGrids) {
    const Grid grid = computeGrid(gaussianGds(8), 32);
    ASSERT_EQ(grid.result, 1);
    EXPECT_NE(grid.out.find("NumCircles: 3  - would suggest Dy: 45.000000  -- Dx:30.000000\n"),
              std::string::npos)
        << grid.out;
    // Longitudes are stepped without folding at 180: column 7 lies at 7 * 30 = 210. Rows run north
    // by the same 30 degrees, not by the 45 the message suggests: index 8 starts row 1 at -30, and
    // index 31 is in row 3 at -60 + 90 = 30.
    EXPECT_FLOAT_EQ(grid.lon[7], 210);
    EXPECT_FLOAT_EQ(grid.lat[8], -30);
    EXPECT_FLOAT_EQ(grid.lat[31], 30);

    // The thinned marker has to be recognised before the size is checked; taken as a real column
    // count it would give the message about room instead.
    const Grid thinned = computeGrid(gaussianGds(65535), 32);
    EXPECT_EQ(thinned.result, -1);
    EXPECT_EQ(thinned.err, "Thinned Gaussian not supported");
}

// Sections that would make the decoder read past the bytes given, or write
// past the room given, are refused before anything is read or written.
TEST(GribGrid, MalformedSectionsAreRefused) {
    const std::string invalid = "GDS in grib file not valid, unable to compute Grid locations";
    struct Case {
        const char* name;
        GdsBuilder gds;
        int32_t length; // bytes handed over
        int32_t points; // room of the outputs
        std::string err;
    };
    GdsBuilder shortLambert = lambertGds(-133459, 265000, 0);
    shortLambert.unsigned24(1, 30); // declares fewer octets than its fields take
    // 65000 * 65000 is 4,225,000,000, which does not fit a signed 32-bit integer and would wrap to
    // a negative number that looks smaller than any room. The node count therefore needs a wider
    // type.
    GdsBuilder bigLatLon = latLonGds(0);
    bigLatLon.unsigned16(7, 65000).unsigned16(9, 65000);
    // The byte cases sit near their limits: 5 bytes stop just before the type in octet 6, and 34
    // bytes hold all the Lambert fields but not the 42 octets declared. The room of 11 is one
    // short of 4 * 3.
    const Case cases[] = {
        {"no type octet", latLonGds(0), 5, 12, invalid},
        {"section longer than the bytes", lambertGds(-133459, 265000, 0), 34, 20, invalid},
        {"fields past the section's end", shortLambert, 42, 20, invalid},
        {"unknown type", GdsBuilder(2, 32), 32, 12, "MapProjection 2 not recognized"},
        {"more nodes than room", latLonGds(0), 32, 11,
         "GDS grid of 4 x 3 points does not fit the 11 values given\n"},
        {"huge grid", bigLatLon, 32, 12,
         "GDS grid of 65000 x 65000 points does not fit the 12 values given\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> lon(static_cast<size_t>(c.points), 7.0f);
        std::vector<float> lat(static_cast<size_t>(c.points), 7.0f);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ComputeXYGrid(c.gds.data(), c.length, lon.data(), lat.data(), c.points, 0), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // Refusal must come before the first write, so the outputs still hold their filler.
        for (int32_t k = 0; k < c.points; ++k) {
            EXPECT_EQ(lon[k], 7.0f);
            EXPECT_EQ(lat[k], 7.0f);
        }
    }

    float out[4];
    testing::internal::CaptureStderr();
    // A null section is refused by both forms, the one without counts and the one with them, with
    // the same message.
    EXPECT_EQ(ComputeXYGrid(nullptr, out, out, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), invalid);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ComputeXYGrid(nullptr, 32, out, out, 4, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), invalid);
}

// Without a byte count the section's own length bounds the decoder.
TEST(GribGrid, SectionLengthBoundsTheUncountedForm) {
    const GdsBuilder gds = latLonGds(0);
    std::vector<float> lon(12);
    std::vector<float> lat(12);
    testing::internal::CaptureStdout();
    // This form is not told the room of the outputs either, so the caller must size them for the
    // whole grid, 12 nodes here. Index 11 is column 3 of row 2, the section's last node.
    EXPECT_EQ(ComputeXYGrid(gds.data(), lon.data(), lat.data(), 0), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(lon[11], -2.5f);
    EXPECT_FLOAT_EQ(lat[11], 57);

    GdsBuilder truncated = latLonGds(0);
    // All 32 bytes are still in memory, but the declared 20 end before the grid's increments and
    // scanning mode, so the declaration alone must cause the refusal.
    truncated.unsigned24(1, 20);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ComputeXYGrid(truncated.data(), lon.data(), lat.data(), 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not valid"), std::string::npos);
}

// A source grid whose values tell their column (ones) and row (thousands).
std::vector<float> numberedGrid(int nx, int ny) {
    // Row 2, column 3 becomes 2003, so an expected list shows directly which source cells were
    // taken and in what order.
    std::vector<float> grid;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            grid.push_back(static_cast<float>(1000 * j + i));
    return grid;
}

TEST(GribGrid, SubSampleCutsWindows) {
    struct Case {
        const char* name;
        int32_t xStart, xStop, xStep, yStart, yStop, yStep, nxOut, nyOut;
        int flipX, flipY, wrap;
        std::vector<float> expected;
    };
    // Stops are inclusive: columns 1 to 5 by 2 give 1, 3 and 5, hence nxOut 3. A flip picks the
    // same cells and reverses their order in the output. In the wrapped case rows 3 to 1 of a
    // four-row grid are 3, 0 and 1.
    const Case cases[] = {
        {"every other column and row",
         1,
         5,
         2,
         0,
         2,
         2,
         3,
         2,
         0,
         0,
         0,
         {1, 3, 5, 2001, 2003, 2005}},
        {"rows reversed", 1, 5, 2, 0, 2, 2, 3, 2, 0, 1, 0, {2001, 2003, 2005, 1, 3, 5}},
        {"columns reversed", 1, 5, 2, 0, 2, 2, 3, 2, 1, 0, 0, {5, 3, 1, 2005, 2003, 2001}},
        {"both reversed", 1, 5, 2, 0, 2, 2, 3, 2, 1, 1, 0, {2005, 2003, 2001, 5, 3, 1}},
        {"rows wrapped past the last",
         0,
         1,
         1,
         3,
         1,
         1,
         2,
         3,
         0,
         0,
         1,
         {3000, 3001, 0, 1, 1000, 1001}},
    };
    const std::vector<float> src = numberedGrid(6, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> dst(c.expected.size(), -1.0f);
        testing::internal::CaptureStderr();
        // Success is reported as the number of values copied, not as 1.
        EXPECT_EQ(SubSample(c.xStart, c.xStop, c.xStep, c.yStart, c.yStop, c.yStep, c.nxOut,
                            c.nyOut, 6, 4, src.data(), dst.data(), c.flipX, c.flipY, c.wrap),
                  c.nxOut * c.nyOut);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(GribGrid, SubSampleWrapsAcrossTheGridsEnd) {
    const std::vector<float> src = numberedGrid(360, 2);
    std::vector<float> dst(21);
    // Columns 350 to 359 give ten values and 0 to 10 eleven more, 21 in all; dst[10] is the first
    // one after the wrap, from column 0.
    EXPECT_EQ(SubSample(350, 10, 1, 0, 0, 1, 21, 1, 360, 2, src.data(), dst.data(), 0, 0, 1), 21);
    for (int k = 0; k < 21; ++k)
        EXPECT_EQ(dst[k], static_cast<float>((350 + k) % 360)) << k;

    testing::internal::CaptureStderr();
    // The same window without the wrap flag is refused: a start beyond its stop is not wrapped
    // unasked.
    EXPECT_EQ(SubSample(350, 10, 1, 0, 0, 1, 21, 1, 360, 2, src.data(), dst.data(), 0, 0, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WrapGrid must be set to TRUE if XStart > XStop or YStart > YStop");
}

// An index that is still outside the grid after one wrap refuses the copy
// and leaves the destination as it was.
TEST(GribGrid, SubSampleRefusesIndexesOutsideTheGrid) {
    struct Case {
        const char* name;
        int32_t xStart, xStep, yStart, yStep, nxOut, nyOut, nxIn, nyIn;
    };
    // One wrap subtracts the grid's size once. Start 9 on width 5 becomes 4, which fits, but the
    // next column, 10, becomes 5 and does not. Likewise rows 3, 5 and 7 of a two-row grid: 3
    // becomes 1, while 5 becomes 3. The leading cells of such a window are valid, so the whole
    // range has to be checked before copying starts.
    const Case cases[] = {
        {"column past the end twice", 9, 1, 0, 1, 12, 1, 5, 1},
        {"start beyond twice the width", 11, 1, 0, 1, 1, 1, 5, 1},
        {"negative start", -1, 1, 0, 1, 2, 1, 5, 1},
        {"negative step", 2, -2, 0, 1, 3, 1, 5, 1},
        {"row past the end twice", 0, 1, 3, 2, 1, 3, 5, 2},
        {"empty source grid", 0, 1, 0, 1, 1, 1, 0, 0},
        {"negative output size", 0, 1, 0, 1, -1, 1, 5, 1},
    };
    const std::vector<float> src = numberedGrid(5, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> dst(16, -1.0f);
        testing::internal::CaptureStderr();
        // Wrapping is on and both stops are far beyond the starts, so the refusal comes from the
        // indexes or sizes and not from the order of start and stop.
        EXPECT_EQ(SubSample(c.xStart, 100, c.xStep, c.yStart, 100, c.yStep, c.nxOut, c.nyOut,
                            c.nxIn, c.nyIn, src.data(), dst.data(), 0, 0, 1),
                  -1);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(dst, std::vector<float>(16, -1.0f));
    }
}

TEST(GribGrid, SubSampleReportsAWindowLargerThanItsStop) {
    const std::vector<float> src = numberedGrid(6, 4);
    std::vector<float> dst(4);
    testing::internal::CaptureStderr();
    // The output size decides how much is copied: four columns are asked for although the stop is
    // 2. All four lie inside the source, so the copy is completed and returns 4, and the message
    // reports the last row and column against their stops.
    EXPECT_EQ(SubSample(0, 2, 1, 0, 0, 1, 4, 1, 6, 4, src.data(), dst.data(), 0, 0, 0), 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: SubSample broke 0 > 0  3 > 2\n");
    EXPECT_EQ(dst, (std::vector<float>{0, 1, 2, 3}));
}

TEST(GribGrid, FillArraySetsEveryValue) {
    std::vector<float> values(5, 0.0f);
    // Four of the five values are set; the fifth shows that the count is respected. A count of
    // zero and a null array must both be harmless.
    FillArray(4, values.data(), 850.5f);
    EXPECT_EQ(values, (std::vector<float>{850.5f, 850.5f, 850.5f, 850.5f, 0.0f}));
    FillArray(0, values.data(), 1.0f);
    FillArray(3, nullptr, 1.0f);
    EXPECT_EQ(values[0], 850.5f);
}

TEST(GribGrid, LongitudeJumpsAreMended) {
    struct Case {
        const char* name;
        int32_t nx, ny;
        std::vector<float> lon;
        std::vector<float> expected;
        std::string text;
    };
    // The Pacific case adds 360 to the negative values, so -180 becomes 180; the England case
    // subtracts 360 from those above 180, so 350 becomes -10. In the two-row case the first row
    // has no jump of its own, yet its -20 becomes 340, keeping the array on one range. Negative
    // values without a jump stay as they are and print nothing.
    const Case cases[] = {
        {"Pacific",
         4,
         1,
         {170, 175, -180, -175},
         {170, 175, 180, 185},
         " Grid Discontinuity:  Pacific Area Break: Adding 360 to all negative lons\n"},
        {"England",
         4,
         1,
         {350, 355, 0, 5},
         {-10, -5, 0, 5},
         " Grid Discontinuity:  England Area Break: Subtracting 360 from numbers > 180\n"},
        // A jump in any row mends the whole array.
        {"second row",
         2,
         2,
         {-20, -10, 175, -175},
         {340, 350, 175, 185},
         " Grid Discontinuity:  Pacific Area Break: Adding 360 to all negative lons\n"},
        {"no jump", 3, 1, {-10, 0, 10}, {-10, 0, 10}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> lon = c.lon;
        testing::internal::CaptureStdout();
        AdjustLonDiscontinuity(c.nx, c.ny, lon.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        EXPECT_EQ(lon, c.expected);
    }
}

} // namespace
