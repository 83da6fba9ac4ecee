/*
 * Lays the line segments of a map onto a triangulated surface, so that they take their heights
 * from it. For each segment it finds the triangle under a first point by walking from neighbour to
 * neighbour, then follows the line from triangle to triangle, adding a point at every edge crossed
 * and at every map point reached. A line that leaves the surface ends there, and a later map point
 * may begin another. The slice version acquires the slice's points and triangles, runs the same
 * walk with a sink that fills the store, and releases them afterwards.
 */
#include "server/map_object.h"

#include "server/data_grid.h"
#include "server/draped_lines.h"
#include "server/slice.h"

#include "picture/geometry.h"

#include <algorithm>
#include <cmath>

// ---- Draping ------------------------------------------------------------------------------

namespace {

struct Triangle {
    int32_t node[3];
    int32_t across[3]; // across A-B, A-C, B-C
};

// Checked access to the surface's triangle table. It keeps a reference, so the surface must
// outlive it. Nodes, Across and Weights expect a valid triangle index; the walk begins at 0 in a
// table that is not empty and moves on only through Across, which keeps to that.
class SurfaceWalk {
public:
    explicit SurfaceWalk(const DrapeSurface& surface) : s_(surface) {}

    bool Valid(int32_t t) const { return t >= 0 && t < s_.triangleCount; }

    // The triangle's nodes, or false when the table names a node it lacks.
    bool Nodes(int32_t t, const float* p[3]) const {
        const int32_t* row = s_.triangles + 6 * static_cast<size_t>(t);
        for (int k = 0; k < 3; ++k) {
            if (row[k] < 0 || row[k] >= s_.nodeCount)
                return false;
            p[k] = s_.nodes + 3 * static_cast<size_t>(row[k]);
        }
        return true;
    }
    int32_t Across(int32_t t, int edge) const {
        // The neighbours follow the three nodes in a row of six: for triangle 2 and edge 1 this
        // reads entry 12 + 3 + 1 = 16. A border and an index beyond the table both come back as
        // -1.
        const int32_t next =
            s_.triangles[6 * static_cast<size_t>(t) + 3 + static_cast<size_t>(edge)];
        return Valid(next) ? next : -1;
    }

    // Barycentric weights of the point in the triangle; false for a triangle
    // without area or a bad row.
    bool Weights(int32_t t, const float* point, const float* p[3], float w[3], bool& inside) const {
        if (!Nodes(t, p))
            return false;
        // Twice the signed area, in double to lose less to rounding. Nodes (0,0), (4,0), (0,3)
        // give 4 * 3 - 0 * 0 = 12.
        const double area = (static_cast<double>(p[1][0]) - p[0][0]) * (p[2][1] - p[0][1]) -
                            (static_cast<double>(p[2][0]) - p[0][0]) * (p[1][1] - p[0][1]);
        // Written as a negated comparison so that a NaN area is refused along with zero; weights
        // of such a triangle would mean nothing.
        if (!(std::fabs(area) > 0.0) || !std::isfinite(area))
            return false;
        inside = PointInTriangle2D(point, p[0], p[1], p[2], &w[0], &w[1], &w[2]) != 0;
        return std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]);
    }

private:
    const DrapeSurface& s_;
};

// Blends the corners by their weights, for height as well as x and y: corner heights 0, 10 and 20
// with weights 0.5, 0.25 and 0.25 give 7.5.
void Interpolate(const float* p[3], const float w[3], float out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = w[0] * p[0][k] + w[1] * p[1][k] + w[2] * p[2][k];
}

} // namespace

int MapPart_c::Drape(const DrapeSurface& surface, DrapedLineSink& sink) {
    int lines = 0;
    if (surface.nodes == nullptr || surface.triangles == nullptr || surface.triangleCount <= 0 ||
        surface.nodeCount <= 0)
        return 0;
    const SurfaceWalk walk(surface);
    // Each map point may cross at most this many triangles; a walk that goes
    // on longer (a table that leads in circles) loses its trace.
    const int64_t limit = 2 * static_cast<int64_t>(surface.triangleCount) + 2;
    // Kept across segments: the next search starts at the triangle last known to hold a map point,
    // which is often near the new one and shortens the walk.
    int32_t lastGood = 0;
    for (const Segment& segment : segments_) {
        const size_t count = segment.points.size() / 3;
        size_t first = 0;
        // Skips leading points outside the surface's extent, which no triangle can hold. When all
        // are outside, first reaches count and the segment makes no line.
        while (first < count) {
            const float x = segment.points[3 * first];
            const float y = segment.points[3 * first + 1];
            if (x >= surface.xmin && x <= surface.xmax && y >= surface.ymin && y <= surface.ymax)
                break;
            ++first;
        }
        bool tracing = false;
        int32_t triangle = 0;
        float current[3] = {0.0f, 0.0f, 0.0f};
        for (size_t i = first; i < count; ++i) {
            // The map's own height is dropped here; the draped height comes from the surface
            // alone.
            const float point[3] = {segment.points[3 * i], segment.points[3 * i + 1], 0.0f};
            const float* p[3];
            float w[3];
            bool inside = false;
            // No line is open, so the point has to be located first. If the walk fails, the point
            // is dropped and the next one tries again from lastGood.
            if (!tracing) {
                triangle = lastGood;
                bool found = false;
                for (int64_t steps = 0; steps < limit; ++steps) {
                    if (!walk.Weights(triangle, point, p, w, inside))
                        break;
                    if (inside) {
                        found = true;
                        break;
                    }
                    // A negative weight means the point lies beyond the edge opposite that corner.
                    // The walk crosses the edge of the most negative weight, or of an earlier one
                    // within a tenth of it. Weights 1.5, -0.2, -0.3 give t = -0.27, so C's weight
                    // is chosen and the step goes across A-B.
                    const float t = 0.9f * std::min({w[0], w[1], w[2]});
                    int edge = -1;
                    if (w[0] < 0 && w[0] < t)
                        edge = 2; // opposite A: across B-C
                    else if (w[1] < 0 && w[1] < t)
                        edge = 1; // opposite B: across A-C
                    else if (w[2] < 0 && w[2] < t)
                        edge = 0; // opposite C: across A-B
                    // With no edge chosen or no neighbour behind it, the search gives up on this
                    // point.
                    const int32_t next = edge < 0 ? -1 : walk.Across(triangle, edge);
                    if (next < 0)
                        break;
                    triangle = next;
                }
                if (found) {
                    lastGood = triangle;
                    Interpolate(p, w, current);
                    sink.StartLine(segment.kind);
                    sink.AddPoint(current);
                    ++lines;
                    tracing = true;
                }
                continue;
            }
            // Tracing: follow the line from the current surface point through
            // the triangles it crosses to the new point.
            for (int64_t steps = 0;; ++steps) {
                // The trace ends without retrying this point; the next map point is searched for
                // afresh and would begin a new line.
                if (steps >= limit || !walk.Weights(triangle, point, p, w, inside)) {
                    tracing = false;
                    break;
                }
                if (inside) {
                    Interpolate(p, w, current);
                    sink.AddPoint(current);
                    lastGood = triangle;
                    break;
                }
                // Edge opposite each negative weight: A -> B-C, B -> A-C, C -> A-B;
                // the edge's second node is C, C and B.
                struct Crossing {
                    int edge;
                    int first, second;
                    float at[2];
                    float distance;
                    bool valid;
                } crossings[3] = {{2, 1, 2, {0, 0}, 0, false},
                                  {1, 0, 2, {0, 0}, 0, false},
                                  {0, 0, 1, {0, 0}, 0, false}};
                for (int k = 0; k < 3; ++k) {
                    if (!(w[k] < 0.0f))
                        continue;
                    Crossing& c = crossings[k];
                    // Where the line from the current point to the map point meets this edge's
                    // line. An intersection that does not exist or is not finite leaves the
                    // crossing invalid.
                    LineIntersect2D(c.at, current, point, p[c.first], p[c.second]);
                    c.distance = std::hypot(c.at[0] - current[0], c.at[1] - current[1]);
                    c.valid = std::isfinite(c.at[0]) && std::isfinite(c.at[1]) &&
                              std::isfinite(c.distance) && c.at[0] != kNoIntersection;
                }
                const Crossing* chosen = nullptr;
                const bool a = w[0] < 0.0f, b = w[1] < 0.0f, cw = w[2] < 0.0f;
                // Two negative weights mean the line meets both edge lines on its way. The current
                // point lies in this triangle, so the nearer meeting is the edge by which the line
                // really leaves it.
                if (a && b)
                    chosen = crossings[0].distance < crossings[1].distance ? &crossings[0]
                                                                           : &crossings[1];
                else if (a && cw)
                    chosen = crossings[0].distance < crossings[2].distance ? &crossings[0]
                                                                           : &crossings[2];
                else if (b && cw)
                    chosen = crossings[1].distance < crossings[2].distance ? &crossings[1]
                                                                           : &crossings[2];
                else if (a)
                    chosen = &crossings[0];
                else if (b)
                    chosen = &crossings[1];
                else if (cw)
                    chosen = &crossings[2];
                if (chosen == nullptr || !chosen->valid) {
                    tracing = false;
                    break;
                }
                const float* n1 = p[chosen->first];
                const float* n2 = p[chosen->second];
                const float edgeLength = std::hypot(n1[0] - n2[0], n1[1] - n2[1]);
                const float fromSecond = std::hypot(chosen->at[0] - n2[0], chosen->at[1] - n2[1]);
                // The share of the way from the second node to the first, used to interpolate the
                // height along the edge. A crossing 1 from n2 on an edge of length 4 gives f =
                // 0.25; with heights 2 at n2 and 10 at n1 the result is 4. An edge without length
                // takes n2's height.
                const float f = edgeLength > 0.0f ? fromSecond / edgeLength : 0.0f;
                current[0] = chosen->at[0];
                current[1] = chosen->at[1];
                current[2] = n2[2] + f * (n1[2] - n2[2]);
                // Added before the neighbour is looked up, so a line that runs off the surface
                // still reaches its border.
                sink.AddPoint(current);
                const int32_t next = walk.Across(triangle, chosen->edge);
                if (next < 0) {
                    tracing = false;
                    break;
                }
                triangle = next;
            }
        }
    }
    return lines;
}

int MapObject_c::DrapeOnto(const DrapeSurface& surface, DrapedLineSink& sink) {
    int result = 0;
    // Stops at the first null entry; parts behind a gap are not draped.
    for (int i = 0; i < parts_.Count() && parts_[i] != nullptr; ++i)
        result = parts_[i]->Drape(surface, sink);
    return result;
}

namespace {

// The draped lines go into the projection operator's store.
class StoreSink : public DrapedLineSink {
public:
    explicit StoreSink(DrapedLineStore_c& store) : store_(store) {}
    void StartLine(int32_t colour) override { store_.StartLine(colour); }
    void AddPoint(const float point[3]) override { store_.AddPoint(point); }

private:
    DrapedLineStore_c& store_;
};

} // namespace

static_assert(sizeof(SliceTriangle_t) == 6 * sizeof(int32_t),
              "a slice triangle is three nodes and three neighbours");

int MapObject_c::Drape(Slice_c* slice, DataGrid* grid, DrapedLineStore_c& store) {
    // Without a grid the slice's own data set supplies the key and the counts.
    const int32_t dataSetId = grid != nullptr ? grid->GetId() : slice->GetDataSetId();
    const int key = slice->DataSetIndex(dataSetId);
    // Gives the slice's arrays back on every way out, including an exception during draping. The
    // flags are set only after each acquire returns, so nothing is released that was not acquired.
    struct Release {
        Slice_c* slice;
        int key;
        bool points = false, triangles = false;
        ~Release() {
            if (triangles)
                slice->ReleaseTriangles(key, 0);
            if (points)
                slice->ReleaseXYZ(key, 0);
        }
    } release{slice, key};
    DrapeSurface surface;
    surface.nodes = slice->AcquireXYZ(key, 0);
    release.points = true;
    surface.triangles = reinterpret_cast<const int32_t*>(slice->AcquireTriangles(key, 0));
    release.triangles = true;
    surface.nodeCount = slice->AllPointCount(dataSetId, 0);
    surface.triangleCount = slice->TriangleCount(dataSetId, 0);
    // The maximum comes before the minimum in each pair of arguments.
    slice->OutlineRange(&surface.xmax, &surface.xmin, &surface.ymax, &surface.ymin);
    StoreSink sink(store);
    return DrapeOnto(surface, sink);
}
