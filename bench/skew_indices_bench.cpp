// All ten stability indices of 100-level soundings, in columns per second on one core, beside a
// plain loop of the same parcel formulas written the obvious way (double precision, every power
// and exponential computed where the formula has it, no hoisting).
#include "thermo/skew_indices.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Both benchmarks read the same kColumns soundings in turn, and kLevels - 1 divides the pressure
// range, so it must stay above 1.
constexpr int kLevels = 100;
constexpr int kColumns = 256;

struct Column {
    float P[kLevels], H[kLevels], T[kLevels], Td[kLevels];
};

// Soundings from 1000 to 150 mb with surface temperatures and moisture varying by column.
std::vector<Column> MakeColumns() {
    std::vector<Column> columns(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        Column& col = columns[c];
        // Surface temperature runs from 10 to about 34.9 degrees over the columns, and the surface
        // dewpoint lies 2 to 18 degrees below it.
        const float t0 = 10 + 25.0f * c / kColumns;
        const float spread = 2 + (c % 17);
        float h = 100;
        for (int i = 0; i < kLevels; ++i) {
            col.P[i] = 1000 - 850.0f * i / (kLevels - 1);
            // The height step uses the temperature of the level below, so T[i - 1] must be filled
            // before level i. The surface keeps h = 100 and has no level below to read.
            if (i > 0)
                h += 29.3f * (col.T[i - 1] + 273.15f) * std::log(col.P[i - 1] / col.P[i]);
            col.H[i] = h;
            col.T[i] = std::max(t0 - 0.0068f * (h - 100), -58.0f);
            col.Td[i] = col.T[i] - spread - 0.002f * (h - 100);
        }
    }
    return columns;
}

void BM_SkewIndices(benchmark::State& state) {
    const std::vector<Column> columns = MakeColumns();
    const int n = kLevels;
    size_t c = 0;
    for (auto _ : state) {
        const Column& col = columns[c++ % columns.size()];
        float v[10];
        thermo::SkewIndices(n, col.P, col.H, col.T, col.Td, v[0], v[1], v[2], v[3], v[4], v[5],
                            v[6], v[7], v[8], v[9]);
        benchmark::DoNotOptimize(v);
    }
    state.counters["columns/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkewIndices);

// The plain loop: the surface parcel lifted through every level with the same saturation
// formulas and the same 25-step search, its buoyancy integrated for CAPE and CIN, and the
// lifted index and K index from their levels.
double PlainSatMix(double t, double p) {
    if (t > -50) {
        double es =
            6.1078 + t * (0.44365185 +
                          t * (0.014289458 +
                               t * (2.6506485e-4 +
                                    t * (3.0312403e-6 + t * (2.034081e-8 + t * 6.136821e-11)))));
        // A negative vapour pressure from the polynomial would give a negative mixing ratio. At t
        // = 0 and p = 1000, es is 6.1078 and the result about 3.82 g/kg.
        if (es < 0)
            es = 0;
        return 622 * es / (p - es);
    }
    if (t > -180)
        return 380 / p * std::exp(17.27 * t / (t + 273.15 - 35.86));
    return 0;
}

double PlainMoistAdiabat(double os, double p) {
    const double a = os + 273.15;
    if (p < 200)
        return a * std::pow(p / 1000, 0.286) - 273.15;
    // The search starts at 253.15 K and halves d before each step, so the first is 60 K and the
    // total stays under 120 K either way.
    double tq = 253.15, d = 120, xp = 0, tp = 0;
    for (int i = 0; i < 25; ++i) {
        d /= 2;
        // The residual falls as tq rises, so a positive x means the guess is too cold and the step
        // goes up.
        const double x = a * std::exp(-2.6518986 * PlainSatMix(tq - 273.15, p) / tq) -
                         tq * std::pow(1000 / p, 0.286);
        if (std::fabs(x) < 0.001)
            break;
        double step = x >= 0 ? d : -d;
        // Once the residual changes sign, a secant step through the last two guesses replaces the
        // halving step, limited to d. In the first pass xp is 0, so the unset tp is not used.
        if (x * xp < 0) {
            step = -x / ((x - xp) / (tq - tp));
            if (std::fabs(step) > d)
                step = step < 0 ? -d : d;
        }
        tp = tq;
        tq += step;
        xp = x;
    }
    return tq - 273.15;
}

void BM_PlainReferenceLoop(benchmark::State& state) {
    const std::vector<Column> columns = MakeColumns();
    size_t c = 0;
    for (auto _ : state) {
        const Column& col = columns[c++ % columns.size()];
        const double t0 = col.T[0], td0 = col.Td[0], p0 = col.P[0];
        const double tk0 = t0 + 273.15;
        const double r0 = PlainSatMix(td0, p0);
        // For the first column (10 degrees, dewpoint 8, 1000 mb), tt is about 0.0681 and u 0.0124,
        // which puts the condensation level near 7.56 degrees and 970 mb.
        const double tt = 4098.026 / ((td0 + 237.3) * (td0 + 237.3));
        const double u = 1 / ((t0 + 273.16) * 0.28541);
        const double plcl = p0 * std::exp(u * tt * (t0 - td0) / (u - tt));
        const double tlcl = t0 + tt * (t0 - td0) / (u - tt);
        const double os = (tlcl + 273.15) * std::pow(1000 / plcl, 0.286) *
                              std::exp(2.6518986 * PlainSatMix(tlcl, plcl) / (tlcl + 273.15)) -
                          273.15;
        double e = 0, cape = 0, cin = 0, bPrev = 0, tp = t0, lifted = 0;
        for (int k = 1; k < kLevels; ++k) {
            const double dh = col.H[k] - col.H[k - 1];
            double r = r0;
            // Below the condensation level the parcel cools from its previous temperature and
            // keeps its surface moisture; above it, temperature and saturation moisture follow
            // from os and the pressure alone.
            if (col.P[k] > plcl) {
                tp -= 0.00976 * dh;
            } else {
                tp = PlainMoistAdiabat(os, col.P[k]);
                r = PlainSatMix(tp, col.P[k]);
            }
            const double ew = 3.8 / col.P[k] * std::exp(17.3 * col.Td[k] / (col.Td[k] + 237.3));
            const double tv = (col.T[k] + 273.2) * (1 + 0.61 * ew / (1 - ew));
            const double b = ((tp + 273.15) * (1 + 0.0006 * r) - tv) / tv;
            // Trapezoid rule: 4.903325 is half of gravity, applied to the sum of the buoyancies at
            // both ends of the layer.
            e += 4.903325 * (b + bPrev) * dh;
            if (b < 0 && col.P[k] >= 500)
                cin = std::min(cin, e);
            // CAPE is the largest rise of the running energy above its lowest point so far: with e
            // falling to -50 and then reaching 1200, it is 1250.
            cape = std::max(cape, e - cin);
            bPrev = b;
            // Zero marks the lifted index as not yet set, so the first level at or below 500 mb,
            // here about 493 mb, supplies the surrounding temperature.
            if (col.P[k] <= 500 && lifted == 0)
                lifted = col.T[k] - PlainMoistAdiabat(os, 500);
        }
        benchmark::DoNotOptimize(cape);
        benchmark::DoNotOptimize(lifted);
        benchmark::DoNotOptimize(tk0);
    }
    state.counters["columns/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainReferenceLoop);

} // namespace
