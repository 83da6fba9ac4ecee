#pragma once

// Geometry of the graphics server's drawing code.  A matrix is 16 floats, row
// major, used with row vectors: a point transforms as v' = v x M and the
// translation sits in elements 12, 13 and 14.  Points are 3 floats, vectors for
// VecTransform 4 floats, planes 4 floats {nx, ny, nz, d} with d = n . p.

void MatIdentity(float* m);
void MatCopy(float* dst, const float* src);
// m := m + r, element by element.
void MatAdd(float* m, const float* r);
// m := m x r.
void MatMultiply(float* m, const float* r);
// v := v x m for a 4-element vector.
void VecTransform(float* v, const float* m);
// m := m x R for a rotation about one axis by angle radians.
void MatRotateX(float angle, float* m);
void MatRotateY(float angle, float* m);
void MatRotateZ(float angle, float* m);
// Adds dx, dy, dz to the translation of m.
void MatTranslate(float dx, float dy, float dz, float* m);
void MatGetTranslation(const float* m, float* x, float* y, float* z);
// Determinant of a 4x4 matrix given row by row, by cofactor expansion along the
// first row with each minor rounded to single precision.
float MatDeterminant(const float* m);
// Print to standard output, each element with "%f ".
void MatPrint(const float* m);
void VecPrint(const float* v);

// The plane through three points: unit normal of (p1 - p0) x (p2 - p0), all zero
// when the points are collinear, and d = n . p1.
void PlaneFromPoints(const float* p0, const float* p1, const float* p2, float* plane);
// The plane of a triangle of 9 floats, its normal components rounded to the
// nearest integer.
void PlaneFromTriangle(const float* tri, float* plane);

// Barycentric test in x-y: 1 when p lies inside or on the triangle abc, else 0;
// the weights of a, b and c are returned either way.
int PointInTriangle2D(const float* p, const float* a, const float* b, const float* c, float* wa,
                      float* wb, float* wc);
// Barycentric test in 3-D for the tetrahedron abcd.
int PointInTetrahedron(const float* p, const float* a, const float* b, const float* c,
                       const float* d, float* wa, float* wb, float* wc, float* wd);
// What LineIntersect2D writes for both coordinates when the lines have no
// point in common it can find: the largest float.
inline constexpr float kNoIntersection = 3.4028235e38f;
// Intersection in x-y of the line p1-p2 with the line p3-p4, written to out[0]
// and out[1]; two vertical lines give kNoIntersection for both.
void LineIntersect2D(float* out, const float* p1, const float* p2, const float* p3,
                     const float* p4);
// Squared distance from p to the segment a-b in the plane of coordinates i and
// j.  With q given, p and q strictly on opposite sides of the line give 0.
float PointSegmentDist2(const float* a, const float* b, const float* p, const float* q, int i,
                        int j);
// How squarely a quad of four points faces the eye once its points are taken
// through the model matrix: the cosine between its normal and the direction
// from the eye to its second point.
float EyeFacingCosine(const float* quad, const float* model);

// A 3-D point of doubles; unset while its coordinates are NaN.
struct DVec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    void SetNaN();
    // 1 unless x is NaN; an infinity counts as a value.
    int HasValue() const;
};
