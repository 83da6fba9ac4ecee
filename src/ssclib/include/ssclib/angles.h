#pragma once

// Degrees and radians: the one pair of conversions, from the standard library's pi.

#include <numbers>

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
