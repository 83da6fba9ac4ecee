/*
 * Checks how a double becomes text with a chosen number of significant digits. A test sets the
 * digit count and the space flag on a SignificantDigits_c, assigns a double to it, and reads the
 * result by converting the object to char const*; converting it to int gives the digit count
 * instead. The text stays inside the object, so it is replaced by the next value and is separate
 * in each copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ssclib/significant_digits.h"

namespace {

struct FormatCase {
    int digits;
    int forceSpace;
    double value;
    const char* expected;
};

TEST(SignificantDigits, FormatsFixedOrExponentialByMagnitude) {
    const double inf = std::numeric_limits<double>::infinity();
    // The switch to exponential form depends on magnitude: with 4 digits 9999 still fits, while
    // 12346 needs five places before the point and becomes 1.235E+04. The forced space stands
    // where a minus sign would, so -12.3456 gets none. Infinity is written without sign or space.
    const FormatCase cases[] = {
        {4, 0, 1234.4, "1234"},
        {4, 0, 12.3456, "12.35"},
        {4, 0, 0.05, "0.05000"},
        {4, 0, 0.5, "0.500"},
        {4, 0, 0.25, "0.250"},
        {4, 0, 0.0005, "5.000E-04"},
        {4, 0, 12346, "1.235E+04"},
        {4, 0, 9999, "9999"},
        {4, 0, 0, "0.000"},
        {4, 0, -12.3456, "-12.35"},
        {4, 0, inf, "inf"},
        {4, 0, -inf, "inf"},
        {4, 1, -inf, "inf"},
        {4, 1, -12.3456, "-12.35"},
        {4, 1, 12.3456, " 12.35"},
        {4, 1, 0.0005, " 5.000E-04"},
        {2, 0, 3.14159, "3.1"},
        {6, 0, 3.14159265, "3.14159"},
        {1, 0, 7.7, "8"},
        {1, 0, 0, "0"},
        {6, 0, 1e-7, "1.00000E-07"},
        // Digit counts of 0 or less still give a text, with no decimals.
        {0, 0, 5.5, "6E+00"},
        {-3, 0, 0, "0"},
    };
    for (const auto& c : cases) {
        SignificantDigits_c digits;
        digits.Significance(c.digits);
        digits.ForceSpace(c.forceSpace);
        digits = c.value;
        EXPECT_STREQ(static_cast<char const*>(digits), c.expected)
            << c.value << " with " << c.digits << " digits";
    }
}

TEST(SignificantDigits, StartsWithFourDigitsAndAnEmptyValue) {
    SignificantDigits_c digits;
    EXPECT_EQ(static_cast<int>(digits), 4);
    EXPECT_STREQ(static_cast<char const*>(digits), "0.000");
    digits.Significance(7);
    EXPECT_EQ(static_cast<int>(digits), 7);
}

TEST(SignificantDigits, NaNIsWrittenInExponentialForm) {
    SignificantDigits_c digits;
    digits = std::numeric_limits<double>::quiet_NaN();
    const std::string text = static_cast<char const*>(digits);
    // Only the uppercase word is looked for, so a sign or padding around it does not matter.
    EXPECT_NE(text.find("NAN"), std::string::npos) << text;
}

TEST(SignificantDigits, EachTextOverwritesTheLastAndCopiesKeepTheirOwn) {
    SignificantDigits_c digits;
    digits = 1.5;
    const char* first = digits;
    digits = 2.5;
    const char* second = digits;
    // Both conversions give the same address, so a caller that needs the text of 1.5 must copy it
    // before assigning 2.5.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "2.500");

    SignificantDigits_c copy(digits);
    copy = 7.25;
    EXPECT_STREQ(static_cast<char const*>(copy), "7.250");
    // Writing 7.250 into the copy must leave the source's text alone, which fails if both share
    // one buffer.
    EXPECT_STREQ(second, "2.500");
    SignificantDigits_c assigned;
    assigned = copy;
    EXPECT_EQ(static_cast<int>(assigned), 4);
    EXPECT_STREQ(static_cast<char const*>(assigned), "7.250");
}

TEST(SignificantDigits, DigitCountsAreHeldToWhatADoubleShows) {
    // A double shows 17 significant digits; more would only cost formatting time.
    SignificantDigits_c most;
    most.Significance(17);
    SignificantDigits_c digits;
    // The last count is the largest 32-bit int, so the limit has to apply before the count is used
    // in arithmetic or as a length.
    for (int asked : {18, 400, 1000000000, 2147483647}) {
        digits.Significance(asked);
        EXPECT_EQ(static_cast<int>(digits), 17) << asked;
        for (double value : {1.0 / 3.0, 1e300, -123456.789, 0.0}) {
            digits = value;
            most = value;
            EXPECT_STREQ(static_cast<char const*>(digits), static_cast<char const*>(most))
                << asked << " digits of " << value;
        }
    }
    digits = 1.0 / 3.0;
    // Below 1 the zero before the point counts as a digit here: one zero and sixteen threes make
    // 17.
    EXPECT_STREQ(static_cast<char const*>(digits), "0.3333333333333333");
    // Counts of 17 or fewer are kept as given.
    digits.Significance(12);
    EXPECT_EQ(static_cast<int>(digits), 12);
}

TEST(SignificantDigits, PowersByRepeatedMultiplication) {
    EXPECT_EQ(SignificantDigits_c::BigPower(0), 1.0);
    EXPECT_EQ(SignificantDigits_c::BigPower(-2), 1.0);
    EXPECT_EQ(SignificantDigits_c::BigPower(3), 1000.0);
    // 1e400 is past the largest double, about 1.8e308, so the product ends as infinity.
    EXPECT_TRUE(std::isinf(SignificantDigits_c::BigPower(400)));
    EXPECT_EQ(SignificantDigits_c::SmallPower(0), 1.0);
    EXPECT_EQ(SignificantDigits_c::SmallPower(-1), 1.0);
    // 0.01 has no exact binary form, so a small rounding difference is allowed here.
    EXPECT_DOUBLE_EQ(SignificantDigits_c::SmallPower(2), 0.01);
    EXPECT_EQ(SignificantDigits_c::SmallPower(400), 0.0);
}

} // namespace
