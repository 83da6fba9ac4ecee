#include "server/bounds_box.h"

#include "server/bounds_box_list.h"
#include "server/config_blocks.h"
#include "server/config_fields.h"
#include "server/coordinate_systems.h"
#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/data_model_services.h"
#include "server/data_set.h"
#include "server/frame_list.h"
#include "server/interrupt_holds.h"
#include "server/memory_manager.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/tolix_data_file.h"
#include "server/undrawn_parts.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "sgl/sgl.h"
#include "sgl/stroke_text.h"
#include "ssclib/nice_intervals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr float kDiagonal = 0.70710677f;
constexpr double kPi = 3.14159265358979323846;
constexpr int kStraightNodes = 50;
// Tick counts beyond this come from a range or interval that makes no sense.
constexpr double kMostTicks = 1000.0;

// Record codes of configuration block 13.
enum BoundsRecord : int {
    kRecName = 1,
    kRecDataSetId = 2,
    kRecDrawBounds = 3,
    kRecDrawTicks = 4,
    kRecNormal = 5,
    kRecLabelSize = 6,
    kRecFixedLabels = 7,
    kRecShowUnits = 8,
    kRecLabelEdgeX = 9,
    kRecHigh = 12,
    kRecLow = 13,
    kRecInterval = 14,
};

// The boxes and the global box of the scene in use.
ssInfArray<Bounds_c*>& List() {
    return BoundsBoxList::Current().boxes;
}

GlobalBounds_c*& Global() {
    return BoundsBoxList::Current().global;
}

bool Geographic() {
    return Coord_c::GetCurrent() != nullptr && Coord_c::GetCurrentFamily() == kCoordGeographic;
}

// Data coordinates (degrees for geographic systems) to a display position.
std::array<float, 3> ToDisplay(double x, double y, double z) {
    const Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        return {FLT_MAX, FLT_MAX, FLT_MAX};
    if (Geographic()) {
        x *= kRadiansPerDegree;
        y *= kRadiansPerDegree;
    }
    double ox = 0.0, oy = 0.0, oz = 0.0;
    coord->GetOffsets(ox, oy, oz);
    double cx = 0.0, cy = 0.0, cz = 0.0;
    coord->DataToCube(x - ox, y - oy, z - oz, cx, cy, cz);
    return {static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
}

std::array<float, 3> ToData(const DataPoint& p) {
    const Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        return {p.x, p.y, p.z};
    double x = 0.0, y = 0.0, z = 0.0;
    coord->CubeToData(p.x, p.y, p.z, x, y, z);
    if (Geographic()) {
        x *= kDegreesPerRadian;
        y *= kDegreesPerRadian;
    }
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Tick direction and text turns (degrees) of each axis and edge.
struct EdgeLook {
    float dx, dy, dz;
    char axis1;
    float angle1;
    char axis2;
    float angle2;
};
constexpr float a = kDiagonal;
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

std::array<float, 3> Transformed(const std::array<float, 3>& point) {
    std::array<float, 3> p = point;
    SGLTransformPoint(p.data(), 1);
    return p;
}

float Stretch() {
    return ViewSettings::Current().verticalStretch;
}

// A tick value's text: plain with the given decimals, or with the server's
// significant digits in exponential notation for decimals -1. A zero, or a
// value that rounds to zero, has no sign.
std::string FormatTick(double value, int decimals) {
    char text[64];
    if (decimals < 0) {
        const int digits = static_cast<int>(ServerNumberFormat());
        std::snprintf(text, sizeof text, "%.*E", std::max(digits - 1, 0), value);
        return text;
    }
    const double scale = std::pow(10.0, decimals);
    double shown = std::round(value * scale) / scale;
    if (shown == 0.0)
        shown = 0.0; // no "-0"
    std::snprintf(text, sizeof text, "%.*f", decimals, shown);
    return text;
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
    const double count = (high - low) / interval + 1.0;
    if (!std::isfinite(count) || count < 1.0 || count > kMostTicks)
        return 1;
    return static_cast<int>(count);
}

} // namespace

// ---- Edges ------------------------------------------------------------------------------------

std::array<float, 3> BoundsEdge_c::PositionAt(double value) const {
    const size_t c = static_cast<size_t>(axis);
    const double tolerance = std::fabs(value * 1e-5);
    const size_t n = dataNodes.size();
    if (n == 0)
        return {FLT_MAX, FLT_MAX, FLT_MAX};
    if (std::fabs(dataNodes[0][c] - value) <= tolerance)
        return displayNodes[0];
    for (size_t i = 1; i < n; ++i) {
        const double here = dataNodes[i][c];
        const double before = dataNodes[i - 1][c];
        if (std::fabs(here - value) <= tolerance)
            return displayNodes[i];
        if (before < value && value < here) {
            const double w = (value - before) / (here - before);
            std::array<float, 3> p{};
            for (size_t k = 0; k < 3; ++k)
                p[k] = static_cast<float>(displayNodes[i - 1][k] +
                                          w * (displayNodes[i][k] - displayNodes[i - 1][k]));
            return p;
        }
    }
    return {FLT_MAX, FLT_MAX, FLT_MAX};
}

const std::array<float, 3>& BoundsEdge_c::Middle() const {
    static const std::array<float, 3> none{FLT_MAX, FLT_MAX, FLT_MAX};
    if (displayNodes.empty())
        return none;
    return displayNodes[static_cast<size_t>(static_cast<double>(displayNodes.size()) * 0.5)];
}

// ---- The box ----------------------------------------------------------------------------------

Bounds_c::Bounds_c(int32_t dataSetId, const char* name)
    : options_(DefaultBoundsOptions()), dataSetId_(dataSetId), name_(name ? name : "") {
    options_.drawTicks = 0;
    extents_ = {-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX};
    for (ssString& title : titles_)
        title = "";
    List().Append(this);
    Message(kBoundsBoxMade);
}

Bounds_c::~Bounds_c() {
    DeleteEdges();
    ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i] == this) {
            list.RemoveAt(i);
            break;
        }
    }
    Message(kBoundsBoxRemoved);
}

const char* Bounds_c::Name() const {
    const char* text = name_;
    return text ? text : "";
}

const BoundsEdge_c* Bounds_c::Edge(int axis, int index) const {
    if (axis < 0 || axis > 2 || index < 0 || index > 3)
        return nullptr;
    return edges_[static_cast<size_t>(axis)][static_cast<size_t>(index)];
}

void Bounds_c::DeleteEdges() {
    for (auto& axis : edges_)
        for (BoundsEdge_c*& edge : axis) {
            delete edge;
            edge = nullptr;
        }
}

void Bounds_c::Message(int32_t subKind) const {
    BoundsBoxMsg message;
    message.subKind = subKind;
    message.dataSetId = dataSetId_;
    message.name = Name();
    message.options = options_;
    if (subKind == kBoundsBoxLaidOut) {
        message.range = {static_cast<float>(extents_[0]), static_cast<float>(extents_[2]),
                         static_cast<float>(extents_[4]), static_cast<float>(extents_[1]),
                         static_cast<float>(extents_[3]), static_cast<float>(extents_[5])};
    } else {
        message.range.fill(kUnsetFloat);
    }
    SndBackMsg(message);
}

void Bounds_c::SetExtents(double xmax, double xmin, double ymax, double ymin, double zmax,
                          double zmin, int flag, const DataContainXD_c* nodes) {
    extents_ = {xmax, xmin, ymax, ymin, zmax, zmin};
    DeleteEdges();
    if (const Coord_c* coord = Coord_c::GetCurrent()) {
        titles_[0] = coord->GetXUnits();
        titles_[1] = coord->GetYUnits();
        titles_[2] = coord->GetZUnits();
    }
    for (int axis = 0; axis < 3; ++axis)
        for (int index = 0; index < 4; ++index)
            edges_[static_cast<size_t>(axis)][static_cast<size_t>(index)] =
                new BoundsEdge_c(axis, index);
    if (nodes != nullptr)
        BuildFromNodes(*nodes);
    else
        BuildStraight();
    layoutValid_ = 0;
    hasExtents_ = 1;
    DeriveDisplayBox();
    Layout();
    GlobalBounds_c* global = Global();
    if (global != nullptr && global != this)
        global->SetExtents(xmax, xmin, ymax, ymin, zmax, zmin, flag, nodes);
}

void Bounds_c::BuildStraight() {
    const double xmax = extents_[0], xmin = extents_[1];
    const double ymax = extents_[2], ymin = extents_[3];
    const double zmax = extents_[4], zmin = extents_[5];
    // The fixed coordinates of each edge: x edges at (y, z), y edges at (x, z),
    // z edges at (x, y).
    const double corners[3][4][2] = {
        {{ymin, zmin}, {ymax, zmin}, {ymax, zmax}, {ymin, zmax}},
        {{xmin, zmin}, {xmax, zmin}, {xmax, zmax}, {xmin, zmax}},
        {{xmin, ymin}, {xmin, ymax}, {xmax, ymax}, {xmax, ymin}},
    };
    const double lows[3] = {xmin, ymin, zmin};
    const double highs[3] = {xmax, ymax, zmax};
    for (int axis = 0; axis < 3; ++axis) {
        for (int index = 0; index < 4; ++index) {
            BoundsEdge_c& edge = *edges_[static_cast<size_t>(axis)][static_cast<size_t>(index)];
            edge.dataNodes.resize(kStraightNodes);
            edge.displayNodes.resize(kStraightNodes);
            for (int n = 0; n < kStraightNodes; ++n) {
                const double along =
                    lows[axis] + (highs[axis] - lows[axis]) * n / (kStraightNodes - 1);
                const double u = corners[axis][index][0], v = corners[axis][index][1];
                double p[3] = {};
                p[axis] = along;
                p[axis == 0 ? 1 : 0] = u;
                p[axis == 2 ? 1 : 2] = v;
                edge.dataNodes[static_cast<size_t>(n)] = {
                    static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
                edge.displayNodes[static_cast<size_t>(n)] = ToDisplay(p[0], p[1], p[2]);
            }
        }
    }
}

void Bounds_c::BuildFromNodes(const DataContainXD_c& nodes) {
    auto& container = const_cast<DataContainXD_c&>(nodes);
    const DataPoint* points = container.Points();
    const int nx = nodes.nx, ny = nodes.ny, nz = nodes.nz;
    if (points == nullptr || nx < 1 || ny < 1 || nz < 1) {
        BuildStraight();
        return;
    }
    const int64_t total = nodes.Count();
    const auto fill = [&](BoundsEdge_c& edge, int count, auto node) {
        edge.dataNodes.clear();
        edge.displayNodes.clear();
        for (int n = 0; n < count; ++n) {
            const int64_t at = node(n);
            if (at < 0 || at >= total)
                continue;
            const DataPoint& p = points[at];
            edge.displayNodes.push_back({p.x, p.y, p.z});
            edge.dataNodes.push_back(ToData(p));
        }
    };
    const int xj[4] = {0, ny - 1, ny - 1, 0}, xk[4] = {0, 0, nz - 1, nz - 1};
    const int yi[4] = {0, nx - 1, nx - 1, 0}, yk[4] = {0, 0, nz - 1, nz - 1};
    const int zi[4] = {0, 0, nx - 1, nx - 1}, zj[4] = {0, ny - 1, ny - 1, 0};
    for (int e = 0; e < 4; ++e) {
        fill(*edges_[0][static_cast<size_t>(e)], nx,
             [&](int i) { return nodes.Index(i, xj[e], xk[e]); });
        fill(*edges_[1][static_cast<size_t>(e)], ny,
             [&](int j) { return nodes.Index(yi[e], j, yk[e]); });
        fill(*edges_[2][static_cast<size_t>(e)], nz,
             [&](int k) { return nodes.Index(zi[e], zj[e], k); });
    }
}

void Bounds_c::DeriveDisplayBox() {
    const auto mid = [&](int axis, int index, int c) {
        return static_cast<double>(edges_[static_cast<size_t>(axis)][static_cast<size_t>(index)]
                                       ->Middle()[static_cast<size_t>(c)]);
    };
    const auto largest = [&](int c, std::initializer_list<std::pair<int, int>> list) {
        double value = -DBL_MAX;
        for (auto [axis, index] : list)
            value = std::fmax(value, mid(axis, index, c));
        return value;
    };
    const auto smallest = [&](int c, std::initializer_list<std::pair<int, int>> list) {
        double value = DBL_MAX;
        for (auto [axis, index] : list)
            value = std::fmin(value, mid(axis, index, c));
        return value;
    };
    displayBox_[0] = largest(0, {{1, 1}, {1, 2}, {2, 2}, {2, 3}});
    displayBox_[1] = smallest(0, {{1, 0}, {1, 3}, {2, 0}, {2, 1}});
    displayBox_[2] = largest(1, {{0, 1}, {0, 2}, {2, 1}, {2, 2}});
    displayBox_[3] = smallest(1, {{0, 0}, {0, 3}, {2, 0}, {2, 3}});
    displayBox_[4] = largest(2, {{0, 2}, {0, 3}, {1, 2}, {1, 3}});
    displayBox_[5] = smallest(2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    for (size_t c = 0; c < 3; ++c)
        centre_[c] = static_cast<float>(displayBox_[2 * c + 1] +
                                        (displayBox_[2 * c] - displayBox_[2 * c + 1]) * 0.5);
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
    const double step = count > 1 ? std::fabs(interval) : std::fabs(low);
    if (step != 0.0 && step < 0.001)
        return -1;
    // The fewest decimals that write the first tick and the step (each a
    // float of the options record) to within a thousandth of their last
    // digit; at most as many as the significant digits.
    const auto whole = [](double x) { return std::fabs(x - std::round(x)) <= 1e-3; };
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
    float widest = -FLT_MAX;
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
        return -FLT_MAX;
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
    const float m = widest > -FLT_MAX ? widest : 0.0f;
    const float along = (billboard ? k * m : m) + edge.titleOffset;
    const std::array<float, 3> base = {edge.anchor[0] + d[0] * along, edge.anchor[1] + d[1] * along,
                                       edge.anchor[2] * Stretch() + d[2] * along};
    if (!billboard) {
        STResetTransform();
        if (edge.axis == kBoundsZ)
            STSetOrientation(static_cast<float>(kPi / 2), 'z');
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

void Bounds_c::SetExtentsXY(double xmax, double xmin, double ymax, double ymin, int flag) {
    if (flag)
        options_.drawBounds = 0;
    const auto& e = extents_;
    if (xmax <= e[0] && xmin >= e[1] && ymax <= e[2] && ymin >= e[3])
        return;
    options_.high = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    const double zmax = e[4] > -FLT_MAX ? e[4] : 0.0;
    const double zmin = e[5] < FLT_MAX ? e[5] : 0.0;
    Bounds_c::SetExtents(std::fmax(xmax, e[0]), std::fmin(xmin, e[1]), std::fmax(ymax, e[2]),
                         std::fmin(ymin, e[3]), zmax, zmin, 0, nullptr);
}

// ---- Configuration block 13 -----------------------------------------------------------------

void Bounds_c::SaveConfig(RecordFile_c& file) const {
    const int counter = file.WriteBlockStart(kBoundsBlock, 0);
    const char* name = Name();
    file.WriteRecord(kRecName, RecordBytes, static_cast<int>(std::strlen(name)) + 1, name);
    file.WriteRecord(kRecDataSetId, RecordInt32, 4, &dataSetId_);
    const int32_t words[3] = {options_.drawBounds, options_.drawTicks, options_.normal};
    for (int i = 0; i < 3; ++i)
        file.WriteRecord(kRecDrawBounds + i, RecordInt32, 4, &words[i]);
    file.WriteRecord(kRecLabelSize, RecordFloat, 4, &options_.labelSize);
    file.WriteRecord(kRecFixedLabels, RecordInt32, 4, &options_.fixedLabels);
    file.WriteRecord(kRecShowUnits, RecordInt32, 4, &options_.showUnits);
    for (size_t i = 0; i < 3; ++i)
        file.WriteRecord(kRecLabelEdgeX + static_cast<int>(i), RecordInt32, 4,
                         &options_.labelEdge[i]);
    for (size_t i = 0; i < 3; ++i) {
        file.WriteRecord(kRecHigh, RecordFloat, 4, &options_.high[i]);
        file.WriteRecord(kRecLow, RecordFloat, 4, &options_.low[i]);
        file.WriteRecord(kRecInterval, RecordFloat, 4, &options_.interval[i]);
    }
    file.WriteBlockEnd(kBoundsBlock, 0, counter);
}

void Bounds_c::LoadConfig(RecordFile_c& file, int, int) {
    BoundsOptionRecord options = DefaultBoundsOptions();
    char name[256] = {};
    bool haveName = false, haveId = false;
    int32_t id = 0;
    size_t highs = 0, lows = 0, intervals = 0;
    for (;;) {
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        if (tag == RecordBlockEnd || tag == RecordEndOfData)
            break;
        switch (tag) {
        case kRecName:
            if (type == RecordBytes)
                haveName = RecordCopyText(type, length, data, name, sizeof name) != 0;
            break;
        case kRecDataSetId:
            haveId = RecordTake(type, length, data, RecordInt32, &id, 1) != 0 || haveId;
            break;
        case kRecDrawBounds:
            RecordTake(type, length, data, RecordInt32, &options.drawBounds, 1);
            break;
        case kRecDrawTicks:
            RecordTake(type, length, data, RecordInt32, &options.drawTicks, 1);
            break;
        case kRecNormal:
            RecordTake(type, length, data, RecordInt32, &options.normal, 1);
            break;
        case kRecLabelSize:
            RecordTake(type, length, data, RecordFloat, &options.labelSize, 1);
            break;
        case kRecFixedLabels:
            RecordTake(type, length, data, RecordInt32, &options.fixedLabels, 1);
            break;
        case kRecShowUnits:
            RecordTake(type, length, data, RecordInt32, &options.showUnits, 1);
            break;
        case kRecLabelEdgeX:
        case kRecLabelEdgeX + 1:
        case kRecLabelEdgeX + 2:
            RecordTake(type, length, data, RecordInt32,
                       &options.labelEdge[static_cast<size_t>(tag - kRecLabelEdgeX)], 1);
            break;
        case kRecHigh:
            if (highs < 3)
                RecordTake(type, length, data, RecordFloat, &options.high[highs], 1);
            ++highs;
            break;
        case kRecLow:
            if (lows < 3)
                RecordTake(type, length, data, RecordFloat, &options.low[lows], 1);
            ++lows;
            break;
        case kRecInterval:
            if (intervals < 3)
                RecordTake(type, length, data, RecordFloat, &options.interval[intervals], 1);
            ++intervals;
            break;
        default:
            file.SetErrorFlag();
            break;
        }
    }
    // A block names its box by data-set id and name; the global box by id -1.
    // Without a name only the id can match, without an id only the name.
    Bounds_c* target = nullptr;
    if (haveId && id == -1) {
        target = Global();
    } else {
        const ssInfArray<Bounds_c*>& list = List();
        if (haveName) {
            for (int i = 0; i < list.Count() && target == nullptr; ++i)
                if (std::strcmp(list[i]->Name(), name) == 0 &&
                    (!haveId || list[i]->DataSetId() == id))
                    target = list[i];
            for (int i = 0; i < list.Count() && target == nullptr; ++i)
                if (std::strcmp(list[i]->Name(), name) == 0)
                    target = list[i];
        } else if (haveId) {
            for (int i = 0; i < list.Count() && target == nullptr; ++i)
                if (list[i]->DataSetId() == id)
                    target = list[i];
        }
    }
    if (!ConfigRecordInRange(file, std::string("the bounds block '") + name + "'", options))
        return;
    if (target != nullptr)
        target->ApplyOptions(options);
}

// ---- The global box ---------------------------------------------------------------------------

GlobalBounds_c::GlobalBounds_c() : Bounds_c(-1, "Global Bounds") {
    options_.drawTicks = 1;
    if (Global() == nullptr)
        Global() = this;
}

GlobalBounds_c::~GlobalBounds_c() {
    if (Global() == this)
        Global() = nullptr;
}

void GlobalBounds_c::SetExtents(double xmax, double xmin, double ymax, double ymin, double zmax,
                                double zmin, int flag, const DataContainXD_c*) {
    if (flag)
        options_.drawBounds = 0;
    const auto& e = extents_;
    if (xmax <= e[0] && xmin >= e[1] && ymax <= e[2] && ymin >= e[3] && zmax <= e[4] &&
        zmin >= e[5])
        return;
    options_.high = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    Bounds_c::SetExtents(std::fmax(xmax, e[0]), std::fmin(xmin, e[1]), std::fmax(ymax, e[2]),
                         std::fmin(ymin, e[3]), std::fmax(zmax, e[4]), std::fmin(zmin, e[5]), 0,
                         nullptr);
}

// ---- Lists and hooks --------------------------------------------------------------------------

const ssInfArray<Bounds_c*>& BoundsList() {
    return List();
}

GlobalBounds_c* GlobalBounds() {
    return Global();
}

Bounds_c* FindBounds(int32_t dataSetId) {
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] != Global() && list[i]->DataSetId() == dataSetId)
            return list[i];
    return nullptr;
}

void SetBoundsOptions(const BoundsOptionRecord& options, int32_t dataSetId) {
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i]->DataSetId() == dataSetId) {
            list[i]->ApplyOptions(options);
            return;
        }
    }
}

namespace {

// A data set gives its box its extents when its node positions are first
// read; a box still without them has its data set read them now.
void FetchMissingExtents() {
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i) {
        Bounds_c* box = list[i];
        if (box->HasExtents() || box == Global() || box->DataSetId() < 0)
            continue;
        DataGrid* grid = nullptr;
        try {
            grid = DataGrid::Find(box->DataSetId());
        } catch (quorErr&) {
            continue;
        }
        try {
            FrameList_c* frames = grid->GetFrameList();
            int frame = frames ? frames->GetCurrentIndex() : 0;
            if (frame < 0)
                frame = 0;
            grid->GetCoordinates(0, frame);
            grid->ReleaseCoordinates(0, frame);
            box->ExtentsFailure().clear();
        } catch (ssError& error) {
            // A data set that cannot give its positions leaves its box unseen; a box to be
            // drawn tells why.
            if (box->Options().drawBounds != 0)
                TellUndrawnPart(box->ExtentsFailure(),
                                std::string("the bounds box of data set '") + box->Name() + "'",
                                error);
        }
    }
}

} // namespace

void DrawBoundsBoxes(int full) {
    FetchMissingExtents();
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i)
        list[i]->Draw(full);
}

namespace {

void DataSetMade(DataSet* dataSet) {
    if (Global() == nullptr)
        new GlobalBounds_c();
    const DataSetKind kind = dataSet->GetKind();
    if (kind == DataSetKind::Gridded || kind == DataSetKind::TIN)
        new Bounds_c(dataSet->GetId(), dataSet->GetNameText());
}

void DataSetGone(DataSet* dataSet) {
    delete FindBounds(dataSet->GetId());
    if (DataSet::All().Count() == 0)
        delete Global();
}

void SetBox(DataSet* dataSet, float xmax, float xmin, float ymax, float ymin, float zmax,
            float zmin, int, const void* container) {
    Bounds_c* box = FindBounds(dataSet->GetId());
    if (box == nullptr)
        return;
    box->SetExtents(xmax, xmin, ymax, ymin, zmax, zmin, 0,
                    static_cast<const DataContainXD_c*>(container));
}

void WidenGlobal(float xmax, float xmin, float ymax, float ymin, float zmax, float zmin, int) {
    if (GlobalBounds_c* global = Global())
        global->SetExtents(xmax, xmin, ymax, ymin, zmax, zmin, 0, nullptr);
}

} // namespace

void InstallBoundsBoxes() {
    ModelServices().dataSetMade = DataSetMade;
    ModelServices().dataSetGone = DataSetGone;
    AdapterServices().setBox = SetBox;
    AdapterServices().widenGlobal = WidenGlobal;
}

void SaveBoundsBlocks(RecordFile_c& file) {
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i)
        list[i]->SaveConfig(file);
}
