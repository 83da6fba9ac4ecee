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
// inverse projections (each reader keeps its map's own eccentricity).
inline constexpr double kWgs84SemiMajorAxis = 6378137.0;

// The quarter meridian by the definition of the metre, and the radians a metre
// along it spans, and the metres of a radian.
inline constexpr double kMetreDefinitionQuadrant = 1e7;
inline constexpr double kRadiansPerQuadrantMetre = kPi / 2 / kMetreDefinitionQuadrant;
inline constexpr double kQuadrantMetresPerRadian = kMetreDefinitionQuadrant / (kPi / 2);
