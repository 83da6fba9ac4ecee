/*
 * Turns plane map coordinates back into longitude and latitude in radians, for the transverse
 * Mercator, Albers and Lambert projections. The first needs a zone and the Lambert one a map kind,
 * from which their constructors derive what Inverse uses; Albers works from fixed constants. Each
 * Inverse is const and hands its results back through lon and lat. Note the argument order: the
 * transverse Mercator takes the northing first, the other two take x first. Input outside the
 * range of the transverse Mercator or Albers gives 0, 0 with no other sign of failure.
 */
#include "maplib/map_projections.h"
#include "maplib/dlgmap.h"
#include "ssclib/angles.h"
#include "ssclib/earth_models.h"

#include <cmath>
#include <cstdlib>

namespace {

// ---- Transverse Mercator ----
constexpr double kUtmScale = 0.9996;
constexpr double kUtmFalseEasting = 500000.0;

// ---- Albers ----
constexpr double kAlbersN = 0.6029027691;
// These belong together with kAlbersN as one cone and cannot be changed singly. The radius is in
// metres like the semi-major axis, and the longitude is 6 degrees in radians.
constexpr double kAlbersC = 1.34918203;
constexpr double kAlbersRho0 = 9928937.006;
constexpr double kAlbersLon0 = 0.10471975511965977;
// The size of q at a pole, a little under the 2 that a sphere would have.
constexpr double kAlbersQLimit = 1.995531085;

// ---- Lambert ----
double LambertT(double phi, double e) {
    // Runs from 1 at the equator down to 0 at the north pole. Inverse of the Lambert class undoes
    // this function by iteration.
    const double s = e * std::sin(phi);
    return std::tan(std::numbers::pi / 4.0 - phi / 2.0) / std::pow((1.0 - s) / (1.0 + s), e / 2.0);
}

// The radius of the parallel at phi as a fraction of the semi-major axis: 1 at the equator, 0 at a
// pole.
double LambertM(double phi, double e2) {
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1.0 - e2 * s * s);
}

} // namespace

// The central meridian of the zone; the sign is ignored, so 31 and -31 both give 186 - 183 = 3
// degrees.
UtmInverse_c::UtmInverse_c(int zone) : lon0_((6.0 * std::abs(zone) - 183.0) * kRadiansPerDegree) {}

void UtmInverse_c::Inverse(double northing, double easting, double& lon, double& lat) const {
    lon = 0.0;
    lat = 0.0;
    const double a = kWgs84SemiMajorAxis;
    const double e2 = kMapEllipsoidEccentricitySquared;
    // Refuses eastings more than about 1275 km from the central meridian, where the series in d is
    // no longer good.
    if (std::fabs(kUtmFalseEasting - easting) * 1e-6 / kUtmScale > 2e-7 * a)
        return;
    const double ep2 = e2 / (1.0 - e2);
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double m = northing / kUtmScale;
    const double mu = m / (a * (1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0));
    // 1.47 radians is about 84 degrees; nearer the pole tanPhi grows and the division by cosPhi
    // breaks down. Written as a negation so that a NaN is refused too.
    if (!(std::fabs(mu) <= 1.47))
        return;
    const double root = std::sqrt(1.0 - e2);
    const double e1 = (1.0 - root) / (1.0 + root);
    const double e1s = e1 * e1;
    // The latitude on the central meridian with the same arc length from the equator. The terms in
    // d below correct it for the distance east or west; at easting 500000 d is 0 and the result is
    // phi1 and lon0_.
    const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * e1 * e1s / 32.0) * std::sin(2.0 * mu) +
                        (21.0 * e1s / 16.0 - 55.0 * e1s * e1s / 32.0) * std::sin(4.0 * mu) +
                        (151.0 * e1 * e1s / 96.0) * std::sin(6.0 * mu) +
                        (1097.0 * e1s * e1s / 512.0) * std::sin(8.0 * mu);
    const double sinPhi = std::sin(phi1);
    const double cosPhi = std::cos(phi1);
    const double tanPhi = std::tan(phi1);
    const double c1 = ep2 * cosPhi * cosPhi;
    const double t1 = tanPhi * tanPhi;
    const double w = 1.0 - e2 * sinPhi * sinPhi;
    const double n1 = a / std::sqrt(w);
    const double r1 = a * (1.0 - e2) / (w * std::sqrt(w));
    const double d = (easting - kUtmFalseEasting) / (n1 * kUtmScale);
    const double d2 = d * d;
    const double d4 = d2 * d2;
    lat = phi1 -
          (n1 * tanPhi / r1) *
              (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * ep2) * d4 / 24.0 +
               (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * ep2 - 3.0 * c1 * c1) * d4 *
                   d2 / 720.0);
    lon = lon0_ + (d - (1.0 + 2.0 * t1 + c1) * d2 * d / 6.0 +
                   (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * ep2 + 24.0 * t1 * t1) * d4 *
                       d / 120.0) /
                      cosPhi;
}

void AlbersInverse_c::Inverse(double x, double y, double& lon, double& lat) const {
    lon = 0.0;
    lat = 0.0;
    const double a = kWgs84SemiMajorAxis;
    const double n = kAlbersN;
    const double dy = kAlbersRho0 - y;
    const double rho = std::sqrt(x * x + dy * dy);
    // rho is the distance from the apex of the cone, and q follows from it. For x = 0 and y = 0, q
    // is about 0.777, so the iteration starts near 22.9 degrees.
    const double q = (kAlbersC - rho * rho * n * n / (a * a)) / n;
    // The negated test catches a NaN, which the second comparison would let through.
    if (!(std::fabs(q) <= 2.0) || std::fabs(q) > kAlbersQLimit)
        return;
    const double theta = std::atan2(x, dy);
    lon = theta / n + kAlbersLon0;
    // At a pole the cosine is 0 and the step below would divide by it, so the latitude is set
    // directly.
    if (std::fabs(q) == kAlbersQLimit) {
        lat = q > 0 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0;
        return;
    }
    const double e2 = kMapEllipsoidEccentricitySquared;
    const double e = std::sqrt(e2);
    double phi = std::asin(q / 2.0);
    // Newton steps from the latitude a sphere would have. They stop once a step is under about
    // 3e-5 radians, or on a NaN, for which the comparison is false.
    for (int step = 0; step < 100; ++step) {
        const double s = std::sin(phi);
        const double c = std::cos(phi);
        const double w = 1.0 - e2 * s * s;
        const double delta =
            w * w / (2.0 * c) *
            (q / (1.0 - e2) - s / w + 1.0 / (2.0 * e) * std::log((1.0 - e * s) / (1.0 + e * s)));
        phi += delta;
        if (!(delta * delta > 1e-9))
            break;
    }
    lat = phi;
}

// Derives the cone from two standard parallels and an origin. The order matters: f_ needs n_, and
// rho0_ needs both. The French kind also switches Inverse to kilometre input.
LambertInverse_c::LambertInverse_c(int mapKind) {
    const double e2 = kLambertMapEccentricitySquared;
    const double e = std::sqrt(e2);
    double phi1 = 33.0 * kRadiansPerDegree;
    double phi2 = 45.0 * kRadiansPerDegree;
    double phi0 = 33.0 * kRadiansPerDegree;
    lon0_ = -2.2893832478041785;
    if (mapKind == MapFrenchAscii) {
        phi1 = 50.0 * kRadiansPerDegree;
        phi2 = 60.0 * kRadiansPerDegree;
        phi0 = 0.8168337105331505;
        lon0_ = 0.0406698269523604;
        kilometres_ = true;
    }
    const double m1 = LambertM(phi1, e2);
    const double t1 = LambertT(phi1, e);
    // With equal parallels the quotient below would be 0 / 0; the cone then touches at one
    // parallel and n_ is its sine.
    if (phi1 == phi2)
        n_ = std::sin(phi1);
    else
        n_ = (std::log(m1) - std::log(LambertM(phi2, e2))) /
             (std::log(t1) - std::log(LambertT(phi2, e)));
    f_ = m1 / (n_ * std::pow(t1, n_));
    rho0_ = kWgs84SemiMajorAxis * f_ * std::pow(LambertT(phi0, e), n_);
}

void LambertInverse_c::Inverse(double x, double y, double& lon, double& lat) const {
    if (kilometres_) {
        // Removes the grid's false origin and goes to metres. The pair (600, 2200) becomes (0, 0),
        // so rho equals rho0_ and the result is the origin itself, lon0_ and phi0.
        x = (x - 600.0) * 1000.0;
        y = (y - 2200.0) * 1000.0;
    }
    const double e = std::sqrt(kLambertMapEccentricitySquared);
    const double dy = rho0_ - y;
    double rho = std::sqrt(x * x + dy * dy);
    // With a negative n_, f_ is negative as well; matching the sign keeps the base of the power
    // positive.
    if (n_ < 0.0)
        rho = -rho;
    const double t = std::pow(rho / (kWgs84SemiMajorAxis * f_), 1.0 / n_);
    const double theta = std::atan(x / dy);
    lon = theta / n_ + lon0_;
    double phi = std::numbers::pi / 2.0 - 2.0 * std::atan(t);
    // The first phi ignores the flattening; each pass puts the last latitude into the correction.
    // The loop stops at changes of 1e-8 radians, about 6 cm on the ground, or on a NaN.
    for (int step = 0; step < 100; ++step) {
        const double s = e * std::sin(phi);
        const double next =
            std::numbers::pi / 2.0 - 2.0 * std::atan(t * std::pow((1.0 - s) / (1.0 + s), e / 2.0));
        const double change = next - phi;
        phi = next;
        if (!(std::fabs(change) > 1e-8))
            break;
    }
    lat = phi;
}
