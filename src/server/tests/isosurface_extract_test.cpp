// The isosurface walks and their case tables: the rules every row keeps,
// the winding of both tables, and the grid and mesh walks on small fields.

#include "mesh_fixture.h"

#include "server/isosurface_extract.h"
#include "server/tin_topology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec Scale(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec CubeCorner(int c) {
    return {double(ISOCornerTable[c][0]), double(ISOCornerTable[c][1]),
            double(ISOCornerTable[c][2])};
}

// The crossing edges of a row: those whose corners differ in the above bit.
std::set<int> CrossingEdges(int row) {
    std::set<int> edges;
    for (int e = 0; e < 12; ++e) {
        const int a = (row >> ISOEdgeTable[e].corner[0]) & 1;
        const int b = (row >> ISOEdgeTable[e].corner[1]) & 1;
        if (a != b)
            edges.insert(e);
    }
    return edges;
}

TEST(IsoCaseTable, EveryRowKeepsTheTableRules) {
    const ISOCase* table = ISOCaseTable();
    int perClass[15] = {};
    for (int w = 0; w < 256; ++w) {
        const ISOCase& row = table[w];
        SCOPED_TRACE(w);
        ++perClass[row.configuration];
        EXPECT_EQ(row.complement, __builtin_popcount(static_cast<unsigned>(w)) >= 5 ? 1 : 0);
        std::set<int> used;
        for (int t = 0; t < row.triangleCount; ++t) {
            uint16_t mask = 0;
            for (int v = 0; v < 3; ++v) {
                used.insert(row.triangles[t][v]);
                mask = static_cast<uint16_t>(mask | (1u << row.triangles[t][v]));
            }
            EXPECT_EQ(row.triangleEdges[t], mask);
        }
        EXPECT_EQ(used, CrossingEdges(w));
        // A row and its complement have the same triangles.
        const ISOCase& other = table[255 - w];
        EXPECT_EQ(row.configuration, other.configuration);
        ASSERT_EQ(row.triangleCount, other.triangleCount);
        if (w <= 255 - w && __builtin_popcount(static_cast<unsigned>(w)) != 4) {
            for (int t = 0; t < row.triangleCount; ++t)
                for (int v = 0; v < 3; ++v)
                    EXPECT_EQ(row.triangles[t][v], other.triangles[t][v]);
        }
        // The ambiguous faces are those whose corners alternate.
        std::set<int> faces(row.faces, row.faces + row.faceCount);
        for (int f = 0; f < 6; ++f) {
            const int* c = ISOFaceTable[f].corner;
            const int a = (w >> c[0]) & 1, b = (w >> c[1]) & 1;
            const bool alternate = a != b && a == ((w >> c[2]) & 1) && b == ((w >> c[3]) & 1);
            EXPECT_EQ(faces.count(f) == 1, alternate) << "face " << f;
        }
    }
    const int expected[15] = {2, 16, 24, 24, 8, 48, 48, 16, 6, 8, 6, 12, 24, 2, 12};
    for (int c = 0; c < 15; ++c)
        EXPECT_EQ(perClass[c], expected[c]) << "class " << c;
    EXPECT_EQ(table[0].triangleCount, 0);
    EXPECT_EQ(table[255].triangleCount, 0);
}

TEST(IsoCaseTable, TellingRows) {
    const ISOCase* table = ISOCaseTable();
    auto triangles = [&](int w) {
        std::vector<std::array<int, 3>> list;
        for (int t = 0; t < table[w].triangleCount; ++t)
            list.push_back(
                {table[w].triangles[t][0], table[w].triangles[t][1], table[w].triangles[t][2]});
        return list;
    };
    using List = std::vector<std::array<int, 3>>;
    // Triangles as edge sets: the table turns some of the representatives'
    // triangles to face the corners above.
    auto edgeSets = [&](int w) {
        std::set<std::array<int, 3>> sorted;
        for (auto t : triangles(w)) {
            std::sort(t.begin(), t.end());
            sorted.insert(t);
        }
        return sorted;
    };
    using Set = std::set<std::array<int, 3>>;
    EXPECT_EQ(table[250].configuration, 3);
    EXPECT_EQ(table[250].complement, 1);
    EXPECT_EQ(triangles(250), triangles(5));
    EXPECT_EQ(edgeSets(5), (Set{{0, 3, 8}, {1, 2, 11}}));
    EXPECT_EQ(triangles(5)[0], (std::array<int, 3>{0, 3, 8}));
    EXPECT_EQ(table[250].faceCount, 1);
    EXPECT_EQ(table[250].faces[0], 0);
    EXPECT_EQ(table[254].configuration, 1);
    EXPECT_EQ(triangles(254), (List{{0, 3, 8}}));
    EXPECT_EQ(table[255].complement, 1);
    EXPECT_EQ(table[165].configuration, 13);
    EXPECT_EQ(table[165].complement, 0);
    EXPECT_EQ(table[165].faceCount, 6);
    EXPECT_EQ(edgeSets(165), (Set{{0, 3, 8}, {1, 2, 11}, {4, 5, 9}, {6, 7, 10}}));
    // The representatives keep their triangles.
    EXPECT_EQ(edgeSets(23), (Set{{3, 4, 7}, {3, 4, 11}, {4, 9, 11}, {2, 3, 11}}));
    EXPECT_EQ(edgeSets(60), (Set{{1, 3, 10}, {1, 10, 11}, {7, 8, 9}, {5, 7, 9}}));
}

// A triangle faces the side its normal points to: the sum over its edges of
// (end on that side - other end) has a positive product with the normal.
double Facing(const std::array<Vec, 3>& corners, const std::array<Vec, 3>& towards) {
    const Vec n = Cross(corners[1] - corners[0], corners[2] - corners[0]);
    return Dot(n, towards[0] + towards[1] + towards[2]);
}

TEST(IsoCaseTable, TrianglesFaceTheCornersAboveOrBelowForComplementRows) {
    const ISOCase* table = ISOCaseTable();
    for (int w = 1; w < 255; ++w) {
        const ISOCase& row = table[w];
        for (int t = 0; t < row.triangleCount; ++t) {
            std::array<Vec, 3> corners, towards;
            for (int v = 0; v < 3; ++v) {
                const ISOEdge& edge = ISOEdgeTable[row.triangles[t][v]];
                const Vec a = CubeCorner(edge.corner[0]), b = CubeCorner(edge.corner[1]);
                corners[v] = Scale(a + b, 0.5);
                const bool aAbove = (w >> edge.corner[0]) & 1;
                towards[v] = aAbove ? a - b : b - a;
            }
            const double facing = Facing(corners, towards);
            if (row.complement)
                EXPECT_LT(facing, 0.0) << "row " << w << " triangle " << t;
            else
                EXPECT_GT(facing, 0.0) << "row " << w << " triangle " << t;
        }
    }
}

Vec PrismNode(int n) {
    const Vec base[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    return base[n % 3] + Vec{0, 0, n >= 3 ? 1.0 : 0.0};
}

TEST(IsoPrismTable, EveryRowUsesTheCrossingEdgesAndFacesTheNodesBelow) {
    for (int r = 0; r < 64; ++r) {
        const ISOPrismCase& row = ISOPrismCaseTable[r];
        std::set<int> used, crossing;
        for (int e = 0; e < 9; ++e)
            if (((r >> ISOPrismEdgeNodes[e][0]) & 1) != ((r >> ISOPrismEdgeNodes[e][1]) & 1))
                crossing.insert(e);
        for (int t = 0; t < row.triangleCount; ++t) {
            std::array<Vec, 3> corners, towards;
            for (int v = 0; v < 3; ++v) {
                const int e = row.triangles[t][v];
                used.insert(e);
                const int na = ISOPrismEdgeNodes[e][0], nb = ISOPrismEdgeNodes[e][1];
                const Vec a = PrismNode(na), b = PrismNode(nb);
                corners[v] = Scale(a + b, 0.5);
                towards[v] = ((r >> na) & 1) ? a - b : b - a;
            }
            EXPECT_GT(Facing(corners, towards), 0.0) << "row " << r << " triangle " << t;
        }
        EXPECT_EQ(used, crossing) << "row " << r;
        EXPECT_EQ(row.triangleCount, ISOPrismCaseTable[63 - r].triangleCount);
    }
    const ISOPrismCase& row20 = ISOPrismCaseTable[20];
    ASSERT_EQ(row20.triangleCount, 2);
    EXPECT_EQ(
        (std::array<int, 3>{row20.triangles[0][0], row20.triangles[0][1], row20.triangles[0][2]}),
        (std::array<int, 3>{1, 2, 8}));
    EXPECT_EQ(
        (std::array<int, 3>{row20.triangles[1][0], row20.triangles[1][1], row20.triangles[1][2]}),
        (std::array<int, 3>{3, 7, 4}));
    // Row 42 (L1, U0, U2 below) is wound towards them.
    const ISOPrismCase& row42 = ISOPrismCaseTable[42];
    const int expected42[3][3] = {{3, 4, 6}, {6, 4, 8}, {0, 1, 7}};
    for (int t = 0; t < 3; ++t)
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(row42.triangles[t][v], expected42[t][v]);
}

// ---- The grid walk --------------------------------------------------------------------------

struct Field {
    int nx, ny, nz;
    std::unique_ptr<DataPoints_c> grid;
    std::unique_ptr<DataValues_c> values;
};

Field MakeField(int nx, int ny, int nz, const std::function<float(int, int, int)>& value,
                float spacing = 1.0f, float origin = 0.0f) {
    Field f{nx, ny, nz, std::make_unique<DataPoints_c>(nx, ny, nz),
            std::make_unique<DataValues_c>(nx, ny, nz)};
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                f.grid->At(i, j, k) = {origin + spacing * i, origin + spacing * j,
                                       origin + spacing * k};
                f.values->At(i, j, k) = value(i, j, k);
            }
    return f;
}

std::unique_ptr<IsoData_c> Extract(Field& f, float iso) {
    return std::unique_ptr<IsoData_c>(ISOExtractGrid(*f.grid, *f.values, iso));
}

// Eight corner values of one cell from the above mask.
Field Cell(int above, float high = 1.0f, float low = -1.0f) {
    return MakeField(2, 2, 2, [=](int i, int j, int k) {
        for (int c = 0; c < 8; ++c)
            if (ISOCornerTable[c][0] == i && ISOCornerTable[c][1] == j && ISOCornerTable[c][2] == k)
                return (above >> c) & 1 ? high : low;
        return low;
    });
}

TEST(IsoGridWalk, GridsWithoutCellsGiveNoTriangles) {
    for (auto dims : {std::array<int, 3>{1, 4, 4}, {4, 1, 4}, {4, 4, 1}}) {
        Field f = MakeField(dims[0], dims[1], dims[2], [](int i, int, int) { return float(i); });
        EXPECT_EQ(Extract(f, 0.5f)->triangleCount, 0);
    }
}

TEST(IsoGridWalk, EveryCaseOfOneCellGivesItsRow) {
    const ISOCase* table = ISOCaseTable();
    for (int w = 0; w < 256; ++w) {
        Field f = Cell(w);
        auto result = Extract(f, 0.0f);
        EXPECT_EQ(result->triangleCount, table[w].triangleCount) << w;
        // One vertex per crossing edge, shared by the triangles that use it.
        EXPECT_EQ(result->vertexCount, static_cast<int>(CrossingEdges(w).size())) << w;
        for (int v = 0; v < result->vertexCount; ++v) {
            // The crossing lies halfway along its edge.
            const float* p = result->vertices + 3 * v;
            int halves = 0;
            for (int c = 0; c < 3; ++c)
                halves += p[c] == 0.5f;
            EXPECT_EQ(halves, 1);
        }
        for (int t = 0; t < result->triangleCount; ++t)
            EXPECT_EQ(result->triangles[t].unused[0], -1);
    }
}

TEST(IsoGridWalk, AValueEqualToTheIsoValueCountsAsAbove) {
    // The middle plane of points holds the iso value itself: counted above,
    // it is the surface, two triangles in each of the two cells.
    Field f = MakeField(3, 2, 2, [](int i, int, int) { return i == 1 ? 0.25f : -1.0f; });
    auto result = Extract(f, 0.25f);
    ASSERT_EQ(result->triangleCount, 4);
    for (int v = 0; v < result->vertexCount; ++v)
        EXPECT_EQ(result->vertices[3 * v], 1.0f);
    // A triangle whose corners meet in one grid point is left out: corner 0
    // at the iso value and corner 1 above give one of the row's two.
    Field g = Cell(1 << 1);
    g.values->At(0, 0, 0) = 0.0f;
    EXPECT_EQ(Extract(g, 0.0f)->triangleCount, 1);
}

TEST(IsoGridWalk, InvalidCornersDropOnlyTheTrianglesAtTheirEdges) {
    // The float nearest -9.95e36 is valid once widened; the next one below it is not.
    const float invalid[] = {std::nanf(""), 9.96921e36f, std::nextafter(-9.95e36f, -INFINITY),
                             INFINITY};
    for (float bad : invalid) {
        // Corner 6 above, far from corner 0: its triangle stays.
        Field f = Cell(1 << 6);
        f.values->At(0, 0, 0) = bad;
        EXPECT_EQ(Extract(f, 0.0f)->triangleCount, 1) << bad;
        // Corner 1 above next to the invalid corner 0: its triangle uses edge 0.
        Field g = Cell(1 << 1);
        g.values->At(0, 0, 0) = bad;
        EXPECT_EQ(Extract(g, 0.0f)->triangleCount, 0) << bad;
    }
    Field all = MakeField(4, 4, 4, [](int, int, int) { return std::nanf(""); });
    EXPECT_EQ(Extract(all, 0.0f)->triangleCount, 0);
}

TEST(IsoGridWalk, NormalsPointToLowerValuesAboveZeroAndToHigherOtherwise) {
    auto r2 = [](int i, int j, int k) {
        const float x = i - 8.0f, y = j - 8.0f, z = k - 8.0f;
        return x * x + y * y + z * z;
    };
    Field positive = MakeField(17, 17, 17, r2);
    Field negative = MakeField(17, 17, 17, [&](int i, int j, int k) { return -r2(i, j, k); });
    // Above 0 the normals of r2 point to its lower values, at or below 0
    // those of -r2 to its higher ones: inwards both times.
    for (auto [field, iso] : {std::pair{&positive, 25.0f}, std::pair{&negative, -25.0f}}) {
        auto result = Extract(*field, iso);
        ASSERT_GT(result->triangleCount, 100);
        for (int v = 0; v < result->vertexCount; ++v) {
            const float* p = result->vertices + 3 * v;
            const float* n = result->normals + 3 * v;
            const Vec out{p[0] - 8.0, p[1] - 8.0, p[2] - 8.0};
            EXPECT_LT(Dot(out, {n[0], n[1], n[2]}), 0.0) << v;
            EXPECT_NEAR(std::sqrt(Dot({n[0], n[1], n[2]}, {n[0], n[1], n[2]})), 1.0, 1e-5);
        }
    }
    // A flat field gives zero gradients and zero normals.
    Field flat = MakeField(3, 3, 3, [](int, int, int k) { return k == 0 ? 0.0f : 1.0f; });
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                flat.grid->At(i, j, k).z = 0.0f;
    auto result = Extract(flat, 0.5f);
    ASSERT_GT(result->triangleCount, 0);
    for (int v = 0; v < 3 * result->vertexCount; ++v)
        EXPECT_EQ(result->normals[v], 0.0f);
}

TEST(IsoGridWalk, AnAmbiguousFaceBetweenAComplementRowAndAPlainOneIsPatched) {
    // Two cells along I share face 1 of the left cell (corners 1, 2, 6, 5),
    // whose corners 1 and 6 are above. The left cell has six corners above
    // (a complement row); the right one only the two of the shared face.
    auto above = [](int i, int j, int k, bool leftFull) {
        if (i == 0)
            return leftFull;
        if (i == 1)
            return (j == 0 && k == 0) || (j == 1 && k == 1);
        return false;
    };
    const ISOCase* table = ISOCaseTable();
    for (bool leftFull : {true, false}) {
        Field f = MakeField(
            3, 2, 2, [&](int i, int j, int k) { return above(i, j, k, leftFull) ? 1.0f : -1.0f; });
        int left = 0, right = 0;
        for (int c = 0; c < 8; ++c) {
            const int* d = ISOCornerTable[c];
            left |= above(d[0], d[1], d[2], leftFull) << c;
            right |= above(1 + d[0], d[1], d[2], leftFull) << c;
        }
        const int plain = table[left].triangleCount + table[right].triangleCount;
        auto result = Extract(f, 0.0f);
        if (leftFull) {
            ASSERT_EQ(table[left].complement, 1);
            ASSERT_EQ(table[right].complement, 0);
            EXPECT_EQ(result->triangleCount, plain + 2);
        } else {
            EXPECT_EQ(result->triangleCount, plain);
        }
    }
    // At the grid's border nothing is patched.
    Field single = Cell(0b11011011);
    EXPECT_EQ(Extract(single, 0.0f)->triangleCount, table[0b11011011].triangleCount);
}

TEST(IsoGridWalk, ContainersOfTheOtherOrderingGiveTheSameSurface) {
    auto r2 = [](int i, int j, int k) {
        const float x = i - 3.5f, y = j - 4.0f, z = k - 3.0f;
        return x * x + y * y + z * z;
    };
    Field ijk = MakeField(8, 9, 7, r2);
    DataPoints_c grid(DataOrderJIK, 8, 9, 7);
    DataValues_c values(DataOrderJIK, 8, 9, 7);
    for (int k = 0; k < 7; ++k)
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 8; ++i) {
                grid.At(i, j, k) = ijk.grid->At(i, j, k);
                values.At(i, j, k) = ijk.values->At(i, j, k);
            }
    std::unique_ptr<IsoData_c> jik(ISOExtractGrid(grid, values, 6.0f));
    std::unique_ptr<IsoData_c> expected = Extract(ijk, 6.0f);
    ASSERT_EQ(jik->triangleCount, expected->triangleCount);
    ASSERT_EQ(jik->vertexCount, expected->vertexCount);
    for (int t = 0; t < jik->triangleCount; ++t)
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(jik->vertices[3 * jik->triangles[t].vertex[v] + c],
                          expected->vertices[3 * expected->triangles[t].vertex[v] + c]);
    DataValues_c wrong(DataOrderLayered, 8, 1, 7);
    EXPECT_ANY_THROW(std::unique_ptr<IsoData_c>(ISOExtractGrid(grid, wrong, 6.0f)));
}

// Restores the walk's thread setting when a test ends.
struct ThreadSetting {
    explicit ThreadSetting(int count) : saved(ISOThreads()) { ISOSetThreads(count); }
    ~ThreadSetting() { ISOSetThreads(saved); }
    int saved;
};

TEST(IsoGridWalk, TrianglesShareTheVertexOfEveryEdgeTheyCross) {
    // A closed sphere well inside the grid: a surface without border, so
    // that with shared vertices V - E + F = 2 and every edge has exactly two
    // triangles; every vertex is used and lies where no other does.
    Field f = MakeField(23, 21, 19, [](int i, int j, int k) {
        const float x = i - 11.2f, y = j - 9.9f, z = k - 9.1f;
        return x * x + y * y + z * z;
    });
    auto result = Extract(f, 40.0f);
    ASSERT_GT(result->triangleCount, 500);
    std::map<std::pair<int, int>, int> edges;
    std::vector<int> uses(static_cast<size_t>(result->vertexCount), 0);
    for (int t = 0; t < result->triangleCount; ++t) {
        const int32_t* v = result->triangles[t].vertex;
        for (int n = 0; n < 3; ++n) {
            ++uses[static_cast<size_t>(v[n])];
            ++edges[std::minmax(v[n], v[(n + 1) % 3])];
        }
    }
    for (const auto& [edge, count] : edges)
        EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
    EXPECT_EQ(result->vertexCount - static_cast<int>(edges.size()) + result->triangleCount, 2);
    EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0);
    std::set<std::tuple<float, float, float>> places;
    for (int v = 0; v < result->vertexCount; ++v)
        places.insert(
            {result->vertices[3 * v], result->vertices[3 * v + 1], result->vertices[3 * v + 2]});
    EXPECT_EQ(places.size(), static_cast<size_t>(result->vertexCount));
}

TEST(IsoGridWalk, SlabsOnSeveralThreadsGiveTheSameSurfaceAsOneThread) {
    // Smooth, noisy, and whole-number values, many of them equal to the iso
    // value, so that triangles whose corners meet are left out on both
    // sides of the slabs' borders.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_int_distribution<int> level(0, 3);
    struct Case {
        const char* name;
        std::function<float(int, int, int)> value;
        float iso;
    };
    const Case cases[] = {
        {"sphere",
         [](int i, int j, int k) {
             const float x = i - 15.5f, y = j - 12.0f, z = k - 20.0f;
             return x * x + y * y + z * z;
         },
         150.0f},
        {"noise", [&](int, int, int) { return noise(random); }, 0.0f},
        {"levels", [&](int, int, int) { return float(level(random)); }, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field f = MakeField(31, 26, 41, c.value);
        // An invalid block across slab borders as well.
        for (int k = 10; k < 22; ++k)
            f.values->At(3, 4, k) = std::nanf("");
        std::unique_ptr<IsoData_c> one;
        {
            ThreadSetting setting(1);
            one = Extract(f, c.iso);
        }
        ASSERT_GT(one->triangleCount, 100);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            ThreadSetting setting(threads);
            auto many = Extract(f, c.iso);
            ASSERT_EQ(many->triangleCount, one->triangleCount);
            ASSERT_EQ(many->vertexCount, one->vertexCount);
            const size_t floats = 3 * static_cast<size_t>(one->vertexCount);
            EXPECT_TRUE(std::equal(one->vertices, one->vertices + floats, many->vertices));
            EXPECT_TRUE(std::equal(one->normals, one->normals + floats, many->normals));
            for (int t = 0; t < one->triangleCount; ++t)
                for (int n = 0; n < 3; ++n)
                    ASSERT_EQ(many->triangles[t].vertex[n], one->triangles[t].vertex[n]) << t;
        }
    }
}

// ---- The mesh walk --------------------------------------------------------------------------

TEST(IsoMeshWalk, CalcEdgePointInterpolatesAndStopsAtInvalidEnds) {
    const DataPoint a{0, 0, 0}, b{10, 0, 0};
    DataPoint p = CalcEdgePoint(a, b, 0.0f, 10.0f, 2.5f);
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    for (float bad : {std::nanf(""), 9.96921e36f, INFINITY}) {
        p = CalcEdgePoint(a, b, 1.0f, bad, 5.0f);
        EXPECT_EQ(p.x, 0.0f) << bad;
        p = CalcEdgePoint(a, b, bad, 1.0f, 5.0f);
        EXPECT_EQ(p.x, 10.0f) << bad;
    }
    // Both on one side, or equal: the origin.
    p = CalcEdgePoint(b, b, 1.0f, 2.0f, 5.0f);
    EXPECT_EQ(p.x, 0.0f);
    p = CalcEdgePoint(b, b, 5.0f, 5.0f, 5.0f);
    EXPECT_EQ(p.x, 0.0f);
}

using mesh_fixture::IsoMesh;

// A strip of two triangles on four nodes per layer, two layers.
IsoMesh MakeMesh(const std::vector<float>& values) {
    const int32_t layer0[] = {0, 1, 2, 1, 3, 2};
    std::vector<int32_t> ids;
    for (int l = 0; l < 2; ++l)
        for (int32_t n : layer0)
            ids.push_back(n + 4 * l);
    IsoMesh m = mesh_fixture::MakeIsoMesh(ids, 2, 2, 4);
    const DataPoint plane[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (int n = 0; n < 8; ++n) {
        m.nodes->data[n] = plane[n % 4];
        m.nodes->data[n].z = float(n / 4);
        m.values->data[n] = values[size_t(n)];
    }
    return m;
}

TEST(IsoMeshWalk, PrismsShareTheVerticesOfTheirCommonEdges) {
    // The lower layer below, the upper above: a flat surface at z = 0.5
    // through both prisms, on the four vertical edges.
    IsoMesh m = MakeMesh({0, 0, 0, 0, 1, 1, 1, 1});
    auto result = m.Extract(0.5f);
    EXPECT_EQ(result->triangleCount, 2);
    EXPECT_EQ(result->vertexCount, 4);
    for (int v = 0; v < result->vertexCount; ++v) {
        EXPECT_FLOAT_EQ(result->vertices[3 * v + 2], 0.5f);
        // Face normals point to the nodes below the iso value: down.
        EXPECT_FLOAT_EQ(result->normals[3 * v + 2], -1.0f);
    }
    for (int t = 0; t < 2; ++t)
        EXPECT_EQ(result->triangles[t].unused[0], -2);
    // The complement faces the other way.
    IsoMesh other = MakeMesh({1, 1, 1, 1, 0, 0, 0, 0});
    auto flipped = other.Extract(0.5f);
    for (int v = 0; v < flipped->vertexCount; ++v)
        EXPECT_FLOAT_EQ(flipped->normals[3 * v + 2], 1.0f);
}

TEST(IsoMeshWalk, PrismsReachingOutsideTheTablesGiveNothing) {
    IsoMesh good = MakeMesh({0, 0, 0, 0, 1, 1, 1, 1});
    ASSERT_EQ(good.Extract(0.5f)->triangleCount, 2);
    // One prism per fault; the other keeps its triangle and its vertices.
    const std::function<void(IsoMesh&)> faults[] = {
        [](IsoMesh& m) { m.prisms[0].edges[6] = int32_t(m.edges.size()); },
        [](IsoMesh& m) { m.prisms[0].edges[7] = -1; },
        [](IsoMesh& m) { m.prisms[0].upper = int32_t(m.triangles.size()); },
        [](IsoMesh& m) { m.triangles[m.prisms[0].lower].node1 = 8; },
    };
    for (const auto& fault : faults) {
        IsoMesh m = MakeMesh({0, 0, 0, 0, 1, 1, 1, 1});
        fault(m);
        auto result = m.Extract(0.5f);
        EXPECT_EQ(result->triangleCount, 1);
        EXPECT_EQ(result->vertexCount, 3);
    }
    // A faulty prism the surface does not cut is passed over alike.
    IsoMesh quiet = MakeMesh({1, 1, 1, 1, 1, 1, 1, 1});
    quiet.prisms[0].edges[0] = -5;
    EXPECT_EQ(quiet.Extract(0.5f)->triangleCount, 0);
}

TEST(IsoMeshWalk, EdgesToMissingValuesEndAtTheValidNode) {
    for (float bad : {std::nanf(""), 9.96921e36f}) {
        IsoMesh m = MakeMesh({0, 0, 0, 0, bad, bad, bad, bad});
        auto result = m.Extract(0.5f);
        ASSERT_EQ(result->triangleCount, 2) << bad;
        for (int v = 0; v < result->vertexCount; ++v)
            EXPECT_FLOAT_EQ(result->vertices[3 * v + 2], 0.0f) << bad;
    }
    // Nothing below the iso value: nothing at all.
    IsoMesh m = MakeMesh({1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(m.Extract(0.5f)->triangleCount, 0);
}

} // namespace
