// Topology of a layered mesh of about 100,000 triangles in 20 layers: the
// triangle neighbours, prism cells and shared edges as the mesh adapter builds
// them, against a reference that finds the same neighbours and edges with a
// hash map of node pairs.

#include "mesh_fixture.h"

#include "server/tin_topology.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const mesh_fixture::Mesh& BenchMesh() {
    // 225 x 225 lattice points: 100,352 triangles per layer.
    static const mesh_fixture::Mesh mesh = mesh_fixture::JitteredLattice(225, 225, 20, 11);
    return mesh;
}

void MeshTopology(benchmark::State& state) {
    const mesh_fixture::Mesh& mesh = BenchMesh();
    const int32_t T = mesh.trianglesPerLayer;
    const int32_t L = mesh.layers;
    int64_t edgeCount = 0;
    for (auto _ : state) {
        std::vector<TINTriangle> triangles(static_cast<size_t>(T) * L);
        BuildTINTriangles(mesh.ids.data(), T, L, mesh.nodesPerLayer, triangles.data());
        std::vector<TINPrism> prisms(static_cast<size_t>(TINPrismCount(T, L)));
        edgeCount = BuildTINPrisms(triangles.data(), T, L, prisms.data());
        std::vector<TINEdge> edges(static_cast<size_t>(edgeCount));
        BuildTINEdges(triangles.data(), T, L, prisms.data(), edges.data());
        benchmark::DoNotOptimize(edges.data());
    }
    state.counters["triangles"] = static_cast<double>(T) * L;
    state.counters["edges"] = static_cast<double>(edgeCount);
}

void EdgeMapReference(benchmark::State& state) {
    const mesh_fixture::Mesh& mesh = BenchMesh();
    size_t edgeCount = 0;
    for (auto _ : state) {
        const mesh_fixture::Reference reference = mesh_fixture::BuildReference(mesh);
        edgeCount = reference.edgeCells.size();
        benchmark::DoNotOptimize(edgeCount);
    }
    state.counters["edges"] = static_cast<double>(edgeCount);
}

BENCHMARK(MeshTopology)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(EdgeMapReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
