#include "slice_fixture.h"

#include "server/blended_values.h"

#include "ssclib/nanq.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// An index slice's plane between two levels of a grid, its values and its points' places, against
// the rule value by value (ValueBetween): along each axis, so that the plane's rows are read with
// stride 1 (cut along J or K) and with the stride of a row of the grid (cut along I), with missing
// values of every kind at the grid's edges and inside it, on either level or both, at both whole
// levels (r 0 and 1) and between them. The values are the rule's bit for bit.

namespace {

using namespace slice_test;

using SliceBlendTest = SliceTest;

constexpr int kBlendNX = 7, kBlendNY = 6, kBlendNZ = 5;

uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// A value of point (i, j, k): missing at the grid's edges (the fill value, its negative, NaN, an
// infinity, the first float past the limit of valid data) and at a few points inside, else a
// number of the point; `salt` sets which kind of missing value lies where.
float GridValue(int i, int j, int k, int salt) {
    const float kinds[] = {NANQ_c::Fill.f, -NANQ_c::Fill.f, NANQ_c::NaN.f, NANQ_c::PINF.f,
                           std::nextafter(NANQ_c::ValidLimitFloat, NANQ_c::PINF.f)};
    const int kind = (i + 2 * j + 3 * k + salt) % 5;
    const bool edge = (i == 0 && j % 2 == 0) || (i == kBlendNX - 1 && k % 2 == 1) ||
                      (j == kBlendNY - 1 && i % 3 == k % 3) || (j == 0 && k == 2);
    const bool inside = (i * 5 + j * 3 + k) % 11 == 0;
    if (edge || inside)
        return kinds[kind];
    return 0.5f * static_cast<float>(i) - 1.25f * static_cast<float>(j) +
           10.0f * static_cast<float>(k) + 0.1f * static_cast<float>(salt);
}

// The grid point of lattice place (a, b) of a plane cut along an axis at level p.
void PointOf(int axis, int a, int b, int p, int* i, int* j, int* k) {
    switch (axis) {
    case 0:
        *i = p, *j = a, *k = b;
        break;
    case 1:
        *i = a, *j = p, *k = b;
        break;
    default:
        *i = a, *j = b, *k = p;
        break;
    }
}

struct Between {
    int lo, hi;
    float r;
};

// Every axis's planes: on a whole level (r 0, and r 1 on the level above), beside the first and
// last levels, and between two levels at several fractions.
std::vector<Between> PlanesAlong(int levels) {
    std::vector<Between> planes;
    for (int lo = 0; lo + 1 < levels; ++lo)
        for (float r : {0.0f, 1.0f, 0.5f, 0.3f, 1e-6f, 0.999999f})
            planes.push_back({lo, lo + 1, r});
    planes.push_back({levels - 1, levels - 1, 0.0f});
    return planes;
}

TEST_F(SliceBlendTest, AnIndexPlaneBetweenLevelsIsTheRuleValueByValue) {
    SliceGrid* grid = Grid("Cube", kBlendNX, kBlendNY, kBlendNZ);
    DataValues_c values(kBlendNX, kBlendNY, kBlendNZ);
    DataPoints_c points(kBlendNX, kBlendNY, kBlendNZ);
    for (int k = 0; k < kBlendNZ; ++k)
        for (int j = 0; j < kBlendNY; ++j)
            for (int i = 0; i < kBlendNX; ++i) {
                values.At(i, j, k) = GridValue(i, j, k, 0);
                // Each coordinate missing at points of its own.
                points.At(i, j, k) = {GridValue(i, j, k, 1) + 100.0f,
                                      GridValue(i, j, k, 2) - 100.0f, GridValue(i, j, k, 3)};
            }
    const int counts[3] = {kBlendNX, kBlendNY, kBlendNZ};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(testing::Message() << "cut along axis " << axis);
        auto* slice = dynamic_cast<Slice3DGrid_c*>(
            Make(Request("Plane", grid->GetId(), SliceKindIndex, axis, 0.0)));
        ASSERT_NE(slice, nullptr);
        const int m = counts[axis == 0 ? 1 : 0];
        const int n = counts[axis == 2 ? 1 : 2];
        for (const Between& plane : PlanesAlong(counts[axis])) {
            SCOPED_TRACE(testing::Message()
                         << "levels " << plane.lo << " and " << plane.hi << ", r " << plane.r);
            const float untouched = 321.0f;
            std::vector<float> out(static_cast<size_t>(m) * n, untouched);
            slice->PlaneValues(&values, grid, out.data(), plane.hi, plane.lo, plane.r);
            std::vector<float> xyz(3 * out.size(), untouched);
            slice->PlaneXYZ(&points, grid, xyz.data(), plane.hi, plane.lo, plane.r);
            for (int b = 0; b < n; ++b)
                for (int a = 0; a < m; ++a) {
                    int il = 0, jl = 0, kl = 0, ih = 0, jh = 0, kh = 0;
                    PointOf(axis, a, b, plane.lo, &il, &jl, &kl);
                    PointOf(axis, a, b, plane.hi, &ih, &jh, &kh);
                    const size_t place = static_cast<size_t>(a) + static_cast<size_t>(m) * b;
                    const float low = values.At(il, jl, kl), high = values.At(ih, jh, kh);
                    ASSERT_EQ(Bits(out[place]), Bits(ValueBetween(low, high, plane.r)))
                        << "place (" << a << ", " << b << "): " << low << " to " << high;
                    const DataPoint& l = points.At(il, jl, kl);
                    const DataPoint& h = points.At(ih, jh, kh);
                    const float expected[3] = {ValueBetween(l.x, h.x, plane.r),
                                               ValueBetween(l.y, h.y, plane.r),
                                               ValueBetween(l.z, h.z, plane.r)};
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(Bits(xyz[3 * place + static_cast<size_t>(c)]), Bits(expected[c]))
                            << "place (" << a << ", " << b << "), coordinate " << c;
                }
        }
    }
}

// The plane a slice hands out, made through its cache at the position of its slider, is the same.
TEST_F(SliceBlendTest, AnIndexSliceHandsOutThePlaneOfTheRule) {
    SliceGrid* grid = Grid("Cube", kBlendNX, kBlendNY, kBlendNZ);
    grid->value = [](int i, int j, int k, int) { return GridValue(i, j, k, 4); };
    // Level 1.6 of 0 to 4 along K (slider 500 - 1000 x 1.6 / 4), level 2.5 of 0 to 6 along I.
    struct Case {
        int axis;
        double slider;
    };
    for (const Case c : {Case{2, 100.0}, Case{0, 83.0}}) {
        SCOPED_TRACE(testing::Message() << "cut along axis " << c.axis);
        auto* slice = dynamic_cast<Slice3DGrid_c*>(
            Make(Request("Plane", grid->GetId(), SliceKindIndex, c.axis, c.slider)));
        ASSERT_NE(slice, nullptr);
        int hi = 0, lo = 0;
        float r = 0.0f;
        slice->PlanePosition(grid, 0, 0, &hi, &lo, &r);
        ASSERT_EQ(hi, lo + 1);
        ASSERT_GT(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        const std::vector<float> handed = Values(slice);
        const int m = c.axis == 0 ? kBlendNY : kBlendNX;
        const int n = c.axis == 2 ? kBlendNY : kBlendNZ;
        ASSERT_GE(handed.size(), static_cast<size_t>(m) * n);
        int missing = 0;
        for (int b = 0; b < n; ++b)
            for (int a = 0; a < m; ++a) {
                int il = 0, jl = 0, kl = 0, ih = 0, jh = 0, kh = 0;
                PointOf(c.axis, a, b, lo, &il, &jl, &kl);
                PointOf(c.axis, a, b, hi, &ih, &jh, &kh);
                const float expected =
                    ValueBetween(GridValue(il, jl, kl, 4), GridValue(ih, jh, kh, 4), r);
                missing += std::isnan(expected);
                EXPECT_EQ(Bits(handed[static_cast<size_t>(a) + static_cast<size_t>(m) * b]),
                          Bits(expected))
                    << "place (" << a << ", " << b << ")";
            }
        // The plane holds both missing and valid points.
        EXPECT_GT(missing, 0);
        EXPECT_LT(missing, m * n);
    }
}

} // namespace
