/*
 * Checks the grid adapter against three independent sources: the formulas the file was written
 * from, the data library's own reads and the netCDF library. Most cases write one grid, close it,
 * load it through the normal load request and then borrow containers from the adapter, releasing
 * each with the same arguments it was asked for with. The checks reach from coordinates, values
 * and extremes through reuse after purging, indexing, outline and bounds to damaged locations and
 * bad requests.
 */
#include "tolix_fixture.h"

#include "server/coordinate_systems.h"
#include "server/data_variables.h"
#include "server/server_errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

using adapter_test::AdapterTest;
using adapter_test::TolixWriter;
using namespace adapter_test;

// Keeps the writer and the base file's name after loading, so that a test can open the same files
// again by other means.
class TolixGridTest : public AdapterTest {
protected:
    // A data file of one grid, loaded.
    TolixGrid* LoadField(int coordSystem = 1, float xStart = 0.0f, float xStep = 1000.0f) {
        // The order matters: the base file's name is asked for while the scheme is open, and the
        // writer is closed before the load so that the adapter meets a finished file. The result
        // is null if the load fails or no grid named Field turns up.
        writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
        TXGrid* grid = writer_->Grid("Field", "Atmosphere", coordSystem, xStart, xStep);
        base_ = grid ? writer_->BaseFile(grid) : "";
        writer_->Close();
        if (!LoadTolix(writer_->Header()))
            return nullptr;
        return FindSet<TolixGrid>("Field");
    }

    // The library's own reads of the loaded grid, through a scheme object of
    // this test.
    struct LibraryGrid {
        // The data set is kept beside the scheme opened from it, so both stay usable as long as
        // the caller holds this object.
        std::unique_ptr<TXDataSet> set;
        TXScheme* scheme = nullptr;
    };
    // Opens the files a second time, apart from the adapter, so reading a frame here does not go
    // through the adapter's objects.
    LibraryGrid OpenWithLibrary() {
        LibraryGrid library;
        library.set = std::make_unique<TXDataSet>(writer_->Header().c_str(), 2);
        library.scheme = library.set->OpenScheme("Field", 0);
        EXPECT_NE(library.scheme, nullptr);
        return library;
    }

    std::unique_ptr<TolixWriter> writer_;
    std::string base_;
};

// Gives the adapter's own index of a scalar, which is not the variable id that the library uses
// for its reads.
int ScalarIndex(DataSet* set, const char* name) {
    return set->FindScalarIndex(name);
}

// Compares frame by frame with the library and with the written formulas, then checks the extremes
// over time. Comparing with both matters: the library and the adapter could agree on a value that
// was never written.
TEST_F(TolixGridTest, CoordinatesValuesAndExtremesEqualTheLibrarysReads) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    LibraryGrid library = OpenWithLibrary();
    ASSERT_NE(library.scheme, nullptr);
    const int temp = ScalarIndex(field, "Temp");
    const int tempId = library.scheme->GetVarID("Temp", ~0u);
    Coord_c* coord = field->GetCoordSystem();
    ASSERT_NE(coord, nullptr);

    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(field->GetNX(f), GX);
        EXPECT_EQ(field->GetNY(f), GY);
        EXPECT_EQ(field->GetNZ(f), GZ);
        DataContainXD_c* points = field->GetCoordinates(-1, f);
        ASSERT_NE(points, nullptr);
        ASSERT_NE(points->Points(), nullptr);
        EXPECT_EQ(points->ordering, DataOrderIJK);
        EXPECT_EQ(points->Count(), GN);
        std::vector<float> xyz(3 * GN);
        // Selects the frame on the library's side; the location and value reads below refer to it.
        library.scheme->ReadFrame(f, 2);
        ASSERT_EQ(library.scheme->GetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1);
        for (int p = 0; p < GN; ++p) {
            double cx = 0, cy = 0, cz = 0;
            // The adapter holds points already mapped into the display cube, while the library
            // gives them as stored. The stored ones go through the same mapping and are narrowed
            // to float before they are compared.
            coord->DataToCube(xyz[3 * p], xyz[3 * p + 1], xyz[3 * p + 2], cx, cy, cz);
            const DataPoint& got = points->Points()[p];
            ASSERT_FLOAT_EQ(got.x, static_cast<float>(cx)) << p;
            ASSERT_FLOAT_EQ(got.y, static_cast<float>(cy)) << p;
            ASSERT_FLOAT_EQ(got.z, static_cast<float>(cz)) << p;
        }
        field->ReleaseCoordinates(-1, f);

        DataContainXD_c* values = field->GetScalarData(temp, f);
        ASSERT_NE(values, nullptr);
        ASSERT_NE(values->Values(), nullptr);
        std::vector<float> expected(GN);
        ASSERT_EQ(library.scheme->GetVarAsScalar(tempId, 0, -9, 0, -9, 0, -9, expected.data()), 1);
        for (int p = 0; p < GN; ++p) {
            // Plain equality, not a tolerance: values are to arrive unchanged, unlike the mapped
            // coordinates above.
            ASSERT_EQ(values->Values()[p], expected[p]) << p;
            ASSERT_EQ(values->Values()[p], Temperature(f, p)) << p;
        }
        field->ReleaseScalarData(temp, f);
    }

    DataContainXD_c* max = nullptr;
    DataContainXD_c* min = nullptr;
    field->GetScalarMaxMinFields(temp, &max, &min);
    ASSERT_NE(max, nullptr);
    ASSERT_NE(min, nullptr);
    EXPECT_EQ(max->Count(), GN);
    // Temperature rises by 1.5 per frame, so each point's maximum comes from the last frame and
    // its minimum from the first. The maximum is looked up through GetMaxMinPointIndex and the
    // minimum directly by p, so the two only both pass if that index follows the stored order.
    for (int p = 0; p < GN; ++p) {
        EXPECT_EQ(max->Values()[field->GetMaxMinPointIndex(p % GX, p / GX % GY, p / (GX * GY))],
                  Temperature(kFrames - 1, p));
        EXPECT_EQ(min->Values()[p], Temperature(0, p));
    }
    field->ReleaseScalarMaxMinFields(temp);
    float high = 0, low = 0, libraryHigh = 0, libraryLow = 0;
    field->GetScalarGlobalMaxMin(temp, high, low);
    library.scheme->GetGlobalMaxMin(tempId, &libraryHigh, &libraryLow);
    EXPECT_EQ(high, libraryHigh);
    EXPECT_EQ(low, libraryLow);
    // 270 + 2 x 1.5 + 23 x 0.25 = 278.75.
    EXPECT_EQ(high, Temperature(kFrames - 1, GN - 1));

    // The wind's extremes are those of its magnitude.
    field->GetVectorMaxMinFields(0, &max, &min);
    ASSERT_NE(max, nullptr);
    for (int p = 0; p < GN; ++p) {
        // Starting from 0 is enough because a magnitude is not negative. For point 1 the frames
        // give about 1.80, 2 and 2.69, so the last one wins; for point 0 it is the first, with 2.
        float strongest = 0;
        for (int f = 0; f < kFrames; ++f)
            strongest = std::max(strongest, std::hypot(WindU(f, p), WindV(f, p)));
        EXPECT_FLOAT_EQ(max->Values()[p], strongest) << p;
    }
    field->ReleaseVectorMaxMinFields(0);
}

// Prints the adapter's values and those read by Python's netCDF4 as text, one line per frame, and
// compares the two. The script looks at the files beside the base file, orders them by their
// numeric ending so that 10 follows 9, and skips those that do not open or have no Temp by frame.
TEST_F(TolixGridTest, ValuesEqualWhatNetCDFReadsFromTheFiles) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    const int temp = ScalarIndex(field, "Temp");
    // The stream's default of six significant digits matches the script's %g, so equal values give
    // equal text.
    std::ostringstream ours;
    for (int f = 0; f < kFrames; ++f) {
        DataContainXD_c* values = field->GetScalarData(temp, f);
        for (int p = 0; p < GN; ++p)
            ours << values->Values()[p] << (p + 1 < GN ? " " : "\n");
        field->ReleaseScalarData(temp, f);
    }
    // The scheme's frames may lie in several data files: netCDF reads each
    // file's frames in order.
    const std::string output = RunPython(R"(
import glob, netCDF4
base = ')" + base_ + R"('
names = sorted(glob.glob(base[:-1] + '*'), key=lambda n: int(n.rsplit('.', 1)[1]) if n.rsplit('.', 1)[1].isdigit() else -1)
for name in names:
    try:
        nc = netCDF4.Dataset(name)
    except OSError:
        continue
    if 'Temp' not in nc.variables or 'FrameNumber' not in nc['Temp'].dimensions:
        continue
    for frame in nc['Temp'][:]:
        print(' '.join('%g' % v for v in frame.flatten()))
)");
    EXPECT_EQ(output, ours.str());
}

// Containers are compared by address: the same one must serve different frames for static data,
// and different ones must serve a scalar that varies.
TEST_F(TolixGridTest, StaticDataIsReadOnceForEveryFrame) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    const int depth = ScalarIndex(field, "Depth");
    DataContainXD_c* first = field->GetScalarData(depth, 0);
    field->ReleaseScalarData(depth, 0);
    DataContainXD_c* later = field->GetScalarData(depth, 2);
    field->ReleaseScalarData(depth, 2);
    EXPECT_EQ(first, later);
    for (int p = 0; p < GN; ++p)
        EXPECT_EQ(later->Values()[p], Depth(p));
    // Static locations too: one container for every frame, read again only
    // when purged.
    DataContainXD_c* coordinates = field->GetCoordinates(-1, 0);
    field->ReleaseCoordinates(-1, 0);
    EXPECT_EQ(field->GetCoordinates(-1, 2), coordinates);
    field->ReleaseCoordinates(-1, 2);
    EXPECT_EQ(field->LocationsVary(), 0);
    // A time-varying scalar has one container per frame.
    const int temp = ScalarIndex(field, "Temp");
    DataContainXD_c* zero = field->GetScalarData(temp, 0);
    field->ReleaseScalarData(temp, 0);
    DataContainXD_c* two = field->GetScalarData(temp, 2);
    field->ReleaseScalarData(temp, 2);
    EXPECT_NE(zero, two);
    EXPECT_EQ(two->Values()[0], Temperature(2, 0));

    // Purged containers come back with the same contents.
    MLEndPass();
    // Purges until nothing more can be freed. Each container was released above; one still held
    // would not be a fair candidate.
    while (MLPurgeOne(2))
        ;
    DataContainXD_c* again = field->GetScalarData(temp, 2);
    ASSERT_NE(again, nullptr);
    // 270 + 3 + 1.25 = 274.25, read from the file once more if the container was purged.
    EXPECT_EQ(again->Values()[5], Temperature(2, 5));
    field->ReleaseScalarData(temp, 2);
}

TEST_F(TolixGridTest, PointIndexesAndCellSize) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    for (int k = 0; k < GZ; ++k)
        for (int j = 0; j < GY; ++j)
            for (int i = 0; i < GX; ++i) {
                // Checks both directions for each node: i 2, j 1, k 1 gives 2 + (1 + 1 x 3) x 4 =
                // 18, and splitting 18 must return the same three numbers.
                const int index = field->GetPointIndex(1, i, j, k);
                EXPECT_EQ(index, i + (j + k * GY) * GX);
                // Started at -1, which no index has, so an output left untouched fails the
                // comparison.
                int a = -1, b = -1, c = -1;
                field->SplitPointIndex(index, 1, a, b, c);
                EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({i, j, k}));
            }
    // The mean spacing of the cube extents by points along each axis.
    float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
    field->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    // The bounds are cut to whole numbers before the spacing is taken, and the cell size is
    // expected to match that result, not one from the exact bounds.
    const float expected =
        field->MeanSpacing(static_cast<int>(xmax), static_cast<int>(xmin), static_cast<int>(ymax),
                           static_cast<int>(ymin), static_cast<int>(zmax), static_cast<int>(zmin));
    EXPECT_FLOAT_EQ(field->CellSize(0), expected);
    // Without this, two zero results would pass as equal.
    EXPECT_GT(field->CellSize(0), 0.0f);
}

// A function-level static, because the drawing hooks are lambdas without captures and cannot reach
// a local counter.
int& StripCount() {
    static int strips = 0;
    return strips;
}

TEST_F(TolixGridTest, TheOutlineFollowsTheStoredPoints) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    // The drawing table is global, so it is copied here and put back at the end. The checks in
    // between are EXPECT ones: an ASSERT that failed would return early and leave the hooks in
    // place for later tests.
    const SGLTable_t saved = SGLTable;
    StripCount() = 0;
    SGLTable.SetColor = [](int) {};
    SGLTable.BeginLine = [](float, float, float) { ++StripCount(); };
    SGLTable.Vertex = [](float, float, float) {};
    SGLTable.EndLine = [] {};
    field->DrawOutline(1, 2);
    EXPECT_EQ(StripCount(), 0);
    field->DrawCurrentOutline();
    // Twelve strips, as many as a box has edges.
    EXPECT_EQ(StripCount(), 12);
    SGLTable = saved;
}

TEST_F(TolixGridTest, BoundsAndTheDataExtentOfAGeographicGrid) {
    // Longitudes 170.6 .. 190.2 degrees across the date line.
    // The load's clip planes ask for the bounds, which read the coordinates
    // once and tell the grid's box.
    boxes().clear();
    // Three steps of about 6.53 degrees take the four columns from 170.6 to 190.2.
    TolixGrid* field = LoadField(2, 170.6f, (190.2f - 170.6f) / 3.0f);
    ASSERT_NE(field, nullptr);
    float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
    field->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    EXPECT_EQ(field->BoundsSet(), 1);
    // Exactly one report, although the bounds are asked for again above: the second request must
    // not tell the box anew. It also guards the access to the first entry below.
    ASSERT_EQ(boxes().size(), 1u);
    const BoxReport& box = boxes()[0];
    EXPECT_EQ(box.geographic, 1);
    // The box is in whole degrees: 170.6 becomes 170, and 190.2 becomes 190, which is -170 beyond
    // the date line. The minimum is therefore larger than the maximum.
    EXPECT_EQ(box.xmin, 170.0f);
    EXPECT_EQ(box.xmax, -170.0f);
    EXPECT_EQ(box.ymin, 40.0f);
    EXPECT_EQ(box.ymax, 42.0f);
    EXPECT_EQ(box.zmax, GridZ(GN - 1));
    // The displayed bounds are those of the mapped points.
    EXPECT_LT(xmin, xmax);
    EXPECT_LT(ymin, ymax);
}

// The X-Loc of one point (i 1, j 1, k 0) in the base file, as a damaged file holds it: the fill
// value, NaN, or a size past the coordinate limit.
class MissingLocationTest : public TolixGridTest, public ::testing::WithParamInterface<float> {};

// Damages one stored x after the file is closed and before it is loaded, then checks that the
// point counts as missing in position, box and values while its neighbours stay as they were.
TEST_P(MissingLocationTest, ThePointIsMissing) {
    // Point 5: 5 % 4 = 1 gives i, 5 / 4 = 1 gives j, and k is 0.
    constexpr int damaged = 1 + GX;
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    TXGrid* grid = writer_->Grid("Field", "Atmosphere");
    ASSERT_NE(grid, nullptr);
    const std::string base = writer_->BaseFile(grid);
    writer_->Close();
    int ncid = -1, varid = -1;
    ASSERT_EQ(nc_open(base.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "X-Loc", &varid), NC_NOERR);
    std::vector<float> x(GN);
    ASSERT_EQ(nc_get_var_float(ncid, varid, x.data()), NC_NOERR);
    // Makes sure that the file keeps its locations in the tests' point order, x 1000 at this
    // index, so that the intended point is the one changed.
    ASSERT_EQ(x[damaged], GridX(damaged));
    x[damaged] = GetParam();
    ASSERT_EQ(nc_put_var_float(ncid, varid, x.data()), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    boxes().clear();
    ASSERT_TRUE(LoadTolix(writer_->Header()));
    TolixGrid* field = FindSet<TolixGrid>("Field");
    ASSERT_NE(field, nullptr);

    // The point has no place in the cube; every other point keeps its own.
    DataContainXD_c* points = field->GetCoordinates(-1, 0);
    ASSERT_NE(points, nullptr);
    Coord_c* coord = field->GetCoordSystem();
    for (int p = 0; p < GN; ++p) {
        const DataPoint& got = points->Points()[p];
        if (p == damaged) {
            // Only x was damaged in the file, yet y and z must be NaN as well: the point is
            // dropped as a whole.
            EXPECT_TRUE(std::isnan(got.x) && std::isnan(got.y) && std::isnan(got.z))
                << got.x << " " << got.y << " " << got.z;
            continue;
        }
        double cx = 0, cy = 0, cz = 0;
        coord->DataToCube(GridX(p), GridY(p), GridZ(p), cx, cy, cz);
        EXPECT_FLOAT_EQ(got.x, static_cast<float>(cx)) << p;
    }
    field->ReleaseCoordinates(-1, 0);
    // Nor does it widen the grid's box.
    ASSERT_FALSE(boxes().empty());
    // The latest report must still span 0 to 3000; a huge value that was let through would show up
    // here as the maximum or the minimum.
    EXPECT_EQ(boxes().back().xmax, GridX(GN - 1));
    EXPECT_EQ(boxes().back().xmin, 0.0f);

    // Its values are missing in every frame, so that no cell reaches for it.
    const int temp = ScalarIndex(field, "Temp");
    for (int f = 0; f < kFrames; ++f) {
        DataContainXD_c* values = field->GetScalarData(temp, f);
        ASSERT_NE(values, nullptr);
        for (int p = 0; p < GN; ++p) {
            // The file still holds a good temperature for this point; it is the missing location
            // that turns the value into a missing one.
            if (p == damaged)
                EXPECT_TRUE(NANQ_c::IsMissing(values->Values()[p])) << values->Values()[p];
            else
                EXPECT_EQ(values->Values()[p], Temperature(f, p)) << p;
        }
        field->ReleaseScalarData(temp, f);
    }
}

// Runs the test once per value; the two oversized numbers differ in sign, so either end of the box
// is tried.
INSTANTIATE_TEST_SUITE_P(DamagedLocations, MissingLocationTest,
                         ::testing::Values(9.96921e36f, std::numeric_limits<float>::quiet_NaN(),
                                           1e30f, -1e20f));

// Asks for frame 5 of 3 and expects an error that names the frame, the frame count and the scheme.
TEST_F(TolixGridTest, AFramePastTheLastIsReadAsTheLastAndReported) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    const int temp = ScalarIndex(field, "Temp");
    // Caught by hand instead of with EXPECT_THROW so that the message can be examined.
    try {
        field->GetScalarData(temp, 5);
        FAIL() << "no error";
    } catch (ErrTOLIX_Scheme& error) {
        const ssString text = error.GetText();
        EXPECT_NE(std::string(text).find("Frame: 5 >= TotalFrames: 3"), std::string::npos) << text;
        EXPECT_NE(std::string(text).find("Field"), std::string::npos) << text;
    }
    // The failed read left nothing behind: the next frame reads as usual.
    DataContainXD_c* values = field->GetScalarData(temp, 1);
    // 270 + 1.5 + 0.75 = 272.25.
    EXPECT_EQ(values->Values()[3], Temperature(1, 3));
    field->ReleaseScalarData(temp, 1);
    // An unknown scalar index is a different failure from an unknown frame and comes as a
    // different exception type.
    EXPECT_THROW(field->GetScalarData(99, 0), ssInfAry_BadEntry);
}

} // namespace
