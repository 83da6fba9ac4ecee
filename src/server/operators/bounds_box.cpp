/*
 * Keeps boxes around the extents of data sets and a global box that grows to take them in.
 * SetExtents replaces the twelve edges, building them straight from the extents or along a grid's
 * outer nodes, derives the display box from the edges' middle nodes, lays the box out and then
 * passes the extents on to the global box. An edge holds its nodes twice, in data and in display
 * coordinates, so a data value can be looked up and answered with a display position. Boxes join
 * the shared list when made and leave it when destroyed, with a message at both ends.
 */
#include "server/bounds_box.h"

#include "bounds_box_shared.h"

#include "server/coordinate_systems.h"
#include "server/data_containers.h"
#include "server/empty_range.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "ssclib/angles.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

using bounds_box_shared::Global;
using bounds_box_shared::List;

namespace {

// An edge that is straight in data coordinates can be curved on the display, so it is followed in
// 49 pieces between 50 nodes.
constexpr int kStraightNodes = 50;

bool Geographic() {
    return Coord_c::GetCurrent() != nullptr && Coord_c::GetCurrentFamily() == kCoordGeographic;
}

// Data coordinates (degrees for geographic systems) to a display position.
std::array<float, 3> ToDisplay(double x, double y, double z) {
    const Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        return {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    if (Geographic()) {
        x *= kRadiansPerDegree;
        y *= kRadiansPerDegree;
    }
    double ox = 0.0, oy = 0.0, oz = 0.0;
    // The offsets come off after the change to radians, so in a geographic system they are radians
    // as well.
    coord->GetOffsets(ox, oy, oz);
    double cx = 0.0, cy = 0.0, cz = 0.0;
    coord->DataToCube(x - ox, y - oy, z - oz, cx, cy, cz);
    return {static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
}

std::array<float, 3> ToData(const DataPoint& p) {
    const Coord_c* coord = Coord_c::GetCurrent();
    // Without a coordinate system the node's own position serves as its data coordinates.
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

} // namespace

// ---- Edges ------------------------------------------------------------------------------------

std::array<float, 3> BoundsEdge_c::PositionAt(double value) const {
    const size_t c = static_cast<size_t>(axis);
    // The tolerance grows with the value: 0.001 at 100, and 0 at 0, where only an exact match
    // counts.
    const double tolerance = std::fabs(value * 1e-5);
    const size_t n = dataNodes.size();
    if (n == 0)
        return {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    if (std::fabs(dataNodes[0][c] - value) <= tolerance)
        return displayNodes[0];
    for (size_t i = 1; i < n; ++i) {
        const double here = dataNodes[i][c];
        const double before = dataNodes[i - 1][c];
        if (std::fabs(here - value) <= tolerance)
            return displayNodes[i];
        // Interpolates only where the data values rise from one node to the next. Between nodes at
        // 10 and 20 a value of 15 gives a weight of 0.5 and so the point halfway between their
        // display positions. Where values fall, only a match at a node is found.
        if (before < value && value < here) {
            const double w = (value - before) / (here - before);
            std::array<float, 3> p{};
            for (size_t k = 0; k < 3; ++k)
                p[k] = static_cast<float>(displayNodes[i - 1][k] +
                                          w * (displayNodes[i][k] - displayNodes[i - 1][k]));
            return p;
        }
    }
    // A value beyond the ends of the edge gets the unset position.
    return {kUnsetFloat, kUnsetFloat, kUnsetFloat};
}

const std::array<float, 3>& BoundsEdge_c::Middle() const {
    static const std::array<float, 3> none{kUnsetFloat, kUnsetFloat, kUnsetFloat};
    if (displayNodes.empty())
        return none;
    // For an even number of nodes this is the later of the two middle ones: index 25 of 50, and
    // index 2 of 5. A single node gives index 0. The reference is good only until the edge is
    // rebuilt or deleted.
    return displayNodes[static_cast<size_t>(static_cast<double>(displayNodes.size()) * 0.5)];
}

// ---- The box ----------------------------------------------------------------------------------

Bounds_c::Bounds_c(int32_t dataSetId, const char* name)
    : options_(DefaultBoundsOptions()), dataSetId_(dataSetId), name_(name ? name : "") {
    // Ticks are off for the box of a data set; GlobalBounds_c switches them on in its own
    // constructor, which runs after this one.
    options_.drawTicks = 0;
    // No extents yet: an empty range on every axis, which the global box's union replaces with
    // the first box it takes in.
    extents_ = {kEmptyRangeMaximum, kEmptyRangeMinimum, kEmptyRangeMaximum,
                kEmptyRangeMinimum, kEmptyRangeMaximum, kEmptyRangeMinimum};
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
    // Sent from the destructor's body, while the name and options that the message reads still
    // exist.
    Message(kBoundsBoxRemoved);
}

const char* Bounds_c::Name() const {
    const char* text = name_;
    return text ? text : "";
}

// Gives null for an axis or index out of range, and after DeleteEdges until new edges are built.
// SetExtents deletes the edges, so callers must not keep the pointer across it.
const BoundsEdge_c* Bounds_c::Edge(int axis, int index) const {
    if (axis < 0 || axis > 2 || index < 0 || index > 3)
        return nullptr;
    return edges_[static_cast<size_t>(axis)][static_cast<size_t>(index)];
}

void Bounds_c::DeleteEdges() {
    for (auto& axis : edges_)
        for (BoundsEdge_c*& edge : axis) {
            delete edge;
            // Cleared so that a later DeleteEdges, such as the one in the destructor, does not
            // delete the edge again.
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
        // The extents are stored as a maximum and minimum per axis, but the message wants the
        // three maxima first and then the three minima. Other kinds of message carry unset values
        // instead.
        message.range = {static_cast<float>(extents_[0]), static_cast<float>(extents_[2]),
                         static_cast<float>(extents_[4]), static_cast<float>(extents_[1]),
                         static_cast<float>(extents_[3]), static_cast<float>(extents_[5])};
    } else {
        message.range.fill(kUnsetFloat);
    }
    SndBackMsg(message);
}

// Each maximum comes before its minimum. The flag has no effect on this box and is only handed on
// to the global one.
void Bounds_c::SetExtents(double xmax, double xmin, double ymax, double ymin, double zmax,
                          double zmin, int flag, const DataContainXD_c* nodes) {
    extents_ = {xmax, xmin, ymax, ymin, zmax, zmin};
    DeleteEdges();
    // Without a coordinate system the titles keep their earlier text.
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
    // Needs the edges built above, since it reads their middle nodes.
    DeriveDisplayBox();
    Layout();
    GlobalBounds_c* global = Global();
    // The global box comes through here itself by way of its override and must not hand the
    // extents on to itself. There may also be no global box yet.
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
                // Node 0 lies at the low end and node 49 at the high end; from 0 to 98, node 1
                // lies at 2.
                const double along =
                    lows[axis] + (highs[axis] - lows[axis]) * n / (kStraightNodes - 1);
                const double u = corners[axis][index][0], v = corners[axis][index][1];
                double p[3] = {};
                p[axis] = along;
                // Puts u and v on the two axes that the edge does not run along, in ascending
                // order: y and z for an x edge, x and z for a y edge, x and y for a z edge.
                p[axis == 0 ? 1 : 0] = u;
                p[axis == 2 ? 1 : 2] = v;
                edge.dataNodes[static_cast<size_t>(n)] = {
                    static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
                // Converted from the doubles, not from the floats just stored, so the rounding
                // does not reach the display position.
                edge.displayNodes[static_cast<size_t>(n)] = ToDisplay(p[0], p[1], p[2]);
            }
        }
    }
}

void Bounds_c::BuildFromNodes(const DataContainXD_c& nodes) {
    // The cast is there to call Points(); the nodes are only read.
    auto& container = const_cast<DataContainXD_c&>(nodes);
    const DataPoint* points = container.Points();
    const int nx = nodes.nx, ny = nodes.ny, nz = nodes.nz;
    // Falls back on the extents, which SetExtents has stored before it calls this.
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
            // Skips an index outside the container. Both lists then go without the node, so they
            // stay equally long, as PositionAt needs.
            if (at < 0 || at >= total)
                continue;
            const DataPoint& p = points[at];
            // Grid nodes are already display positions, so the data coordinates are worked out
            // from them, the other way round from BuildStraight.
            edge.displayNodes.push_back({p.x, p.y, p.z});
            edge.dataNodes.push_back(ToData(p));
        }
    };
    // Grid indices of the corners, in the same order as in BuildStraight, with 0 for the low side
    // and the last node for the high side.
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
        // Begins at the lowest double so that the first middle replaces it. The fmax below passes
        // over a NaN when the other value is a number.
        double value = std::numeric_limits<double>::lowest();
        for (auto [axis, index] : list)
            value = std::fmax(value, mid(axis, index, c));
        return value;
    };
    const auto smallest = [&](int c, std::initializer_list<std::pair<int, int>> list) {
        double value = std::numeric_limits<double>::max();
        for (auto [axis, index] : list)
            value = std::fmin(value, mid(axis, index, c));
        return value;
    };
    // Each limit looks at the four edges on that side of the box. For the largest x these are y
    // edges 1 and 2 and z edges 2 and 3, which lie at xmax. Only middle nodes count, so on a
    // curved edge other nodes may lie outside this box.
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

void Bounds_c::SetExtentsXY(double xmax, double xmin, double ymax, double ymin, int flag) {
    // The flag hides the box even if the extents turn out to lie inside it and nothing else
    // changes.
    if (flag)
        options_.drawBounds = 0;
    const auto& e = extents_;
    if (xmax <= e[0] && xmin >= e[1] && ymax <= e[2] && ymin >= e[3])
        return;
    // Reset only when the box really grows; a call within the present extents returns before this
    // and keeps the values.
    options_.high = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    // A box without a height yet takes 0 for it.
    const double zmax = e[4] > kEmptyRangeMaximum ? e[4] : 0.0;
    const double zmin = e[5] < kEmptyRangeMinimum ? e[5] : 0.0;
    // The union of old and new: x from 0 to 10 joined with 5 to 20 becomes 0 to 20. The qualified
    // call skips any override, and the flag goes on as 0, so hiding this box does not hide the
    // global one.
    Bounds_c::SetExtents(std::fmax(xmax, e[0]), std::fmin(xmin, e[1]), std::fmax(ymax, e[2]),
                         std::fmin(ymin, e[3]), zmax, zmin, 0, nullptr);
}

// ---- The global box ---------------------------------------------------------------------------

GlobalBounds_c::GlobalBounds_c() : Bounds_c(-1, "Global Bounds") {
    options_.drawTicks = 1;
    // The first global box made takes the place, and a further one does not displace it. The
    // destructor likewise clears the place only if this box holds it.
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
    // Extents inside the present box change nothing, so the global box does not shrink when a data
    // set gets smaller.
    if (xmax <= e[0] && xmin >= e[1] && ymax <= e[2] && ymin >= e[3] && zmax <= e[4] &&
        zmin >= e[5])
        return;
    options_.high = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    // The sides are worked out before the call overwrites the extents that e refers to. The nodes
    // are left out because one data set's grid does not describe the joined box, so its edges are
    // built straight.
    Bounds_c::SetExtents(std::fmax(xmax, e[0]), std::fmin(xmin, e[1]), std::fmax(ymax, e[2]),
                         std::fmin(ymin, e[3]), std::fmax(zmax, e[4]), std::fmin(zmin, e[5]), 0,
                         nullptr);
}
