// The rows of values between two levels. Built without trapping floating-point compares (see
// CMakeLists.txt), so that the tests for missing values become vector compares and selects.

#include "server/blended_values.h"

#include "ssclib/nanq.h"

namespace {

// ValueBetween where both values weigh in (r neither 0 nor 1): the blend, missing where either
// value or the blend itself is.
inline float BothWeighIn(float low, float high, float r) {
    const float value = low + r * (high - low);
    // Each test taken whole, not cut short, so that the loop has no branch.
    const int missing = int{NANQ_c::IsMissing(low)} | int{NANQ_c::IsMissing(high)} |
                        int{NANQ_c::IsMissing(value)};
    return missing != 0 ? NANQ_c::NaN.f : value;
}

// ValueBetween where one value has all the weight (r 0 or 1): that value, unless missing.
inline float Whole(float value) {
    return NANQ_c::IsMissing(value) ? NANQ_c::NaN.f : value;
}

template <class Blend>
void Row(const float* __restrict low, const float* __restrict high, int64_t inStride,
         float* __restrict out, int64_t outStride, int64_t count, Blend blend) {
    if (inStride == 1 && outStride == 1) {
        for (int64_t i = 0; i < count; ++i)
            out[i] = blend(low[i], high[i]);
        return;
    }
    for (int64_t i = 0; i < count; ++i)
        out[i * outStride] = blend(low[i * inStride], high[i * inStride]);
}

} // namespace

void ValuesBetween(const float* low, const float* high, int64_t inStride, float r, float* out,
                   int64_t outStride, int64_t count) {
    // The weights' tests of ValueBetween, made once for the row: low weighs 1 - r, high r.
    if (r == 0.0f)
        Row(low, high, inStride, out, outStride, count, [](float l, float) { return Whole(l); });
    else if (r == 1.0f)
        Row(low, high, inStride, out, outStride, count, [](float, float h) { return Whole(h); });
    else
        Row(low, high, inStride, out, outStride, count,
            [r](float l, float h) { return BothWeighIn(l, h, r); });
}
