#pragma once

// Degrees and radians: the one pair of conversions, and the pi they are made from.

// The double nearest pi, the standard library's std::numbers::pi, written out: a program that
// includes the installed headers may be built as C++17, which has no <numbers>.
inline constexpr double kPi = 3.141592653589793238462643383279502884;

inline constexpr double kRadiansPerDegree = kPi / 180.0;
inline constexpr double kDegreesPerRadian = 180.0 / kPi;
