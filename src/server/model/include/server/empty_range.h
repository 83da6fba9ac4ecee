#pragma once

// The range of no values: its maximum is the lowest float and its minimum the largest, so that the
// first value taken in (by max and min) becomes both of its ends. A range whose maximum is still
// below its minimum took nothing.

#include <limits>

inline constexpr float kEmptyRangeMaximum = std::numeric_limits<float>::lowest();
inline constexpr float kEmptyRangeMinimum = std::numeric_limits<float>::max();
