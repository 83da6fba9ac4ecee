#pragma once

// A flat m x n point lattice triangulated the way a slice hands out its
// geometry: the lattice points, then one centre per cell, and four triangles
// per cell around its centre (lower, right, upper and left edge), with the
// neighbours across A-B, C-A and B-C (-1 on the border). Points lie in the
// plane of two axes; the third coordinate is fixed.

#include "sgl/sgl.h"

#include <cstdint>
#include <vector>

namespace lattice_test {

struct Lattice {
    int m = 0;
    int n = 0;
    std::vector<float> positions; // three floats a vertex
    std::vector<SGLTriangle> triangles;

    int32_t Point(int i, int j) const { return i + m * j; }
    int32_t Centre(int i, int j) const { return m * n + i + (m - 1) * j; }
    int32_t Triangle(int i, int j, int edge) const { return 4 * (i + (m - 1) * j) + edge; }
    int32_t VertexCount() const { return static_cast<int32_t>(positions.size() / 3); }
    int32_t TriangleCount() const { return static_cast<int32_t>(triangles.size()); }
};

// Points over [lo, hi] along both in-plane axes a and b; the normal axis has
// the value level.
inline Lattice MakeLattice(int m, int n, float lo, float hi, int a = 0, int b = 1,
                           float level = 0.0f) {
    Lattice lattice;
    lattice.m = m;
    lattice.n = n;
    const int c = 3 - a - b;
    const auto put = [&](float s, float t) {
        float p[3];
        p[a] = s;
        p[b] = t;
        p[c] = level;
        lattice.positions.insert(lattice.positions.end(), p, p + 3);
    };
    const float di = (hi - lo) / static_cast<float>(m - 1);
    const float dj = (hi - lo) / static_cast<float>(n - 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            put(lo + di * static_cast<float>(i), lo + dj * static_cast<float>(j));
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < m; ++i)
            put(lo + di * (static_cast<float>(i) + 0.5f), lo + dj * (static_cast<float>(j) + 0.5f));
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < m; ++i) {
            const int32_t centre = lattice.Centre(i, j);
            const auto outer = [&](int ci, int cj, int edge) {
                if (ci < 0 || cj < 0 || ci + 1 >= m || cj + 1 >= n)
                    return -1;
                return lattice.Triangle(ci, cj, edge);
            };
            const int32_t lower = lattice.Triangle(i, j, 0);
            const int32_t right = lower + 1;
            const int32_t upper = lower + 2;
            const int32_t left = lower + 3;
            lattice.triangles.push_back(
                {{lattice.Point(i, j), lattice.Point(i + 1, j), centre}, {outer(i, j - 1, 2), left, right}});
            lattice.triangles.push_back({{lattice.Point(i + 1, j), lattice.Point(i + 1, j + 1), centre},
                                         {outer(i + 1, j, 3), lower, upper}});
            lattice.triangles.push_back({{lattice.Point(i + 1, j + 1), lattice.Point(i, j + 1), centre},
                                         {outer(i, j + 1, 0), right, left}});
            lattice.triangles.push_back(
                {{lattice.Point(i, j + 1), lattice.Point(i, j), centre}, {outer(i - 1, j, 1), upper, lower}});
        }
    }
    return lattice;
}

} // namespace lattice_test
