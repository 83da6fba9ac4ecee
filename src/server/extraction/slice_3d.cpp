/*
 * Cuts a plane through a three-dimensional grid and serves its coordinates, values, ranges and
 * columns. PlanePosition, which differs by slice class, names the two grid levels around the plane
 * and the ratio between them; PlaneXYZ and PlaneValues then blend those levels into a cached
 * block. Index slices place the plane by level number and coordinate slices by a position in
 * space. Both set position_ in their constructors before the operators are attached, since
 * everything later depends on it. The makers at the end hand TIN meshes to classes of their own.
 */
#include "server/slice_kinds.h"

#include "server/blended_values.h"
#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/frame_list.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/server_errors.h"

#include "ssclib/nanq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The starting values for a range search: any real value replaces them. If no value is found, the
// maximum stays below the minimum.
constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kHighest = std::numeric_limits<float>::max();

float NaN() {
    return NANQ_c::NaN.f;
}

// The grid's point counts along I, J, K at a frame position (-1 as loaded).
void GridCounts(DataGrid* grid, int frame, int32_t counts[3]) {
    counts[0] = grid->GetNX(frame);
    counts[1] = grid->GetNY(frame);
    counts[2] = grid->GetNZ(frame);
}

// The first-axis, second-axis and cut directions of an axis.
void AxisDirections(int axis, int* first, int* second, int* cut) {
    switch (axis) {
    case 0:
        *first = 1;
        *second = 2;
        *cut = 0;
        break;
    case 1:
        *first = 0;
        *second = 2;
        *cut = 1;
        break;
    default:
        *first = 0;
        *second = 1;
        *cut = 2;
        break;
    }
}

// The grid's point count along the first-axis (0), second-axis (1) or cut (2)
// direction of an axis, at the frame position the slices count at.
int32_t CountAlong(DataGrid* grid, int axis, int direction) {
    // In a grid of 10 by 20 by 30 points, axis 1 has the directions 0, 2, 1, so the counts along
    // them are 10, 30 and 20.
    int32_t counts[3];
    GridCounts(grid, SliceCountFrame(grid), counts);
    int directions[3];
    AxisDirections(axis, &directions[0], &directions[1], &directions[2]);
    return counts[directions[direction]];
}

} // namespace

// The slider runs backwards: 500 is the lower end and -500 the upper one, whichever of c0 and c1
// is larger. Between 0 and 200 a step is 0.2, so slider 100 gives 400 steps, or 80.
double CoordPosition(double c0, double c1, double slider) {
    const double hi = std::max(c0, c1);
    const double lo = std::min(c0, c1);
    const double step = (hi - lo) * 0.001;
    double pos = lo + (500.0 - slider) * step;
    if (pos < lo || pos > hi) {
        // A position less than about a step outside is pulled back to the end. With ends 0 and
        // 200, 200.1 becomes 200, while 200.2 is beyond the 0.18 allowed and stays outside, where
        // BracketLevels later refuses it.
        if (hi - 0.9 * step <= pos && pos <= hi + 0.9 * step)
            pos = hi;
        else if (lo - 0.9 * step <= pos && pos <= lo + 0.9 * step)
            pos = lo;
    }
    return pos;
}

// Both ends count as inside, and a and b may run either way: 5 between 10 and 0 gives (5 - 10) /
// (0 - 10) = 0.5. Equal ends give 0 rather than a division by zero. NaN fails the comparisons, so
// it returns 0 with a ratio of -1.
int BracketValue(double value, double a, double b, double* ratio) {
    if ((a <= value && value <= b) || (b <= value && value <= a)) {
        *ratio = b != a ? (value - a) / (b - a) : 0.0;
        return 1;
    }
    *ratio = -1.0;
    return 0;
}

void BracketLevels(double value, int count, const std::function<double(int)>& level, int* hi,
                   int* lo, float* r) {
    double ratio = 0.0;
    // The first and last levels are tested before the search, so a value outside the grid is
    // refused without reading the levels between.
    if (count <= 0 || !BracketValue(value, level(0), level(count - 1), &ratio))
        throw ErrSlice_BadRatio(__FILE__, __LINE__);
    // A single level has no pair to search. The test above has already made sure that the value
    // equals it.
    if (count == 1) {
        *lo = *hi = 0;
        *r = 0.0f;
        return;
    }
    // The first pair that fits wins. With levels 0, 10 and 30, the value 15 gives lo 1, hi 2 and
    // ratio 0.25; the value 10 is found in the first pair, as lo 0, hi 1 and ratio 1.
    for (int k = 0; k + 1 < count; ++k) {
        if (BracketValue(value, level(k), level(k + 1), &ratio)) {
            *lo = k;
            *hi = k + 1;
            *r = static_cast<float>(ratio);
            return;
        }
    }
    // Reached when the value lies between the end levels but no pair holds it, as can happen where
    // a level between them is NaN.
    throw ErrSlice_BadRatio(__FILE__, __LINE__);
}

// ---- Slice3D_c ------------------------------------------------------------------------------

Slice3D_c::Slice3D_c(const SliceRequest_t& request, int32_t dataClassId, int attach)
    : Slice_c(request, dataClassId) {
    // Slice3DGrid_c passes 0, because its derived classes must set position_ first. They attach
    // the operators at the end of their own constructors.
    if (attach)
        AttachStandardOperators();
}

Slice3D_c::~Slice3D_c() = default;

// As with the flat slices, the id is taken from the current frame, so release before the slice
// moves to another one.
void Slice3D_c::ReleaseXYZ(int key, int) {
    UnlockSliceEntry(coordCache_.get(), SliceGeometryFrameId(Grid()), key, -2);
}

void Slice3D_c::ReleaseValues(int key, int variable) {
    UnlockSliceEntry(valueCache_.get(), SliceFrameId(Grid()), key, variable);
}

void Slice3D_c::SaveKindConfig(RecordFile_c&) {}

void Slice3D_c::OwnScalarRange(DataGrid* grid, const char* name, float* max, float* min) {
    *max = kLowest;
    *min = kHighest;
    // The range is kept by data set id and scalar name, and used again while the frame count and
    // the update time are unchanged. The plane's position is not part of that test, so code that
    // moves the plane of a living slice would have to drop these records.
    const int k = grid->FindScalarIndex(name);
    FrameList_c* frames = grid->GetFrameList();
    const int32_t frameCount = frames ? frames->GetNumFrames() : 0;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%d ", grid->GetId());
    const std::string key = std::string(prefix) + name;
    const double stamp = grid->GetVarUpdateTime(k);
    SliceRangeRec_t& record = ranges_[key];
    if (record.state == 1 && record.frameCount == frameCount && record.stamp == stamp) {
        *max = record.max;
        *min = record.min;
        return;
    }
    DataContainXD_c* largest = nullptr;
    DataContainXD_c* smallest = nullptr;
    grid->GetScalarMaxMinFields(k, &largest, &smallest);
    // The two fields must be given back on both ways out. On a throw the record is left as it was,
    // so a failed search is not taken for a result.
    try {
        RangeOfFields(grid, k, largest, smallest, max, min);
    } catch (...) {
        grid->ReleaseScalarMaxMinFields(k);
        throw;
    }
    grid->ReleaseScalarMaxMinFields(k);
    // The record is filled only after the search has succeeded, with state set last to mark it as
    // usable.
    record.max = *max;
    record.min = *min;
    record.frameCount = frameCount;
    record.stamp = stamp;
    record.state = 1;
}

// ---- Slice3DGrid_c --------------------------------------------------------------------------

Slice3DGrid_c::Slice3DGrid_c(const SliceRequest_t& request, int32_t dataClassId)
    : Slice3D_c(request, dataClassId, 0) {}

// These three counts bound the arguments of ValueIndex: a stays below FirstCount, b below
// SecondCount and p below CutCount.
int32_t Slice3DGrid_c::FirstCount(DataGrid* grid) {
    return CountAlong(grid, params_.axis, 0);
}

int32_t Slice3DGrid_c::SecondCount(DataGrid* grid) {
    return CountAlong(grid, params_.axis, 1);
}

int32_t Slice3DGrid_c::CutCount(DataGrid* grid) {
    return CountAlong(grid, params_.axis, 2);
}

// Turns a place in the plane (a, b) and a level p into the container's I, J, K. On axis 1, a = 3,
// b = 2 and p = 7 reads I 3, J 7, K 2.
int Slice3DGrid_c::ValueIndex(DataContainXD_c* container, int a, int b, int p) {
    int i = 0, j = 0, k = 0;
    switch (params_.axis) {
    case 0:
        i = p, j = a, k = b;
        break;
    case 1:
        i = a, j = p, k = b;
        break;
    case 2:
        i = a, j = b, k = p;
        break;
    default:
        return 0;
    }
    // Other orderings are refused, because the stride walk below needs an index that is linear in
    // a, b and p.
    switch (container->ordering) {
    case DataOrderIJK:
    case DataOrderJIK:
    case DataOrderLayered:
        return container->Index(i, j, k);
    default:
        throw ErrDContain_BadOrder(__FILE__, __LINE__, container->ordering);
    }
}

// The qualified call keeps to this class's mapping, even where a derived class overrides
// ValueIndex.
int Slice3DGrid_c::CoordIndex(DataContainXD_c* container, int a, int b, int p) {
    return Slice3DGrid_c::ValueIndex(container, a, b, p);
}

namespace {

// The element of lattice point (a, b) in cut plane p is linear in a, b and
// p for every ordering the slices read (3, 4 and 5), so a plane is walked
// with strides found from a few elements.
struct PlaneStrides {
    // The low and high fields are the elements of point (0, 0) in the two levels, while a and b
    // are the steps to the next point along each axis.
    int64_t low = 0, high = 0, a = 0, b = 0;
};

template <class IndexFn>
PlaneStrides StridesOf(IndexFn index, int32_t m, int32_t n, int hi, int lo) {
    PlaneStrides s;
    const int64_t origin = index(0, 0, 0);
    s.a = m > 1 ? index(1, 0, 0) - origin : 0;
    s.b = n > 1 ? index(0, 1, 0) - origin : 0;
    s.low = index(0, 0, lo);
    s.high = index(0, 0, hi);
    return s;
}

// Whether every element the strides reach lies in a container of count
// elements.
bool StridesFit(const PlaneStrides& s, int32_t m, int32_t n, int64_t count) {
    // A linear index has its extremes at the corners of the plane, so testing four corners in both
    // levels covers all points between. It needs m and n of at least 1, which the callers ensure
    // by returning early.
    for (int64_t start : {s.low, s.high}) {
        for (int64_t corner : {start, start + (m - 1) * s.a, start + (n - 1) * s.b,
                               start + (m - 1) * s.a + (n - 1) * s.b})
            if (corner < 0 || corner >= count)
                return false;
    }
    return true;
}

} // namespace

void Slice3DGrid_c::PlaneXYZ(DataContainXD_c* coords, DataGrid* grid, float* out, int hi, int lo,
                             float r) {
    const int32_t m = FirstCount(grid);
    const int32_t n = SecondCount(grid);
    const DataPoint* points = coords->Points();
    if (points == nullptr)
        throw ErrSlice_NoData(__FILE__, __LINE__);
    // An empty plane writes nothing and is not an error. It must leave before the strides are
    // measured, since even point (0, 0) would not exist.
    if (m <= 0 || n <= 0)
        return;
    const PlaneStrides s = StridesOf(
        [&](int a, int b, int p) { return static_cast<int64_t>(CoordIndex(coords, a, b, p)); }, m,
        n, hi, lo);
    // The loops below use raw pointers, so this test is what keeps them inside the container.
    if (!StridesFit(s, m, n, coords->Count()))
        throw ErrSlice_NoData(__FILE__, __LINE__);
    // A point between a placed point and one whose location is missing has no place.
    static_assert(sizeof(DataPoint) == 3 * sizeof(float));
    if (s.a == 1 && s.b == m) {
        // The plane's points lie one after another in both levels: one row of 3 m n coordinates.
        ValuesBetween(&points[s.low].x, &points[s.high].x, 1, r, out, 1,
                      3 * static_cast<int64_t>(m) * n);
        return;
    }
    for (int32_t b = 0; b < n; ++b) {
        const DataPoint* low = points + s.low + b * s.b;
        const DataPoint* high = points + s.high + b * s.b;
        // The output rows are always packed, 3 m floats each, whatever the steps in the container
        // are.
        float* o = out + 3 * static_cast<size_t>(m) * b;
        // A row of neighbouring points is one row of 3 m coordinates.
        const float* l = &low->x;
        const float* h = &high->x;
        // Points that are not neighbours are blended one coordinate at a time: 3 * s.a floats
        // apart in the input, 3 apart in the output. With s.a = 10 that is every 30th float. A row
        // of a single point has a step of 0 and also goes that way.
        if (s.a == 1) {
            ValuesBetween(l, h, 1, r, o, 1, 3 * static_cast<int64_t>(m));
        } else {
            for (int c = 0; c < 3; ++c)
                ValuesBetween(l + c, h + c, 3 * s.a, r, o + c, 3, m);
        }
    }
}

// Works like PlaneXYZ, but with one float per point, so the steps apply to the data directly. It
// writes m n values and leaves any room for cell centres after them alone.
void Slice3DGrid_c::PlaneValues(DataContainXD_c* values, DataGrid* grid, float* out, int hi, int lo,
                                float r) {
    const float* data = values ? values->Values() : nullptr;
    if (data == nullptr)
        throw ErrSlice_NoData(__FILE__, __LINE__);
    const int32_t m = FirstCount(grid);
    const int32_t n = SecondCount(grid);
    if (m <= 0 || n <= 0)
        return;
    const PlaneStrides s = StridesOf(
        [&](int a, int b, int p) { return static_cast<int64_t>(ValueIndex(values, a, b, p)); }, m,
        n, hi, lo);
    if (!StridesFit(s, m, n, values->Count()))
        throw ErrSlice_NoData(__FILE__, __LINE__);
    // Missing where a missing value of either level weighs in; a plane on a whole level keeps its
    // values beside a missing one.
    if (s.a == 1 && s.b == m) {
        // The plane's values lie one after another in both levels: one row of m n values.
        ValuesBetween(data + s.low, data + s.high, 1, r, out, 1, static_cast<int64_t>(m) * n);
        return;
    }
    for (int32_t b = 0; b < n; ++b) {
        const float* low = data + s.low + b * s.b;
        const float* high = data + s.high + b * s.b;
        float* o = out + static_cast<size_t>(m) * b;
        // The step of the input goes to ValuesBetween, so one call does a row whether or not its
        // values are neighbours.
        ValuesBetween(low, high, s.a, r, o, 1, m);
    }
}

float* Slice3DGrid_c::AcquireXYZ(int key, int) {
    DataGrid* grid = Grid();
    // The entry is found by frame and key alone; the plane's position is not part of the search
    // and stays as the constructor set it.
    ArrayCacheRef_c ref(coordCache_.get(), SliceGeometryFrameId(grid), key, -2);
    if (void* cached = LockSliceEntry(ref))
        return static_cast<float*>(cached);
    const int frame = SliceFrameIndex(grid);
    float* out = nullptr;
    WithCoordinates(grid, frame, [&](DataContainXD_c* coords) {
        if (coords == nullptr)
            throw ErrSlice_NoData(__FILE__, __LINE__);
        int hi = 0, lo = 0;
        float r = 0.0f;
        // For a coordinate slice this takes the same frame's coordinates again while they are held
        // here, so the two holds are nested.
        PlanePosition(grid, frame, 0, &hi, &lo, &r);
        const size_t count = static_cast<size_t>(AllPointCount(GetDataSetId(), frame));
        out = FillSliceEntry(ref, static_cast<int64_t>(count), 3, [&](float* block) {
            PlaneXYZ(coords, grid, block, hi, lo, r);
            // Centres are added only where the slice has more points than its lattice, and after
            // PlaneXYZ has filled the lattice part.
            if (AllPointCount(GetDataSetId(), frame) > GridPointCount(grid))
                FillCellCentreXYZ(block);
        });
    });
    return out;
}

float* Slice3DGrid_c::AcquireValues(int key, int variable) {
    DataGrid* grid = Grid();
    return CachedValues(grid, key, variable, [&](ArrayCacheRef_c& ref, int frame, double stamp) {
        int hi = 0, lo = 0;
        float r = 0.0f;
        // The plane is found before the scalar data is taken, so a position outside the grid
        // throws while no values are held.
        PlanePosition(grid, frame, 0, &hi, &lo, &r);
        float* out = nullptr;
        WithScalarData(grid, variable, frame, [&](DataContainXD_c* values) {
            if (values == nullptr || values->Values() == nullptr)
                throw ErrSlice_NoData(__FILE__, __LINE__);
            const size_t count = static_cast<size_t>(AllPointCount(GetDataSetId(), frame));
            out = FillValueEntry(
                ref, static_cast<int64_t>(count),
                [&](float* block) { PlaneValues(values, grid, block, hi, lo, r); }, stamp);
        });
        return out;
    });
}

void Slice3DGrid_c::GetIJKdata(int32_t index, IJKRow_t rows[3]) {
    // Labelled with missing values first, so an index out of range still leaves three usable rows.
    SetIJKRow(rows[0], NaN(), "I-index", "'I' dataset index");
    SetIJKRow(rows[1], NaN(), "J-index", "'J' dataset index");
    SetIJKRow(rows[2], NaN(), "K-index", "'K' dataset index");
    DataGrid* grid = Grid();
    const int frame = SliceFrameIndex(grid);
    const int32_t p = PointCount(GetDataSetId(), frame);
    const int32_t t = TriangleCount(GetDataSetId(), frame);
    if (index < 0 || index >= p + t)
        return;
    int hi = 0, lo = 0;
    float r = 0.0f;
    PlanePosition(grid, 0, 0, &hi, &lo, &r);
    // The cut direction shows a fractional level: lo = 4 with a ratio of 0.25 gives 4.25, and 5.25
    // after the step to counting from 1.
    const float c = static_cast<float>(lo) + r;
    float a = 0.0f, b = 0.0f;
    LatticePosition(grid, index, p, &a, &b);
    // This undoes the mapping of ValueIndex, putting a, b and the cut back into I, J, K order.
    switch (params_.axis) {
    case 0:
        rows[0].value = c + 1, rows[1].value = a + 1, rows[2].value = b + 1;
        break;
    case 1:
        rows[0].value = a + 1, rows[1].value = c + 1, rows[2].value = b + 1;
        break;
    default:
        rows[0].value = a + 1, rows[1].value = b + 1, rows[2].value = c + 1;
        break;
    }
}

void Slice3DGrid_c::RangeOfFields(DataGrid* grid, int k, DataContainXD_c* largest,
                                  DataContainXD_c* smallest, float* max, float* min) {
    // OwnScalarRange has set max and min to their starting values, and this part only widens them.
    // Both fields are cut with the slice's own plane, so the result covers the slice and not the
    // whole grid.
    if (largest != nullptr && smallest != nullptr && largest->Values() != nullptr &&
        smallest->Values() != nullptr) {
        int hi = 0, lo = 0;
        float r = 0.0f;
        PlanePosition(grid, -1, 0, &hi, &lo, &r);
        const size_t count = static_cast<size_t>(GridPointCount(grid));
        // One buffer serves both passes, because PlaneValues overwrites the lattice values of the
        // first pass.
        std::vector<float> scratch(count);
        PlaneValues(largest, grid, scratch.data(), hi, lo, r);
        for (float v : scratch)
            if (!NANQ_c::IsMissing(v) && v > *max)
                *max = v;
        PlaneValues(smallest, grid, scratch.data(), hi, lo, r);
        for (float v : scratch)
            if (!NANQ_c::IsMissing(v) && v < *min)
                *min = v;
    } else {
        // Without both fields the range of the whole grid is used, which can be wider than that of
        // the slice.
        grid->GetScalarGlobalMaxMin(k, *max, *min);
    }
}

int Slice3DGrid_c::GetColumn(int32_t scalarId, int32_t pointIndex, float* out, int* count,
                             int max) {
    // On axes 0 and 1 the slice's second axis is K, so a vertical column lies within the slice. On
    // axis 2 the column runs through the plane and must be read from the grid. The result is 1
    // when out is filled and 0 otherwise.
    switch (params_.axis) {
    case 0:
    case 1:
        return ColumnVertical(scalarId, pointIndex, out, count, max);
    case 2:
        return ColumnHorizontal(scalarId, pointIndex, out, count, max);
    default:
        return 0;
    }
}

int Slice3DGrid_c::ColumnVertical(int32_t scalarId, int32_t e, float* out, int* count, int max) {
    DataGrid* grid = Grid();
    ssString name;
    grid->GetScalarName(name, scalarId);
    const char* text = name;
    if (text == nullptr || text[0] == '\0')
        return 0;
    // The caller's scalar id is turned into a name and then into this grid's index, which is what
    // the value cache is searched by.
    const int variable = grid->FindScalarIndex(text);
    const int32_t m = FirstCount(grid);
    const int32_t n = SecondCount(grid);
    const int key = DataSetIndex(GetDataSetId());
    if (e < 0 || m <= 0)
        return 0;
    if (e < m * n) {
        const float* values = AcquireValues(key, variable);
        // The remainder names the column: with m = 20, point 47 is in column 7, and its values are
        // elements 7, 27, 47 and so on, cut off at max.
        const int32_t a = e % m;
        *count = std::min(max, static_cast<int>(n));
        for (int k = 0; k < *count; ++k)
            out[k] = values[a + m * k];
        ReleaseValues(key, variable);
        return 1;
    }
    const int frame = SliceFrameIndex(grid);
    if (e >= m * n + TriangleCount(GetDataSetId(), frame))
        return 0;
    // A triangle of the slice: the mean of the two columns that bound it.
    const SliceTriangle_t* triangles = AcquireTriangles(key, -2);
    // The indices after the m n lattice points number the triangles, so the first triangle has
    // index m n.
    const SliceTriangle_t& tri = triangles[e - m * n];
    int32_t ia = 0, ja = 0, ib = 0, jb = 0;
    SplitIndex(m, tri.vertex[0], &ia, &ja);
    SplitIndex(m, tri.vertex[1], &ib, &jb);
    int32_t first = ia, second = ib;
    bool found = true;
    // The edge from vertex 0 to vertex 1 decides the columns. If it runs along one column, the
    // other column comes from vertex 0 of the neighbour at place 1, and without that neighbour
    // there is no answer. If it runs along a row, its ends are in the two columns. A slanting edge
    // is refused.
    if (ia == ib) {
        const int32_t across = tri.neighbour[1];
        if (across < 0) {
            found = false;
        } else {
            int32_t ic = 0, jc = 0;
            SplitIndex(m, triangles[across].vertex[0], &ic, &jc);
            second = ic;
        }
    } else if (ja != jb) {
        found = false;
    }
    // Only the column numbers are needed from here on, so the triangles can be released before the
    // values are acquired.
    ReleaseTriangles(key, -2);
    if (!found)
        return 0;
    const float* values = AcquireValues(key, variable);
    *count = std::min(max, static_cast<int>(n));
    for (int k = 0; k < *count; ++k)
        out[k] = MeanValue({values[first + m * k], values[second + m * k]});
    ReleaseValues(key, variable);
    return 1;
}

int Slice3DGrid_c::ColumnHorizontal(int32_t scalarId, int32_t e, float* out, int* count, int max) {
    DataGrid* grid = Grid();
    ssString name;
    grid->GetScalarName(name, scalarId);
    const char* text = name;
    if (text == nullptr || text[0] == '\0')
        return 0;
    const int variable = grid->FindScalarIndex(text);
    const int frame = SliceFrameIndex(grid);
    int32_t counts[3];
    GridCounts(grid, SliceCountFrame(grid), counts);
    const int32_t layer = counts[0] * counts[1];
    if (e < 0 || e >= layer + TriangleCount(GetDataSetId(), frame))
        return 0;
    // Taken once and released once at the end, so the branches below set result and must not
    // return early.
    DataContainXD_c* block = grid->GetScalarData(variable, frame);
    const float* v = block ? block->Values() : nullptr;
    int result = 0;
    if (v != nullptr && e < layer) {
        *count = std::min(max, static_cast<int>(counts[2]));
        for (int k = 0; k < *count; ++k)
            out[k] = v[e + static_cast<size_t>(k) * layer];
        result = 1;
    } else if (v != nullptr) {
        const int key = DataSetIndex(GetDataSetId());
        const SliceTriangle_t* triangles = AcquireTriangles(key, -2);
        const SliceTriangle_t& tri = triangles[e - layer];
        const int32_t nCA = tri.neighbour[1];
        const int32_t nBC = tri.neighbour[2];
        // The cell's other two corners are read from the neighbouring triangles, so both
        // neighbours must exist; without them the result stays 0 and count is not set.
        if (nCA >= 0 && nBC >= 0) {
            const int32_t A = tri.vertex[0], B = tri.vertex[1];
            const int32_t C = triangles[nBC].vertex[1], D = triangles[nCA].vertex[0];
            *count = std::min(max, static_cast<int>(counts[2]));
            for (int k = 0; k < *count; ++k) {
                const size_t offset = static_cast<size_t>(k) * layer;
                // The mean of the edge's two columns and the cell's centre column.
                constexpr float edge = 5.0f / 12.0f, far = 1.0f / 12.0f;
                // The triangle's mean is a third each of A, B and the cell centre, and the centre
                // is a quarter of each corner. A and B therefore weigh 1/3 + 1/12 = 5/12 and C and
                // D 1/12, which adds up to 1.
                out[k] = WeightedValue({{v[A + offset], edge},
                                        {v[B + offset], edge},
                                        {v[C + offset], far},
                                        {v[D + offset], far}});
            }
            result = 1;
        }
        ReleaseTriangles(key, -2);
    }
    grid->ReleaseScalarData(variable, frame);
    return result;
}

// ---- SliceIndex_c ---------------------------------------------------------------------------

SliceIndex_c::SliceIndex_c(const SliceRequest_t& request, int32_t dataClassId)
    : SliceIndex_c(request, dataClassId, 1) {}

SliceIndex_c::SliceIndex_c(const SliceRequest_t& request, int32_t dataClassId, int attach)
    : Slice3DGrid_c(request, dataClassId) {
    // The position must be set before the operators are attached, as the plane cannot be found
    // without it. The cast drops any fraction of the slider value.
    position_ = IndexPosition(params_.axis, static_cast<int>(params_.position));
    if (attach)
        AttachStandardOperators();
}

float SliceIndex_c::IndexPosition(int, int v) {
    const int32_t n = CutCount(Grid());
    // Slider 500 is the first level and -500 the last: with 21 levels, 250 gives 0.25 * 20 = 5. A
    // single level has no range and gives 0.
    if (n - 1 > 0)
        return static_cast<float>((500 - v) * 0.001 * (n - 1));
    return 0.0f;
}

void SliceIndex_c::PlanePosition(DataGrid* grid, int, int, int* hi, int* lo, float* r) {
    const int32_t n = CutCount(grid);
    const float pos = position_;
    // Written as a negated comparison so that NaN is refused along with negative positions.
    if (!(pos >= 0.0f) || pos > static_cast<float>(n) || n <= 0)
        throw ErrSlice_BadRatio(__FILE__, __LINE__);
    // With 21 levels, 4.25 gives lo 4, hi 5 and ratio 0.25. At the last level, 20, both lo and hi
    // are 20, so level 21 is never read.
    const float below = std::floor(pos);
    *lo = pos == static_cast<float>(n) ? n - 1 : static_cast<int>(below);
    if (*lo > n - 1)
        *lo = n - 1;
    *hi = *lo == n - 1 ? *lo : *lo + 1;
    *r = pos - below;
}

// ---- SliceCoord_c ---------------------------------------------------------------------------

SliceCoord_c::SliceCoord_c(const SliceRequest_t& request, int32_t dataClassId)
    : Slice3DGrid_c(request, dataClassId) {
    DataGrid* grid = Grid();
    const int32_t n = CutCount(grid);
    // The slider's range is measured along the first column of the grid, at the first frame.
    // Without coordinates both ends stay 0, and so does the position.
    DataContainXD_c* coords = grid->GetCoordinates(0, 0);
    double c0 = 0.0, c1 = 0.0;
    if (coords != nullptr && coords->Points() != nullptr && n > 0) {
        const DataPoint* points = coords->Points();
        const DataPoint& first = points[CoordIndex(coords, 0, 0, 0)];
        const DataPoint& last = points[CoordIndex(coords, 0, 0, n - 1)];
        const int axis = params_.axis;
        c0 = axis == 0 ? first.x : axis == 1 ? first.y : first.z;
        c1 = axis == 0 ? last.x : axis == 1 ? last.y : last.z;
    }
    // The two end coordinates have been copied by now, so the points are no longer needed.
    grid->ReleaseCoordinates(0, 0);
    position_ = static_cast<float>(CoordPosition(c0, c1, params_.position));
    AttachStandardOperators();
}

// The position is fixed in space but the levels may move from frame to frame, so the bracket is
// searched anew at each call. A negative frame means the slice's current one. A frame whose levels
// do not reach the position throws from BracketLevels.
void SliceCoord_c::PlanePosition(DataGrid* grid, int frame, int, int* hi, int* lo, float* r) {
    const int32_t n = CutCount(grid);
    WithCoordinates(grid, frame < 0 ? SliceFrameIndex(grid) : frame, [&](DataContainXD_c* coords) {
        const DataPoint* points = coords ? coords->Points() : nullptr;
        if (points == nullptr || n <= 0)
            throw ErrSlice_BadRatio(__FILE__, __LINE__);
        const int axis = params_.axis;
        // The levels are read along the first column, and the lo, hi and ratio found there serve
        // the whole plane.
        auto c = [&](int k) -> double {
            const DataPoint& p = points[CoordIndex(coords, 0, 0, k)];
            return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        };
        BracketLevels(position_, n, c, hi, lo, r);
    });
}

// ---- Makers ---------------------------------------------------------------------------------

Slice_c* CreateIndexSlice(const SliceRequest_t& request, int32_t dataClassId) {
    // The data set must exist, since its kind is read at once. A kind that is neither TIN nor
    // gridded gives a null pointer, which the caller has to expect.
    DataGrid* grid = DataGrid::Find(request.dataSetId);
    if (grid->GetKind() == DataSetKind::TIN)
        return new (ML_HERE) SliceTINLayer_c(request, dataClassId);
    if (grid->GetKind() == DataSetKind::Gridded)
        return new (ML_HERE) SliceIndex_c(request, dataClassId);
    return nullptr;
}

Slice_c* CreateCoordSlice(const SliceRequest_t& request, int32_t dataClassId) {
    // The same choice as in CreateIndexSlice, with the classes that place the plane by height or
    // coordinate instead of level number.
    DataGrid* grid = DataGrid::Find(request.dataSetId);
    if (grid->GetKind() == DataSetKind::TIN)
        return new (ML_HERE) SliceTINHeight_c(request, dataClassId);
    if (grid->GetKind() == DataSetKind::Gridded)
        return new (ML_HERE) SliceCoord_c(request, dataClassId);
    return nullptr;
}
