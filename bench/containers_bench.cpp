// Growth of the growable array and look-ups in the string-keyed table, the
// two container paths that the data model and the plot operators run most.
#include "ssclib/assoc_array.h"
#include "ssclib/inf_array.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

static void AppendInts(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ssInfArray<int> array;
        for (int i = 0; i < n; ++i)
            array.Append(i);
        benchmark::DoNotOptimize(array[n - 1]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(AppendInts)->Range(64, 1 << 16);

static void LookUpStringKeys(benchmark::State& state) {
    ssAssocArray<ssString, int> table(512);
    std::vector<ssString> keys;
    for (int i = 0; i < 1000; ++i) {
        keys.emplace_back(("variable_" + std::to_string(i)).c_str());
        table[keys.back()] = i;
    }
    for (auto _ : state) {
        for (const ssString& key : keys)
            benchmark::DoNotOptimize(table.FindEntry(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(LookUpStringKeys);
