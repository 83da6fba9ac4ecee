/*
 * Turns a vector at a point into SGL lines and polygons: a line arrow, a wind barb or a cross for
 * bad data. Mode 0 draws the coloured glyph, mode 1 draws plain areas or points in its place
 * without setting a colour, and other modes draw nothing. For a barb, BarbOffset gives the
 * sideways reach, and the point helpers place each mark a number of steps down from the staff's
 * far end.
 */
#include "server/arrow_glyphs.h"

#include <cmath>

namespace {

constexpr float kHeadBase = 0.25f;
constexpr float kHeadHalfWidth = 0.1f;
constexpr float kStaffFactor = 0.75f;
constexpr float kBarbOffsetFactor = 0.3333f;
constexpr float kBarbStep = 0.15f;
constexpr float kCalmSpeed = 1.0f;
// Each threshold lies 2.5 below the speed its mark stands for, so speeds round to the nearest 5. A
// speed of 47.4 gives four barbs and a half barb (45), and 47.5 gives a pennant (50).
constexpr float kPennant = 50.0f;
constexpr float kPennantThreshold = 47.5f;
constexpr float kBarb = 10.0f;
constexpr float kBarbThreshold = 7.5f;
constexpr float kHalfBarbThreshold = 2.5f;

SGLPoint3 Add(SGLPoint3 a, SGLPoint3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
SGLPoint3 Sub(SGLPoint3 a, SGLPoint3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
SGLPoint3 Scale(SGLPoint3 a, float f) {
    return {a.x * f, a.y * f, a.z * f};
}

void Line(SGLPoint3 a, SGLPoint3 b) {
    SGLLine(a.x, a.y, a.z, b.x, b.y, b.z);
}

} // namespace

void DrawLineArrow(int colour, SGLPoint3 base, SGLPoint3 tip, int mode) {
    if (mode == 0) {
        SGLSetColor(colour);
        Line(base, tip);
    }
    const SGLPoint3 d = Sub(tip, base);
    const float ax = std::fabs(d.x);
    const float ay = std::fabs(d.y);
    const float az = std::fabs(d.z);
    // Ties go to x before y before z.
    int dominant = 0;
    if (ay > ax && ay >= az)
        dominant = 1;
    else if (az > ax && az > ay)
        dominant = 2;
    const SGLPoint3 head = Sub(tip, Scale(d, kHeadBase));
    // Each wing is the shaft turned by a right angle within one plane. For d = (4, 0, 0) the x-y
    // wing is (0, -4, 0), so the head starts 1 back from the tip and reaches 0.4 to either side,
    // while the y-z wing is zero.
    const SGLPoint3 wings[3] = {
        {0.0f, d.z, -d.y}, // y-z plane
        {-d.z, 0.0f, d.x}, // x-z plane
        {d.y, -d.x, 0.0f}, // x-y plane
    };
    for (int plane = 0; plane < 3; ++plane) {
        // The plane without the dominant axis holds no head.
        if (plane == dominant)
            continue;
        const SGLPoint3 o = Scale(wings[plane], kHeadHalfWidth);
        const SGLPoint3 p1 = Add(head, o);
        const SGLPoint3 p2 = Sub(head, o);
        if (mode == 0) {
            const SGLPoint3 strip[3] = {p1, tip, p2};
            SGLPolyline(strip, 3, nullptr);
        } else if (mode == 1) {
            // The corners run round a kite from the head over the tip to the base, so the area
            // covers the shaft too.
            const SGLPoint3 area[4] = {p1, tip, p2, base};
            SGLPolygon(4, area);
        }
    }
}

void DrawBadDataMarker(SGLPoint3 p, float s, int mode) {
    if (mode != 0)
        return;
    SGLSetColor(kBadDataMarkerColor);
    // The four lines are the space diagonals of a cube with half edge s around p.
    SGLLine(p.x - s, p.y - s, p.z + s, p.x + s, p.y + s, p.z - s);
    SGLLine(p.x - s, p.y + s, p.z + s, p.x + s, p.y - s, p.z - s);
    SGLLine(p.x + s, p.y - s, p.z + s, p.x - s, p.y + s, p.z - s);
    SGLLine(p.x + s, p.y + s, p.z + s, p.x - s, p.y - s, p.z - s);
}

// Cross product of off and the staff, cut to a third: off (0, 0, 1) and d (3, 0, 0) give about (0,
// 1, 0). If off is zero or parallel to the staff, the barbs collapse onto it.
SGLPoint3 BarbOffset(SGLPoint3 d, const float off[3]) {
    const SGLPoint3 cross = {off[1] * d.z - off[2] * d.y, off[2] * d.x - off[0] * d.z,
                             off[0] * d.y - off[1] * d.x};
    return Scale(cross, kBarbOffsetFactor);
}

// Pennant n takes up the staff between steps n - 1 and n, counted from T in steps of 15% of the
// staff, so n starts at 1.
void BarbPennantPoints(SGLPoint3 base, SGLPoint3 T, int n, SGLPoint3 b, SGLPoint3 out[3]) {
    const SGLPoint3 s = Scale(Sub(T, base), kBarbStep);
    out[0] = Sub(T, Scale(s, static_cast<float>(n - 1)));
    out[1] = Sub(T, Scale(s, static_cast<float>(n)));
    out[2] = Add(out[0], b);
}

// The foot sits at step n and the outer end is level with step n - 1, so barbs lean toward T. The
// third point is not set.
void BarbLinePoints(SGLPoint3 base, SGLPoint3 T, int n, SGLPoint3 b, SGLPoint3 out[3]) {
    const SGLPoint3 s = Scale(Sub(T, base), kBarbStep);
    out[0] = Sub(T, Scale(s, static_cast<float>(n)));
    out[1] = Add(Sub(T, Scale(s, static_cast<float>(n - 1))), b);
}

void HalfBarbLinePoints(SGLPoint3 base, SGLPoint3 T, int n, SGLPoint3 b, SGLPoint3 out[3]) {
    BarbLinePoints(base, T, n, b, out);
    out[1] = Add(out[0], Scale(Sub(out[1], out[0]), 0.5f));
}

void DrawWindBarb(int colour, SGLPoint3 base, const float off[3], const float v[3],
                  float staffScale, int markBadData, float markerSize, int mode) {
    const double magnitude =
        std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                  static_cast<double>(v[2]) * v[2]);
    SGLPoint3 d = {0.0f, 0.0f, 0.0f};
    if (magnitude != 0.0) {
        // The staff has the same length for each nonzero speed, 75 for a staffScale of 100; the
        // speed shows in the marks alone.
        const double factor = staffScale * kStaffFactor / magnitude;
        d = {static_cast<float>(v[0] * factor), static_cast<float>(v[1] * factor),
             static_cast<float>(v[2] * factor)};
    }
    // The staff points from the station toward where the wind comes from.
    const SGLPoint3 T = Sub(base, d);
    const SGLPoint3 b = BarbOffset(d, off);
    float speed = static_cast<float>(magnitude);
    // NaN and infinite vectors count as missing too: they give no staff.
    if (!(speed < kBarbMissingSpeed)) {
        if (markBadData)
            DrawBadDataMarker(base, markerSize, mode);
        return;
    }
    if (mode == 1) {
        if (speed < kCalmSpeed) {
            SGLPoint(base.x, base.y, base.z);
            return;
        }
        // The area spans the staff and the reach of a full barb beside it, not the single marks.
        const SGLPoint3 area[4] = {base, T, Add(T, b), Add(base, b)};
        SGLPolygon(4, area);
        return;
    }
    if (mode != 0)
        return;
    SGLSetColor(colour);
    if (speed < kCalmSpeed) {
        SGLPoint(base.x, base.y, base.z);
        return;
    }
    Line(base, T);
    SGLPoint3 points[3];
    int n = 0;
    // A speed of 65 draws a pennant at n = 1 (15 left), a barb at n = 2 (5 left) and a half barb
    // at n = 3. Without a pennant the first barb starts at T itself, with n = 0.
    if (speed >= kPennantThreshold) {
        n = 1;
        while (speed >= kPennantThreshold) {
            BarbPennantPoints(base, T, n, b, points);
            SGLPolygon(3, points);
            speed -= kPennant;
            ++n;
        }
    }
    while (speed >= kBarbThreshold) {
        BarbLinePoints(base, T, n, b, points);
        Line(points[0], points[1]);
        speed -= kBarb;
        ++n;
    }
    if (speed >= kHalfBarbThreshold) {
        // A half barb on its own moves one step down from T, so that it does not look like a full
        // barb at the end of the staff.
        if (n == 0)
            n = 1;
        HalfBarbLinePoints(base, T, n, b, points);
        Line(points[0], points[1]);
    }
}
