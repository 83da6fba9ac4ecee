/*
 * Chooses evenly spaced contour levels with round numbers for a data range. DefaultContourLevels
 * divides the range, has NiceStep round the spacing, and steps outwards from a round centre until
 * both ends are covered or the step limit is reached.
 */
#include "server/contour_list.h"

#include "ssclib/nanq.h"

#include <cmath>

// ---- Options ------------------------------------------------------------------------------

double NiceStep(double step, int e) {
    double m = std::pow(10.0, e);
    double x = step / m;
    // A step that is not a number has no rounded form.
    if (!std::isfinite(x))
        return step;
    while (x > 10.0 || x < -10.0) {
        m *= 10.0;
        x *= 0.1;
    }
    const double ax = std::fabs(x);
    double nice = 10.0;
    if (ax < 0.5)
        nice = 0.0;
    else if (ax < 1.5)
        nice = 1.0;
    else if (ax < 2.25)
        nice = 2.0;
    else if (ax < 3.75)
        nice = 2.5;
    else if (ax < 7.5)
        nice = 5.0;
    const double result = nice * m;
    return step < 0.0 ? -result : result;
}

ContourOptions DefaultContourLevels(float maximum, float minimum, int n) {
    ContourOptions record;
    // A range that is missing or empty (every vertex outside the data, or
    // nothing read yet) gives no levels.
    if (NANQ_c::IsMissing(maximum) || NANQ_c::IsMissing(minimum) || maximum < minimum || n <= 0)
        return record;
    // Range 0 to 37 with n = 10: the step 3.7 becomes 2.5, the centre is 20, and the levels run
    // from 0 to 37.5.
    const double step = (static_cast<double>(maximum) - minimum) / n;
    const int e = step == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(step))));
    const double big = std::pow(10.0, e + 1);
    const double interval = NiceStep(step, e);
    const double centre =
        std::ceil(((static_cast<double>(maximum) + minimum) * 0.5) / big - 0.5) * big;
    double bottom = centre;
    // The limit of 20 steps also ends the loop for a flat range, where the interval is 0 and
    // bottom never moves.
    for (int k = 0; k < 20 && bottom > minimum; ++k)
        bottom -= interval;
    double top = centre;
    for (int k = 0; k < 20 && top < maximum; ++k)
        top += interval;
    record.top = static_cast<float>(top);
    record.bottom = static_cast<float>(bottom);
    record.interval = static_cast<float>(interval);
    record.lineWidth = 0;
    return record;
}
