/*
 * Checks NANQ_c, which supplies NaN, infinity and fill constants and sorts floats and doubles into
 * valid and missing values. Tables of cases go through the helper templates, which put the same
 * value to several tests of the class and compare the answers. A value is valid when its magnitude
 * is below 9.95e36, so NaN, the infinities and the fill value all count as missing. Many cases sit
 * one representable step either side of that limit, where a float and a double rounded from the
 * same decimal differ.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ssclib/nanq.h"

namespace {

// Builds a value from its exact bits, which is how the tables obtain particular NaN payloads and
// neighbouring floats. A cast would convert the number instead of keeping the bits.
float floatOf(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
double doubleOf(uint64_t bits) {
    return std::bit_cast<double>(bits);
}

TEST(NANQ, ConstantsHaveTheirBitPatterns) {
    // NaN compares unequal even to itself, so the constants are compared as integers. This also
    // pins the sign and payload, which isnan would not show.
    EXPECT_EQ(std::bit_cast<uint64_t>(NANQ_c::NaN.d), UINT64_C(0x7FFF000000000000));
    EXPECT_EQ(std::bit_cast<uint32_t>(NANQ_c::NaN.f), 0x7FFF0000u);
    EXPECT_EQ(std::bit_cast<uint64_t>(NANQ_c::PINF.d), UINT64_C(0x7FF0000000000000));
    EXPECT_EQ(std::bit_cast<uint32_t>(NANQ_c::PINF.f), 0x7F800000u);
    EXPECT_EQ(std::bit_cast<uint64_t>(NANQ_c::MINF.d), UINT64_C(0xFFF0000000000000));
    EXPECT_EQ(std::bit_cast<uint32_t>(NANQ_c::MINF.f), 0xFF800000u);
    EXPECT_EQ(NANQ_c::ValidLimit, 9.95e36);
    EXPECT_EQ(std::bit_cast<uint32_t>(NANQ_c::ValidLimitFloat), 0x7CEF899Cu);
    EXPECT_EQ(std::bit_cast<uint32_t>(NANQ_c::Fill.f), 0x7CF00000u);
    EXPECT_EQ(std::bit_cast<uint64_t>(NANQ_c::Fill.d), UINT64_C(0x479E000000000000));
    // Both fill patterns stand for 1.875 * 2^122, so widening the float gives the double exactly.
    EXPECT_EQ(NANQ_c::Fill.d, static_cast<double>(NANQ_c::Fill.f));
    // Floats of this size lie about 6.3e29 apart, so the six-digit literal still rounds to the
    // exact fill value.
    EXPECT_EQ(NANQ_c::Fill.f, 9.96921e36f);

    // The accessors and the library's instance give the same values.
    EXPECT_EQ(std::bit_cast<uint32_t>(NANQ_c::Nan()), 0x7FFF0000u);
    EXPECT_EQ(std::bit_cast<uint64_t>(NANQ_c::NanDouble()), UINT64_C(0x7FFF000000000000));
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(NANQ)), 0x7FFF0000u);
    EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(NANQ)), UINT64_C(0x7FFF000000000000));
    EXPECT_EQ(NANQ_c::PlusInf(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(NANQ_c::MinusInf(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(NANQ_c::PlusInfDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(NANQ_c::MinusInfDouble(), -std::numeric_limits<double>::infinity());

    // Copies of an instance convert the same way.
    NANQ_c copy;
    copy = NANQ;
    EXPECT_TRUE(std::isnan(static_cast<double>(copy)));
}

// A value and what each test of the class says of it.
template <typename T> struct ClassCase {
    const char* description;
    T value;
    // The expected results are 0 or 1. NaN and the infinities count as too big or small too, so in
    // these tables isValid is the opposite of isTooBigSmall.
    int isNaN, isInfinity, isTooBigSmall, isValid;
};

// The value is passed on as a T without a cast, so a float case shows what the class does with a
// float argument.
template <typename T> void expectClassified(const ClassCase<T>& c) {
    EXPECT_EQ(NANQ_c::IsNaN(c.value), c.isNaN);
    EXPECT_EQ(NANQ_c::IsInfinity(c.value), c.isInfinity);
    EXPECT_EQ(NANQ_c::IsTooBigSmall(c.value), c.isTooBigSmall);
    EXPECT_EQ(NANQ_c::IsValid(c.value), c.isValid);
}

TEST(NANQ, ClassifiesDoubles) {
    // Written out here and not read from NANQ_c, so a limit moved either way in the class fails
    // some of these rows.
    const double limit = 9.95e36;
    // The limit itself is already too big, and nextafter towards 0 gives the nearest double that
    // is still valid, on both sides of zero. A double with all exponent bits set is an infinity if
    // its fraction is zero and a NaN otherwise, so 0x7FF0000000000001 is a NaN although it differs
    // from plus infinity in one bit.
    const ClassCase<double> cases[] = {
        {"zero", 0.0, 0, 0, 0, 1},
        {"ordinary value", -273.15, 0, 0, 0, 1},
        {"library NaN", NANQ_c::NaN.d, 1, 0, 1, 0},
        {"NaN with another payload", doubleOf(UINT64_C(0x7FF0000000000001)), 1, 0, 1, 0},
        {"negative NaN", doubleOf(UINT64_C(0xFFF8000000000000)), 1, 0, 1, 0},
        {"plus infinity", NANQ_c::PINF.d, 0, 1, 1, 0},
        {"minus infinity", NANQ_c::MINF.d, 0, 1, 1, 0},
        {"the limit", limit, 0, 0, 1, 0},
        {"just below the limit", std::nextafter(limit, 0.0), 0, 0, 0, 1},
        {"minus the limit", -limit, 0, 0, 1, 0},
        {"just above minus the limit", std::nextafter(-limit, 0.0), 0, 0, 0, 1},
        {"fill value", static_cast<double>(floatOf(0x7CF00000u)), 0, 0, 1, 0},
        {"largest double", std::numeric_limits<double>::max(), 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        // A failure inside the helper reports the helper's own line, so the trace is what tells
        // which row failed.
        SCOPED_TRACE(c.description);
        expectClassified(c);
    }
}

TEST(NANQ, ClassifiesFloatsWidenedAgainstTheDoubleLimit) {
    // Neighbouring floats differ by one in their bits, so 0x7CEF899C and 0x7CEF899D straddle the
    // limit with no float between them. Setting the top bit, as in 0xFCEF899C, gives the same
    // magnitude with a minus sign.
    const ClassCase<float> cases[] = {
        {"zero", 0.0f, 0, 0, 0, 1},
        {"library NaN", NANQ_c::NaN.f, 1, 0, 1, 0},
        {"signalling NaN", floatOf(0x7F800001u), 1, 0, 1, 0},
        {"negative NaN", floatOf(0xFFC00000u), 1, 0, 1, 0},
        {"plus infinity", NANQ_c::PINF.f, 0, 1, 1, 0},
        {"minus infinity", NANQ_c::MINF.f, 0, 1, 1, 0},
        {"fill value", floatOf(0x7CF00000u), 0, 0, 1, 0},
        // The float nearest 9.95e36 lies just below the double limit.
        {"float 9.95e36", floatOf(0x7CEF899Cu), 0, 0, 0, 1},
        {"next float above it", floatOf(0x7CEF899Du), 0, 0, 1, 0},
        {"minus float 9.95e36", floatOf(0xFCEF899Cu), 0, 0, 0, 1},
        {"largest float", std::numeric_limits<float>::max(), 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        expectClassified(c);
        // IsBad has no column of its own because it must be the exact opposite of IsValid.
        EXPECT_EQ(NANQ_c::IsBad(c.value), 1 - c.isValid);
    }
}

// A value and whether it is missing.  Every test of the class gives the same
// answer for it: IsMissing, IsTooBigSmall, and IsValid's opposite.
template <typename T> struct MissingCase {
    const char* description;
    T value;
    bool missing;
};

// IsMissing is compared with the flag itself, the other two with 1 or 0, so a result such as 2 for
// true would fail.
template <typename T> void expectOneRule(const MissingCase<T>& c) {
    EXPECT_EQ(NANQ_c::IsMissing(c.value), c.missing);
    EXPECT_EQ(NANQ_c::IsTooBigSmall(c.value), c.missing ? 1 : 0);
    EXPECT_EQ(NANQ_c::IsValid(c.value), c.missing ? 0 : 1);
}

// A float is judged as the double it widens to: the float nearest 9.95e36
// lies just below the double limit, so it is valid and the next float above
// it is the first missing one.
TEST(NANQ, AFloatAtTheLimitIsJudgedWidenedByEveryTest) {
    // The smallest subnormal is here because a tiny value is still data: only a large magnitude,
    // an infinity or a NaN makes a value missing. Rows at the limit come in both signs, to catch a
    // test that forgets the negative side.
    const MissingCase<float> cases[] = {
        {"zero", 0.0f, false},
        {"ordinary value", -273.15f, false},
        {"smallest subnormal", floatOf(0x00000001u), false},
        {"next float below the float limit", floatOf(0x7CEF899Bu), false},
        {"the float limit", NANQ_c::ValidLimitFloat, false},
        {"next float above the float limit", floatOf(0x7CEF899Du), true},
        {"next float above minus the float limit", floatOf(0xFCEF899Bu), false},
        {"minus the float limit", -NANQ_c::ValidLimitFloat, false},
        {"next float below minus the float limit", floatOf(0xFCEF899Du), true},
        {"fill value", NANQ_c::Fill.f, true},
        {"minus the fill value", -NANQ_c::Fill.f, true},
        {"largest float", std::numeric_limits<float>::max(), true},
        {"lowest float", std::numeric_limits<float>::lowest(), true},
        {"plus infinity", NANQ_c::PINF.f, true},
        {"minus infinity", NANQ_c::MINF.f, true},
        {"library NaN", NANQ_c::NaN.f, true},
        {"negative NaN", floatOf(0xFFC00000u), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        expectOneRule(c);
        EXPECT_EQ(NANQ_c::IsBad(c.value), c.missing ? 1 : 0);
        // Widened, the value is judged alike.
        expectOneRule(MissingCase<double>{c.description, static_cast<double>(c.value), c.missing});
    }
}

TEST(NANQ, ADoubleNearTheLimitIsJudgedAlikeByEveryTest) {
    // Doubles exist between this widened float and 9.95e36, and they are valid. A double must
    // therefore be compared with ValidLimit: against ValidLimitFloat, the second row would come
    // out as missing.
    const double floatLimit = static_cast<double>(NANQ_c::ValidLimitFloat);
    const MissingCase<double> cases[] = {
        {"the float limit widened", floatLimit, false},
        {"next double above the float limit", std::nextafter(floatLimit, HUGE_VAL), false},
        {"next double below the limit", std::nextafter(NANQ_c::ValidLimit, 0.0), false},
        {"the limit", NANQ_c::ValidLimit, true},
        {"minus the limit", -NANQ_c::ValidLimit, true},
        {"next double above minus the limit", std::nextafter(-NANQ_c::ValidLimit, 0.0), false},
        {"fill value", NANQ_c::Fill.d, true},
        {"plus infinity", NANQ_c::PINF.d, true},
        {"minus infinity", NANQ_c::MINF.d, true},
        {"library NaN", NANQ_c::NaN.d, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        expectOneRule(c);
    }
}

// The limit is inclusive and symmetric: 9.95e36 and -9.95e36 are both missing, and the next double
// towards zero is not. IsTooBigSmall must agree on all rows, including NaNs of either sign.
TEST(NANQ, IsMissingComparesADoubleWithTheDoubleLimit) {
    const double limit = 9.95e36;
    const struct {
        const char* description;
        double value;
        bool missing;
    } cases[] = {
        {"zero", 0.0, false},
        {"the limit", limit, true},
        {"just below the limit", std::nextafter(limit, 0.0), false},
        {"minus the limit", -limit, true},
        {"just above minus the limit", std::nextafter(-limit, 0.0), false},
        {"fill value", NANQ_c::Fill.d, true},
        {"minus the fill value", -NANQ_c::Fill.d, true},
        {"largest double", std::numeric_limits<double>::max(), true},
        {"plus infinity", NANQ_c::PINF.d, true},
        {"minus infinity", NANQ_c::MINF.d, true},
        {"library NaN", NANQ_c::NaN.d, true},
        {"negative NaN", doubleOf(UINT64_C(0xFFF8000000000000)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(NANQ_c::IsMissing(c.value), c.missing);
        EXPECT_EQ(NANQ_c::IsTooBigSmall(c.value), c.missing ? 1 : 0);
    }
}

TEST(NANQ, TestsRaiseNoFloatingPointException) {
    // The flags are sticky, so one raised by earlier code would still be set at the end if it were
    // not cleared here.
    std::feclearexcept(FE_ALL_EXCEPT);
    const float signalling = floatOf(0x7F800001u);
    // An ordered comparison such as < with a NaN operand raises FE_INVALID, and so does widening a
    // signalling NaN. The tests of the class have to recognise a NaN without either; their results
    // are dropped because the flag is what counts.
    for (double v : {NANQ_c::NaN.d, NANQ_c::MINF.d, doubleOf(UINT64_C(0xFFF0000000000001))}) {
        NANQ_c::IsNaN(v);
        NANQ_c::IsValid(v);
        NANQ_c::IsTooBigSmall(v);
    }
    NANQ_c::IsValid(signalling);
    NANQ_c::IsTooBigSmall(signalling);
    NANQ_c::IsBad(signalling);
    EXPECT_EQ(std::fetestexcept(FE_INVALID), 0);
}

} // namespace
