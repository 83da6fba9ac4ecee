// Point location for an arbitrary plane: the 201 x 201 points of a tilted
// plane through a randomly warped grid of 128^3 nodes spanning the graphics
// cube, located from scratch every iteration (the work an arbitrary-plane
// slice does once per geometry), then the weighted sums of one variable
// over the stored records (the work it does per frame).

#include "interpolation_fixture.h"

#include "server/interpolated_values.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kGrid = 128;
constexpr int kSide = 201;

DataPoints_c& BenchGrid() {
    static const std::unique_ptr<DataPoints_c> grid = interpolation_fixture::WarpedGrid(
        kGrid, kGrid, kGrid, 900.0 / (kGrid - 1), 0.2, 31u, -450.0);
    return *grid;
}

// The points of a plane through the cube's centre with normal (1, 2, 3),
// row after row as a slice lists them.
const std::vector<float>& PlanePoints() {
    static const std::vector<float> points = [] {
        const double n[3] = {1.0 / std::sqrt(14.0), 2.0 / std::sqrt(14.0), 3.0 / std::sqrt(14.0)};
        // Two unit vectors in the plane.
        double u[3] = {n[1], -n[0], 0.0};
        const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1]);
        u[0] /= lu, u[1] /= lu;
        const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                             n[0] * u[1] - n[1] * u[0]};
        std::vector<float> out;
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const double s = -420.0 + 840.0 * c / (kSide - 1);
                const double t = -420.0 + 840.0 * r / (kSide - 1);
                for (int a = 0; a < 3; ++a)
                    out.push_back(static_cast<float>(s * u[a] + t * v[a]));
            }
        return out;
    }();
    return points;
}

void ArbitraryPlaneLocation(benchmark::State& state) {
    DataPoints_c& grid = BenchGrid();
    const std::vector<float>& points = PlanePoints();
    DVec3 low, high;
    interpolation_fixture::NodeBox(grid, low, high);
    const int count = static_cast<int>(points.size() / 3);
    int found = 0;
    for (auto _ : state) {
        GridValueInterp_c interp(low, high, &grid, points.data(), count);
        interp.LockLocations();
        found = 0;
        for (int i = 0; i < count; ++i)
            found += interp.Locations()[i].Found();
        interp.UnlockLocations();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["points_per_second"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["found"] = found;
}

void ArbitraryPlaneValues(benchmark::State& state) {
    DataPoints_c& grid = BenchGrid();
    const std::vector<float>& points = PlanePoints();
    DVec3 low, high;
    interpolation_fixture::NodeBox(grid, low, high);
    const int count = static_cast<int>(points.size() / 3);
    const std::vector<float> values = interpolation_fixture::NodeValues(
        grid, [](double x, double y, double z) { return std::sin(0.01 * x) + 0.001 * y * z; });
    GridValueInterp_c interp(low, high, &grid, points.data(), count);
    std::vector<float> out(static_cast<size_t>(count));
    interp.Values(values.data(), out.data());
    for (auto _ : state) {
        interp.Values(values.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points_per_second"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(ArbitraryPlaneLocation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ArbitraryPlaneValues)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
