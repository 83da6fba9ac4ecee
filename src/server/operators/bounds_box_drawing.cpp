#include "server/bounds_box.h"

#include "bounds_box_shared.h"

#include "server/interrupt_holds.h"
#include "server/view_settings.h"

#include "sgl/sgl.h"
#include "sgl/stroke_text.h"
#include "ssclib/angles.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

using bounds_box_shared::FormatTick;

namespace {

std::array<float, 3> Transformed(const std::array<float, 3>& point) {
    std::array<float, 3> p = point;
    SGLTransformPoint(p.data(), 1);
    return p;
}

float Stretch() {
    return ViewSettings::Current().verticalStretch;
}

// Z-stretching off for a drawing step, the previous switch back afterwards.
class NoZStretch {
public:
    NoZStretch() : saved_(SGLGetZStretch()) { SGLSetZStretch(0); }
    ~NoZStretch() { SGLSetZStretch(saved_); }
    NoZStretch(const NoZStretch&) = delete;
    NoZStretch& operator=(const NoZStretch&) = delete;

private:
    int saved_;
};

} // namespace

bool Bounds_c::LabelsHaveRoom(const BoundsEdge_c& edge) const {
    const auto& nodes = edge.displayNodes;
    if (nodes.size() < 2)
        return true;
    // The edge's length on the screen against the room its labels take
    // along it: a label needs about the height of its text, here the width
    // of two digits, and the title as much again.
    const float stretch = Stretch();
    std::array<float, 3> first = nodes.front(), last = nodes.back();
    first[2] *= stretch;
    last[2] *= stretch;
    const std::array<float, 3> a = Transformed(first), b = Transformed(last);
    const double seen = std::hypot(b[0] - a[0], b[1] - a[1]);
    const double room = STTextWidth("00") * static_cast<double>(edge.ticks.size() + 1);
    return seen >= room;
}

int Bounds_c::LabelEdge(int axis) const {
    return chosenEdges_[static_cast<size_t>(axis)];
}

int Bounds_c::ChooseLabelEdge(int axis) const {
    const std::array<float, 3> centre = Transformed(centre_);
    double best[2] = {-1.0, -1.0};
    int chosen[2] = {-1, -1};
    std::array<float, 3> views[4];
    for (int index = 0; index < 4; ++index) {
        const BoundsEdge_c* edge = edges_[static_cast<size_t>(axis)][static_cast<size_t>(index)];
        views[index] = Transformed(edge->anchor);
        const double dx = views[index][0] - centre[0];
        const double dy = views[index][1] - centre[1];
        const double d = dx * dx + dy * dy;
        if (d > best[0]) {
            best[1] = best[0];
            chosen[1] = chosen[0];
            best[0] = d;
            chosen[0] = index;
        } else if (d > best[1]) {
            best[1] = d;
            chosen[1] = index;
        }
    }
    if (chosen[1] < 0)
        return chosen[0];
    const auto score = [&](int index) {
        const auto& v = views[index];
        return axis == kBoundsZ ? v[1] + v[0] : 5.0 * v[1] + v[0];
    };
    return score(chosen[1]) < score(chosen[0]) ? chosen[1] : chosen[0];
}

void Bounds_c::Draw(int full) {
    if (!hasExtents_ || options_.drawBounds == 0)
        return;
    Layout();
    if (full) {
        for (int axis = 0; axis < 3; ++axis) {
            const size_t i = static_cast<size_t>(axis);
            const int32_t word = options_.labelEdge[i];
            if (word < 0 || word >= kBoundsNoLabelEdge)
                chosenEdges_[i] = -1;
            else if (options_.fixedLabels == 1)
                chosenEdges_[i] = word;
            else
                chosenEdges_[i] = ChooseLabelEdge(axis);
        }
    } else {
        chosenEdges_ = {-1, -1, -1};
    }
    STFontSet(0);
    STSetSize(options_.labelSize);
    STResetTransform();
    const int32_t colour = ViewSettings::Current().foreground;
    STSetColor(colour);
    SGLSetColor(colour);
    for (int axis = 0; axis < 3; ++axis) {
        STResetTransform();
        STSetCentered(1);
        for (int index = 0; index < 4; ++index) {
            BoundsEdge_c* edge = edges_[static_cast<size_t>(axis)][static_cast<size_t>(index)];
            const bool labelled =
                options_.drawTicks != 0 && chosenEdges_[static_cast<size_t>(axis)] == index;
            DrawEdge(*edge, labelled);
        }
    }
}

void Bounds_c::DrawEdge(BoundsEdge_c& edge, bool labelled) {
    const auto& nodes = edge.displayNodes;
    if (!nodes.empty()) {
        SGLBeginLine(nodes[0][0], nodes[0][1], nodes[0][2]);
        for (size_t n = 1; n < nodes.size(); ++n)
            SGLVertex(nodes[n][0], nodes[n][1], nodes[n][2]);
        SGLEndLine();
    }
    if (!labelled)
        return;
    const bool billboard = options_.normal != 0;
    float k = 1.0f;
    if (billboard) {
        std::array<float, 3> tip = {edge.anchor[0] + edge.direction[0],
                                    edge.anchor[1] + edge.direction[1],
                                    edge.anchor[2] + edge.direction[2]};
        k = std::fabs(Transformed(edge.anchor)[0] - Transformed(tip)[0]);
    } else {
        STResetTransform();
        STSetOrientation(edge.turn1.angle, edge.turn1.axis);
        STSetOrientation(edge.turn2.angle, edge.turn2.axis);
    }
    // An edge seen end-on keeps its tick marks; its labels and title, which
    // would all fall on one spot, are left out.
    const bool room = LabelsHaveRoom(edge);
    const int decimals = TickDecimals(edge.axis);
    float widest = std::numeric_limits<float>::lowest();
    for (const BoundsTick_t& tick : edge.ticks) {
        SigHold hold;
        widest = std::fmax(widest, DrawTick(edge, tick, billboard, k, decimals, room));
        SigRelease(hold);
    }
    if (room && options_.showUnits != 0) {
        const char* title = titles_[static_cast<size_t>(edge.axis)];
        if (title != nullptr && title[0] != '\0')
            DrawTitle(edge, billboard, k, widest);
    }
}

float Bounds_c::DrawTick(const BoundsEdge_c& edge, const BoundsTick_t& tick, bool billboard,
                         float k, int decimals, bool withLabel) {
    NoZStretch flat;
    const float x = tick.position[0], y = tick.position[1], z = tick.position[2] * Stretch();
    const auto& d = tick.direction;
    SGLLine(x, y, z, x + d[0] * tick.length, y + d[1] * tick.length, z + d[2] * tick.length);
    if (!withLabel)
        return std::numeric_limits<float>::lowest();
    const std::string shown = FormatTick(tick.value, decimals);
    const char* text = shown.c_str();
    const float width = STTextWidth(text);
    float extra = 0.0f;
    if (billboard)
        extra = 0.75f * width;
    else if (edge.axis == kBoundsZ)
        extra = 0.5f * width;
    const float along = 2.0f * tick.length + (billboard ? k * extra : extra);
    STSetBillboard(billboard ? 1 : 0);
    STSetPosition(x + d[0] * along, y + d[1] * along, z + d[2] * along);
    STPrintf("%s", text);
    return 2.0f * extra;
}

void Bounds_c::DrawTitle(const BoundsEdge_c& edge, bool billboard, float k, float widest) {
    NoZStretch flat;
    const char* title = titles_[static_cast<size_t>(edge.axis)];
    const auto& d = edge.direction;
    const float m = widest > std::numeric_limits<float>::lowest() ? widest : 0.0f;
    const float along = (billboard ? k * m : m) + edge.titleOffset;
    const std::array<float, 3> base = {edge.anchor[0] + d[0] * along, edge.anchor[1] + d[1] * along,
                                       edge.anchor[2] * Stretch() + d[2] * along};
    if (!billboard) {
        STResetTransform();
        if (edge.axis == kBoundsZ)
            STSetOrientation(static_cast<float>(std::numbers::pi / 2), 'z');
        STSetOrientation(edge.turn1.angle, edge.turn1.axis);
        STSetOrientation(edge.turn2.angle, edge.turn2.axis);
        STSetPosition(base[0], base[1], base[2]);
        STPrintf("%s", title);
        return;
    }
    const size_t c = static_cast<size_t>(edge.axis);
    const float span = 2.0f * STTextWidth(title);
    std::array<float, 3> lowEnd = base, highEnd = base;
    lowEnd[c] -= span * 0.5f;
    highEnd[c] += span * 0.5f;
    std::array<float, 3> ends[2] = {lowEnd, highEnd};
    if (edge.axis != kBoundsX)
        std::swap(ends[0], ends[1]);
    const std::array<float, 3> v0 = Transformed(ends[0]), v1 = Transformed(ends[1]);
    int first = 0;
    if (std::fabs(v1[1] - v0[1]) < 2.0f * std::fabs(v1[0] - v0[0]))
        first = v1[0] < v0[0] ? 1 : 0;
    else
        first = v1[1] > v0[1] ? 1 : 0;
    const std::array<float, 3>& from = ends[first];
    const std::array<float, 3>& to = ends[1 - first];
    const size_t count = std::strlen(title);
    STSetBillboard(1);
    for (size_t j = 0; j < count; ++j) {
        const float t = static_cast<float>(j) / static_cast<float>(count);
        STSetPosition(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t,
                      from[2] + (to[2] - from[2]) * t);
        STPrintf("%c", title[j]);
    }
}
