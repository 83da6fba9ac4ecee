#pragma once

// Textbook reference thermodynamics for the tests, written independently of the library: Bolton's
// vapour pressure and condensation level, a pseudo-adiabat integrated with Runge-Kutta steps in
// ln p, heights from the hypsometric equation, CAPE as the integral of Rd (Tvp - Tve) d ln p.

#include <vector>

namespace reference {

struct Sounding {
    std::vector<float> P, H, T, Td; // mb, m, degrees C
    int Levels() const { return static_cast<int>(P.size()); }
};

// Bolton (1980): condensation temperature (K) of air at T with dew point Td (both K).
double BoltonLclTemperature(double TK, double TdK);
// Pressure (mb) of the condensation level: the dry adiabat from (TK, P) to TlclK.
double DryAdiabatPressure(double TK, double P, double TlclK);
// Saturation mixing ratio (kg/kg) over water at TK and P mb, from Bolton's vapour pressure.
double SaturationMixingRatio(double TK, double P);
// Temperature (K) at p1 along the pseudo-adiabat through (TK, p0).
double PseudoAdiabat(double TK, double p0, double p1);

// Builds a sounding on the given pressures from temperature and dew-point functions of pressure,
// with heights integrated upwards from h0 by the hypsometric equation on virtual temperature.
template <class TempOfP, class DewOfP>
Sounding MakeSounding(const std::vector<float>& pressures, double h0, TempOfP temp, DewOfP dew);
Sounding MakeSoundingFromLevels(const std::vector<float>& P, const std::vector<float>& T,
                                const std::vector<float>& Td, double h0);

struct ParcelIndices {
    double cape = 0;        // J/kg, positive area of the surface parcel (no loading)
    double liftedIndex = 0; // K, environment less parcel at 500 mb
};
// The surface parcel of the sounding lifted on the reference pseudo-adiabat.
ParcelIndices LiftSurfaceParcel(const Sounding& s);

template <class TempOfP, class DewOfP>
Sounding MakeSounding(const std::vector<float>& pressures, double h0, TempOfP temp, DewOfP dew) {
    std::vector<float> T, Td;
    for (float p : pressures) {
        T.push_back(static_cast<float>(temp(p)));
        Td.push_back(static_cast<float>(dew(p)));
    }
    return MakeSoundingFromLevels(pressures, T, Td, h0);
}

} // namespace reference
