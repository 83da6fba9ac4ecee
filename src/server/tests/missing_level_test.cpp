#include "tolix_fixture.h"

#include "server/server_state.h"
#include "server/slice.h"
#include "server/slice_kinds.h"
#include "server/time_line.h"

#include "ssclib/nanq.h"
#include "ssclib/significant_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Slices of a grid whose level k = 1 is missing in its second frame (-9999, declared as the
// scalars' fill value through the data library), throughout for Z and in its half i < 6 for H:
// every value a slice makes from that level with some weight (a point between levels 1 and 2,
// a triangle's read-out, a sounding's column) is missing, and the read-out says so; a plane on
// a whole level beside it keeps its values.

namespace {

using adapter_test::AdapterTest;
using adapter_test::TolixWriter;

constexpr int kNX = 12, kNY = 10, kNZ = 10;
constexpr int kFirstKept = kNX / 2;
constexpr float kFill = -9999.0f;
// Slider positions of the grid's 10 levels: 0.504 levels up (between levels 0 and 1), 1.251
// (between levels 1 and 2), and level 0 itself.
constexpr double kBetweenLevels0And1 = 444.0;
constexpr double kBetweenLevels1And2 = 361.0;
constexpr double kLevel0 = 500.0;
float LevelAt(double slider) {
    return static_cast<float>((500.0 - slider) * 0.001 * (kNZ - 1));
}
// Node (3, 4) of level 1, and the point below it on level 0.
constexpr int kUnplacedI = 3, kUnplacedJ = 4;
constexpr int kUnplaced = kUnplacedI + kNX * (kUnplacedJ + kNY);

float Written(int i, int k) {
    return 1000.0f + 100.0f * static_cast<float>(k) + 10.0f * static_cast<float>(i);
}

// What a read-out row shows of a value.
std::string ReadOut(float value) {
    SignificantDigits_c& digits = ServerNumberFormat();
    digits = static_cast<double>(value);
    return static_cast<const char*>(digits);
}

class MissingLevel : public AdapterTest {
protected:
    // The grid "Levels": x = 1000 i, y = 800 j, z = 100 k metres; frames at 0 s and 3600 s.
    // With `unplaced`, the location of node (3, 4) of level 1 is missing.
    TolixGrid* WriteLevels(bool unplaced = false) {
        writer_ = std::make_unique<TolixWriter>(DataPath("Levels"));
        char name[] = "Levels", file[] = "Levels", dataClass[] = "Air";
        char source[] = "Test source", model[] = "Test model";
        auto* grid = dynamic_cast<TXGrid*>(
            writer_->Set().CreateGrid(name, file, dataClass, kNX, kNY, kNZ, source, model));
        EXPECT_NE(grid, nullptr);
        if (grid == nullptr)
            return nullptr;
        EXPECT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
        EXPECT_EQ(grid->SetScalarFillValue(kFill), 1);
        EXPECT_GE(grid->DefineScalar("Z", "Height", "gpm", nullptr, 1), 0);
        EXPECT_GE(grid->DefineScalar("H", "Height, half a level missing", "gpm", nullptr, 1), 0);
        EXPECT_EQ(grid->EndDefine(), 1);
        constexpr int nodes = kNX * kNY * kNZ;
        std::vector<float> xyz(3 * nodes);
        for (int p = 0; p < nodes; ++p) {
            xyz[3 * p] = 1000.0f * static_cast<float>(p % kNX);
            xyz[3 * p + 1] = 800.0f * static_cast<float>(p / kNX % kNY);
            xyz[3 * p + 2] = 100.0f * static_cast<float>(p / (kNX * kNY));
        }
        if (unplaced)
            xyz[3 * kUnplaced] = NANQ_c::Fill.f;
        EXPECT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1);
        for (int frame = 0; frame < 2; ++frame) {
            std::vector<float> whole(nodes), half(nodes);
            for (int p = 0; p < nodes; ++p) {
                const int i = p % kNX, k = p / (kNX * kNY);
                const bool gone = frame == 1 && k == 1;
                whole[static_cast<size_t>(p)] = gone ? kFill : Written(i, k);
                half[static_cast<size_t>(p)] = gone && i < kFirstKept ? kFill : Written(i, k);
            }
            EXPECT_EQ(grid->StartFrameWrite(-1), 1);
            grid->SetTimeStamp(3600.0 * frame);
            EXPECT_EQ(grid->WriteScalarArray("Z", 0, -9, 0, -9, 0, -9, whole.data()), 1);
            EXPECT_EQ(grid->WriteScalarArray("H", 0, -9, 0, -9, 0, -9, half.data()), 1);
            EXPECT_EQ(grid->EndCurrentFrame(), 1);
        }
        writer_->Close();
        if (!LoadTolix(writer_->Header()))
            return nullptr;
        return FindSet<TolixGrid>("Levels");
    }

    static void ShowFrame(int frame) {
        const double time = 3600.0 * frame;
        TimeLineSetTime(&time);
    }

    Slice_c* MakeSlice(TolixGrid* grid, int kind, int axis, double position,
                       const ArbSliceData_t* plane = nullptr) {
        SliceRequest_t request;
        request.name = "Cut " + std::to_string(++made_);
        request.objectClass = ObjectSlice;
        request.dataSetId = grid->GetId();
        request.dataClassId = grid->GetDataClass()->GetId();
        request.request.sliceKind = kind;
        request.request.axis = axis;
        request.request.position = position;
        return CreateSliceFromRequest(request, request.dataClassId, plane);
    }

    std::unique_ptr<TolixWriter> writer_;
    int made_ = 0;
};

TEST_F(MissingLevel, ASliceBetweenAMissingLevelAndAWholeOneIsMissingWhereTheLevelIs) {
    TolixGrid* grid = WriteLevels();
    ASSERT_NE(grid, nullptr);
    struct Case {
        const char* what;
        int kind;
        double position;
        int frame;
        const char* variable;
        // The first column whose points keep their values; kNX when none does.
        int firstKept;
    };
    const Case cases[] = {
        {"index, frame 0", SliceKindIndex, kBetweenLevels1And2, 0, "Z", 0},
        {"index, level missing", SliceKindIndex, kBetweenLevels1And2, 1, "Z", kNX},
        {"index, half missing", SliceKindIndex, kBetweenLevels1And2, 1, "H", kFirstKept},
        {"coordinate, frame 0", SliceKindCoordinate, kBetweenLevels1And2, 0, "H", 0},
        {"coordinate, level missing", SliceKindCoordinate, kBetweenLevels1And2, 1, "Z", kNX},
        {"coordinate, half missing", SliceKindCoordinate, kBetweenLevels1And2, 1, "H", kFirstKept},
        {"index, level missing above", SliceKindIndex, kBetweenLevels0And1, 1, "Z", kNX},
        {"coordinate, half missing above", SliceKindCoordinate, kBetweenLevels0And1, 1, "H",
         kFirstKept},
        // On level 0 itself the missing level above weighs nothing.
        {"index on level 0", SliceKindIndex, kLevel0, 1, "Z", 0},
        {"coordinate on level 0", SliceKindCoordinate, kLevel0, 1, "Z", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowFrame(c.frame);
        Slice_c* slice = MakeSlice(grid, c.kind, SlicePlaneXY, c.position);
        ASSERT_NE(slice, nullptr);
        const int variable = grid->FindScalarIndex(c.variable);
        const int points = slice->PointCount(grid->GetId(), 0);
        const int triangles = slice->TriangleCount(grid->GetId(), 0);
        ASSERT_EQ(points, kNX * kNY);
        const float level = LevelAt(c.position);
        for (int p = 0; p < points; ++p) {
            const int i = p % kNX;
            const float value = slice->GetValueAt(0, variable, p);
            if (i < c.firstKept) {
                EXPECT_TRUE(std::isnan(value)) << "point " << p << ": " << value;
                EXPECT_EQ(ReadOut(value), "NAN") << "point " << p;
            } else {
                EXPECT_NEAR(value, Written(i, 0) + 100.0f * level, 0.2f) << "point " << p;
            }
        }
        // A triangle is missing where one of its corners is (its cell's centre among them,
        // which is missing with two missing corners); the others read within the values.
        std::vector<SliceTriangle_t> corners;
        if (const SliceTriangle_t* list = slice->AcquireTriangles(0, variable))
            corners.assign(list, list + triangles);
        slice->ReleaseTriangles(0, variable);
        ASSERT_EQ(corners.size(), static_cast<size_t>(triangles));
        int missing = 0;
        for (int n = 0; n < triangles; ++n) {
            const SliceTriangle_t& triangle = corners[static_cast<size_t>(n)];
            // Corners below the point count are lattice points; the others cell centres.
            int lowest = kNX;
            for (int32_t v : triangle.vertex)
                lowest = std::min(lowest, v < points ? v % kNX : (v - points) % (kNX - 1));
            const float value = slice->GetValueAt(0, variable, points + n);
            if (lowest < c.firstKept) {
                EXPECT_EQ(ReadOut(value), "NAN") << "triangle " << n << ": " << value;
                ++missing;
            } else {
                EXPECT_GE(value, Written(0, 0) + 100.0f * level - 0.2f) << "triangle " << n;
                EXPECT_LE(value, Written(kNX - 1, 0) + 100.0f * level + 0.2f) << "triangle " << n;
            }
        }
        EXPECT_EQ(missing, c.firstKept == 0 ? 0 : 4 * (kNY - 1) * std::min(c.firstKept, kNX - 1));
    }
}

TEST_F(MissingLevel, APointOnAWholeLevelKeepsItsPlaceBesideAMissingLocation) {
    TolixGrid* grid = WriteLevels(true);
    ASSERT_NE(grid, nullptr);
    ShowFrame(0);
    const int z = grid->FindScalarIndex("Z");
    const int32_t point = kUnplacedI + kNX * kUnplacedJ;
    struct Case {
        const char* what;
        int kind;
        double position;
        bool placed;
    };
    const Case cases[] = {
        {"index on level 0", SliceKindIndex, kLevel0, true},
        {"coordinate on level 0", SliceKindCoordinate, kLevel0, true},
        {"index between levels 1 and 2", SliceKindIndex, kBetweenLevels1And2, false},
        {"coordinate between levels 1 and 2", SliceKindCoordinate, kBetweenLevels1And2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slice_c* slice = MakeSlice(grid, c.kind, SlicePlaneXY, c.position);
        ASSERT_NE(slice, nullptr);
        float at[3], beside[3];
        slice->GetDataXYZ(point, at);
        slice->GetDataXYZ(point + 1, beside);
        const float value = slice->GetValueAt(0, z, point);
        if (c.placed) {
            // Where the point beside it is placed, one column to the left.
            EXPECT_TRUE(std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2]));
            EXPECT_LT(at[0], beside[0]);
            EXPECT_EQ(at[1], beside[1]);
            EXPECT_EQ(at[2], beside[2]);
            EXPECT_EQ(value, Written(kUnplacedI, 0));
        } else {
            EXPECT_TRUE(std::isnan(at[0]) && std::isnan(at[1]) && std::isnan(at[2]));
            EXPECT_EQ(ReadOut(value), "NAN");
            EXPECT_TRUE(std::isfinite(beside[0]));
        }
    }
}

TEST_F(MissingLevel, ASoundingsColumnIsMissingAtTheLevelWhereAColumnItDrawsOnIs) {
    TolixGrid* grid = WriteLevels();
    ASSERT_NE(grid, nullptr);
    ShowFrame(1);
    const int32_t h = grid->GetScalarId("H");
    ASSERT_GE(h, 0);
    // The triangles of the cell between columns 5 and 6 on row 0 of a slice across y (its
    // lattice i by k) and of a slice across z (i by j): a vertical slice's triangle takes the
    // mean of its two columns, a level slice's the weighted mean of its cell's four.
    struct Case {
        const char* what;
        int axis;
        int32_t points;
    };
    const Case cases[] = {{"vertical", SlicePlaneXZ, kNX * kNZ},
                          {"level", SlicePlaneXY, kNX * kNY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slice_c* slice = MakeSlice(grid, SliceKindIndex, c.axis, kLevel0);
        ASSERT_NE(slice, nullptr);
        const int32_t triangle = 4 * (kFirstKept - 1);
        float column[kNZ] = {};
        int count = 0;
        ASSERT_EQ(slice->GetColumn(h, c.points + triangle, column, &count, kNZ), 1);
        ASSERT_EQ(count, kNZ);
        for (int k = 0; k < kNZ; ++k) {
            if (k == 1)
                EXPECT_TRUE(std::isnan(column[k])) << column[k];
            else
                EXPECT_NEAR(column[k], (Written(kFirstKept - 1, k) + Written(kFirstKept, k)) / 2,
                            1e-3f)
                    << "level " << k;
        }
    }
}

TEST_F(MissingLevel, ATurnedPlaneBetweenTheLevelsIsMissingWhereAMissingValueWeighsIn) {
    TolixGrid* grid = WriteLevels();
    ASSERT_NE(grid, nullptr);
    // The x of the columns and the z of the levels as the server places the nodes.
    std::vector<float> columnX, levelZ;
    DataContainXD_c* coordinates = grid->GetCoordinates(0, 0);
    ASSERT_NE(coordinates, nullptr);
    for (int i = 0; i < kNX; ++i)
        columnX.push_back(coordinates->Points()[i].x);
    for (int k = 0; k < kNZ; ++k)
        levelZ.push_back(coordinates->Points()[k * kNX * kNY].z);
    grid->ReleaseCoordinates(0, 0);
    float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
    grid->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    // A level plane half-way between levels 1 and 2, its lattice over the grid's box.
    ArbSliceData_t plane;
    for (int k = 0; k < 16; ++k)
        plane.matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
    const float high[3] = {xmax, ymax, zmax}, low[3] = {xmin, ymin, zmin};
    for (int k = 0; k < 3; ++k) {
        plane.scale[k] = high[k] - low[k];
        plane.translation[k] = (low[k] + high[k]) * 0.5f / plane.scale[k];
    }
    plane.translation[2] = (levelZ[1] + levelZ[2]) * 0.5f / plane.scale[2];
    plane.nu = plane.nv = 41;
    ShowFrame(1);
    for (const char* name : {"Z", "H"}) {
        SCOPED_TRACE(name);
        Slice_c* slice = MakeSlice(grid, SliceKindArbitrary, SlicePlaneTurned, 0.0, &plane);
        ASSERT_NE(slice, nullptr);
        const int variable = grid->FindScalarIndex(name);
        const bool half = name[0] == 'H';
        int missing = 0, read = 0;
        for (int p = 0; p < slice->PointCount(grid->GetId(), 0); ++p) {
            float at[3];
            slice->GetDataXYZ(p, at);
            if (!(at[0] > xmin && at[0] < xmax && at[1] > ymin && at[1] < ymax))
                continue;
            const float value = slice->GetValueAt(0, variable, p);
            if (!half || at[0] < columnX[kFirstKept - 1]) {
                EXPECT_EQ(ReadOut(value), "NAN") << "point " << p << " at x " << at[0];
                ++missing;
            } else if (at[0] > columnX[kFirstKept]) {
                const float i = (at[0] - columnX[0]) / (columnX[1] - columnX[0]);
                EXPECT_NEAR(value, 1150.0f + 10.0f * i, 0.5f) << "point " << p << " at x " << at[0];
                ++read;
            }
        }
        EXPECT_GT(missing, 100);
        EXPECT_EQ(read > 100, half);
    }
}

} // namespace
