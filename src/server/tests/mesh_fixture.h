#pragma once

// Layered triangulated meshes for the tests and benchmarks of the mesh
// topology: a Delaunay triangulation of random points (Bowyer-Watson, for
// moderate sizes), a jittered lattice cut into triangles along random
// diagonals (for large sizes), an independent reference of neighbours and
// shared edges built with a hash map of node pairs, and the tables the
// isosurface walk reads.

#include "server/data_containers.h"
#include "server/isosurface_extract.h"
#include "server/tin_topology.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mesh_fixture {

struct Mesh {
    int32_t nodesPerLayer = 0;
    int32_t trianglesPerLayer = 0;
    int32_t layers = 0;
    std::vector<float> x;
    std::vector<float> y;
    // Three node numbers per triangle, layer after layer.
    std::vector<int32_t> ids;
};

// Repeats the first layer's triangles in every layer, numbers raised by
// the layer's first node.
inline void StackLayers(Mesh& mesh, int32_t layers) {
    mesh.layers = layers;
    const size_t first = mesh.ids.size();
    for (int32_t l = 1; l < layers; ++l)
        for (size_t n = 0; n < first; ++n)
            mesh.ids.push_back(mesh.ids[n] + l * mesh.nodesPerLayer);
}

// Shuffles the triangles and turns each one's node order, so that triangle
// numbers around a node come in no particular order.
inline void Shuffle(std::vector<int32_t>& ids, std::mt19937& random) {
    const size_t count = ids.size() / 3;
    std::vector<size_t> order(count);
    for (size_t t = 0; t < count; ++t)
        order[t] = t;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<int32_t> shuffled;
    shuffled.reserve(ids.size());
    for (size_t t : order) {
        const int turn = static_cast<int>(random() % 3);
        const bool flip = random() % 2 == 0;
        int32_t a = ids[3 * t + turn], b = ids[3 * t + (turn + 1) % 3],
                c = ids[3 * t + (turn + 2) % 3];
        if (flip)
            std::swap(b, c);
        shuffled.insert(shuffled.end(), {a, b, c});
    }
    ids.swap(shuffled);
}

// Delaunay triangulation of `points` random points in the unit square.
inline Mesh RandomDelaunay(int points, int32_t layers, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> px(static_cast<size_t>(points) + 3), py(static_cast<size_t>(points) + 3);
    for (int p = 0; p < points; ++p) {
        px[static_cast<size_t>(p)] = unit(random);
        py[static_cast<size_t>(p)] = unit(random);
    }
    // A triangle around everything.
    px[static_cast<size_t>(points)] = -10.0, py[static_cast<size_t>(points)] = -10.0;
    px[static_cast<size_t>(points) + 1] = 11.0, py[static_cast<size_t>(points) + 1] = -10.0;
    px[static_cast<size_t>(points) + 2] = 0.5, py[static_cast<size_t>(points) + 2] = 12.0;
    struct Triangle {
        int a, b, c;
        double cx, cy, r2;
    };
    auto make = [&](int a, int b, int c) {
        const double ax = px[a], ay = py[a], bx = px[b], by = py[b], cx = px[c], cy = py[c];
        const double d = 2.0 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
        const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                           (cx * cx + cy * cy) * (ay - by)) /
                          d;
        const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                           (cx * cx + cy * cy) * (bx - ax)) /
                          d;
        return Triangle{a, b, c, ux, uy, (ax - ux) * (ax - ux) + (ay - uy) * (ay - uy)};
    };
    std::vector<Triangle> triangles{make(points, points + 1, points + 2)};
    for (int p = 0; p < points; ++p) {
        std::vector<std::pair<int, int>> boundary;
        std::vector<Triangle> kept;
        for (const Triangle& t : triangles) {
            const double dx = px[p] - t.cx, dy = py[p] - t.cy;
            if (dx * dx + dy * dy < t.r2) {
                for (auto edge : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
                    auto twin = std::find(boundary.begin(), boundary.end(),
                                          std::pair{edge.second, edge.first});
                    if (twin != boundary.end())
                        boundary.erase(twin);
                    else
                        boundary.push_back(edge);
                }
            } else {
                kept.push_back(t);
            }
        }
        for (auto edge : boundary)
            kept.push_back(make(edge.first, edge.second, p));
        triangles.swap(kept);
    }
    Mesh mesh;
    mesh.nodesPerLayer = points;
    for (int p = 0; p < points; ++p) {
        mesh.x.push_back(static_cast<float>(px[static_cast<size_t>(p)]));
        mesh.y.push_back(static_cast<float>(py[static_cast<size_t>(p)]));
    }
    for (const Triangle& t : triangles) {
        if (t.a >= points || t.b >= points || t.c >= points)
            continue;
        mesh.ids.insert(mesh.ids.end(), {t.a, t.b, t.c});
    }
    Shuffle(mesh.ids, random);
    mesh.trianglesPerLayer = static_cast<int32_t>(mesh.ids.size() / 3);
    StackLayers(mesh, layers);
    return mesh;
}

// A lattice of columns x rows jittered points, each square cut along a
// random diagonal: 2 (columns - 1) (rows - 1) triangles per layer.
inline Mesh JitteredLattice(int columns, int rows, int32_t layers, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    Mesh mesh;
    mesh.nodesPerLayer = columns * rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            mesh.x.push_back(static_cast<float>(c) + jitter(random));
            mesh.y.push_back(static_cast<float>(r) + jitter(random));
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const int32_t a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            if (random() % 2)
                mesh.ids.insert(mesh.ids.end(), {a, b, e, a, e, d});
            else
                mesh.ids.insert(mesh.ids.end(), {a, b, d, b, e, d});
        }
    }
    Shuffle(mesh.ids, random);
    mesh.trianglesPerLayer = static_cast<int32_t>(mesh.ids.size() / 3);
    StackLayers(mesh, layers);
    return mesh;
}

inline uint64_t PairKey(int32_t a, int32_t b) {
    if (a > b)
        std::swap(a, b);
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// The independent reference: for every triangle edge of the first layer the
// smallest other triangle on it, and for every distinct edge of the prism
// cells the cells that have it, ascending.
struct Reference {
    std::vector<int32_t> across01, across02, across12;
    std::unordered_map<uint64_t, std::vector<int32_t>> edgeCells;
};

inline Reference BuildReference(const Mesh& mesh) {
    Reference reference;
    std::unordered_map<uint64_t, std::vector<int32_t>> triangleEdges;
    const int32_t T = mesh.trianglesPerLayer;
    auto node = [&](int64_t t, int c) { return mesh.ids[static_cast<size_t>(3 * t + c)]; };
    for (int32_t t = 0; t < T; ++t)
        for (auto [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}})
            triangleEdges[PairKey(node(t, a), node(t, b))].push_back(t);
    auto other = [&](int32_t t, int a, int b) {
        for (int32_t u : triangleEdges[PairKey(node(t, a), node(t, b))])
            if (u != t)
                return u;
        return -1;
    };
    for (int32_t t = 0; t < T; ++t) {
        reference.across01.push_back(other(t, 0, 1));
        reference.across02.push_back(other(t, 0, 2));
        reference.across12.push_back(other(t, 1, 2));
    }
    const int64_t cells = static_cast<int64_t>(T) * (mesh.layers - 1);
    for (int64_t v = 0; v < cells; ++v) {
        const int64_t up = v + T;
        const std::pair<int32_t, int32_t> edges[9] = {
            {node(v, 0), node(v, 1)},   {node(v, 1), node(v, 2)},   {node(v, 0), node(v, 2)},
            {node(up, 0), node(up, 1)}, {node(up, 1), node(up, 2)}, {node(up, 0), node(up, 2)},
            {node(v, 0), node(up, 0)},  {node(v, 1), node(up, 1)},  {node(v, 2), node(up, 2)}};
        for (auto [a, b] : edges) {
            std::vector<int32_t>& list = reference.edgeCells[PairKey(a, b)];
            if (list.empty() || list.back() != v)
                list.push_back(static_cast<int32_t>(v));
        }
    }
    return reference;
}

// The tables of the mesh given by its node numbers, as a data set keeps
// them built, with room for its nodes and a value per node, for the
// isosurface walk.
struct IsoMesh {
    std::vector<TINTriangle> triangles;
    std::vector<TINPrism> prisms;
    std::vector<TINEdge> edges;
    std::unique_ptr<DataPoints_c> nodes;
    std::unique_ptr<DataValues_c> values;

    std::unique_ptr<IsoData_c> Extract(float iso) const {
        return std::unique_ptr<IsoData_c>(ISOExtractTIN(
            *nodes, *values, triangles.data(), static_cast<int32_t>(triangles.size()),
            prisms.data(), static_cast<int32_t>(prisms.size()), edges.data(),
            static_cast<int32_t>(edges.size()), iso));
    }
};

inline IsoMesh MakeIsoMesh(const std::vector<int32_t>& ids, int32_t trianglesPerLayer,
                           int32_t layers, int32_t nodesPerLayer) {
    IsoMesh m;
    m.triangles.resize(static_cast<size_t>(trianglesPerLayer) * static_cast<size_t>(layers));
    BuildTINTriangles(ids.data(), trianglesPerLayer, layers, nodesPerLayer, m.triangles.data());
    m.prisms.resize(static_cast<size_t>(TINPrismCount(trianglesPerLayer, layers)));
    m.edges.resize(static_cast<size_t>(
        BuildTINPrisms(m.triangles.data(), trianglesPerLayer, layers, m.prisms.data())));
    BuildTINEdges(m.triangles.data(), trianglesPerLayer, layers, m.prisms.data(), m.edges.data());
    m.nodes = std::make_unique<DataPoints_c>(nodesPerLayer, layers);
    m.values = std::make_unique<DataValues_c>(nodesPerLayer, layers);
    return m;
}

} // namespace mesh_fixture
