#pragma once

// Streamlines: evenly spaced lines of a vector field traced over a
// triangulated surface, with arrowheads that show the flow's direction.
//
// StreamLineSet_c holds the traced geometry of one frame: it projects the
// vector onto the surface's two in-plane axes at every vertex, seeds one
// candidate in every fourth triangle, traces each seed both ways by walking
// from triangle to neighbouring triangle, and stops a line where it would come
// closer to another line than the separation that the density asks for.
// StreamLineStore_c keeps the polylines in fixed chunks and, while a set is
// built, a short list per triangle of the line points registered in it, which
// makes the spacing test local. The operator (StreamLines_c, in
// stream_lines_operator.h) keeps one set per frame in a purgeable cache.
// Main thread only.

#include "server/memory_handles.h"

#include "link/operator_options.h"
#include "sgl/sgl.h"

#include <cstdint>
#include <memory>
#include <vector>

class Coord_c;

// The options of the streamline plot are StreamOptions (link/operator_options.h): before
// normalisation, and as a configuration block starts them.
StreamOptions UnsetStreamOptions();
StreamOptions DefaultStreamOptions();
// Fills the unset words for a surface whose in-plane axes are a and b (3 for
// an arbitrary plane): multipliers of in-plane axes become 1.0, those of other
// axes stay unset; quality 1 and line width 0 where unset.
void NormalizeStreamOptions(int a, int b, StreamOptions& options);

// An arrowhead: left wing, tip, right wing.
struct StreamArrow_t {
    SGLPoint3 left;
    SGLPoint3 tip;
    SGLPoint3 right;
};

// What a set is built from: the surface's triangles with their neighbours,
// its vertex positions (heights not yet stretched), the vector's component
// values per vertex (null for a component the data set lacks) and the
// surface's orientation.
struct StreamSurface {
    const SGLTriangle* triangles = nullptr;
    int32_t triangleCount = 0;
    const float* positions = nullptr;
    int32_t vertexCount = 0;
    const float* components[3] = {nullptr, nullptr, nullptr};
    // The slice's plane (a SlicePlane): by the axis the surface is perpendicular to, or turned.
    int32_t axis = SlicePlaneXY;
    // An arbitrary plane's lattice vertices (0, 0), (1, 0) and (0, 1).
    int32_t cornerVertices[3] = {0, 0, 0};
    // The length unit: 1/1202 of the diagonal of the data set's x-y bounds within the graphics
    // cube (StreamLengthUnit).
    float lengthUnit = 0.0f;
    // Turns horizontal vectors into display directions; may be null.
    const Coord_c* coord = nullptr;
};

// The length unit of a data set's x-y bounds (display units): 1/1202 of the diagonal of the
// part of them that lies in the graphics cube, where the lines are drawn and measured.
float StreamLengthUnit(float xmax, float xmin, float ymax, float ymin);

// The polylines of a set and, while it is built, the per-triangle lists of
// registered points.
class StreamLineStore_c {
public:
    static constexpr int kChunkPoints = 1024;
    static constexpr int kTriangleEntries = 25;

    struct Line {
        SGLPoint3* first = nullptr;
        int32_t count = 0;
        int32_t visible = 1;
        int32_t seedTriangle = -1;
    };

    // Prepares the occupancy lists and visit stamps of a surface; the
    // store reads the surface's triangles and the stretched positions given.
    // Without keepEntries only the count of each list is kept (enough when
    // every separation is 0).
    void BeginBuild(const SGLTriangle* triangles, int32_t triangleCount, const float* positions,
                    int u, int v, bool keepEntries = true);
    // Frees the occupancy lists and stamps.
    void EndBuild();
    // Frees every chunk and line.
    void Clear();

    // A new line whose points follow in the current chunk (a new chunk when
    // ten slots or fewer remain); returns the number of lines.
    int StartLine(int32_t seedTriangle);
    // Appends a point to the last line and registers it in the triangle. A
    // full chunk continues the line in a new record and chunk that repeats
    // the last point, so the polyline has no gap.
    void AddPoint(const SGLPoint3& p, int32_t triangle);
    // Whether P lies closer than d to a registered line segment near
    // triangle t (or t lists its full 25 points). Points of line L within
    // ten points of n, and the first skip points of line L - 1, are left
    // out. With Q given, a segment that separates P from Q counts as touching.
    bool IsTooClose(const SGLPoint3& P, const SGLPoint3* Q, float d, int32_t t, int32_t L,
                    int32_t n, int32_t skip);
    // Every visible line as one polyline shifted by the offset.
    void Draw(const SGLPoint3* offset) const;

    int LineCount() const { return static_cast<int>(lines_.size()); }
    const Line& LineAt(int index) const { return lines_[static_cast<size_t>(index)]; }
    int ChunkCount() const { return static_cast<int>(chunks_.size()); }
    // Entries registered in a triangle (during a build).
    int EntryCount(int32_t triangle) const;

private:
    // A registered point: line index and point index within the line (32
    // bits each, so that any number of lines can be told apart), and the
    // next entry of the same triangle. The entries of all triangles share
    // one pool, so that memory follows the points actually registered.
    struct Entry {
        int32_t line;
        int32_t point;
        int32_t next;
    };
    float MinDistanceInTriangle(const float P[2], const float* Q, int32_t t, float d2, int32_t L,
                                int32_t n, int32_t skip) const;

    std::vector<std::unique_ptr<SGLPoint3[]>> chunks_;
    int32_t used_ = 0;
    std::vector<Line> lines_;
    std::vector<Entry> entries_;
    std::vector<int32_t> heads_;
    std::vector<int32_t> tails_;
    std::vector<uint8_t> entryCounts_;
    bool keepEntries_ = true;
    std::vector<int32_t> stamps_;
    int32_t stamp_ = 0;
    std::vector<int32_t> queue_;
    const SGLTriangle* triangles_ = nullptr;
    const float* positions_ = nullptr;
    int u_ = 0;
    int v_ = 1;
};

// The traced geometry of one frame.
class StreamLineSet_c : public MLObject_c {
public:
    StreamLineSet_c() = default;
    ~StreamLineSet_c() override = default;

    // Whether the set must be traced again for these options and data
    // stamps (the line width alone never asks for it).
    bool NeedsRebuild(const StreamOptions& options, double stampSum, float verticalStretch);
    // Traces the set. The surface is read only during the call. A pending
    // command may interrupt between seeds; the set then stays invalid.
    void Build(const StreamSurface& surface, const StreamOptions& options, double stampSum,
               const float normal[3], float verticalStretch);
    // Draws the lines and arrowheads in the colour, lifted off the surface
    // towards the viewer along the normal.
    void Render(const float normal[3], int colour) const;

    int IsValid() const { return valid_; }
    const StreamLineStore_c& Store() const { return store_; }
    const std::vector<StreamArrow_t>& Arrows() const { return arrows_; }
    float LengthUnit() const { return unit_; }
    // The separations of the last build: between seeds and while tracing.
    float SeedSeparation() const { return seedSeparation_; }
    float TraceSeparation() const { return traceSeparation_; }
    int UAxis() const { return u_; }
    int VAxis() const { return v_; }

private:
    void ProjectVelocityAxis(const StreamSurface& surface);
    void ProjectVelocityPlane(const StreamSurface& surface);
    void ComputeStepLengths();
    void Trace(SGLPoint3 seed, int32_t t, int direction, float separation);
    SGLPoint3 Position(int32_t vertex) const;
    float SolvePlaneCoordinate(const SGLPoint3& A, const SGLPoint3& B, const SGLPoint3& C,
                               const SGLPoint3& P) const;
    bool BadTriangle(int32_t t) const;

    double stampSum_ = 0.0;
    StreamOptions options_{};
    float verticalStretch_ = 1.0f;
    int u_ = 0;
    int v_ = 1;
    int w_ = 2;
    float unit_ = 0.0f;
    float seedSeparation_ = 0.0f;
    float traceSeparation_ = 0.0f;
    int valid_ = 0;
    StreamLineStore_c store_;
    std::vector<StreamArrow_t> arrows_;

    // Work arrays of a build.
    const SGLTriangle* triangles_ = nullptr;
    int32_t triangleCount_ = 0;
    std::vector<float> stretched_; // vertex positions, z stretched
    std::vector<float> U_, V_;
    std::vector<uint8_t> badVertex_;
    std::vector<float> step_;
    std::vector<int16_t> seedFlag_;
    std::vector<uint8_t> arrowCount_;
    float normal_[3] = {0.0f, 0.0f, 1.0f};
};

// The arrowhead at the newer end of a step from R to Q (pointing downstream
// for either direction s of tracing) in the plane with normal N.
StreamArrow_t MakeStreamArrow(const float N[3], const SGLPoint3& R, const SGLPoint3& Q, int s,
                              float unit);
