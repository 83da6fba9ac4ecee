#pragma once

// Contour lists: everything the contour operator draws for one surface, one
// variable and one frame. Build traces the levels through a triangle mesh
// with a value at every vertex, joins the crossings into polylines, fills the
// bands between levels and places value labels along straight stretches;
// Draw draws the result. A list lives in a purgeable memory handle and is
// rebuilt only when IsOutOfDate says its inputs changed. Main thread only.

#include "server/memory_handles.h"
#include "server/polylines.h"

#include "link/operator_options.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

class ColorScale_c;

// The contour option record (ContourOptions, link/operator_options.h) is the operator's, and
// its configuration blocks hold it too; a list holds at most kMaxContourLevels levels.

// What the tracer needs of the surface beyond its triangles: its plane (a SlicePlane:
// perpendicular to x, y or z, or turned), the positions of its grid nodes (0, 0), (1, 0) and (0, 1)
// for an arbitrary plane, and its extent {max, min of the first coordinate, max, min of the
// second}.
struct ContourSurface {
    int axis = SlicePlaneXY;
    Point3D node00{0, 0, 0};
    Point3D node10{1, 0, 0};
    Point3D node01{0, 1, 0};
    float extent[4] = {1.0f, 0.0f, 1.0f, 0.0f};
};

// The axis (0 x, 1 y, 2 z) of the largest absolute coordinate difference of
// two points, `excluded` (or -1 for none) left out; ties go to x, then y.
int DominantAxis(const Point3D& p, const Point3D& q, int excluded = -1);
// The angle at b between a and c (radians); 0 when b meets a or c.
float AngleAt(const Point3D& a, const Point3D& b, const Point3D& c);

// Default levels for a variable's range: about n levels at a rounded
// interval. A range that is not finite gives the unset record back.
ContourOptions DefaultContourLevels(float maximum, float minimum, int n = 15);
// The rounded step (1, 2, 2.5, 5 or 10 times a power of ten) near step,
// with e = floor(log10 |step|).
double NiceStep(double step, int e);

class ContourList_c;
class ContourLevel_c;

// The values a band of whole triangles takes, ends included.
struct ContourBand {
    float low;
    float high;
};

// The crossing of a level with one triangle, remembered while bands are
// filled for the next level that crosses the same triangle.
struct ContourSegment {
    Point3D first{0, 0, 0};
    Point3D second{0, 0, 0};
    int kase = -1;
    int32_t triangle = -1;
};

// A placed label: centre, in-plane angle, tilt of the surface normal from z
// and the azimuth of the tilt axis, and the level it belongs to.
struct ContourLabel_t {
    float x = 0, y = 0, z = 0;
    float angle = 0;
    float tilt = 0;
    float azimuth = 0;
    const ContourLevel_c* level = nullptr;
};

ContourLabel_t MakeContourLabel(const Point3D& normal, const Point3D& a, const Point3D& b);

class ContourLevel_c : public PolylineSet_c {
public:
    ContourLevel_c(float value, ContourList_c* owner);

    // Where the level crosses the edge A-B with values qA and qB, or kNoPoint.
    Point3D EdgeCrossing(const Point3D& a, const Point3D& b, float qA, float qB) const;
    // Room for `triangles` band pieces from `arena`, so that appending them
    // moves nothing; only before the first piece.
    void ReserveFill(size_t triangles, PointArena& arena);
    // Appends one band piece; gives back the corners the level holds.
    int AppendFillTriangle(const Point3D& p, const Point3D& q, const Point3D& r);
    // Appends the part of a triangle in the band: a convex polygon of
    // `count` corners (3 to 5), which stands for the fan of triangles
    // (c0, ck, ck+1) around its first corner.
    void AppendFillFan(const Point3D* corners, int count);
    void DrawFill(const Point3D* positions, const int32_t* triangles, const Point3D& offset) const;
    void PlaceLabels(float width, const ContourLevel_c* previous, const ContourLevel_c* next,
                     int axisA, int axisB);
    int LabelCollides(const Point3D& a, const Point3D& b, const ContourLevel_c* previous,
                      const ContourLevel_c* next, int axisA, int axisB, float labelRadius,
                      float lineRadius) const;

    float Value() const { return value_; }
    const char* Label() const { return label_; }
    const std::vector<int32_t>& WholeTriangles() const { return whole_; }
    // The band pieces: three corners each, made from the fans in order.
    std::vector<Point3D> FillTriangles() const;
    // Calls visit(a, b, c) for every band piece, in order.
    template <class F> void ForEachFillTriangle(F&& visit) const {
        const Point3D* corner = fill_;
        for (const uint8_t count : fans_) {
            for (int k = 1; k + 1 < count; ++k)
                visit(corner[0], corner[k], corner[k + 1]);
            corner += count;
        }
    }
    void AddWholeTriangle(int32_t t) { whole_.push_back(t); }
    // Room for `triangles` whole triangles, before the first.
    void ReserveWhole(size_t triangles) { whole_.reserve(triangles); }

private:
    float value_;
    char label_[32] = {};
    ContourList_c* owner_;
    std::vector<int32_t> whole_;
    // The fans' corners: in room the list set aside, or in ownFill_.
    Point3D* fill_ = nullptr;
    size_t fillCount_ = 0;
    size_t fillRoom_ = 0;
    std::vector<Point3D> ownFill_;
    // The corners of each fan.
    std::vector<uint8_t> fans_;
};

class ContourList_c : public MLObject_c {
public:
    ContourList_c();
    ~ContourList_c() override;

    // Copies the drawing-only words (3, 6, 7) into the stored options, then
    // reports 1 when anything the list was built from differs.
    int IsOutOfDate(const ContourOptions& options, double stamp, float maximum, float minimum,
                    float stretch, int32_t digits);
    // positions: one point per vertex; values: one per vertex; triangles:
    // six int32 per triangle: three vertex indices, then the triangles
    // across the edges 0-1, 2-0 and 1-2 (negative on the border), as slices
    // hand them out. Lines are joined only across edges whose two triangles
    // name each other.
    void Build(const ContourSurface& surface, const Point3D* positions, const float* values,
               const int32_t* triangles, int32_t count, const ContourOptions& options,
               float maximum, float minimum, double stamp);
    void Draw(int lineColourMode, const Point3D& offset, int fillOperators,
              const ColorScale_c* scale, const Point3D* positions, const int32_t* triangles);
    void DrawLabels(float flipAngle, int lineColourMode, const ColorScale_c* scale);
    void Clear();

    int LevelCount() const { return static_cast<int>(levels_.size()); }
    ContourLevel_c* Level(int k) const { return levels_[static_cast<size_t>(k)]; }
    const std::vector<ContourLabel_t>& Labels() const { return labels_; }
    std::vector<ContourLabel_t>& Labels() { return labels_; }
    const ContourOptions& Options() const { return options_; }
    float LabelHeight() const { return labelHeight_; }
    float LabelUnit() const { return labelUnit_; }
    double Stamp() const { return stamp_; }

private:
    void MakeLevels(const ContourOptions& options, float minimum);
    // Deletes the levels and labels; the blocks of points stay.
    void ClearLevels();
    // The band pieces of one triangle that is neither flat nor missing:
    // `crossing` has a bit for each level (in drawing order) that crosses it,
    // `reaching` for each band that may hold it whole.
    void FillTriangle(int32_t t, const int32_t* tri, const Point3D* positions, const float* values,
                      const float* levelValues, const ContourBand* bands, float stretch,
                      ContourSegment& previous, uint64_t crossing, uint64_t reaching);
    void PlaceAllLabels(const ContourSurface& surface, float placeSize);

    // The range and stretch of a list never built: no build gives them (the range is upside
    // down), so that they match none the list is asked about.
    static constexpr float kUnbuiltMaximum = std::numeric_limits<float>::lowest();
    static constexpr float kUnbuiltMinimum = std::numeric_limits<float>::max();
    static constexpr float kUnbuiltStretch = std::numeric_limits<float>::max();
    // The bound an open band is given where it has no level: above the first level, below the
    // last. Far beyond any value a band holds, yet small enough that the band stays finite
    // when it is widened for values on its ends.
    static constexpr float kOpenBandBound = 3.4028235e35f;

    double stamp_ = -1.0;
    ContourOptions options_;
    float maximum_ = kUnbuiltMaximum;
    float minimum_ = kUnbuiltMinimum;
    float stretch_ = kUnbuiltStretch;
    int32_t digits_ = 0;
    float labelHeight_ = 0;
    float labelUnit_ = 0;
    std::vector<ContourLevel_c*> levels_;
    std::vector<ContourLabel_t> labels_;
    // The points and normals of the levels' lines, and their bands' pieces.
    PointArena lineStorage_;
    PointArena fillStorage_;
};
