/*
 * Places the levels' value texts along the contour lines and draws them. PlaceAllLabels picks the
 * two axes for distance tests, fixes the text size and lets each level place its labels in turn.
 * PlaceLabels asks FindLabelSpan for a stretch of line as long as the text, drops it if
 * LabelCollides objects, and has MakeContourLabel turn the rest into a position and three angles.
 * The labels go into the owner's common list, so those of earlier levels keep later ones away.
 * DrawLabels applies the stored angles again.
 */
#include "server/contour_list.h"

#include "server/interrupt_holds.h"
#include "server/parameter_scaling.h"
#include "server/view_settings.h"

#include "picture/geometry.h"
#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The label height per unit of the surface's size.
constexpr double kLabelScale = 0.0007795286557844186;

float Coordinate(const Point3D& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

float Dot(const Point3D& a, const Point3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Finds the axis along which the points differ most, leaving out excluded: for (0,0,0) and (3,0,4)
// it is 2, or 0 when 2 is excluded. A tie goes to the lower axis, and equal points still yield one
// because largest starts below zero.
int DominantAxis(const Point3D& p, const Point3D& q, int excluded) {
    int best = -1;
    float largest = -1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == excluded)
            continue;
        const float d = std::fabs(Coordinate(p, axis) - Coordinate(q, axis));
        if (d > largest) {
            largest = d;
            best = axis;
        }
    }
    return best;
}

// The angle at b lies between 0 and pi, and is 0 when a or c coincides with b. Rounding can push
// the cosine just past 1, where acos gives NaN, hence the clamp.
float AngleAt(const Point3D& a, const Point3D& b, const Point3D& c) {
    const Point3D u = a - b;
    const Point3D v = c - b;
    const float lu = PointLength(u);
    const float lv = PointLength(v);
    if (lu == 0.0f || lv == 0.0f)
        return 0.0f;
    return std::acos(std::clamp(Dot(u, v) / (lu * lv), -1.0f, 1.0f));
}

ContourLabel_t MakeContourLabel(const Point3D& m, const Point3D& a, const Point3D& b) {
    ContourLabel_t label;
    const Point3D centre = (a + b) * 0.5f;
    label.x = centre.x;
    label.y = centre.y;
    label.z = centre.z;
    const Point3D origin{0, 0, 0};
    label.tilt = AngleAt(m, origin, Point3D{0, 0, 1});
    // h is the horizontal part of the normal m turned by a quarter. AngleAt has no sign, so h.y
    // supplies it: m = (1,0,0) gives an azimuth of pi/2, m = (-1,0,0) gives -pi/2. For a vertical
    // normal h has no length and the azimuth is 0.
    const Point3D h{-m.y, m.x, 0.0f};
    label.azimuth = AngleAt(h, origin, Point3D{1, 0, 0});
    if (h.y < 0.0f)
        label.azimuth = -label.azimuth;
    // Into the plane of the surface, where the text's angle is measured.
    float matrix[16];
    MatIdentity(matrix);
    MatRotateZ(-label.azimuth, matrix);
    MatRotateX(-label.tilt, matrix);
    float ta[4] = {a.x, a.y, a.z, 1.0f};
    float tb[4] = {b.x, b.y, b.z, 1.0f};
    VecTransform(ta, matrix);
    VecTransform(tb, matrix);
    // The arctangent stays within a quarter turn either way, so the text reads the same whichever
    // of a and b comes first.
    label.angle = tb[0] != ta[0] ? std::atan((tb[1] - ta[1]) / (tb[0] - ta[0])) : 1.5707964f;
    return label;
}

// On success start moves to the end of the span, so that the next call searches beyond it. When no
// span is straight enough, start ends at the last point, even if the first attempt falls back on
// the least bent one.
int Polyline_c::FindLabelSpan(int& start, Point3D& a, Point3D& b, Point3D& normal, float width,
                              float straightness, int firstAttempt) const {
    const int n = Count();
    if (static_cast<int>(lengths_.size()) < n - 1 || NormalCount() < n - 1)
        return 0;
    float bestRatio = std::numeric_limits<float>::max();
    int bestStart = -1;
    int bestEnd = -1;
    Point3D bestSum{0, 0, 0};
    // The span from s to i: A at point s, B on its last segment at chord
    // distance width from A.
    const auto take = [&](int s, int i, const Point3D& sum) {
        const Point3D& ps = Point(s);
        const float chord = PointLength(Point(i) - ps);
        a = ps;
        const float c0 = s + 1 < i ? PointLength(Point(i - 1) - ps) : 0.0f;
        // Distances from A grow from c0 to chord along the last segment: width 10, c0 8 and chord
        // 12 put B halfway.
        const float t = chord - c0 > 0.0f ? (width - c0) / (chord - c0) : 1.0f;
        b = Point(i - 1) + (Point(i) - Point(i - 1)) * t;
        const float length = PointLength(sum);
        normal = length > 0.0f ? sum * (1.0f / length) : Point3D{0, 0, 0};
    };
    int s = start;
    while (s < n - 1) {
        float path = 0.0f;
        Point3D sum{0, 0, 0};
        int i = s;
        while (path < width && i < n - 1) {
            path += lengths_[static_cast<size_t>(i)];
            sum = sum + Normal(i);
            ++i;
        }
        if (path >= width) {
            const float chord = PointLength(Point(i) - Point(s));
            // With straightness 1.05 and a chord of 10, a path of 10.4 passes and one of 11 does
            // not.
            if (chord * straightness >= path) {
                take(s, i, sum);
                start = i;
                return 1;
            }
            // A stretch that closes on itself has chord 0 and an infinite ratio, which never beats
            // bestRatio.
            if (firstAttempt && path / chord < bestRatio) {
                bestRatio = path / chord;
                bestStart = s;
                bestEnd = i;
                bestSum = sum;
            }
        }
        ++s;
    }
    start = s;
    if (firstAttempt && bestStart >= 0) {
        take(bestStart, bestEnd, bestSum);
        return 1;
    }
    return 0;
}

int ContourLevel_c::LabelCollides(const Point3D& a, const Point3D& b,
                                  const ContourLevel_c* previous, const ContourLevel_c* next,
                                  int axisA, int axisB, float labelRadius,
                                  float lineRadius) const {
    const float pa[3] = {a.x, a.y, a.z};
    const float pb[3] = {b.x, b.y, b.z};
    // Squared once here, to be compared with squared distances.
    const float r1 = labelRadius * labelRadius;
    const float r2 = lineRadius * lineRadius;
    for (const ContourLabel_t& label : owner_->Labels()) {
        const float p[3] = {label.x, label.y, label.z};
        if (PointSegmentDist2(pa, pb, p, nullptr, axisA, axisB) <= r1)
            return 1;
    }
    // The level's own lines are not tested, since the label sits on one of them.
    for (const ContourLevel_c* level : {previous, next}) {
        if (level == nullptr)
            continue;
        for (int k = 0; k < level->Count(); ++k) {
            const Polyline_c* line = level->Line(k);
            for (int j = 0; j + 1 < line->Count(); ++j) {
                const Point3D& p = line->Point(j);
                const Point3D& q = line->Point(j + 1);
                const float fp[3] = {p.x, p.y, p.z};
                const float fq[3] = {q.x, q.y, q.z};
                if (PointSegmentDist2(pa, pb, fp, fq, axisA, axisB) <= r2)
                    return 1;
            }
        }
    }
    return 0;
}

void ContourLevel_c::PlaceLabels(float width, const ContourLevel_c* previous,
                                 const ContourLevel_c* next, int axisA, int axisB) {
    // Without a measurable text there is nothing to place.
    if (!(width > 0.0f))
        return;
    for (int k = 0; k < Count(); ++k) {
        Polyline_c* line = Line(k);
        // A negative total marks lengths not yet computed; FindLabelSpan needs them.
        if (line->TotalLength() < 0)
            line->ComputeLengths();
        const int n = line->Count();
        if (3.0f * width >= static_cast<float>(line->TotalLength()) || n < 2 ||
            line->NormalCount() == 0)
            continue;
        // Lines of 12 or more points start at their fourth, away from the end.
        int start = n > 11 ? 3 : 0;
        int first = 1;
        const std::vector<float>& lengths = line->SegmentLengths();
        while (start < n - 1) {
            Point3D a, b, normal;
            if (!line->FindLabelSpan(start, a, b, normal, width, 1.05f, first))
                break;
            // start has already passed the refused span, so going on tries the next stretch and
            // cannot loop for ever.
            if (LabelCollides(a, b, previous, next, axisA, axisB, width, 0.3f * width))
                continue;
            ContourLabel_t label = MakeContourLabel(normal, a, b);
            label.level = this;
            owner_->Labels().push_back(label);
            first = 0;
            float sum = 0.0f;
            // Leaves at least ten text widths of line before the next label, or runs to its end.
            while (sum < 10.0f * width && start < n - 1) {
                sum += lengths[static_cast<size_t>(start)];
                ++start;
            }
        }
    }
}

void ContourList_c::PlaceAllLabels(const ContourSurface& surface, float placeSize) {
    int axisA = 0;
    int axisB = 1;
    switch (surface.axis) {
    case SlicePlaneYZ:
        axisA = 1, axisB = 2;
        break;
    case SlicePlaneXZ:
        axisA = 0, axisB = 2;
        break;
    case SlicePlaneTurned:
        // axisA is excluded from the second choice, so the two axes always differ.
        axisA = DominantAxis(surface.node00, surface.node10);
        axisB = DominantAxis(surface.node00, surface.node01, axisA);
        break;
    default:
        // Horizontal planes, and any other kind a surface may report.
        break;
    }
    const double size = (static_cast<double>(surface.extent[0]) - surface.extent[1]) +
                        (static_cast<double>(surface.extent[2]) - surface.extent[3]);
    labelHeight_ = static_cast<float>(placeSize * size * kLabelScale);
    labelUnit_ = static_cast<float>(size * kLabelScale);
    // Must precede STTextWidth, whose result depends on the size set.
    STSetSize(labelHeight_ * 0.375f);
    SigHold hold;
    for (size_t i = 0; i < levels_.size(); ++i) {
        const float width = STTextWidth(levels_[i]->Label());
        levels_[i]->PlaceLabels(width, i > 0 ? levels_[i - 1] : nullptr,
                                i + 1 < levels_.size() ? levels_[i + 1] : nullptr, axisA,
                                axisB);
        SigRelease(hold);
        hold.Hold();
    }
}

void ContourList_c::DrawLabels(float flipAngle, int lineColourMode, const ColorScale_c* scale) {
    const int savedStretch = SGLGetZStretch();
    // The contour points already contain the vertical stretch, so it is off while the labels are
    // drawn.
    SGLSetZStretch(0);
    const float v = ViewSettings::Current().translation[2];
    // The steps add up: a translation of -2000 gives 3 + 0.6 + 0.6 = 4.2.
    float k = 3.0f;
    if (v < 0.0f)
        k = 3.0f - v * 0.0003f;
    if (v < -1000.0f)
        k = k - v * 0.0003f;
    if (v < -3000.0f)
        k = k - v * 0.0005f;
    STFontSet(0);
    STSetBoxDepth(2.5f);
    STSetTextDepth(k);
    STSetSize(labelUnit_ * options_.labelDrawSize * 0.375f);
    STSetCentered(1);
    STSetGlyphBoxes(1);
    STSetColor(lineColourMode ? 23 : 25);
    for (const ContourLabel_t& label : labels_) {
        // The rotations build on one another, so each label starts afresh; tilt and then azimuth
        // undo the turns made in MakeContourLabel.
        STResetTransform();
        STSetOrientation(flipAngle, 'y');
        STSetOrientation(label.angle, 'z');
        STSetOrientation(label.tilt, 'x');
        STSetOrientation(label.azimuth, 'z');
        STSetPosition(label.x, label.y, label.z);
        if (scale != nullptr && options_.colourLines != 0)
            STSetColor(scale->ColorIndex(label.level->Value()));
        STPrintf("%s", label.level->Label());
    }
    SGLSetZStretch(savedStretch);
}
