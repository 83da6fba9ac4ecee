// Bit-pattern tests for NaN, infinity and the band of valid data.
#include "ssclib/nanq.h"

namespace {

constexpr uint32_t floatExponent = 0x7F800000u;
constexpr uint32_t floatFraction = 0x007FFFFFu;
constexpr uint64_t doubleExponent = UINT64_C(0x7FF0000000000000);
constexpr uint64_t doubleFraction = UINT64_C(0x000FFFFFFFFFFFFF);

// Compares against the limit only for values that are not NaN, so that no
// comparison ever sees a NaN operand.
int insideValidBand(double value) {
    return NANQ_c::IsMissing(value) ? 0 : 1;
}

} // namespace

NANQ_c NANQ;

int NANQ_c::IsNaN(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return (bits & floatExponent) == floatExponent && (bits & floatFraction) != 0 ? 1 : 0;
}

int NANQ_c::IsNaN(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    return (bits & doubleExponent) == doubleExponent && (bits & doubleFraction) != 0 ? 1 : 0;
}

int NANQ_c::IsInfinity(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return (bits & floatExponent) == floatExponent && (bits & floatFraction) == 0 ? 1 : 0;
}

int NANQ_c::IsInfinity(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    return (bits & doubleExponent) == doubleExponent && (bits & doubleFraction) == 0 ? 1 : 0;
}

// The float forms test the bits before widening, since widening a signalling
// NaN may itself raise an exception.
int NANQ_c::IsTooBigSmall(float value) {
    if (IsNaN(value))
        return 1;
    return insideValidBand(static_cast<double>(value)) ? 0 : 1;
}

int NANQ_c::IsTooBigSmall(double value) {
    if (IsNaN(value))
        return 1;
    return insideValidBand(value) ? 0 : 1;
}

int NANQ_c::IsValid(float value) {
    if (IsNaN(value) || IsInfinity(value))
        return 0;
    return insideValidBand(static_cast<double>(value));
}

int NANQ_c::IsValid(double value) {
    if (IsNaN(value) || IsInfinity(value))
        return 0;
    return insideValidBand(value);
}
