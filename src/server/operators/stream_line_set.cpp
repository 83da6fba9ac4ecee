/*
 * Builds evenly spaced stream lines with arrowheads over a triangulated slice surface and draws
 * them. Build projects the velocity onto two in-plane axes, picks seed triangles, and from each
 * accepted seed traces one line forward and one backward, from triangle to triangle. The store
 * keeps the points and, while a build runs, lists those recorded in each triangle, so that seeds
 * and steps too near an earlier line can be refused. Its BeginBuild and EndBuild must bracket the
 * tracing, because it borrows the triangles and positions. Render draws the kept result.
 */
#include "server/stream_lines.h"

#include "server/coordinate_systems.h"
#include "server/interrupt_holds.h"
#include "server/viewer_lift.h"

#include "picture/geometry.h"
#include "sgl/sgl.h"
#include "ssclib/nanq.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Separations in length units at the middle density, between seeds and
// while tracing.
constexpr float kSeedSpacing = 10.0f;
constexpr float kTraceSpacing = 7.0f;
// Arrowheads: the first after half a spacing, then one a spacing.
constexpr float kArrowSpacing = 125.0f;
constexpr float kArrowFirst = 62.5f;
// The length unit as a fraction of the bounds' diagonal.
constexpr double kUnitOfDiagonal = 0.0008319467554076539;
// Steps a line runs before the spacing test applies in the faster quality.
constexpr int kFreeSteps = 40;
// The breadth-first walk of the spacing test visits at most this many.
constexpr size_t kWalkLimit = 1000;

float Coordinate(const SGLPoint3& p, int axis) {
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}
float& Coordinate(SGLPoint3& p, int axis) {
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}
float Distance(const SGLPoint3& a, const SGLPoint3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Turns a sparseness from 0 to 1 into a spacing factor that grows faster above 0.5. Both branches
// give 0.5 at 0.5, so there is no jump; 0.75 gives 10 * 0.0625 + 0.5 = 1.125, and 1 gives 3.
float DensityCurve(float x) {
    if (x <= 0.5f)
        return x;
    return 10.0f * (x - 0.5f) * (x - 0.5f) + 0.5f;
}

// The axis of the largest coordinate difference, ties to x, then y, then z;
// the excluded axis is never chosen.
int DominantAxis(const SGLPoint3& a, const SGLPoint3& b, int excluded) {
    const float d[3] = {std::fabs(b.x - a.x), std::fabs(b.y - a.y), std::fabs(b.z - a.z)};
    int best = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == excluded)
            continue;
        if (best < 0 || d[axis] > d[best])
            best = axis;
    }
    return best;
}

} // namespace

StreamOptions UnsetStreamOptions() {
    StreamOptions options;
    options.multiplier = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    options.quality = kUnsetInt;
    options.lineWidth = kUnsetInt;
    options.reserved = -1;
    return options;
}

StreamOptions DefaultStreamOptions() {
    return StreamOptions{};
}

// A 3 in a or b means that all three multipliers are used. With a = 0 and b = 2, x and z become 1
// if unset, and y is forced to unset whatever it held, so an unused multiplier makes no difference
// to the bytewise comparison in NeedsRebuild.
void NormalizeStreamOptions(int a, int b, StreamOptions& options) {
    if (a == 3 || b == 3) {
        for (float& multiplier : options.multiplier)
            if (multiplier == kUnsetFloat)
                multiplier = 1.0f;
    } else {
        for (int axis = 0; axis < 3; ++axis) {
            float& multiplier = options.multiplier[axis];
            if (axis != a && axis != b)
                multiplier = kUnsetFloat;
            else if (multiplier == kUnsetFloat)
                multiplier = 1.0f;
        }
    }
    if (options.quality == kUnsetInt)
        options.quality = 1;
    if (options.lineWidth == kUnsetInt)
        options.lineWidth = 0;
}

float StreamLengthUnit(float xmax, float xmin, float ymax, float ymin) {
    // The spacing rule measures the lines in the graphics cube, so the unit is a fraction of the
    // part of the bounds that lies in the cube: the far side of a global grid, which the
    // projection throws far out of the cube (a 2.8 degree grid's to 40 times its size), would
    // otherwise make the unit, and every separation, that much larger than the globe that is
    // drawn. Bounds wholly outside the cube on an axis count whole.
    const auto drawn = [](double high, double low) {
        const double inside =
            std::min(high, kGraphicsCubeHalfSide) - std::max(low, -kGraphicsCubeHalfSide);
        return inside > 0.0 ? inside : high - low;
    };
    const double dx = drawn(xmax, xmin);
    const double dy = drawn(ymax, ymin);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy) * kUnitOfDiagonal);
}

StreamArrow_t MakeStreamArrow(const float N[3], const SGLPoint3& R, const SGLPoint3& Q, int s,
                              float unit) {
    // A line traced backward (s < 0) runs against the flow, so its older point R lies downstream
    // and becomes the tip.
    const SGLPoint3 tip = s > 0 ? Q : R;
    const SGLPoint3 tail = s > 0 ? R : Q;
    const float length = Distance(tip, tail);
    SGLPoint3 h = {0.0f, 0.0f, 0.0f};
    // h points along the flow and is 5 units long. For coinciding points it stays zero, which
    // avoids the division and collapses the arrowhead onto its tip.
    if (length != 0.0f) {
        const float f = 5.0f * unit / length;
        h = {(tip.x - tail.x) * f, (tip.y - tail.y) * f, (tip.z - tail.z) * f};
    }
    // The base lies 1.25 * 5 = 6.25 units behind the tip. side is the cross product of h and N, so
    // with a unit normal at right angles to the line the head is 10 units wide.
    const SGLPoint3 base = {tip.x - 1.25f * h.x, tip.y - 1.25f * h.y, tip.z - 1.25f * h.z};
    const SGLPoint3 side = {h.y * N[2] - h.z * N[1], h.z * N[0] - h.x * N[2],
                            h.x * N[1] - h.y * N[0]};
    return {{base.x + side.x, base.y + side.y, base.z + side.z},
            tip,
            {base.x - side.x, base.y - side.y, base.z - side.z}};
}

// ---- The store -----------------------------------------------------------------------------

void StreamLineStore_c::BeginBuild(const SGLTriangle* triangles, int32_t triangleCount,
                                   const float* positions, int u, int v, bool keepEntries) {
    // Both arrays are borrowed, not copied, and must stay alive until EndBuild. Earlier lines are
    // not dropped here; Build calls Clear first.
    triangles_ = triangles;
    positions_ = positions;
    u_ = u;
    v_ = v;
    keepEntries_ = keepEntries;
    const size_t count = static_cast<size_t>(triangleCount);
    entryCounts_.assign(count, 0);
    entries_.clear();
    // Each triangle's points form a linked list through entries_, with -1 for none. Without
    // keepEntries just the counts are kept, which is enough for the full-triangle test in
    // IsTooClose.
    if (keepEntries_) {
        heads_.assign(count, -1);
        tails_.assign(count, -1);
        entries_.reserve(4 * count);
    }
    stamps_.assign(count, 0);
    stamp_ = 0;
    queue_.clear();
    queue_.reserve(kWalkLimit);
}

void StreamLineStore_c::EndBuild() {
    // Swapping with an empty vector gives the memory back, which clear() need not do. The lines
    // and their chunks stay, since Draw needs them.
    std::vector<Entry>().swap(entries_);
    std::vector<int32_t>().swap(heads_);
    std::vector<int32_t>().swap(tails_);
    std::vector<uint8_t>().swap(entryCounts_);
    std::vector<int32_t>().swap(stamps_);
    triangles_ = nullptr;
    positions_ = nullptr;
}

void StreamLineStore_c::Clear() {
    chunks_.clear();
    lines_.clear();
    used_ = 0;
}

int StreamLineStore_c::EntryCount(int32_t triangle) const {
    if (triangle < 0 || static_cast<size_t>(triangle) >= entryCounts_.size())
        return 0;
    return entryCounts_[static_cast<size_t>(triangle)];
}

int StreamLineStore_c::StartLine(int32_t seedTriangle) {
    // With ten or fewer slots left a line starts in a fresh chunk, so that it is not split right
    // after its start. Chunks are separate arrays, so adding one leaves pointers into earlier ones
    // valid.
    if (chunks_.empty() || used_ + 10 >= kChunkPoints) {
        chunks_.emplace_back(new SGLPoint3[kChunkPoints]);
        used_ = 0;
    }
    Line line;
    line.first = chunks_.back().get() + used_;
    line.seedTriangle = seedTriangle;
    lines_.push_back(line);
    return static_cast<int>(lines_.size());
}

void StreamLineStore_c::AddPoint(const SGLPoint3& p, int32_t triangle) {
    // Draw hands over a line's points as one array, so they must be contiguous. When the chunk is
    // full, the line continues as a new Line that repeats the last point, which leaves no gap
    // between the two polylines.
    if (used_ >= kChunkPoints) {
        const Line& full = lines_.back();
        // Point and seed are copied out first, because push_back below may move the lines and
        // leave the reference dangling.
        const SGLPoint3 last = full.first[full.count - 1];
        const int32_t seed = full.seedTriangle;
        chunks_.emplace_back(new SGLPoint3[kChunkPoints]);
        used_ = 0;
        Line line;
        line.first = chunks_.back().get();
        line.seedTriangle = seed;
        lines_.push_back(line);
        line.first[0] = last;
        ++used_;
        ++lines_.back().count;
    }
    Line& line = lines_.back();
    line.first[line.count] = p;
    ++used_;
    ++line.count;
    // A triangle records at most kTriangleEntries points. Further points are still stored in the
    // line, but the distance test no longer finds them there; IsTooClose refuses a full triangle
    // instead.
    if (triangle >= 0 && static_cast<size_t>(triangle) < entryCounts_.size()) {
        const size_t t = static_cast<size_t>(triangle);
        if (entryCounts_[t] < kTriangleEntries) {
            ++entryCounts_[t];
            if (keepEntries_) {
                const int32_t index = static_cast<int32_t>(entries_.size());
                entries_.push_back(
                    {static_cast<int32_t>(lines_.size() - 1), line.count - 1, -1});
                if (heads_[t] < 0)
                    heads_[t] = index;
                else
                    entries_[static_cast<size_t>(tails_[t])].next = index;
                tails_[t] = index;
            }
        }
    }
}

// Measures in the (u, v) plane against the segments that touch a point recorded in t, and returns
// a squared distance, or the largest float if there is none. It returns early once a distance is
// d2 or less, so the result need not be the minimum; IsTooClose stops its walk then anyway.
float StreamLineStore_c::MinDistanceInTriangle(const float P[2], const float* Q, int32_t t,
                                               float d2, int32_t L, int32_t n,
                                               int32_t skip) const {
    float best = std::numeric_limits<float>::max();
    if (!keepEntries_)
        return best;
    int32_t followLine = -1;
    int32_t followPoint = -1;
    for (int32_t e = heads_[static_cast<size_t>(t)]; e >= 0;
         e = entries_[static_cast<size_t>(e)].next) {
        const int32_t l = entries_[static_cast<size_t>(e)].line;
        const int32_t k = entries_[static_cast<size_t>(e)].point;
        // Points fewer than ten places from n are the traced line's own recent tail, which would
        // otherwise stop it at once.
        if (l == L && std::abs(k - n) < 10)
            continue;
        // Trace passes 10 - n as skip, because a backward line leaves the same seed as the forward
        // line stored just before it. At n = 2 the first eight points of that line are ignored,
        // from n = 10 none.
        if (l == L - 1 && k < skip)
            continue;
        const Line& line = lines_[static_cast<size_t>(l)];
        const auto planar = [&](int32_t index, float out[2]) {
            const SGLPoint3& p = line.first[index];
            out[0] = Coordinate(p, u_);
            out[1] = Coordinate(p, v_);
        };
        float a[2];
        float b[2];
        // If the previous entry was point k - 1 of the same line, this segment has been measured
        // already. Points 4 and 5 of a longer line thus give the segments 3-4, 4-5 and 5-6, each
        // once.
        if (k > 0 && !(followLine == l && followPoint == k - 1)) {
            planar(k - 1, a);
            planar(k, b);
            best = std::min(best, PointSegmentDist2(a, b, P, Q, 0, 1));
            if (best <= d2)
                return best;
        }
        if (k + 1 < line.count) {
            planar(k, a);
            planar(k + 1, b);
            best = std::min(best, PointSegmentDist2(a, b, P, Q, 0, 1));
            followLine = l;
            followPoint = k;
            if (best <= d2)
                return best;
        }
    }
    return best;
}

bool StreamLineStore_c::IsTooClose(const SGLPoint3& P, const SGLPoint3* Q, float d, int32_t t,
                                   int32_t L, int32_t n, int32_t skip) {
    // This comes before the test on d, so that lines cannot pile up in one triangle even at a
    // separation of 0.
    if (entryCounts_[static_cast<size_t>(t)] >= kTriangleEntries)
        return true;
    const float d2 = d * d;
    // No distance is below a separation of 0: only a full triangle refuses.
    if (!(d2 > 0.0f))
        return false;
    const float p[2] = {Coordinate(P, u_), Coordinate(P, v_)};
    float q[2];
    const float* qp = nullptr;
    if (Q != nullptr) {
        q[0] = Coordinate(*Q, u_);
        q[1] = Coordinate(*Q, v_);
        qp = q;
    }
    // A new stamp makes all triangles unvisited without clearing the array. The queue grows while
    // it is read, so the walk spreads outward from t until no further edge lies within d or the
    // limit is reached.
    ++stamp_;
    queue_.clear();
    queue_.push_back(t);
    stamps_[static_cast<size_t>(t)] = stamp_;
    float best = std::numeric_limits<float>::max();
    for (size_t head = 0; head < queue_.size(); ++head) {
        const int32_t current = queue_[head];
        best = std::min(best, MinDistanceInTriangle(p, qp, current, d2, L, n, skip));
        if (best <= d2)
            break;
        const SGLTriangle& triangle = triangles_[current];
        // Neighbours across A-B, C-A and B-C, with the ends of the shared edge.
        const int32_t ends[3][2] = {{triangle.vertex[0], triangle.vertex[1]},
                                    {triangle.vertex[2], triangle.vertex[0]},
                                    {triangle.vertex[1], triangle.vertex[2]}};
        for (int side = 0; side < 3 && queue_.size() < kWalkLimit; ++side) {
            const int32_t next = triangle.neighbour[side];
            if (next < 0 || stamps_[static_cast<size_t>(next)] == stamp_)
                continue;
            // Every triangle that reaches within d of P joins the walk
            // through an edge that does: the shared edge is measured whole,
            // not by its midpoint, which can lie farther off than a line
            // beyond it.
            const float* a = positions_ + 3 * static_cast<size_t>(ends[side][0]);
            const float* b = positions_ + 3 * static_cast<size_t>(ends[side][1]);
            const float ea[2] = {a[u_], a[v_]};
            const float eb[2] = {b[u_], b[v_]};
            if (PointSegmentDist2(ea, eb, p, nullptr, 0, 1) < d2) {
                stamps_[static_cast<size_t>(next)] = stamp_;
                queue_.push_back(next);
            }
        }
    }
    return best < d2;
}

void StreamLineStore_c::Draw(const SGLPoint3* offset) const {
    for (const Line& line : lines_)
        if (line.visible && line.count > 0)
            SGLPolyline(line.first, line.count, offset);
}

// ---- The set -------------------------------------------------------------------------------

bool StreamLineSet_c::NeedsRebuild(const StreamOptions& options, double stampSum,
                                   float verticalStretch) {
    // The width is taken over before the comparison, so a new width alone does not force a
    // rebuild. memcmp looks at raw bytes, so the other fields, reserved included, must match
    // exactly.
    options_.lineWidth = options.lineWidth;
    return stampSum_ != stampSum || std::memcmp(&options_, &options, sizeof options) != 0 ||
           verticalStretch_ != verticalStretch || valid_ == 0;
}

SGLPoint3 StreamLineSet_c::Position(int32_t vertex) const {
    // Heights come back already multiplied by verticalStretch_. Build fills and frees stretched_,
    // so this works just during a build.
    const float* p = stretched_.data() + 3 * static_cast<size_t>(vertex);
    return {p[0], p[1], p[2]};
}

bool StreamLineSet_c::BadTriangle(int32_t t) const {
    // One unusable corner is enough, because Trace interpolates from all three.
    const SGLTriangle& triangle = triangles_[t];
    return badVertex_[static_cast<size_t>(triangle.vertex[0])] ||
           badVertex_[static_cast<size_t>(triangle.vertex[1])] ||
           badVertex_[static_cast<size_t>(triangle.vertex[2])];
}

void StreamLineSet_c::ProjectVelocityAxis(const StreamSurface& surface) {
    const int normalAxis = surface.axis;
    // The multiplier along the normal may be unset, yet on a slice normal to x or y that component
    // still goes into RotateVector, so it is taken as 1.
    float multiplier[3];
    for (int c = 0; c < 3; ++c)
        multiplier[c] = c == normalAxis ? 1.0f : options_.multiplier[c];
    const size_t count = static_cast<size_t>(surface.vertexCount);
    for (size_t i = 0; i < count; ++i) {
        float value[3];
        bool bad[3];
        for (int c = 0; c < 3; ++c) {
            const float raw = surface.components[c] ? surface.components[c][i] : 0.0f;
            bad[c] = NANQ_c::IsMissing(raw);
            value[c] = multiplier[c] * raw;
        }
        const float* position = surface.positions + 3 * i;
        if (surface.coord != nullptr && !bad[0] && !bad[1])
            surface.coord->RotateVector(position[0], position[1], position[2], value[0],
                                        value[1]);
        // The heights in stretched_ carry the same factor, so the flow direction fits the geometry
        // the lines are traced in.
        value[2] *= verticalStretch_;
        // A missing value of a component that enters the in-plane velocity
        // (both horizontal ones when they are turned) makes the vertex unusable.
        bool missing = bad[u_] || bad[v_];
        if (surface.coord != nullptr && (u_ < 2 || v_ < 2))
            missing = missing || bad[0] || bad[1];
        U_[i] = Coordinate(SGLPoint3{value[0], value[1], value[2]}, u_);
        V_[i] = Coordinate(SGLPoint3{value[0], value[1], value[2]}, v_);
        badVertex_[i] = missing || !std::isfinite(U_[i]) || !std::isfinite(V_[i]);
    }
}

void StreamLineSet_c::ProjectVelocityPlane(const StreamSurface& surface) {
    const SGLPoint3 p00 = Position(surface.cornerVertices[0]);
    const SGLPoint3 p10 = Position(surface.cornerVertices[1]);
    const SGLPoint3 p01 = Position(surface.cornerVertices[2]);
    // u_ is the axis along which the first edge extends most, v_ that of the second edge, with u_
    // excluded so that the two differ. The indices 0, 1 and 2 add up to 3, so u_ = 0 and v_ = 2
    // leave w_ = 1.
    u_ = DominantAxis(p00, p10, -1);
    v_ = DominantAxis(p00, p01, u_);
    w_ = 3 - u_ - v_;
    const float d1[3] = {std::fabs(p10.x - p00.x), std::fabs(p10.y - p00.y),
                         std::fabs(p10.z - p00.z)};
    const float d2[3] = {std::fabs(p01.x - p00.x), std::fabs(p01.y - p00.y),
                         std::fabs(p01.z - p00.z)};
    const float l1 = Distance(p10, p00);
    const float l2 = Distance(p01, p00);
    const size_t count = static_cast<size_t>(surface.vertexCount);
    for (size_t i = 0; i < count; ++i) {
        float value[3];
        bool missing = false;
        for (int c = 0; c < 3; ++c) {
            const float raw = surface.components[c] ? surface.components[c][i] : 0.0f;
            missing = missing || NANQ_c::IsMissing(raw);
            // All three multipliers enter here and must have been set, which
            // NormalizeStreamOptions does when a or b is 3. Likewise one missing component spoils
            // the vertex, because each enters both dot products.
            value[c] = options_.multiplier[c] * raw;
        }
        const float* position = surface.positions + 3 * i;
        if (surface.coord != nullptr && !missing)
            surface.coord->RotateVector(position[0], position[1], position[2], value[0],
                                        value[1]);
        value[2] *= verticalStretch_;
        const float dot1 = value[0] * d1[0] + value[1] * d1[1] + value[2] * d1[2];
        const float dot2 = value[0] * d2[0] + value[1] * d2[1] + value[2] * d2[2];
        U_[i] = l1 != 0.0f ? dot1 / l1 : 0.0f;
        V_[i] = l2 != 0.0f ? dot2 / l2 : 0.0f;
        badVertex_[i] = missing || !std::isfinite(U_[i]) || !std::isfinite(V_[i]);
    }
}

void StreamLineSet_c::ComputeStepLengths() {
    for (int32_t t = 0; t < triangleCount_; ++t) {
        const SGLTriangle& triangle = triangles_[t];
        const SGLPoint3 A = Position(triangle.vertex[0]);
        const SGLPoint3 B = Position(triangle.vertex[1]);
        const SGLPoint3 C = Position(triangle.vertex[2]);
        // Edges of 3, 4 and 5 give a step of 0.99. The lengths include the vertical stretch, as
        // the traced points do.
        step_[static_cast<size_t>(t)] =
            0.33f * std::min({Distance(A, B), Distance(B, C), Distance(C, A)});
    }
}

// Solves the plane equation of A, B and C for the w coordinate at P's u and v. If the triangle
// stands edge-on to (u, v), P's own w is returned. With w = z and corners (0, 0, 0), (1, 0, 1) and
// (0, 1, 0), N is (-1, 0, 1), and a P at x = 0.5 gets z = 0.5.
float StreamLineSet_c::SolvePlaneCoordinate(const SGLPoint3& A, const SGLPoint3& B,
                                            const SGLPoint3& C, const SGLPoint3& P) const {
    const SGLPoint3 e1 = {B.x - A.x, B.y - A.y, B.z - A.z};
    const SGLPoint3 e2 = {C.x - A.x, C.y - A.y, C.z - A.z};
    const SGLPoint3 N = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                         e1.x * e2.y - e1.y * e2.x};
    const float nw = Coordinate(N, w_);
    if (nw == 0.0f)
        return Coordinate(P, w_);
    const float dot = N.x * A.x + N.y * A.y + N.z * A.z;
    return (dot - Coordinate(N, u_) * Coordinate(P, u_) - Coordinate(N, v_) * Coordinate(P, v_)) /
           nw;
}

// Follows the flow from P in triangle t, downstream for s = +1 and upstream for s = -1. Each pass
// of the loop either takes a step, when P lies inside t, or moves t to a neighbour. Q is the last
// accepted point and R the one before it. n counts the stored points and stays 0 until a first
// step is accepted, so a seed that gets nowhere leaves no line.
void StreamLineSet_c::Trace(SGLPoint3 P, int32_t t, int s, float separation) {
    const SGLPoint3 seed = P;
    SGLPoint3 Q = P;
    SGLPoint3 R = P;
    float previousStep = 0.0f;
    int32_t n = 0;
    int k = 0;
    // Both halves of a line start with half a spacing, which puts their first arrowheads about
    // 62.5 + 62.5 = 125 units apart.
    float countdown = kArrowFirst * unit_;
    int32_t previous = -1;
    const size_t arrowsBefore = arrows_.size();
    // The current triangle's barycentric frame in (u, v), made once for
    // each triangle the line enters.
    int32_t framed = -1;
    double ax = 0.0, ay = 0.0, e1x = 0.0, e1y = 0.0, e2x = 0.0, e2y = 0.0, det = 0.0;
    float UA = 0.0f, UB = 0.0f, UC = 0.0f, VA = 0.0f, VB = 0.0f, VC = 0.0f;
    SGLPoint3 A{}, B{}, C{};
    // Gives the barycentric weights of a point: with A = (0, 0), B = (1, 0), C = (0, 1) and the
    // point (0.25, 0.5), det is 1 and the weights are 0.25, 0.25 and 0.5. A negative weight means
    // that the point lies beyond the edge opposite that corner. The frame is captured by
    // reference, so reloading it below is enough.
    const auto weights = [&](double pu, double pv, double& wa, double& wb, double& wc) {
        const double dx = pu - ax;
        const double dy = pv - ay;
        wb = (dx * e2y - dy * e2x) / det;
        wc = (e1x * dy - e1y * dx) / det;
        wa = 1.0 - wb - wc;
    };
    while (t >= 0) {
        const SGLTriangle& triangle = triangles_[t];
        if (framed != t) {
            framed = t;
            A = Position(triangle.vertex[0]);
            B = Position(triangle.vertex[1]);
            C = Position(triangle.vertex[2]);
            ax = Coordinate(A, u_);
            ay = Coordinate(A, v_);
            e1x = Coordinate(B, u_) - ax;
            e1y = Coordinate(B, v_) - ay;
            e2x = Coordinate(C, u_) - ax;
            e2y = Coordinate(C, v_) - ay;
            det = e1x * e2y - e1y * e2x;
            const size_t ia = static_cast<size_t>(triangle.vertex[0]);
            const size_t ib = static_cast<size_t>(triangle.vertex[1]);
            const size_t ic = static_cast<size_t>(triangle.vertex[2]);
            UA = U_[ia];
            UB = U_[ib];
            UC = U_[ic];
            VA = V_[ia];
            VB = V_[ib];
            VC = V_[ic];
        }
        // A triangle of no area can be neither entered nor left.
        if (det == 0.0 || !std::isfinite(det))
            break;
        double wA = 0.0;
        double wB = 0.0;
        double wC = 0.0;
        weights(Coordinate(P, u_), Coordinate(P, v_), wA, wB, wC);
        // A NaN weight fails this test and the three for negative weights below, and so ends the
        // line.
        const bool inside = wA >= 0.0 && wB >= 0.0 && wC >= 0.0;
        if (inside) {
            // A vertex without a usable velocity ends the line as a calm does.
            if (BadTriangle(t))
                break;
            const float U = static_cast<float>(wA * UA + wB * UB + wC * UC);
            const float V = static_cast<float>(wA * VA + wB * VB + wC * VC);
            const float speed = std::sqrt(U * U + V * V);
            if (!(speed > 0.0f) || !std::isfinite(speed))
                break;
            const float step = step_[static_cast<size_t>(t)];
            // A fourth-order step through the triangle's own linear field:
            // the lines of a turning flow keep their course instead of
            // spiralling outwards, however tight the turn.
            const auto direction = [&](const float at[2], float out[2]) {
                double wa = 0.0;
                double wb = 0.0;
                double wc = 0.0;
                weights(at[0], at[1], wa, wb, wc);
                const float fu = static_cast<float>(wa * UA + wb * UB + wc * UC);
                const float fv = static_cast<float>(wa * VA + wb * VB + wc * VC);
                const float length = std::sqrt(fu * fu + fv * fv);
                if (!(length > 0.0f) || !std::isfinite(length))
                    return false;
                out[0] = fu / length;
                out[1] = fv / length;
                return true;
            };
            const float p2[2] = {Coordinate(P, u_), Coordinate(P, v_)};
            const float h = s * step;
            // The four stages are unit directions, so speed does not change the step length. Stage
            // points outside the triangle use its linear field extended. If a later stage meets a
            // calm, the step falls back to k1 alone.
            float k1[2] = {U / speed, V / speed};
            float k2[2];
            float k3[2];
            float k4[2];
            float du = k1[0];
            float dv = k1[1];
            const float at2[2] = {p2[0] + 0.5f * h * k1[0], p2[1] + 0.5f * h * k1[1]};
            if (direction(at2, k2)) {
                const float at3[2] = {p2[0] + 0.5f * h * k2[0], p2[1] + 0.5f * h * k2[1]};
                if (direction(at3, k3)) {
                    const float at4[2] = {p2[0] + h * k3[0], p2[1] + h * k3[1]};
                    if (direction(at4, k4)) {
                        du = (k1[0] + 2.0f * k2[0] + 2.0f * k3[0] + k4[0]) / 6.0f;
                        dv = (k1[1] + 2.0f * k2[1] + 2.0f * k3[1] + k4[1]) / 6.0f;
                    }
                }
            }
            Coordinate(P, u_) += s * step * du;
            Coordinate(P, v_) += s * step * dv;
            // u and v must be moved first, because the third coordinate is solved from them to
            // keep the point in this triangle's plane.
            Coordinate(P, w_) = SolvePlaneCoordinate(A, B, C, P);
            // After a step the line may go back into the triangle it came from.
            previous = -1;
            if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z))
                break;
            // Keeps a closed circulation from being traced without end.
            if (n > triangleCount_)
                break;
            const float e = Distance(P, Q);
            // Stops a line that folds back: after two steps of length 1, P must be more than 1
            // away from R, so a turn of 120 degrees or more ends it. On the first step R equals Q,
            // and just a step that does not move stops here.
            if (2.0f * Distance(P, R) <= e + previousStep)
                break;
            if (options_.quality == 1 || k > kFreeSteps) {
                // Before its first point is stored the line does not exist yet, and LineCount() is
                // the index it will get.
                const int32_t lineIndex =
                    n > 0 ? store_.LineCount() - 1 : store_.LineCount();
                if (store_.IsTooClose(P, e != 0.0f ? &Q : nullptr, separation, t, lineIndex, n,
                                      10 - n))
                    break;
            }
            if (options_.quality != 1)
                ++k;
            if (n == 0) {
                store_.StartLine(t);
                store_.AddPoint(seed, t);
                n = 1;
            }
            // The point is recorded under the triangle the step started in, although P may already
            // lie beyond its edge; the next pass finds that out.
            store_.AddPoint(P, t);
            // Build passes over a triangle whose flag is cleared, so no later line is seeded here.
            seedFlag_[static_cast<size_t>(t)] = 0;
            ++n;
            R = Q;
            Q = P;
            previousStep = e;
            // If the triangle already holds an arrowhead, the countdown stays at or below zero and
            // the arrowhead waits for a triangle without one.
            if (countdown <= 0.0f && arrowCount_[static_cast<size_t>(t)] == 0) {
                arrows_.push_back(MakeStreamArrow(normal_, R, Q, s, unit_));
                ++arrowCount_[static_cast<size_t>(t)];
                countdown = kArrowSpacing * unit_;
            }
            countdown -= step;
            continue;
        }
        // Outside: walk across the edge opposite the first negative weight.
        int32_t next = -1;
        if (wA < 0.0f)
            next = triangle.neighbour[2]; // across B-C
        else if (wB < 0.0f)
            next = triangle.neighbour[1]; // across C-A
        else if (wC < 0.0f)
            next = triangle.neighbour[0]; // across A-B
        else
            break;
        // Going back at once would send the search to and fro between two triangles that each
        // place P beyond their common edge.
        if (next < 0 || next == previous)
            break;
        previous = t;
        t = next;
    }
    // The last arrowhead goes when less than half a spacing of line follows.
    if (countdown > kArrowFirst * unit_ && arrows_.size() >= 2 && arrows_.size() > arrowsBefore)
        arrows_.pop_back();
}

void StreamLineSet_c::Build(const StreamSurface& surface, const StreamOptions& options,
                            double stampSum, const float normal[3], float verticalStretch) {
    // valid_ is set again just at the very end, so after a build cut short by an exception
    // NeedsRebuild asks for a new one.
    valid_ = 0;
    store_.Clear();
    arrows_.clear();
    options_ = options;
    stampSum_ = stampSum;
    verticalStretch_ = verticalStretch;
    unit_ = surface.lengthUnit;
    for (int c = 0; c < 3; ++c)
        normal_[c] = normal[c];
    triangles_ = surface.triangles;
    triangleCount_ = surface.triangleCount;

    const size_t vertices = static_cast<size_t>(surface.vertexCount);
    const size_t triangles = static_cast<size_t>(surface.triangleCount);
    stretched_.assign(surface.positions, surface.positions + 3 * vertices);
    for (size_t i = 0; i < vertices; ++i)
        stretched_[3 * i + 2] *= verticalStretch_;
    U_.assign(vertices, 0.0f);
    V_.assign(vertices, 0.0f);
    badVertex_.assign(vertices, 0);
    step_.assign(triangles, 0.0f);
    seedFlag_.assign(triangles, 0);
    arrowCount_.assign(triangles, 0);

    if (surface.axis == SlicePlaneTurned) {
        ProjectVelocityPlane(surface);
    } else {
        // u, v: the in-plane axes in order; w: the normal axis.
        w_ = surface.axis;
        u_ = surface.axis == 0 ? 1 : 0;
        v_ = surface.axis == 2 ? 1 : 2;
        ProjectVelocityAxis(surface);
    }

    // A density of 500 gives f = 0.5, so seeds keep 2 * 10 * 0.5 = 10 units apart from lines and
    // traced points 7. Density 0 gives f = 3, hence 60 and 42 units. Density 1000 gives 0, which
    // leaves just the full-triangle test.
    const float f = DensityCurve((1000.0f - options_.density) * 0.001f);
    seedSeparation_ = 2.0f * kSeedSpacing * f * unit_;
    traceSeparation_ = 2.0f * kTraceSpacing * f * unit_;

    // One seed candidate in each group of four triangles: 2, 6, 10, ...
    int counter = 2;
    for (size_t t = 0; t < triangles; ++t) {
        if (counter > 0) {
            --counter;
        } else {
            seedFlag_[t] = 1;
            counter = 3;
        }
    }
    ComputeStepLengths();
    // The spacing test compares positions with heights stretched as the
    // lines' own points are.
    store_.BeginBuild(triangles_, triangleCount_, stretched_.data(), u_, v_,
                      seedSeparation_ > 0.0f || traceSeparation_ > 0.0f);

    // A destructor does the cleanup, so that it also runs on an exception. The store is closed
    // first, because it holds a pointer into stretched_.
    struct BuildEnd {
        StreamLineSet_c& set;
        ~BuildEnd() {
            set.store_.EndBuild();
            set.triangles_ = nullptr;
            std::vector<float>().swap(set.stretched_);
            std::vector<float>().swap(set.U_);
            std::vector<float>().swap(set.V_);
            std::vector<uint8_t>().swap(set.badVertex_);
            std::vector<float>().swap(set.step_);
            std::vector<int16_t>().swap(set.seedFlag_);
            std::vector<uint8_t>().swap(set.arrowCount_);
        }
    } end{*this};

    for (size_t j = 0; j < triangles; ++j) {
        if (!seedFlag_[j])
            continue;
        SigHold hold;
        const SGLTriangle& triangle = triangles_[j];
        const SGLPoint3 A = Position(triangle.vertex[0]);
        const SGLPoint3 B = Position(triangle.vertex[1]);
        const SGLPoint3 C = Position(triangle.vertex[2]);
        const SGLPoint3 seed = {(A.x + B.x + C.x) * 0.333333333f,
                                (A.y + B.y + C.y) * 0.333333333f,
                                (A.z + B.z + C.z) * 0.333333333f};
        const int32_t t = static_cast<int32_t>(j);
        // LineCount() is the index of no stored line and skip is 0, so a seed is measured against
        // the earlier lines without exemptions.
        if (!store_.IsTooClose(seed, nullptr, seedSeparation_, t, store_.LineCount(), 0, 0)) {
            // The two calls must follow each other directly, because the exemption near the shared
            // seed applies to the line stored just before.
            Trace(seed, t, +1, traceSeparation_);
            Trace(seed, t, -1, traceSeparation_);
        }
        SigRelease(hold);
    }
    valid_ = 1;
}

void StreamLineSet_c::Render(const float normal[3], int colour) const {
    // The stored heights already carry the vertical stretch, so the one in SGL is set to 0 while
    // drawing and put back afterwards. Lines and arrowheads get the same offset and so stay
    // together.
    const int stretch = SGLGetZStretch();
    SGLSetZStretch(0);
    const SGLPoint3 offset = LiftTowardsViewer(normal);
    SGLSetColor(colour);
    store_.Draw(&offset);
    for (const StreamArrow_t& arrow : arrows_) {
        const SGLPoint3 points[3] = {arrow.left, arrow.tip, arrow.right};
        SGLPolyline(points, 3, &offset);
    }
    SGLSetZStretch(stretch);
}
