// Rounded axis limits and steps for scales, colour bars and contour intervals.
#include "ssclib/nice_intervals.h"

#include <cmath>

namespace {

// The decade loops stop after this many turns even when the step is too
// small or too large for a double to scale back into 1 .. 10.
constexpr int maxDecadeSteps = 700;

// The round step nearest to s, searched from the decade e.
double niceStep(double s, int e) {
    if (s == 0)
        return 0;
    double d = std::pow(10.0, e);
    double c = s / d;
    for (int i = 0; i < maxDecadeSteps && std::fabs(c) > 10; ++i) {
        c *= 0.1;
        d *= 10;
    }
    for (int i = 0; i < maxDecadeSteps && std::fabs(c) < 1; ++i) {
        c *= 10;
        d *= 0.1;
    }
    const double a = std::fabs(c);
    double m;
    if (a < 1.5)
        m = 1;
    else if (a < 2.25)
        m = 2;
    else if (a < 3.75)
        m = 2.5;
    else if (a < 7.5)
        m = 5;
    else
        m = 10;
    return s < 0 ? -d * m : d * m;
}

} // namespace

void ssNiceIntervals(double x, double y, double* niceMax, double* niceMin, double* step,
                     int intervals, int enclose) {
    if (niceMax == nullptr || niceMin == nullptr || step == nullptr)
        return;
    const double maximum = x > y ? x : y;
    const double minimum = x > y ? y : x;
    // Infinite or NaN limits, or a range that overflows, have no round step.
    if (!std::isfinite(maximum - minimum)) {
        *niceMax = maximum;
        *niceMin = minimum;
        *step = 0;
        return;
    }

    const double raw = intervals > 0 ? (maximum - minimum) / intervals : maximum - minimum;
    const int e = raw == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(raw))));
    const double interval = niceStep(raw, e);

    const double p = std::pow(10.0, e + 1);
    const double middle = (maximum + minimum) / 2;
    const double start = p * std::ceil(middle / p - 0.5);

    double lower = start;
    double upper = start;
    for (int i = 0; i < 10000 && lower > minimum; ++i)
        lower -= interval;
    for (int i = 0; i < 10000 && upper < maximum; ++i)
        upper += interval;
    if (!enclose) {
        for (int i = 0; i < 10 && lower < minimum; ++i)
            lower += interval;
        for (int i = 0; i < 10 && upper > maximum; ++i)
            upper -= interval;
    }
    *niceMax = upper;
    *niceMin = lower;
    *step = interval;
}
