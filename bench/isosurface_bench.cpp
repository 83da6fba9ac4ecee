// Marching cubes on regular grids: cells and triangles per second for a
// sphere and a gyroid at 128^3 and 256^3, with the bytes the extraction held
// at its peak (facet list and result). bench/isosurface_vs_vtk.py runs VTK's
// vtkMarchingCubes and vtkFlyingEdges3D on the same fields and reports the
// ratios. Rates are per CPU second (one thread), so that a busy machine
// slows both sides alike.
#include "server/isosurface_extract.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct Field {
    std::unique_ptr<DataPoints_c> grid;
    std::unique_ptr<DataValues_c> values;
};

// The fields of the comparison: on [-1, 1]^3 the sphere x^2 + y^2 + z^2 at
// 0.25; on [0, 4 pi]^3 the gyroid at 0. The values are those VTK gets.
Field MakeField(int n, bool gyroid) {
    Field f{std::make_unique<DataPoints_c>(n, n, n), std::make_unique<DataValues_c>(n, n, n)};
    const double low = gyroid ? 0.0 : -1.0;
    const double high = gyroid ? 4.0 * M_PI : 1.0;
    const double h = (high - low) / (n - 1);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float x = static_cast<float>(low + h * i);
                const float y = static_cast<float>(low + h * j);
                const float z = static_cast<float>(low + h * k);
                f.grid->At(i, j, k) = {x, y, z};
                const double v = gyroid ? std::sin(x) * std::cos(y) + std::sin(y) * std::cos(z) +
                                              std::sin(z) * std::cos(x)
                                        : double(x) * x + double(y) * y + double(z) * z;
                f.values->At(i, j, k) = static_cast<float>(v);
            }
    return f;
}

void BM_GridIsosurface(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool gyroid = state.range(1) != 0;
    Field field = MakeField(n, gyroid);
    const float iso = gyroid ? 0.0f : 0.25f;
    int64_t triangles = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = MLGetAllocated();
        IsoFacetList facets;
        ISOExtractGrid(*field.grid, *field.values, iso, facets);
        std::unique_ptr<IsoData_c> result(ISOMakeGridResult(facets));
        peak = MLGetAllocated() - before;
        triangles = result->triangleCount;
        benchmark::DoNotOptimize(result->vertices);
    }
    const double cells = std::pow(n - 1, 3);
    state.counters["cells/s"] =
        benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

BENCHMARK(BM_GridIsosurface)
    ->ArgNames({"n", "gyroid"})
    ->Args({128, 0})
    ->Args({128, 1})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
