/*
 * Checks interpolation of node values at scattered points, on a warped structured grid and on
 * triangle meshes stacked in layers. Tests start with tetrahedron geometry and single location
 * records, then run whole interpolators built from a box, a mesh and a point list. An interpolator
 * turns its points into Enclosure_t records, each holding four node indices and four weights, and
 * the accessors combine those with node values passed in by the caller. Most value checks use a
 * linear field, because weighting a tetrahedron's corners reproduces it up to rounding. The
 * records sit in a memory block behind Handle(), so some tests also purge it, or fail halfway
 * through, and then look at what is left.
 */
#include "server/interpolated_values.h"
#include "server/interpolation.h"
#include "server/server_errors.h"
#include "server/tetra_geometry.h"

#include "interpolation_fixture.h"
#include "mesh_fixture.h"
#include "server_fixture.h"

#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using interpolation_fixture::MemoryTIN;
using interpolation_fixture::NodeBox;
using interpolation_fixture::NodeValues;
using interpolation_fixture::WarpedGrid;
using server_test::ServerTest;

DVec3 V(double x, double y, double z) {
    DVec3 p;
    p.x = x, p.y = y, p.z = z;
    return p;
}

// The references are preset to 1..4, never 0, so a test can tell a record that kept its references
// from one that TetraWeights cleared, where ref[0] is 0.
Enclosure_t Weigh(const Tetra_t& tetra, const DVec3& q) {
    Enclosure_t record;
    record.x = record.y = record.z = 0.0f;
    for (int n = 0; n < 4; ++n)
        record.ref[n] = n + 1;
    TetraWeights(tetra, q, record);
    return record;
}

// The coefficients differ on each axis, so mixing up two coordinates changes the result. At (0.5,
// 0.5, 0.5) the field is 1 - 1.5 + 0.25 + 7 = 6.75.
double Linear(double x, double y, double z) {
    return 2.0 * x - 3.0 * y + 0.5 * z + 7.0;
}

// ---- Tetrahedron geometry --------------------------------------------------------------------

TEST(TetraGeometry, RangeTestIsInclusiveInEitherOrder) {
    struct Case {
        float v, a, b;
        int expected;
    };
    // The bounds come in both orders, values sit on either bound, and {3, 3, 3} is a range of zero
    // width that still holds its one value. NaN is in no range, because comparisons with it are
    // false.
    const Case cases[] = {{5, 10, 0, 1},     {5, 0, 10, 1},     {10, 0, 10, 1}, {0, 10, 0, 1},
                          {10.5f, 0, 10, 0}, {-0.5f, 10, 0, 0}, {3, 3, 3, 1},   {NAN, 0, 10, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(InRange(c.v, c.a, c.b), c.expected) << c.v << " " << c.a << " " << c.b;
}

TEST(TetraGeometry, SegmentAgainstPlane) {
    // The three points span the plane z = 1. The segment from z = 0 to z = 2 meets it at t = 0.5,
    // strictly inside, so the answer is 1.
    const DVec3 p0 = V(0, 0, 1), p1 = V(1, 0, 1), p2 = V(0, 1, 1);
    EXPECT_EQ(SegmentCrossesPlane(p0, p1, p2, V(0.2, 0.2, 0), V(0.2, 0.2, 2)), 1);
    // An end on the plane: t = 1 or t = 0, not strictly between.
    EXPECT_EQ(SegmentCrossesPlane(p0, p1, p2, V(0.2, 0.2, 0), V(0.2, 0.2, 1)), 0);
    EXPECT_EQ(SegmentCrossesPlane(p0, p1, p2, V(0.2, 0.2, 1), V(0.2, 0.2, 3)), 0);
    // The segment stops short: the plane would be reached at t = 1 / 0.5 = 2, past its end.
    EXPECT_EQ(SegmentCrossesPlane(p0, p1, p2, V(0.2, 0.2, 0), V(0.2, 0.2, 0.5)), 0);
    // Parallel: no crossing point.
    EXPECT_EQ(SegmentCrossesPlane(p0, p1, p2, V(0, 0, 0), V(1, 1, 0)), -1);
    // Three collinear points are no plane.
    try {
        // All three points lie on the line x = y = z, so the two edge vectors are parallel and
        // their cross product gives no normal. This case is reported by an exception, unlike the
        // parallel segment above, which gets a return value of -1.
        SegmentCrossesPlane(V(0, 0, 0), V(1, 1, 1), V(2, 2, 2), V(0, 0, 0), V(0, 0, 1));
        FAIL() << "no error";
    } catch (const ExcNotAPlane& error) {
        EXPECT_EQ(error.Code(), 90);
    }
}

TEST(TetraGeometry, PointInTetrahedron) {
    // For these corners a point is inside when x, y and z are not negative and their sum is at
    // most 1. So (0.2, 0.2, 0.2) is in, while (0.5, 0.5, 0.5) with sum 1.5 is out.
    const DVec3 c0 = V(0, 0, 0), c1 = V(1, 0, 0), c2 = V(0, 1, 0), c3 = V(0, 0, 1);
    EXPECT_EQ(InTetra(c0, c1, c2, c3, V(0.2, 0.2, 0.2)), 1);
    EXPECT_EQ(InTetra(c0, c1, c2, c3, V(0.5, 0.5, 0.0)), 1); // on a face
    EXPECT_EQ(InTetra(c0, c1, c2, c3, c1), 1);               // at a corner
    EXPECT_EQ(InTetra(c0, c1, c2, c3, V(0.5, 0.5, 0.5)), 0);
    // Level with the centroid above a face: the segment is parallel to the
    // face's plane, and the point inside.
    EXPECT_EQ(InTetra(c0, c1, c2, c3, V(0.1, 0.1, 0.25)), 1);
    // This point is at the centroid's height too, but 0.8 + 0.1 + 0.25 = 1.15 puts it beyond the
    // slanted face. A parallel segment alone must therefore not count as inside.
    EXPECT_EQ(InTetra(c0, c1, c2, c3, V(0.8, 0.1, 0.25)), 0);
    EXPECT_EQ(InTetra(c0, c1, c2, c3, V(-0.1, 0.2, 0.2)), 0);
}

TEST(TetraGeometry, WeightsAreBarycentricInsideAndClearedOutside) {
    // In this tetrahedron the exact weights of (x, y, z) are 1 - x - y - z, x, y and z, so the
    // expected rows can be read off the point: (0.1, 0.2, 0.3) gives 0.4, 0.1, 0.2, 0.3.
    const Tetra_t unit(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1));
    struct Case {
        const char* what;
        DVec3 q;
        float w[4];
    };
    const Case cases[] = {
        {"centroid", V(0.25, 0.25, 0.25), {0.25f, 0.25f, 0.25f, 0.25f}},
        {"inside", V(0.1, 0.2, 0.3), {0.4f, 0.1f, 0.2f, 0.3f}},
        {"corner 1, E1 at P1", V(1, 0, 0), {0, 1, 0, 0}},
        {"edge P0-P1, E1 at P1", V(0.3, 0, 0), {0.7f, 0.3f, 0, 0}},
        {"corner 2", V(0, 1, 0), {0, 0, 1, 0}},
        {"corner 3", V(0, 0, 1), {0, 0, 0, 1}},
        {"face opposite P0", V(0.5, 0.25, 0.25), {0, 0.5f, 0.25f, 0.25f}},
        {"edge P2-P3", V(0, 0.5, 0.5), {0, 0, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        const Enclosure_t record = Weigh(unit, c.q);
        for (int n = 0; n < 4; ++n)
            EXPECT_NEAR(record.w[n], c.w[n], 1e-6) << c.what << " weight " << n;
        // Weighting a point that is inside leaves the references set by the caller alone. The last
        // one is still the 4 from Weigh.
        EXPECT_EQ(record.ref[3], 4) << c.what;
    }
    // At P0 the rays have no direction: inverse distances, P0 takes all.
    const Enclosure_t atP0 = Weigh(unit, V(0, 0, 0));
    EXPECT_NEAR(atP0.w[0], 1.0f, 1e-6);
    EXPECT_NEAR(atP0.w[1] + atP0.w[2] + atP0.w[3], 0.0f, 1e-6);

    // Outside: the unsigned weights sum to more than 1.001 and the record is
    // cleared; just outside (sum below 1.001) keeps its weights.
    const Enclosure_t beyondP1 = Weigh(unit, V(1.5, 0, 0));
    EXPECT_TRUE(std::isnan(beyondP1.w[0]));
    EXPECT_EQ(beyondP1.ref[0], 0);
    const Enclosure_t far = Weigh(unit, V(0.6, 0.6, 0.6));
    EXPECT_FALSE(far.Found());
    // The coordinates sum to 1.00025, so the first weight is -0.00025. The unsigned sum is 1.00025
    // + 0.00025 = 1.0005, under the limit, and the record stays.
    const Enclosure_t slightly = Weigh(unit, V(0.25, 0.25, 0.50025));
    EXPECT_TRUE(slightly.Found());
    EXPECT_NEAR(slightly.w[0] + slightly.w[1] + slightly.w[2] + slightly.w[3], 1.0005, 1e-5);
    // Here the coordinates sum to 1.002 and the unsigned weights to 1.004, so the record is
    // cleared.
    const Enclosure_t clearly = Weigh(unit, V(0.25, 0.25, 0.502));
    EXPECT_FALSE(clearly.Found());
}

TEST(TetraGeometry, InverseDistanceWeightsSumToOne) {
    Enclosure_t record;
    // The point is midway between the first two corners, at distance 1 from each, and about 2.24
    // from the other two. The near pair must share equal weights larger than the rest, and all
    // four must still sum to one.
    InverseDistanceWeights(V(0, 0, 0), V(2, 0, 0), V(0, 2, 0), V(0, 0, 2), V(1, 0, 0), record);
    EXPECT_NEAR(record.w[0], record.w[1], 1e-7);
    EXPECT_NEAR(record.w[0] + record.w[1] + record.w[2] + record.w[3], 1.0, 1e-6);
    EXPECT_GT(record.w[0], record.w[2]);
}

// ---- Location records ------------------------------------------------------------------------

TEST(LocationRecord, ClearedRecordIsNotFound) {
    Enclosure_t record;
    // Clear() resets references and weights but keeps the coordinates, so a record without an
    // enclosing cell still tells which point it belongs to.
    record.x = 1, record.y = 2, record.z = 3;
    record.Clear();
    EXPECT_EQ(record.x, 1);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(record.ref[n], 0);
        EXPECT_TRUE(std::isnan(record.w[n]));
    }
    EXPECT_FALSE(record.Found());
    // The weight is compared as a double: the float nearest 9.95e36 lies just
    // below the limit and still counts, the next float above it does not.
    const float belowLimit = 9.95e36f;
    const float aboveLimit = std::nextafter(belowLimit, INFINITY);
    const float bad[] = {INFINITY, -INFINITY, NAN, 9.96921e36f, -9.96e36f, aboveLimit, -aboveLimit};
    // Only w[0] changes in these loops; the other weights are still NaN and the references 0 from
    // Clear(). Found() therefore goes by the first weight alone, and by its magnitude, since large
    // negative values are refused as well.
    for (float w : bad) {
        record.w[0] = w;
        EXPECT_FALSE(record.Found()) << w;
    }
    for (float w : {0.0f, belowLimit, -belowLimit}) {
        record.w[0] = w;
        EXPECT_TRUE(record.Found()) << w;
    }
}

// ---- Grid kind -------------------------------------------------------------------------------

class GridInterpolation : public ServerTest {};

TEST_F(GridInterpolation, LinearFieldIsExactOnARandomlyWarpedGrid) {
    // The field stays linear in space however the nodes are moved, so the warped cells do not
    // change the expected values. They only make the cell search and the tetrahedra harder.
    auto grid = WarpedGrid(9, 8, 7, 1.0, 0.2, 17u);
    DVec3 low, high;
    NodeBox(*grid, low, high);
    const std::vector<float> values = NodeValues(*grid, Linear);

    // 2,000 points inside random inner cells, in random order: each a
    // trilinear blend of its cell's corners.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<float> points;
    for (int p = 0; p < 2000; ++p) {
        // With 9, 8 and 7 nodes the cells run from 0 to 7, 6 and 5. These draws give i in 1..6, j
        // in 1..5 and k in 1..4, which leaves out the outermost cells on both sides.
        const int i = 1 + static_cast<int>(random() % 6), j = 1 + static_cast<int>(random() % 5),
                  k = 1 + static_cast<int>(random() % 4);
        const double u = unit(random), v = unit(random), w = unit(random);
        double xyz[3] = {0, 0, 0};
        // The three bits of c pick a corner of the cell: c = 5 is di = 1, dj = 0, dk = 1 with
        // weight u * (1 - v) * w. The eight weights sum to 1, which makes the point a true blend
        // of the corners.
        for (int c = 0; c < 8; ++c) {
            const int di = c & 1, dj = (c >> 1) & 1, dk = (c >> 2) & 1;
            const double weight = (di ? u : 1 - u) * (dj ? v : 1 - v) * (dk ? w : 1 - w);
            const DataPoint& node = grid->At(i + di, j + dj, k + dk);
            xyz[0] += weight * node.x, xyz[1] += weight * node.y, xyz[2] += weight * node.z;
        }
        for (double c : xyz)
            points.push_back(static_cast<float>(c));
    }
    GridValueInterp_c interp(low, high, grid.get(), points.data(), 2000);
    std::vector<float> out(2000), sums(2000);
    interp.Values(values.data(), out.data());
    interp.WeightSums(sums.data());
    for (int p = 0; p < 2000; ++p) {
        // The expected value uses the float coordinates handed to the interpolator, not the double
        // blend, so rounding the point does not count as an error. The 10 added to the tolerance
        // keeps it usable near zero: an expected 0 still allows 2e-4.
        const double expected = Linear(points[3 * p], points[3 * p + 1], points[3 * p + 2]);
        ASSERT_NEAR(out[p], expected, 2e-5 * (std::fabs(expected) + 10.0)) << "point " << p;
        ASSERT_NEAR(sums[p], 1.0, 1e-5) << "point " << p;
    }
}

TEST_F(GridInterpolation, NodesAreExactAndPointsOutsideHaveNoValue) {
    auto grid = WarpedGrid(6, 5, 4, 10.0, 0.2, 3u, -20.0);
    DVec3 low, high;
    NodeBox(*grid, low, high);
    const std::vector<float> values = NodeValues(*grid, Linear);
    // Every node, in the container's order, then points outside the box.
    std::vector<float> points;
    for (int64_t n = 0; n < grid->Count(); ++n)
        points.insert(points.end(), {grid->data[n].x, grid->data[n].y, grid->data[n].z});
    // The node points come first, so output n belongs to node n and can be compared with values[n]
    // directly. The three outside points follow from index nodes on.
    const int nodes = static_cast<int>(grid->Count());
    points.insert(points.end(),
                  {static_cast<float>(high.x) + 1.0f, 0.0f, 0.0f, static_cast<float>(low.x) - 1.0f,
                   0.0f, 0.0f, 0.0f, static_cast<float>(high.y) + 0.5f, 0.0f});
    const int count = nodes + 3;
    GridValueInterp_c interp(low, high, grid.get(), points.data(), count);
    std::vector<float> out(static_cast<size_t>(count));
    interp.Values(values.data(), out.data());
    for (int n = 0; n < nodes; ++n)
        EXPECT_NEAR(out[n], values[n], 1e-5 * (std::fabs(values[n]) + 1.0)) << "node " << n;
    // Each of these points has a coordinate beyond the box, and one is enough to leave it without
    // a value. Its record keeps the point's coordinates beside the cleared references.
    for (int n = nodes; n < count; ++n) {
        EXPECT_TRUE(std::isnan(out[n])) << "point " << n;
        const Enclosure_t record = interp.GetEnclosure(n);
        EXPECT_EQ(record.x, points[3 * n]);
        EXPECT_EQ(record.ref[0], 0);
    }
}

TEST_F(GridInterpolation, RegularCellsUseTheirTetrahedra) {
    // Two nodes along each axis and no warping give a single cell, the unit cube, whose corners
    // have coordinates 0 or 1.
    auto grid = WarpedGrid(2, 2, 2, 1.0, 0.0, 1u);
    DVec3 low, high;
    NodeBox(*grid, low, high);
    const float points[] = {0.5f, 0.5f, 0.5f, 0.1f, 0.9f, 0.1f};
    InterpolateGrid_c interp(low, high, grid.get(), points, 2);
    // The centre lies in the central tetrahedron (0,0,0) (1,0,1) (1,1,0)
    // (0,1,1); (0.1, 0.9, 0.1) in the one that cuts off (0,1,0).
    const Enclosure_t centre = interp.CellWeights({0, 0, 0}, V(0.5, 0.5, 0.5));
    EXPECT_EQ(centre.ref[0], 0);
    EXPECT_EQ(centre.ref[1], grid->Index(1, 0, 1));
    EXPECT_EQ(centre.ref[2], grid->Index(1, 1, 0));
    EXPECT_EQ(centre.ref[3], grid->Index(0, 1, 1));
    for (float w : centre.w)
        EXPECT_NEAR(w, 0.25f, 1e-6);
    const Enclosure_t corner = interp.CellWeights({0, 0, 0}, V(0.1, 0.9, 0.1));
    EXPECT_EQ(corner.ref[3], grid->Index(0, 1, 0));
    // From (0, 1, 0) the point is 0.1 away along each of the three edges, so the other corners
    // take 0.1 each and the cut-off corner 1 - 0.3 = 0.7.
    EXPECT_NEAR(corner.w[3], 0.7f, 1e-6);
    // No cell: the unset record with the point.
    const Enclosure_t none = interp.CellWeights({-1, 0, 0}, V(3, 4, 5));
    EXPECT_EQ(none.z, 5.0f);
    EXPECT_FALSE(none.Found());
}

TEST_F(GridInterpolation, PointsLevelWithATetrahedronCentroidAreFound) {
    // On a regular grid whole rows of a slice lie level with the centroids of
    // the cell tetrahedra: parallel to the face planes they are tested
    // against. They lie inside those faces.
    auto grid = WarpedGrid(4, 4, 4, 1.0, 0.0, 1u);
    DVec3 low, high;
    NodeBox(*grid, low, high);
    const std::vector<float> values = NodeValues(*grid, Linear);
    // In a unit cell, a tetrahedron with one corner on the upper level and three on the lower has
    // its centroid at height 0.25; with the levels swapped it is 0.75. The first three points have
    // such fractions in one or more coordinates.
    std::vector<float> points = {0.1f, 0.6f, 0.25f, 1.5f, 2.75f, 1.5f, 2.25f, 2.75f, 2.75f};
    // This row runs along x from 0 to 2.75 in steps of 0.25, through three cells. At x = 0, 1 and
    // 2 the points also lie exactly on cell faces.
    for (int i = 0; i < 12; ++i)
        points.insert(points.end(), {0.25f * i, 2.75f, 0.75f});
    const int count = static_cast<int>(points.size() / 3);
    GridValueInterp_c interp(low, high, grid.get(), points.data(), count);
    std::vector<float> out(static_cast<size_t>(count));
    interp.Values(values.data(), out.data());
    for (int p = 0; p < count; ++p)
        EXPECT_NEAR(out[p], Linear(points[3 * p], points[3 * p + 1], points[3 * p + 2]), 1e-5)
            << "point " << p;
}

TEST_F(GridInterpolation, CellSearchWalksFromTheHint) {
    auto grid = WarpedGrid(10, 10, 10, 1.0, 0.0, 1u);
    DVec3 low, high;
    NodeBox(*grid, low, high);
    // FindCell gets its hint and point as arguments, so the interpolator is built here with no
    // points of its own.
    InterpolateGrid_c interp(low, high, grid.get(), nullptr, 0);
    struct Case {
        GridCell_t hint;
        DVec3 p;
        GridCell_t expected;
    };
    // Ten nodes per axis give cells 0 to 8. When the walk leaves the grid the expected i is -1,
    // and the zeros after it carry no meaning.
    const Case cases[] = {
        {{4, 4, 4}, V(4.4, 4.6, 4.3), {4, 4, 4}},   // in the hint cell
        {{0, 0, 0}, V(7.3, 2.6, 5.2), {7, 2, 5}},   // across the grid
        {{8, 8, 8}, V(0.3, 0.6, 0.2), {0, 0, 0}},   // from the far corner
        {{0, 8, 0}, V(0.5, 9.5, 0.5), {-1, 0, 0}},  // beyond +j from the last cell in j
        {{3, 3, 0}, V(3.5, 3.5, -0.5), {-1, 0, 0}}, // beyond -k at k = 0
    };
    for (const Case& c : cases) {
        // FindCell can end in two ways: it returns a cell, or it throws ExcInterpolatePts with a
        // finished record when a tetrahedron on the way already holds the point. The -9 start
        // value matches no expected cell.
        GridCell_t found{-9, -9, -9};
        try {
            found = interp.FindCell(c.hint, c.p);
        } catch (const ExcInterpolatePts& settled) {
            // Settled in a tetrahedron on the way: its corners are in the
            // expected cell.
            int i = 0, j = 0, k = 0;
            // Node indices run fastest in i, then j, then k, with ten nodes each: index 257 is i =
            // 7, j = 5, k = 2. A cell's corners are its own index or one more on each axis, which
            // is why a difference of 1 is allowed.
            const int n = settled.record.ref[0];
            i = n % 10, j = (n / 10) % 10, k = n / 100;
            EXPECT_LE(std::abs(i - c.expected.i), 1);
            EXPECT_LE(std::abs(j - c.expected.j), 1);
            EXPECT_LE(std::abs(k - c.expected.k), 1);
            continue;
        }
        EXPECT_EQ(found.i, c.expected.i) << c.p.x << " " << c.p.y << " " << c.p.z;
        // For a point without a cell only i is defined, so j and k are compared just for real
        // cells.
        if (c.expected.i >= 0) {
            EXPECT_EQ(found.j, c.expected.j);
            EXPECT_EQ(found.k, c.expected.k);
        }
    }
}

TEST_F(GridInterpolation, DegenerateAndThinGridsGiveNoCell) {
    // A grid with one node along an axis has no cells.
    auto flat = WarpedGrid(4, 1, 4, 1.0, 0.0, 1u);
    DVec3 low, high;
    NodeBox(*flat, low, high);
    const float points[] = {1.5f, 0.0f, 1.5f};
    GridValueInterp_c thin(low, high, flat.get(), points, 1);
    // The output starts at 0 so that the NaN must have been written by WeightSums. A point without
    // a record gets a result too; it is not skipped.
    float out = 0.0f;
    thin.WeightSums(&out);
    EXPECT_TRUE(std::isnan(out));

    // A cell whose corners collapse: that point gets no value, the others do.
    auto grid = WarpedGrid(4, 4, 4, 1.0, 0.0, 1u);
    // Four nodes at i = 2 are moved onto their neighbours at i = 1, so cell (1, 1, 1) has no
    // extent along x and its tetrahedra no volume.
    for (int dj = 0; dj < 2; ++dj)
        for (int dk = 0; dk < 2; ++dk)
            grid->At(2, 1 + dj, 1 + dk) = grid->At(1, 1 + dj, 1 + dk);
    NodeBox(*grid, low, high);
    // The box and the values are taken after the nodes have moved. The field therefore fits the
    // new positions, and the query in cell (2, 2, 2), which has the moved node (2, 2, 2) as a
    // corner, still expects the exact linear value.
    const std::vector<float> values = NodeValues(*grid, Linear);
    const float query[] = {0.5f, 0.5f, 0.5f, 2.5f, 2.5f, 2.5f};
    GridValueInterp_c interp(low, high, grid.get(), query, 2);
    float result[2];
    interp.Values(values.data(), result);
    EXPECT_NEAR(result[0], Linear(0.5, 0.5, 0.5), 1e-5);
    EXPECT_NEAR(result[1], Linear(2.5, 2.5, 2.5), 1e-5);
}

TEST_F(GridInterpolation, AContainerOfAnotherOrderingIsRefused) {
    DataPoints_c flat(DataOrder2DByRows, 3, 3, 3);
    for (int64_t n = 0; n < flat.Count(); ++n)
        flat.data[n] = DataPoint{static_cast<float>(n % 3), static_cast<float>(n / 3 % 3),
                                 static_cast<float>(n / 9)};
    const float points[] = {1, 1, 1};
    // The constructor accepts the container whatever its ordering. The ordering is checked only
    // when LockLocations() has to compute the records, which is why only that call sits in the try
    // block.
    InterpolateGrid_c interp(V(0, 0, 0), V(2, 2, 2), &flat, points, 1);
    try {
        interp.LockLocations();
        FAIL() << "no error";
    } catch (const ErrDContain_BadOrder& error) {
        EXPECT_EQ(error.Code(), 26);
        EXPECT_NE(std::string(error.Message()).find("(0)"), std::string::npos);
    }
    // Nothing was committed: the next use tries again.
    EXPECT_EQ(MLLock(0, interp.Handle()), nullptr);
}

TEST_F(GridInterpolation, BoxBoundsAreInclusiveInEitherOrder) {
    auto grid = WarpedGrid(3, 3, 3, 1.0, 0.0, 1u);
    const std::vector<float> values = NodeValues(*grid, Linear);
    // Two points are the opposite corners of the box and the third lies on its upper y bound, so a
    // strict comparison on any axis would lose a value.
    const float points[] = {0, 0, 0, 2, 2, 2, 1, 2, 0.5f};
    // The corners given high first on every axis.
    InterpolateGrid_c plain(V(2, 2, 2), V(0, 0, 0), grid.get(), points, 3);
    GridValueInterp_c interp(V(2, 2, 2), V(0, 0, 0), grid.get(), points, 3);
    float out[3];
    interp.Values(values.data(), out);
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(out[p], Linear(points[3 * p], points[3 * p + 1], points[3 * p + 2]), 1e-5);
    // An unset box holds nothing.
    DVec3 unset;
    // With NaN in the bounds every range comparison is false, so even points well inside the grid
    // are rejected before a cell is found.
    unset.SetNaN();
    GridValueInterp_c nowhere(unset, unset, grid.get(), points, 3);
    nowhere.Values(values.data(), out);
    for (float v : out)
        EXPECT_TRUE(std::isnan(v));
}

TEST_F(GridInterpolation, WithoutPointsOrGridNothingIsComputed) {
    auto grid = WarpedGrid(3, 3, 3, 1.0, 0.0, 1u);
    // The message goes to stderr, so the capture has to start before the first use of the
    // interpolator and end before the text is searched.
    testing::internal::CaptureStderr();
    InterpolateGrid_c noGrid(V(0, 0, 0), V(2, 2, 2), nullptr, nullptr, 0);
    EXPECT_EQ(noGrid.CheckInitialized(), 0);
    const Enclosure_t record = noGrid.GetEnclosure(0);
    EXPECT_FALSE(record.Found());
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Attempt to use an uninitialized 'Interpolate_c' class.\n"),
              std::string::npos);

    // count 0: the unset record for any index, a trace line each time.
    const float points[] = {1, 1, 1};
    InterpolateGrid_c empty(V(0, 0, 0), V(2, 2, 2), grid.get(), points, 0);
    EXPECT_FALSE(empty.GetEnclosure(0).Found());
    // Valid indices are 0 to count - 1. With one point, -1 and 1 are the nearest wrong ones on
    // either side, and both give an unset record instead of an exception.
    InterpolateGrid_c one(V(0, 0, 0), V(2, 2, 2), grid.get(), points, 1);
    EXPECT_TRUE(one.GetEnclosure(0).Found());
    EXPECT_FALSE(one.GetEnclosure(-1).Found());
    EXPECT_FALSE(one.GetEnclosure(1).Found());
    EXPECT_NE(Log().find("GetEnclosure(1), 1"), std::string::npos);
}

TEST_F(GridInterpolation, RecordsSurviveAPurgeAndAreComputedAgain) {
    auto grid = WarpedGrid(4, 4, 4, 1.0, 0.1, 9u);
    DVec3 low, high;
    NodeBox(*grid, low, high);
    const float points[] = {1.5f, 1.5f, 1.5f, 2.2f, 0.7f, 1.9f};
    GridValueInterp_c interp(low, high, grid.get(), points, 2);
    const std::vector<float> values = NodeValues(*grid, Linear);
    float first[2], second[2];
    interp.Values(values.data(), first);
    ASSERT_NE(interp.Handle(), 0u);
    // A lock that succeeds shows the records are held in the block. It is released at once, since
    // a block left locked could not be purged below.
    EXPECT_NE(MLLock(0, interp.Handle()), nullptr);
    MLUnlock(interp.Handle());
    // Purge everything purgeable once the pass has ended: the records go,
    // the handle stays.
    MLEndPass();
    // The loop repeats until a call reports that it found nothing more to purge.
    while (MLPurgeOne(3)) {
    }
    EXPECT_EQ(MLLock(0, interp.Handle()), nullptr);
    interp.Values(values.data(), second);
    // Exact equality is right here: the second run repeats the same arithmetic on the same grid
    // and points, so not even the last bit may differ.
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[1], second[1]);
}

// ---- Value accessors -------------------------------------------------------------------------

// An interpolator whose records are given.
class GivenRecords : public GridValueInterp_c {
public:
    explicit GivenRecords(std::vector<Enclosure_t> records)
        : GridValueInterp_c(V(0, 0, 0), V(1, 1, 1), nullptr, nullptr, 0),
          records_(std::move(records)), dummy_(3 * records_.size() + 3, 0.0f) {
        // The base constructor was given a count of 0 and no points, so both are set here. The
        // buffer has three floats more than needed, which keeps the pointer non-null even for an
        // empty list of records.
        count = static_cast<int>(records_.size());
        points = dummy_.data();
    }
    int IsInitialized() override { return 1; }
    // The base class must have provided room for count records in locations before it calls this.
    void CalcLocations() override {
        for (int i = 0; i < count; ++i)
            locations[i] = records_[static_cast<size_t>(i)];
    }

private:
    // The order of these two members matters: dummy_ is sized from records_.size(), and members
    // are initialised in the order they are declared, not in that of the initialiser list.
    std::vector<Enclosure_t> records_;
    std::vector<float> dummy_;
};

Enclosure_t Record(float w0, float w1, float w2, float w3) {
    Enclosure_t record;
    record.x = record.y = record.z = 0;
    for (int n = 0; n < 4; ++n)
        record.ref[n] = n;
    record.w[0] = w0, record.w[1] = w1, record.w[2] = w2, record.w[3] = w3;
    return record;
}

class ValueAccessors : public ServerTest {};

TEST_F(ValueAccessors, WeightedSumsAndExtremes) {
    const float nan = NANQ_c::NaN.f;
    Enclosure_t unset = Record(0, 0, 0, 0);
    unset.Clear();
    Enclosure_t fill = Record(1, 0, 0, 0);
    Enclosure_t halfFill = Record(0.5f, 0.5f, 0, 0);
    Enclosure_t quarters = Record(0.25f, 0.25f, 0.25f, 0.25f);
    const float aboveLimit = std::nextafter(9.95e36f, INFINITY);
    // The last four fields are the expected results of Values, WeightSums, MaxValues and
    // MinValues, with NaN for a missing result.
    struct Case {
        const char* what;
        Enclosure_t record;
        float values[4];
        float value, sum, max, min;
    };
    // Quarter weights on 1, 2, 3, 4 give 2.5. The NaN rows pin down that position matters for the
    // extremes: a NaN in first place makes the maximum missing, one in last place the minimum, and
    // one in between neither. The extremes also ignore weights, so a fill value of weight 0 still
    // makes the maximum missing while the weighted value is 0.5 * 2 + 0.5 * 4 = 3.
    const Case cases[] = {
        {"quarter weights", Record(0.25f, 0.25f, 0.25f, 0.25f), {1, 2, 3, 4}, 2.5f, 1, 4, 1},
        {"NaN second", Record(0.25f, 0.25f, 0.25f, 0.25f), {5, nan, 1, 2}, nan, 1, 5, 1},
        {"NaN last", Record(0.25f, 0.25f, 0.25f, 0.25f), {5, 1, 2, nan}, nan, 1, 5, nan},
        {"NaN first", Record(0.25f, 0.25f, 0.25f, 0.25f), {nan, 1, 2, 3}, nan, 1, nan, 1},
        {"unset record", unset, {1, 2, 3, 4}, nan, nan, nan, nan},
        {"fill value, weight 1", fill, {9.96921e36f, 0, 0, 0}, nan, 1, nan, 0},
        // A missing value that weighs in makes the point missing; one of no weight (a point on
        // the face across from it) is left out.
        {"fill value, weight 0.5", halfFill, {9.96921e36f, 0, 0, 0}, nan, 1, nan, 0},
        {"minus fill value, weight 0.25", quarters, {1, 2, -9.96921e36f, 4}, nan, 1, 4, nan},
        {"fill value of no weight", Record(0, 0.5f, 0.5f, 0), {9.96921e36f, 2, 4, 0}, 3, 1, nan, 0},
        {"NaN of no weight", Record(0, 0.5f, 0.5f, 0), {nan, 2, 4, 0}, 3, 1, nan, 0},
        // A result is compared as a double: the float nearest 9.95e36 lies just below
        // the limit and is kept, the next float above it is missing.
        {"float 9.95e36", fill, {9.95e36f, 0, 0, 0}, 9.95e36f, 1, 9.95e36f, 0},
        {"minus float 9.95e36", fill, {-9.95e36f, 0, 0, 0}, -9.95e36f, 1, 0, -9.95e36f},
        {"next float above 9.95e36", fill, {aboveLimit, 0, 0, 0}, nan, 1, nan, 0},
    };
    std::vector<Enclosure_t> records;
    std::vector<float> values;
    for (const Case& c : cases) {
        // All cases share one value array, and each record points at its own four entries: the
        // case with index 2 uses 8 to 11. This lets a single interpolator run them all.
        Enclosure_t r = c.record;
        for (int n = 0; n < 4; ++n) {
            r.ref[n] = static_cast<int32_t>(values.size());
            values.push_back(c.values[n]);
        }
        // The loop above has just given the unset record real references, so it is cleared again
        // to be a proper unset record.
        if (!c.record.Found())
            r.Clear();
        records.push_back(r);
    }
    GivenRecords interp(records);
    const size_t n = records.size();
    std::vector<float> value(n), sum(n), max(n), min(n);
    interp.Values(values.data(), value.data());
    interp.WeightSums(sum.data());
    interp.MaxValues(values.data(), max.data());
    interp.MinValues(values.data(), min.data());
    // NaN never equals itself, so an expected NaN is matched with isnan. Otherwise the tolerance
    // is relative, which means an expected 0 must be met exactly.
    auto same = [](float got, float expected) {
        return std::isnan(expected) ? std::isnan(got)
                                    : std::fabs(got - expected) <= 1e-6f * std::fabs(expected);
    };
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        EXPECT_TRUE(same(value[i], c.value)) << c.what << ": value " << value[i];
        EXPECT_TRUE(same(sum[i], c.sum)) << c.what << ": sum " << sum[i];
        EXPECT_TRUE(same(max[i], c.max)) << c.what << ": max " << max[i];
        EXPECT_TRUE(same(min[i], c.min)) << c.what << ": min " << min[i];
    }
}

// With no records the loops over points have nothing to do. The value 42 would show any write,
// even one of NaN.
TEST_F(ValueAccessors, NoPointsWriteNothing) {
    GivenRecords interp({});
    float out = 42.0f;
    interp.Values(&out, &out);
    interp.WeightSums(&out);
    EXPECT_EQ(out, 42.0f);
}

// ---- Mesh kind -------------------------------------------------------------------------------

// A Delaunay mesh of random points with gently waved layers one unit apart.
struct WavedMesh {
    explicit WavedMesh(int points, int layers, unsigned seed) {
        const mesh_fixture::Mesh m = mesh_fixture::RandomDelaunay(points, 1, seed);
        x = m.x, y = m.y, ids = m.ids;
        // Heights are stored layer by layer: node n of layer l is at l * x.size() + n. RandomPoint
        // relies on this order when it reads them back.
        for (int l = 0; l < layers; ++l)
            for (size_t n = 0; n < x.size(); ++n)
                heights.push_back(Height(l, x[n], y[n]));
        tin = std::make_unique<MemoryTIN>(x, y, ids, heights, layers);
        NodeBox(tin->Nodes(), low, high);
    }
    static float Height(int layer, float px, float py) {
        return static_cast<float>(layer + 0.3 * std::sin(3.0 * px) * std::cos(2.0 * py));
    }
    // A random point inside a random triangle, between layers l and l + 1.
    void RandomPoint(std::mt19937& random, int layers, float* q) {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const size_t t = random() % (ids.size() / 3);
        double a = unit(random), b = unit(random);
        // Two draws cover a unit square, of which only the half with a + b <= 1 is the triangle.
        // The other half is folded back: 0.8 and 0.7 become 0.2 and 0.3, leaving c = 0.5. Points
        // stay evenly spread and no weight is negative.
        if (a + b > 1.0)
            a = 1.0 - a, b = 1.0 - b;
        const double c = 1.0 - a - b;
        const int32_t n0 = ids[3 * t], n1 = ids[3 * t + 1], n2 = ids[3 * t + 2];
        q[0] = static_cast<float>(a * x[n0] + b * x[n1] + c * x[n2]);
        q[1] = static_cast<float>(a * y[n0] + b * y[n1] + c * y[n2]);
        // The lower layer is in 0..layers - 2, so that a surface l + 1 exists. At least two layers
        // are needed, since a single one would make the divisor zero.
        const int l = static_cast<int>(random() % static_cast<unsigned>(layers - 1));
        // The height comes from the flat triangle through the three nodes, not from the Height()
        // formula. The mesh is made of these flat triangles, so only this keeps the point between
        // the two surfaces.
        auto surface = [&](int layer) {
            const size_t base = static_cast<size_t>(layer) * x.size();
            return a * heights[base + n0] + b * heights[base + n1] + c * heights[base + n2];
        };
        const double u = unit(random);
        q[2] = static_cast<float>(surface(l) + u * (surface(l + 1) - surface(l)));
    }
    std::vector<float> Values() {
        // Values follow the container's node order, so the node indices in the records can be used
        // on this list directly.
        std::vector<float> values;
        for (int64_t n = 0; n < tin->Nodes().Count(); ++n) {
            const DataPoint& p = tin->Nodes().data[n];
            values.push_back(static_cast<float>(Linear(p.x, p.y, p.z)));
        }
        return values;
    }

    std::vector<float> x, y, heights;
    std::vector<int32_t> ids;
    std::unique_ptr<MemoryTIN> tin;
    DVec3 low, high;
};

TEST(MeshGeometry, LineIntersectionsInThePlane) {
    struct Case {
        const char* what;
        float A[2], B[2], C[2], D[2];
        int status;
        float X[2];
    };
    // Status 0 means one crossing point was found, 2 that there is none, whether the lines are
    // parallel, both vertical or shrunk to a point. The steep line rises 1000 over 0.0001, so at y
    // = 1 it has moved only 1e-7 in x; small errors in x become large in y, hence the looser check
    // on y.
    const Case cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 0, {1, 1}},
        {"first vertical", {1, -1}, {1, 5}, {0, 0}, {2, 4}, 0, {1, 2}},
        {"second vertical", {0, 0}, {2, 4}, {1, -1}, {1, 5}, 0, {1, 2}},
        {"both vertical", {1, 0}, {1, 1}, {2, 0}, {2, 1}, 2, {0, 0}},
        {"parallel", {0, 0}, {1, 1}, {0, 1}, {1, 2}, 2, {0, 0}},
        {"steep", {0.5f, 0}, {0.5001f, 1000}, {0, 1}, {1, 1}, 0, {0.5000001f, 1}},
        {"no slope at all", {1, 1}, {1, 1}, {2, 2}, {2, 2}, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        float X[2] = {0, 0};
        EXPECT_EQ(IntersectLines2D(c.A, c.B, c.C, c.D, X), c.status) << c.what;
        if (c.status == 0) {
            EXPECT_NEAR(X[0], c.X[0], 1e-5) << c.what;
            EXPECT_NEAR(X[1], c.X[1], 1e-4) << c.what;
        }
    }
    const float p[2] = {0, 0}, q[2] = {3, 4};
    EXPECT_DOUBLE_EQ(Dist2D(p, q), 5.0);
}

class MeshInterpolation : public ServerTest {};

TEST_F(MeshInterpolation, LinearFieldIsExactInsideAndNaNOutside) {
    // Prisms between two layers are split into tetrahedra, and the field is linear in space, so
    // the expected values are exact here as well, up to rounding.
    WavedMesh mesh(150, 4, 11u);
    std::mt19937 random(8);
    std::vector<float> points(3 * 500);
    for (int p = 0; p < 500; ++p)
        mesh.RandomPoint(random, 4, &points[3 * p]);
    // Outside in x and y, below the lowest surface, above the top, outside
    // the box.
    points.insert(points.end(),
                  {1.5f, 0.5f, 1.0f, 0.5f, 0.5f, -0.9f, 0.5f, 0.5f, 3.9f, 0.5f, 0.5f, 40.0f});
    const int count = static_cast<int>(points.size() / 3);
    TINValueInterp_c interp(mesh.low, mesh.high, mesh.tin.get(), points.data(), count);
    const std::vector<float> values = mesh.Values();
    std::vector<float> out(static_cast<size_t>(count)), sums(static_cast<size_t>(count));
    interp.Values(values.data(), out.data());
    interp.WeightSums(sums.data());
    for (int p = 0; p < 500; ++p) {
        const double expected = Linear(points[3 * p], points[3 * p + 1], points[3 * p + 2]);
        ASSERT_NEAR(out[p], expected, 2e-5 * (std::fabs(expected) + 10.0)) << "point " << p;
        ASSERT_NEAR(sums[p], 1.0, 1e-5);
    }
    // The wave is at most 0.3 high, so the lowest surface stays within -0.3..0.3 and the top one
    // within 2.7..3.3. The points at -0.9 and 3.9 thus miss the mesh although they were placed
    // over its middle.
    for (int p = 500; p < count; ++p)
        EXPECT_TRUE(std::isnan(out[p])) << "point " << p;
    // Every acquisition was released.
    EXPECT_EQ(mesh.tin->coordinateLocks, 0);
    EXPECT_EQ(mesh.tin->triangleLocks, 0);
}

TEST_F(MeshInterpolation, NodesAndSurfacePointsAreExact) {
    WavedMesh mesh(60, 3, 4u);
    std::vector<float> points;
    // A node is a corner of several triangles and, in the middle layer, of prisms above and below.
    // Whichever one the search settles on, the node itself must take all the weight.
    for (int64_t n = 0; n < mesh.tin->Nodes().Count(); ++n) {
        const DataPoint& p = mesh.tin->Nodes().data[n];
        points.insert(points.end(), {p.x, p.y, p.z});
    }
    const int count = static_cast<int>(points.size() / 3);
    TINValueInterp_c interp(mesh.low, mesh.high, mesh.tin.get(), points.data(), count);
    const std::vector<float> values = mesh.Values();
    std::vector<float> out(static_cast<size_t>(count));
    interp.Values(values.data(), out.data());
    for (int n = 0; n < count; ++n)
        EXPECT_NEAR(out[n], values[n], 1e-5 * (std::fabs(values[n]) + 1.0)) << "node " << n;
}

TEST_F(MeshInterpolation, LayerSearchAndSurfaceHeights) {
    WavedMesh mesh(40, 3, 2u);
    const float points[] = {0, 0, 0};
    InterpolateTIN_c interp(mesh.low, mesh.high, mesh.tin.get(), points, 1);
    // The search methods are called directly here, so the test itself must acquire the mesh arrays
    // first and release them at the end.
    ASSERT_EQ(interp.AcquireMesh(), 1);
    // Triangles are numbered layer by layer: triangle t of the lowest layer appears on layer l as
    // t + l * n.
    const int n = interp.TrianglesPerLayer();
    std::mt19937 random(3);
    for (int trial = 0; trial < 50; ++trial) {
        float q[3];
        mesh.RandomPoint(random, 3, q);
        int hint = 0;
        // The hint is both input and output: the walk starts from it, and afterwards it holds the
        // triangle found, ready for a nearby next point. Starting at 0 each time forces a walk
        // across the mesh.
        const int t = interp.FindTriangle(q, hint);
        ASSERT_GE(t, 0);
        EXPECT_EQ(hint, t);
        EXPECT_EQ(interp.InTriangle(t, q), 1);
        // A step of 0 means the point is already in this triangle, so the walk would stop here.
        EXPECT_EQ(interp.StepTriangle(t, q), 0);
        for (int l = 0; l < 3; ++l) {
            // The surface is the plane of the triangle's nodes.
            const double h = interp.SurfaceHeight(q, t + l * n);
            // The tolerance is wide because a flat triangle only approximates the wave between its
            // nodes.
            EXPECT_NEAR(h, WavedMesh::Height(l, q[0], q[1]), 0.35) << "layer " << l;
        }
        // The result is the lower of the two surfaces around the point, so with three layers it is
        // 0 or 1. The slack of 1e-5 covers points that rounding has put just across a surface.
        const int L = interp.FindLayer(t, q);
        ASSERT_GE(L, 0);
        EXPECT_GE(q[2], interp.SurfaceHeight(q, t + L * n) - 1e-5);
        EXPECT_LE(q[2], interp.SurfaceHeight(q, t + (L + 1) * n) + 1e-5);
    }
    interp.ReleaseMesh();
    EXPECT_EQ(mesh.tin->coordinateLocks, 0);
}

TEST_F(MeshInterpolation, SingleLayerAndMissingArraysGiveNoRecord) {
    // One layer has no surface above it and so encloses no volume. Even a point lying on that
    // surface gets no record.
    WavedMesh single(30, 1, 6u);
    const float points[] = {0.5f, 0.5f, 0.0f};
    TINValueInterp_c one(single.low, single.high, single.tin.get(), points, 1);
    DVec3 low = single.low, high = single.high;
    float out = 0.0f;
    one.WeightSums(&out);
    EXPECT_TRUE(std::isnan(out));

    WavedMesh mesh(30, 2, 6u);
    float q[3];
    std::mt19937 random(1);
    mesh.RandomPoint(random, 2, q);
    for (int missing = 0; missing < 2; ++missing) {
        // Both flags are set on each pass, so the second one gets its nodes back while its
        // triangles are withheld.
        mesh.tin->withoutNodes = missing == 0;
        mesh.tin->withoutTriangles = missing == 1;
        TINValueInterp_c interp(mesh.low, mesh.high, mesh.tin.get(), q, 1);
        interp.WeightSums(&out);
        EXPECT_TRUE(std::isnan(out));
        // An acquisition that fails halfway has to give back the array it already got, so both
        // counters must be 0 whichever one was missing.
        EXPECT_EQ(mesh.tin->coordinateLocks, 0);
        EXPECT_EQ(mesh.tin->triangleLocks, 0);
    }
    (void)low, (void)high;
}

TEST_F(MeshInterpolation, ACollapsedPrismEdgeLeavesTheRestOfThePrism) {
    // Two layers whose surfaces meet at one node: the prisms around it have
    // flat tetrahedra; their points still interpolate exactly.
    const std::vector<float> x = {0, 1, 0, 1}, y = {0, 0, 1, 1};
    const std::vector<int32_t> ids = {0, 1, 2, 1, 3, 2};
    // The first four heights are the lower surface, the last four the upper one. Node 0 is at
    // height 0 on both, so its vertical edge has no length.
    std::vector<float> heights = {0, 0, 0, 0, 0, 1, 1, 1};
    MemoryTIN tin(x, y, ids, heights, 2);
    DVec3 low, high;
    NodeBox(tin.Nodes(), low, high);
    // Over the first triangle the upper surface is at x + y. The first point, at 0.3, is below
    // 0.4, and the last, at 0.01, is below 0.1 and close to the collapsed edge. The second point
    // is over the other triangle, where the surfaces are a full unit apart.
    const float points[] = {0.2f, 0.2f, 0.3f, 0.7f, 0.6f, 0.5f, 0.05f, 0.05f, 0.01f};
    TINValueInterp_c interp(low, high, &tin, points, 3);
    std::vector<float> values;
    for (int64_t n = 0; n < tin.Nodes().Count(); ++n) {
        const DataPoint& p = tin.Nodes().data[n];
        values.push_back(static_cast<float>(Linear(p.x, p.y, p.z)));
    }
    float out[3];
    interp.Values(values.data(), out);
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(out[p], Linear(points[3 * p], points[3 * p + 1], points[3 * p + 2]), 1e-5)
            << "point " << p;
}

TEST_F(MeshInterpolation, WalkStopsOnSharedEdgesAndAtTheBorder) {
    // A lattice of unit squares cut along diagonals: points on shared edges
    // and diagonals, and a walk from the far corner.
    const mesh_fixture::Mesh m = mesh_fixture::JitteredLattice(6, 6, 1, 7u);
    std::vector<float> x(m.x.size()), y(m.y.size());
    // Rounding puts the jittered nodes back on whole coordinates while the triangles keep their
    // connections. Points with halves and whole numbers then lie exactly on shared edges, which
    // jitter would prevent.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::round(m.x[n]), y[n] = std::round(m.y[n]);
    std::vector<float> heights;
    for (int l = 0; l < 2; ++l)
        for (size_t n = 0; n < x.size(); ++n)
            heights.push_back(static_cast<float>(l));
    MemoryTIN tin(x, y, m.ids, heights, 2);
    DVec3 low, high;
    NodeBox(tin.Nodes(), low, high);
    std::vector<float> points;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            // The centre of a square is on its diagonal whichever way the square is cut, so two
            // triangles can claim it. The walk must stop in one of them and not step back and
            // forth; either gives the same value because the field is linear.
            points.insert(points.end(), {c + 0.5f, r + 0.5f, 0.5f}); // centre or diagonal
            points.insert(points.end(), {c + 0.5f, static_cast<float>(r), 0.25f}); // edge
        }
    const int count = static_cast<int>(points.size() / 3);
    TINValueInterp_c interp(low, high, &tin, points.data(), count);
    std::vector<float> values;
    for (int64_t n = 0; n < tin.Nodes().Count(); ++n) {
        const DataPoint& p = tin.Nodes().data[n];
        values.push_back(static_cast<float>(Linear(p.x, p.y, p.z)));
    }
    std::vector<float> out(static_cast<size_t>(count));
    interp.Values(values.data(), out.data());
    for (int p = 0; p < count; ++p)
        EXPECT_NEAR(out[p], Linear(points[3 * p], points[3 * p + 1], points[3 * p + 2]), 1e-5)
            << "point " << p;
}

// ---- Interrupts ------------------------------------------------------------------------------

int waitingAfter = 0;
int ProbeCommand() {
    // Starting from 4, the probes answer 0, 0, 0 and then 1. Later calls go below zero and answer
    // 0 again, so one setting gives a single interrupt.
    return --waitingAfter == 0 ? 1 : 0;
}
int NoFlush() {
    return 0;
}

TEST_F(GridInterpolation, AnInterruptedComputationLeavesNothingHalfMade) {
    auto grid = WarpedGrid(12, 12, 12, 1.0, 0.2, 21u);
    DVec3 low, high;
    NodeBox(*grid, low, high);
    std::mt19937 random(2);
    std::uniform_real_distribution<float> inside(1.0f, 10.0f);
    // There must be enough points for the computation to probe at least four times; with too few
    // it would finish before the pretended command arrives and nothing would be thrown.
    std::vector<float> points(3 * 450);
    for (float& c : points)
        c = inside(random);
    const std::vector<float> values = NodeValues(*grid, Linear);
    std::vector<float> reference(450), out(450, -1.0f);
    {
        // The reference values come from a separate interpolator that runs before the hooks are
        // installed, so it cannot be interrupted.
        GridValueInterp_c plain(low, high, grid.get(), points.data(), 450);
        plain.Values(values.data(), reference.data());
    }

    GridValueInterp_c interp(low, high, grid.get(), points.data(), 450);
    // Holds are enabled, the hooks installed and the countdown set before the call, because the
    // probes happen inside Values().
    EnableHolds(1);
    SetHoldsLinkHooks(ProbeCommand, NoFlush);
    waitingAfter = 4; // a command arrives during the computation
    EXPECT_THROW(interp.Values(values.data(), out.data()), Interupt_c);
    // The hooks are removed and the interrupt flag is reset before the next use, so that the
    // second computation runs to its end.
    SetHoldsLinkHooks(nullptr, nullptr);
    SetInterruptInProgress(0);
    EnableHolds(1);
    // Nothing was written, and the records were not committed.
    for (float v : out)
        EXPECT_EQ(v, -1.0f);
    EXPECT_EQ(MLLock(0, interp.Handle()), nullptr);
    // The next use computes every record.
    interp.Values(values.data(), out.data());
    for (int p = 0; p < 450; ++p) {
        // NaN is checked first to show that each point really lies in the grid; comparing two NaNs
        // would fail without saying why. The values must then match bit for bit, since nothing
        // from the interrupted run may flow into the new one.
        ASSERT_FALSE(std::isnan(reference[p])) << "point " << p;
        EXPECT_EQ(out[p], reference[p]) << "point " << p;
    }
    // The switch outlives this test, so it is turned off again for the tests that run later.
    EnableHolds(0);
}

} // namespace
