// Marching cubes on regular grids: cells per second, with the triangles and
// vertices made, for a sphere, a gyroid and a noisy sphere at 128^3 and
// 256^3, on one thread and on eight, timed warm (BM_GridIsosurface, the same
// call repeated) and once in a fresh process (BM_GridIsosurfaceFresh, one
// extraction per run; bench/isosurface_vs_vtk.py starts a process for each
// measurement). The script runs VTK's vtkMarchingCubes and vtkFlyingEdges3D,
// normals on, on the same fields in the same way and reports the ratios.
// BM_MeshIsosurface does the same for a layered triangulated mesh (a sphere
// and a gyroid on a square mesh of triangles repeated over the layers),
// which the script compares with vtkContourFilter on the same wedge cells
// followed by vtkPolyDataNormals; both sides have one thread there.
// Every case reports the page faults of its extraction (first touches of
// fresh memory, the larger part of a fresh run) and a digest of its result,
// so that two builds can be shown to make the same surface.
#include "mesh_fixture.h"

#include "server/isosurface_extract.h"
#include "server/memory_manager.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

enum FieldKind { Sphere = 0, Gyroid = 1, Noisy = 2 };

struct Field {
    std::unique_ptr<DataPoints_c> grid;
    std::unique_ptr<DataValues_c> values;
    float iso;
};

// A value in [-1, 1) from the point's indices; isosurface_vs_vtk.py computes
// the same with numpy's 32-bit integers.
double Noise(uint32_t i, uint32_t j, uint32_t k) {
    uint32_t h = (i * 73856093u) ^ (j * 19349663u) ^ (k * 83492791u);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return static_cast<double>(h >> 8) / 16777216.0 * 2.0 - 1.0;
}

// The fields of the comparison: on [-1, 1]^3 the sphere x^2 + y^2 + z^2 at
// 0.25, and the same with noise of amplitude 0.05 (a shell of bubbles some
// cells thick); on [0, 4 pi]^3 the gyroid at 0. The values are those VTK gets.
Field MakeField(int n, int kind) {
    Field f{std::make_unique<DataPoints_c>(n, n, n), std::make_unique<DataValues_c>(n, n, n),
            kind == Gyroid ? 0.0f : 0.25f};
    const double low = kind == Gyroid ? 0.0 : -1.0;
    const double high = kind == Gyroid ? 4.0 * M_PI : 1.0;
    const double h = (high - low) / (n - 1);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float x = static_cast<float>(low + h * i);
                const float y = static_cast<float>(low + h * j);
                const float z = static_cast<float>(low + h * k);
                f.grid->At(i, j, k) = {x, y, z};
                double v = 0.0;
                if (kind == Gyroid)
                    v = std::sin(double(x)) * std::cos(double(y)) +
                        std::sin(double(y)) * std::cos(double(z)) +
                        std::sin(double(z)) * std::cos(double(x));
                else
                    v = double(x) * x + double(y) * y + double(z) * z;
                if (kind == Noisy)
                    v = v + 0.05 * Noise(i, j, k);
                f.values->At(i, j, k) = static_cast<float>(v);
            }
    return f;
}

// Page faults of the process so far (first touches of fresh memory).
int64_t PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A digest of a result's vertices, normals and triangles (32 bits of FNV-1a,
// exact in a double), so that runs of two builds show the same surface.
double Digest(const IsoData_c& result) {
    uint32_t h = 2166136261u;
    auto add = [&h](const void* block, size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(block);
        for (size_t k = 0; k < bytes; ++k)
            h = (h ^ b[k]) * 16777619u;
    };
    add(result.vertices, sizeof(float) * 3 * static_cast<size_t>(result.vertexCount));
    add(result.normals, sizeof(float) * 3 * static_cast<size_t>(result.vertexCount));
    add(result.triangles, sizeof(IsoTriangle) * static_cast<size_t>(result.triangleCount));
    return static_cast<double>(h);
}

void Report(benchmark::State& state, int n, const IsoData_c& result, int64_t bytes) {
    const double cells = std::pow(n - 1, 3);
    state.counters["cells/s"] =
        benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["triangles"] = result.triangleCount;
    state.counters["vertices"] = result.vertexCount;
    state.counters["result_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["digest"] = Digest(result);
}

void BM_GridIsosurface(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Field field = MakeField(n, static_cast<int>(state.range(1)));
    ISOSetThreads(static_cast<int>(state.range(2)));
    std::unique_ptr<IsoData_c> result;
    int64_t bytes = 0;
    int64_t faults = 0;
    for (auto _ : state) {
        result.reset();
        const int64_t before = MLGetAllocated();
        const int64_t faultsBefore = PageFaults();
        result.reset(ISOExtractGrid(*field.grid, *field.values, field.iso));
        faults += PageFaults() - faultsBefore;
        bytes = MLGetAllocated() - before;
        benchmark::DoNotOptimize(result->vertices);
    }
    Report(state, n, *result, bytes);
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

// One extraction, as the first in a process: nothing of it is in the
// allocator's or the processor's caches yet.
void BM_GridIsosurfaceFresh(benchmark::State& state) {
    BM_GridIsosurface(state);
}

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "field", "threads"});
    for (int threads : {1, 8})
        for (int n : {128, 256})
            for (int field : {Sphere, Gyroid, Noisy})
                b->Args({n, field, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_GridIsosurface)->Apply(Cases);
BENCHMARK(BM_GridIsosurfaceFresh)->Apply(Cases)->Iterations(1);

// A layered mesh of n x n nodes on [-1, 1]^2 per layer, every square split
// into the triangles (p, p + 1, p + n) and (p + 1, p + n + 1, p + n), over
// `layers` layers from z = -1 to 1, with its triangle, prism and edge tables
// (which the data set keeps built) and the field's values.
struct Mesh {
    mesh_fixture::IsoMesh tables;
    float iso;
};

Mesh MakeMesh(int n, int layers, int kind) {
    std::vector<int32_t> ids;
    for (int l = 0; l < layers; ++l)
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                const int32_t p = i + n * j + n * n * l;
                for (int32_t v : {p, p + 1, p + n, p + 1, p + n + 1, p + n})
                    ids.push_back(v);
            }
    Mesh m{mesh_fixture::MakeIsoMesh(ids, 2 * (n - 1) * (n - 1), layers, n * n),
           kind == Gyroid ? 0.0f : 0.25f};
    const double scale = kind == Gyroid ? 2.0 * M_PI : 1.0;
    for (int l = 0; l < layers; ++l)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const size_t at = static_cast<size_t>(i + n * j + n * n * l);
                const float x = static_cast<float>(scale * (-1.0 + 2.0 * i / (n - 1)));
                const float y = static_cast<float>(scale * (-1.0 + 2.0 * j / (n - 1)));
                const float z = static_cast<float>(scale * (-1.0 + 2.0 * l / (layers - 1)));
                m.tables.nodes->data[at] = {x, y, z};
                const double v = kind == Gyroid ? std::sin(double(x)) * std::cos(double(y)) +
                                                      std::sin(double(y)) * std::cos(double(z)) +
                                                      std::sin(double(z)) * std::cos(double(x))
                                                : double(x) * x + double(y) * y + double(z) * z;
                m.tables.values->data[at] = static_cast<float>(v);
            }
    return m;
}

void BM_MeshIsosurface(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int layers = static_cast<int>(state.range(1));
    Mesh m = MakeMesh(n, layers, static_cast<int>(state.range(2)));
    std::unique_ptr<IsoData_c> result;
    for (auto _ : state) {
        result.reset();
        result = m.tables.Extract(m.iso);
        benchmark::DoNotOptimize(result->vertices);
    }
    state.counters["prisms"] = static_cast<double>(m.tables.prisms.size());
    state.counters["triangles"] = result->triangleCount;
    state.counters["vertices"] = result->vertexCount;
    state.counters["digest"] = Digest(*result);
}

void MeshCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "layers", "field"});
    for (int field : {Sphere, Gyroid})
        b->Args({128, 48, field});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_MeshIsosurface)->Apply(MeshCases);
BENCHMARK(BM_MeshIsosurface)->Name("BM_MeshIsosurfaceFresh")->Apply(MeshCases)->Iterations(1);

} // namespace
