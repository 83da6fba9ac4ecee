#include "server/blended_values.h"

#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

// The rule of every value the server makes from several data values: missing when a missing
// value weighs in, whatever kind of missing value it is; a missing value of weight zero takes
// no part.

namespace {

constexpr float kFill = 9.96921e36f;
const float kMissing[] = {
    kFill, -kFill, NAN, INFINITY, -INFINITY,
    // The first float past the limit of valid data.
    std::bit_cast<float>(std::bit_cast<uint32_t>(NANQ_c::ValidLimitFloat) + 1)};

TEST(BlendedValues, AValueBetweenTwoIsMissingWhenAMissingOneWeighsIn) {
    struct Case {
        float low, high, r;
        bool missing;
        float value;
    };
    for (float gone : kMissing) {
        SCOPED_TRACE(gone);
        const Case cases[] = {
            {gone, 3100.0f, 0.008f, true, 0.0f}, // the report's blend: 0.992 x fill + ...
            {gone, 3100.0f, 0.5f, true, 0.0f},
            {3100.0f, gone, 0.999f, true, 0.0f},
            {3100.0f, gone, 1e-6f, true, 0.0f},
            {gone, gone, 0.5f, true, 0.0f},
            // On a whole level the missing one beside it weighs nothing.
            {3100.0f, gone, 0.0f, false, 3100.0f},
            {gone, 3100.0f, 1.0f, false, 3100.0f},
            {gone, 3100.0f, 0.0f, true, 0.0f},
            {3100.0f, gone, 1.0f, true, 0.0f},
        };
        for (const Case& c : cases) {
            const float value = ValueBetween(c.low, c.high, c.r);
            if (c.missing)
                EXPECT_TRUE(std::isnan(value))
                    << c.low << " " << c.high << " " << c.r << ": " << value;
            else
                EXPECT_EQ(value, c.value) << c.low << " " << c.high << " " << c.r;
        }
    }
    // Whole values blend as they always did.
    EXPECT_EQ(ValueBetween(3000.0f, 3100.0f, 0.25f), 3000.0f + 0.25f * 100.0f);
    EXPECT_EQ(ValueBetween(-1.5f, 2.5f, 0.5f), 0.5f);
}

TEST(BlendedValues, WeightedValuesAndMeansAreMissingWhenAMissingValueWeighsIn) {
    for (float gone : kMissing) {
        SCOPED_TRACE(gone);
        EXPECT_TRUE(std::isnan(WeightedValue({{gone, 0.25f}, {1.0f, 0.75f}})));
        EXPECT_TRUE(std::isnan(WeightedValue({{1.0f, 0.5f}, {2.0f, 0.5f}, {gone, 1e-7f}})));
        EXPECT_EQ(WeightedValue({{gone, 0.0f}, {4.0f, 0.5f}, {2.0f, 0.5f}}), 3.0f);
        EXPECT_TRUE(std::isnan(MeanValue({1.0f, gone, 3.0f})));
        EXPECT_TRUE(std::isnan(MeanValue({gone})));
    }
    EXPECT_EQ(WeightedValue({{1.0f, 0.25f}, {5.0f, 0.75f}}), 4.0f);
    EXPECT_EQ(MeanValue({1.0f, 2.0f, 6.0f}), 3.0f);
    EXPECT_TRUE(std::isnan(MeanValue({})));
    // Valid values whose sum leaves the band of valid data make no value either.
    EXPECT_TRUE(std::isnan(WeightedValue({{9.0e36f, 1.0f}, {9.0e36f, 1.0f}})));
}

} // namespace
