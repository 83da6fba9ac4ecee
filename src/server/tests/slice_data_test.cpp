/*
 * Checks an index slice of a real data file against two other answers. The fixture writes a small
 * grid with two frames through the data library, closes it and loads it into the server. The test
 * then takes the slice's values, has a Python script average the same two levels with netCDF4, and
 * compares the slice with the script's output and with the formula that filled the file. The
 * comparison depends on the slice showing frame 0, since the script reads the first frame.
 */
#include "tolix_fixture.h"

#include "server/slice.h"
#include "server/slice_kinds.h"
#include "server/time_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

// Slices of a data file written through the data library, checked against
// what netCDF reads from the files independently.

namespace {

using adapter_test::AdapterTest;
using adapter_test::TolixWriter;

constexpr int NX = 5, NY = 4, NZ = 11;

// Linear in k for fixed i and j, so the mean of two neighbouring levels is also the value halfway
// between them. At i = 4, j = 3 in frame 0, levels 2 and 3 give 284.83 and 286.62, with mean
// 285.725.
float GridTemperature(int frame, int i, int j, int k) {
    return 280.0f + 0.5f * i - 0.25f * j + 1.75f * k + 3.0f * frame + 0.01f * i * k;
}

class SliceDataTest : public AdapterTest {
protected:
    // Returns the grid as the server loaded it, not the object used for writing, or null when
    // creating or loading fails.
    TolixGrid* WriteColumn() {
        writer_ = std::make_unique<TolixWriter>(DataPath("Column"));
        char name[] = "Column", file[] = "Column", dataClass[] = "Ocean";
        char source[] = "Test source", model[] = "Test model";
        auto* grid = dynamic_cast<TXGrid*>(
            writer_->Set().CreateGrid(name, file, dataClass, NX, NY, NZ, source, model));
        EXPECT_NE(grid, nullptr);
        if (grid == nullptr)
            return nullptr;
        EXPECT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
        EXPECT_GE(grid->DefineScalar("Temp", "Water temperature", "K", nullptr, 1), 0);
        EXPECT_EQ(grid->EndDefine(), 1);
        std::vector<float> xyz(3 * NX * NY * NZ);
        for (int k = 0; k < NZ; ++k)
            for (int j = 0; j < NY; ++j)
                for (int i = 0; i < NX; ++i) {
                    // i runs fastest and k slowest, the order the script relies on when it cuts
                    // out whole levels.
                    const int p = i + NX * (j + NY * k);
                    xyz[3 * p] = 1000.0f * i;
                    xyz[3 * p + 1] = 800.0f * j;
                    xyz[3 * p + 2] = -10.0f * k;
                }
        EXPECT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1);
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(grid->StartFrameWrite(-1), 1);
            grid->SetTimeStamp(3600.0 * f);
            std::vector<float> t(NX * NY * NZ);
            for (int k = 0; k < NZ; ++k)
                for (int j = 0; j < NY; ++j)
                    for (int i = 0; i < NX; ++i)
                        t[i + NX * (j + NY * k)] = GridTemperature(f, i, j, k);
            EXPECT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, -9, t.data()), 1);
            EXPECT_EQ(grid->EndCurrentFrame(), 1);
        }
        base_ = writer_->BaseFile(grid);
        writer_->Close();
        if (!LoadTolix(writer_->Header()))
            return nullptr;
        return FindSet<TolixGrid>("Column");
    }

    std::unique_ptr<TolixWriter> writer_;
    std::string base_;
};

TEST_F(SliceDataTest, IndexSliceBetweenLevelsTwoAndThreeIsTheirMeanAsNetCDFReadsThem) {
    TolixGrid* column = WriteColumn();
    ASSERT_NE(column, nullptr);
    SliceRequest_t request;
    request.name = "Level";
    request.objectClass = ObjectSlice;
    request.dataSetId = column->GetId();
    request.dataClassId = column->GetDataClass()->GetId();
    request.request.sliceKind = SliceKindIndex;
    request.request.axis = 2;
    // A level is 100 slider units, so 250 lies halfway between levels 2 and 3, counted from 0.
    request.request.position = 250.0;
    Slice_c* slice = CreateSliceFromRequest(request, request.dataClassId, nullptr);
    ASSERT_NE(slice, nullptr);
    ASSERT_EQ(SliceFrameIndex(column), 0);
    const int variable = column->FindScalarIndex("Temp");
    const float* values = slice->AcquireValues(0, variable);
    std::ostringstream ours;
    // Nine significant digits bring a float back from text unchanged.
    ours.precision(9);
    for (int p = 0; p < NX * NY; ++p)
        ours << values[p] << "\n";
    slice->ReleaseValues(0, variable);

    // The script drops the last character of the base name, looks for files that begin with the
    // rest, orders them by numeric suffix and joins their frames. A level has 20 values, so levels
    // 2 and 3 are entries 40 to 59 and 60 to 79 of the first frame.
    const std::string output = RunPython(R"(
import glob, numpy, netCDF4
base = ')" + base_ + R"('
names = sorted(glob.glob(base[:-1] + '*'), key=lambda n: int(n.rsplit('.', 1)[1]) if n.rsplit('.', 1)[1].isdigit() else -1)
frames = []
for name in names:
    try:
        nc = netCDF4.Dataset(name)
    except OSError:
        continue
    if 'Temp' not in nc.variables or 'FrameNumber' not in nc['Temp'].dimensions:
        continue
    frames.extend(numpy.asarray(nc['Temp'][:], dtype=numpy.float32))
first = frames[0].reshape(-1)
layer = )" + std::to_string(NX * NY) + R"(
p2 = first[2 * layer:3 * layer]
p3 = first[3 * layer:4 * layer]
for v in (numpy.float32(0.5) * (p2 + p3)):
    print(repr(float(v)))
)");
    std::istringstream theirs(output);
    std::istringstream mine(ours.str());
    for (int p = 0; p < NX * NY; ++p) {
        double expected = 0.0;
        float got = 0.0f;
        ASSERT_TRUE(theirs >> expected) << output;
        ASSERT_TRUE(mine >> got);
        // Near 285 neighbouring floats are about 3e-5 apart, so this leaves room for a few
        // rounding steps.
        EXPECT_NEAR(got, expected, 1e-4) << p;
        const int i = p % NX, j = p / NX;
        EXPECT_NEAR(got, 0.5 * (GridTemperature(0, i, j, 2) + GridTemperature(0, i, j, 3)), 1e-3)
            << p;
    }
}

} // namespace
