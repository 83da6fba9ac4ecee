#include "listed_operators.h"
#include "object_kinds_fixture.h"
#include "tolix_fixture.h"

#include "server/data_objects.h"
#include "server/isosurface.h"
#include "server/slice.h"
#include "server/slice_kinds.h"

#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <vector>

// The read-outs of a data file whose missing values are -9999, declared as the scalars' fill
// value through the data library: the value at a probed point of a flat slice, of a turned
// plane and of an isosurface is missing wherever a missing value enters it, as a value of the
// library's own fill value is, and the values around it are read as written.

namespace {

using adapter_test::AdapterTest;
using adapter_test::TolixWriter;

constexpr int kPatchNX = 4, kPatchNY = 3, kPatchNZ = 3;
constexpr float kPatchFill = -9999.0f;

// T = 280 + i, missing in the last column; S = 50 + i, missing in the column before it; R =
// 60 + i + j, missing in the column of nodes (1, 1).
float PatchT(int i) {
    return i == kPatchNX - 1 ? kPatchFill : 280.0f + static_cast<float>(i);
}
float PatchS(int i) {
    return i == kPatchNX - 2 ? kPatchFill : 50.0f + static_cast<float>(i);
}
float PatchR(int i, int j) {
    return i == 1 && j == 1 ? kPatchFill : 60.0f + static_cast<float>(i + j);
}

class DeclaredFillReadOuts : public AdapterTest {
protected:
    // The grid "Patch": nodes 1000 m apart in x, 800 m in y, 10 m in z, one frame.
    TolixGrid* WritePatch() {
        writer_ = std::make_unique<TolixWriter>(DataPath("Patch"));
        char name[] = "Patch", file[] = "Patch", dataClass[] = "Air";
        char source[] = "Test source", model[] = "Test model";
        auto* grid = dynamic_cast<TXGrid*>(writer_->Set().CreateGrid(
            name, file, dataClass, kPatchNX, kPatchNY, kPatchNZ, source, model));
        EXPECT_NE(grid, nullptr);
        if (grid == nullptr)
            return nullptr;
        EXPECT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
        EXPECT_EQ(grid->SetScalarFillValue(kPatchFill), 1);
        EXPECT_GE(grid->DefineScalar("T", "Air temperature", "K", nullptr, 1), 0);
        EXPECT_GE(grid->DefineScalar("S", "Spare", "1", nullptr, 1), 0);
        EXPECT_GE(grid->DefineScalar("R", "Another", "1", nullptr, 1), 0);
        EXPECT_EQ(grid->EndDefine(), 1);
        constexpr int nodes = kPatchNX * kPatchNY * kPatchNZ;
        std::vector<float> xyz(3 * nodes), t(nodes), s(nodes), r(nodes);
        for (int k = 0; k < kPatchNZ; ++k)
            for (int j = 0; j < kPatchNY; ++j)
                for (int i = 0; i < kPatchNX; ++i) {
                    const int p = i + kPatchNX * (j + kPatchNY * k);
                    xyz[3 * p] = 1000.0f * i;
                    xyz[3 * p + 1] = 800.0f * j;
                    xyz[3 * p + 2] = 10.0f * k;
                    t[p] = PatchT(i);
                    s[p] = PatchS(i);
                    r[p] = PatchR(i, j);
                }
        EXPECT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1);
        EXPECT_EQ(grid->StartFrameWrite(-1), 1);
        grid->SetTimeStamp(0.0);
        EXPECT_EQ(grid->WriteScalarArray("T", 0, -9, 0, -9, 0, -9, t.data()), 1);
        EXPECT_EQ(grid->WriteScalarArray("S", 0, -9, 0, -9, 0, -9, s.data()), 1);
        EXPECT_EQ(grid->WriteScalarArray("R", 0, -9, 0, -9, 0, -9, r.data()), 1);
        EXPECT_EQ(grid->EndCurrentFrame(), 1);
        writer_->Close();
        if (!LoadTolix(writer_->Header()))
            return nullptr;
        TolixGrid* patch = FindSet<TolixGrid>("Patch");
        if (patch != nullptr) {
            // The x of each column as the server places the nodes.
            DataContainXD_c* coordinates = patch->GetCoordinates(0, 0);
            for (int i = 0; i < kPatchNX && coordinates != nullptr; ++i)
                columnX_.push_back(coordinates->Points()[i].x);
            patch->ReleaseCoordinates(0, 0);
        }
        return patch;
    }

    Slice_c* MakeSlice(TolixGrid* grid, int kind, const ArbSliceData_t* plane) {
        SliceRequest_t request;
        request.name = "Cut";
        request.objectClass = ObjectSlice;
        request.dataSetId = grid->GetId();
        request.dataClassId = grid->GetDataClass()->GetId();
        request.request.sliceKind = kind;
        request.request.axis = 2;
        // The middle level of nodes.
        request.request.position = 500.0;
        return CreateSliceFromRequest(request, request.dataClassId, plane);
    }

    std::unique_ptr<TolixWriter> writer_;
    std::vector<float> columnX_;
};

TEST_F(DeclaredFillReadOuts, AFlatSlicesPointsAndTrianglesReadMissingWhereACornerIs) {
    TolixGrid* grid = WritePatch();
    ASSERT_NE(grid, nullptr);
    Slice_c* slice = MakeSlice(grid, SliceKindIndex, nullptr);
    ASSERT_NE(slice, nullptr);
    const int t = grid->FindScalarIndex("T");
    const int points = slice->PointCount(grid->GetId(), 0);
    const int triangles = slice->TriangleCount(grid->GetId(), 0);
    ASSERT_EQ(points, kPatchNX * kPatchNY);
    ASSERT_GT(triangles, 0);
    for (int p = 0; p < points; ++p) {
        const float value = slice->GetValueAt(0, t, p);
        if (p % kPatchNX == kPatchNX - 1)
            EXPECT_TRUE(NANQ_c::IsMissing(value)) << "point " << p << ": " << value;
        else
            EXPECT_EQ(value, PatchT(p % kPatchNX)) << "point " << p;
    }
    // A triangle with the node of R's missing value among its corners reads missing: in the
    // mean of its corners the value would read as a number. The other triangles of the cells
    // around it read within the values about it (their cells' centres, of three corners, are
    // read).
    const int r = grid->FindScalarIndex("R");
    const int missingNode = 1 + kPatchNX * 1;
    std::vector<SliceTriangle_t> corners;
    if (const SliceTriangle_t* list = slice->AcquireTriangles(0, r))
        corners.assign(list, list + triangles);
    slice->ReleaseTriangles(0, r);
    ASSERT_EQ(corners.size(), static_cast<size_t>(triangles));
    int missing = 0, read = 0;
    for (int n = 0; n < triangles; ++n) {
        const SliceTriangle_t& triangle = corners[static_cast<size_t>(n)];
        const float value = slice->GetValueAt(0, r, points + n);
        if (triangle.vertex[0] == missingNode || triangle.vertex[1] == missingNode ||
            triangle.vertex[2] == missingNode) {
            EXPECT_TRUE(NANQ_c::IsMissing(value)) << "triangle " << n << ": " << value;
            ++missing;
        } else {
            EXPECT_GE(value, PatchR(0, 0)) << "triangle " << n;
            EXPECT_LE(value, PatchR(kPatchNX - 1, kPatchNY - 1)) << "triangle " << n;
            ++read;
        }
    }
    EXPECT_GE(missing, 4);
    EXPECT_GT(read, missing);
}

TEST_F(DeclaredFillReadOuts, ATurnedPlanesPointsReadMissingWhereAMissingValueWeighsIn) {
    TolixGrid* grid = WritePatch();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(columnX_.size(), static_cast<size_t>(kPatchNX));
    // The plane as one is turned: its square over the unit cube of the data set's box, here
    // not turned at all, at the middle level of nodes.
    float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
    grid->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    ArbSliceData_t plane;
    for (int k = 0; k < 16; ++k)
        plane.matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
    const float high[3] = {xmax, ymax, zmax}, low[3] = {xmin, ymin, zmin};
    for (int k = 0; k < 3; ++k) {
        plane.scale[k] = high[k] - low[k];
        plane.translation[k] = (low[k] + high[k]) * 0.5f / plane.scale[k];
    }
    plane.nu = plane.nv = 41;
    Slice_c* slice = MakeSlice(grid, SliceKindArbitrary, &plane);
    ASSERT_NE(slice, nullptr);
    const int t = grid->FindScalarIndex("T");
    const int points = slice->PointCount(grid->GetId(), 0);
    ASSERT_EQ(points, 41 * 41);
    int missing = 0, read = 0;
    for (int p = 0; p < points; ++p) {
        float at[3];
        slice->GetDataXYZ(p, at);
        // Points inside the grid, off its faces.
        if (!(at[0] > columnX_[0] && at[1] > ymin && at[1] < ymax))
            continue;
        const float value = slice->GetValueAt(0, t, p);
        if (at[0] > columnX_[kPatchNX - 2] && at[0] < columnX_[kPatchNX - 1]) {
            // Between the last column of T and the missing one.
            EXPECT_TRUE(NANQ_c::IsMissing(value))
                << "point " << p << " at x " << at[0] << ": " << value;
            ++missing;
        } else if (at[0] < columnX_[kPatchNX - 2]) {
            EXPECT_GE(value, PatchT(0)) << "point " << p;
            EXPECT_LE(value, PatchT(kPatchNX - 2)) << "point " << p;
            ++read;
        }
    }
    EXPECT_GT(missing, 20);
    EXPECT_GT(read, 20);
}

TEST_F(DeclaredFillReadOuts, AnIsosurfacesProbeReadsMissingWhereAMissingValueWeighsIn) {
    TolixGrid* grid = WritePatch();
    ASSERT_NE(grid, nullptr);
    const int t = grid->FindScalarIndex("T");
    const int s = grid->FindScalarIndex("S");
    // Surfaces of T across the cells between columns 0 and 1, where S is read, and between
    // columns 1 and 2, where S is missing in column 2.
    struct Case {
        float level;
        bool sMissing;
        float s;
    };
    const Case cases[] = {{280.5f, false, 50.5f}, {281.5f, true, 0.0f}};
    server_test::UseObjectKinds({ObjectIsosurface});
    server_test::UseOperatorKinds({OperatorIsoRender}, server_test::OtherKinds::Unmade);
    for (const Case& c : cases) {
        CreateObjectCmd request;
        request.name = "Iso";
        request.objectClass = ObjectIsosurface;
        request.dataClassId = grid->GetDataClass()->GetId();
        request.dataSetId = grid->GetId();
        auto* surface = dynamic_cast<GridIsosurface*>(CreateObject(request));
        ASSERT_NE(surface, nullptr);
        surface->variable = t;
        surface->isoValue = c.level;
        int vertices = 0, triangles = 0;
        surface->GetIsoData(&vertices, &triangles);
        surface->ReleaseIsoData();
        ASSERT_GT(triangles, 0) << c.level;
        for (int n = 0; n < triangles; ++n) {
            EXPECT_NEAR(surface->GetValueAt(0, t, n), c.level, 1e-3f) << c.level << " " << n;
            const float value = surface->GetValueAt(0, s, n);
            if (c.sMissing)
                EXPECT_TRUE(NANQ_c::IsMissing(value)) << c.level << " " << n << ": " << value;
            else
                EXPECT_NEAR(value, c.s, 1e-3f) << c.level << " " << n;
        }
        RemoveObject(surface->GetId());
    }
}

} // namespace
