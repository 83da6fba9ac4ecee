#include "server/blended_values.h"

#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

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

// The bits of a value: a row's values are the per-value rule's exactly, the NaN it makes included.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Rows of values between two levels, missing values at their ends and inside, against
// ValueBetween value by value, for each weight and for rows read and written with strides.
TEST(BlendedValues, ARowBetweenTwoLevelsIsTheValueByValueRule) {
    const float limit = NANQ_c::ValidLimitFloat;
    // Each missing kind at a row's first and last place and inside, beside and across from valid
    // values; the limit itself is valid, and both signs of it blend across the band; one value of
    // each level is -0.
    const std::vector<float> lowRow = {
        kFill, 1.0f, 2.5f, NAN,    -1.0e30f, -limit, limit,    3.0f,  kFill, 5.0f,       -0.0f,
        7.0f,  8.0f, 9.0f, -kFill, 11.0f,    12.0f,  INFINITY, 14.0f, 15.0f, kMissing[5]};
    const std::vector<float> highRow = {1.0f,  kFill,  2.5f,  4.0f,  NAN,         limit,     -limit,
                                        kFill, 3.0f,   -0.0f, 5.0f,  6.0f,        -INFINITY, 8.5f,
                                        10.0f, -kFill, 12.5f, 13.0f, kMissing[5], 15.5f,     NAN};
    ASSERT_EQ(lowRow.size(), highRow.size());
    const int64_t count = static_cast<int64_t>(lowRow.size());
    const float weights[] = {0.0f,
                             -0.0f,
                             1.0f,
                             0.5f,
                             0.25f,
                             0.008f,
                             1e-6f,
                             0.999f,
                             std::nextafter(1.0f, 0.0f),
                             std::nextafter(0.0f, 1.0f)};
    struct Strides {
        int64_t in, out;
    };
    for (const Strides strides : {Strides{1, 1}, Strides{3, 1}, Strides{1, 3}, Strides{4, 2}}) {
        // The rows spread over every in-th place, the places between them holding other values.
        std::vector<float> low(static_cast<size_t>(count * strides.in), -77.0f);
        std::vector<float> high(low.size(), 77.0f);
        for (int64_t i = 0; i < count; ++i) {
            low[static_cast<size_t>(i * strides.in)] = lowRow[static_cast<size_t>(i)];
            high[static_cast<size_t>(i * strides.in)] = highRow[static_cast<size_t>(i)];
        }
        for (const float r : weights) {
            SCOPED_TRACE(testing::Message()
                         << "r " << r << ", strides " << strides.in << " and " << strides.out);
            const float untouched = 123.0f;
            std::vector<float> out(static_cast<size_t>(count * strides.out), untouched);
            ValuesBetween(low.data(), high.data(), strides.in, r, out.data(), strides.out, count);
            for (int64_t i = 0; i < count; ++i) {
                const float l = lowRow[static_cast<size_t>(i)], h = highRow[static_cast<size_t>(i)];
                EXPECT_EQ(Bits(out[static_cast<size_t>(i * strides.out)]),
                          Bits(ValueBetween(l, h, r)))
                    << "place " << i << ": " << l << " to " << h;
            }
            for (size_t k = 0; k < out.size(); ++k) {
                if (k % static_cast<size_t>(strides.out) != 0) {
                    EXPECT_EQ(out[k], untouched) << "place " << k << " between the row's";
                }
            }
        }
    }
}

// Values at and about the limit of valid data, the infinities and NaNs of both signs and several
// payloads, paired every way and blended at every kind of weight (the whole levels, between them,
// and beyond them, where a blend of valid values may leave the band of valid data): the row's
// values are the per-value rule's bit for bit.
TEST(BlendedValues, ARowOfValuesAtTheLimitOfValidDataIsTheValueByValueRule) {
    const float limit = NANQ_c::ValidLimitFloat;
    const float past = kMissing[5];
    const float edges[] = {limit,
                           -limit,
                           past,
                           -past,
                           std::nextafter(limit, 0.0f),
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           INFINITY,
                           -INFINITY,
                           NANQ_c::NaN.f,
                           std::bit_cast<float>(0xFFC00000u), // a NaN of the other sign
                           std::bit_cast<float>(0x7F800001u), // a signalling NaN
                           std::bit_cast<float>(0xFFFFFFFFu),
                           kFill,
                           0.0f,
                           -0.0f,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::min(),
                           1.0f,
                           -3.5e36f};
    std::vector<float> low, high;
    for (float l : edges)
        for (float h : edges) {
            low.push_back(l);
            high.push_back(h);
        }
    const float weights[] = {0.0f,  1.0f,  0.5f,     std::nextafter(1.0f, 0.0f),
                             1e-6f, 1.5f,  -0.5f,    2.0f,
                             -1.0f, 1e30f, INFINITY, NAN};
    for (const float r : weights) {
        SCOPED_TRACE(testing::Message() << "r " << r);
        std::vector<float> out(low.size());
        ValuesBetween(low.data(), high.data(), 1, r, out.data(), 1,
                      static_cast<int64_t>(out.size()));
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(Bits(out[i]), Bits(ValueBetween(low[i], high[i], r)))
                << "place " << i << ": " << low[i] << " to " << high[i];
    }
    // Beyond the two levels a blend of valid values leaves the band, and is missing.
    const float fromZero[] = {0.0f, -limit};
    const float toLimit[] = {limit, limit};
    float beyond[2];
    ValuesBetween(fromZero, toLimit, 1, 1.5f, beyond, 1, 2);
    EXPECT_EQ(Bits(beyond[0]), Bits(NANQ_c::NaN.f));
    EXPECT_EQ(Bits(beyond[1]), Bits(NANQ_c::NaN.f));
    ValuesBetween(toLimit, fromZero, 1, -0.5f, beyond, 1, 2);
    EXPECT_EQ(Bits(beyond[0]), Bits(NANQ_c::NaN.f));
    EXPECT_EQ(Bits(beyond[1]), Bits(NANQ_c::NaN.f));
}

// Between two levels (0 < r < 1) a blend of two valid values lies between them once rounded, so
// it is valid: valid values at and near the limit, of both signs and apart by less than a step of
// the floats there, blended at weights nearest 0, 1 and a half and at many in between.
TEST(BlendedValues, ABlendOfValidValuesBetweenTwoLevelsIsValid) {
    const uint32_t limitBits = std::bit_cast<uint32_t>(NANQ_c::ValidLimitFloat);
    std::vector<float> near;
    for (uint32_t step : {0u, 1u, 2u, 3u, 1000u, 1u << 22, 1u << 23})
        for (uint32_t sign : {0u, 0x80000000u})
            near.push_back(std::bit_cast<float>((limitBits - step) | sign));
    const float ulp = NANQ_c::ValidLimitFloat - std::nextafter(NANQ_c::ValidLimitFloat, 0.0f);
    for (float small : {0.25f * ulp, 0.5f * ulp, 0.75f * ulp, 1.5f * ulp, 0.0f})
        for (float sign : {1.0f, -1.0f})
            near.push_back(sign * small);
    std::vector<float> low, high;
    for (float l : near)
        for (float h : near) {
            low.push_back(l);
            high.push_back(h);
        }
    std::vector<float> weights = {std::nextafter(1.0f, 0.0f), std::nextafter(0.0f, 1.0f),
                                  std::nextafter(0.5f, 0.0f), 0.5f, std::nextafter(0.5f, 1.0f)};
    std::mt19937 draw(114);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    while (weights.size() < 200) {
        const float r = fraction(draw);
        if (r > 0.0f && r < 1.0f)
            weights.push_back(r);
    }
    std::vector<float> out(low.size());
    for (const float r : weights) {
        SCOPED_TRACE(testing::Message() << "r " << r);
        ValuesBetween(low.data(), high.data(), 1, r, out.data(), 1,
                      static_cast<int64_t>(out.size()));
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_FALSE(NANQ_c::IsMissing(ValueBetween(low[i], high[i], r)))
                << low[i] << " to " << high[i];
            ASSERT_EQ(Bits(out[i]), Bits(ValueBetween(low[i], high[i], r)))
                << low[i] << " to " << high[i];
        }
    }
}

} // namespace
