/*
 * Chooses the tick values of a bounds box, lays them out along the edges of its three axes and
 * writes them as text. Layout settles a high, low and interval for each axis, from the options or,
 * when one of them is unset and the box has extents, from round numbers; the edges of an axis then
 * share the same tick values. It returns at once while layoutValid_ is set, so a change of options
 * has to clear that flag first, as ApplyOptions does. TickText works from the same three numbers
 * and therefore needs a layout before it.
 */
#include "server/bounds_box.h"

#include "bounds_box_shared.h"

#include "server/server_state.h"

#include "link/back_messages.h"
#include "ssclib/angles.h"
#include "ssclib/nice_intervals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using bounds_box_shared::FormatTick;

namespace {

constexpr float kDiagonal = 0.70710677f;
// Tick counts beyond this come from a range or interval that makes no sense.
constexpr double kMostTicks = 1000.0;

// Tick direction and text turns (degrees) of each axis and edge.
struct EdgeLook {
    float dx, dy, dz;
    char axis1;
    float angle1;
    char axis2;
    float angle2;
};
constexpr float a = kDiagonal;
// Indexed by axis and then by edge, in the order of the anchors table in Layout, so the two must
// change together. The signs point away from the box: x edge 0 lies at low y and low z, and its
// ticks run towards negative y and z.
constexpr EdgeLook kLooks[3][4] = {
    {{0, -a, -a, 'x', 45, 'x', 0},
     {0, a, -a, 'z', 180, 'x', -45},
     {0, a, a, 'y', 180, 'x', 225},
     {0, -a, a, 'x', 315, 'x', 0}},
    {{-a, 0, -a, 'z', -90, 'y', -45},
     {a, 0, -a, 'z', 90, 'y', 45},
     {a, 0, a, 'z', 90, 'y', -45},
     {-a, 0, a, 'z', -90, 'y', 45}},
    {{-a, -a, 0, 'x', 90, 'z', 45},
     {-a, a, 0, 'x', 90, 'z', -45},
     {a, a, 0, 'x', 90, 'z', -135},
     {a, -a, 0, 'x', 90, 'z', 135}},
};

// True as soon as one number of one axis is unset. The negated comparisons also count a NaN as
// unset.
bool Automatic(const BoundsOptionRecord& options) {
    for (int axis = 0; axis < 3; ++axis) {
        const size_t i = static_cast<size_t>(axis);
        if (!(options.high[i] < kUnsetFloat) || !(options.low[i] < kUnsetFloat) ||
            !(options.interval[i] < kUnsetFloat))
            return true;
    }
    return false;
}

// The number of ticks of a series: one for a zero, negative or unusable
// interval and for a series that would run backwards or past a thousand.
int TickCount(double high, double low, double interval) {
    if (!(interval > 0.0))
        return 1;
    // Truncation drops a last partial step: 0 to 10 by 3 gives 4.33, so four ticks at 0, 3, 6 and
    // 9.
    const double count = (high - low) / interval + 1.0;
    if (!std::isfinite(count) || count < 1.0 || count > kMostTicks)
        return 1;
    return static_cast<int>(count);
}

} // namespace

std::string bounds_box_shared::FormatTick(double value, int decimals) {
    char text[64];
    if (decimals < 0) {
        const int digits = static_cast<int>(ServerNumberFormat());
        // One digit stands before the point, so six digits ask for five decimals: 1234567 becomes
        // 1.23457E+06.
        std::snprintf(text, sizeof text, "%.*E", std::max(digits - 1, 0), value);
        return text;
    }
    const double scale = std::pow(10.0, decimals);
    // Rounding here sends halves away from zero, which printf alone may not do: 0.25 with one
    // decimal becomes 0.3. It also turns -0.04 into a negative zero, which the next test catches.
    double shown = std::round(value * scale) / scale;
    if (shown == 0.0)
        shown = 0.0; // no "-0"
    std::snprintf(text, sizeof text, "%.*f", decimals, shown);
    return text;
}

void Bounds_c::Layout() {
    if (layoutValid_)
        return;
    if (Automatic(options_) && hasExtents_) {
        for (int axis = 0; axis < 3; ++axis) {
            const size_t i = static_cast<size_t>(axis);
            double high = 0.0, low = 0.0, interval = 0.0;
            ssNiceIntervals(extents_[2 * i], extents_[2 * i + 1], &high, &low, &interval, 5, 0);
            high_[i] = high;
            low_[i] = low;
            interval_[i] = interval;
            // The options take over the chosen numbers, so a later layout finds nothing unset and
            // keeps them until the options are replaced.
            options_.high[i] = static_cast<float>(high);
            options_.low[i] = static_cast<float>(low);
            options_.interval[i] = static_cast<float>(interval);
        }
    } else {
        for (size_t i = 0; i < 3; ++i) {
            high_[i] = options_.high[i];
            low_[i] = options_.low[i];
            interval_[i] = options_.interval[i];
        }
    }
    const float w3 = options_.labelSize;
    // Label size 2 gives a scale of 2, ticks of length 60 and a title offset of 198; size 0.5
    // gives 0.75, 22.5 and 74.25.
    const float s = w3 >= 1.0f ? w3 * 0.5f + 1.0f : (w3 + 1.0f) * 0.5f;
    const float tickLength = 30.0f * s;
    const float titleOffset = 99.0f * s;
    const float cx = centre_[0], cy = centre_[1], cz = centre_[2];
    const float xh = static_cast<float>(displayBox_[0]), xl = static_cast<float>(displayBox_[1]);
    const float yh = static_cast<float>(displayBox_[2]), yl = static_cast<float>(displayBox_[3]);
    const float zh = static_cast<float>(displayBox_[4]), zl = static_cast<float>(displayBox_[5]);
    const std::array<float, 3> anchors[3][4] = {
        {{cx, yl, zl}, {cx, yh, zl}, {cx, yh, zh}, {cx, yl, zh}},
        {{xl, cy, zl}, {xh, cy, zl}, {xh, cy, zh}, {xl, cy, zh}},
        {{xl, yl, cz}, {xl, yh, cz}, {xh, yh, cz}, {xh, yl, cz}},
    };
    for (int axis = 0; axis < 3; ++axis) {
        const size_t ai = static_cast<size_t>(axis);
        const double high = high_[ai], low = low_[ai], interval = interval_[ai];
        const int count = TickCount(high, low, interval);
        for (int index = 0; index < 4; ++index) {
            BoundsEdge_c* edge = edges_[ai][static_cast<size_t>(index)];
            if (edge == nullptr)
                continue;
            const EdgeLook& look = kLooks[axis][index];
            edge->direction = {look.dx, look.dy, look.dz};
            edge->turn1 = {look.axis1, static_cast<float>(look.angle1 * kRadiansPerDegree)};
            edge->turn2 = {look.axis2, static_cast<float>(look.angle2 * kRadiansPerDegree)};
            edge->ticks.assign(static_cast<size_t>(count), BoundsTick_t{});
            for (int t = 0; t < count; ++t) {
                BoundsTick_t& tick = edge->ticks[static_cast<size_t>(t)];
                double value = low + t * interval;
                // Floating-point steps can miss zero by a hair: -0.3 plus three steps of 0.1
                // leaves about 5.6e-17. Ranges of 0.01 or less are exempt, as their true ticks may
                // be that small.
                if (std::fabs(high - low) > 0.01 && std::fabs(value) < 1e-6)
                    value = 0.0;
                tick.value = value;
                tick.position = edge->PositionAt(value);
                tick.direction = edge->direction;
                tick.axis = static_cast<int16_t>(axis);
                tick.length = tickLength;
            }
            edge->titleOffset = titleOffset;
            edge->anchor = anchors[axis][index];
        }
    }
    Message(kBoundsBoxLaidOut);
    layoutValid_ = 1;
}

void Bounds_c::ApplyOptions(const BoundsOptionRecord& options) {
    options_ = options;
    layoutValid_ = 0;
    Layout();
}

int Bounds_c::TickDecimals(int axis) const {
    const size_t a = static_cast<size_t>(axis);
    const double low = low_[a], interval = interval_[a];
    const int count = TickCount(high_[a], low, interval);
    const int digits = std::max(static_cast<int>(ServerNumberFormat()), 1);
    // Where the server's significant digits would write one of the values
    // in exponential notation (at or above 10 to the digits, or below
    // 0.001), the whole axis is written so.
    const double limit = std::pow(10.0, digits);
    for (int t = 0; t < count; ++t) {
        if (std::fabs(low + t * interval) >= limit)
            return -1;
    }
    // A lone tick has no step, so its own size is tested instead; a zero is left to plain
    // notation.
    const double step = count > 1 ? std::fabs(interval) : std::fabs(low);
    if (step != 0.0 && step < 0.001)
        return -1;
    // The fewest decimals that write the first tick and the step (each a
    // float of the options record) to within a thousandth of their last
    // digit; at most as many as the significant digits.
    const auto whole = [](double x) { return std::fabs(x - std::round(x)) <= 1e-3; };
    // With low 0.5 and interval 0.25, zero decimals fail on 0.5, one fails on 2.5, and two fit
    // both as 50 and 25, giving 0.50, 0.75 and 1.00.
    for (int d = 0; d < digits; ++d) {
        const double scale = std::pow(10.0, d);
        if (whole(low * scale) && (count < 2 || whole(interval * scale)))
            return d;
    }
    return digits;
}

std::string Bounds_c::TickText(int axis, double value) const {
    return FormatTick(value, TickDecimals(axis));
}
