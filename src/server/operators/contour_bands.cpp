/*
 * Builds and draws the coloured areas between contour levels. FillTriangle cuts one triangle along
 * the levels that cross it, taking them from the highest value down, and hands each piece to the
 * level whose band it lies in; band i reaches from level i up to level i - 1. Each ContourLevel_c
 * keeps its cut pieces as fans of corners in fill_ and its uncut triangles by number in whole_.
 * DrawFill then draws both kinds. Cut pieces are stored with the vertical stretch applied, whole
 * triangles take it when drawn.
 */
#include "server/contour_list.h"

#include "server/server_state.h"
#include "server/view_settings.h"

#include "sgl/sgl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

// ---- Levels -------------------------------------------------------------------------------

ContourLevel_c::ContourLevel_c(float value, ContourList_c* owner)
    : PolylineSet_c(1), value_(value), owner_(owner) {
    // The formatter is held by reference and takes a new value here, so its text is copied into
    // label_ at once instead of being kept as a pointer.
    SignificantDigits_c& digits = ServerNumberFormat();
    digits = value;
    std::snprintf(label_, sizeof label_, "%s", static_cast<const char*>(digits));
}

Point3D ContourLevel_c::EdgeCrossing(const Point3D& a, const Point3D& b, float qA, float qB) const {
    const float d = qA - qB;
    // Values closer than a hundred-thousandth of the larger one count as equal, which keeps the
    // division below from blowing up: 1000 and 1000.005 give no crossing.
    if (std::max(std::fabs(qA), std::fabs(qB)) * 0.00001f > std::fabs(d))
        return kNoPoint;
    // t is 0 at a and 1 at b: values 5 and 3 with level 4 give 1 / 2, the middle of the edge.
    const float t = (qA - value_) / d;
    const Point3D p = a - (a - b) * t;
    // A level that misses the edge puts the point beyond one of its ends, and this test is what
    // turns it away. Comparisons with NaN are false, so a t that is not a number ends as kNoPoint
    // too.
    const auto within = [](float v, float u, float w) {
        return v >= std::min(u, w) && v <= std::max(u, w);
    };
    if (within(p.x, a.x, b.x) && within(p.y, a.y, b.y) && within(p.z, a.z, b.z))
        return p;
    return kNoPoint;
}

// Has to come before the first piece is added, since it does nothing once fill_ holds corners. The
// room belongs to the arena, which must outlive the level's use of it.
void ContourLevel_c::ReserveFill(size_t triangles, PointArena& arena) {
    if (triangles == 0 || fillCount_ > 0)
        return;
    // A fan of n corners holds n - 2 triangles: three corners a triangle is
    // room enough, and there are no more fans than triangles.
    fill_ = arena.Take(3 * triangles);
    fillRoom_ = 3 * triangles;
    fans_.reserve(triangles);
}

// The result is the number of corners stored so far, not of triangles: 6 after two triangles in an
// empty level.
int ContourLevel_c::AppendFillTriangle(const Point3D& p, const Point3D& q, const Point3D& r) {
    const Point3D corners[3] = {p, q, r};
    AppendFillFan(corners, 3);
    return static_cast<int>(fillCount_);
}

void ContourLevel_c::AppendFillFan(const Point3D* corners, int count) {
    const auto n = static_cast<size_t>(count);
    if (fillCount_ + n > fillRoom_) {
        // Beyond the room set aside: the corners move to a block of the
        // level's own, twice as large.
        std::vector<Point3D> grown(std::max<size_t>(2 * fillRoom_ + n, 48));
        // The copy comes before the swap because fill_ may point into ownFill_ itself, whose old
        // block dies with grown. A level without room starts at 48 corners; a full 48 with 5 more
        // to add grows to 101.
        std::copy(fill_, fill_ + fillCount_, grown.begin());
        ownFill_.swap(grown);
        fill_ = ownFill_.data();
        fillRoom_ = ownFill_.size();
    }
    std::copy(corners, corners + n, fill_ + fillCount_);
    fillCount_ += n;
    // The corners lie back to back in fill_, so the fan's size is what tells where the next
    // begins. It is kept in one byte; FillTriangle adds three to five corners at a time.
    fans_.push_back(static_cast<uint8_t>(count));
}

// Gives the cut pieces alone; the triangles in whole_ are mere numbers and need the mesh to become
// corners.
std::vector<Point3D> ContourLevel_c::FillTriangles() const {
    std::vector<Point3D> triangles;
    ForEachFillTriangle([&](const Point3D& a, const Point3D& b, const Point3D& c) {
        triangles.insert(triangles.end(), {a, b, c});
    });
    return triangles;
}

void ContourLevel_c::DrawFill(const Point3D* positions, const int32_t* triangles,
                              const Point3D& offset) const {
    const float stretch = ViewSettings::Current().verticalStretch;
    // A triangle takes six entries in the index list, the first three being its vertices. The
    // positions are unstretched, so the stretch is applied here; it must equal the one given to
    // FillTriangle, or whole triangles and cut pieces no longer meet.
    for (int32_t t : whole_) {
        Point3D corners[3];
        for (int k = 0; k < 3; ++k) {
            Point3D p = positions[triangles[6 * t + k]];
            p.z *= stretch;
            corners[k] = p + offset;
        }
        SGLPolygon(3, corners);
    }
    // These corners were stretched before they were cut, and stretching them again would lift them
    // off the surface.
    ForEachFillTriangle([&](const Point3D& a, const Point3D& b, const Point3D& c) {
        const Point3D corners[3] = {a + offset, b + offset, c + offset};
        SGLPolygon(3, corners);
    });
}

// ---- Band pieces of a triangle ------------------------------------------------------------

void ContourList_c::FillTriangle(int32_t t, const int32_t* tri, const Point3D* positions,
                                 const float* values, const float* levelValues,
                                 const ContourBand* bands, float stretch, ContourSegment& previous,
                                 uint64_t crossing, uint64_t reaching) {
    const int n = static_cast<int>(levels_.size());
    const float q0 = values[tri[0]];
    const float q1 = values[tri[1]];
    const float q2 = values[tri[2]];
    Point3D p0 = positions[tri[0]];
    Point3D p1 = positions[tri[1]];
    Point3D p2 = positions[tri[2]];
    p0.z *= stretch;
    p1.z *= stretch;
    p2.z *= stretch;
    const float qmax = std::max({q0, q1, q2});
    const float qmin = std::min({q0, q1, q2});
    // The bands the triangle lies in whole (its three values within the
    // band's ends), and the bands that get pieces of it: a band that gets
    // pieces does not get the triangle whole as well, which happens when a
    // level runs through a vertex.
    static_assert(kMaxContourLevels <= 64, "one bit per level");
    uint64_t whole = 0;
    uint64_t cut = 0;
    // m &= m - 1 clears the lowest set bit, so the bits are visited from level 0 up: 0b0110 gives
    // 1, then 2.
    for (uint64_t m = reaching; m != 0; m &= m - 1) {
        const int i = std::countr_zero(m);
        if (bands[i].low <= qmin && qmax <= bands[i].high)
            whole |= uint64_t{1} << i;
    }
    {
        // The levels that cross the triangle (qmin < level <= qmax), in
        // drawing order.
        for (uint64_t m = crossing; m != 0; m &= m - 1) {
            const int i = std::countr_zero(m);
            ContourLevel_c* level = levels_[static_cast<size_t>(i)];
            const float l = levelValues[i];
            const bool hasNext = i + 1 < n;
            const float next = hasNext ? levelValues[i + 1] : -kOpenBandBound;
            // Each edge is crossed from its lower vertex index to its higher
            // one, so that the two triangles sharing it find the very same
            // point and their segments join.
            const auto crossing = [&](int32_t ia, int32_t ib, const Point3D& pa, const Point3D& pb,
                                      float qa, float qb) {
                return ia <= ib ? level->EdgeCrossing(pa, pb, qa, qb)
                                : level->EdgeCrossing(pb, pa, qb, qa);
            };
            // With values 5, 3, 1 and level 4, the edges 0-1 and 0-2 are crossed and 1-2 is not.
            // The kase then names the vertex cut off from the other two: 0, 1 or 2.
            const Point3D i01 = crossing(tri[0], tri[1], p0, p1, q0, q1);
            const Point3D i02 = crossing(tri[0], tri[2], p0, p2, q0, q2);
            const Point3D i12 = crossing(tri[1], tri[2], p1, p2, q1, q2);
            const bool has01 = !PointsEqual(i01, kNoPoint);
            const bool has02 = !PointsEqual(i02, kNoPoint);
            const bool has12 = !PointsEqual(i12, kNoPoint);
            Point3D f, s;
            int kase = -1;
            if (has01) {
                // Equal points mean that the level passes through the shared vertex, so another
                // pair of edges has to supply the segment.
                if (has02 && !PointsEqual(i02, i01)) {
                    f = i01, s = i02, kase = 0;
                } else if (has12 && !PointsEqual(i12, i01)) {
                    f = i01, s = i12, kase = 1;
                }
            } else if (has02 && has12 && !PointsEqual(i02, i12)) {
                f = i02, s = i12, kase = 2;
            }
            // A level that just touches the highest vertex finds the same point twice and cuts
            // nothing; previous stays as it was.
            if (kase < 0)
                continue;
            {
                // The part of the triangle in one band: a convex polygon,
                // kept as the fan of triangles around its first corner.
                const auto fan = [&](int target, std::initializer_list<Point3D> corners) {
                    levels_[static_cast<size_t>(target)]->AppendFillFan(
                        corners.begin(), static_cast<int>(corners.size()));
                    cut |= uint64_t{1} << target;
                };
                // A higher level has already cut this triangle, and the strip between the two
                // segments belongs to band i. With values 5, 3, 1 and levels 4 and 2, level 4 cuts
                // off p0 and level 2 cuts off p2, so the strip also holds p1: case 2 * 3 + 0, five
                // corners. When both cut off the same vertex, the strip has four. The corners are
                // listed around the outline, which the fan depends on.
                if (previous.triangle == t) {
                    const Point3D& pf = previous.first;
                    const Point3D& ps = previous.second;
                    switch (kase * 3 + previous.kase) {
                    case 0 * 3 + 2:
                        fan(i, {f, p1, ps, pf, s});
                        break;
                    case 0 * 3 + 1:
                        fan(i, {s, f, pf, ps, p2});
                        break;
                    case 0 * 3 + 0:
                        fan(i, {f, pf, ps, s});
                        break;
                    case 1 * 3 + 2:
                        fan(i, {f, s, ps, pf, p0});
                        break;
                    case 1 * 3 + 1:
                        fan(i, {f, pf, ps, s});
                        break;
                    case 1 * 3 + 0:
                        fan(i, {s, p2, ps, pf, f});
                        break;
                    case 2 * 3 + 2:
                        fan(i, {f, pf, ps, s});
                        break;
                    case 2 * 3 + 1:
                        fan(i, {f, p0, pf, ps, s});
                        break;
                    case 2 * 3 + 0:
                        fan(i, {s, f, ps, pf, p1});
                        break;
                    default:
                        break;
                    }
                } else if (i > 0) {
                    // The first crossing: the part at or above the level lies
                    // in this level's band.
                    switch (kase) {
                    case 0:
                        // Values 1, 5, 3 with level 2 leave p0 alone below, so the upper part is
                        // the four-cornered f, p1, p2, s.
                        if (q0 >= l)
                            fan(i, {f, s, p0});
                        else
                            fan(i, {f, p1, p2, s});
                        break;
                    case 1:
                        if (q1 >= l)
                            fan(i, {f, s, p1});
                        else
                            fan(i, {f, s, p2, p0});
                        break;
                    default:
                        if (q2 >= l)
                            fan(i, {f, s, p2});
                        else
                            fan(i, {f, p0, p1, s});
                        break;
                    }
                }
                // The part below the level goes to the next band when no
                // later level crosses it.
                if (hasNext) {
                    switch (kase) {
                    case 0:
                        // With values 5, 3, 1, level 4 and next level 2, p2 lies below the next
                        // level, so nothing is added here and the strip case fills the gap on the
                        // next turn. Were the next level 0, both p1 and p2 would reach it and the
                        // four-cornered rest would go to band i + 1.
                        if (q0 >= l) {
                            if (q1 >= next && q2 >= next)
                                fan(i + 1, {f, p1, p2, s});
                        } else if (q0 >= next) {
                            fan(i + 1, {f, s, p0});
                        }
                        break;
                    case 1:
                        if (q1 >= l) {
                            if (q0 >= next && q2 >= next)
                                fan(i + 1, {f, s, p2, p0});
                        } else if (q1 >= next) {
                            fan(i + 1, {f, s, p1});
                        }
                        break;
                    default:
                        if (q2 >= l) {
                            if (q0 >= next && q1 >= next)
                                fan(i + 1, {f, p0, p1, s});
                        } else if (q2 >= next) {
                            fan(i + 1, {f, s, p2});
                        }
                        break;
                    }
                }
                // Kept for the next lower level, which recognises it by the triangle number.
                previous = {f, s, kase, t};
            }
        }
    }
    for (uint64_t m = whole & ~cut; m != 0; m &= m - 1)
        levels_[static_cast<size_t>(std::countr_zero(m))]->AddWholeTriangle(t);
}
