#pragma once

#include "ssclib/nanq.h"

#include <cstdint>

// A location record of the interpolation: the four source points that
// enclose a query point and their weights. Plain data, copied by value.
struct Enclosure_t {
    // The query point (filled by the grid kind only).
    float x;
    float y;
    float z;
    // The four source points: element indices of the grid's coordinate
    // container, or node indices of the mesh. A variable's values are stored
    // in the same order.
    int32_t ref[4];
    // Their weights, in the order of ref.
    float w[4];

    // The unset record: references 0, weights NaN; x, y, z stay.
    void Clear() {
        for (int n = 0; n < 4; ++n) {
            ref[n] = 0;
            w[n] = NANQ_c::NaN.f;
        }
    }
    // 1 when w[0] is a valid number (not a missing value, compared as a
    // double). Only w[0] is tested.
    int Found() const { return NANQ_c::IsMissing(static_cast<double>(w[0])) ? 0 : 1; }
};
