#pragma once

// Map projections between latitude/longitude and projection-plane coordinates
// on a sphere of the Earth's mean radius (kEarthMeanRadius).
//
// Each thread has a projection of its own: a setting (SetMapProjection) stays
// in force for the conversions that thread makes until it sets another, and
// another thread's settings never reach it.  Every step prints its
// diagnostics on the standard output.
//
// The projection codes are TXMapProjectionCode's.  A negative code selects the
// southern hemisphere of the polar stereographic and Lambert projections.  The
// plane's origin is the pole (polar stereographic and Lambert), the equator at
// the reference longitude (Mercator) or the equator at longitude 0
// (latitude/longitude); along the reference meridian Y grows towards the North
// Pole.

#include "ssclib/angles.h"
#include "ssclib/earth_models.h"

#include <cstdint>

// The projection codes, as the C interface takes them and the GRIB grids and
// data files give them.
enum TXMapProjectionCode : int {
    TXProjectionNone = 0, // none: plate carree in metres
    TXPolarStereographic = 1,
    TXLambertConformal = 2,
    TXMercator = 3,
    TXLatitudeLongitude = 4, // latitude/longitude in degrees: the identity
};

// Degrees to radians and radians to degrees, at single precision.
inline constexpr float DTR = static_cast<float>(kRadiansPerDegree);
inline constexpr float RTD = static_cast<float>(kDegreesPerRadian);

// Sets the projection: code (negative for the southern hemisphere), scale
// factor, the true latitudes in degrees (the second one is read only for
// Lambert conformal) and the reference longitude, whose meridian maps onto
// X = 0.  1, or -1 for an invalid setting; after a failure the new code and
// hemisphere stay in force with partly computed constants.
int SetMapProjection(int iproj, float scale, const float* trueLatitudes, float rota);
int cSetMapProj(int iproj, float scale, const float* trueLatitudes, float rota);

// Projects nx * ny points given by their latitudes and longitudes in degrees
// into X and Y in metres (degrees for TXLatitudeLongitude).  1, or -1 when no supported
// projection is set.
int LatLonToXY(int32_t nx, int32_t ny, const float* lat, const float* lon, float* x, float* y);
int cLatLontoXY(int32_t nx, int32_t ny, const float* lat, const float* lon, float* x, float* y);

// Inverse projection of the rectangular grid spanned by the X axis values
// x[0..nx-1] and the Y axis values y[0..ny-1]: point (i, j) goes to element
// j * nx + i of lat and lon (the nx points of row 0 first).  Latitudes are
// limited to [-90, 90]; longitudes are brought into [-180, 180].  1, or -1
// when no supported projection is set.
int XYToLatLon(int32_t nx, int32_t ny, const float* x, const float* y, float* lat, float* lon);
int cXYToLatLong(int32_t nx, int32_t ny, const float* x, const float* y, float* lat, float* lon);
