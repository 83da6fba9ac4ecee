/*
 * Does matrix, plane, containment and distance arithmetic on plain float arrays that the caller
 * owns, keeping no state between calls. The rotations each build a matrix and hand it to the
 * general product, which works in a temporary so that the result can replace its input. The
 * containment tests compare determinants: their ratios give the weights and their signs give the
 * answer. Array lengths and pointers are taken on trust, apart from the optional second point of
 * the segment distance.
 */
#include "picture/geometry.h"

#include "ssclib/nanq.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Determinant of the 3x3 matrix of rows (x, y, 1).
double det3xy1(const float* u, const float* v, const float* w) {
    // Twice the signed area of the triangle, positive when it runs counterclockwise: (0,0), (4,0),
    // (0,4) gives 16. Widening first keeps each product of two floats exact.
    return static_cast<double>(u[0]) * (static_cast<double>(v[1]) - w[1]) -
           static_cast<double>(u[1]) * (static_cast<double>(v[0]) - w[0]) +
           (static_cast<double>(v[0]) * w[1] - static_cast<double>(w[0]) * v[1]);
}

// Determinant of the 4x4 matrix of rows (x, y, z, 1).
float det4xyz1(const float* a, const float* b, const float* c, const float* d) {
    const float rows[16] = {a[0], a[1], a[2], 1.0f, b[0], b[1], b[2], 1.0f,
                            c[0], c[1], c[2], 1.0f, d[0], d[1], d[2], 1.0f};
    return MatDeterminant(rows);
}

// Zeros agree with either sign, which is what lets a point on an edge or face count as inside.
bool allSameSign(const double* values, int count) {
    bool anyPositive = false;
    bool anyNegative = false;
    for (int k = 0; k < count; ++k) {
        if (values[k] > 0)
            anyPositive = true;
        if (values[k] < 0)
            anyNegative = true;
    }
    return !(anyPositive && anyNegative);
}

// out must not overlap u or v, because its first elements are written while theirs are still to be
// read.
void cross(const float* u, const float* v, float* out) {
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

float length3(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

void MatIdentity(float* m) {
    // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    for (int k = 0; k < 16; ++k)
        m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

void MatCopy(float* dst, const float* src) {
    std::memmove(dst, src, 16 * sizeof(float));
}

void MatAdd(float* m, const float* r) {
    for (int k = 0; k < 16; ++k)
        m[k] += r[k];
}

void MatMultiply(float* m, const float* r) {
    // Each row of m is read four times, so writing into m directly would spoil later sums. The
    // temporary also lets r be m itself.
    float product[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * i + k] * r[4 * k + j];
            product[4 * i + j] = sum;
        }
    }
    std::memcpy(m, product, sizeof product);
}

void VecTransform(float* v, const float* m) {
    float out[4];
    for (int j = 0; j < 4; ++j)
        out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
    std::memcpy(v, out, sizeof out);
}

void MatRotateX(float angle, float* m) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Row k is where axis k goes: a quarter turn has c = 0 and s = 1, taking y to z. Multiplying
    // on the right applies the turn after m, so the translation already in m is turned too.
    const float rotation[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    MatMultiply(m, rotation);
}

void MatRotateY(float angle, float* m) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The minus sign sits in the first row here, unlike the other two rotations, so that a quarter
    // turn takes z to x.
    const float rotation[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    MatMultiply(m, rotation);
}

void MatRotateZ(float angle, float* m) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float rotation[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    MatMultiply(m, rotation);
}

void MatTranslate(float dx, float dy, float dz, float* m) {
    // Equals multiplying on the right by a translation as long as the last column of m is 0, 0, 0,
    // 1; the shift is therefore not turned by a rotation already in m.
    m[12] += dx;
    m[13] += dy;
    m[14] += dz;
}

void MatGetTranslation(const float* m, float* x, float* y, float* z) {
    *x = m[12];
    *y = m[13];
    *z = m[14];
}

float MatDeterminant(const float* m) {
    float result = 0.0f;
    float sign = 1.0f;
    for (int col = 0; col < 4; ++col) {
        // The 3x3 minor of rows 1-3 without this column.
        float minor[9];
        int n = 0;
        for (int row = 1; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                if (k != col)
                    minor[n++] = m[4 * row + k];
        // The minor holds rows 1 to 3 with the other columns in their original order, which the
        // alternating sign relies on.
        const float det = minor[0] * (minor[4] * minor[8] - minor[5] * minor[7]) -
                          minor[1] * (minor[3] * minor[8] - minor[5] * minor[6]) +
                          minor[2] * (minor[3] * minor[7] - minor[4] * minor[6]);
        result += sign * m[col] * det;
        sign = -sign;
    }
    return result;
}

void MatPrint(const float* m) {
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k)
            std::printf("%f ", m[4 * row + k]);
        std::printf("\n");
    }
}

void VecPrint(const float* v) {
    for (int k = 0; k < 4; ++k)
        std::printf("%f ", v[k]);
    std::printf("\n");
}

void PlaneFromPoints(const float* p0, const float* p1, const float* p2, float* plane) {
    const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float n[3];
    cross(u, v, n);
    const float length = length3(n);
    // Collinear points give a zero normal; the test keeps the division from turning it into NaN,
    // and d then comes out as 0.
    for (int k = 0; k < 3; ++k)
        plane[k] = length == 0.0f ? 0.0f : n[k] / length;
    plane[3] = plane[0] * p1[0] + plane[1] * p1[1] + plane[2] * p1[2];
}

void PlaneFromTriangle(const float* tri, float* plane) {
    PlaneFromPoints(tri, tri + 3, tri + 6, plane);
    // Halves round up: 0.5 becomes 1 and -0.5 becomes 0, while -0.7 becomes -1. plane[3] stays as
    // computed from the unrounded normal.
    for (int k = 0; k < 3; ++k)
        plane[k] = std::floor(plane[k] + 0.5f);
}

int PointInTriangle2D(const float* p, const float* a, const float* b, const float* c, float* wa,
                      float* wb, float* wc) {
    // d[0] belongs to the whole triangle; each other entry has p in place of one corner, and its
    // share of d[0] is that corner's weight. For a (0,0), b (4,0), c (0,4) and p (1,1) they are
    // 16, 8, 4, 4, so the weights are 0.5, 0.25, 0.25. Reversing the winding flips every sign
    // together, so either order works.
    const double d[4] = {det3xy1(a, b, c), det3xy1(p, b, c), det3xy1(a, p, c), det3xy1(a, b, p)};
    *wa = static_cast<float>(d[1] / d[0]);
    *wb = static_cast<float>(d[2] / d[0]);
    *wc = static_cast<float>(d[3] / d[0]);
    return allSameSign(d, 4) ? 1 : 0;
}

int PointInTetrahedron(const float* p, const float* a, const float* b, const float* c,
                       const float* d, float* wa, float* wb, float* wc, float* wd) {
    // The same scheme with volumes: p must stand in the row of the corner it replaces, or the sign
    // would flip.
    const float det[5] = {det4xyz1(a, b, c, d), det4xyz1(p, b, c, d), det4xyz1(a, p, c, d),
                          det4xyz1(a, b, p, d), det4xyz1(a, b, c, p)};
    *wa = det[1] / det[0];
    *wb = det[2] / det[0];
    *wc = det[3] / det[0];
    *wd = det[4] / det[0];
    const double signs[5] = {det[0], det[1], det[2], det[3], det[4]};
    return allSameSign(signs, 5) ? 1 : 0;
}

void LineIntersect2D(float* out, const float* p1, const float* p2, const float* p3,
                     const float* p4) {
    const float hx = p2[0] - p1[0];
    const float kx = p4[0] - p3[0];
    if (hx == 0.0f && kx == 0.0f) {
        out[0] = kNoIntersection;
        out[1] = kNoIntersection;
        return;
    }
    // These stay 0 when the second line is vertical; the branches that use them are reached only
    // when it isn't.
    float m2 = 0.0f;
    float c2 = 0.0f;
    if (kx != 0.0f) {
        m2 = (p4[1] - p3[1]) / kx;
        c2 = p3[1] - p3[0] * m2;
    }
    if (hx != 0.0f) {
        const float m1 = (p2[1] - p1[1]) / hx;
        const float c1 = p1[1] - p1[0] * m1;
        if (kx != 0.0f) {
            // Solves c1 + m1 x = c2 + m2 x. The line (0,0)-(2,2) has slope 1 and offset 0,
            // (0,2)-(2,0) has slope -1 and offset 2, so x = 2 / 2 = 1 and y = 1.
            out[0] = (c2 - c1) / (m1 - m2);
            out[1] = c1 + m1 * out[0];
        } else {
            out[0] = p3[0];
            out[1] = c1 + m1 * p3[0];
        }
    } else {
        out[0] = p1[0];
        out[1] = c2 + m2 * p1[0];
    }
}

float PointSegmentDist2(const float* a, const float* b, const float* p, const float* q, int i,
                        int j) {
    const float ui = b[i] - a[i];
    const float uj = b[j] - a[j];
    const float wi = p[i] - a[i];
    const float wj = p[j] - a[j];
    const float uu = ui * ui + uj * uj;
    // A segment of no length is its first point.
    if (uu == 0.0f)
        return wi * wi + wj * wj;
    // Position of p's foot along the segment, 0 at a and 1 at b. With a (0,0), b (4,0) and p
    // (1,3), t = 4 / 16 = 0.25, the foot is (1,0) and the result 9. Outside that range the nearer
    // end decides.
    const float t = (wi * ui + wj * uj) / uu;
    if (t <= 0.0f)
        return wi * wi + wj * wj;
    if (t >= 1.0f) {
        const float bi = p[i] - b[i];
        const float bj = p[j] - b[j];
        return bi * bi + bj * bj;
    }
    if (q != nullptr) {
        // The signs tell the side of the line. Continuing the example, sp = -12, and q at (1,-1)
        // gives sq = 4, so the result is 0. This is reached only when p's foot lies strictly
        // between the ends; q's own foot is not tested.
        const float sp = wi * uj - wj * ui;
        const float sq = (q[i] - a[i]) * uj - (q[j] - a[j]) * ui;
        if ((sp > 0.0f && sq < 0.0f) || (sp < 0.0f && sq > 0.0f))
            return 0.0f;
    }
    const float di = p[i] - (a[i] + t * ui);
    const float dj = p[j] - (a[j] + t * uj);
    return di * di + dj * dj;
}

float EyeFacingCosine(const float* quad, const float* model) {
    float points[4][4];
    for (int k = 0; k < 4; ++k) {
        points[k][0] = quad[3 * k];
        points[k][1] = quad[3 * k + 1];
        points[k][2] = quad[3 * k + 2];
        // A fourth element of 1 makes the model's translation apply to the point.
        points[k][3] = 1.0f;
        VecTransform(points[k], model);
    }
    const float u[3] = {points[2][0] - points[1][0], points[2][1] - points[1][1],
                        points[2][2] - points[1][2]};
    const float v[3] = {points[0][0] - points[1][0], points[0][1] - points[1][1],
                        points[0][2] - points[1][2]};
    float normal[3];
    cross(u, v, normal);
    const float normalLength = length3(normal);
    // Returned in place of a cosine: a near-zero value, which also avoids dividing by a vanishing
    // length.
    if (normalLength <= 1e-6f) {
        std::printf("\n Magnitude of surface vector is zero!");
        return normalLength;
    }
    // The eye is at the origin after the transform, so the second point is also the direction to
    // it. Corners (-1,0,-5), (0,0,-5), (0,1,-5) under an identity model give normal (0,0,1) and a
    // result of -1.
    const float* eye = points[1];
    const float eyeLength = length3(eye);
    if (eyeLength <= 1e-6f) {
        std::printf("\n Magnitude of eye vector is zero!");
        return eyeLength;
    }
    return (normal[0] * eye[0] + normal[1] * eye[1] + normal[2] * eye[2]) /
           (normalLength * eyeLength);
}

void DVec3::SetNaN() {
    x = y = z = NANQ_c::NaN.d;
}

// Only x is looked at, so setting x alone makes the point count as set. A fresh DVec3 is the
// origin and has a value until SetNaN is called.
int DVec3::HasValue() const {
    return std::isnan(x) ? 0 : 1;
}
