// The server's accounted allocator against the C library's malloc and free
// for small blocks, and the purge of one memory handle among 100,000.

#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/memory_manager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Blocks alive at once in the allocation loops, as a working program keeps
// some while it makes others.
constexpr int kLive = 64;

void PlainMallocFree(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    std::vector<void*> live(kLive, nullptr);
    size_t slot = 0;
    for (auto _ : state) {
        std::free(live[slot]);
        live[slot] = std::malloc(size);
        benchmark::DoNotOptimize(live[slot]);
        slot = (slot + 1) % kLive;
    }
    for (void* block : live)
        std::free(block);
}

// With the main handle registry present, so that the limits are tested as in
// a running server; holds on as in a linked run (range 1) or off as in a
// stand-alone run (range 0).
void AccountedMallocFree(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    SetHoldsMainThread();
    EnableHolds(static_cast<int>(state.range(1)));
    MLNewHandle(1, nullptr);
    MLEndPass();
    SetMemoryLimits(-1);
    std::vector<void*> live(kLive, nullptr);
    size_t slot = 0;
    for (auto _ : state) {
        MLfree(live[slot]);
        live[slot] = MLmalloc(size, __FILE__, __LINE__);
        benchmark::DoNotOptimize(live[slot]);
        slot = (slot + 1) % kLive;
    }
    for (void* block : live)
        MLfree(block);
    EnableHolds(0);
}

void SmallBlocks(benchmark::internal::Benchmark* b) {
    for (int size : {16, 64, 256})
        b->Arg(size);
}

void SmallBlocksWithHolds(benchmark::internal::Benchmark* b) {
    for (int size : {16, 64, 256})
        for (int holds : {0, 1})
            b->Args({size, holds});
}

BENCHMARK(PlainMallocFree)->Apply(SmallBlocks);
BENCHMARK(AccountedMallocFree)->Apply(SmallBlocksWithHolds);

// 100,000 committed handles of 64 bytes, all purgeable; each iteration frees
// one, by age (level 2) or among priority handles (level 1). Handles are made
// again, outside the timing, when a tenth of them is gone.
void PurgeOne(benchmark::State& state) {
    constexpr int kHandles = 100000;
    const int level = static_cast<int>(state.range(0));
    SetHoldsMainThread();
    EnableHolds(0);
    std::vector<unsigned> numbers(kHandles, 0);
    auto fill = [&] {
        for (unsigned& number : numbers) {
            if (MLLock(1, number) != nullptr) {
                MLUnlock(number);
                continue;
            }
            MLHandleAlloc(&number, 1, MLfree, 64);
            MLSetPurgePriority(number, level == 1 ? MLPurgeFirst : MLDefaultPriority);
            MLCommitHandle(number);
            MLUnlock(number);
        }
        MLEndPass();
    };
    fill();
    int purged = 0;
    for (auto _ : state) {
        if (purged == kHandles / 10) {
            state.PauseTiming();
            fill();
            purged = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(MLPurgeOne(level));
        ++purged;
    }
    state.counters["handles"] = MLMainHandleCount();
    MLResetHandles();
}

BENCHMARK(PurgeOne)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
