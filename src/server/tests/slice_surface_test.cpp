/*
 * Checks slices that lie on a surface or follow a mesh: flat grids, single-layer meshes, and layer
 * and height cuts through layered meshes. Each test builds fixture data, makes a slice by request
 * or through MakeAutomaticSlices, and reads its points, values, triangles and index read-out. One
 * running number addresses a slice's elements: lattice points come first, then triangles, and a
 * number past the last triangle reads as NaN. On grids the point arrays also hold one centre per
 * cell after the lattice points, while single-layer mesh slices add none.
 */
#include "slice_fixture.h"

#include "server/server_errors.h"

#include <cmath>

namespace {

using namespace slice_test;

// The flat direction is I, so the slice runs 5 points along J and 4 along K. Its 4 * 3 = 12 cells
// add 12 centres to the 20 points, making 32, and give 4 triangles each, making 48.
TEST_F(SliceTest, FlatGridSliceHasItsPointsCellCentresAndTriangles) {
    SliceGrid* grid = Grid("Wall", 1, 5, 4);
    Slice_c* slice = Make(Request("Wall", grid->GetId(), SliceKindFlat, 0, 0));
    ASSERT_NE(dynamic_cast<Slice2D_c*>(slice), nullptr);
    EXPECT_EQ(slice->FirstCount(grid), 5);
    EXPECT_EQ(slice->SecondCount(grid), 4);
    EXPECT_EQ(slice->PointCount(grid->GetId(), 0), 20);
    EXPECT_EQ(slice->AllPointCount(grid->GetId(), 0), 32);
    EXPECT_EQ(slice->TriangleCount(grid->GetId(), 0), 48);
    const std::vector<float> xyz = XYZ(slice);
    const std::vector<float> values = Values(slice);
    ASSERT_EQ(xyz.size(), 3u * 32u);
    ASSERT_EQ(values.size(), 32u);
    // Point (a, b) is grid point (0, a, b); the first centre is the mean of
    // the first cell's corners.
    EXPECT_EQ(xyz[3 * 7 + 1], 2.0f);
    EXPECT_EQ(xyz[3 * 7 + 2], 1.0f);
    EXPECT_EQ(values[7], grid->Value(0, 0, 2, 1, 0));
    EXPECT_FLOAT_EQ(xyz[3 * 20 + 1], 0.5f);
    EXPECT_FLOAT_EQ(xyz[3 * 20 + 2], 0.5f);
    EXPECT_EQ(Triangles(slice).size(), 48u);
    // The key of another data set index is refused.
    EXPECT_THROW(slice->AcquireXYZ(1, 0), ErrSlice_BadRatio);
}

TEST_F(SliceTest, FlatGridReadOutNamesLatticePositions) {
    SliceGrid* grid = Grid("Ground", 5, 4, 1);
    Slice_c* slice = Make(Request("Ground", grid->GetId(), SliceKindFlat, 2, 0));
    IJKRow_t rows[3];
    slice->GetIJKdata(7, rows);
    // Point 7 is (2, 1) counted from zero and is shown one-based as 3 and 2. The flat direction
    // has no index to show and reads 0.
    EXPECT_FLOAT_EQ(rows[0].value, 3.0f);
    EXPECT_FLOAT_EQ(rows[1].value, 2.0f);
    EXPECT_FLOAT_EQ(rows[2].value, 0.0f);
    EXPECT_STREQ(static_cast<const char*>(rows[2].description),
                 "'K' dataset index (0.0 on 2D slice)");
    slice->GetIJKdata(20, rows); // triangle 0, on the first cell's lower edge
    // Triangle 0 joins (0, 0), (1, 0) and the centre (0.5, 0.5). Its own centre is (0.5, 1/6), or
    // 1.5 and 1 + 1/6 counted from one.
    EXPECT_FLOAT_EQ(rows[0].value, 1.5f);
    EXPECT_FLOAT_EQ(rows[1].value, 1.0f + 1.0f / 6.0f);
    // 20 points plus 48 triangles end at element 67, so 68 is the first one past the end.
    slice->GetIJKdata(20 + 48, rows);
    EXPECT_TRUE(std::isnan(rows[0].value));
}

// A picked triangle is read out at its centre: the indices shown are those of its location, on a
// grid of 2.5 degree steps from 140 W and 20 N as on any other, for every triangle of every cell
// and on a slice across a volume too.
TEST_F(SliceTest, ATrianglesReadOutIndicesAreThoseOfItsLocation) {
    struct Case {
        const char* name;
        int nz;
        int kind;
    };
    for (const Case& c : {Case{"Ground", 1, SliceKindFlat}, Case{"Air", 3, SliceKindIndex}}) {
        SCOPED_TRACE(c.name);
        SliceGrid* grid = Grid(c.name, 5, 4, c.nz);
        grid->point = [](int i, int j, int k, int) {
            return DataPoint{-140.0f + 2.5f * static_cast<float>(i),
                             20.0f + 2.5f * static_cast<float>(j), 100.0f * static_cast<float>(k)};
        };
        Slice_c* slice = Make(Request(c.name, grid->GetId(), c.kind, 2, 0));
        ASSERT_NE(slice, nullptr);
        const int32_t points = slice->PointCount(grid->GetId(), 0);
        const int32_t triangles = slice->TriangleCount(grid->GetId(), 0);
        ASSERT_EQ(triangles, 4 * 4 * 3);
        for (int32_t t = 0; t < triangles; ++t) {
            SCOPED_TRACE(t);
            float xyz[3];
            slice->GetDataXYZ(points + t, xyz);
            IJKRow_t rows[3];
            slice->GetIJKdata(points + t, rows);
            // The grid formula is solved for the index: i = (x + 140) / 2.5, with 1 taken off the
            // one-based row. Floats near 140 are about 0.000015 apart, so an exact match cannot be
            // asked for.
            EXPECT_NEAR(rows[0].value - 1.0f, (xyz[0] + 140.0f) / 2.5f, 1e-4f);
            EXPECT_NEAR(rows[1].value - 1.0f, (xyz[1] - 20.0f) / 2.5f, 1e-4f);
        }
    }
}

// A grid qualifies with exactly one direction of a single point: Line has two and Block none. Of
// the meshes, Estuary is left out because it has two layers.
TEST_F(SliceTest, AutomaticSlicesGoToGridsWithOneFlatDirectionAndSingleLayerMeshes) {
    Grid("Ground", 4, 3, 1);
    Grid("Ground", 4, 1, 3);
    Grid("Line", 3, 1, 1);
    Grid("Block", 3, 4, 5);
    Mesh("Lagoon", 3, 3, 1);
    Mesh("Estuary", 3, 3, 2);
    // A name already taken is passed over.
    ONR_RegisterObjectName("Ground Slice 2");
    MakeAutomaticSlices(dataClass_);
    std::vector<std::string> names;
    for (int i = 0; i < SliceCount(); ++i) {
        names.push_back(SliceAt(i)->GetNameText());
        EXPECT_EQ(SliceAt(i)->GetSliceKind(), SliceKindFlat);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ground Slice", "Ground Slice 3", "Lagoon Slice"}));
    EXPECT_EQ(SliceAt(0)->GetAxis(), 2);
    EXPECT_EQ(SliceAt(1)->GetAxis(), 1);
    EXPECT_NE(dynamic_cast<SliceTIN2D_c*>(SliceAt(2)), nullptr);
    // A null class is passed to show that the call returns; nothing is checked after it.
    MakeAutomaticSlices(nullptr);
}

TEST_F(SliceTest, SingleLayerMeshSliceHandsOutTheMeshItself) {
    SliceMesh* mesh = Mesh("Lagoon", 4, 3, 1);
    MakeAutomaticSlices(dataClass_);
    ASSERT_EQ(SliceCount(), 1);
    Slice_c* slice = SliceAt(0);
    // A 4 x 3 lattice has 3 * 2 = 6 cells of two triangles each, so the point and triangle counts
    // are both 12 by coincidence.
    EXPECT_EQ(slice->PointCount(mesh->GetId(), 0), 12);
    EXPECT_EQ(slice->AllPointCount(mesh->GetId(), 0), 12);
    EXPECT_EQ(slice->TriangleCount(mesh->GetId(), 0), 12);
    const std::vector<SliceTriangle_t> triangles = Triangles(slice);
    ASSERT_EQ(triangles.size(), 12u);
    EXPECT_EQ(triangles[1].vertex[0], mesh->triangles[1].node0);
    // Side 1 of a slice triangle is the edge between its third and first vertex, which the mesh
    // keeps as across02.
    EXPECT_EQ(triangles[1].neighbour[1], mesh->triangles[1].across02);
    EXPECT_EQ(Values(slice)[5], mesh->value(5, 0));
    IJKRow_t rows[3];
    slice->GetIJKdata(5, rows);
    EXPECT_EQ(rows[0].value, 6.0f);
    EXPECT_TRUE(std::isnan(rows[1].value));
    EXPECT_STREQ(static_cast<const char*>(rows[1].description), "Not valid on a TIN grid");
    EXPECT_EQ(rows[2].value, 0.0f);
    // Element 12 is the first after the 12 points, so it is a triangle, which has no single node
    // number.
    slice->GetIJKdata(12, rows);
    EXPECT_TRUE(std::isnan(rows[0].value));
    EXPECT_TRUE(std::isnan(rows[2].value));
    // Every inner edge once, every boundary edge once.
    DataEdges_t* edges = slice->AcquireEdges(0);
    ASSERT_NE(edges, nullptr);
    // 3 * 3 edges along rows, 4 * 2 along columns and one diagonal in each of 6 cells make 23.
    EXPECT_EQ(edges->count, 9 + 8 + 6); // along rows, along columns, diagonals
    slice->ReleaseEdges(0);
    // The outline draws only boundary edges: 2 * 3 + 2 * 2 of them.
    CapturedLines::Clear();
    slice->DrawOutline();
    EXPECT_EQ(CapturedLines::Count("Line"), 10u);
}

TEST_F(SliceTest, LayerSlicesOfAMeshSitBetweenLayers) {
    SliceMesh* mesh = Mesh("Lagoon", 3, 3, 5);
    struct Case {
        double slider;
        float k;
        int lo, hi;
    };
    int n = 0;
    // Slider 250 on 5 layers gives 1 + 0.25 * 4 = 2, zero-based layer 1. At -500 the position is
    // the last layer, where hi stays at 4 because there is no layer 5.
    for (const Case& c : {Case{0, 3.0f, 2, 3}, Case{-500, 5.0f, 4, 4}, Case{250, 2.0f, 1, 2}}) {
        SCOPED_TRACE(c.slider);
        auto* slice = dynamic_cast<SliceTINLayer_c*>(Make(Request(
            ("L" + std::to_string(n++)).c_str(), mesh->GetId(), SliceKindIndex, 0, c.slider)));
        ASSERT_NE(slice, nullptr);
        // The request asked for axis 0; a layer slice reports axis 2 regardless.
        EXPECT_EQ(slice->GetAxis(), 2);
        int hi = -1, lo = -1;
        float r = -1;
        // PlanePosition takes hi before lo. Both start at -1, so an output left unwritten would
        // show.
        slice->PlanePosition(mesh, -1, 0, &hi, &lo, &r);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        IJKRow_t rows[3];
        slice->GetIJKdata(0, rows);
        EXPECT_EQ(rows[0].value, 1.0f);
        EXPECT_FLOAT_EQ(rows[2].value, c.k);
        const std::vector<float> xyz = XYZ(slice);
        ASSERT_EQ(xyz.size(), 3u * 9u);
        // The fixture mesh sets its layers 10 apart in height, and its values rise by 100 per
        // layer.
        EXPECT_FLOAT_EQ(xyz[2], 10.0f * (c.k - 1.0f));
        EXPECT_FLOAT_EQ(Values(slice)[4], mesh->value(4, 0) + 100.0f * (c.k - 1.0f));
    }
}

TEST_F(SliceTest, HeightSlicesOfAMeshLocateAlongTheFirstNodesColumn) {
    SliceMesh* mesh = Mesh("Lagoon", 3, 3, 5);
    const float heights[] = {0, 10, 30, 60, 100};
    mesh->height = [&](int, int k) { return heights[k]; };
    auto* slice = dynamic_cast<SliceTINHeight_c*>(
        Make(Request("H", mesh->GetId(), SliceKindCoordinate, 2, 200)));
    ASSERT_NE(slice, nullptr);
    // Slider 200 gives (500 - 200) / 1000 * 100 = 30. This is the top of [10, 30], the first
    // interval that holds it, so r is 1 between layers 1 and 2.
    EXPECT_FLOAT_EQ(slice->GetPosition(), 30.0f);
    int hi = -1, lo = -1;
    float r = -1;
    slice->PlanePosition(mesh, -1, 0, &hi, &lo, &r);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(XYZ(slice)[2], 30.0f);
    auto* outside = dynamic_cast<SliceTINHeight_c*>(
        Make(Request("Out", mesh->GetId(), SliceKindCoordinate, 2, 600)));
    // Slider 600 gives (500 - 600) / 1000 * 100 = -10. The slice is still created and reports that
    // height; the error comes when its coordinates are read.
    EXPECT_FLOAT_EQ(outside->GetPosition(), -10.0f);
    EXPECT_THROW(XYZ(outside), ErrSlice_BadRatio);
    // The outline: boundary edges only, between the two layers.
    CapturedLines::Clear();
    slice->DrawOutline();
    EXPECT_EQ(CapturedLines::Count("Line"), 8u);
    for (const auto& line : CapturedLines::Lines())
        EXPECT_FLOAT_EQ(line[0].z, 30.0f);
}

} // namespace
