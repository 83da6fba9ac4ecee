#pragma once

// Reference lines: the lines along which the x, the y or the z coordinate of
// a surface takes chosen values (meridians, parallels, height lines), traced
// like contours of the coordinate over the surface's triangles. These are
// the parts that depend on nothing but the surface's vertices and the
// current coordinate system. Main thread only.

#include "server/array_cache.h"
#include "server/contour_list.h"
#include "server/operators.h"

#include <array>
#include <vector>

// The range a reference-line operator tells for each coordinate before it has computed one: from
// minus this value up to it.
inline constexpr float kReferenceRangeAtStart = 1.7014117e37f;

class Coord_c;
class DataGrid;
class Slice_c;

// The coordinates whose lines a surface in a plane (a SlicePlane) shows, in drawing order:
// planes of constant x or y show z; planes of constant z show y and then x; a turned plane with
// normal (a, b, c) shows the two coordinates other than that of the normal's largest component in
// magnitude, which is the one that changes least over the plane.
std::vector<int> ReferenceLineAxes(int sliceKind, float a, float b, float c);

// The value of coordinate `axis` (0 x, 1 y, 2 z) at each vertex (display
// positions, three floats each), in data coordinates (degrees for x and y of
// a geographic system): NaN outside the box {xmax, xmin, ymax, ymin, zmax,
// zmin} (display coordinates). Longitudes of a range that crosses the 180
// degree meridian are kept in one piece (negative ones take 360 more).
// maximum and minimum receive the range of the values (the empty range when
// no vertex has one).
std::vector<float> ReferenceValues(const float* positions, int count, int axis,
                                   const std::array<float, 6>& box, const Coord_c& coord,
                                   bool geographic, float& maximum, float& minimum);

// The reference-line operator of a slice: per coordinate that changes over
// the slice, the lines of chosen values of that coordinate, traced like
// contours and kept per frame in a purgeable cache. Its option record is
// three contour records back to back (x, y, z); a record left unset gets
// levels at about five intervals over the coordinate's range on the slice.
// It shows no variable.
class RefLines_c : public PlotOperator_c {
public:
    explicit RefLines_c(Slice_c* slice, const char* name = "Plot RefLines");
    ~RefLines_c() override;

    // Draws in pass 1 only (and builds there in any mode).
    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void SetOptions(const OperatorOptionWords& words) override;
    // Back-message 21: the coordinates' ranges over the slice, the current
    // coordinate system's unit names, which axes apply to the slice's kind
    // and the three records.
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    const ContourOptions& Options(int axis) const { return options_[static_cast<size_t>(axis)]; }
    // The coordinate's range at the last computation.
    float Maximum(int axis) const { return maximum_[static_cast<size_t>(axis)]; }
    float Minimum(int axis) const { return minimum_[static_cast<size_t>(axis)]; }

private:
    // The values of coordinate `axis` at the slice's count vertices; stores
    // their range. The grid is the slice's data set (null when it is gone).
    // ErrCoord_NullCur without a current coordinate system.
    std::vector<float> AxisValues(DataGrid* grid, const float* xyz, int count, int axis);

    Slice_c* slice_;
    ArrayCache_c cache_{64};
    std::array<ContourOptions, 3> options_;
    std::array<float, 3> maximum_{kReferenceRangeAtStart, kReferenceRangeAtStart,
                                  kReferenceRangeAtStart};
    std::array<float, 3> minimum_{-kReferenceRangeAtStart, -kReferenceRangeAtStart,
                                  -kReferenceRangeAtStart};
};

// Makes the reference-line operator of a slice under a name; named in the
// table of operator kinds.
Operator_c* MakeRefLines(DataObject_c* object, const char* name);
