#pragma once

// Contour lines of one level through a triangle mesh, joined by the mesh's
// own edge adjacency. The triangles a level crosses are taken in ascending
// order, as the segment-by-segment joining of a polyline set takes them; a
// crossing point is computed once per edge, from its lower-numbered vertex,
// and the triangle on the other side of the edge finds it there instead of
// looking for an equal end point. The lines are decided first (which
// segments, which end first, in which order) and written once, whole, into
// the level's set. Main thread only.

#include "server/polylines.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class SigHold;

// The mesh the lines are traced through: a position and a value per vertex,
// and triangle records of six words: three vertex indices, then the
// triangles across the edges 0-1, 2-0 and 1-2 (negative on the border).
struct ContourMesh {
    const Point3D* positions = nullptr;
    const float* values = nullptr;
    const int32_t* triangles = nullptr;
    int32_t count = 0;
    // Factor of every z before crossings and normals are computed.
    float stretch = 1.0f;
};

class ContourLineTracer {
public:
    // The lines' points are kept in `arena`; `most` is the most triangles
    // any one level will cross, so that room for them is taken once.
    ContourLineTracer(const ContourMesh& mesh, PointArena& arena, size_t most = 0);

    // Traces `level` through the triangles listed in `crossed` (ascending,
    // each with values on both sides of the level) and appends the joined
    // lines to `set`. The hold is released now and then so that a waiting
    // command can interrupt.
    void Trace(float level, const int32_t* crossed, size_t count, PolylineSet_c& set,
               SigHold& hold);

private:
    // One segment: its two ends (F and S in the tracer's order), the normal
    // of its triangle, the segment end each of its ends is joined to (2 x
    // segment + end, -1 none), and whether both ends lie at the vertex on the
    // level.
    struct Segment {
        Point3D end[2];
        Point3D normal;
        int32_t link[2];
        // Per end: the triangle across its side, and the side.
        int32_t across[2];
        int8_t side[2];
        bool atVertex;
    };
    // A line while segments are joined: its first and last segment ends,
    // the number of its segments that add a point, and whether it still
    // stands on its own.
    struct Line {
        int32_t first;
        int32_t last;
        int32_t segments;
        bool alive;
    };
    // The end (2 x segment + end) of the segment of the earlier triangle u
    // that waits on the edge a-b for triangle t: u crosses the level and
    // names t across that edge. -1 when there is none.
    int32_t WaitingEnd(int32_t u, int32_t t, int32_t a, int32_t b) const;
    // Whether the level crosses triangle u, and its place in the level's list.
    bool Listed(int32_t u) const;
    size_t Position(int32_t u) const;
    Point3D Crossing(int32_t a, int32_t b, float level) const;
    Point3D Normal(const int32_t* vertex) const;
    // Puts line `from` after line `to`, joined by a segment that adds
    // `joining` points.
    void Join(int32_t to, int32_t from, int32_t joining);
    // Writes every line that stands on its own into the set, in the order
    // the lines were begun.
    void Write(PolylineSet_c& set);

    ContourMesh mesh_;
    PointArena& arena_;
    // One bit per triangle: listed for the level being traced; and for each
    // word of bits the number of listed triangles before it.
    std::vector<uint64_t> listed_;
    std::vector<uint32_t> listedBefore_;
    std::unique_ptr<Segment[]> segments_;
    // Per segment end: the line it ends, while it is an end.
    std::unique_ptr<int32_t[]> lineOf_;
    // Entries the two blocks have room for, and the level's segments.
    size_t room_ = 0;
    size_t count_ = 0;
    std::vector<Line> lines_;
    // A line being written: the segment end reached, the line's last end,
    // where its next point and normal go, and the end of its points.
    struct Walk {
        int32_t end = 0;
        int32_t last = 0;
        int32_t steps = 0;
        Point3D* points = nullptr;
        Point3D* normals = nullptr;
        const Point3D* full = nullptr;
    };
};
