#include "server/tin_topology.h"

#include <vector>

namespace {

bool SamePair(int32_t a, int32_t b, int32_t c, int32_t d) {
    return (a == c && b == d) || (a == d && b == c);
}

// Triangles of the first layer that use each node, in ascending order: the
// triangles of node n are entries offsets[n] .. offsets[n + 1] - 1.
struct NodeTriangles {
    std::vector<int32_t> offsets;
    std::vector<int32_t> entries;
};

NodeTriangles ListNodeTriangles(const int32_t* ids, int32_t triangles, int32_t nodes) {
    NodeTriangles lists;
    lists.offsets.assign(static_cast<size_t>(nodes) + 1, 0);
    for (int64_t n = 0; n < 3 * static_cast<int64_t>(triangles); ++n)
        ++lists.offsets[static_cast<size_t>(ids[n]) + 1];
    for (size_t n = 1; n < lists.offsets.size(); ++n)
        lists.offsets[n] += lists.offsets[n - 1];
    lists.entries.resize(static_cast<size_t>(lists.offsets.back()));
    std::vector<int32_t> next(lists.offsets.begin(), lists.offsets.end() - 1);
    for (int32_t t = 0; t < triangles; ++t) {
        for (int c = 0; c < 3; ++c) {
            const int32_t node = ids[3 * static_cast<int64_t>(t) + c];
            lists.entries[static_cast<size_t>(next[static_cast<size_t>(node)]++)] = t;
        }
    }
    return lists;
}

// The smallest triangle other than t on the lists of both nodes, or -1: the
// two ascending lists are walked together.
int32_t SharedTriangle(const NodeTriangles& lists, int32_t nodeA, int32_t nodeB, int32_t t) {
    const int32_t* a = lists.entries.data() + lists.offsets[static_cast<size_t>(nodeA)];
    const int32_t* endA = lists.entries.data() + lists.offsets[static_cast<size_t>(nodeA) + 1];
    const int32_t* b = lists.entries.data() + lists.offsets[static_cast<size_t>(nodeB)];
    const int32_t* endB = lists.entries.data() + lists.offsets[static_cast<size_t>(nodeB) + 1];
    while (a != endA && b != endB) {
        if (*a == *b && *a != t)
            return *a;
        if (*a == t || *a < *b)
            ++a;
        if (a == endA)
            break;
        if (*b == t || *b < *a)
            ++b;
    }
    return -1;
}

// Sets the field of triangle u whose nodes are the pair to t.
void LinkBack(TINTriangle& u, int32_t nodeA, int32_t nodeB, int32_t t) {
    if (SamePair(u.node0, u.node1, nodeA, nodeB))
        u.across01 = t;
    else if (SamePair(u.node0, u.node2, nodeA, nodeB))
        u.across02 = t;
    else if (SamePair(u.node1, u.node2, nodeA, nodeB))
        u.across12 = t;
}

int32_t Raised(int32_t neighbour, int32_t offset) {
    return neighbour == -1 ? -1 : neighbour + offset;
}

} // namespace

int TINNodeIdsValid(const int32_t* ids, int32_t trianglesPerLayer, int32_t layers,
                    int32_t nodesPerLayer) {
    if (trianglesPerLayer < 0 || layers < 0 || nodesPerLayer < 0)
        return 0;
    const int64_t first = 3 * static_cast<int64_t>(trianglesPerLayer);
    const int64_t all = first * layers;
    const int64_t totalNodes = static_cast<int64_t>(nodesPerLayer) * layers;
    for (int64_t n = 0; n < all; ++n) {
        const int64_t limit = n < first ? nodesPerLayer : totalNodes;
        if (ids[n] < 0 || ids[n] >= limit)
            return 0;
    }
    return 1;
}

void BuildTINTriangles(const int32_t* ids, int32_t trianglesPerLayer, int32_t layers,
                       int32_t nodesPerLayer, TINTriangle* triangles) {
    if (trianglesPerLayer <= 0 || layers <= 0)
        return;
    for (int32_t t = 0; t < trianglesPerLayer; ++t) {
        TINTriangle& record = triangles[t];
        record.node0 = ids[3 * static_cast<int64_t>(t)];
        record.node1 = ids[3 * static_cast<int64_t>(t) + 1];
        record.node2 = ids[3 * static_cast<int64_t>(t) + 2];
    }
    const NodeTriangles lists = ListNodeTriangles(ids, trianglesPerLayer, nodesPerLayer);
    for (int32_t t = 0; t < trianglesPerLayer; ++t) {
        TINTriangle& record = triangles[t];
        struct Side {
            int32_t* field;
            int32_t a;
            int32_t b;
        };
        const Side sides[3] = {{&record.across01, record.node0, record.node1},
                               {&record.across02, record.node0, record.node2},
                               {&record.across12, record.node1, record.node2}};
        for (const Side& side : sides) {
            if (*side.field != -2)
                continue;
            const int32_t u = SharedTriangle(lists, side.a, side.b, t);
            if (u < 0)
                continue;
            *side.field = u;
            LinkBack(triangles[u], side.a, side.b, t);
        }
        for (const Side& side : sides) {
            if (*side.field == -2)
                *side.field = -1;
        }
    }
    for (int32_t l = 1; l < layers; ++l) {
        const int32_t offset = l * trianglesPerLayer;
        for (int32_t t = 0; t < trianglesPerLayer; ++t) {
            const TINTriangle& base = triangles[t];
            TINTriangle& record = triangles[offset + t];
            const int64_t at = 3 * (static_cast<int64_t>(offset) + t);
            record.node0 = ids[at];
            record.node1 = ids[at + 1];
            record.node2 = ids[at + 2];
            record.across01 = Raised(base.across01, offset);
            record.across02 = Raised(base.across02, offset);
            record.across12 = Raised(base.across12, offset);
        }
    }
}

int64_t TINPrismCount(int32_t trianglesPerLayer, int32_t layers) {
    if (trianglesPerLayer <= 0 || layers < 2)
        return 0;
    return static_cast<int64_t>(trianglesPerLayer) * (layers - 1);
}

void TINPrismEdgeNodes(const TINTriangle& lower, const TINTriangle& upper, int k, int32_t& nodeA,
                       int32_t& nodeB) {
    switch (k) {
    case 0:
        nodeA = lower.node0, nodeB = lower.node1;
        break;
    case 1:
        nodeA = lower.node1, nodeB = lower.node2;
        break;
    case 2:
        nodeA = lower.node0, nodeB = lower.node2;
        break;
    case 3:
        nodeA = upper.node0, nodeB = upper.node1;
        break;
    case 4:
        nodeA = upper.node1, nodeB = upper.node2;
        break;
    case 5:
        nodeA = upper.node0, nodeB = upper.node2;
        break;
    case 6:
        nodeA = lower.node0, nodeB = upper.node0;
        break;
    case 7:
        nodeA = lower.node1, nodeB = upper.node1;
        break;
    default:
        nodeA = lower.node2, nodeB = upper.node2;
        break;
    }
}

namespace {

// The cells that hold each node, in ascending order: the cells of node n are
// entries offsets[n] .. offsets[n + 1] - 1. A cell holds the nodes of its
// lower and its upper triangle.
NodeTriangles ListNodeCells(const TINTriangle* triangles, int32_t trianglesPerLayer, int64_t cells,
                            int64_t nodes) {
    NodeTriangles lists;
    lists.offsets.assign(static_cast<size_t>(nodes) + 1, 0);
    auto eachNode = [&](int64_t v, auto&& take) {
        const TINTriangle& lower = triangles[v];
        const TINTriangle& upper = triangles[v + trianglesPerLayer];
        const int32_t held[6] = {lower.node0, lower.node1, lower.node2,
                                 upper.node0, upper.node1, upper.node2};
        for (int m = 0; m < 6; ++m) {
            bool repeated = false;
            for (int e = 0; e < m; ++e)
                repeated = repeated || held[e] == held[m];
            if (!repeated)
                take(held[m]);
        }
    };
    for (int64_t v = 0; v < cells; ++v)
        eachNode(v, [&](int32_t node) { ++lists.offsets[static_cast<size_t>(node) + 1]; });
    for (size_t n = 1; n < lists.offsets.size(); ++n)
        lists.offsets[n] += lists.offsets[n - 1];
    lists.entries.resize(static_cast<size_t>(lists.offsets.back()));
    std::vector<int32_t> next(lists.offsets.begin(), lists.offsets.end() - 1);
    for (int64_t v = 0; v < cells; ++v) {
        eachNode(v, [&](int32_t node) {
            lists.entries[static_cast<size_t>(next[static_cast<size_t>(node)]++)] =
                static_cast<int32_t>(v);
        });
    }
    return lists;
}

// The slot of a cell whose edge joins the two nodes, or -1.
int EdgeSlot(const TINTriangle& lower, const TINTriangle& upper, int32_t nodeA, int32_t nodeB) {
    for (int k = 0; k < TINPrismEdges; ++k) {
        int32_t a = 0;
        int32_t b = 0;
        TINPrismEdgeNodes(lower, upper, k, a, b);
        if (SamePair(a, b, nodeA, nodeB))
            return k;
    }
    return -1;
}

} // namespace

int64_t BuildTINPrisms(const TINTriangle* triangles, int32_t trianglesPerLayer, int32_t layers,
                       TINPrism* prisms) {
    const int64_t cells = TINPrismCount(trianglesPerLayer, layers);
    if (cells == 0)
        return 0;
    int64_t nodes = 0;
    for (int64_t t = 0; t < cells + trianglesPerLayer; ++t) {
        const TINTriangle& triangle = triangles[t];
        for (const int32_t node : {triangle.node0, triangle.node1, triangle.node2})
            nodes = node + 1 > nodes ? node + 1 : nodes;
    }
    for (int64_t v = 0; v < cells; ++v) {
        TINPrism& cell = prisms[v];
        const TINTriangle& lower = triangles[v];
        cell.lower = static_cast<int32_t>(v);
        cell.upper = static_cast<int32_t>(v + trianglesPerLayer);
        cell.side01 = lower.across01;
        cell.side12 = lower.across12;
        cell.side02 = lower.across02;
        cell.below = v < trianglesPerLayer ? -1 : static_cast<int32_t>(v - trianglesPerLayer);
        cell.above =
            v + trianglesPerLayer < cells ? static_cast<int32_t>(v + trianglesPerLayer) : -1;
        for (int32_t& edge : cell.edges)
            edge = -1;
    }

    // Every edge is numbered once, at the lowest-indexed cell that has it, in
    // the order of the cells and of their edge slots; each cell that shares
    // it (holds both its nodes and joins them by one of its own edges) takes
    // the same number.
    const NodeTriangles lists = ListNodeCells(triangles, trianglesPerLayer, cells, nodes);
    int64_t edgeCount = 0;
    for (int64_t v = 0; v < cells; ++v) {
        for (int k = 0; k < TINPrismEdges; ++k) {
            if (prisms[v].edges[k] != -1)
                continue;
            int32_t nodeA = 0;
            int32_t nodeB = 0;
            TINPrismEdgeNodes(triangles[prisms[v].lower], triangles[prisms[v].upper], k, nodeA,
                              nodeB);
            const int32_t number = static_cast<int32_t>(edgeCount++);
            prisms[v].edges[k] = number;
            const int32_t* a = lists.entries.data() + lists.offsets[static_cast<size_t>(nodeA)];
            const int32_t* endA =
                lists.entries.data() + lists.offsets[static_cast<size_t>(nodeA) + 1];
            const int32_t* b = lists.entries.data() + lists.offsets[static_cast<size_t>(nodeB)];
            const int32_t* endB =
                lists.entries.data() + lists.offsets[static_cast<size_t>(nodeB) + 1];
            while (a != endA && b != endB) {
                if (*a < *b) {
                    ++a;
                } else if (*b < *a) {
                    ++b;
                } else {
                    const int32_t w = *a;
                    ++a;
                    ++b;
                    if (w <= v)
                        continue;
                    TINPrism& other = prisms[w];
                    const int slot =
                        EdgeSlot(triangles[other.lower], triangles[other.upper], nodeA, nodeB);
                    if (slot >= 0 && other.edges[slot] == -1)
                        other.edges[slot] = number;
                }
            }
        }
    }
    return edgeCount;
}

void BuildTINEdges(const TINTriangle* triangles, int32_t trianglesPerLayer, int32_t layers,
                   TINPrism* prisms, TINEdge* edges) {
    const int64_t cells = TINPrismCount(trianglesPerLayer, layers);
    for (int64_t v = 0; v < cells; ++v) {
        const TINPrism& cell = prisms[v];
        for (int k = 0; k < TINPrismEdges; ++k) {
            const int32_t number = cell.edges[k];
            if (number < 0)
                continue;
            TINEdge& edge = edges[number];
            if (edge.CellCount() == 0)
                TINPrismEdgeNodes(triangles[cell.lower], triangles[cell.upper], k, edge.nodeA,
                                  edge.nodeB);
            else if (edge.Cell(edge.CellCount() - 1) == v)
                continue;
            edge.AddCell(static_cast<int32_t>(v));
        }
    }
}
