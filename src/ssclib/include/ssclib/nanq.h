#pragma once

#include <cstdint>
#if __has_include(<bit>)
#include <bit>
#endif

// A value of one type made from the bits of another, as a constant.  A program built against
// the installed headers as C++17 (the default of many compilers) has no std::bit_cast; GCC and
// Clang give the same operation as a built-in there.
template <class To, class From> constexpr To ssBitCast(const From& bits) noexcept {
    static_assert(sizeof(To) == sizeof(From), "a bit cast keeps the size");
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(bits);
#else
    return __builtin_bit_cast(To, bits);
#endif
}

// The special floating values of model data (a quiet NaN for missing values,
// plus and minus infinity), the data files' fill value, the limit of valid
// data, and the tests on them.  The exported tests read the bit patterns, so
// they give the same answers whatever the processor's floating-point exception
// settings are; IsMissing compares and may raise the invalid flag on a NaN.
class NANQ_c {
public:
    // Each special value in double and float form.
    struct NAN_t {
        double d;
        float f;
    };
    struct PINF_t {
        double d;
        float f;
    };
    struct MINF_t {
        double d;
        float f;
    };

    // A quiet NaN whose payload sets the leading fraction bits.  Named NaN
    // rather than after the C library's NAN macro, which would replace it.
    static constexpr NAN_t NaN{ssBitCast<double>(UINT64_C(0x7FFF000000000000)),
                               ssBitCast<float>(UINT32_C(0x7FFF0000))};
    static constexpr PINF_t PINF{ssBitCast<double>(UINT64_C(0x7FF0000000000000)),
                                 ssBitCast<float>(UINT32_C(0x7F800000))};
    static constexpr MINF_t MINF{ssBitCast<double>(UINT64_C(0xFFF0000000000000)),
                                 ssBitCast<float>(UINT32_C(0xFF800000))};

    // netCDF's default fill of float data (bits 0x7CF00000), the data files'
    // no-value marker, in double and float form; its negative marks the low
    // end of ranges.
    struct Fill_t {
        double d;
        float f;
    };
    static constexpr Fill_t Fill{ssBitCast<double>(UINT64_C(0x479E000000000000)),
                                 ssBitCast<float>(UINT32_C(0x7CF00000))};

    // Values at or beyond plus or minus this limit count as missing; the fill
    // value lies beyond it.
    static constexpr double ValidLimit = ssBitCast<double>(UINT64_C(0x479DF1338071DA80));
    // The float nearest the limit (bits 0x7CEF899C), which lies just below it:
    // the largest valid float.
    static constexpr float ValidLimitFloat = static_cast<float>(ValidLimit);

    // Whether a value is missing: NaN, an infinity, or at or beyond plus or
    // minus the limit.  A float is judged as the double it widens to, so the
    // float limit itself is valid and only floats beyond it are missing; the
    // comparison is made in float, which gives the same answer.  Inline, with
    // both comparisons always made, so that loops over many values run in
    // vector steps.
    static constexpr bool IsMissing(float value) {
        return !((value >= -ValidLimitFloat) & (value <= ValidLimitFloat));
    }
    static constexpr bool IsMissing(double value) {
        return !((value > -ValidLimit) & (value < ValidLimit));
    }

    static float PlusInf() { return PINF.f; }
    static float MinusInf() { return MINF.f; }
    static double PlusInfDouble() { return PINF.d; }
    static double MinusInfDouble() { return MINF.d; }
    static float Nan() { return NaN.f; }
    static double NanDouble() { return NaN.d; }

    // So that client code can write a missing value as NANQ.
    operator float() const { return NaN.f; }
    operator double() const { return NaN.d; }

    // 1 for any NaN (either sign, any payload), else 0.
    static int IsNaN(float value);
    static int IsNaN(double value);
    // 1 for plus or minus infinity, else 0.
    static int IsInfinity(float value);
    static int IsInfinity(double value);
    // IsMissing as a number, without a floating-point exception: 1 unless
    // -ValidLimit < value < ValidLimit (so 1 for NaN and both infinities); a
    // float is widened to double first, as IsMissing judges it.
    static int IsTooBigSmall(float value);
    static int IsTooBigSmall(double value);
    // 0 for NaN and the infinities, otherwise 1 inside the valid band (a
    // float widened to double).
    static int IsValid(float value);
    static int IsValid(double value);
    static int IsBad(float value) { return IsValid(value) ? 0 : 1; }

private:
    // Keeps the object four bytes long: the library exports it, and programs linked with it
    // reserve that size.
    [[maybe_unused]] int32_t unused_ = 0;
};

// IsMissing compares a float with the float limit: that is the widened rule
// only while the float limit lies below the double limit and the next float
// above it does not.
static_assert(static_cast<double>(NANQ_c::ValidLimitFloat) < NANQ_c::ValidLimit);
static_assert(static_cast<double>(ssBitCast<float>(ssBitCast<uint32_t>(NANQ_c::ValidLimitFloat) +
                                                   1)) >= NANQ_c::ValidLimit);

// The library's instance: converted to float or double it gives the NaN.
extern NANQ_c NANQ;
