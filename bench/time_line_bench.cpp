// The time line of a running model: N frames arrive one by one and the
// animation steps through them, each step asking the data set for its frame
// and that frame's id, as every draw does. Against a std::map of the same
// entries grown and stepped the same way. Each row reports frames per second
// (items), so that a cost per frame flat in N shows as the same rate at every
// N. Building and stepping are timed, not the teardown.
//
// The data set's frame list is handed each arrival's new time alone, as the
// data adapters do for a running model; a third row hands over the whole
// list of times at every arrival, as they did before, for comparison.
//
// The ...AtFrame rows time the arrivals alone once N frames are there: 1,000
// more, each followed by one step of the animation, as the draw after a new
// frame makes it. Their rate is the cost of an arrival at frame N. Each run's
// structure is let go only once the next run's is made, on both sides, so
// that the arrivals land on memory the process already uses, as in a server
// that has been running: a structure freed first hands its pages back to the
// kernel, and the next run's arrivals would then time the page faults of
// taking them again rather than the arrival.

#include "server/frame_list.h"
#include "server/time_line.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr double kStep = 60.0;

// One step of the animation and the id of the frame it shows.
long StepOnce(FrameList_c& list) {
    TimeLineNext(1);
    FrameId id = -1;
    list.GetFrameId(&id, list.GetCurrentIndex());
    return id;
}

// One lap of steps over the frames; the sum of the ids met.
long StepRound(FrameList_c& list, int frames) {
    long sum = 0;
    for (int n = 0; n < frames; ++n)
        sum += StepOnce(list);
    return sum;
}

// A list in use grown to N frames one arrival at a time, each arrival's time
// handed over alone; its frame n is at (start + n) steps.
std::unique_ptr<FrameList_c> GrownList(int frames, int start = 0) {
    const double first = start * kStep;
    auto list = std::make_unique<FrameList_c>(1, &first);
    list->AttachUser();
    for (int n = 1; n < frames; ++n) {
        const double t = (start + n) * kStep;
        list->AppendTimes(1, &t);
    }
    return list;
}

void TimeLineGrownByTheModel(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto list = GrownList(frames);
        benchmark::DoNotOptimize(StepRound(*list, frames));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    DestroyTimeLine();
    state.SetItemsProcessed(state.iterations() * frames);
}

void TimeLineGivenTheWholeTimes(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    for (auto _ : state) {
        times.assign(1, 0.0);
        auto list = std::make_unique<FrameList_c>(1, times.data());
        list->AttachUser();
        for (int n = 1; n < frames; ++n) {
            times.push_back(n * kStep);
            list->SetTimes(n + 1, times.data());
        }
        benchmark::DoNotOptimize(StepRound(*list, frames));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    DestroyTimeLine();
    state.SetItemsProcessed(state.iterations() * frames);
}

// The same entries in a std::map (time to the chart, the time's position in
// it and the chart's users) with the frame ids beside it, each arrival
// appended at the end, then stepped round over the entries in use.
struct MapEntry {
    const void* chart;
    int index;
    int* users;
};

using MapLine = std::map<double, MapEntry>;

// The entry of frame n appended at the end, with its frame id.
void AddMapEntry(MapLine& line, std::vector<int>& ids, int n, int* users) {
    line.emplace_hint(line.end(), n * kStep, MapEntry{users, n, users});
    ids.push_back(n + 1);
}

// One step to the next entry in use, round from the last to the first; the
// id of its frame.
long StepMap(const MapLine& line, const std::vector<int>& ids, MapLine::const_iterator& at) {
    do {
        if (++at == line.end())
            at = line.begin();
    } while (*at->second.users <= 0);
    return ids[static_cast<size_t>(at->second.index)];
}

void StdMapOfTheSameEntries(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    int users = 1;
    for (auto _ : state) {
        auto line = std::make_unique<MapLine>();
        auto ids = std::make_unique<std::vector<int>>();
        for (int n = 0; n < frames; ++n)
            AddMapEntry(*line, *ids, n, &users);
        long sum = 0;
        auto at = line->cbegin();
        for (int n = 0; n < frames; ++n)
            sum += StepMap(*line, *ids, at);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        line.reset();
        ids.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

constexpr int kArrivals = 1000;

void TimeLineArrivalsAtFrame(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    // Each run's times follow the last run's, so that while both lists are
    // there the new one's times are the latest of the time line, as a
    // running model's are.
    std::unique_ptr<FrameList_c> previous;
    int start = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = GrownList(frames, start);
        previous.reset();
        state.ResumeTiming();
        long sum = 0;
        for (int n = start + frames; n < start + frames + kArrivals; ++n) {
            const double t = n * kStep;
            list->AppendTimes(1, &t);
            sum += StepOnce(*list);
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        previous = std::move(list);
        start += frames + kArrivals;
        state.ResumeTiming();
    }
    previous.reset();
    DestroyTimeLine();
    state.SetItemsProcessed(state.iterations() * kArrivals);
}

void StdMapArrivalsAtFrame(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    int users = 1;
    std::unique_ptr<MapLine> previousLine;
    std::unique_ptr<std::vector<int>> previousIds;
    for (auto _ : state) {
        state.PauseTiming();
        auto line = std::make_unique<MapLine>();
        auto ids = std::make_unique<std::vector<int>>();
        for (int n = 0; n < frames; ++n)
            AddMapEntry(*line, *ids, n, &users);
        auto at = line->cbegin();
        previousLine.reset();
        previousIds.reset();
        state.ResumeTiming();
        long sum = 0;
        for (int n = frames; n < frames + kArrivals; ++n) {
            AddMapEntry(*line, *ids, n, &users);
            sum += StepMap(*line, *ids, at);
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        previousLine = std::move(line);
        previousIds = std::move(ids);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kArrivals);
}

void Frames(benchmark::internal::Benchmark* bench) {
    for (int frames : {10, 5000, 10000, 20000, 40000})
        bench->Arg(frames);
    bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(TimeLineGrownByTheModel)->Apply(Frames);
BENCHMARK(StdMapOfTheSameEntries)->Apply(Frames);
BENCHMARK(TimeLineGivenTheWholeTimes)->Apply(Frames);
// The frames already there are made, untimed, for every timed run: a fixed
// number of runs keeps the program's time within reason.
BENCHMARK(TimeLineArrivalsAtFrame)->Apply(Frames)->Iterations(100);
BENCHMARK(StdMapArrivalsAtFrame)->Apply(Frames)->Iterations(100);
// The same once, as the first run of a process (bench/fresh_runs.py starts a
// process for each): the arrivals take memory the process has not used yet.
BENCHMARK(TimeLineArrivalsAtFrame)
    ->Name("TimeLineArrivalsAtFrameFresh")
    ->Apply(Frames)
    ->Iterations(1);
BENCHMARK(StdMapArrivalsAtFrame)->Name("StdMapArrivalsAtFrameFresh")->Apply(Frames)->Iterations(1);
