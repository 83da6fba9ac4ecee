/*
 * Lifts the surface parcel of one sounding through its environment and reduces the comparison to
 * stability indices. SkewIndices drives it: it fills the virtual temperatures and mixing ratios in
 * the per-thread work arrays, finds the parcel's saturated adiabat from the surface wet-bulb
 * temperature and its condensation level in closed form, then hands both to ParcelEnergy. That
 * walk needs the arrays filled first and adds buoyancy and running energy per level, which
 * PositiveArea turns into CAPE and inhibition. The lifted index reuses the same adiabat, while the
 * K index and freezing level need just the sounding itself.
 */
#include "thermo/skew_indices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace thermo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Half of g: the energies are trapezoidal integrals of g * buoyancy over height.
constexpr float kHalfGravity = 4.903325f;
constexpr float kKappa = 0.286f;
// Multiplies a mixing ratio in g/kg and is divided by kelvin, so the factor 1000 between g/kg and
// kg/kg is already in it.
constexpr float kLatentOverCp = 2.6518986f;

// Working arrays, indexed like the levels and overwritten by every computation. Each thread
// has its own so that soundings may be computed side by side.
struct SkewWork {
    float Tv[kSkewWorkLevels]; // environment virtual temperature, K
    float r[kSkewWorkLevels];  // environment mixing ratio, g/kg
    float Tp[kSkewWorkLevels]; // parcel temperature, degrees C
    float B1[kSkewWorkLevels]; // buoyancy without condensate loading
    float E1[kSkewWorkLevels]; // energy without loading, J/kg
    float L[kSkewWorkLevels];  // condensate, kg/kg
    float B2[kSkewWorkLevels]; // buoyancy with loading
    float E2[kSkewWorkLevels]; // energy with loading, J/kg
};
thread_local SkewWork work;

// Saturation mixing ratio (g/kg) from the saturation vapour pressure.
double MixRatio(double T, double P) {
    const double es = SatVaporPressure(static_cast<float>(T + 273.15));
    return 622.0 * es / (P - es);
}

// Potential temperature (degrees C) of air at (T, P), and its inverse at P.
double PotentialTemp(double T, double P) {
    return (T + 273.15) * std::pow(1000.0 / P, 0.286) - 273.15;
}
double DryAdiabatTemp(double O, double P) {
    return (O + 273.15) * std::pow(0.001 * P, 0.286) - 273.15;
}

// Temperature (degrees C) at which air of mixing ratio w (g/kg) is saturated at P.
double SaturationTempForMixRatio(double w, double P) {
    // Undoes MixRatio: with w = 622 es / (P - es), w P / (622 + w) gives es back, so x is the
    // base-10 logarithm of the vapour pressure.
    const double x = std::log10(w * P / (622.0 + w));
    const double c = std::pow(10.0, 0.0915 * x) - 1.2035;
    return std::pow(10.0, 0.049864646 * x + 2.4082966) - 7.07475 + 38.9114 * c * c - 273.15;
}

// The first index from 1 to n - 2 whose pressure is below p, else n - 1.
int FirstLevelAbove(int n, const float* P, float p) {
    // The result lies between 1 and n - 1 for n of at least 2, so callers can read level k - 1
    // without a check. A pressure beyond the top yields the top pair, which turns their
    // interpolation into extrapolation.
    for (int k = 1; k <= n - 2; ++k)
        if (P[k] < p)
            return k;
    return n - 1;
}

struct ParcelResult {
    // -400 and 10000 are also the values reported when the parcel has no usable CAPE; they mark
    // that case rather than measure anything.
    float cape = 0, capeLoaded = 0, convectiveInhibition = -400, capStrength = 0;
    float lfc = 10000, el = 0;
};

// The largest energy gained above the lowest energy reached below 500 mb, over the buoyancy
// sign changes and the top; emin is that lowest energy.
float PositiveArea(int n, const float* P, const float* H, const float* B, const float* E,
                   float& emin) {
    float area = 0;
    emin = 0;
    for (int k = 1; k < n; ++k) {
        // A level with exactly zero buoyancy is not a sign change. The surface buoyancy is set to
        // 0, so the lowest layer never counts as a crossing.
        if (!(B[k] * B[k - 1] < 0))
            continue;
        // f is the weight of the lower level. With buoyancy -0.01 below and 0.03 above, f is 0.75
        // and the crossing lies a quarter of the way up the layer.
        const float f = B[k] / (B[k] - B[k - 1]);
        const float dz = (1 - f) * H[k] + f * H[k - 1] - H[k - 1];
        // Buoyancy is zero at the crossing, so the trapezoid shrinks to a triangle and the upper
        // term drops out.
        const float crossing = E[k - 1] + kHalfGravity * B[k - 1] * dz;
        if (P[k] >= 500)
            emin = std::min(emin, crossing);
        area = std::max(area, crossing - emin);
    }
    // A parcel still rising at the top has no closing sign change, so the energy there is compared
    // as well.
    return std::max(area, E[n - 1] - emin);
}

// Lifts the surface parcel through the sounding: its profile, buoyancy and energies, then CAPE,
// CIN, the LFC and EL and the cap strength.
ParcelResult ParcelEnergy(int n, const float* P, const float* H, const float* T, float OS,
                          float Tlcl, float Plcl, float lclHeight) {
    SkewWork& w = work;
    ParcelResult out;
    const float r0 = w.r[0];
    w.Tp[0] = T[0];
    w.B1[0] = w.B2[0] = w.E1[0] = w.E2[0] = w.L[0] = 0;
    auto capAt = [&](float p, float tvEnv, float tvParcel) {
        // Looks at the lowest 300 mb alone: over a 1000 mb surface, a level at 700 mb is already
        // excluded. Since the maximum starts at 0, a parcel warmer than its surroundings
        // throughout gives a cap of 0.
        if (P[0] - p < 300)
            out.capStrength = std::max(out.capStrength, tvEnv - tvParcel);
    };
    // Parcel on the saturated adiabat at level k.
    auto saturated = [&](int k) {
        w.Tp[k] = MoistAdiabatTemp(OS, P[k]);
        const float ws = SatMixRatio(w.Tp[k], P[k]);
        const float tvp = ParcelVirtualTemp(w.Tp[k], ws);
        w.B1[k] = (tvp - w.Tv[k]) / w.Tv[k];
        // Vapour lost since the surface is taken as liquid still carried by the parcel; 0.001
        // turns g/kg into kg/kg so that it can be subtracted from the dimensionless buoyancy.
        w.L[k] = 0.001f * (r0 - ws);
        w.B2[k] = w.B1[k] - w.L[k];
        return tvp;
    };
    for (int k = 1; k < n; ++k) {
        const float dH = H[k] - H[k - 1];
        float tvp;
        // Three cases by where the condensation level lies: above this level, inside this layer,
        // or at or below the layer's base. Pressure falls with k, so the walk passes through them
        // in that order. A parcel saturated at the surface goes straight to the last case.
        if (Plcl < P[k]) {
            w.Tp[k] = w.Tp[k - 1] - 0.00976f * dH;
            tvp = ParcelVirtualTemp(w.Tp[k], r0);
            w.B1[k] = w.B2[k] = (tvp - w.Tv[k]) / w.Tv[k];
            w.L[k] = 0;
            // Below condensation there is no liquid, so both energies are equal and can both
            // continue from E1.
            w.E1[k] = w.E2[k] = w.E1[k - 1] + kHalfGravity * (w.B1[k] + w.B1[k - 1]) * dH;
        } else if (Plcl < P[k - 1]) {
            const float tvLcl = InterpAtPressure(n, P, w.Tv, Plcl);
            const float tvpLcl = ParcelVirtualTemp(Tlcl, r0);
            const float bLcl = (tvpLcl - tvLcl) / tvLcl;
            // The layer is split at the condensation level, because the parcel's lapse rate
            // changes there; one trapezoid over the whole layer would miss the kink.
            const float dz1 = lclHeight - H[k - 1];
            const float e1 = kHalfGravity * (bLcl + w.B1[k - 1]) * dz1;
            const float dz2 = dH - dz1;
            tvp = saturated(k);
            w.E1[k] = w.E1[k - 1] + e1 + kHalfGravity * (bLcl + w.B1[k]) * dz2;
            w.E2[k] = w.E2[k - 1] + e1 + kHalfGravity * (bLcl + w.B2[k]) * dz2;
            capAt(Plcl, tvLcl, tvpLcl);
        } else {
            tvp = saturated(k);
            w.E1[k] = w.E1[k - 1] + kHalfGravity * (w.B1[k] + w.B1[k - 1]) * dH;
            w.E2[k] = w.E2[k - 1] + kHalfGravity * (w.B2[k] + w.B2[k - 1]) * dH;
        }
        capAt(P[k], w.Tv[k], tvp);
    }

    float emin = 0;
    out.cape = PositiveArea(n, P, H, w.B1, w.E1, emin);
    // An area of 1 J/kg or less counts as no CAPE, and the inhibition then takes its marker value
    // instead of emin.
    if (out.cape > 1) {
        out.convectiveInhibition = std::max(emin, -400.0f);
    } else {
        out.cape = 0;
        out.convectiveInhibition = -400;
    }
    float emin2 = 0;
    const float loaded = PositiveArea(n, P, H, w.B2, w.E2, emin2);
    // PositiveArea has already considered the top energy, so the fallback stays between 0 and 1.
    out.capeLoaded = loaded > 1 ? loaded : std::max(0.0f, w.E2[n - 1] - emin2);

    if (out.cape > 1) {
        const float* B = w.B1;
        int m;
        if (B[n - 1] > 0) {
            out.el = H[n - 1];
            m = n - 1;
        } else {
            // The top is not buoyant here, so the search runs downwards for the highest buoyant
            // level. m becomes the level just above it, and the equilibrium level is interpolated
            // between m - 1 and m.
            m = 1;
            for (int j = n - 2; j >= 1; --j)
                if (B[j] > 0) {
                    m = j + 1;
                    break;
                }
            const float f = B[m] / (B[m] - B[m - 1]);
            out.el = (1 - f) * H[m] + f * H[m - 1];
        }
        // Going down from the equilibrium level, the first negative level marks the base of the
        // uppermost buoyant stretch. With none found, the parcel is free from the surface.
        out.lfc = H[0];
        for (int j = m - 1; j >= 0; --j)
            if (B[j] < 0) {
                const int i = j + 1;
                const float f = B[i] / (B[i] - B[i - 1]);
                out.lfc = (1 - f) * H[i] + f * H[i - 1];
                break;
            }
        out.lfc = std::min(out.lfc, 10000.0f);
    }
    return out;
}

// Environment temperature at 500 mb (interpolated in ln p) less the parcel's there.
float LiftedIndex(int n, float OS, const float* P, const float* T) {
    // A sounding that ends below 500 mb keeps k at the top level, and the formula extrapolates
    // from the top two levels.
    int k = n - 1;
    for (int i = 1; i <= n - 2; ++i)
        if (P[i] <= 500) {
            k = i;
            break;
        }
    const float f = std::log(500 / P[k]) / std::log(P[k - 1] / P[k]);
    const float t500 = (1 - f) * T[k] + f * T[k - 1];
    // Negative when the parcel is warmer than the air at 500 mb. Plain temperatures are compared,
    // not virtual ones.
    return t500 - MoistAdiabatTemp(OS, 500);
}

// The K index and the height of the freezing level; NaN where the sounding has no such level.
float KIndexFreezing(int n, const float* P, const float* T, const float* Td, const float* H,
                     float& freezingHeight) {
    freezingHeight = kNaN;
    for (int j = 0; j < n; ++j)
        if (T[j] < 0) {
            // The level before j is at or above 0 degrees and level j is below it, so the divisor
            // cannot be zero. With 8 and -10 degrees the height is 8/18 of the way up.
            freezingHeight = j == 0 ? H[0] : LinInterp(0, T[j - 1], T[j], H[j - 1], H[j]);
            break;
        }
    // Temperature (and dew point) at p, linear in pressure across the first level above it.
    auto at = [&](float p, const float* V) {
        for (int k = 1; k < n; ++k)
            if (P[k] < p)
                return LinInterp(p, P[k - 1], P[k], V[k - 1], V[k]);
        return kNaN;
    };
    const float t850 = at(850, T), td850 = at(850, Td);
    const float t700 = at(700, T), td700 = at(700, Td);
    const float t500 = at(500, T);
    // A NaN from any of the three pressures carries through to the result. With 850 mb at 20/15,
    // 700 mb at 8/2 and 500 mb at -10, it is 30 + 15 - 6 = 39.
    return (t850 - t500) + td850 - (t700 - td700);
}

} // namespace

float SatVaporPressure(const float& TK) {
    const double t = TK;
    return static_cast<float>(
        std::pow(10.0, 23.832241 - 5.02808 * std::log10(t) -
                           1.3816e-7 * std::pow(10.0, 11.344 - 0.0303998 * t) +
                           8.1328e-3 * std::pow(10.0, 3.49149 - 1302.8844 / t) - 2949.076 / t));
}

// The dry potential temperature is raised by an exponential of the saturation mixing ratio over
// temperature. SatAdiabatTemp and MoistAdiabatTemp solve this relation for temperature.
float SatPotentialTemp(const float& T, const float& P) {
    const double tk = T + 273.15;
    return static_cast<float>(
        tk * std::pow(1000.0 / P, 0.286) * std::exp(kLatentOverCp * MixRatio(T, P) / tk) - 273.15);
}

float SatAdiabatTemp(const float& OS, const float& P) {
    const double a = OS + 273.15;
    const double f = std::pow(1000.0 / P, 0.286);
    double tq = 253.15, d = 120;
    for (int i = 0; i < 12; ++i) {
        d /= 2;
        const double x = a * std::exp(-kLatentOverCp * MixRatio(tq - 273.15, P) / tq) - tq * f;
        if (std::fabs(x) < 1e-7)
            break;
        // A positive x means the guess is too cold. Steps halve from 60 K, so the twelfth is about
        // 0.03 K, which sets the resolution.
        tq += x >= 0 ? d : -d;
    }
    return static_cast<float>(tq - 273.15);
}

float WetBulbTemp(const float& T, const float& Td, const float& P) {
    const double w = MixRatio(Td, P);
    const double theta = PotentialTemp(T, P);
    double p = P;
    for (int i = 0; i < 10; ++i) {
        // Searches for the pressure where the dry adiabat meets the line of constant mixing ratio.
        // For 20/10 degrees at 1000 mb the difference is about -10, so x is -0.2 and p drops to
        // about 871. The stop at 0.01 corresponds to half a degree.
        const double x = 0.02 * (SaturationTempForMixRatio(w, p) - DryAdiabatTemp(theta, p));
        if (std::fabs(x) < 0.01)
            break;
        p *= std::pow(2.0, x);
    }
    const float ti = static_cast<float>(DryAdiabatTemp(theta, p));
    const float pf = static_cast<float>(p);
    // From that condensation point the air is brought back down to P along its saturated adiabat,
    // which gives the wet-bulb temperature.
    return SatAdiabatTemp(SatPotentialTemp(ti, pf), P);
}

float SatMixRatio(const float& T, const float& P) {
    if (T > -50) {
        float es = 6.1078f +
                   T * (0.44365185f +
                        T * (0.014289458f +
                             T * (2.6506485e-4f +
                                  T * (3.0312403e-6f + T * (2.034081e-8f + T * 6.136821e-11f)))));
        es = std::max(es, 0.0f);
        return 622 * es / (P - es);
    }
    // The denominator vanishes near -237.3 degrees; the cut at -180 stays clear of it, where the
    // ratio is already negligible.
    if (T > -180)
        return 380 / P * std::exp(17.27f * T / (T + 273.15f - 35.86f));
    return 0;
}

float MoistAdiabatTemp(const float& OS, const float& P) {
    const float a = OS + 273.15f;
    // Above 200 mb moisture is ignored and OS is used as a dry potential temperature, which needs
    // no iteration.
    if (P < 200)
        return a * std::pow(P / 1000, kKappa) - 273.15f;
    const float f = std::pow(1000 / P, kKappa);
    float tq = 253.15f, d = 120, xPrev = 0, tPrev = 0;
    for (int i = 0; i < 25; ++i) {
        d /= 2;
        const float x = a * std::exp(-kLatentOverCp * SatMixRatio(tq - 273.15f, P) / tq) - tq * f;
        if (std::fabs(x) < 0.001f)
            break;
        float step;
        // A sign change means the last two guesses enclose the root, so a secant step is taken,
        // limited to the current halving step. xPrev starts at 0, which keeps the first pass from
        // using the unset tPrev.
        if (x * xPrev < 0) {
            step = -x / ((x - xPrev) / (tq - tPrev));
            if (std::fabs(step) > d)
                step = std::copysign(d, step);
        } else {
            step = x >= 0 ? d : -d;
        }
        tPrev = tq;
        tq += step;
        xPrev = x;
    }
    return tq - 273.15f;
}

float ParcelVirtualTemp(const float& T, const float& r) {
    return (T + 273.15f) * (1 + 0.0006f * r);
}

float InterpAtPressure(const int& n, const float* P, const float* V, const float& p) {
    const int k = FirstLevelAbove(n, P, p);
    // Both logarithms are negative inside the layer, and f weights the lower level. Beyond the top
    // f turns negative: for levels 800 and 600 mb holding 20 and 40, p = 450 gives f = -1 and a
    // value of 60.
    const float f = std::log(P[k] / p) / std::log(P[k] / P[k - 1]);
    return f * V[k - 1] + (1 - f) * V[k];
}

float LinInterp(const float& x, const float& x0, const float& x1, const float& y0,
                const float& y1) {
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

float MoistAdiabatLineTemp(const float& thetaE, const float& P) {
    const double p = P;
    double t = 273.2 * std::pow(p / 1000, 0.286) - 273.2;
    const double thetaK = thetaE + 273.2;
    const double f0 = std::pow(1000 / p, 0.286);
    // Converges in a handful of steps; the bound only guards against a runaway.
    for (int i = 0; i < 100; ++i) {
        const double ws = 3.8 / p * std::exp(17.3 * t / (t + 273 - 35.9));
        const double r = ws / (1 - ws);
        const double tk = t + 273.2;
        const double fv = std::log(thetaK / (tk * f0)) - 2500000 * r / (1004 * tk);
        // Derivative of fv with respect to t; 2490.04 is 2500000 / 1004. It is slightly
        // approximate, which affects the speed of convergence but not the root, since that depends
        // on fv alone.
        const double dfv =
            -1 / tk - 2490.03984063745 * ((17.3 * 237.3 / ((t + 237.3) * (t + 237.3))) *
                                              std::exp(17.3 * t / (t + 237.3)) * 3.8 / p / tk -
                                          r / (tk * tk));
        const double step = -0.75 * fv / dfv;
        t += step;
        if (std::fabs(step) <= 0.01)
            break;
    }
    return static_cast<float>(t);
}

void LiftingCondensationLevel(const float& T, const float& Td, const float& P, float& Tlcl,
                              float& Plcl) {
    const float D = T - Td;
    // t is the relative change of vapour pressure per degree at the dew point, u that of pressure
    // per degree along the dry adiabat. Treating both as constant gives the meeting point without
    // iteration: 20/10 degrees at 1000 mb yields about 7.8 degrees and 865 mb. When T equals Td,
    // the inputs come back unchanged.
    const float t = 4098.026f / ((Td + 237.3f) * (Td + 237.3f));
    const float u = 1 / ((T + 273.16f) * 0.28541f);
    Tlcl = T + t * D / (u - t);
    Plcl = P * std::exp(u * t * D / (u - t));
}

bool SkewIndices(const int& n, const float* P, const float* H, const float* T, const float* Td,
                 float& lclHeight, float& lfcHeight, float& elHeight, float& liftedIndex,
                 float& cape, float& capeLoaded, float& convectiveInhibition, float& capStrength,
                 float& kIndex, float& freezingHeight) {
    // Set before the argument check, so that an early return leaves NaN in every output.
    lclHeight = lfcHeight = elHeight = liftedIndex = cape = capeLoaded = kNaN;
    convectiveInhibition = capStrength = kIndex = freezingHeight = kNaN;
    if (n < 2 || !P || !H || !T || !Td)
        return false;
    const int levels = std::min(n, kSkewWorkLevels);

    SkewWork& w = work;
    for (int i = 0; i < levels; ++i) {
        const float e = 3.8f / P[i] * std::exp(17.3f * Td[i] / (Td[i] + 237.3f));
        const float r = e / (1 - e);
        w.Tv[i] = (T[i] + 273.2f) * (1 + 0.61f * r);
        w.r[i] = 1000 * r;
    }
    const float tw = WetBulbTemp(T[0], Td[0], P[0]);
    // The surface wet-bulb temperature lies on the same saturated adiabat as the condensation
    // point, so it identifies the adiabat the parcel follows aloft.
    const float OS = SatPotentialTemp(tw, P[0]);

    float Tlcl, Plcl;
    LiftingCondensationLevel(T[0], Td[0], P[0], Tlcl, Plcl);
    {
        const int k = FirstLevelAbove(levels, P, Plcl);
        // Height is interpolated in ln p. For saturated surface air Plcl equals P[0], f is 1 and
        // the result is H[0].
        const float f = std::log(P[k] / Plcl) / std::log(P[k] / P[k - 1]);
        lclHeight = (1 - f) * H[k] + f * H[k - 1];
    }

    const ParcelResult parcel = ParcelEnergy(levels, P, H, T, OS, Tlcl, Plcl, lclHeight);
    lfcHeight = parcel.lfc;
    elHeight = parcel.el;
    cape = parcel.cape;
    capeLoaded = parcel.capeLoaded;
    convectiveInhibition = parcel.convectiveInhibition;
    capStrength = parcel.capStrength;
    liftedIndex = LiftedIndex(levels, OS, P, T);
    kIndex = KIndexFreezing(levels, P, T, Td, H, freezingHeight);
    return true;
}

} // namespace thermo
