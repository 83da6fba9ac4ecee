#pragma once

// Reference lines: the lines along which the x, the y or the z coordinate of
// a surface takes chosen values (meridians, parallels, height lines), traced
// like contours of the coordinate over the surface's triangles. These are
// the parts that depend on nothing but the surface's vertices and the
// current coordinate system. Main thread only.

#include <array>
#include <vector>

class Coord_c;

// The coordinates whose lines a surface shows, in drawing order: planes of
// constant x or y (kinds 0 and 1) show z; planes of constant z (kind 2) show
// y and then x; an arbitrary plane (kind 3) with normal (a, b, c) shows the
// two coordinates other than that of the normal's largest component in
// magnitude, which is the one that changes least over the plane.
std::vector<int> ReferenceLineAxes(int sliceKind, float a, float b, float c);

// The value of coordinate `axis` (0 x, 1 y, 2 z) at each vertex (display
// positions, three floats each), in data coordinates (degrees for x and y of
// a geographic system): NaN outside the box {xmax, xmin, ymax, ymin, zmax,
// zmin} (display coordinates). Longitudes of a range that crosses the 180
// degree meridian are kept in one piece (negative ones take 360 more).
// maximum and minimum receive the range of the values (-FLT_MAX and FLT_MAX
// when no vertex has one).
std::vector<float> ReferenceValues(const float* positions, int count, int axis,
                                   const std::array<float, 6>& box, const Coord_c& coord,
                                   bool geographic, float& maximum, float& minimum);
