/*
 * Draws a skewed temperature and pressure diagram of one sounding, with background curves, two
 * profiles, wind barbs and ten index values. The setters copy the columns in; Render then lays out
 * the plot for the canvas size and draws back to front, so the profiles come over the background.
 * Curves are worked out in normalised coordinates, 0 to 1 on both axes with Y upwards, and clipped
 * there before they become pixels. Layout must run first, because ToPixel and DrawIndices read the
 * edges it stores. The index values are kept until a new temperature, dew point or height column
 * arrives.
 */
#include "data/skew_diagram.h"

#include "ssclib/nanq.h"
#include "thermo/skew_indices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr SkewColour kIsotherm{200, 120, 20};
constexpr SkewColour kBand{200, 250, 200};
constexpr SkewColour kDryAdiabat{220, 140, 30};
constexpr SkewColour kIsobar{200, 120, 20};
constexpr SkewColour kSaturatedAdiabat{159, 88, 0};
constexpr SkewColour kMixingRatio{0, 150, 0};
constexpr SkewColour kMorning{0, 0, 255};
constexpr SkewColour kAfternoon{255, 0, 0};
constexpr SkewColour kIndexText{100, 100, 100};
constexpr SkewColour kBlack{0, 0, 0};
constexpr SkewColour kWhite{255, 255, 255};

constexpr float kSaturatedAdiabats[] = {-18.1f, -5.5f, 9.7f, 29.9f, 59.3f, 105.9f, 186.7f};

struct MixingRatioLine {
    float w;
    const char* label; // null: none
};
constexpr MixingRatioLine kMixingRatios[] = {
    {0.1f, "0.1"},    {0.2f, "0.2"},   {0.6f, "0.6"},    {1.0f, "1.0"},    {2.0f, "2.0"},
    {3.0f, "3.0"},    {4.0f, nullptr}, {5.0f, "5.0"},    {7.0f, nullptr},  {10.0f, "10.0"},
    {15.0f, nullptr}, {20.0f, "20.0"}, {25.0f, nullptr}, {30.0f, nullptr}, {40.0f, "40.0 g/Kg"},
};

// Entry k prints indices_[k], so the order must match the output arguments of thermo::SkewIndices.
// The text before '%' also serves as the name in an "n/a" line.
constexpr const char* kIndexFormats[10] = {
    "zlcl %2.2f",  "lfc %2.2f",    "el %2.2f",   "lifted %2.2f", "cape %2.2f",
    "mcape %2.2f", "convin %2.2f", "tcap %2.2f", "ki %2.2f",     "zfzl %2.2f"};

// A level's value is a number: neither NaN nor infinite, nor a fill value
// (compared as a double).
bool IsNumber(float value) {
    return !NANQ_c::IsMissing(static_cast<double>(value));
}

// A normalised point lies on the plot.
bool OnPlot(double x, double Y) {
    return x >= 0 && x <= 1 && Y >= 0 && Y <= 1;
}

void CopyPressures(std::vector<float>& target, const float* pressure, int n) {
    target.assign(pressure, pressure + std::max(n, 0));
    // NormalisedY takes a logarithm, so pressures are raised to at least 10, which lies above the
    // plot. A NaN stays NaN, because std::max returns its first argument when the comparison is
    // false, and the level can still be left out later.
    for (float& p : target)
        p = std::max(p, 10.0f);
}

} // namespace

void SkewDiagram::SetTemperature(const float* temperature, const float* pressure, int n) {
    // temp_ and tempP_ get the same length here; DrawWind relies on that when it indexes tempP_.
    temp_.assign(temperature, temperature + std::max(n, 0));
    CopyPressures(tempP_, pressure, n);
    computed_ = false;
}

void SkewDiagram::SetDewPoint(const float* dewPoint, const float* pressure, int n) {
    dew_.assign(dewPoint, dewPoint + std::max(n, 0));
    CopyPressures(dewP_, pressure, n);
    computed_ = false;
}

void SkewDiagram::SetHeight(const float* height, int n) {
    height_.assign(height, height + std::max(n, 0));
    computed_ = false;
}

void SkewDiagram::SetWind(const float* x, const float* y, int n) {
    // computed_ stays as it is, because the wind is no input to the indices.
    windX_.assign(x, x + std::max(n, 0));
    windY_.assign(y, y + std::max(n, 0));
}

double SkewDiagram::NormalisedY(double P) {
    // The factor is 1 / ln(10.5), so Y is 1 at a pressure of 100 and 0 at 1050. A pressure of 500
    // gives 1 - 1.609 * 0.4253, about 0.316.
    return 1 - std::log(P / 100) * 0.42528301729916596;
}

double SkewDiagram::NormalisedX(double T, double P) {
    // The two factors multiply to about 0.01, so 100 degrees span the plot. The axis runs from -50
    // to 50 at 1050 and, moved by 91 * Y, from -141 to -41 at 100, which slants the isotherms to
    // the right.
    return (T + 50 + 91 * NormalisedY(P)) * 0.011 * 0.9090909;
}

SkewPoint SkewDiagram::ToPixel(double x, double Y) const {
    return {static_cast<int>(48 + x * xScale_), static_cast<int>(bottom_ + Y * (top_ - bottom_))};
}

void SkewDiagram::Layout(const SkewCanvas& canvas) {
    int tw = 0, th = 0;
    canvas.TextExtent("gG", tw, th);
    textHeight_ = th;
    left_ = 48;
    // The right edge equals 48 + xScale_, where x = 1 falls: a width of 800 with tw = 14 gives 690
    // and 642. The strip beyond it holds the index lines.
    right_ = canvas.Width() - 7 * tw - 12;
    top_ = th + 10;
    bottom_ = canvas.Height() - 32;
    xScale_ = canvas.Width() - 7 * tw - 60;
}

bool SkewDiagram::ClipSegment(double& x0, double& y0, double& x1, double& y1) {
    // A segment with an end that is no number has no place on the plot.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    // Parametric clipping against 0 <= x <= 1 and 0 <= Y <= 1.
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    // One entry per edge: left, right, bottom, top. The point at t is within an edge while t *
    // p[i] <= q[i].
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, 1 - x0, y0, 1 - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        // A negative p comes in across the edge and raises t0; a positive one goes out and lowers
        // t1. From (-0.5, 0.5) to (0.5, 0.5) the left edge gives t = 0.5, so the clipped segment
        // starts at x = 0.
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Kept inside against rounding, so that no end truncates to a pixel off the plot.
    auto inside = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double ax = inside(x0 + t0 * dx), ay = inside(y0 + t0 * dy);
    const double bx = inside(x0 + t1 * dx), by = inside(y0 + t1 * dy);
    x0 = ax, y0 = ay, x1 = bx, y1 = by;
    // Touching the plot in a single point counts as not visible, although the ends have been
    // overwritten by then.
    return t1 > t0;
}

void SkewDiagram::Segment(SkewCanvas& canvas, double x0, double y0, double x1, double y1,
                          SkewColour colour, bool dashed) const {
    if (!ClipSegment(x0, y0, x1, y1))
        return;
    const SkewPoint a = ToPixel(x0, y0), b = ToPixel(x1, y1);
    if (a == b)
        return;
    canvas.Line(a, b, colour, dashed);
}

void SkewDiagram::Polyline(SkewCanvas& canvas, const std::vector<double>& xs,
                           const std::vector<double>& ys, SkewColour colour, bool dashed) const {
    // Each segment is clipped by itself, so a curve that leaves the plot and comes back is drawn
    // in both places. Fewer than two points draw nothing.
    for (size_t i = 1; i < xs.size(); ++i)
        Segment(canvas, xs[i - 1], ys[i - 1], xs[i], ys[i], colour, dashed);
}

void SkewDiagram::Render(SkewCanvas& canvas) {
    Layout(canvas);
    canvas.Fill(kWhite);
    canvas.Text(48, 5, title_, kBlack);

    // Isotherms, the bands from 20k to 20k + 10 degrees shaded.
    bool previousVisible = false;
    double prev[4] = {};
    for (int T = -150; T <= 50; T += 10) {
        double x0 = NormalisedX(T, 1050), y0 = NormalisedY(1050);
        double x1 = NormalisedX(T, 100), y1 = NormalisedY(100);
        const bool visible = ClipSegment(x0, y0, x1, y1);
        if (visible) {
            // The remainder is nonzero for odd tens, negative ones included: at T = 10 the band
            // from 0 to 10 is painted. The corners go up the previous isotherm and down this one,
            // so the outline does not cross itself.
            if (previousVisible && T % 20 != 0) {
                canvas.Polygon({ToPixel(prev[0], prev[1]), ToPixel(prev[2], prev[3]),
                                ToPixel(x1, y1), ToPixel(x0, y0)},
                               kBand, true);
                // The band was painted over the isotherm of the step before, so that line is drawn
                // again.
                canvas.Line(ToPixel(prev[0], prev[1]), ToPixel(prev[2], prev[3]), kIsotherm, false);
            }
            const SkewPoint a = ToPixel(x0, y0), b = ToPixel(x1, y1);
            // At T = 50 the isotherm shrinks to the lower right corner and has no line, but its
            // band and label are still drawn.
            if (!(a == b))
                canvas.Line(a, b, kIsotherm, false);
            // Colder isotherms enter through the left side, not the bottom edge, and get no label.
            if (T >= -50) {
                char label[16];
                std::snprintf(label, sizeof label, T >= 40 ? "%d C" : "%d", T);
                canvas.Text(a.x - 4, a.y - 2, label, kIsotherm);
            }
            prev[0] = x0, prev[1] = y0, prev[2] = x1, prev[3] = y1;
        }
        previousVisible = visible;
    }

    // Dry adiabats.
    for (int theta = -50; theta <= 150; theta += 10) {
        std::vector<double> xs, ys;
        for (int P = 100; P <= 1050; P += 50) {
            // Poisson's equation with 1000 as the reference pressure: theta = 20 gives 20 degrees
            // at 1000 and about -32.7 at 500.
            const double T = (theta + 273.2) * std::pow(P / 1000.0, 0.286) - 273.2;
            xs.push_back(NormalisedX(T, P));
            ys.push_back(NormalisedY(P));
        }
        Polyline(canvas, xs, ys, kDryAdiabat, false);
    }

    // Isobars and the borders.
    for (int P = 100; P <= 1050; P += 50) {
        const double Y = NormalisedY(P);
        Segment(canvas, 0, Y, 1, Y, kIsobar, false);
        if (P % 100 == 0) {
            char label[16];
            std::snprintf(label, sizeof label, "%04d", P);
            canvas.Text(2, ToPixel(0, Y).y - 10, label, kIsobar);
        }
    }
    Segment(canvas, 0, 1, 0, 0, kIsobar, false);
    Segment(canvas, 1, 1, 1, 0, kIsobar, false);

    // Saturated adiabats.
    for (float thetaE : kSaturatedAdiabats) {
        std::vector<double> xs, ys;
        for (int P = 250; P <= 1050; P += 50) {
            const float p = static_cast<float>(P);
            xs.push_back(NormalisedX(thermo::MoistAdiabatLineTemp(thetaE, p), P));
            ys.push_back(NormalisedY(P));
        }
        Polyline(canvas, xs, ys, kSaturatedAdiabat, false);
    }

    // Mixing-ratio lines, dashed, labelled at their lower end.
    for (const MixingRatioLine& line : kMixingRatios) {
        std::vector<double> xs, ys;
        for (int P = 100; P <= 1050; P += 50) {
            // Inverts a Magnus-type formula for saturation vapour pressure, with w in grams per
            // kilogram. For w = 10 at 1000, L is ln(2.63) = 0.968 and the temperature about 14.1
            // degrees.
            const double L = std::log(line.w * P / 3800.0);
            xs.push_back(NormalisedX(237.3 * L / (17.3 - L), P));
            ys.push_back(NormalisedY(P));
        }
        Polyline(canvas, xs, ys, kMixingRatio, true);
        if (line.label) {
            const SkewPoint end = ToPixel(xs.back(), ys.back());
            canvas.Text(end.x - 4, end.y + 12, line.label, kMixingRatio);
        }
    }

    // Both profiles share the colour; the dew point is told apart by its dashes.
    const SkewColour profile = morning_ ? kMorning : kAfternoon;
    DrawProfile(canvas, temp_, tempP_, profile, false);
    DrawProfile(canvas, dew_, dewP_, profile, true);
    DrawIndices(canvas);
    DrawWind(canvas);
}

void SkewDiagram::DrawProfile(SkewCanvas& canvas, const std::vector<float>& values,
                              const std::vector<float>& pressures, SkewColour colour,
                              bool dashed) const {
    const size_t n = std::min(values.size(), pressures.size());
    // A level without a number (missing, a fill value) is left out: the curve joins the levels
    // on either side of it.
    std::vector<double> xs, ys;
    for (size_t i = 0; i < n; ++i) {
        if (!IsNumber(values[i]) || !IsNumber(pressures[i]))
            continue;
        const double P = std::trunc(pressures[i]);
        xs.push_back(NormalisedX(values[i], P));
        ys.push_back(NormalisedY(P));
    }
    Polyline(canvas, xs, ys, colour, dashed);
    for (size_t i = 0; i < xs.size(); ++i) {
        if (!OnPlot(xs[i], ys[i]))
            continue;
        const SkewPoint c = ToPixel(xs[i], ys[i]);
        canvas.Polygon({{c.x, c.y - 3}, {c.x - 3, c.y + 3}, {c.x + 3, c.y + 3}}, colour, false);
    }
}

void SkewDiagram::ComputeIndices() {
    const int n = static_cast<int>(std::min({temp_.size(), dew_.size(), height_.size()}));
    if (n <= 0 || temp_.empty() || dew_.empty() || height_.empty())
        return;
    float* v = indices_.data();
    // tempP_ serves as the pressure of all three columns, so index i must mean the same level in
    // each.
    thermo::SkewIndices(n, tempP_.data(), height_.data(), temp_.data(), dew_.data(), v[0], v[1],
                        v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    computed_ = true;
}

std::array<std::string, 10> SkewDiagram::IndexLines() {
    if (!computed_)
        ComputeIndices();
    std::array<std::string, 10> lines;
    for (int k = 0; k < 10; ++k) {
        char text[64];
        // With an empty column computed_ is still false here: all ten lines read "n/a", and the
        // next call tries again.
        if (computed_ && !std::isnan(indices_[k])) {
            std::snprintf(text, sizeof text, kIndexFormats[k], static_cast<double>(indices_[k]));
        } else {
            // The name of the index, then "n/a".
            std::snprintf(text, sizeof text, "%.*sn/a",
                          static_cast<int>(std::string(kIndexFormats[k]).find('%')),
                          kIndexFormats[k]);
        }
        lines[k] = text;
    }
    return lines;
}

void SkewDiagram::DrawIndices(SkewCanvas& canvas) {
    const std::array<std::string, 10> lines = IndexLines();
    for (int k = 1; k <= 10; ++k)
        canvas.Text(right_ + 10, k * (textHeight_ + 2), lines[k - 1], kIndexText);
}

void SkewDiagram::DrawWind(SkewCanvas& canvas) const {
    const size_t n = windX_.size();
    // Barbs take their pressures from the temperature levels, so wind columns of another length
    // are not drawn at all.
    if (n == 0 || n != temp_.size() || windY_.size() != n)
        return;
    for (size_t i = 0; i < n; ++i) {
        // A level whose pressure or wind is no number has no barb.
        if (!IsNumber(tempP_[i]) || !IsNumber(windX_[i]) || !IsNumber(windY_[i]))
            continue;
        const double Y = NormalisedY(std::trunc(tempP_[i]));
        if (Y > 1)
            continue;
        const double u = windX_[i], v = windY_[i];
        const double s = std::sqrt(u * u + v * v);
        const SkewPoint base = ToPixel(1, Y);
        // Calm air gets a small square, which also keeps a zero speed out of the divisions below.
        if (s < 0.5) {
            canvas.Polygon({{base.x - 2, base.y - 2},
                            {base.x + 2, base.y - 2},
                            {base.x + 2, base.y + 2},
                            {base.x - 2, base.y + 2}},
                           kBlack, true);
            continue;
        }
        // The shaft points to where the wind comes from and is 0.06 long at any speed: u = 10, v =
        // 0 puts the tip at x = 0.94.
        const double xTip = 1 - 0.06 * u / s, yTip = Y - 0.06 * v / s;
        canvas.Line(base, ToPixel(xTip, yTip), kBlack, false);
        DrawBarbs(canvas, 1, Y, xTip, yTip, s);
    }
}

void SkewDiagram::DrawBarbs(SkewCanvas& canvas, double xBase, double yBase, double xTip,
                            double yTip, double speed) const {
    // A quarter turn clockwise from the base-to-tip direction, 0.4 of the shaft long.
    const double bx = 0.4 * (yTip - yBase), by = 0.4 * (xBase - xTip);
    auto along = [&](double position, double& x, double& y) {
        x = xBase + position * (xTip - xBase);
        y = yBase + position * (yTip - yBase);
    };
    double position = 1, remaining = speed;
    bool first = true;
    // Marks start at the tip, position 1, and step 0.15 towards the base, so there is room for six
    // at most.
    while (position > 0.15) {
        double x, y;
        // The limits round the speed to the nearest 5. A speed of 65 gives a pennant (15 left), a
        // full barb (5 left) and a half barb.
        if (remaining >= 47.5) {
            double nx, ny;
            along(position, x, y);
            along(position - 0.15, nx, ny);
            canvas.Polygon({ToPixel(x, y), ToPixel(x + bx, y + by), ToPixel(nx, ny)}, kBlack, true);
            remaining -= 50;
        } else if (remaining >= 7.5) {
            along(position, x, y);
            canvas.Line(ToPixel(x, y), ToPixel(x + bx, y + by), kBlack, false);
            remaining -= 10;
        } else if (remaining >= 2.5) {
            // A half barb standing alone is set in from the tip, at 0.85.
            if (first)
                position -= 0.15;
            along(position, x, y);
            canvas.Line(ToPixel(x, y), ToPixel(x + bx / 2, y + by / 2), kBlack, false);
            remaining -= 10;
        } else {
            break;
        }
        first = false;
        position -= 0.15;
    }
}
