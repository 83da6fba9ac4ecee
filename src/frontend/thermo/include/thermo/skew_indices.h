#pragma once

// Stability indices of one sounding and the moist thermodynamics behind them. Plain numeric
// routines on single-precision values: nothing is allocated, nothing is reported, and nothing
// here depends on the rest of the system, so a test or another program links it alone.
//
// Levels are indexed from the surface upwards: P in mb (strictly decreasing), H in m, T and Td
// in degrees Celsius. The parcel is the surface parcel, lifted dry-adiabatically to its
// condensation level and along the saturated (pseudo-)adiabat above it.

namespace thermo {

// Levels the working arrays hold; a longer sounding is cut to this many levels.
inline constexpr int kSkewWorkLevels = 300;

// Computes the ten indices. A sounding of fewer than two levels computes none: every output is
// NaN and the result is false. An index the walks cannot produce (the freezing level of a
// sounding with no level below 0 degrees, the K index of one that never reaches above 850, 700
// or 500 mb) is NaN too, never a value left from an earlier sounding.
bool SkewIndices(const int& n, const float* P, const float* H, const float* T, const float* Td,
                 float& lclHeight, float& lfcHeight, float& elHeight, float& liftedIndex,
                 float& cape, float& capeLoaded, float& convectiveInhibition, float& capStrength,
                 float& kIndex, float& freezingHeight);

// Saturation vapour pressure over water (mb) at TK kelvin.
float SatVaporPressure(const float& TK);
// Wet-bulb temperature (degrees C) of air at T with dew point Td at P.
float WetBulbTemp(const float& T, const float& Td, const float& P);
// Potential temperature (degrees C) of the saturated adiabat through (T, P).
float SatPotentialTemp(const float& T, const float& P);
// Temperature (degrees C) at P on the saturated adiabat OS: a 12-step bisection.
float SatAdiabatTemp(const float& OS, const float& P);
// Temperature (degrees C) at P on the saturated adiabat OS: up to 25 steps with secant steps.
float MoistAdiabatTemp(const float& OS, const float& P);
// Saturation mixing ratio (g/kg) at T (degrees C) and P (mb).
float SatMixRatio(const float& T, const float& P);
// Virtual temperature (K) of a parcel at T (degrees C) with mixing ratio r (g/kg).
float ParcelVirtualTemp(const float& T, const float& r);
// V at pressure p, interpolated in ln p between the levels around it (extrapolated from the top
// two levels beyond the last one).
float InterpAtPressure(const int& n, const float* P, const float* V, const float& p);
// y0 + (x - x0) / (x1 - x0) * (y1 - y0).
float LinInterp(const float& x, const float& x0, const float& x1, const float& y0, const float& y1);

// Temperature (degrees C) and pressure (mb) of the lifting condensation level of air at T with
// dew point Td at P.
void LiftingCondensationLevel(const float& T, const float& Td, const float& P, float& Tlcl,
                              float& Plcl);

// Temperature (degrees C) at P (mb) of the saturated adiabat of equivalent potential temperature
// thetaE (degrees C), as the diagram draws it: a damped Newton iteration.
float MoistAdiabatLineTemp(const float& thetaE, const float& P);

} // namespace thermo
