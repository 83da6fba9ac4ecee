// Values to palette indices: 10 million values through the colour scale of a
// scaled colour block, linear and with pinned scale points, against a plain
// linear lookup into the same index range (the floor).

#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"
#include "server/server_state.h"

#include "link/message_records.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

// Large enough that each pass runs for milliseconds: ten million floats in, and as many one-byte
// indices out.
constexpr size_t kValues = 10000000;

// The three benchmarks share this one vector, built on the first call, so they look up the same
// values in the same order. They call it ahead of the timed loop, which keeps the generating out
// of the measurement. The fixed seed repeats the sequence from run to run.
const std::vector<float>& Values() {
    static const std::vector<float> values = [] {
        std::mt19937 random(7);
        // The range reaches 5 beyond both ends of the scale 0 to 100, so about one value in eleven
        // (10 of 110) falls outside and takes the path for values off the scale.
        std::uniform_real_distribution<float> spread(-5.0f, 105.0f);
        std::vector<float> v(kValues);
        for (float& x : v)
            x = spread(random);
        return v;
    }();
    return values;
}

// One block in use: the colour manager hands it the whole managed range.
ScaleColorBlock_c& Block() {
    // Static because the server state keeps a pointer to it: the table has to live as long as the
    // block that uses it.
    static std::array<ColorRecord, 256> table{};
    static ScaleColorBlock_c* block = [] {
        // The table is in place before the block is made and put to use.
        Server().colorTable = table.data();
        auto* b = new ScaleColorBlock_c();
        b->Use();
        return b;
    }();
    return *block;
}

void BM_PlainLookup(benchmark::State& state) {
    const std::vector<float>& values = Values();
    const int first = Block().First(), last = Block().Last();
    const float lower = 0.0f, upper = 100.0f;
    // Palette steps per unit of value. With 201 indices this would be 2, so a value of 50 would
    // land 100 steps above the first.
    const float perValue = static_cast<float>(last - first) / (upper - lower);
    std::vector<unsigned char> out(values.size());
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i) {
            // Adding 0.5 before the cast rounds to the nearest index. The result may lie outside
            // the range for values below 0 or above 100, so it is clamped before it is narrowed to
            // a byte.
            const int index = first + static_cast<int>((values[i] - lower) * perValue + 0.5f);
            out[i] = static_cast<unsigned char>(std::clamp(index, first, last));
        }
        // Makes the output count as used, so that the compiler cannot drop the loop that fills it.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_PlainLookup)->Unit(benchmark::kMillisecond);

void BM_ColorScaleLinear(benchmark::State& state) {
    const std::vector<float>& values = Values();
    ColorScale_c scale(&Block());
    // The same limits as the plain lookup, so that both map one value range onto one index range.
    scale.SetUpper(100.0f);
    scale.SetLower(0.0f);
    std::vector<unsigned char> out(values.size());
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i)
            out[i] = static_cast<unsigned char>(scale.ColorIndex(values[i]));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_ColorScaleLinear)->Unit(benchmark::kMillisecond);

void BM_ColorScaleWithPoints(benchmark::State& state) {
    const std::vector<float>& values = Values();
    ScaleTable table{};
    // The pinned entries are about evenly spaced (0, 12, 25, 37, 49) while their values are not
    // (0, 10, 20, 50, 100), so the mapping bends: the step from 10 to 20 gets as much of the table
    // as that from 50 to 100. The other entries stay zero.
    table[0] = {0.0f, 1};
    table[12] = {10.0f, 1};
    table[25] = {20.0f, 1};
    table[37] = {50.0f, 1};
    table[49] = {100.0f, 1};
    // The scaling is stored under its name first, because the scale below looks its list up by
    // that name.
    SetParameterScaling("bench", table);
    ColorScale_c scale(&Block());
    scale.AttachList(FindScaleList("bench"));
    scale.SetUpper(100.0f);
    scale.SetLower(0.0f);
    std::vector<unsigned char> out(values.size());
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i)
            out[i] = static_cast<unsigned char>(scale.ColorIndex(values[i]));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_ColorScaleWithPoints)->Unit(benchmark::kMillisecond);

} // namespace
