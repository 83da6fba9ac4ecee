// Writing and reading a 256 x 256 x 64 float grid of 8 frames through the
// data library and through plain netCDF calls doing the same work: one
// variable along the frame axis, a time value per frame and a sync of the
// file at every frame end.  The library runs without max/min records here,
// so both sides move the same bytes; the rates are given in bytes per second.
#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tolix/grid.h"
#include "tolix/tolix.h"

namespace {

constexpr int NX = 256, NY = 256, NZ = 64, Frames = 8;
// The cast comes first so that the product is formed in size_t. It is 4,194,304 values, or 16 MiB
// of floats per frame and 128 MiB for the 8 frames.
constexpr size_t Points = static_cast<size_t>(NX) * NY * NZ;

// A folder of this run's own in the temporary folder, removed when the program ends.
const std::filesystem::path& scratch() {
    static const quor_test::ScratchDir folder;
    return folder.path();
}

// Values repeat every 1000 points and are shifted by the frame number: point 1234 of frame 2 holds
// 234 * 0.01 + 2 = 4.34.
std::vector<float> frameValues(int frame) {
    std::vector<float> values(Points);
    for (size_t k = 0; k < Points; ++k)
        values[k] = static_cast<float>((k % 1000) * 0.01 + frame);
    return values;
}

// Starts from an empty folder on every call, so no frames of an earlier iteration remain. The data
// set is destroyed on return, before BM_ReadLibrary opens the result.
void writeLibrary() {
    std::filesystem::remove_all(scratch() / "lib");
    std::filesystem::create_directories(scratch() / "lib");
    TXDataSet set((scratch() / "lib" / "Bench").string().c_str(), nullptr, "bench", 1);
    char file[16] = "Grid";
    auto* grid = dynamic_cast<TXGrid*>(set.CreateGrid("Grid", file, "bench", NX, NY, NZ, "b", "b"));
    grid->ConfigureMaxMins(1);
    grid->ConfigureLocations(0, 1, "meters");
    // The variable is defined before EndDefine, and frames are written only after it.
    grid->DefineScalar("Value", nullptr, nullptr, nullptr, 1);
    grid->EndDefine();
    for (int f = 0; f < Frames; ++f) {
        // Making the values falls inside the timed work, but writePlain does the same, so both
        // sides carry an equal cost.
        const std::vector<float> values = frameValues(f);
        grid->StartFrameWrite(-1);
        grid->WriteScalarArray("Value", 0, -9, 0, -9, 0, -9, values.data());
        grid->SetTimeStamp(60.0 * f);
        grid->EndCurrentFrame();
    }
}

void writePlain() {
    const std::string path = (scratch() / "plain.nc").string();
    int ncid = -1;
    // NC_CLOBBER replaces the file left by the previous iteration, so each call writes its 8
    // frames from the start.
    nc_create(path.c_str(), NC_CLOBBER, &ncid);
    // Dimensions run from slowest to fastest, so x varies fastest in the flat array of values. The
    // unlimited frame dimension has to come first in netCDF's classic format.
    int dims[4];
    nc_def_dim(ncid, "FrameNumber", NC_UNLIMITED, &dims[0]);
    nc_def_dim(ncid, "NumberZPoints", NZ, &dims[1]);
    nc_def_dim(ncid, "NumberYPoints", NY, &dims[2]);
    nc_def_dim(ncid, "NumberXPoints", NX, &dims[3]);
    int timeVar = -1, valueVar = -1;
    // With a rank of 1 only dims[0] is read, which puts Time along the frame axis alone.
    nc_def_var(ncid, "Time", NC_DOUBLE, 1, dims, &timeVar);
    nc_def_var(ncid, "Value", NC_FLOAT, 4, dims, &valueVar);
    // A classic file accepts data only after define mode has ended.
    nc_enddef(ncid);
    for (int f = 0; f < Frames; ++f) {
        const std::vector<float> values = frameValues(f);
        // Start and count select one whole frame: for f = 3 the block begins at {3, 0, 0, 0} and
        // spans 1 x 64 x 256 x 256 values.
        const size_t start[4] = {static_cast<size_t>(f), 0, 0, 0};
        const size_t count[4] = {1, NZ, NY, NX};
        nc_put_vara_float(ncid, valueVar, start, count, values.data());
        const double time = 60.0 * f;
        // Time has a single dimension, so only start[0], the frame number, is used from the array.
        nc_put_var1_double(ncid, timeVar, start, &time);
        nc_sync(ncid);
    }
    nc_close(ncid);
}

void BM_WriteLibrary(benchmark::State& state) {
    for (auto _ : state)
        writeLibrary();
    // Counts the 134,217,728 bytes of grid values per iteration; the time stamps are left out, as
    // they are in the other three cases.
    state.SetBytesProcessed(state.iterations() * Frames * Points * sizeof(float));
}

void BM_WritePlainNetCDF(benchmark::State& state) {
    for (auto _ : state)
        writePlain();
    state.SetBytesProcessed(state.iterations() * Frames * Points * sizeof(float));
}

// The file is written and opened before the timed loop, so the rate covers only repeated reads of
// the same 8 frames.
void BM_ReadLibrary(benchmark::State& state) {
    writeLibrary();
    std::string header = (scratch() / "lib" / "Bench.TLX").string();
    TXDataSet set(header.c_str(), 2);
    TXScheme* scheme = set.OpenScheme("Grid", 0);
    const int id = scheme->GetVarID("Value", ~0u);
    // One buffer serves all the frames, which keeps allocation out of the timing.
    std::vector<float> values(Points);
    for (auto _ : state)
        for (int f = 0; f < Frames; ++f) {
            // The frame has to be read first, since GetVarAsScalar is given no frame number.
            scheme->ReadFrame(f, 2);
            scheme->GetVarAsScalar(id, 0, -9, 0, -9, 0, -9, values.data());
            benchmark::DoNotOptimize(values.data());
        }
    state.SetBytesProcessed(state.iterations() * Frames * Points * sizeof(float));
}

// Mirrors BM_ReadLibrary: writing, opening and looking up the variable stay outside the loop, and
// one buffer is reused.
void BM_ReadPlainNetCDF(benchmark::State& state) {
    writePlain();
    int ncid = -1;
    nc_open((scratch() / "plain.nc").string().c_str(), NC_NOWRITE, &ncid);
    int valueVar = -1;
    nc_inq_varid(ncid, "Value", &valueVar);
    std::vector<float> values(Points);
    for (auto _ : state)
        for (int f = 0; f < Frames; ++f) {
            const size_t start[4] = {static_cast<size_t>(f), 0, 0, 0};
            const size_t count[4] = {1, NZ, NY, NX};
            nc_get_vara_float(ncid, valueVar, start, count, values.data());
            benchmark::DoNotOptimize(values.data());
        }
    nc_close(ncid);
    state.SetBytesProcessed(state.iterations() * Frames * Points * sizeof(float));
}

// One iteration moves 128 MiB, so the two-second minimum lets several passes be averaged where the
// disk is fast enough.
BENCHMARK(BM_WriteLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WritePlainNetCDF)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadPlainNetCDF)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
