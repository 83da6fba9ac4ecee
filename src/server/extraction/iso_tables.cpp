// The case tables of the isosurface walks: the 256 marching-cubes rows,
// built from the fifteen configuration classes by the rotations of the cube,
// and the 64 prism rows.

#include "server/isosurface_extract.h"

#include <array>
#include <cstdlib>
#include <utility>

constexpr int ISOCornerTable[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                      {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};

constexpr ISOEdge ISOEdgeTable[12] = {
    {{0, 1}, {0, 0, 0}, 0}, {{1, 2}, {1, 0, 0}, 2}, {{2, 3}, {0, 0, 1}, 0}, {{3, 0}, {0, 0, 0}, 2},
    {{4, 5}, {0, 1, 0}, 0}, {{5, 6}, {1, 1, 0}, 2}, {{6, 7}, {0, 1, 1}, 0}, {{7, 4}, {0, 1, 0}, 2},
    {{0, 4}, {0, 0, 0}, 1}, {{1, 5}, {1, 0, 0}, 1}, {{3, 7}, {0, 0, 1}, 1}, {{2, 6}, {1, 0, 1}, 1},
};

constexpr ISOFace ISOFaceTable[6] = {
    {{0, 1, 2, 3}, {0, -1, 0}, {{0, 1, 3}, {1, 2, 3}}},
    {{1, 2, 6, 5}, {1, 0, 0}, {{1, 5, 9}, {1, 5, 11}}},
    {{4, 5, 6, 7}, {0, 1, 0}, {{4, 5, 7}, {5, 6, 7}}},
    {{0, 3, 7, 4}, {-1, 0, 0}, {{3, 7, 8}, {3, 7, 10}}},
    {{0, 1, 5, 4}, {0, 0, -1}, {{0, 8, 9}, {4, 8, 9}}},
    {{3, 2, 6, 7}, {0, 0, 1}, {{2, 10, 11}, {6, 10, 11}}},
};

namespace {

// A class representative: its row and its triangles (edge triples).
struct Representative {
    int row;
    int count;
    int triangles[4][3];
};

constexpr Representative representatives[15] = {
    {0, 0, {}},
    {1, 1, {{0, 3, 8}}},
    {3, 2, {{1, 8, 9}, {1, 3, 8}}},
    {5, 2, {{0, 3, 8}, {1, 2, 11}}},
    {20, 2, {{2, 1, 11}, {7, 4, 8}}},
    {7, 3, {{2, 11, 3}, {11, 8, 3}, {11, 9, 8}}},
    {21, 3, {{3, 7, 4}, {3, 4, 0}, {1, 11, 2}}},
    {26, 3, {{2, 3, 10}, {0, 1, 9}, {7, 4, 8}}},
    {15, 2, {{10, 8, 11}, {8, 11, 9}}},
    {27, 4, {{7, 2, 10}, {7, 2, 1}, {7, 1, 4}, {4, 1, 9}}},
    {60, 4, {{3, 1, 10}, {1, 10, 11}, {7, 8, 9}, {7, 5, 9}}},
    {29, 4, {{7, 10, 11}, {7, 0, 11}, {7, 4, 0}, {1, 0, 11}}},
    {30, 4, {{3, 10, 0}, {10, 9, 0}, {10, 11, 9}, {7, 8, 4}}},
    {90, 4, {{1, 0, 9}, {2, 3, 10}, {5, 6, 11}, {7, 4, 8}}},
    {23, 4, {{4, 7, 3}, {4, 3, 11}, {4, 9, 11}, {3, 2, 11}}},
};

constexpr int CornerAt(int x, int y, int z) {
    for (int c = 0; c < 8; ++c)
        if (ISOCornerTable[c][0] == x && ISOCornerTable[c][1] == y && ISOCornerTable[c][2] == z)
            return c;
    return -1;
}

constexpr int EdgeBetween(int a, int b) {
    for (int e = 0; e < 12; ++e) {
        const int* c = ISOEdgeTable[e].corner;
        if ((c[0] == a && c[1] == b) || (c[0] == b && c[1] == a))
            return e;
    }
    return -1;
}

// The 24 rotations of the cube as corner permutations, the identity first.
constexpr std::array<std::array<int, 8>, 24> Rotations() {
    std::array<std::array<int, 8>, 24> result{};
    int made = 0;
    const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (const auto& p : perms) {
        // An even permutation keeps the handedness; an odd one needs an odd
        // number of sign flips.
        const bool odd = (&p - perms) >= 3;
        for (int signs = 0; signs < 8; ++signs) {
            const int flips = (signs & 1) + ((signs >> 1) & 1) + ((signs >> 2) & 1);
            if ((flips % 2 == 1) != odd)
                continue;
            std::array<int, 8> map{};
            for (int c = 0; c < 8; ++c) {
                int from[3];
                for (int a = 0; a < 3; ++a)
                    from[a] = ISOCornerTable[c][p[a]];
                int to[3];
                for (int a = 0; a < 3; ++a)
                    to[a] = ((signs >> a) & 1) ? 1 - from[a] : from[a];
                map[static_cast<size_t>(c)] = CornerAt(to[0], to[1], to[2]);
            }
            result[static_cast<size_t>(made++)] = map;
        }
    }
    return result;
}

constexpr int MapCorners(int row, const std::array<int, 8>& map) {
    int mapped = 0;
    for (int c = 0; c < 8; ++c)
        if (row & (1 << c))
            mapped |= 1 << map[static_cast<size_t>(c)];
    return mapped;
}

constexpr bool FaceAmbiguous(int row, int face) {
    const int* c = ISOFaceTable[face].corner;
    const int a = (row >> c[0]) & 1, b = (row >> c[1]) & 1;
    const int d = (row >> c[2]) & 1, e = (row >> c[3]) & 1;
    return a == d && b == e && a != b;
}

// How a triangle of three cell edges faces the corners above: positive when
// its normal (by the order of its corners, the edge midpoints) points to them.
constexpr double Facing(int row, const int8_t* edges) {
    double corner[3][3], towards[3] = {0.0, 0.0, 0.0};
    for (int v = 0; v < 3; ++v) {
        const ISOEdge& edge = ISOEdgeTable[edges[v]];
        const int* a = ISOCornerTable[edge.corner[0]];
        const int* b = ISOCornerTable[edge.corner[1]];
        const double sign = (row >> edge.corner[0]) & 1 ? 1.0 : -1.0;
        for (int c = 0; c < 3; ++c) {
            corner[v][c] = 0.5 * (a[c] + b[c]);
            towards[c] += sign * (a[c] - b[c]);
        }
    }
    double u[3], w[3];
    for (int c = 0; c < 3; ++c) {
        u[c] = corner[1][c] - corner[0][c];
        w[c] = corner[2][c] - corner[0][c];
    }
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
    return n[0] * towards[0] + n[1] * towards[1] + n[2] * towards[2];
}

constexpr std::array<ISOCase, 256> BuildCases() {
    std::array<ISOCase, 256> table{};
    const auto rotations = Rotations();
    // For each corner pattern, the first class and rotation (in table order)
    // that make it: walking the 360 pairs once keeps the work of the compiler
    // small, within the step limit of every compiler that builds the tree.
    struct Maker {
        int representative = -1;
        int rotation = -1;
    };
    std::array<Maker, 256> makers{};
    for (int k = 0; k < 15; ++k)
        for (int r = 0; r < 24; ++r) {
            const int made = MapCorners(representatives[k].row, rotations[static_cast<size_t>(r)]);
            Maker& maker = makers[static_cast<size_t>(made)];
            if (maker.representative < 0)
                maker = {k, r};
        }
    for (int w = 0; w < 256; ++w) {
        const int above = __builtin_popcount(static_cast<unsigned>(w));
        const int base = above >= 5 ? 255 - w : w;
        ISOCase& row = table[static_cast<size_t>(w)];
        row.complement = above >= 5 ? 1 : 0;
        const Maker& maker = makers[static_cast<size_t>(base)];
        const bool found = maker.representative >= 0;
        if (found) {
            const Representative& rep = representatives[maker.representative];
            const auto& map = rotations[static_cast<size_t>(maker.rotation)];
            row.configuration = static_cast<int8_t>(maker.representative);
            row.triangleCount = static_cast<int8_t>(rep.count);
            for (int t = 0; t < rep.count; ++t) {
                uint16_t mask = 0;
                for (int v = 0; v < 3; ++v) {
                    const ISOEdge& edge = ISOEdgeTable[rep.triangles[t][v]];
                    const int e = EdgeBetween(map[static_cast<size_t>(edge.corner[0])],
                                              map[static_cast<size_t>(edge.corner[1])]);
                    row.triangles[t][v] = static_cast<int8_t>(e);
                    mask = static_cast<uint16_t>(mask | (1u << e));
                }
                row.triangleEdges[t] = mask;
            }
        }
        // Every row is a rotation of its representative; a table that says
        // otherwise is broken beyond use.
        if (!found)
            std::abort();
        // Every triangle faces the corners above the iso value of the row
        // it was made for (its complement's for a complement row), whatever
        // the winding of the representative: two corners swap where needed.
        for (int t = 0; t < row.triangleCount; ++t)
            if (Facing(base, row.triangles[t]) < 0.0)
                std::swap(row.triangles[t][1], row.triangles[t][2]);
        for (int f = 0; f < 6; ++f)
            if (FaceAmbiguous(base, f))
                row.faces[row.faceCount++] = static_cast<int8_t>(f);
    }
    return table;
}

// Built while the program is compiled: the first extraction of a process
// finds it ready.
constexpr std::array<ISOCase, 256> caseTable = BuildCases();

} // namespace

const ISOCase* ISOCaseTable() {
    return caseTable.data();
}

const int ISOPrismEdgeNodes[9][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5},
                                     {5, 3}, {0, 3}, {1, 4}, {2, 5}};

// Every triangle faces the nodes below the iso value.
const ISOPrismCase ISOPrismCaseTable[64] = {
    {0, {}},
    {1, {{0, 6, 2}}},
    {1, {{0, 1, 7}}},
    {2, {{2, 1, 6}, {1, 7, 6}}},
    {1, {{1, 2, 8}}},
    {2, {{0, 8, 1}, {0, 6, 8}}},
    {2, {{0, 2, 8}, {0, 8, 7}}},
    {1, {{6, 8, 7}}},
    {1, {{3, 5, 6}}},
    {2, {{0, 3, 5}, {0, 5, 2}}},
    {2, {{0, 1, 7}, {3, 5, 6}}},
    {3, {{7, 3, 1}, {3, 5, 1}, {1, 5, 2}}},
    {2, {{3, 5, 6}, {2, 8, 1}}},
    {3, {{0, 3, 1}, {3, 5, 1}, {1, 5, 8}}},
    {3, {{3, 5, 6}, {0, 2, 7}, {2, 8, 7}}},
    {2, {{3, 5, 8}, {3, 8, 7}}},
    {1, {{4, 3, 7}}},
    {2, {{0, 6, 2}, {4, 3, 7}}},
    {2, {{0, 1, 3}, {1, 4, 3}}},
    {3, {{1, 4, 3}, {1, 3, 6}, {2, 1, 6}}},
    {2, {{1, 2, 8}, {3, 7, 4}}},
    {3, {{0, 8, 1}, {0, 6, 8}, {4, 3, 7}}},
    {3, {{0, 2, 3}, {3, 2, 4}, {4, 2, 8}}},
    {2, {{3, 8, 4}, {6, 8, 3}}},
    {2, {{6, 4, 5}, {7, 4, 6}}},
    {3, {{0, 7, 2}, {2, 7, 5}, {5, 7, 4}}},
    {3, {{0, 1, 6}, {6, 1, 5}, {5, 1, 4}}},
    {2, {{1, 4, 2}, {2, 4, 5}}},
    {3, {{2, 8, 1}, {5, 6, 4}, {6, 7, 4}}},
    {2, {{0, 7, 1}, {4, 5, 8}}},
    {2, {{0, 2, 6}, {5, 8, 4}}},
    {1, {{5, 8, 4}}},
    {1, {{5, 4, 8}}},
    {2, {{0, 6, 2}, {5, 4, 8}}},
    {2, {{5, 4, 8}, {0, 1, 7}}},
    {3, {{5, 4, 8}, {6, 2, 1}, {6, 1, 7}}},
    {2, {{1, 2, 4}, {2, 5, 4}}},
    {3, {{6, 5, 4}, {6, 4, 1}, {0, 6, 1}}},
    {3, {{0, 4, 7}, {0, 2, 4}, {2, 5, 4}}},
    {2, {{4, 6, 5}, {4, 7, 6}}},
    {2, {{3, 8, 6}, {3, 4, 8}}},
    {3, {{2, 0, 3}, {2, 3, 4}, {2, 4, 8}}},
    {3, {{3, 4, 6}, {6, 4, 8}, {0, 1, 7}}},
    {2, {{4, 7, 3}, {2, 1, 8}}},
    {3, {{1, 2, 6}, {1, 6, 3}, {1, 3, 4}}},
    {2, {{0, 3, 4}, {0, 4, 1}}},
    {2, {{0, 2, 6}, {4, 7, 3}}},
    {1, {{3, 4, 7}}},
    {2, {{5, 3, 7}, {5, 7, 8}}},
    {3, {{0, 6, 2}, {5, 3, 7}, {5, 7, 8}}},
    {3, {{1, 3, 0}, {1, 5, 3}, {1, 8, 5}}},
    {2, {{2, 1, 8}, {3, 6, 5}}},
    {3, {{5, 1, 2}, {5, 7, 1}, {5, 3, 7}}},
    {2, {{0, 7, 1}, {3, 6, 5}}},
    {2, {{3, 0, 5}, {5, 0, 2}}},
    {1, {{3, 6, 5}}},
    {1, {{6, 7, 8}}},
    {2, {{0, 7, 8}, {0, 8, 2}}},
    {2, {{1, 6, 0}, {1, 8, 6}}},
    {1, {{2, 1, 8}}},
    {2, {{2, 7, 1}, {2, 6, 7}}},
    {1, {{0, 7, 1}}},
    {1, {{0, 2, 6}}},
    {0, {}},
};
