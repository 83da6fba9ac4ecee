// The rows of values between two levels. The tests for missing values compare the values'
// magnitudes (their bits without the sign) and NaN is put in by a mask, so that a row of stride 1
// runs in vector steps without branches; the file is built without trapping floating-point
// compares as well (see CMakeLists.txt).

#include "server/blended_values.h"

#include "ssclib/nanq.h"

#include <cstdint>

namespace {

constexpr uint32_t kMagnitudeBits = 0x7FFFFFFF;
constexpr uint32_t kNaNBits = ssBitCast<uint32_t>(NANQ_c::NaN.f);

// All bits set where IsMissing(value), none elsewhere: a value lies in the band of valid data
// when its magnitude does, and a NaN's magnitude is a NaN, which compares with nothing. One AND
// and one compare a value.
constexpr uint32_t MissingMask(float value) {
    const float magnitude = ssBitCast<float>(ssBitCast<uint32_t>(value) & kMagnitudeBits);
    return !(magnitude <= NANQ_c::ValidLimitFloat) ? ~uint32_t{0} : 0;
}
static_assert(MissingMask(NANQ_c::ValidLimitFloat) == 0 &&
              MissingMask(-NANQ_c::ValidLimitFloat) == 0 && MissingMask(-0.0f) == 0);
static_assert(MissingMask(NANQ_c::NaN.f) != 0 && MissingMask(NANQ_c::PINF.f) != 0 &&
              MissingMask(NANQ_c::MINF.f) != 0 && MissingMask(NANQ_c::Fill.f) != 0 &&
              MissingMask(-NANQ_c::Fill.f) != 0);

// The value where the mask is clear, NaN where it is set.
inline float Masked(float value, uint32_t missing) {
    return ssBitCast<float>((ssBitCast<uint32_t>(value) & ~missing) | (kNaNBits & missing));
}

// ValueBetween where one value has all the weight (r 0 or 1): that value, unless missing.
inline float Whole(float value) {
    return Masked(value, MissingMask(value));
}

// ValueBetween where both values weigh in and 0 < r < 1: the blend, missing where either value
// is. The blend of two valid values lies between them once rounded, so it is valid and needs no
// test of its own. Say low <= high, d is high - low rounded and p is r d rounded. If d is exact,
// p <= d = high - low. If not, d is a normal float and r <= 1 - 2^-24 takes r d at least d 2^-24
// below d, more than half the gap to the float before d: p is at most that float, which lies
// below high - low. So low <= low + p <= high, and its rounding too, low and high being floats.
// Likewise when high < low.
inline float BothWeighIn(float low, float high, float r) {
    const float value = low + r * (high - low);
    return Masked(value, MissingMask(low) | MissingMask(high));
}

// ValueBetween for any other r (below 0, above 1, NaN): the blend may leave the band of valid
// values, so it is tested as well.
inline float Beyond(float low, float high, float r) {
    const float value = low + r * (high - low);
    return Masked(value, MissingMask(low) | MissingMask(high) | MissingMask(value));
}

template <class Blend>
[[gnu::always_inline]] inline void Row(const float* __restrict low, const float* __restrict high,
                                       int64_t inStride, float* __restrict out, int64_t outStride,
                                       int64_t count, Blend blend) {
    if (inStride == 1 && outStride == 1) {
        for (int64_t i = 0; i < count; ++i)
            out[i] = blend(low[i], high[i]);
        return;
    }
    for (int64_t i = 0; i < count; ++i)
        out[i * outStride] = blend(low[i * inStride], high[i * inStride]);
}

// The rows of ValuesBetween, made in each instruction set it is built for below.
[[gnu::always_inline]] inline void Rows(const float* low, const float* high, int64_t inStride,
                                        float r, float* out, int64_t outStride, int64_t count) {
    // The weights' tests of ValueBetween, made once for the row: low weighs 1 - r, high r.
    if (r == 0.0f)
        Row(low, high, inStride, out, outStride, count, [](float l, float) { return Whole(l); });
    else if (r == 1.0f)
        Row(low, high, inStride, out, outStride, count, [](float, float h) { return Whole(h); });
    else if (r > 0.0f && r < 1.0f)
        Row(low, high, inStride, out, outStride, count,
            [r](float l, float h) { return BothWeighIn(l, h, r); });
    else
        Row(low, high, inStride, out, outStride, count,
            [r](float l, float h) { return Beyond(l, h, r); });
}

#if defined(__x86_64__)
// Rows of stride 1 on processors with AVX2 run eight values a step instead of four. The same
// operations in the same order, without fused multiply-adds, so the values are the same bits.
[[gnu::target("avx2")]] void WideRows(const float* low, const float* high, float r, float* out,
                                      int64_t count) {
    Rows(low, high, 1, r, out, 1, count);
}
#endif

} // namespace

void ValuesBetween(const float* low, const float* high, int64_t inStride, float r, float* out,
                   int64_t outStride, int64_t count) {
#if defined(__x86_64__)
    if (inStride == 1 && outStride == 1 && __builtin_cpu_supports("avx2")) {
        WideRows(low, high, r, out, count);
        return;
    }
#endif
    Rows(low, high, inStride, r, out, outStride, count);
}
