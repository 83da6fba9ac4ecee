#include "server/tetra_geometry.h"

#include "server/interpolation.h"
#include "server/server_errors.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// How close to 1 the parameter of a crossing may come and still count as
// the segment's end lying on the plane (rounding of points on a face).
constexpr double kOnPlane = 1e-9;

// The weight sum above which a point lies outside its tetrahedron.
constexpr double kOutsideSum = 1.001;

double Dot(const double* n, const DVec3& v) {
    return n[0] * v.x + n[1] * v.y + n[2] * v.z;
}

DVec3 Unset() {
    DVec3 p;
    p.SetNaN();
    return p;
}

double Distance(const DVec3& p, const DVec3& q) {
    return std::sqrt(DistSquared(p, q));
}

} // namespace

DVec3 ToDVec3(float x, float y, float z) {
    DVec3 p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

int InRange(float v, float a, float b) {
    return ((!(v > a) && v >= b) || (v >= a && !(v > b))) ? 1 : 0;
}

double DistSquared(const DVec3& p, const DVec3& q) {
    const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

Plane_t PlaneThrough(const DVec3& p0, const DVec3& p1, const DVec3& p2) {
    const double u[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const double v[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    Plane_t plane;
    plane.n[0] = u[1] * v[2] - u[2] * v[1];
    plane.n[1] = u[2] * v[0] - u[0] * v[2];
    plane.n[2] = u[0] * v[1] - u[1] * v[0];
    plane.d = Dot(plane.n, p1);
    return plane;
}

DVec3 IntersectLinePlane(const DVec3& a, const DVec3& b, const Plane_t& plane, double& t) {
    // A component counts only when it is a number other than zero.
    const bool hasNormal = (plane.n[0] != 0.0 || plane.n[1] != 0.0 || plane.n[2] != 0.0) &&
                           !std::isnan(plane.n[0]) && !std::isnan(plane.n[1]) &&
                           !std::isnan(plane.n[2]);
    if (!hasNormal)
        throw ExcNotAPlane(__FILE__, __LINE__);
    DVec3 direction;
    direction.x = b.x - a.x;
    direction.y = b.y - a.y;
    direction.z = b.z - a.z;
    const double den = Dot(plane.n, direction);
    if (den == 0.0)
        return Unset();
    t = (plane.d - Dot(plane.n, a)) / den;
    DVec3 x;
    x.x = a.x + t * direction.x;
    x.y = a.y + t * direction.y;
    x.z = a.z + t * direction.z;
    return x;
}

int SegmentCrossesPlane(const DVec3& p0, const DVec3& p1, const DVec3& p2, const DVec3& a,
                        const DVec3& b) {
    double t = kNaN;
    const DVec3 x = IntersectLinePlane(a, b, PlaneThrough(p0, p1, p2), t);
    if (!x.HasValue())
        return -1;
    // b on the plane gives t = 1 up to rounding: a point on a face, edge or
    // corner is not beyond it.
    return (t > 0.0 && t < 1.0 - kOnPlane) ? 1 : 0;
}

Tetra_t::Tetra_t(const DVec3& c0, const DVec3& c1, const DVec3& c2, const DVec3& c3)
    : c{c0, c1, c2, c3} {
    centroid.x = (c0.x + c1.x + c2.x + c3.x) * 0.25;
    centroid.y = (c0.y + c1.y + c2.y + c3.y) * 0.25;
    centroid.z = (c0.z + c1.z + c2.z + c3.z) * 0.25;
}

int InTetra(const DVec3& c0, const DVec3& c1, const DVec3& c2, const DVec3& c3, const DVec3& p) {
    // A segment from the centroid parallel to a face plane stays at the
    // centroid's distance from it, on the inner side: only a crossing puts p
    // outside.
    const Tetra_t tetra(c0, c1, c2, c3);
    const DVec3& m = tetra.centroid;
    if (SegmentCrossesPlane(c0, c1, c2, m, p) == 1)
        return 0;
    if (SegmentCrossesPlane(c1, c2, c3, m, p) == 1)
        return 0;
    if (SegmentCrossesPlane(c0, c2, c3, m, p) == 1)
        return 0;
    if (SegmentCrossesPlane(c0, c1, c3, m, p) == 1)
        return 0;
    return 1;
}

void InverseDistanceWeights(const DVec3& c0, const DVec3& c1, const DVec3& c2, const DVec3& c3,
                            const DVec3& q, Enclosure_t& record) {
    const DVec3* corners[4] = {&c0, &c1, &c2, &c3};
    double r[4];
    for (int k = 0; k < 4; ++k) {
        const double distance = Distance(q, *corners[k]);
        r[k] = distance == 0.0 ? static_cast<double>(std::numeric_limits<float>::max())
                               : 1.0 / distance;
    }
    const double sum = r[0] + (r[1] + (r[2] + r[3]));
    for (int k = 0; k < 4; ++k)
        record.w[k] = static_cast<float>(r[k] / sum);
}

void TetraWeights(const Tetra_t& tetra, const DVec3& q, Enclosure_t& record) {
    const DVec3& P0 = tetra.c[0];
    const DVec3& P1 = tetra.c[1];
    const DVec3& P2 = tetra.c[2];
    const DVec3& P3 = tetra.c[3];
    for (float& w : record.w)
        w = 0.0f;

    // E1: where the ray from P0 through q meets the face opposite P0.
    double t = kNaN;
    DVec3 E1 = IntersectLinePlane(P0, q, PlaneThrough(P1, P2, P3), t);
    if (t == 0.0)
        E1 = Unset();
    // E2: where the line from P1 through E1 meets the face opposite P1, on the
    // line through P2 and P3.
    DVec3 E2 = Unset();
    if (E1.HasValue()) {
        t = kNaN;
        E2 = IntersectLinePlane(P1, E1, PlaneThrough(P0, P2, P3), t);
        if (t == 0.0)
            E2 = Unset();
    }

    if (!E1.HasValue() && !E2.HasValue()) {
        InverseDistanceWeights(P0, P1, P2, P3, q, record);
    } else {
        const double p0e1 = Distance(P0, E1);
        const double w0 = Distance(q, E1) / p0e1;
        const double p0q = Distance(P0, q);
        // E1 at P1 (q on the line of the edge P0-P1): there is no line from
        // P1 through E1, and q splits between P0 and P1 alone. Inside the
        // edge w1 = 1 - w0; beyond P1 the sum exceeds 1 and marks q outside.
        const double p1e1 = Distance(P1, E1);
        if (!E2.HasValue() || p1e1 <= 1e-12 * (p0e1 + Distance(P0, P1))) {
            record.w[0] = static_cast<float>(w0);
            record.w[1] = static_cast<float>(p0q / p0e1);
        } else {
            const double p1e2 = Distance(P1, E2);
            const double p2p3 = Distance(P2, P3);
            record.w[0] = static_cast<float>(w0);
            record.w[1] = static_cast<float>(p0q * Distance(E1, E2) / (p0e1 * p1e2));
            record.w[2] = static_cast<float>(p0q * p1e1 * Distance(P3, E2) / (p0e1 * p1e2 * p2p3));
            record.w[3] = static_cast<float>(p0q * p1e1 * Distance(P2, E2) / (p0e1 * p1e2 * p2p3));
        }
    }

    const float sum = record.w[3] + record.w[1] + record.w[2] + record.w[0];
    if (sum > kOutsideSum)
        record.Clear();
}
