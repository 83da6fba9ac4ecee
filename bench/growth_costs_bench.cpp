// Per-frame and per-scheme costs of the data library as a data set grows: a
// model writes for days and a viewer follows it, so each of these must stay
// flat.  Every case runs on a 10 x 10 x 1 grid with one scalar and the
// default max/min records, at a small and a large size:
//   WriteFrame/N          one frame written and ended at N frames
//   WriteFrameBreaks/N    the same when the data files break every few frames
//   SyncAfterFrame/N      a follower's Sync after the writer ended one frame
//   SyncAfterFrameBreaks/N  the same when the data files break every few frames
//   OpenScheme/N          opening the data file and the scheme for reading
//   FrameLookup/N         GetFrameID of times spread over the frames
//   AddScheme/N           adding the N-th scheme (defined, ended, one frame)
//   FrameOfScheme/N       a frame of the N-th scheme
// The large frame with max/min records is in maxmin_frame_bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tolix/grid.h"
#include "tolix/tolix.h"

namespace {

constexpr int NX = 10, NY = 10;

// A folder of this run's own in the temporary folder, removed when the program ends.
const std::filesystem::path& scratch() {
    static const quor_test::ScratchDir folder;
    return folder.path();
}

std::vector<float> frameValues(int frame) {
    std::vector<float> values(NX * NY);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = static_cast<float>((k * 37 + static_cast<size_t>(frame) * 11) % 1000) * 0.1f;
    return values;
}

TXGrid* defineGrid(TXDataSet& set, const char* name) {
    char file[64];
    std::snprintf(file, sizeof file, "%s", name);
    auto* grid = dynamic_cast<TXGrid*>(set.CreateGrid(name, file, "bench", NX, NY, 1, "b", "b"));
    if (grid == nullptr)
        return nullptr;
    grid->ConfigureLocations(0, 1, "meters");
    grid->DefineScalar("Value", nullptr, nullptr, nullptr, 1);
    grid->EndDefine();
    return grid;
}

bool writeFrame(TXScheme* scheme, int frame) {
    const std::vector<float> values = frameValues(frame);
    const bool written =
        scheme->StartFrameWrite(-1) == 1 &&
        scheme->WriteScalarArray("Value", 0, -9, 0, -9, 0, 0, values.data()) == 1 &&
        scheme->SetTimeStamp(60.0 * (frame + 1)) == 1 && scheme->EndCurrentFrame() == 1;
    if (!written) {
        char text[TXErrMessageBufferSize];
        scheme->err.GetErr(text, nullptr, nullptr, nullptr, -1);
        std::fprintf(stderr, "frame %d: %s\n", frame, text);
    }
    return written;
}

// Stops a benchmark at its first failure.
#define FAIL_AND_STOP(state, text)                                                                 \
    {                                                                                              \
        (state).SkipWithError(text);                                                               \
        break;                                                                                     \
    }

// A writer's data set holding one grid, grown to at least a number of frames
// and kept for the next benchmark of the same kind.
struct Written {
    std::string header;
    std::unique_ptr<TXDataSet> set;
    TXScheme* grid = nullptr;
    int frames = 0;

    Written(const std::string& name, bool breakEveryFrame) {
        const auto folder = scratch() / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        set = std::make_unique<TXDataSet>((folder / "Set").string().c_str(), nullptr, "bench", 1);
        header = (folder / "Set.TLX").string();
        grid = defineGrid(*set, "Grid");
        if (breakEveryFrame)
            grid->SetMaxFileSize(8.0f);
    }
    bool GrowTo(int n) {
        while (frames < n)
            if (!writeFrame(grid, frames++))
                return false;
        return true;
    }
};

// Data sets by size and kind; one past its size by more than a repetition's
// frames is made anew so that the small sizes stay small.
Written& written(int n, bool breaks) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Written>> sets;
    auto& slot = sets[{n, breaks}];
    if (!slot || slot->frames > n + n / 10 + 400) {
        slot.reset();
        char name[32];
        std::snprintf(name, sizeof name, "w%d%s", n, breaks ? "b" : "");
        slot = std::make_unique<Written>(name, breaks);
    }
    slot->GrowTo(n);
    return *slot;
}

void BM_WriteFrame(benchmark::State& state) {
    Written& w = written(static_cast<int>(state.range(0)), false);
    for (auto _ : state)
        if (!writeFrame(w.grid, w.frames++))
            FAIL_AND_STOP(state, "frame write failed");
}

void BM_WriteFrameBreaks(benchmark::State& state) {
    Written& w = written(static_cast<int>(state.range(0)), true);
    for (auto _ : state)
        if (!writeFrame(w.grid, w.frames++))
            FAIL_AND_STOP(state, "frame write failed");
}

void syncAfterFrame(benchmark::State& state, bool breaks) {
    Written& w = written(static_cast<int>(state.range(0)), breaks);
    TXDataSet reader(w.header.c_str(), 2);
    TXScheme* follower = reader.OpenScheme("Grid", 0);
    if (follower == nullptr) {
        state.SkipWithError("follower not opened");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool written = writeFrame(w.grid, w.frames++);
        state.ResumeTiming();
        if (!written || reader.Sync() != 1 || follower->NumFrames() != w.frames)
            FAIL_AND_STOP(state, "follower did not follow");
    }
}

void BM_SyncAfterFrame(benchmark::State& state) {
    syncAfterFrame(state, false);
}

void BM_SyncAfterFrameBreaks(benchmark::State& state) {
    syncAfterFrame(state, true);
}

void BM_OpenScheme(benchmark::State& state) {
    Written& w = written(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        TXDataSet reader(w.header.c_str(), 2);
        TXScheme* scheme = reader.OpenScheme("Grid", 0);
        if (scheme == nullptr || scheme->NumFrames() != w.frames)
            FAIL_AND_STOP(state, "open failed");
    }
}

void BM_FrameLookup(benchmark::State& state) {
    Written& w = written(static_cast<int>(state.range(0)), false);
    TXDataSet reader(w.header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Grid", 0);
    if (scheme == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    const int frames = scheme->NumFrames();
    int k = 0;
    for (auto _ : state) {
        // Times between frames, over the whole run.
        const double time = 60.0 * (1 + (k * 7919) % frames) + 20.0;
        int32_t frame = -1;
        benchmark::DoNotOptimize(scheme->GetFrameID(time, &frame));
        ++k;
    }
}

// A data set with room for 300 schemes, grown to n - 1 schemes; each
// iteration adds one more.
struct Schemes {
    std::unique_ptr<TXDataSet> set;
    int count = 0;

    Schemes() {
        const auto folder = scratch() / "schemes";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        set = std::make_unique<TXDataSet>((folder / "Set").string().c_str(), nullptr, "bench", 300,
                                          16, 100, 30, 128, 64, 1);
    }
    TXScheme* Add() {
        char name[16];
        std::snprintf(name, sizeof name, "G%d", count++);
        TXScheme* grid = defineGrid(*set, name);
        if (grid == nullptr || !writeFrame(grid, 0))
            return nullptr;
        return grid;
    }
};

Schemes& schemes(int before) {
    static std::unique_ptr<Schemes> kept;
    if (!kept || kept->count > before + 60)
        kept = std::make_unique<Schemes>();
    while (kept->count < before)
        kept->Add();
    return *kept;
}

void BM_AddScheme(benchmark::State& state) {
    Schemes& s = schemes(static_cast<int>(state.range(0)) - 1);
    for (auto _ : state)
        if (s.Add() == nullptr)
            FAIL_AND_STOP(state, "scheme not added");
}

void BM_FrameOfScheme(benchmark::State& state) {
    Schemes& s = schemes(static_cast<int>(state.range(0)) - 1);
    TXScheme* grid = s.Add();
    int frame = 1;
    for (auto _ : state)
        if (grid == nullptr || !writeFrame(grid, frame++))
            FAIL_AND_STOP(state, "frame write failed");
}

// Fixed iteration counts keep each size where it is named.
BENCHMARK(BM_WriteFrame)->Arg(100)->Arg(20000)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteFrameBreaks)->Arg(100)->Arg(20000)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncAfterFrame)->Arg(100)->Arg(20000)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncAfterFrameBreaks)
    ->Arg(100)
    ->Arg(20000)
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenScheme)->Arg(100)->Arg(20000)->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLookup)->Arg(100)->Arg(20000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AddScheme)->Arg(1)->Arg(200)->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOfScheme)->Arg(1)->Arg(200)->Iterations(50)->Unit(benchmark::kMicrosecond);

} // namespace
