// A 512 x 512 x 100 float frame written through the data library with the
// default max/min records, against the plain netCDF write of the same frame
// into a file of the same layout (the frame, its time, a sync).  The library
// side is timed in two parts: writing the values, and ending the frame, which
// brings the global and per-point extremes up to date.
#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tolix/grid.h"
#include "tolix/tolix.h"

namespace {

constexpr int NX = 512, NY = 512, NZ = 100;
constexpr size_t Points = static_cast<size_t>(NX) * NY * NZ;
// Frames per data set: the files are started anew before they grow large.
// The first frame of each is written before the timing starts: what is timed
// is the steady state of a running model, whose fixed values (the grid's
// locations) have gone into their extremes already.
constexpr int FramesPerFile = 7;

// A folder of this run's own in the temporary folder, removed when the program ends.
const std::filesystem::path& scratch() {
    static const quor_test::ScratchDir folder;
    return folder.path();
}

// A field drifting slowly from frame to frame, as a model's would.
const std::vector<float>& frameValues(int frame) {
    static std::vector<float> values(Points);
    static int made = -1;
    if (made != frame) {
        for (size_t k = 0; k < Points; ++k)
            values[k] = 280.0f + 10.0f * std::sin(0.001f * static_cast<float>(k % 100000) +
                                                  0.05f * static_cast<float>(frame));
        made = frame;
    }
    return values;
}

struct Library {
    std::unique_ptr<TXDataSet> set;
    TXGrid* grid = nullptr;
    int frame = 0;

    Library() {
        std::filesystem::remove_all(scratch() / "lib");
        std::filesystem::create_directories(scratch() / "lib");
        set = std::make_unique<TXDataSet>((scratch() / "lib" / "Big").string().c_str(), nullptr,
                                          "bench", 1);
        char file[16] = "Big";
        grid = dynamic_cast<TXGrid*>(set->CreateGrid("Big", file, "bench", NX, NY, NZ, "b", "b"));
        grid->ConfigureLocations(0, 1, "meters");
        grid->DefineScalar("Value", nullptr, nullptr, nullptr, 1);
        grid->EndDefine();
        const std::vector<float>& values = frameValues(0);
        grid->StartFrameWrite(-1);
        grid->WriteScalarArray("Value", 0, -9, 0, -9, 0, -9, values.data());
        grid->SetTimeStamp(60.0);
        grid->EndCurrentFrame();
        frame = 1;
    }
};

void BM_LibraryFrameWithMaxMins(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh data set every few frames keeps the files small.
        static std::unique_ptr<Library> lib;
        if (!lib || lib->frame % FramesPerFile == 0)
            lib.reset(), lib = std::make_unique<Library>();
        const std::vector<float>& values = frameValues(lib->frame);
        if (lib->grid->StartFrameWrite(-1) != 1) {
            state.SkipWithError("frame not started");
            break;
        }
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        const int wrote = lib->grid->WriteScalarArray("Value", 0, -9, 0, -9, 0, -9, values.data());
        lib->grid->SetTimeStamp(60.0 * (lib->frame + 1));
        const auto middle = std::chrono::steady_clock::now();
        const int ended = lib->grid->EndCurrentFrame();
        const auto end = std::chrono::steady_clock::now();
        if (wrote != 1 || ended != 1) {
            state.SkipWithError("frame not written");
            break;
        }
        state.counters["write_ms"] +=
            std::chrono::duration<double, std::milli>(middle - begin).count();
        state.counters["end_ms"] += std::chrono::duration<double, std::milli>(end - middle).count();
        ++lib->frame;
    }
    state.counters["write_ms"] /= static_cast<double>(state.iterations());
    state.counters["end_ms"] /= static_cast<double>(state.iterations());
}

struct Plain {
    int ncid = -1;
    int timeVar = -1;
    int valueVar = -1;
    int frame = 0;

    Plain() {
        const std::string path = (scratch() / "plain.nc").string();
        nc_create(path.c_str(), NC_CLOBBER, &ncid);
        int dims[4];
        nc_def_dim(ncid, "FrameNumber", NC_UNLIMITED, &dims[0]);
        nc_def_dim(ncid, "NumberZPoints", NZ, &dims[1]);
        nc_def_dim(ncid, "NumberYPoints", NY, &dims[2]);
        nc_def_dim(ncid, "NumberXPoints", NX, &dims[3]);
        nc_def_var(ncid, "Time", NC_DOUBLE, 1, dims, &timeVar);
        nc_def_var(ncid, "Value", NC_FLOAT, 4, dims, &valueVar);
        nc_enddef(ncid);
        Write(frameValues(0));
    }
    ~Plain() { nc_close(ncid); }

    void Write(const std::vector<float>& values) {
        const size_t start[4] = {static_cast<size_t>(frame), 0, 0, 0};
        const size_t count[4] = {1, NZ, NY, NX};
        nc_put_vara_float(ncid, valueVar, start, count, values.data());
        const double time = 60.0 * (frame + 1);
        nc_put_var1_double(ncid, timeVar, start, &time);
        nc_sync(ncid);
        ++frame;
    }
};

void BM_PlainNetCDFFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        static std::unique_ptr<Plain> plain;
        if (!plain || plain->frame % FramesPerFile == 0)
            plain.reset(), plain = std::make_unique<Plain>();
        const std::vector<float>& values = frameValues(plain->frame);
        state.ResumeTiming();
        plain->Write(values);
    }
}

BENCHMARK(BM_PlainNetCDFFrame)->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryFrameWithMaxMins)->Iterations(12)->Unit(benchmark::kMillisecond);

} // namespace
