#pragma once

// Map projections between latitude/longitude and projection-plane coordinates
// on a sphere of the Earth's mean radius (kEarthMeanRadius).
//
// The projection is one process-wide state: a setting (SetMapProjection)
// stays in force for every conversion until the next setting.  The state is
// not guarded; set and convert on one thread.  Every step prints its
// diagnostics on the standard output.
//
// Projection codes: 0 none (plate carree in metres), 1 polar stereographic,
// 2 Lambert conformal, 3 Mercator, 4 latitude/longitude (the identity).  A
// negative code selects the southern hemisphere of codes 1 and 2.  The plane's
// origin is the pole (codes 1 and 2), the equator at the reference longitude
// (code 3) or the equator at longitude 0 (code 4); along the reference
// meridian Y grows towards the North Pole.

#include "ssclib/angles.h"
#include "ssclib/earth_models.h"

#include <cstdint>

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
// into X and Y in metres (degrees for code 4).  1, or -1 when no supported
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
