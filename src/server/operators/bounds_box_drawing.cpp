#include "server/bounds_box.h"

#include "bounds_box_shared.h"

#include "server/interrupt_holds.h"
#include "server/view_settings.h"

#include "picture/geometry.h"
#include "sgl/sgl.h"
#include "sgl/stroke_text.h"
#include "ssclib/angles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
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

// A text's box on the screen: x and y of the eye divided by the depth, as the
// perspective projection takes them (left, bottom, right, top); empty when any
// corner lies at or behind the eye.
using ScreenBox = std::array<float, 4>;

bool Projected(const std::array<float, 3>& eye, float& x, float& y) {
    const float depth = -eye[2];
    if (!(depth > 0.0f))
        return false;
    x = eye[0] / depth;
    y = eye[1] / depth;
    return true;
}

// The screen box of four corners in eye coordinates.
std::optional<ScreenBox> BoxOf(const std::array<std::array<float, 3>, 4>& corners) {
    ScreenBox box = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (const auto& corner : corners) {
        float x = 0.0f, y = 0.0f;
        if (!Projected(corner, x, y))
            return std::nullopt;
        box = {std::fmin(box[0], x), std::fmin(box[1], y), std::fmax(box[2], x),
               std::fmax(box[3], y)};
    }
    return box;
}

// Whether two screen boxes overlap once the first is widened on every side by
// half its height: a gap that reads as space between two texts.
bool Crowds(const ScreenBox& label, const ScreenBox& other) {
    const float gap = 0.5f * (label[3] - label[1]);
    return other[0] < label[2] + gap && label[0] - gap < other[2] && other[1] < label[3] + gap &&
           label[1] - gap < other[3];
}

// The turns of 3-D text, applied to the stroke text and given back as the
// text's reading and upward directions in display coordinates.
struct TextFrame {
    std::array<float, 3> reading{1.0f, 0.0f, 0.0f};
    std::array<float, 3> up{0.0f, 1.0f, 0.0f};
};

TextFrame OrientText(std::initializer_list<BoundsTurn_t> turns) {
    STResetTransform();
    float m[16];
    MatIdentity(m);
    for (const BoundsTurn_t& turn : turns) {
        STSetOrientation(turn.angle, turn.axis);
        if (turn.axis == 'x')
            MatRotateX(turn.angle, m);
        else if (turn.axis == 'y')
            MatRotateY(turn.angle, m);
        else
            MatRotateZ(turn.angle, m);
    }
    float reading[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    VecTransform(reading, m);
    VecTransform(up, m);
    return {{reading[0], reading[1], reading[2]}, {up[0], up[1], up[2]}};
}

// Where a string drawn at a position lies, in the current text state: in 3-D
// along the frame, or (billboard) flat on the screen at the position's eye
// point.
struct PlacedText {
    bool billboard = false;
    TextFrame frame;
    // The string's box in its own coordinates (STTextExtent).
    float left = 0.0f, bottom = 0.0f, right = 0.0f, top = 0.0f;

    bool Measure(const char* text) { return STTextExtent(text, &left, &bottom, &right, &top); }

    // A point of the text's own coordinates, in eye coordinates, for the text
    // placed at the display position.
    std::array<float, 3> Eye(const std::array<float, 3>& at, float u, float v) const {
        if (billboard) {
            const std::array<float, 3> origin = Transformed(at);
            return {origin[0] + u, origin[1] + v, origin[2]};
        }
        const auto& r = frame.reading;
        const auto& w = frame.up;
        return Transformed({at[0] + r[0] * u + w[0] * v, at[1] + r[1] * u + w[1] * v,
                            at[2] + r[2] * u + w[2] * v});
    }

    std::optional<ScreenBox> Box(const std::array<float, 3>& at) const {
        return BoxOf({Eye(at, left, bottom), Eye(at, right, bottom), Eye(at, right, top),
                      Eye(at, left, top)});
    }
};

// The height by which a text placed at a display position moves, so that its
// middle row on the screen is the row of a point: the text moves upright, and
// its middle's depth changes as it does. 0 where no height reaches the row
// (an upright edge seen from straight above).
float HeightToRow(const PlacedText& text, const std::array<float, 3>& at,
                  const std::array<float, 3>& point) {
    const std::array<float, 3> m =
        text.Eye(at, 0.5f * (text.left + text.right), 0.5f * (text.bottom + text.top));
    const std::array<float, 3> origin = Transformed(at);
    const std::array<float, 3> above = Transformed({at[0], at[1], at[2] + 1.0f});
    const std::array<float, 3> g = {above[0] - origin[0], above[1] - origin[1],
                                    above[2] - origin[2]};
    const std::array<float, 3> t = Transformed(point);
    // (m.y + h g.y) / -(m.z + h g.z) = t.y / -t.z
    const double under = static_cast<double>(g[1]) * t[2] - static_cast<double>(t[1]) * g[2];
    const double over = static_cast<double>(t[1]) * m[2] - static_cast<double>(m[1]) * t[2];
    if (!(std::fabs(under) > 1e-9 * (std::fabs(over) + 1.0)))
        return 0.0f;
    const double h = over / under;
    return std::isfinite(h) ? static_cast<float>(h) : 0.0f;
}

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
    }
    // An edge seen end-on keeps its tick marks; its labels and title, which
    // would all fall on one spot, are left out.
    const bool room = LabelsHaveRoom(edge);
    const int decimals = TickDecimals(edge.axis);
    float widest = std::numeric_limits<float>::lowest();
    labelBoxes_.clear();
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
    const std::array<float, 3> tip = {x + d[0] * tick.length, y + d[1] * tick.length,
                                      z + d[2] * tick.length};
    SGLLine(x, y, z, tip[0], tip[1], tip[2]);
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
    PlacedText placed;
    placed.billboard = billboard;
    if (!billboard)
        placed.frame = OrientText({edge.turn1, edge.turn2});
    std::array<float, 3> at = {x + d[0] * along, y + d[1] * along, z + d[2] * along};
    const bool measured = placed.Measure(text);
    // A height's label reads across its edge, beside its tick: but the ticks
    // point out of the box, which a turned view shows as a slant up or down
    // the screen (up on the far edges), and a label placed along its tick
    // would stand as much as a tick's spacing off it. It moves up or down to
    // the row of its tick's end, by no more than the edge is long.
    if (measured && edge.axis == kBoundsZ && edge.displayNodes.size() > 1) {
        const float reach =
            std::fabs(edge.displayNodes.back()[2] - edge.displayNodes.front()[2]) * Stretch();
        at[2] += std::clamp(HeightToRow(placed, at, tip), -reach, reach);
    }
    STSetPosition(at[0], at[1], at[2]);
    STPrintf("%s", text);
    if (measured) {
        if (const std::optional<ScreenBox> box = placed.Box(at))
            labelBoxes_.push_back(*box);
    }
    return 2.0f * extra;
}

void Bounds_c::DrawTitle(const BoundsEdge_c& edge, bool billboard, float k, float widest) {
    NoZStretch flat;
    const char* title = titles_[static_cast<size_t>(edge.axis)];
    const auto& d = edge.direction;
    const float m = widest > std::numeric_limits<float>::lowest() ? widest : 0.0f;
    const float start = (billboard ? k * m : m) + edge.titleOffset;
    const size_t count = std::strlen(title);
    // The title's place at a distance along the edge's tick direction: the
    // string in 3-D at its base, or (billboard) one letter after another along
    // the axis from the first end to the last.
    struct Layout {
        std::array<float, 3> base{}, from{}, to{};
    };
    const auto layout = [&](float along) {
        Layout at;
        at.base = {edge.anchor[0] + d[0] * along, edge.anchor[1] + d[1] * along,
                   edge.anchor[2] * Stretch() + d[2] * along};
        if (!billboard)
            return at;
        const size_t c = static_cast<size_t>(edge.axis);
        const float span = 2.0f * STTextWidth(title);
        std::array<float, 3> lowEnd = at.base, highEnd = at.base;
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
        at.from = ends[first];
        at.to = ends[1 - first];
        return at;
    };
    const auto letterAt = [&](const Layout& at, size_t j) {
        const float t = static_cast<float>(j) / static_cast<float>(count);
        return std::array<float, 3>{at.from[0] + (at.to[0] - at.from[0]) * t,
                                    at.from[1] + (at.to[1] - at.from[1]) * t,
                                    at.from[2] + (at.to[2] - at.from[2]) * t};
    };
    PlacedText placed;
    placed.billboard = billboard;
    if (!billboard) {
        if (edge.axis == kBoundsZ)
            placed.frame = OrientText(
                {{'z', static_cast<float>(std::numbers::pi / 2)}, edge.turn1, edge.turn2});
        else
            placed.frame = OrientText({edge.turn1, edge.turn2});
    } else {
        STSetBillboard(1);
    }
    // Whether the title laid out so crowds one of the axis's labels on the
    // screen.
    const auto crowded = [&](const Layout& at) {
        const auto crowds = [&](const std::optional<ScreenBox>& box) {
            if (!box)
                return false;
            for (const ScreenBox& label : labelBoxes_)
                if (Crowds(label, *box))
                    return true;
            return false;
        };
        if (!billboard)
            return placed.Measure(title) && crowds(placed.Box(at.base));
        for (size_t j = 0; j < count; ++j) {
            const char letter[2] = {title[j], '\0'};
            if (placed.Measure(letter) && crowds(placed.Box(letterAt(at, j))))
                return true;
        }
        return false;
    };
    // The title stands clear of the labels: it moves out along the ticks'
    // direction, a fifth of its usual offset at a time, until none of them
    // is crowded; where no place within ten times that offset is clear (an
    // edge whose tick direction points at the eye), it keeps the first.
    constexpr int kTitleSteps = 50;
    Layout chosen = layout(start);
    for (int step = 0; step <= kTitleSteps; ++step) {
        const Layout at = layout(start + 0.2f * edge.titleOffset * static_cast<float>(step));
        if (!crowded(at)) {
            chosen = at;
            break;
        }
    }
    if (!billboard) {
        STSetPosition(chosen.base[0], chosen.base[1], chosen.base[2]);
        STPrintf("%s", title);
        return;
    }
    for (size_t j = 0; j < count; ++j) {
        const std::array<float, 3> letter = letterAt(chosen, j);
        STSetPosition(letter[0], letter[1], letter[2]);
        STPrintf("%c", title[j]);
    }
}
