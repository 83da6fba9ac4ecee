// The gridded adapter of the graphics server against the data library's own
// reads: loading a data file of twelve hourly frames, the first view of each
// frame (read from the files into a new container), views of frames already
// read (found again in the purgeable cache), and the raw library read of the
// same frames, which is the floor of a first view. Two sizes: the sample data
// set's 40 x 30 grid, and a 200 x 200 x 10 grid.

#include "server/data_set.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/server_link.h"
#include "server/time_line.h"
#include "server/tolix_data_file.h"
#include "server/tolix_grid.h"

#include "ssclib/path_forms.h"
#include "testing/test_support.h"
#include "tolix/tolix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 12;

// Texts of the server go nowhere.
class Quiet : public MessageOutputSink {
public:
    void Message(const char*) override {}
    void Popup(int, const char*) override {}
};

void PrepareServer() {
    static Quiet quiet;
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    SetHoldsMainThread();
    EnableHolds(0);
    SetStandAloneMode(1);
    SetMessageOutputSink(&quiet);
    MLNewHandle(1, nullptr);
    MLEndPass();
    SetMemoryLimits(-1);
    InstallTolixAdapters();
}

// A data file of one grid of nx x ny x nz points and twelve frames of a
// temperature; made once per size, in a folder of its own. Its header's path.
std::string DataFile(int nx, int ny, int nz) {
    static std::map<int, std::string> made;
    const int key = (nx * 1000 + ny) * 100 + nz;
    if (made.count(key))
        return made[key];
    // Each size in a folder of its own, inside one of this run's that goes when the program ends.
    static const quor_test::ScratchDir scratch;
    const std::string folder = scratch.file(std::to_string(key));
    std::filesystem::create_directories(folder);
    std::string header;
    {
        TXDataSet set((folder + "/Bench").c_str(), nullptr, "Bench", 1);
        char file[] = "Field";
        auto* grid = dynamic_cast<TXGrid*>(
            set.CreateGrid("Field", file, "Atmosphere", nx, ny, nz, "bench", "bench"));
        grid->ConfigureLocations(0, 1, "meters");
        grid->DefineScalar("Temperature", nullptr, "K", nullptr, 1);
        grid->EndDefine();
        const size_t n = static_cast<size_t>(nx) * ny * nz;
        std::vector<float> xyz(3 * n), t(n);
        for (size_t p = 0; p < n; ++p) {
            xyz[3 * p] = static_cast<float>(p % nx) * 1000.0f;
            xyz[3 * p + 1] = static_cast<float>(p / nx % ny) * 1000.0f;
            xyz[3 * p + 2] = static_cast<float>(p / (nx * ny)) * 100.0f;
        }
        grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data());
        for (int f = 0; f < kFrames; ++f) {
            for (size_t p = 0; p < n; ++p)
                t[p] = 270.0f + static_cast<float>(f) + std::sin(static_cast<float>(p) * 0.01f);
            grid->StartFrameWrite(-1);
            grid->SetTimeStamp(3600.0 * f);
            grid->WriteScalarArray("Temperature", 0, -9, 0, -9, 0, -9, t.data());
            grid->EndCurrentFrame();
        }
        grid->EndModelling();
        char full[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
        set.GetFullCurrentPath(full);
        header = HostPath(full);
    }
    made[key] = header;
    return header;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({40, 30, 1})->Args({200, 200, 10});
}

std::string HeaderOf(const benchmark::State& state) {
    return DataFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                    static_cast<int>(state.range(2)));
}

// The floor: every frame read through the library from a data file just
// opened, each into a buffer of its own that the caller keeps, as a first
// view reads it.
void RawLibraryFrames(benchmark::State& state) {
    const std::string header = HeaderOf(state);
    const size_t n = static_cast<size_t>(state.range(0) * state.range(1) * state.range(2));
    for (auto _ : state) {
        state.PauseTiming();
        auto set = std::make_unique<TXDataSet>(header.c_str(), 2);
        TXScheme* scheme = set->OpenScheme("Field", 0);
        const int id = scheme->GetVarID("Temperature", ~0u);
        std::vector<std::vector<float>> frames(kFrames);
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) {
            frames[f].resize(n);
            scheme->ReadFrame(f, 2);
            scheme->GetVarAsScalar(id, 0, -9, 0, -9, 0, -9, frames[f].data());
            benchmark::DoNotOptimize(frames[f].data());
        }
        state.PauseTiming();
        frames.clear();
        set.reset();
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// Loading the data file: opening it, its scheme, variables, frames and
// coordinate system, and unloading it again.
void LoadDataFile(benchmark::State& state) {
    PrepareServer();
    const std::string header = HeaderOf(state);
    for (auto _ : state) {
        auto* file = new (ML_HERE) TolixDataFile(1, header.c_str());
        benchmark::DoNotOptimize(file);
        delete file;
    }
    DestroyTimeLine();
}

// The first view of every frame: a new data file each time, so that every
// frame is read from the files.
void FirstViewOfFrames(benchmark::State& state) {
    PrepareServer();
    const std::string header = HeaderOf(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto* file = new (ML_HERE) TolixDataFile(1, header.c_str());
        auto* grid = dynamic_cast<TolixGrid*>(DataSet::All()[DataSet::All().Count() - 1]);
        const int temperature = grid->FindScalarIndex("Temperature");
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) {
            benchmark::DoNotOptimize(grid->GetScalarData(temperature, f));
            grid->ReleaseScalarData(temperature, f);
        }
        state.PauseTiming();
        delete file;
        MLEndPass();
        state.ResumeTiming();
    }
    DestroyTimeLine();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// Switching through frames already viewed: every view is found in the cache.
void CachedViewsOfFrames(benchmark::State& state) {
    PrepareServer();
    const std::string header = HeaderOf(state);
    auto* file = new (ML_HERE) TolixDataFile(1, header.c_str());
    auto* grid = dynamic_cast<TolixGrid*>(DataSet::All()[DataSet::All().Count() - 1]);
    const int temperature = grid->FindScalarIndex("Temperature");
    for (int f = 0; f < kFrames; ++f) {
        grid->GetScalarData(temperature, f);
        grid->ReleaseScalarData(temperature, f);
    }
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            benchmark::DoNotOptimize(grid->GetScalarData(temperature, f));
            grid->ReleaseScalarData(temperature, f);
        }
    }
    delete file;
    DestroyTimeLine();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(LoadDataFile)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(RawLibraryFrames)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstViewOfFrames)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(CachedViewsOfFrames)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

} // namespace
