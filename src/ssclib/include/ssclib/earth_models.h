#pragma once

// The three figures of the Earth the system computes with, in metres.  They
// differ because each belongs to a computation that is defined on its own
// figure, and each keeps the numbers of that definition:
// - the data library's map projections (polar stereographic, Lambert
//   conformal, Mercator) take the Earth as a sphere of the mean radius;
// - the background-map readers invert the projections their maps were made
//   in (UTM, Albers, Lambert) on an ellipsoid of the WGS-84 semi-major axis;
// - data given in metres east and north of a geographic origin is put on the
//   globe by the metre's own definition, a quarter meridian (pole to equator)
//   of exactly 1e7 m, so that a metre is (pi / 2) / 1e7 radians along it.
// Using one figure in all three would move every point they place.

#include "ssclib/angles.h"

// The radius of the sphere of the data library's map projections.
inline constexpr double kEarthMeanRadius = 6.371e6;

// The semi-major axis of the WGS-84 ellipsoid, for the background maps'
// inverse projections.
inline constexpr double kWgs84SemiMajorAxis = 6378137.0;

// The squared eccentricities of the background maps' ellipsoids on that axis.
// The UTM and Albers maps were made on an eccentricity of 0.08181921805 (whose
// square this is to ten digits); the Lambert maps on a flattening of
// 1/298.257, WGS-84's to three decimals.  Neither is WGS-84's own
// (0.00669437999014): each keeps the figure its maps' grids were computed on.
inline constexpr double kMapEllipsoidEccentricitySquared = 0.0066943844420426415;
inline constexpr double kLambertMapFlattening = 1.0 / 298.257;
inline constexpr double kLambertMapEccentricitySquared =
    2.0 * kLambertMapFlattening - kLambertMapFlattening * kLambertMapFlattening;

// The quarter meridian by the definition of the metre, and the radians a metre
// along it spans, and the metres of a radian.
inline constexpr double kMetreDefinitionQuadrant = 1e7;
inline constexpr double kRadiansPerQuadrantMetre = kPi / 2 / kMetreDefinitionQuadrant;
inline constexpr double kQuadrantMetresPerRadian = kMetreDefinitionQuadrant / (kPi / 2);
