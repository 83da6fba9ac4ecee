// The time line of a running model: 20,000 frames arrive one by one and the
// animation steps through them, each step asking the data set for its frame
// and that frame's id, as every draw does. Against a std::map of the same
// times stepped the same way. Building and stepping are timed, not the
// teardown.

#include "server/frame_list.h"
#include "server/time_line.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr double kStep = 60.0;

// The frames appended to the data set's frame list one at a time, its times
// handed over whole each time as the adapters do; then one lap of steps.
void TimeLineGrownByTheModel(benchmark::State& state) {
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
        long sum = 0;
        for (int n = 0; n < frames; ++n) {
            TimeLineNext(1);
            FrameId id = -1;
            list->GetFrameId(&id, list->GetCurrentIndex());
            sum += id;
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    DestroyTimeLine();
    state.SetItemsProcessed(state.iterations() * frames);
}

// The same appends made through the time line and the frame list directly,
// one time each (the short ways of appending at the end); each step asks for
// the frame at the current time and its id.
void TimeLineAppendedTimeByTime(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const double first = 0.0;
        auto list = std::make_unique<FrameList_c>(1, &first);
        list->AttachUser();
        int users = 1;
        TimeLine_c& line = EnsureTimeLine();
        TimeChart_c* chart = const_cast<TimeChart_c*>(list->GetChart());
        state.ResumeTiming();
        for (int n = 1; n < frames; ++n) {
            const double t = n * kStep;
            line.AddTime(chart, &t, n, &users);
            list->AddFrame(t);
        }
        long sum = 0;
        for (int n = 0; n < frames; ++n) {
            TimeLineNext(1);
            FrameId id = -1;
            list->GetFrameId(&id, list->GetCurrentIndex());
            sum += id;
        }
        benchmark::DoNotOptimize(sum);
        // The times added by hand leave with their chart's registration,
        // untimed.
        state.PauseTiming();
        for (int n = 1; n < frames; ++n) {
            const double t = n * kStep;
            line.RemoveTime(chart, &t);
        }
        list.reset();
        state.ResumeTiming();
    }
    DestroyTimeLine();
    state.SetItemsProcessed(state.iterations() * frames);
}

// The same entries in a std::map (time to the chart, the time's position in
// it and the chart's users) with the frame ids beside it, appended at the end
// and stepped round over the entries in use.
struct MapEntry {
    const void* chart;
    int index;
    int* users;
};

void StdMapOfTheSameEntries(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    int users = 1;
    for (auto _ : state) {
        auto line = std::make_unique<std::map<double, MapEntry>>();
        auto ids = std::make_unique<std::vector<int>>();
        for (int n = 0; n < frames; ++n) {
            line->emplace_hint(line->end(), n * kStep, MapEntry{&users, n, &users});
            ids->push_back(n + 1);
        }
        long sum = 0;
        auto at = line->begin();
        for (int n = 0; n < frames; ++n) {
            do {
                if (++at == line->end())
                    at = line->begin();
            } while (*at->second.users <= 0);
            sum += (*ids)[static_cast<size_t>(at->second.index)];
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        line.reset();
        ids.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

BENCHMARK(TimeLineGrownByTheModel)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(TimeLineAppendedTimeByTime)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(StdMapOfTheSameEntries)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
