/*
 * Computes sounding heights and surface-parcel indices in double precision, working in kelvins and
 * millibars. Saturation mixing ratio is the shared building block: taken at the dew point it gives
 * the vapour the air holds, taken at the air temperature the vapour it could hold.
 * LiftSurfaceParcel finds the condensation level first, follows the dry adiabat below it and the
 * pseudo-adiabat above, and compares the parcel with an environment interpolated between levels.
 */
#include "sounding_reference.h"

#include <cmath>

namespace reference {
namespace {

constexpr double Rd = 287.04, Cp = 1005.7, Lv = 2.501e6, Eps = 0.622, G = 9.80665;

// The result is in mb; at 273.15 K the exponent is zero and it is exactly 6.112.
double VapourPressure(double TK) {
    const double t = TK - 273.15;
    return 6.112 * std::exp(17.67 * t / (t + 243.5));
}

// Moist air counts as slightly warmer: 300 K with r = 0.01 gives about 301.8 K.
double VirtualTemperature(double TK, double r) {
    return TK * (1 + r / Eps) / (1 + r);
}

// dT/d ln p along the pseudo-adiabat.
double PseudoAdiabaticSlope(double TK, double p) {
    const double r = SaturationMixingRatio(TK, p);
    return (Rd * TK + Lv * r) / (Cp + Lv * Lv * r * Eps / (Rd * TK * TK));
}

} // namespace

double BoltonLclTemperature(double TK, double TdK) {
    // For saturated air (TK equal to TdK) the logarithm vanishes and the result is TdK itself.
    return 1 / (1 / (TdK - 56) + std::log(TK / TdK) / 800) + 56;
}

double DryAdiabatPressure(double TK, double P, double TlclK) {
    return P * std::pow(TlclK / TK, Cp / Rd);
}

double SaturationMixingRatio(double TK, double P) {
    const double e = VapourPressure(TK);
    return Eps * e / (P - e);
}

double PseudoAdiabat(double TK, double p0, double p1) {
    const int steps = 400;
    // Negative when p1 is below p0, so the same loop integrates upwards or downwards.
    const double h = (std::log(p1) - std::log(p0)) / steps;
    double lnp = std::log(p0), t = TK;
    for (int i = 0; i < steps; ++i) {
        const double k1 = PseudoAdiabaticSlope(t, std::exp(lnp));
        const double k2 = PseudoAdiabaticSlope(t + h * k1 / 2, std::exp(lnp + h / 2));
        const double k3 = PseudoAdiabaticSlope(t + h * k2 / 2, std::exp(lnp + h / 2));
        const double k4 = PseudoAdiabaticSlope(t + h * k3, std::exp(lnp + h));
        t += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
        lnp += h;
    }
    return t;
}

Sounding MakeSoundingFromLevels(const std::vector<float>& P, const std::vector<float>& T,
                                const std::vector<float>& Td, double h0) {
    Sounding s{P, {}, T, Td};
    double h = h0;
    for (size_t i = 0; i < P.size(); ++i) {
        if (i > 0) {
            const double tv0 = VirtualTemperature(
                T[i - 1] + 273.15, SaturationMixingRatio(Td[i - 1] + 273.15, P[i - 1]));
            const double tv1 =
                VirtualTemperature(T[i] + 273.15, SaturationMixingRatio(Td[i] + 273.15, P[i]));
            // Pressures must fall with the index for heights to rise: 1000 to 500 mb at a mean 280
            // K adds about 5681 m.
            h += Rd * (tv0 + tv1) / 2 / G * std::log(P[i - 1] / P[i]);
        }
        s.H.push_back(static_cast<float>(h));
    }
    return s;
}

ParcelIndices LiftSurfaceParcel(const Sounding& s) {
    const double t0 = s.T[0] + 273.15, td0 = s.Td[0] + 273.15, p0 = s.P[0];
    const double r0 = SaturationMixingRatio(td0, p0);
    const double tl = BoltonLclTemperature(t0, td0);
    const double pl = DryAdiabatPressure(t0, p0, tl);
    auto parcel = [&](double p, double& rv) {
        // Below the condensation level the vapour content is conserved, so the mixing ratio stays
        // at its surface value.
        if (p >= pl) {
            rv = r0;
            return t0 * std::pow(p / p0, Rd / Cp);
        }
        const double t = PseudoAdiabat(tl, pl, p);
        rv = SaturationMixingRatio(t, p);
        return t;
    };
    auto environment = [&](double p, double& tv, double& t) {
        // Starting at 1 keeps k - 1 valid, so at least two levels are needed; a pressure above the
        // last level extrapolates the last pair.
        size_t k = 1;
        while (k + 1 < s.P.size() && s.P[k] > p)
            ++k;
        const double f = std::log(s.P[k - 1] / p) / std::log(s.P[k - 1] / s.P[k]);
        t = s.T[k - 1] + f * (s.T[k] - s.T[k - 1]) + 273.15;
        const double td = s.Td[k - 1] + f * (s.Td[k] - s.Td[k - 1]) + 273.15;
        tv = VirtualTemperature(t, SaturationMixingRatio(td, p));
    };
    ParcelIndices out;
    const int steps = 2000;
    const double top = s.P.back();
    const double h = std::log(top / p0) / steps;
    for (int i = 0; i < steps; ++i) {
        // The pressure at the middle of the layer in ln p.
        const double p = p0 * std::exp(h * (i + 0.5));
        double rv, tve, te;
        const double tp = parcel(p, rv);
        environment(p, tve, te);
        // h is negative going up, hence the sign change.
        const double buoyancy = Rd * (VirtualTemperature(tp, rv) - tve) * -h;
        // Layers where the parcel is colder are dropped, not subtracted.
        if (buoyancy > 0)
            out.cape += buoyancy;
    }
    double rv, tve, te500;
    environment(500, tve, te500);
    out.liftedIndex = te500 - parcel(500, rv);
    return out;
}

} // namespace reference
