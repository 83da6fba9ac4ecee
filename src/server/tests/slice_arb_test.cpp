/*
 * Checks slices whose points form a lattice on a freely placed plane. A plane's matrix,
 * translation, scale and two counts go through BuildLattice to points, and Make builds from the
 * same data a slice whose values must match the interpolator run on those points. Further tests
 * cover lattices that are refused and plane data read back from a scene file.
 */
#include "slice_fixture.h"

#include "server/config_blocks.h"
#include "server/interpolated_values.h"
#include "server/server_errors.h"

#include "link/record_file.h"
#include "link/scene_format.h"

#include <cmath>
#include <cstring>
#include <optional>

using namespace scene_tags;

namespace {

using namespace slice_test;
using model_test::SceneFile;

// An unturned plane of unit scale: elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
ArbSliceData_t Plane(int nu, int nv) {
    ArbSliceData_t data;
    for (int k = 0; k < 16; ++k)
        data.matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
    for (int k = 0; k < 3; ++k)
        data.scale[k] = 1.0f;
    data.nu = nu;
    data.nv = nv;
    return data;
}

TEST(ArbitraryLattice, SpansTheCubesDiagonalInThePlane) {
    ArbSliceData_t data = Plane(3, 3);
    // 3 x 3 points of three floats each; point p starts at 3 * p. Both directions run from
    // 0.8660254, half the diagonal of a unit cube, down to its negative, so a plane through the
    // centre spans the cube at any turn.
    float points[27];
    SliceArb_c::BuildLattice(points, data);
    EXPECT_FLOAT_EQ(points[0], 0.8660254f);
    EXPECT_FLOAT_EQ(points[1], 0.8660254f);
    EXPECT_FLOAT_EQ(points[2], 0.0f);
    EXPECT_FLOAT_EQ(points[3 * 8], -0.8660254f);
    EXPECT_FLOAT_EQ(points[3 * 8 + 1], -0.8660254f);
    // Index 1 (i = 1) moves along the plane's y.
    EXPECT_FLOAT_EQ(points[3], 0.8660254f);
    EXPECT_NEAR(points[4], 0.0f, 1e-7);
    // Translation and scale: the plane's centre lands on (0.5, 0.5, 0.5) *
    // (10, 20, 30).
    for (int k = 0; k < 3; ++k)
        data.translation[k] = 0.5f;
    data.scale[0] = 10, data.scale[1] = 20, data.scale[2] = 30;
    SliceArb_c::BuildLattice(points, data);
    // Point 4 is the middle of the lattice. The translation is added before the scale is applied:
    // (0 + 0.5) * 10 gives 5.
    EXPECT_NEAR(points[3 * 4], 5.0f, 1e-5);
    EXPECT_NEAR(points[3 * 4 + 1], 10.0f, 1e-5);
    EXPECT_NEAR(points[3 * 4 + 2], 15.0f, 1e-5);
}

class ArbitrarySliceTest : public SliceTest {
protected:
    // A 6^3 grid over 0..50 with a linear field, which the interpolation
    // reproduces exactly.
    SliceGrid* LinearGrid() {
        SliceGrid* grid = Grid("Sea", 6, 6, 6);
        grid->point = [](int i, int j, int k, int) {
            return DataPoint{10.0f * i, 10.0f * j, 10.0f * k};
        };
        // In coordinates this is x + 2y + 3z, from 0 to 300 over the box, which the value and
        // range checks rely on.
        grid->value = [](int i, int j, int k, int) { return 10.0f * i + 20.0f * j + 30.0f * k; };
        return grid;
    }
    // A plane through the middle of the box, turned about x.
    ArbSliceData_t Turned(int nu, int nv) {
        ArbSliceData_t data = Plane(nu, nv);
        const float c = std::cos(0.4f), s = std::sin(0.4f);
        data.matrix[5] = c, data.matrix[6] = s, data.matrix[9] = -s, data.matrix[10] = c;
        // The centre lands on (25, 25, 25) and the lattice reaches 43.3 to each side of it, beyond
        // the box of 0 to 50, so some points have no value.
        for (int k = 0; k < 3; ++k) {
            data.translation[k] = 0.5f;
            data.scale[k] = 50.0f;
        }
        return data;
    }
};

TEST_F(ArbitrarySliceTest, ValuesAreTheInterpolatorsAtTheLatticePoints) {
    SliceGrid* grid = LinearGrid();
    const ArbSliceData_t data = Turned(9, 7);
    Slice_c* slice = Make(Request("Tilted", grid->GetId(), SliceKindArbitrary, 2, 0), &data);
    ASSERT_NE(slice, nullptr);
    // The request names axis 2, but an arbitrary slice reports 3, past the grid's axes 0 to 2.
    EXPECT_EQ(slice->GetAxis(), 3);
    EXPECT_EQ(slice->FirstCount(grid), 9);
    EXPECT_EQ(slice->SecondCount(grid), 7);
    EXPECT_EQ(slice->IsSpread(), 1);
    const std::vector<float> xyz = XYZ(slice);
    const std::vector<float> values = Values(slice);
    // 63 is the number of points (9 x 7) and 48 the number of cells between them (8 x 6).
    ASSERT_EQ(values.size(), static_cast<size_t>(63 + 48));

    // The interpolator on its own, over the same points.
    std::vector<float> lattice(3 * 63);
    SliceArb_c::BuildLattice(lattice.data(), data);
    DataContainXD_c* coords = grid->GetCoordinates(0, 0);
    DVec3 low, high;
    low.x = low.y = low.z = 0.0;
    high.x = high.y = high.z = 50.0;
    GridValueInterp_c reference(low, high, coords, lattice.data(), 63);
    std::vector<float> expected(63);
    reference.Values(grid->GetScalarData(0, 0)->Values(), expected.data());
    int inside = 0;
    for (int p = 0; p < 63; ++p) {
        EXPECT_EQ(xyz[3 * p], lattice[3 * p]);
        // NaN never equals itself, so points without a value are checked apart.
        if (std::isnan(expected[p])) {
            EXPECT_TRUE(std::isnan(values[p])) << p;
            continue;
        }
        ++inside;
        EXPECT_EQ(values[p], expected[p]) << p;
        // A linear field is reproduced.
        EXPECT_NEAR(values[p], xyz[3 * p] + 2 * xyz[3 * p + 1] + 3 * xyz[3 * p + 2], 1e-2) << p;
    }
    // Both kinds of point must occur, or one branch of the loop would have tested nothing.
    EXPECT_GT(inside, 10);
    EXPECT_LT(inside, 63);
    // No index rows, no column, no outline.
    IJKRow_t rows[3];
    slice->GetIJKdata(0, rows);
    EXPECT_TRUE(std::isnan(rows[0].value));
    float column[4];
    int count = 7;
    EXPECT_EQ(slice->GetColumn(grid->Scalars()[0]->GetId(), 0, column, &count, 4), 0);
    // Drops lines captured earlier, so that an empty list speaks for DrawOutline alone.
    CapturedLines::Clear();
    slice->DrawOutline();
    EXPECT_TRUE(CapturedLines::Calls().empty());
    // The range over the lattice comes from the max/min fields.
    float max = 0, min = 0;
    slice->GetScalarRange("T", &max, &min);
    EXPECT_LE(max, 300.0f);
    EXPECT_GE(min, 0.0f);
    EXPECT_GT(max, min);
}

TEST_F(ArbitrarySliceTest, ALatticeOfFewerThanTwoPointsAlongAnAxisIsRefused) {
    SliceGrid* grid = LinearGrid();
    // A refused slice must leave nothing behind: the object count stays the same and the name is
    // still free.
    const int before = ObjectCount();
    for (auto [nu, nv] : std::vector<std::pair<int, int>>{{1, 5}, {5, 1}, {0, 0}, {-3, 4}}) {
        const ArbSliceData_t data = Turned(nu, nv);
        EXPECT_THROW(Make(Request("Thin", grid->GetId(), SliceKindArbitrary, 2, 0), &data),
                     ErrSlice_NoData);
    }
    EXPECT_EQ(ObjectCount(), before);
    EXPECT_EQ(ONR_IsObjectNameUnique("Thin"), 1);
    // Without create data at all: the message and the same error.
    EXPECT_THROW(Make(Request("None", grid->GetId(), SliceKindArbitrary, 2, 0)), ErrSlice_NoData);
    // The ring may also hold messages of the refusals above, so the text is looked for among all
    // of them.
    bool told = false;
    for (const std::string& text : Texts(BackMessages()))
        told |= text.find("Unable to get Arbitrary Slice create data.") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(ArbitrarySliceTest, ThePlaneBlockReadsBackInAnyOrderFromAClearedPlane) {
    const std::string path = scratch_.file("plane.cfg");
    const ArbSliceData_t data = Turned(9, 7);
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // Full block, records in reverse order.
        int counter = file.WriteBlockStart(kSlicePlaneBlock, 0);
        file.WriteRecord(slice_plane::SecondCount, RecordInt32, 4, &data.nv);
        file.WriteRecord(slice_plane::FirstCount, RecordInt32, 4, &data.nu);
        file.WriteRecord(slice_plane::Scale, RecordFloat, 12, data.scale);
        file.WriteRecord(slice_plane::Translation, RecordFloat, 12, data.translation);
        file.WriteRecord(slice_plane::Matrix, RecordFloat, 64, data.matrix);
        file.WriteBlockEnd(kSlicePlaneBlock, 0, counter);
        // A block without the matrix, and one with a short scale record.
        counter = file.WriteBlockStart(kSlicePlaneBlock, 0);
        file.WriteRecord(slice_plane::FirstCount, RecordInt32, 4, &data.nu);
        // 8 bytes where three floats need 12: the reader reports the record as damaged and leaves
        // the scale cleared, but still returns the plane.
        file.WriteRecord(slice_plane::Scale, RecordFloat, 8, data.scale);
        file.WriteBlockEnd(kSlicePlaneBlock, 0, counter);
        // A count of the wrong type.
        counter = file.WriteBlockStart(kSlicePlaneBlock, 0);
        // A count stored as float makes the reader return no plane at all.
        file.WriteRecord(slice_plane::FirstCount, RecordFloat, 4, data.scale);
        file.WriteBlockEnd(kSlicePlaneBlock, 0, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* record = nullptr;
    // Takes the block's start record, as before each of the three blocks; ReadCreateData goes on
    // with what follows it.
    file.ReadRecord(&tag, &type, &length, &record);
    std::optional<ArbSliceData_t> read = SliceArb_c::ReadCreateData(file, 0, 1);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::memcmp(&*read, &data, sizeof data), 0);
    file.ReadRecord(&tag, &type, &length, &record);
    // Empties the ring, so that the report looked for below comes from reading the second block.
    BackMessages();
    read = SliceArb_c::ReadCreateData(file, 0, 2);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->nu, 9);
    // What the block does not hold stays zero, the matrix too: it does not fall back to an
    // identity.
    EXPECT_EQ(read->nv, 0);
    for (float m : read->matrix)
        EXPECT_EQ(m, 0.0f);
    EXPECT_EQ(read->scale[0], 0.0f);
    bool reported = false;
    for (const std::string& text : Texts(BackMessages()))
        reported |= text.find("Damaged record 510") != std::string::npos;
    EXPECT_TRUE(reported);
    file.ReadRecord(&tag, &type, &length, &record);
    EXPECT_FALSE(SliceArb_c::ReadCreateData(file, 0, 3).has_value());
}

} // namespace
