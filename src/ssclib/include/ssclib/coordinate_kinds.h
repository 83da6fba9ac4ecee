#pragma once

// The kinds of coordinate system that place points, by the numbers every part of the system
// exchanges: a scheme keeps its kind as one of them, the data library's C interface takes and
// gives them, and the initial settings of a configuration carry one over the link.

#include <cstdint>

enum CoordinateKind : int32_t {
    // None stated (initial settings only): the bounds given decide.
    kCoordinatesUnstated = 0,
    // "Standard Cartesian": x, y and z in the scheme's units.
    kCoordinatesCartesian = 1,
    // "Global Spherical": x and y in degrees of longitude and latitude, z in metres.
    kCoordinatesSpherical = 2,
    // "Registered Cartesian" and "Anchored Cartesian": metres east, north and up of a base whose
    // x and y are its longitude and latitude in degrees.
    kCoordinatesRegistered = 4,
    // What a scheme's stored system text names, when it is not one of the kinds above: an
    // anchored system, or a text that names no system.
    kCoordinatesNamedAnchored = 8,
    kCoordinatesNamedOther = 10,
};
