/*
 * Pins how the containers lay a grid, a layered mesh or a list of mesh records in one flat block.
 * The early tests fix the arithmetic from indices to offset and the error raised for an ordering
 * that a method cannot serve. The later ones follow the memory: empty and oversized blocks, the
 * accounted total, and the link through which a container and its handle clear each other.
 */
#include "server/data_containers.h"

#include "server_fixture.h"

#include "server/memory_handles.h"
#include "server/memory_manager.h"
#include "server/server_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using server_test::ServerTest;

class DataContainers : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        MLNewHandle(1, nullptr);
        MLEndPass();
        SetMemoryLimits(-1);
    }
};

// Turns the expected exception into its text so that a test can search it. Without a throw the
// result is "no error", which holds none of the fragments searched for, so a missing throw fails
// the check.
std::string BadOrderText(const std::function<void()>& access) {
    try {
        access();
    } catch (ErrDContain_BadOrder& error) {
        const ssString text = error.GetText();
        return static_cast<const char*>(text);
    }
    return "no error";
}

TEST_F(DataContainers, ElementIndexFollowsTheOrdering) {
    struct Case {
        int ordering;
        int nx, ny, nz;
        int i, j, k;
        int index;
    };
    // For sizes 4, 3, 2 and element (1, 2, 1), IJK gives 1 + 4 * (2 + 3 * 1) = 21 and JIK gives 2
    // + 3 * (1 + 4 * 1) = 17. The layered form is i + nx * k, so 1 + 4 * 1 = 5.
    const Case cases[] = {
        {DataOrderIJK, 4, 3, 2, 1, 2, 1, 21},
        {DataOrderJIK, 4, 3, 2, 1, 2, 1, 17},
        {DataOrderLayered, 4, 1, 2, 1, 0, 1, 5},
        {DataOrderLayered, 4, 1, 2, 1, 7, 1, 5}, // j is ignored
        {DataOrderIJK, 5, 1, 3, 4, 0, 2, 14},
    };
    for (const Case& c : cases) {
        DataValues_c values(c.ordering, c.nx, c.ny, c.nz);
        EXPECT_EQ(values.Index(c.i, c.j, c.k), c.index) << "ordering " << c.ordering;
        values.At(c.i, c.j, c.k) = 42.0f;
        EXPECT_EQ(values.data[c.index], 42.0f);
    }

    DataContain2D_c<unsigned char> rows(DataOrder2DByRows, 4, 3);
    DataContain2D_c<unsigned char> columns(DataOrder2DByColumns, 4, 3);
    // By rows the second index runs fastest, 2 * 3 + 1 = 7; by columns the first does, 2 + 4 * 1 =
    // 6.
    EXPECT_EQ(rows.Index(2, 1), 7);
    EXPECT_EQ(columns.Index(2, 1), 6);
}

TEST_F(DataContainers, TheLayeredFormHoldsNodesByLayer) {
    DataPoints_c points(5, 3);
    EXPECT_EQ(points.ordering, DataOrderLayered);
    EXPECT_EQ(points.nx, 5);
    EXPECT_EQ(points.ny, 1);
    EXPECT_EQ(points.nz, 3);
    EXPECT_EQ(points.Count(), 15);
    EXPECT_EQ(points.Index(4, 0, 2), 14);
    EXPECT_EQ(points.LayerIndex(4, 2), 14);
    points.At(4, 2) = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(points.data[14].z, 3.0f);
    EXPECT_EQ(points.stamp, -1.0);
    EXPECT_EQ(points.owns, 1);
    EXPECT_EQ(points.OwnerHandle(), 0u);

    // Readers that hold the family reach the elements by their kind.
    DataContainXD_c& family = points;
    EXPECT_EQ(family.Points(), points.data);
    EXPECT_EQ(family.Values(), nullptr);
    DataValues_c values(2, 2, 2);
    DataContainXD_c& valueFamily = values;
    EXPECT_EQ(valueFamily.Values(), values.data);
    EXPECT_EQ(valueFamily.Points(), nullptr);
}

TEST_F(DataContainers, AnUnknownOrderingIsRefusedWithItsCode) {
    DataValues_c grid(4, 3, 2);
    EXPECT_EQ(grid.ordering, DataOrderIJK);
    EXPECT_NE(BadOrderText([&] { (void)grid.LayerIndex(1, 1); }).find("(3)"), std::string::npos);
    DataValues_c flat(DataOrder2DByRows, 4, 3, 1);
    EXPECT_NE(BadOrderText([&] { (void)flat.Index(0, 0, 0); }).find("(0)"), std::string::npos);
    DataContain2D_c<float> volume(DataOrderIJK, 2, 2);
    EXPECT_NE(BadOrderText([&] { (void)volume.Index(1, 1); }).find("(3)"), std::string::npos);
    // The error names the containers' own source.
    EXPECT_NE(BadOrderText([&] { (void)flat.Index(0, 0, 0); }).find("DataContainXD_c"),
              std::string::npos);
}

// A zero or negative size yields a null block without a throw. The last case asks for 2^90
// elements, a product that wraps to 0 in 64 bits, so an unchecked size would look like an empty
// block.
TEST_F(DataContainers, EmptyAndHugeBlocks) {
    DataValues_c none(0, 7, 7);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.Count(), 0);
    DataValues_c negative(-1, 3, 3);
    EXPECT_EQ(negative.data, nullptr);
    // More elements than memory can address fail as an allocation, not as a
    // short block.
    EXPECT_THROW(DataValues_c(1 << 30, 1 << 30, 1 << 30), ErrML_Alloc);
}

TEST_F(DataContainers, BlocksAreAccounted) {
    const int64_t before = MLGetAllocated();
    {
        DataValues_c values(100, 10, 1);
        EXPECT_GE(MLGetAllocated() - before, static_cast<int64_t>(1000 * sizeof(float)));
    }
    EXPECT_EQ(MLGetAllocated(), before);
}

TEST_F(DataContainers, AContainerAndItsHandleNeverPointAtEachOther) {
    // Deleting a container that sits in a handle empties the handle.
    unsigned number = MLNewHandle(7, nullptr);
    ASSERT_NE(number, 0u);
    auto* values = new (ML_HERE) DataValues_c(10, 10, 1);
    MLSetHandleObject(number, values);
    MLCommitHandle(number);
    EXPECT_EQ(values->OwnerHandle(), number);
    MLUnlock(number);
    // The destructor has to clear the handle's pointer; otherwise the lock below would hand out a
    // freed container.
    delete values;
    EXPECT_EQ(MLLock(7, number), nullptr);

    // Purging a handle deletes the container it holds.
    const int64_t before = MLGetAllocated();
    unsigned second = MLNewHandle(7, nullptr);
    auto* points = new (ML_HERE) DataPoints_c(50, 4);
    MLSetHandleObject(second, points);
    MLCommitHandle(second);
    MLSetPurgePriority(second, MLPurgeFirst);
    MLUnlock(second);
    MLEndPass();
    // The purge alone frees the points; deleting them here as well would free them twice.
    ASSERT_EQ(MLPurgeOne(1), 1);
    EXPECT_EQ(MLLock(7, second), nullptr);
    EXPECT_LE(MLGetAllocated(), before);
}

TEST_F(DataContainers, MeshRecordsStartAsTheirReadersExpect) {
    TINTriangles_c triangles(3);
    ASSERT_EQ(triangles.count, 3);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(triangles[t].across01, -2);
        EXPECT_EQ(triangles[t].across02, -2);
        EXPECT_EQ(triangles[t].across12, -2);
    }
    EXPECT_EQ(triangles.stamp, -1.0);

    // An edge keeps ten cells in place and the rest beside them.
    TINEdges_c edges(2);
    // Cell(n) hides the split: Cell(9) is 109, the last one kept in place, and Cell(10) is 110,
    // the first held in moreCells.
    for (int cell = 0; cell < 25; ++cell)
        edges[1].AddCell(100 + cell);
    EXPECT_EQ(edges[1].inlineCount, 10);
    EXPECT_EQ(edges[1].moreCells.Count(), 15);
    ASSERT_EQ(edges[1].CellCount(), 25);
    for (int n = 0; n < 25; ++n)
        EXPECT_EQ(edges[1].Cell(n), 100 + n);
    EXPECT_EQ(edges[0].CellCount(), 0);

    TINEdges_c none(-4);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.data, nullptr);
}

} // namespace
