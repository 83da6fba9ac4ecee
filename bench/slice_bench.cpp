// Building slices of a 256^3 grid per frame: an index slice, a coordinate
// slice and a 201 x 201 arbitrary slice, and ten index slices stepped
// through a hundred frames, each against the raw read of the same values
// (the two index planes the plane lies between, blended, with no cache).
// A slice's values are those of its lattice points; IndexSliceWithCentres
// adds the cell centres' values, which operators drawing the slice's
// triangles ask for. The Fresh cases build once, as the first in a process
// (bench/fresh_runs.py starts a process for each). IndexPlaneValues is the
// slice's blend of the same two planes alone, without its cache, and
// IndexPlaneXYZ that of the points' places. Target: an index slice within
// three times the raw read, its blends within twice.

#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/data_variables.h"
#include "server/memory_handles.h"
#include "server/memory_manager.h"
#include "server/slice.h"
#include "server/slice_kinds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int N = 256;

// A grid whose coordinates and values are held in memory; each "frame"
// changes the variable's stamp so that the slices build their values again.
class MemoryGrid : public DataGridded {
public:
    MemoryGrid() : DataGridded("Bench", nullptr, nullptr, 0) {
        Scalars().Append(new DataScalar(0, "T", "K", "", 1, nullptr, -1, 1));
        coords = std::make_unique<DataPoints_c>(N, N, N);
        values = std::make_unique<DataValues_c>(N, N, N);
        for (int k = 0; k < N; ++k)
            for (int j = 0; j < N; ++j)
                for (int i = 0; i < N; ++i) {
                    const size_t p = i + static_cast<size_t>(N) * (j + static_cast<size_t>(N) * k);
                    coords->data[p] = {static_cast<float>(i), static_cast<float>(j),
                                       static_cast<float>(k)};
                    values->data[p] = std::sin(0.05f * i) + std::cos(0.03f * j) + 0.01f * k;
                }
    }
    double GetVarUpdateTime(int) override { return stamp; }
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override {
        xmax = ymax = zmax = N - 1;
        xmin = ymin = zmin = 0;
    }
    int GetPointIndex(int, int i, int j, int k) override { return (k * N + j) * N + i; }
    float CellSize(int) override { return 1.0f; }
    int GetNX(int) override { return N; }
    int GetNY(int) override { return N; }
    int GetNZ(int) override { return N; }
    void SplitPointIndex(int index, int, int& i, int& j, int& k) override {
        i = index % N;
        j = index / N % N;
        k = index / (N * N);
    }
    void DrawOutline(int, int) override {}
    int GetMaxMinPointIndex(int i, int j, int k) override { return GetPointIndex(0, i, j, k); }
    void GetScalarMaxMinFields(int, DataContainXD_c** a, DataContainXD_c** b) override {
        *a = *b = nullptr;
    }
    void ReleaseScalarMaxMinFields(int) override {}
    void GetVectorMaxMinFields(int, DataContainXD_c** a, DataContainXD_c** b) override {
        *a = *b = nullptr;
    }
    void ReleaseVectorMaxMinFields(int) override {}
    DataContainXD_c* GetCoordinates(int, int) override { return coords.get(); }
    void ReleaseCoordinates(int, int) override {}
    DataContainXD_c* GetScalarData(int, int) override { return values.get(); }
    void ReleaseScalarData(int, int) override {}

    double stamp = 1.0;
    std::unique_ptr<DataPoints_c> coords;
    std::unique_ptr<DataValues_c> values;
};

MemoryGrid& Grid() {
    static MemoryGrid* grid = [] {
        SetMemoryLimits(-1);
        return new MemoryGrid();
    }();
    return *grid;
}

SliceRequest_t Request(const char* name, int32_t kind, double position) {
    SliceRequest_t request;
    request.name = name;
    request.objectClass = ObjectSlice;
    request.dataSetId = Grid().GetId();
    request.request.sliceKind = kind;
    request.request.axis = 2;
    request.request.position = position;
    return request;
}

// The raw read: the plane between index planes lo and hi at ratio r, of `width` floats a point.
void RawPlane(const float* block, int lo, int hi, float r, float* out, int width = 1) {
    const size_t plane = static_cast<size_t>(width) * N * N;
    const float* a = block + lo * plane;
    const float* b = block + hi * plane;
    for (size_t p = 0; p < plane; ++p)
        out[p] = a[p] + r * (b[p] - a[p]);
}

void RawIndexPlane(benchmark::State& state) {
    MemoryGrid& grid = Grid();
    std::vector<float> out(static_cast<size_t>(N) * N);
    for (auto _ : state) {
        RawPlane(grid.values->data, 127, 128, 0.5f, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["values"] = static_cast<double>(out.size());
}
BENCHMARK(RawIndexPlane);

// The raw read as a program's first: its output is new memory, not
// cleared first (the slice does not clear its values either).
void RawIndexPlaneFresh(benchmark::State& state) {
    MemoryGrid& grid = Grid();
    for (auto _ : state) {
        auto out = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(N) * N);
        RawPlane(grid.values->data, 127, 128, 0.5f, out.get());
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["values"] = static_cast<double>(N) * N;
}
BENCHMARK(RawIndexPlaneFresh)->Iterations(1);

// A new index slice named `name` whose blends the benchmarks call on planes of their choice; none
// where it cannot be made, which the benchmark then says.
Slice3DGrid_c* NewIndexSlice(benchmark::State& state, const char* name) {
    auto* slice = dynamic_cast<Slice3DGrid_c*>(
        CreateSliceFromRequest(Request(name, SliceKindIndex, 0.25), -1, nullptr));
    if (slice == nullptr)
        state.SkipWithError("no index slice");
    return slice;
}

// The plane of an index slice between the same two index planes, made by the slice's own
// blend (missing where a missing value of some weight is) with no cache: against
// RawIndexPlane, what the rule of missing values costs.
void IndexPlaneValues(benchmark::State& state) {
    MemoryGrid& grid = Grid();
    Slice3DGrid_c* slice = NewIndexSlice(state, "Plane");
    if (slice == nullptr)
        return;
    std::vector<float> out(static_cast<size_t>(N) * N);
    for (auto _ : state) {
        slice->PlaneValues(grid.values.get(), &grid, out.data(), 128, 127, 0.5f);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["values"] = static_cast<double>(out.size());
}
BENCHMARK(IndexPlaneValues);

// The points' places of the same plane, raw and by the slice's blend (missing where a missing
// coordinate of some weight is).
void RawIndexPlaneXYZ(benchmark::State& state) {
    MemoryGrid& grid = Grid();
    std::vector<float> out(3 * static_cast<size_t>(N) * N);
    for (auto _ : state) {
        RawPlane(&grid.coords->data[0].x, 127, 128, 0.5f, out.data(), 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points"] = static_cast<double>(N) * N;
}
BENCHMARK(RawIndexPlaneXYZ);

void IndexPlaneXYZ(benchmark::State& state) {
    MemoryGrid& grid = Grid();
    Slice3DGrid_c* slice = NewIndexSlice(state, "Places");
    if (slice == nullptr)
        return;
    std::vector<float> out(3 * static_cast<size_t>(N) * N);
    for (auto _ : state) {
        slice->PlaneXYZ(grid.coords.get(), &grid, out.data(), 128, 127, 0.5f);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points"] = static_cast<double>(N) * N;
}
BENCHMARK(IndexPlaneXYZ);

// One slice, its values built anew each iteration (a new frame).
void BuildEachFrame(benchmark::State& state, Slice_c* slice, bool centres = false) {
    MemoryGrid& grid = Grid();
    for (auto _ : state) {
        grid.stamp += 1.0;
        const float* values =
            centres ? slice->AcquireValuesWithCentres(0, 0) : slice->AcquireValues(0, 0);
        benchmark::DoNotOptimize(values);
        slice->ReleaseValues(0, 0);
        MLEndPass();
    }
    state.counters["values"] =
        centres ? slice->AllPointCount(grid.GetId(), -1) : slice->GridPointCount(&grid);
}

Slice_c* IndexSliceObject() {
    static Slice_c* slice =
        CreateSliceFromRequest(Request("Index", SliceKindIndex, 0.25), -1, nullptr);
    return slice;
}

void IndexSlice(benchmark::State& state) {
    BuildEachFrame(state, IndexSliceObject());
}
BENCHMARK(IndexSlice);
BENCHMARK(IndexSlice)->Name("IndexSliceFresh")->Iterations(1);

void IndexSliceWithCentres(benchmark::State& state) {
    BuildEachFrame(state, IndexSliceObject(), true);
}
BENCHMARK(IndexSliceWithCentres);

void CoordinateSlice(benchmark::State& state) {
    static Slice_c* slice =
        CreateSliceFromRequest(Request("Coordinate", SliceKindCoordinate, 0.25), -1, nullptr);
    BuildEachFrame(state, slice);
}
BENCHMARK(CoordinateSlice);

void ArbitrarySlice201(benchmark::State& state) {
    static Slice_c* slice = [] {
        ArbSliceData_t data;
        for (int k = 0; k < 16; ++k)
            data.matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
        for (int k = 0; k < 3; ++k) {
            data.translation[k] = 0.5f;
            data.scale[k] = N - 1;
        }
        data.nu = data.nv = 201;
        SliceRequest_t request = Request("Arbitrary", SliceKindArbitrary, 0);
        return CreateSliceFromRequest(request, -1, &data);
    }();
    BuildEachFrame(state, slice);
}
BENCHMARK(ArbitrarySlice201);

// Ten index slices through a hundred frames, and the raw reads of the same.
void RawTenPlanesHundredFrames(benchmark::State& state) {
    MemoryGrid& grid = Grid();
    std::vector<float> out(static_cast<size_t>(N) * N);
    for (auto _ : state) {
        for (int frame = 0; frame < 100; ++frame)
            for (int s = 0; s < 10; ++s) {
                RawPlane(grid.values->data, 20 * s + 3, 20 * s + 4, 0.5f, out.data());
                benchmark::DoNotOptimize(out.data());
            }
    }
}
BENCHMARK(RawTenPlanesHundredFrames)->Unit(benchmark::kMillisecond);

void TenIndexSlicesHundredFrames(benchmark::State& state) {
    static std::vector<Slice_c*> slices = [] {
        std::vector<Slice_c*> made;
        for (int s = 0; s < 10; ++s) {
            // Position 20 s + 3.5 of 255: slider 500 - 1000 (20 s + 3.5) / 255.
            const double slider = 500.0 - 1000.0 * (20 * s + 3.5) / (N - 1);
            const std::string name = "Ten " + std::to_string(s);
            made.push_back(
                CreateSliceFromRequest(Request(name.c_str(), SliceKindIndex, slider), -1, nullptr));
        }
        return made;
    }();
    MemoryGrid& grid = Grid();
    for (auto _ : state) {
        for (int frame = 0; frame < 100; ++frame) {
            grid.stamp += 1.0;
            for (Slice_c* slice : slices) {
                benchmark::DoNotOptimize(slice->AcquireValues(0, 0));
                slice->ReleaseValues(0, 0);
            }
            MLEndPass();
        }
    }
}
BENCHMARK(TenIndexSlicesHundredFrames)->Unit(benchmark::kMillisecond);

} // namespace
