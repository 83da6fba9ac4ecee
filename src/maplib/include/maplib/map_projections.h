#pragma once

// Inverse map projections of the map readers: grid coordinates in metres (or
// kilometres for the French Lambert grid) to longitude and latitude in
// radians. Each is built once with its constants and then only evaluated.

// Transverse Mercator inverse of one UTM zone on the ellipsoid a = 6378137 m,
// e^2 = kMapEllipsoidEccentricitySquared (scale 0.9996, false easting
// 500000 m), with the footpoint-latitude series.
class UtmInverse_c {
public:
    explicit UtmInverse_c(int zone);

    // Northing and easting in metres to (longitude, latitude); (0, 0) when
    // the point lies too far from the central meridian or beyond the poles'
    // reach of the series.
    void Inverse(double northing, double easting, double& lon, double& lat) const;

private:
    double lon0_;
};

// Albers equal-area conic inverse with fixed constants (n, C, rho0, lambda0)
// on the ellipsoid a = 6378137 m, e^2 = kMapEllipsoidEccentricitySquared.
class AlbersInverse_c {
public:
    AlbersInverse_c() = default;

    // x, y in metres to (longitude, latitude); (0, 0) when the point lies
    // outside the projection's range.
    void Inverse(double x, double y, double& lon, double& lat) const;
};

// Lambert conformal conic inverse on the ellipsoid a = 6378137 m,
// e^2 = kLambertMapEccentricitySquared. The default parallels are 33 and 45 degrees;
// the French line format (kind 5) has its own parallels, origin and a
// kilometre grid with false easting 600 km and false northing 2200 km.
class LambertInverse_c {
public:
    // The constants for a map-file kind.
    explicit LambertInverse_c(int mapKind);

    // Grid x, y (kilometres for kind 5, metres otherwise) to (longitude,
    // latitude).
    void Inverse(double x, double y, double& lon, double& lat) const;

private:
    bool kilometres_ = false;
    double n_ = 0.0;
    double f_ = 0.0;
    double rho0_ = 0.0;
    double lon0_ = 0.0;
};
