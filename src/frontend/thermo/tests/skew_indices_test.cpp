#include "thermo/skew_indices.h"

#include "sounding_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using reference::Sounding;

struct Indices {
    float lcl, lfc, el, lifted, cape, mcape, cin, cap, ki, fzl;
    bool computed;
};

constexpr int kAllLevels = std::numeric_limits<int>::min();

Indices Compute(const Sounding& s, int n = kAllLevels) {
    Indices x{};
    if (n == kAllLevels)
        n = s.Levels();
    x.computed =
        thermo::SkewIndices(n, s.P.data(), s.H.data(), s.T.data(), s.Td.data(), x.lcl, x.lfc, x.el,
                            x.lifted, x.cape, x.mcape, x.cin, x.cap, x.ki, x.fzl);
    return x;
}

std::vector<float> Pressures(float bottom, float top, float step) {
    std::vector<float> p;
    for (float v = bottom; v >= top - 1e-3f; v -= step)
        p.push_back(v);
    return p;
}

// Temperature falling at `lapse` K per km of standard height above 1000 mb, to a floor.
auto Lapse(double t0, double lapse, double floor) {
    return [=](double p) {
        const double z = 44330.8 * (1 - std::pow(p / 1013.25, 0.190263)) - 110.9;
        return std::max(floor, t0 - lapse * z / 1000);
    };
}

// A warm, moist surface under a conditionally unstable troposphere.
Sounding ConvectiveSounding() {
    return reference::MakeSounding(Pressures(1000, 150, 10), 110, Lapse(30, 7, -60), [](double p) {
        return Lapse(30, 7, -60)(p) - 6 - 20 * (1000 - p) / 850;
    });
}

// An isothermal, dry atmosphere: stable everywhere.
Sounding IsothermalSounding() {
    return reference::MakeSounding(
        Pressures(1000, 200, 25), 0, [](double) { return 5.0; }, [](double) { return -20.0; });
}

TEST(Thermodynamics, SaturationMixingRatioBranches) {
    struct Case {
        float t, p, expected, tolerance;
    } cases[] = {
        {0, 1000, 622 * 6.1078f / 993.8922f, 1e-4f}, // 3.822 g/kg
        {20, 1000, 14.88f, 0.02f},                   // over water at 20 C
        {-60, 500, 380.0f / 500 * std::exp(17.27f * -60 / (-60 + 273.15f - 35.86f)), 1e-6f},
        {-180, 500, 0, 0},
        {-250, 500, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(thermo::SatMixRatio(c.t, c.p), c.expected, c.tolerance) << c.t << " C";
    EXPECT_NEAR(thermo::SatMixRatio(0, 1000), 3.822f, 0.001f);
}

TEST(Thermodynamics, VapourPressureAndMixingRatioAgreeWithBolton) {
    for (float t = -40; t <= 40; t += 10) {
        const double bolton = 6.112 * std::exp(17.67 * t / (t + 243.5));
        EXPECT_NEAR(thermo::SatVaporPressure(t + 273.15f), bolton, 0.003 * bolton + 0.01) << t;
        if (t > -40) {
            const double w = 1000 * reference::SaturationMixingRatio(t + 273.15, 850);
            EXPECT_NEAR(thermo::SatMixRatio(t, 850), w, 0.004 * w + 0.01) << t;
        }
    }
}

TEST(Thermodynamics, CondensationLevelMatchesBolton) {
    float tl, pl;
    thermo::LiftingCondensationLevel(20, 10, 1000, tl, pl);
    const double refT = reference::BoltonLclTemperature(293.15, 283.15) - 273.15;
    const double refP = reference::DryAdiabatPressure(293.15, 1000, refT + 273.15);
    EXPECT_NEAR(tl, refT, 0.2);
    EXPECT_NEAR(pl, refP, 5);
    EXPECT_NEAR(tl, 7.8, 0.15);
    EXPECT_GE(pl, 862);
    EXPECT_LE(pl, 865);
    // Saturated air condenses where it is.
    thermo::LiftingCondensationLevel(12, 12, 950, tl, pl);
    EXPECT_FLOAT_EQ(tl, 12);
    EXPECT_FLOAT_EQ(pl, 950);
}

TEST(Thermodynamics, SaturatedAdiabatsFollowThePseudoAdiabat) {
    // Through (T, 1000 mb) and up: both searches against the integrated pseudo-adiabat.
    for (float t0 : {-10.0f, 0.0f, 10.0f, 20.0f, 30.0f}) {
        const float os = thermo::SatPotentialTemp(t0, 1000);
        for (float p : {900.0f, 700.0f, 500.0f, 300.0f}) {
            const double ref = reference::PseudoAdiabat(t0 + 273.15, 1000, p) - 273.15;
            EXPECT_NEAR(thermo::MoistAdiabatTemp(os, p), ref, 1.0) << t0 << " C at " << p;
            EXPECT_NEAR(thermo::SatAdiabatTemp(os, p), ref, 1.0) << t0 << " C at " << p;
            EXPECT_NEAR(thermo::MoistAdiabatTemp(os, p), thermo::SatAdiabatTemp(os, p), 0.2);
        }
        EXPECT_NEAR(thermo::MoistAdiabatTemp(os, 1000), t0, 0.05);
    }
    // Above 200 mb the moist adiabat is the dry one.
    EXPECT_NEAR(thermo::MoistAdiabatTemp(20, 150), 293.15 * std::pow(0.15, 0.286) - 273.15, 1e-3);
}

TEST(Thermodynamics, WetBulbLiesBetweenDewPointAndTemperature) {
    struct Case {
        float t, td, p;
    } cases[] = {{20, 10, 1000}, {30, 25, 1000}, {0, -10, 850}, {15, 15, 900}};
    for (const Case& c : cases) {
        const float tw = thermo::WetBulbTemp(c.t, c.td, c.p);
        // Reference: the condensation point brought back down the pseudo-adiabat.
        const double tl = reference::BoltonLclTemperature(c.t + 273.15, c.td + 273.15);
        const double pl = reference::DryAdiabatPressure(c.t + 273.15, c.p, tl);
        const double ref = reference::PseudoAdiabat(tl, pl, c.p) - 273.15;
        EXPECT_NEAR(tw, ref, 0.3) << c.t << "/" << c.td;
        EXPECT_GE(tw, c.td - 0.05f);
        EXPECT_LE(tw, c.t + 0.05f);
    }
}

TEST(Thermodynamics, DiagramMoistAdiabatsCrossThousandMillibarsAtWholeTens) {
    // Reference: the same adiabat equation solved by bisection, independent of the Newton steps.
    auto bisect = [](double thetaE, double p) {
        auto f = [&](double t) {
            const double ws = 3.8 / p * std::exp(17.3 * t / (t + 273 - 35.9));
            const double r = ws / (1 - ws), tk = t + 273.2;
            return std::log((thetaE + 273.2) / (tk * std::pow(1000 / p, 0.286))) -
                   2500000 * r / (1004 * tk);
        };
        double lo = -120, hi = 60;
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            (f(mid) > 0 ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    };
    const float thetas[] = {-18.1f, -5.5f, 9.7f, 29.9f, 59.3f, 105.9f, 186.7f};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(thermo::MoistAdiabatLineTemp(thetas[i], 1000), -20 + 10 * i, 0.05) << thetas[i];
        for (float p : {850.0f, 500.0f, 250.0f})
            EXPECT_NEAR(thermo::MoistAdiabatLineTemp(thetas[i], p), bisect(thetas[i], p), 0.05)
                << thetas[i] << " at " << p;
    }
}

TEST(Thermodynamics, Interpolations) {
    const float P[] = {1000, 800, 600};
    const float V[] = {10, 20, 40};
    EXPECT_NEAR(thermo::InterpAtPressure(3, P, V, 1000), 10, 1e-5);
    EXPECT_NEAR(thermo::InterpAtPressure(3, P, V, 800), 20, 1e-5);
    const float mid = std::sqrt(1000.0f * 800);
    EXPECT_NEAR(thermo::InterpAtPressure(3, P, V, mid), 15, 1e-4);
    // Beyond the top: extrapolated from the top two levels in ln p.
    const float above = 600 * 600 / 800.0f;
    EXPECT_NEAR(thermo::InterpAtPressure(3, P, V, above), 60, 1e-3);
    EXPECT_FLOAT_EQ(thermo::LinInterp(850, 900, 800, 10, 0), 5);
    EXPECT_FLOAT_EQ(thermo::ParcelVirtualTemp(0, 10), 273.15f * 1.006f);
}

TEST(SkewIndices, KIndexFromLevelsAtTheStandardPressures) {
    const Sounding s = reference::MakeSoundingFromLevels(
        {1000, 850, 700, 500, 300}, {25, 20, 8, -10, -40}, {18, 15, 2, -30, -50}, 0);
    const Indices x = Compute(s);
    EXPECT_NEAR(x.ki, 39, 1e-4);
    // Freezing level: between 700 mb (8 C) and 500 mb (-10 C), linear in height.
    EXPECT_NEAR(x.fzl, s.H[2] + 8.0f / 18 * (s.H[3] - s.H[2]), 0.5);
}

TEST(SkewIndices, StableIsothermalSounding) {
    const Indices x = Compute(IsothermalSounding());
    EXPECT_EQ(x.cape, 0);
    EXPECT_EQ(x.cin, -400);
    EXPECT_EQ(x.lfc, 10000);
    EXPECT_EQ(x.el, 0);
    EXPECT_GE(x.mcape, 0);
    EXPECT_LE(x.mcape, 1);
    EXPECT_GT(x.lifted, 10); // a parcel far colder than the air at 500 mb
    EXPECT_GT(x.cap, 0);
    EXPECT_TRUE(std::isnan(x.fzl)); // no level below 0 C
}

TEST(SkewIndices, ConvectiveSoundingAgainstPseudoAdiabaticReference) {
    const Sounding s = ConvectiveSounding();
    const Indices x = Compute(s);
    const reference::ParcelIndices ref = reference::LiftSurfaceParcel(s);
    ASSERT_GT(ref.cape, 1000);
    EXPECT_NEAR(x.cape, ref.cape, 0.15 * ref.cape);
    EXPECT_NEAR(x.lifted, ref.liftedIndex, 1.0);
    // Condensate loading takes energy away.
    EXPECT_LT(x.mcape, x.cape);
    EXPECT_GT(x.mcape, 0);
    // The parcel leaves the surface, frees itself above its condensation level and stops below
    // the top of the sounding.
    const double tl = reference::BoltonLclTemperature(303.15, 297.15);
    const double pl = reference::DryAdiabatPressure(303.15, 1000, tl);
    size_t k = 1;
    while (s.P[k] > pl)
        ++k;
    const double lclRef = s.H[k - 1] + std::log(s.P[k - 1] / pl) / std::log(s.P[k - 1] / s.P[k]) *
                                           (s.H[k] - s.H[k - 1]);
    EXPECT_NEAR(x.lcl, lclRef, 30);
    EXPECT_GE(x.lfc, x.lcl - 1);
    EXPECT_GT(x.el, x.lfc);
    EXPECT_LT(x.el, s.H.back());
    EXPECT_LE(x.cin, 0);
    EXPECT_GT(x.cin, -400);
    EXPECT_FALSE(std::isnan(x.ki));
    EXPECT_GT(x.fzl, s.H[0]);
}

TEST(SkewIndices, SaturatedSurfaceParcelCondensesAtTheSurface) {
    const Sounding s =
        reference::MakeSounding(Pressures(1000, 300, 25), 50, Lapse(20, 6.5, -60), [](double p) {
            return Lapse(20, 6.5, -60)(p) - (p < 1000 ? 10 : 0);
        });
    const Indices x = Compute(s);
    EXPECT_NEAR(x.lcl, s.H[0], 1e-3);
}

TEST(SkewIndices, BuoyantFromSurfaceToTop) {
    // Air cooling at 12 K/km: the parcel is warmer than its surroundings at every level.
    const Sounding s = reference::MakeSounding(Pressures(1000, 400, 20), 0, Lapse(25, 12, -80),
                                               [](double p) { return Lapse(25, 12, -80)(p) - 15; });
    const Indices x = Compute(s);
    EXPECT_GT(x.cape, 1);
    EXPECT_EQ(x.lfc, s.H[0]);
    EXPECT_EQ(x.el, s.H.back());
    EXPECT_EQ(x.cin, 0);
}

TEST(SkewIndices, NegativeAreaAboveFiveHundredIsNoInhibition) {
    // Buoyant from the surface, with a warm layer that stops the parcel for a while: it counts
    // as inhibition below 500 mb and not above.
    auto withWarmLayer = [](float from, float to) {
        auto t = [=](double p) { return Lapse(25, 12, -80)(p) + (p <= from && p >= to ? 25 : 0); };
        return reference::MakeSounding(Pressures(1000, 250, 10), 0, t,
                                       [=](double p) { return t(p) - 15; });
    };
    const Indices high = Compute(withWarmLayer(450, 400));
    EXPECT_GT(high.cape, 1);
    EXPECT_EQ(high.cin, 0);
    const Indices low = Compute(withWarmLayer(800, 750));
    EXPECT_GT(low.cape, 1);
    EXPECT_LT(low.cin, 0);
}

TEST(SkewIndices, LiftedIndexExtrapolatesAboveAShallowSounding) {
    // The same profile, linear in ln p above 700 mb, ending at 600 mb and at 400 mb.
    auto t = [](double p) {
        return p >= 700 ? 20 - (1000 - p) * 0.04 : 8 + 40 * std::log(p / 700);
    };
    auto td = [&](double p) { return t(p) - 10; };
    const Sounding deep = reference::MakeSounding(Pressures(1000, 400, 50), 0, t, td);
    const Sounding shallow = reference::MakeSounding(Pressures(1000, 600, 50), 0, t, td);
    EXPECT_NEAR(Compute(shallow).lifted, Compute(deep).lifted, 1e-3);
}

TEST(SkewIndices, FreezingLevelAndKIndexWhereTheSoundingHasNoSuchLevel) {
    // Below-freezing surface: the freezing level is the surface.
    Sounding cold =
        reference::MakeSoundingFromLevels({1000, 900, 800}, {-2, -8, -14}, {-5, -12, -20}, 120);
    Indices x = Compute(cold);
    EXPECT_EQ(x.fzl, 120);
    // It never reaches 700 or 500 mb: no K index.
    EXPECT_TRUE(std::isnan(x.ki));
    EXPECT_FALSE(std::isnan(x.lcl));
}

TEST(SkewIndices, NoValuesLeftFromAnEarlierSounding) {
    const Indices full = Compute(ConvectiveSounding());
    ASSERT_FALSE(std::isnan(full.fzl));
    ASSERT_FALSE(std::isnan(full.ki));
    const Sounding warm =
        reference::MakeSoundingFromLevels({1000, 950, 900}, {30, 27, 24}, {20, 19, 18}, 0);
    const Indices x = Compute(warm);
    EXPECT_TRUE(std::isnan(x.fzl));
    EXPECT_TRUE(std::isnan(x.ki));
}

TEST(SkewIndices, FewerThanTwoLevelsComputeNothing) {
    const Sounding s = ConvectiveSounding();
    Compute(s); // leaves the working state of a full sounding behind
    for (int n : {1, 0, -3}) {
        const Indices x = Compute(s, n);
        EXPECT_FALSE(x.computed);
        for (float v : {x.lcl, x.lfc, x.el, x.lifted, x.cape, x.mcape, x.cin, x.cap, x.ki, x.fzl})
            EXPECT_TRUE(std::isnan(v)) << n;
    }
}

TEST(SkewIndices, LongSoundingIsCutToTheWorkingLevels) {
    // 400 levels, a level every 2 mb: computed on the first 300 without writing past them.
    const Sounding s = reference::MakeSounding(Pressures(1000, 202, 2), 0, Lapse(25, 6.5, -60),
                                               [](double p) { return Lapse(25, 6.5, -60)(p) - 8; });
    ASSERT_EQ(s.Levels(), 400);
    const Indices x = Compute(s);
    const Indices cut = Compute(s, thermo::kSkewWorkLevels);
    EXPECT_TRUE(x.computed);
    EXPECT_EQ(x.cape, cut.cape);
    EXPECT_EQ(x.lifted, cut.lifted);
}

} // namespace
