#pragma once

#include "picture/geometry.h"

// The geometry shared by the two interpolator kinds: the range test, the
// segment-against-plane test, the line-plane intersection, the tetrahedron
// with its centroid, the point-in-tetrahedron test and the weights of a point
// in a tetrahedron. Everything is computed in doubles; planes are built from
// the corner points with their normal left unscaled (every test here only
// needs its direction and the ratio of two dot products).

struct Enclosure_t;

// A point from three floats, and back.
DVec3 ToDVec3(float x, float y, float z);
inline DVec3 ToDVec3(const float* xyz) {
    return ToDVec3(xyz[0], xyz[1], xyz[2]);
}

// 1 when v lies between a and b, both ends included, in either order; 0
// otherwise (also for a NaN v). Compared as floats.
int InRange(float v, float a, float b);

// (p.x - q.x)^2 + (p.y - q.y)^2 + (p.z - q.z)^2.
double DistSquared(const DVec3& p, const DVec3& q);

// The plane through three points: normal (p1 - p0) x (p2 - p0), not scaled,
// and d = normal . p1. The normal is all zero for collinear points.
struct Plane_t {
    double n[3];
    double d;
};
Plane_t PlaneThrough(const DVec3& p0, const DVec3& p1, const DVec3& p2);

// Where the line through a and b meets the plane: a + t (b - a) with t
// written out. A plane without a normal (no component a nonzero number)
// raises ExcNotAPlane. A line parallel to the plane gives the unset point and
// leaves t as it was.
DVec3 IntersectLinePlane(const DVec3& a, const DVec3& b, const Plane_t& plane, double& t);

// Whether the plane through p0, p1, p2 lies strictly between a and b: 1 when
// it does (0 < t < 1, b on the plane within rounding counting as t = 1), 0
// when it does not, -1 when the line a-b does not meet it. ExcNotAPlane for
// collinear p0, p1, p2.
int SegmentCrossesPlane(const DVec3& p0, const DVec3& p1, const DVec3& p2, const DVec3& a,
                        const DVec3& b);

// Four corners, in the order of a location record's references and weights,
// and their centroid.
struct Tetra_t {
    Tetra_t() = default;
    Tetra_t(const DVec3& c0, const DVec3& c1, const DVec3& c2, const DVec3& c3);

    DVec3 c[4];
    DVec3 centroid;
};

// 1 when p lies inside the tetrahedron or on its boundary: the segment from
// the centroid to p crosses none of the four face planes. A segment parallel
// to a face plane never reaches it: p lies on the inner side of that face.
int InTetra(const DVec3& c0, const DVec3& c1, const DVec3& c2, const DVec3& c3, const DVec3& p);
inline int InTetra(const Tetra_t& tetra, const DVec3& p) {
    return InTetra(tetra.c[0], tetra.c[1], tetra.c[2], tetra.c[3], p);
}

// Fills record.w with the weights of q in the tetrahedron (the caller has set
// record.ref). Inside the tetrahedron they are q's barycentric coordinates;
// a point outside it (weights summing to more than 1.001) gets the cleared
// record. q at a corner other than the last three falls back to inverse
// distance weights; q on the edge from corner 0 to corner 1 weights those two
// corners only.
void TetraWeights(const Tetra_t& tetra, const DVec3& q, Enclosure_t& record);

// Weights 1 / distance, normalised to sum 1; a corner at q weighs the largest
// float before normalising.
void InverseDistanceWeights(const DVec3& c0, const DVec3& c1, const DVec3& c2, const DVec3& c3,
                            const DVec3& q, Enclosure_t& record);
