/*
 * Checks the 4x4 matrix, vector, plane, containment, intersection and distance routines against
 * results small enough to work out by hand. Matrices are sixteen floats stored row after row,
 * points multiply them from the left as rows, and a translation therefore sits in elements 12 to
 * 14. Most routines deliver through a caller's array or pointers, often overwriting an operand, so
 * the tests build fresh inputs and compare the array afterwards. Tables of named cases drive the
 * tests with many variants, and the name is streamed into each failure message.
 */
#include "picture/geometry.h"

#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace {

// As a float this is not exactly a quarter turn, so its cosine comes out near 1e-8 rather than 0;
// the rotated vectors need a tolerance.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// The length of want decides how many floats are read from got, so a lone float can be checked by
// passing its address with a one-element list. The index has already advanced when a failure
// message is built, hence k - 1.
void expectVector(const float* got, std::initializer_list<float> want, const char* what) {
    int k = 0;
    for (float w : want)
        EXPECT_NEAR(got[k++], w, 1e-5f) << what << " element " << k - 1;
}

TEST(Geometry, RotationsTurnRowVectors) {
    struct Case {
        const char* name;
        void (*rotate)(float, float*);
        float in[4];
        float out[4];
    };
    // Positive quarter turns carry the axes round in a cycle: x to y about z, y to z about x, z to
    // x about y. A transposed matrix would reverse each of them and give -1 in place of 1.
    const Case cases[] = {
        {"z", MatRotateZ, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"x", MatRotateX, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"y", MatRotateY, {0, 0, 1, 1}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        float m[16];
        MatIdentity(m);
        c.rotate(kHalfPi, m);
        float v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        VecTransform(v, m);
        expectVector(v, {c.out[0], c.out[1], c.out[2], c.out[3]}, c.name);
    }
}

TEST(Geometry, MatrixProductTranslationAndCopies) {
    float m[16];
    float r[16];
    // Both matrices hold small whole numbers, the second from -2 to 2, so every sum is exact in
    // float and the order of additions cannot alter the result.
    for (int k = 0; k < 16; ++k) {
        m[k] = static_cast<float>(k + 1);
        r[k] = static_cast<float>((k * 7) % 5 - 2);
    }
    float want[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            want[4 * i + j] = 0;
            for (int k = 0; k < 4; ++k)
                want[4 * i + j] += m[4 * i + k] * r[4 * k + j];
        }
    // The product m * r replaces the first operand, which is why want has to be computed
    // beforehand.
    MatMultiply(m, r);
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(m[k], want[k]) << k;

    // Squaring in place works through the temporary.
    float s[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    // The last row shows the row convention: 3 * row 0 + 4 * row 1 + 5 * row 2 + row 3 gives 7, 7,
    // 10, 1. Writing results straight over the operand would spoil rows and columns still to be
    // read.
    MatMultiply(s, s);
    expectVector(s, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 7, 10, 1}, "square");

    float t[16];
    MatIdentity(t);
    MatTranslate(1, 2, 3, t);
    // Translations accumulate in the matrix: 1, 2, 3 followed by 1, 1, 1 leaves 2, 3, 4.
    MatTranslate(1, 1, 1, t);
    float x, y, z;
    MatGetTranslation(t, &x, &y, &z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(z, 4);
    float v[4] = {1, 1, 1, 1};
    VecTransform(v, t);
    expectVector(v, {3, 4, 5, 1}, "translated point");

    float copy[16];
    MatCopy(copy, t);
    // Element 0 tells a sum from a product: adding gives 1 + 1 = 2, while multiplying would leave
    // 1. Element 13 is the y translation, 3 + 3.
    MatAdd(copy, t);
    EXPECT_EQ(copy[0], 2);
    EXPECT_EQ(copy[13], 6);
}

TEST(Geometry, Determinant) {
    struct Case {
        const char* name;
        float m[16];
        float det;
    };
    // The triangular determinant is the product of its diagonal, 2 * 3 * 4 * 5 = 120, and
    // exchanging two rows flips its sign. The singular matrix has a second row twice its first.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
        {"lower triangular", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 5}, 120},
        {"rows swapped", {0, 3, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 5}, -120},
        {"singular", {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 6, 7, 8}, 0},
        {"full", {3, 2, 0, 1, 4, 0, 1, 2, 3, 0, 2, 1, 9, 2, 3, 1}, 24},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MatDeterminant(c.m), c.det, 1e-4f) << c.name;
}

TEST(Geometry, Planes) {
    float plane[4];
    const float o[3] = {0, 0, 5};
    const float a[3] = {1, 0, 5};
    const float b[3] = {0, 1, 5};
    // The normal follows (a - o) x (b - o), here +z, and the fourth element is the normal's dot
    // product with a point of the plane. It is therefore +5, not the -5 of the form ax + by + cz +
    // d = 0.
    PlaneFromPoints(o, a, b, plane);
    expectVector(plane, {0, 0, 1, 5}, "plane z = 5");

    const float c[3] = {2, 0, 5};
    // Three points on one line have no normal; the result is four zeros rather than NaN from
    // dividing by a zero length.
    PlaneFromPoints(o, a, c, plane);
    expectVector(plane, {0, 0, 0, 0}, "collinear");

    // A slightly tilted triangle: the normal rounds to the z axis, d stays.
    const float tri[9] = {0, 0, 1, 10, 0, 1.5f, 0, 10, 1};
    // The plane is z = 1 + 0.05x, with unit normal (-0.05, 0, 1) / sqrt(1.0025). Only the stored
    // normal snaps to the axis; d is about 0.99875, still computed from the tilted one, whereas
    // the snapped normal would give 1 or 1.5 depending on the vertex.
    PlaneFromTriangle(tri, plane);
    EXPECT_EQ(plane[0], 0);
    EXPECT_EQ(plane[1], 0);
    EXPECT_EQ(plane[2], 1);
    EXPECT_NEAR(plane[3], (-0.05f * 10 + 1.5f) / std::sqrt(1.0025f), 1e-5f);
}

TEST(Geometry, PointInTriangle) {
    const float a[3] = {0, 0, 0};
    const float b[3] = {10, 0, 0};
    const float c[3] = {0, 10, 0};
    struct Case {
        const char* name;
        float p[3];
        int inside;
        float wa, wb, wc;
    };
    // The weights sum to 1 and rebuild the point: (2, 3) is 0.2 * b + 0.3 * c, leaving 0.5 for a.
    // The z of 99 has no effect, edges and vertices count as inside, and the weights are delivered
    // for an outside point too, with a negative one marking the side crossed.
    const Case cases[] = {
        {"inside", {2, 3, 99}, 1, 0.5f, 0.2f, 0.3f},
        {"on edge ab", {5, 0, 0}, 1, 0.5f, 0.5f, 0},
        {"at vertex c", {0, 10, 0}, 1, 0, 0, 1},
        {"outside", {8, 8, 0}, 0, -0.6f, 0.8f, 0.8f},
    };
    for (const Case& k : cases) {
        float wa, wb, wc;
        EXPECT_EQ(PointInTriangle2D(k.p, a, b, c, &wa, &wb, &wc), k.inside) << k.name;
        expectVector(&wa, {k.wa}, k.name);
        expectVector(&wb, {k.wb}, k.name);
        expectVector(&wc, {k.wc}, k.name);
        // Winding does not matter.
        EXPECT_EQ(PointInTriangle2D(k.p, a, c, b, &wa, &wc, &wb), k.inside) << k.name;
    }
}

TEST(Geometry, PointInTetrahedron) {
    const float a[3] = {0, 0, 0};
    const float b[3] = {1, 0, 0};
    const float c[3] = {0, 1, 0};
    const float d[3] = {0, 0, 1};
    float w[4];
    EXPECT_EQ(PointInTetrahedron(a, a, b, c, d, &w[0], &w[1], &w[2], &w[3]), 1);
    expectVector(w, {1, 0, 0, 0}, "vertex a");
    const float mid[3] = {0.25f, 0.25f, 0.25f};
    EXPECT_EQ(PointInTetrahedron(mid, a, b, c, d, &w[0], &w[1], &w[2], &w[3]), 1);
    expectVector(w, {0.25f, 0.25f, 0.25f, 0.25f}, "centroid");
    // Weights b, c and d equal the coordinates here, so a gets 1 - 3 = -2 and the point is
    // outside.
    const float out[3] = {1, 1, 1};
    EXPECT_EQ(PointInTetrahedron(out, a, b, c, d, &w[0], &w[1], &w[2], &w[3]), 0);
    expectVector(w, {-2, 1, 1, 1}, "outside");
}

TEST(Geometry, LineIntersections) {
    struct Case {
        const char* name;
        float p1[2], p2[2], p3[2], p4[2];
        float x, y;
    };
    // The lines extend beyond the points given: x = 3 meets the diagonal at (3, 3), outside the
    // stretch from (0, 0) to (1, 1). Vertical lines have no finite slope, so each position is
    // covered, and two of them yield FLT_MAX in both coordinates.
    const Case cases[] = {
        {"vertical and diagonal", {2, -5}, {2, 9}, {0, 0}, {1, 1}, 2, 2},
        {"diagonal and vertical", {0, 0}, {1, 1}, {3, -5}, {3, 9}, 3, 3},
        {"two slopes", {0, 1}, {1, 3}, {0, 4}, {1, 3}, 1, 3},
        {"both vertical", {1, 0}, {1, 1}, {2, 0}, {2, 1}, FLT_MAX, FLT_MAX},
    };
    for (const Case& c : cases) {
        float p1[3] = {c.p1[0], c.p1[1], 0}, p2[3] = {c.p2[0], c.p2[1], 0};
        float p3[3] = {c.p3[0], c.p3[1], 0}, p4[3] = {c.p4[0], c.p4[1], 0};
        float out[2];
        LineIntersect2D(out, p1, p2, p3, p4);
        EXPECT_FLOAT_EQ(out[0], c.x) << c.name;
        EXPECT_FLOAT_EQ(out[1], c.y) << c.name;
    }
}

TEST(Geometry, PointSegmentDistance) {
    const float a[3] = {0, 0, 0};
    const float b[3] = {10, 0, 0};
    struct Case {
        const char* name;
        float p[3];
        bool withQ;
        float q[3];
        float dist2;
    };
    // Distances are squared, and beyond an end they run to that end: (-3, 4) is 9 + 16 = 25 from
    // the start. The optional q makes the result 0 when it lies across the line from p; on the
    // same side or on the line itself it changes nothing.
    const Case cases[] = {
        {"beside the segment", {5, 3, 0}, false, {}, 9},
        {"past the end", {12, 0, 0}, false, {}, 4},
        {"before the start", {-3, 4, 0}, false, {}, 25},
        {"q on the other side", {5, 3, 0}, true, {5, -1, 0}, 0},
        {"q on the same side", {5, 3, 0}, true, {5, 1, 0}, 9},
        {"q on the line", {5, 3, 0}, true, {7, 0, 0}, 9},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(PointSegmentDist2(a, b, c.p, c.withQ ? c.q : nullptr, 0, 1), c.dist2)
            << c.name;

    // Coordinates 0 and 2 only: y is ignored.
    const float p[3] = {5, 100, 2};
    // The last two arguments choose the coordinates used. With x and z, p is (5, 2), so the
    // squared distance is 2 * 2 = 4.
    EXPECT_FLOAT_EQ(PointSegmentDist2(a, b, p, nullptr, 0, 2), 4);
    // A segment of no length measures to its point.
    EXPECT_FLOAT_EQ(PointSegmentDist2(a, a, p, nullptr, 0, 2), 29);
}

TEST(Geometry, EyeFacingCosine) {
    float model[16];
    MatIdentity(model);
    MatTranslate(0, 0, -10, model);
    // A square in the plane z = 0, seen down the z axis from the origin.
    const float facing[12] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0};
    // The translation puts the square's second point at (0, 0, -10), so the line to the eye is
    // parallel to the normal. The sign depends on the winding, hence the absolute value.
    EXPECT_NEAR(std::fabs(EyeFacingCosine(facing, model)), 1.0f, 1e-6f);
    // The same square turned edge-on.
    const float edgeOn[12] = {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1};
    EXPECT_NEAR(EyeFacingCosine(edgeOn, model), 0.0f, 1e-6f);

    // Each capture must be read back before another starts, since GoogleTest allows only one
    // stdout capture at a time. Collinear points give no normal: the result is 0 and a message
    // goes to stdout.
    testing::internal::CaptureStdout();
    const float flat[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    EXPECT_FLOAT_EQ(EyeFacingCosine(flat, model), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n Magnitude of surface vector is zero!");

    float identity[16];
    MatIdentity(identity);
    testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(EyeFacingCosine(facing, identity), 0.0f); // its second point is the eye
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n Magnitude of eye vector is zero!");
}

TEST(Geometry, Printing) {
    float m[16];
    MatIdentity(m);
    m[12] = -2.5f;
    testing::internal::CaptureStdout();
    MatPrint(m);
    // The pointer is to the last row, so the vector's line must repeat the matrix's fourth,
    // including the space before the newline.
    VecPrint(m + 12);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.000000 0.000000 0.000000 0.000000 \n"
                                                      "0.000000 1.000000 0.000000 0.000000 \n"
                                                      "0.000000 0.000000 1.000000 0.000000 \n"
                                                      "-2.500000 0.000000 0.000000 1.000000 \n"
                                                      "-2.500000 0.000000 0.000000 1.000000 \n");
}

// Unset values are compared by bits because NaN never equals itself, and isnan alone would accept
// a NaN with a different pattern.
TEST(Geometry, UnsetPoints) {
    DVec3 p{1, 2, 3};
    EXPECT_EQ(p.HasValue(), 1);
    p.SetNaN();
    EXPECT_EQ(p.HasValue(), 0);
    EXPECT_TRUE(std::isnan(p.y) && std::isnan(p.z));
    // The system's own missing value, bit for bit.
    EXPECT_EQ(std::bit_cast<uint64_t>(p.x), std::bit_cast<uint64_t>(NANQ_c::NaN.d));
    // Infinity counts as a value. With y and z still NaN, this also shows that a set x is enough
    // for HasValue to return 1.
    p.x = INFINITY;
    EXPECT_EQ(p.HasValue(), 1);
}

} // namespace
