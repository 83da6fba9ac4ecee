#pragma once

// Values the server makes from several data values by weights: a point of a slice between two
// levels, a point inside a cell or a triangle, the mean of a triangle's corners, a column between
// two others. Such a value is missing (NaN) when any value it draws on with a weight other than
// zero is missing: mixed into the sum, a missing value (the fill value 9.96921e36 or any value at
// or beyond the limit of valid data) gives a number that is neither missing nor the data's, and
// would be drawn and read as a value. A value of weight zero takes no part, so a point on a whole
// level keeps its value beside a missing level.

#include "ssclib/nanq.h"

#include <cstdint>
#include <initializer_list>

// Whether a value, drawn on with this weight, makes the result missing.
inline bool WeighsInMissing(float value, float weight) {
    return weight != 0.0f && NANQ_c::IsMissing(value);
}

// A result as the server keeps it: NaN unless it is a valid value once rounded to float.
template <class Real> float MadeValue(Real result) {
    const float value = static_cast<float>(result);
    return NANQ_c::IsMissing(static_cast<double>(value)) ? NANQ_c::NaN.f : value;
}

// The value the fraction r of the way from low to high: low + r (high - low), low itself at
// r = 0 and high itself at r = 1.
inline float ValueBetween(float low, float high, float r) {
    if (WeighsInMissing(low, 1.0f - r) || WeighsInMissing(high, r))
        return NANQ_c::NaN.f;
    if (r == 0.0f)
        return low;
    if (r == 1.0f)
        return high;
    return MadeValue(low + r * (high - low));
}

// ValueBetween over a row of values, the same values bit for bit: out[i * outStride] is
// ValueBetween(low[i * inStride], high[i * inStride], r) for each i below count. The row is
// blended without branches and the points where a value of some weight is missing are masked
// after, so that rows of stride 1 run in vector steps; out may not overlap low or high.
void ValuesBetween(const float* low, const float* high, int64_t inStride, float r, float* out,
                   int64_t outStride, int64_t count);

// One value and its weight.
struct WeightedTerm {
    float value;
    float weight;
};

// The sum of the values times their weights.
inline float WeightedValue(std::initializer_list<WeightedTerm> terms) {
    double sum = 0.0;
    for (const WeightedTerm& term : terms) {
        if (WeighsInMissing(term.value, term.weight))
            return NANQ_c::NaN.f;
        if (term.weight != 0.0f)
            sum += static_cast<double>(term.value) * term.weight;
    }
    return MadeValue(sum);
}

// The mean of values of equal weight.
inline float MeanValue(std::initializer_list<float> values) {
    double sum = 0.0;
    for (float value : values) {
        if (NANQ_c::IsMissing(value))
            return NANQ_c::NaN.f;
        sum += value;
    }
    return values.size() == 0 ? NANQ_c::NaN.f : MadeValue(sum / static_cast<double>(values.size()));
}
