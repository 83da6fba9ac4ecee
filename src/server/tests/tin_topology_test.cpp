#include "server/tin_topology.h"

#include "mesh_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

using mesh_fixture::Mesh;

// Triangles, cells and edges of a mesh, built as the mesh adapter builds them.
struct Topology {
    std::vector<TINTriangle> triangles;
    std::vector<TINPrism> prisms;
    std::vector<TINEdge> edges;
};

Topology Build(const std::vector<int32_t>& ids, int32_t trianglesPerLayer, int32_t layers,
               int32_t nodesPerLayer) {
    Topology topology;
    EXPECT_EQ(TINNodeIdsValid(ids.data(), trianglesPerLayer, layers, nodesPerLayer), 1);
    topology.triangles.resize(static_cast<size_t>(trianglesPerLayer) * layers);
    BuildTINTriangles(ids.data(), trianglesPerLayer, layers, nodesPerLayer,
                      topology.triangles.data());
    topology.prisms.resize(static_cast<size_t>(TINPrismCount(trianglesPerLayer, layers)));
    const int64_t edges = BuildTINPrisms(topology.triangles.data(), trianglesPerLayer, layers,
                                         topology.prisms.data());
    topology.edges.resize(static_cast<size_t>(edges));
    BuildTINEdges(topology.triangles.data(), trianglesPerLayer, layers, topology.prisms.data(),
                  topology.edges.data());
    return topology;
}

Topology Build(const Mesh& mesh) {
    return Build(mesh.ids, mesh.trianglesPerLayer, mesh.layers, mesh.nodesPerLayer);
}

std::vector<int32_t> Cells(const TINEdge& edge) {
    std::vector<int32_t> cells;
    for (int n = 0; n < edge.CellCount(); ++n)
        cells.push_back(edge.Cell(n));
    return cells;
}

TEST(TINTopology, NeighboursAcrossSharedEdges) {
    struct Case {
        std::vector<int32_t> ids;
        std::vector<std::array<int32_t, 3>> across; // across01, across02, across12
    };
    const Case cases[] = {
        // Two triangles on the edge (1, 2).
        {{0, 1, 2, 2, 1, 3}, {{-1, -1, 1}, {0, -1, -1}}},
        // The shared edge given in opposite orders.
        {{0, 1, 2, 1, 3, 2}, {{-1, -1, 1}, {-1, 0, -1}}},
        // An edge (0, 1) shared by three triangles: each searching triangle
        // finds the smallest other one, which links back to it.
        {{0, 1, 2, 0, 1, 3, 0, 1, 4}, {{2, -1, -1}, {0, -1, -1}, {0, -1, -1}}},
        // A lone triangle.
        {{4, 5, 6}, {{-1, -1, -1}}},
    };
    for (const Case& c : cases) {
        const int32_t T = static_cast<int32_t>(c.ids.size() / 3);
        std::vector<TINTriangle> triangles(static_cast<size_t>(T));
        ASSERT_EQ(TINNodeIdsValid(c.ids.data(), T, 1, 7), 1);
        BuildTINTriangles(c.ids.data(), T, 1, 7, triangles.data());
        for (int32_t t = 0; t < T; ++t) {
            SCOPED_TRACE(testing::Message() << "triangle " << t << " of " << T);
            EXPECT_EQ(triangles[t].node0, c.ids[3 * t]);
            EXPECT_EQ(triangles[t].node2, c.ids[3 * t + 2]);
            EXPECT_EQ(triangles[t].across01, c.across[t][0]);
            EXPECT_EQ(triangles[t].across02, c.across[t][1]);
            EXPECT_EQ(triangles[t].across12, c.across[t][2]);
        }
    }
}

TEST(TINTopology, FurtherLayersRepeatTheFirstLayersNeighbours) {
    // A square of two triangles in three layers of four nodes.
    const std::vector<int32_t> ids = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11};
    const Topology topology = Build(ids, 2, 3, 4);
    ASSERT_EQ(topology.triangles.size(), 6u);
    for (int l = 1; l < 3; ++l) {
        for (int t = 0; t < 2; ++t) {
            const TINTriangle& base = topology.triangles[t];
            const TINTriangle& layer = topology.triangles[t + 2 * l];
            EXPECT_EQ(layer.node0, base.node0 + 4 * l);
            auto raised = [&](int32_t n) { return n == -1 ? -1 : n + 2 * l; };
            EXPECT_EQ(layer.across01, raised(base.across01));
            EXPECT_EQ(layer.across02, raised(base.across02));
            EXPECT_EQ(layer.across12, raised(base.across12));
        }
    }
    EXPECT_EQ(topology.triangles[4].across12, 5);
}

TEST(TINTopology, CellsOfOneTriangleInThreeLayers) {
    const std::vector<int32_t> ids = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Topology topology = Build(ids, 1, 3, 3);
    ASSERT_EQ(topology.prisms.size(), 2u);
    ASSERT_EQ(topology.edges.size(), 15u);
    const TINPrism& lower = topology.prisms[0];
    const TINPrism& upper = topology.prisms[1];
    EXPECT_EQ(lower.lower, 0);
    EXPECT_EQ(lower.upper, 1);
    EXPECT_EQ(lower.below, -1);
    EXPECT_EQ(lower.above, 1);
    EXPECT_EQ(upper.below, 0);
    EXPECT_EQ(upper.above, -1);
    EXPECT_EQ(lower.side01, -1);
    // Cell 0 owns its nine edges, numbered in slot order; cell 1 finds its
    // bottom edges among cell 0's top edges and owns the other six.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(lower.edges[k], k);
    EXPECT_EQ(upper.edges[0], lower.edges[3]);
    EXPECT_EQ(upper.edges[1], lower.edges[4]);
    EXPECT_EQ(upper.edges[2], lower.edges[5]);
    for (int k = 3; k < 9; ++k)
        EXPECT_EQ(upper.edges[k], 6 + k);
    for (int n = 0; n < 15; ++n) {
        const std::vector<int32_t> cells = Cells(topology.edges[n]);
        if (n >= 3 && n <= 5)
            EXPECT_EQ(cells, (std::vector<int32_t>{0, 1})) << "edge " << n;
        else
            EXPECT_EQ(cells.size(), 1u) << "edge " << n;
    }
    EXPECT_EQ(topology.edges[6].nodeA, 0);
    EXPECT_EQ(topology.edges[6].nodeB, 3);
}

TEST(TINTopology, OneCellLayerAndNoCells) {
    // Two layers: one cell layer, nothing above or below.
    const std::vector<int32_t> ids = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    const Topology two = Build(ids, 2, 2, 4);
    ASSERT_EQ(two.prisms.size(), 2u);
    for (const TINPrism& cell : two.prisms) {
        EXPECT_EQ(cell.below, -1);
        EXPECT_EQ(cell.above, -1);
    }
    // 5 distinct edges in each layer and 4 vertical ones.
    EXPECT_EQ(two.edges.size(), 14u);
    EXPECT_EQ(two.prisms[1].side01, 0);

    // A single layer has no cells.
    const std::vector<int32_t> single = {0, 1, 2};
    EXPECT_EQ(TINPrismCount(1, 1), 0);
    const Topology flat = Build(single, 1, 1, 3);
    EXPECT_TRUE(flat.prisms.empty());
    EXPECT_TRUE(flat.edges.empty());
}

TEST(TINTopology, AVerticalEdgeAmongManyCellsIsRecordedOnce) {
    // Six triangles around node 0, numbered so that several of them have both
    // their neighbours around the node at higher numbers. The vertical edge
    // at node 0 is still one edge shared by all six cells.
    const int32_t ring[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1}};
    const int order[6] = {5, 0, 3, 1, 4, 2};
    std::vector<int32_t> ids(36);
    for (int n = 0; n < 6; ++n)
        for (int c = 0; c < 3; ++c) {
            ids[3 * order[n] + c] = ring[n][c];
            ids[18 + 3 * order[n] + c] = ring[n][c] + 7;
        }
    const Topology topology = Build(ids, 6, 2, 7);
    int centre = 0;
    for (const TINEdge& edge : topology.edges) {
        if (mesh_fixture::PairKey(edge.nodeA, edge.nodeB) == mesh_fixture::PairKey(0, 7)) {
            ++centre;
            EXPECT_EQ(Cells(edge), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        }
    }
    EXPECT_EQ(centre, 1);
    // Each cell reaches that one edge.
    for (const TINPrism& cell : topology.prisms) {
        int found = 0;
        for (int32_t e : cell.edges) {
            ASSERT_GE(e, 0);
            found += mesh_fixture::PairKey(topology.edges[e].nodeA, topology.edges[e].nodeB) ==
                     mesh_fixture::PairKey(0, 7);
        }
        EXPECT_EQ(found, 1);
    }
}

TEST(TINTopology, RandomDelaunayMeshAgreesWithAnEdgeMap) {
    for (unsigned seed : {3u, 17u}) {
        const Mesh mesh = mesh_fixture::RandomDelaunay(300, 4, seed);
        ASSERT_GT(mesh.trianglesPerLayer, 500);
        const Topology topology = Build(mesh);
        const mesh_fixture::Reference reference = mesh_fixture::BuildReference(mesh);

        const int32_t T = mesh.trianglesPerLayer;
        for (int32_t l = 0; l < mesh.layers; ++l) {
            for (int32_t t = 0; t < T; ++t) {
                const TINTriangle& triangle = topology.triangles[t + l * T];
                auto raised = [&](int32_t n) { return n == -1 ? -1 : n + l * T; };
                ASSERT_EQ(triangle.across01, raised(reference.across01[t]));
                ASSERT_EQ(triangle.across02, raised(reference.across02[t]));
                ASSERT_EQ(triangle.across12, raised(reference.across12[t]));
            }
        }

        // Every distinct edge is recorded once, with exactly the cells that
        // have it, ascending; the lowest of them gave it its nodes.
        ASSERT_EQ(topology.edges.size(), reference.edgeCells.size());
        std::set<uint64_t> seen;
        for (const TINEdge& edge : topology.edges) {
            const uint64_t key = mesh_fixture::PairKey(edge.nodeA, edge.nodeB);
            ASSERT_TRUE(seen.insert(key).second) << "edge recorded twice";
            auto found = reference.edgeCells.find(key);
            ASSERT_NE(found, reference.edgeCells.end());
            ASSERT_EQ(Cells(edge), found->second);
        }

        // Every cell closes: its nine edges exist, join its own six nodes as
        // the slots say, and the cell is among each edge's cells.
        for (size_t v = 0; v < topology.prisms.size(); ++v) {
            const TINPrism& cell = topology.prisms[v];
            const TINTriangle& lower = topology.triangles[cell.lower];
            const TINTriangle& upper = topology.triangles[cell.upper];
            for (int k = 0; k < TINPrismEdges; ++k) {
                ASSERT_GE(cell.edges[k], 0);
                const TINEdge& edge = topology.edges[static_cast<size_t>(cell.edges[k])];
                int32_t a = 0, b = 0;
                TINPrismEdgeNodes(lower, upper, k, a, b);
                ASSERT_EQ(mesh_fixture::PairKey(a, b),
                          mesh_fixture::PairKey(edge.nodeA, edge.nodeB));
                const std::vector<int32_t> cells = Cells(edge);
                ASSERT_TRUE(
                    std::binary_search(cells.begin(), cells.end(), static_cast<int32_t>(v)));
            }
        }
    }
}

TEST(TINTopology, NodeNumbersOutsideTheirLayerAreRefused) {
    struct Case {
        std::vector<int32_t> ids;
        int32_t triangles, layers, nodes;
        int valid;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5}, 1, 2, 3, 1},
        {{0, 1, 3, 3, 4, 5}, 1, 2, 3, 0},  // first layer beyond its nodes
        {{0, -1, 2, 3, 4, 5}, 1, 2, 3, 0}, // negative
        {{0, 1, 2, 3, 4, 6}, 1, 2, 3, 0},  // beyond all nodes
        {{0, 1, 2, 0, 1, 2}, 1, 2, 3, 1},  // other layers may name any node
    };
    for (const Case& c : cases)
        EXPECT_EQ(TINNodeIdsValid(c.ids.data(), c.triangles, c.layers, c.nodes), c.valid);
    EXPECT_EQ(TINNodeIdsValid(nullptr, -1, 1, 3), 0);
}

} // namespace
