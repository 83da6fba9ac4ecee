#pragma once

// The size a coordinate may have for the pictures to place it: a scheme's base,
// one of its location extremes or a point's location at or beyond this size (or
// NaN, or an infinity) is no coordinate.  The pictures turn coordinates into
// single-precision numbers and measure lengths, distances and normals from them
// by squaring: a float holds squares up to about 3.4e38, so a coordinate must
// stay below the square root of that, 2^64 (about 1.84e19).  The fill value of
// the float type, which marks a missing coordinate, lies far beyond it.
inline constexpr double TXCoordinateLimit = 18446744073709551616.0;

// Whether a number is a coordinate the pictures can place: finite and below the
// limit in size.
inline constexpr bool TXIsPlaceableCoordinate(double value) {
    return value > -TXCoordinateLimit && value < TXCoordinateLimit;
}
