#pragma once

// A number cut to a whole int for messages and colour steps: NaN gives 0, and a number beyond
// the int range the nearest end of it.

#include <cmath>
#include <cstdint>

inline int SaturatingInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int>(value);
}
