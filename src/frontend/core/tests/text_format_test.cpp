// A value's text in a given width, and a text cut at its first line end.

#include "core/text_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(TextFormat, FormatValueChoosesTheFormByTheExponent) {
    struct Row {
        float value;
        int width;
        const char* expected;
    };
    const Row rows[] = {
        {123.5f, 8, "123.500000"},      // e = 2: %*f
        {123456.0f, 4, "1.234560e+05"}, // e = 5 > 4: %*e
        {0.00001f, 8, "1.000000e-05"},  // e = -5, below -(8 / 2): %*e
        {0.001f, 8, "0.001000"},        // e not below -(8 / 2): %*f
        {0.0f, 6, "0.000000"},          // zero uses %*f
        {-2.0e9f, 6, "-2.000000e+09"},  // the magnitude counts
        {5.0f, 12, "    5.000000"},     // the width pads
        // A value that is not finite, as a reply or a typed number too large for a float gives.
        {std::numeric_limits<float>::infinity(), 3, "inf"},
        {-std::numeric_limits<float>::infinity(), 6, "  -inf"},
        {std::numeric_limits<float>::quiet_NaN(), 4, " nan"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(FormatValue(row.value, row.width), row.expected)
            << row.value << " in " << row.width;
}

TEST(TextFormat, CutAtNewline) {
    char text[] = "first\nsecond";
    EXPECT_EQ(CutAtNewline(text, static_cast<int>(sizeof text - 1)), 5);
    EXPECT_STREQ(text, "first");
    char plain[] = "no line end";
    EXPECT_EQ(CutAtNewline(plain, 11), 11);
    EXPECT_STREQ(plain, "no line end");
    char beyond[] = "abc\ndef";
    EXPECT_EQ(CutAtNewline(beyond, 3), 3) << "only the given length is looked at";
    EXPECT_STREQ(beyond, "abc\ndef");
}

} // namespace
