/*
 * Places cutting planes on a grid and previews them as XOR line drawings. A position arrives as a
 * slider number or as a value; a value is first turned into a slider number, and StoreSlider turns
 * that into value_ between low_ and high_, so the range must be set before the position. Locate
 * then turns value_ into lower_ and fraction_, the cut between two neighbouring grid positions,
 * and Draw interpolates there. Drawing the same lines twice erases them, so the preview classes
 * draw again in their destructors and clear drawn_ to keep a base class from repeating it.
 */
#include "server/slice_planes.h"

#include "server/coordinate_systems.h"
#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/server_errors.h"

#include "ssclib/angles.h"
#include "ssclib/debug_log.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Holds the lowest float value. Index ranges start with it as high_, so without a grid or
// coordinates high_ stays below low_ and StoreSlider settles on low_.
constexpr double kLowestDouble = std::numeric_limits<float>::lowest();

// The slider position of a distance from the range's start.
int SliderOfOffset(double offset, double high, double low) {
    // The scale runs downwards: offset 0 gives 500 and the full range gives -500. With low 100 and
    // high 300, an offset of 50 gives 500 - 50 * 1000 / 200 = 250. An empty range divides by zero,
    // and TruncatedSlider turns the infinity or NaN into a number outside the slider.
    return TruncatedSlider(500.0 - offset * 1000.0 / std::fabs(high - low));
}

// The slider position of an index counted from 1.
int SliderOfIndex(double index, double high, double low) {
    // Index 4 in a range of 0 to 9 gives 500 - 3 * 1000 / 9 = 166.67, truncated to 166.
    return TruncatedSlider(500.0 - (index - 1.0 + low) * 1000.0 / std::fabs(high - low));
}

// The lower position and fraction of a fractional index among count
// positions: 1 inside; -1 before the first (0, 0) or past the last
// (count - 1, 0).
int LocateIndex(double value, int32_t count, int* lower, double* fraction) {
    // Tested before the cast, because truncation would turn -0.5 into position 0 with a negative
    // fraction.
    if (value < 0.0) {
        *lower = 0;
        *fraction = 0.0;
        return -1;
    }
    *lower = static_cast<int>(value);
    *fraction = value - *lower;
    // The last position itself is still inside: 9 among 10 gives lower 9 and fraction 0, while 9.2
    // is past the end. With count 0 lower becomes -1, so the result must be checked before lower
    // is used.
    if (value + 1.0 > count) {
        *lower = count - 1;
        *fraction = 0.0;
        return -1;
    }
    return 1;
}

// The first two neighbouring positions at(k), at(k + 1) of count that take
// the value between them (either way round): 1 with lower k and the fraction
// of the way; -1 with lower 0 and fraction 1 when none does.
template <class At>
int LocateBetween(double value, int count, At at, int* lower, double* fraction) {
    // With a count of 0 or 1 the body never runs and at is not called; callers without points rely
    // on this.
    for (int k = 0; k + 1 < count; ++k) {
        const double a = at(k), b = at(k + 1);
        // 12.5 gives fraction 0.25 between 10 and 20, and 0.75 between 20 and 10. When both
        // neighbours are equal, value equals a too, and the test for that avoids 0 / 0.
        if ((a <= value && value <= b) || (b <= value && value <= a)) {
            *lower = k;
            *fraction = value == a ? 0.0 : std::fabs((value - a) / (b - a));
            return 1;
        }
    }
    *lower = 0;
    *fraction = 1.0;
    return -1;
}

// A grid's coordinates at a frame position, given back when the holder goes
// (also when a step on the way throws).
class HeldCoordinates {
public:
    // The grid must not be null and must outlive the holder. The coordinates may be null, so
    // callers test Get().
    HeldCoordinates(DataGrid* grid, int frame)
        : grid_(grid), frame_(frame), coords_(grid->GetCoordinates(0, frame)) {}
    // Destructors are noexcept by default, so without noexcept(false) an error thrown by the
    // release would end the program.
    ~HeldCoordinates() noexcept(false) { grid_->ReleaseCoordinates(0, frame_); }
    // A copy would release the same coordinates a second time.
    HeldCoordinates(const HeldCoordinates&) = delete;
    HeldCoordinates& operator=(const HeldCoordinates&) = delete;

    DataContainXD_c* Get() const { return coords_; }

private:
    DataGrid* grid_;
    int frame_;
    DataContainXD_c* coords_;
};

// XOR drawing for a preview, switched back off when the drawing ends.
class XorPreview {
public:
    XorPreview() { SGLXorMode(1, 0); }
    // Runs on an early return or an exception too, so later drawing is not left in XOR mode.
    ~XorPreview() noexcept(false) { SGLXorMode(0, 1); }
    XorPreview(const XorPreview&) = delete;
    XorPreview& operator=(const XorPreview&) = delete;
};

// Any axis other than 0 and 1 counts as z; CountAlong and GridPlanePoint follow the same rule.
double Axis(const DataPoint& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

int32_t CountAlong(const DataContainXD_c* coords, int axis) {
    return axis == 0 ? coords->nx : axis == 1 ? coords->ny : coords->nz;
}

// Point (a, b) of the plane through cut index lower (+ fraction) of a grid
// container; first and second in-plane directions by axis.
DataPoint GridPlanePoint(DataContainXD_c* coords, int axis, int a, int b, int lower,
                         double fraction) {
    // Puts p on the cut axis and a and b on the other two, in ascending axis order.
    auto element = [&](int p) {
        switch (axis) {
        case 0:
            return coords->Index(p, a, b);
        case 1:
            return coords->Index(a, p, b);
        default:
            return coords->Index(a, b, p);
        }
    };
    const DataPoint* points = coords->Points();
    const DataPoint& low = points[element(lower)];
    // At fraction 0 the upper neighbour is not read; for a cut at the last position it would lie
    // outside the grid.
    if (fraction == 0.0)
        return low;
    const DataPoint& high = points[element(lower + 1)];
    const float f = static_cast<float>(fraction);
    return {low.x + f * (high.x - low.x), low.y + f * (high.y - low.y),
            low.z + f * (high.z - low.z)};
}

// Positions 0, s, 2s ... below n and n - 1, with s = n / 20 + 1.
std::vector<int> SamplePositions(int n) {
    std::vector<int> positions;
    // Keeps the lattice to at most 21 lines each way. For n = 45 the step is 3, giving 0, 3 ...
    // 42, and 44 is added below so that the plane's border is drawn.
    const int step = n / 20 + 1;
    for (int p = 0; p < n; p += step)
        positions.push_back(p);
    if (n > 0 && positions.back() != n - 1)
        positions.push_back(n - 1);
    return positions;
}

// Draws the lattice preview of a grid plane.
void DrawGridPlane(DataContainXD_c* coords, int axis, int lower, double fraction) {
    // The two axes the cut leaves over, ascending to match a and b of GridPlanePoint.
    int dirs[2] = {0, 1};
    if (axis == 0)
        dirs[0] = 1, dirs[1] = 2;
    else if (axis == 1)
        dirs[0] = 0, dirs[1] = 2;
    const int n1 = CountAlong(coords, dirs[0]);
    const int n2 = CountAlong(coords, dirs[1]);
    const std::vector<int> along1 = SamplePositions(n1);
    const std::vector<int> along2 = SamplePositions(n2);
    // Sampled positions are distinct and below the count of their direction, so the largest
    // dimension is room enough for one line.
    std::vector<SGLPoint3> scratch(
        static_cast<size_t>(std::max({coords->nx, coords->ny, coords->nz}) + 1));
    // One line through the plane's points (a, b) at the sampled positions.
    const auto line = [&](const std::vector<int>& positions, auto at) {
        int count = 0;
        for (int p : positions) {
            const auto [a, b] = at(p);
            const DataPoint point = GridPlanePoint(coords, axis, a, b, lower, fraction);
            scratch[static_cast<size_t>(count++)] = SGLPoint3{point.x, point.y, point.z};
        }
        SGLPolyline(scratch.data(), count, nullptr);
    };
    // Lines along the first direction, one at each sampled second position,
    // then along the second.
    for (int b : along2)
        line(along1, [b](int a) { return std::pair{a, b}; });
    for (int a : along1)
        line(along2, [a](int b) { return std::pair{a, b}; });
}

} // namespace

int TruncatedSlider(double d) {
    // Casting NaN or a double too large for an int is undefined in C++, so both are caught first.
    // A million either way is far outside -500 to 500, which makes StoreSlider report the position
    // as out of range.
    if (std::isnan(d) || d > 1.0e6)
        return 1000000;
    if (d < -1.0e6)
        return -1000000;
    // Drops the fraction toward zero: 166.67 becomes 166 and -0.5 becomes 0.
    return static_cast<int>(d);
}

void EraseQuietly(const std::function<void()>& draw) {
    // A destructor may neither be cut short by a command nor throw: a
    // preview that cannot be drawn again goes with the next redraw.
    SigHoldQuiet quiet;
    try {
        draw();
    } catch (...) {
    }
}

// ---- SlicePlane_c ---------------------------------------------------------------------------

SlicePlane_c::SlicePlane_c(DataGrid* grid) : grid_(grid), gridId_(grid ? grid->GetId() : -1) {}

// Looks the grid up again by id, because a stored pointer would dangle once the grid is deleted.
// It refreshes grid_ as well, to null when the id is gone or there was no grid; the Draw methods
// call it before they use grid_.
DataGrid* SlicePlane_c::LiveGrid() {
    if (gridId_ < 0)
        return grid_ = nullptr;
    const ssInfArray<DataGrid*>& grids = DataGrid::All();
    for (int i = 0; i < grids.Count(); ++i)
        if (grids[i]->GetId() == gridId_)
            return grid_ = grids[i];
    return grid_ = nullptr;
}

SlicePlane_c::~SlicePlane_c() = default;

int SlicePlane_c::IsFlat(DataContainXD_c* coords) {
    // Missing coordinates count as flat.
    if (coords == nullptr)
        return 1;
    return coords->nx == 1 || coords->ny == 1 || coords->nz == 1 ? 1 : 0;
}

void SlicePlane_c::Draw() {}

double SlicePlane_c::GetValue() {
    return 0.0;
}

int SlicePlane_c::GetSliderPos() {
    return slider_;
}

void SlicePlane_c::Update() {
    Draw();
}

// Draw sets valid_ once it has located the plane on a live grid; setting a position alone does
// not.
int SlicePlane_c::IsValid() {
    return valid_;
}

int SlicePlane_c::Matches(const SliceRequest&) {
    return 0;
}

// Compares in the unit of the request: a slider is truncated as it is on placing, and a value is
// held against GetValue, not against the internal value_. Other request kinds do not match.
int SlicePlane_c::PositionMatches(const SliceRequest& request) {
    if (request.requestKind == SliceRequestSetUpBySlider)
        return slider_ == TruncatedSlider(request.position) ? 1 : 0;
    if (request.requestKind == SliceRequestSetUpByValue)
        return GetValue() == request.position ? 1 : 0;
    return 0;
}

// Keeps s as given but clamps the value, and returns 1 only for s from -500 to 500. With low_ 0
// and high_ 9, slider 166 gives 9 * 0.001 * 334 = 3.006.
int SlicePlane_c::StoreSlider(int s, double* value) {
    slider_ = s;
    double v = low_ + std::fabs(high_ - low_) * 0.001 * (500 - static_cast<double>(s));
    if (v > high_)
        v = high_;
    // Comes after the clamp to high_, so that low_ wins when high_ lies below it.
    if (v < low_)
        v = low_;
    *value = v;
    return s >= -500 && s <= 500 ? 1 : 0;
}

// Takes ownership of old and deletes it even when the new position is invalid. The deletion comes
// first so that the old preview is erased before the new one is drawn. Called from a constructor,
// the virtual Draw is the version of the class under construction, so a derived class has to call
// this from its own constructor body.
void SlicePlane_c::Finish(int valid, SlicePlane_c* old) {
    delete old;
    if (valid) {
        Draw();
        drawn_ = 1;
    }
}

// ---- IndexPlane_c ---------------------------------------------------------------------------

IndexPlane_c::IndexPlane_c(DataGrid* grid) : SlicePlane_c(grid) {}

IndexPlane_c::IndexPlane_c(int axis, int slider, DataGrid* grid, int setUp, SlicePlane_c* old)
    : SlicePlane_c(grid) {
    Place(axis, setUp, old, [&] { return SetSliderPos(slider); });
}

IndexPlane_c::IndexPlane_c(int axis, double value, DataGrid* grid, int setUp, SlicePlane_c* old)
    : SlicePlane_c(grid) {
    Place(axis, setUp, old, [&] { return SetValue(value); });
}

IndexPlane_c::~IndexPlane_c() {
    // Drawing again in XOR erases the preview.
    if (drawn_)
        EraseQuietly([this] { IndexPlane_c::Draw(); });
    drawn_ = 0;
}

// The range counts from 0: 10 positions along the axis give 0 to 9.
void IndexPlane_c::SetAxis(int axis) {
    axis_ = axis;
    high_ = kLowestDouble;
    low_ = 0.0;
    if (grid_ == nullptr)
        return;
    HeldCoordinates held(grid_, SliceFrameIndex(grid_));
    if (held.Get() != nullptr)
        high_ = std::max(high_, static_cast<double>(CountAlong(held.Get(), axis) - 1));
}

int IndexPlane_c::SetSliderPos(int s) {
    return StoreSlider(s, &value_);
}

// v counts from 1 and passes through the slider, so the stored position falls on a whole slider
// step: index 4 of 10 becomes slider 166 and value_ 3.006.
int IndexPlane_c::SetValue(double v) {
    return SetSliderPos(SliderOfIndex(v, high_, low_));
}

// value_ counts from 0, requests count from 1.
double IndexPlane_c::GetValue() {
    return value_ + 1.0;
}

// Sets lower_ and fraction_ for the drawing and returns -1 when the plane is off the grid. Missing
// coordinates count as 0 positions, which gives -1 too.
int IndexPlane_c::Locate(DataGrid* grid) {
    int32_t n = 0;
    {
        HeldCoordinates held(grid, SliceFrameIndex(grid));
        n = held.Get() != nullptr ? CountAlong(held.Get(), axis_) : 0;
    }
    return LocateIndex(value_, n, &lower_, &fraction_);
}

int IndexPlane_c::Matches(const SliceRequest& request) {
    return PositionMatches(request) && request.axis == axis_ && request.sliceKind == SliceKindIndex
               ? 1
               : 0;
}

// Serves both to draw and to erase. Locals go in reverse order: the coordinates are released, then
// XOR mode ends, then the hold is lifted.
void IndexPlane_c::Draw() {
    SigHold hold;
    XorPreview preview;
    if (LiveGrid() == nullptr)
        return;
    HeldCoordinates held(grid_, SliceFrameIndex(grid_));
    DataContainXD_c* coords = held.Get();
    // Locate comes last: it fills lower_ and fraction_ for DrawGridPlane, and its -1 keeps the
    // drawing from reading outside the grid.
    if (coords != nullptr && coords->Points() != nullptr && !IsFlat(coords) &&
        Locate(grid_) != -1) {
        valid_ = 1;
        DrawGridPlane(coords, axis_, lower_, fraction_);
    }
}

// ---- CoordPlane_c ---------------------------------------------------------------------------

CoordPlane_c::CoordPlane_c(int axis, int slider, DataGrid* grid, int setUp, SlicePlane_c* old)
    : IndexPlane_c(grid) {
    // The base constructor that takes only the grid places nothing; placing from this body lets
    // virtual calls reach the CoordPlane_c versions.
    Place(axis, setUp, old, [&] { return SetSliderPos(slider); });
}

CoordPlane_c::CoordPlane_c(int axis, double value, DataGrid* grid, int setUp, SlicePlane_c* old)
    : IndexPlane_c(grid) {
    Place(axis, setUp, old, [&] { return SetValue(value); });
}

CoordPlane_c::~CoordPlane_c() {
    // Erased while the plane still locates by coordinate.
    if (drawn_)
        EraseQuietly([this] { Draw(); });
    // The IndexPlane_c destructor runs next and tests drawn_; left set, it would draw once more
    // and bring a preview back.
    drawn_ = 0;
}

// Takes the range from the first and last points along one grid edge, in the grid's own
// coordinates, and keeps the middle point in data coordinates for SetValue. Without points the
// range is 0 to 0.
void CoordPlane_c::SetAxis(int axis) {
    axis_ = axis;
    centre_[0] = centre_[1] = centre_[2] = 0.0;
    high_ = low_ = 0.0;
    if (grid_ == nullptr)
        return;
    HeldCoordinates held(grid_, SliceFrameIndex(grid_));
    DataContainXD_c* coords = held.Get();
    if (coords == nullptr || coords->Points() == nullptr)
        return;
    const DataPoint* points = coords->Points();
    const DataPoint& mid = points[coords->Index(coords->nx / 2, coords->ny / 2, coords->nz / 2)];
    centre_[0] = mid.x, centre_[1] = mid.y, centre_[2] = mid.z;
    if (Coord_c* coord = Coord_c::GetCurrent())
        coord->CubeToData(mid.x, mid.y, mid.z, centre_[0], centre_[1], centre_[2]);
    const int32_t n = CountAlong(coords, axis);
    const DataPoint& first = points[coords->Index(0, 0, 0)];
    const DataPoint& last = points[axis == 0   ? coords->Index(n - 1, 0, 0)
                                   : axis == 1 ? coords->Index(0, n - 1, 0)
                                               : coords->Index(0, 0, n - 1)];
    // Coordinates may fall along the axis, while the slider arithmetic needs low_ as the smaller
    // end.
    high_ = std::max(Axis(first, axis), Axis(last, axis));
    low_ = std::min(Axis(first, axis), Axis(last, axis));
}

double CoordPlane_c::GetValue() {
    Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        return value_;
    double in[3] = {0.0, 0.0, 0.0};
    // The conversion takes a whole point, so the other two axes are 0; an axis outside 0 to 2
    // counts as z.
    in[axis_ < 0 || axis_ > 2 ? 2 : axis_] = value_;
    double out[3] = {0.0, 0.0, 0.0};
    coord->CubeToData(in[0], in[1], in[2], out[0], out[1], out[2]);
    double result = out[axis_ < 0 || axis_ > 2 ? 2 : axis_];
    // The first two geographic axes are angles, converted in radians and reported in degrees.
    if (coord->GetFamily() == kCoordGeographic && (axis_ == 0 || axis_ == 1))
        result *= kDegreesPerRadian;
    return result;
}

// Turns a data value into a slider number: v replaces one component of the centre, since the
// conversion needs a whole point, then the offsets come off and DataToCube gives the grid
// coordinate. Without a coordinate system v is used directly: 150 in a range of 100 to 300 gives
// slider 250.
int CoordPlane_c::SetValue(double v) {
    Coord_c* coord = Coord_c::GetCurrent();
    const int axis = axis_ < 0 || axis_ > 2 ? 2 : axis_;
    double c = v;
    if (coord != nullptr) {
        if (coord->GetFamily() == kCoordGeographic && (axis == 0 || axis == 1))
            v *= kRadiansPerDegree;
        double offsets[3] = {0.0, 0.0, 0.0};
        coord->GetOffsets(offsets[0], offsets[1], offsets[2]);
        double point[3] = {centre_[0], centre_[1], centre_[2]};
        point[axis] = v;
        double cube[3] = {0.0, 0.0, 0.0};
        coord->DataToCube(point[0] - offsets[0], point[1] - offsets[1], point[2] - offsets[2],
                          cube[0], cube[1], cube[2]);
        c = cube[axis];
    }
    return SetSliderPos(SliderOfOffset(c - low_, high_, low_));
}

// Searches the edge where the other two indices are 0 and applies the fraction found there to the
// whole plane, so on a curved grid the preview follows the grid surfaces.
int CoordPlane_c::Locate(DataGrid* grid) {
    HeldCoordinates held(grid, 0);
    DataContainXD_c* coords = held.Get();
    const DataPoint* points = coords != nullptr ? coords->Points() : nullptr;
    // A count of 0 keeps LocateBetween from calling at, which would read through the null pointer.
    const int32_t n = points != nullptr ? CountAlong(coords, axis_) : 0;
    const auto at = [&](int k) {
        return Axis(points[axis_ == 0   ? coords->Index(k, 0, 0)
                           : axis_ == 1 ? coords->Index(0, k, 0)
                                        : coords->Index(0, 0, k)],
                    axis_);
    };
    return LocateBetween(value_, n, at, &lower_, &fraction_);
}

// The kind is compared as well, because an index plane can have the same axis and slider.
int CoordPlane_c::Matches(const SliceRequest& request) {
    return PositionMatches(request) && request.axis == axis_ &&
                   request.sliceKind == SliceKindCoordinate
               ? 1
               : 0;
}

// ---- TINLayerPlane_c ------------------------------------------------------------------------

TINLayerPlane_c::TINLayerPlane_c(DataGrid* grid) : SlicePlane_c(grid) {}

// The axis is ignored, as a mesh is cut only across its layers. The range comes before the slider,
// since StoreSlider scales by it.
TINLayerPlane_c::TINLayerPlane_c(int, int slider, DataGrid* grid, int setUp, SlicePlane_c* old)
    : SlicePlane_c(grid) {
    if (setUp)
        SetRange();
    Finish(SetSliderPos(slider), old);
}

TINLayerPlane_c::TINLayerPlane_c(int, double value, DataGrid* grid, int setUp, SlicePlane_c* old)
    : SlicePlane_c(grid) {
    if (setUp)
        SetRange();
    Finish(SetValue(value), old);
}

TINLayerPlane_c::~TINLayerPlane_c() {
    if (drawn_)
        EraseQuietly([this] { TINLayerPlane_c::Draw(); });
    drawn_ = 0;
}

// The grid must be a TIN grid and not null, as the result of Find is used at once.
static int LayerCount(DataGrid* grid) {
    TINGrid* mesh = TINGrid::Find(grid->GetId());
    return mesh->GetNumLayers(0, SliceFrameIndex(mesh));
}

// Goes by the layer count and ignores the container, so Draw can pass null.
int TINLayerPlane_c::IsFlat(DataContainXD_c*) {
    return grid_ == nullptr || LayerCount(grid_) == 1 ? 1 : 0;
}

// Layers count from 0: 5 layers give 0 to 4.
void TINLayerPlane_c::SetRange() {
    high_ = kLowestDouble;
    low_ = 0.0;
    if (grid_ != nullptr)
        high_ = std::max(high_, static_cast<double>(LayerCount(grid_) - 1));
}

int TINLayerPlane_c::SetSliderPos(int s) {
    return StoreSlider(s, &value_);
}

int TINLayerPlane_c::SetValue(double v) {
    return SetSliderPos(SliderOfIndex(v, high_, low_));
}

double TINLayerPlane_c::GetValue() {
    return value_ + 1.0;
}

int TINLayerPlane_c::Locate(DataGrid* grid) {
    return LocateIndex(value_, LayerCount(grid), &lower_, &fraction_);
}

int TINLayerPlane_c::Matches(const SliceRequest& request) {
    return PositionMatches(request) && request.sliceKind == SliceKindIndex ? 1 : 0;
}

void TINLayerPlane_c::Draw() {
    SigHold hold;
    SGLXorMode(1, 0);
    // LiveGrid is tested first because the other two tests use grid_. This early way out has to
    // end XOR mode itself.
    if (LiveGrid() == nullptr || IsFlat(nullptr) || Locate(grid_) == -1) {
        SGLXorMode(0, 1);
        return;
    }
    valid_ = 1;
    TINGrid* mesh = TINGrid::Find(grid_->GetId());
    const int frame = SliceFrameIndex(mesh);
    DataContainXD_c* coords = mesh->GetCoordinates(0, frame);
    int total = 0;
    const TINTriangle* table = mesh->GetTriangles(0, frame, total);
    const int perLayer = mesh->GetTrianglesPerLayer(0, frame);
    const int layers = mesh->GetNumLayers(0, frame);
    const DataPoint* points = coords ? coords->Points() : nullptr;
    const int lower = std::max(0, std::min(lower_, layers - 1));
    // On the top layer both are the same, so the interpolation stays on that layer instead of
    // reading past it.
    const int upper = lower + 1 < layers ? lower + 1 : lower;
    const float f = static_cast<float>(fraction_);
    auto at = [&](int32_t low, int32_t high) {
        const DataPoint& a = points[low];
        const DataPoint& b = points[high];
        return SGLPoint3{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
    };
    int count = 0;
    double sum[3] = {0.0, 0.0, 0.0};
    // Each outside edge: its two end points between the layers; the first
    // end point of each is summed for the spokes.
    auto walk = [&](auto&& visit) {
        // Missing points or triangles make the walk visit nothing, and the releases at the end
        // still run.
        for (int t = 0; points != nullptr && table != nullptr && t < perLayer; ++t) {
            // The table holds triangles layer by layer: with 200 per layer, triangle 7 of layer 2
            // is entry 407.
            const size_t lo = static_cast<size_t>(lower) * perLayer + t;
            const size_t hi = static_cast<size_t>(upper) * perLayer + t;
            if (static_cast<int>(hi) >= total)
                break;
            const TINTriangle& a = table[lo];
            const TINTriangle& b = table[hi];
            // -1 marks an edge without a neighbour. The edges run 0 to 1, 2 to 0 and 1 to 2, the
            // same way round the triangle, so with evenly wound triangles a node on a simple
            // outline is a first end just once.
            if (a.across01 == -1)
                visit(at(a.node0, b.node0), at(a.node1, b.node1));
            if (a.across02 == -1)
                visit(at(a.node2, b.node2), at(a.node0, b.node0));
            if (a.across12 == -1)
                visit(at(a.node1, b.node1), at(a.node2, b.node2));
        }
    };
    walk([&](const SGLPoint3& p, const SGLPoint3& q) {
        SGLLine(p.x, p.y, p.z, q.x, q.y, q.z);
        ++count;
        sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
    });
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("TotalNodes = %d", count);
    // Avoids dividing by zero when no outside edge was found.
    if (count != 0) {
        // Limits the spokes to 100: 250 edges give every = 3 and 84 spokes, at n = 0, 3 ... 249.
        const int every = count / 100 + 1;
        const float mean[3] = {static_cast<float>(sum[0] / count),
                               static_cast<float>(sum[1] / count),
                               static_cast<float>(sum[2] / count)};
        int n = 0;
        // A second walk is needed because the centre is known only after the first.
        walk([&](const SGLPoint3& p, const SGLPoint3&) {
            if (n++ % every == 0)
                SGLLine(p.x, p.y, p.z, mean[0], mean[1], mean[2]);
        });
    }
    // Released only now, as both walks read the triangles and the points.
    mesh->ReleaseTriangles(0, frame);
    mesh->ReleaseCoordinates(0, frame);
    SGLXorMode(0, 1);
}

// ---- TINHeightPlane_c -----------------------------------------------------------------------

TINHeightPlane_c::TINHeightPlane_c(int, int slider, DataGrid* grid, int setUp, SlicePlane_c* old)
    : TINLayerPlane_c(grid) {
    // The base constructor leaves range and position alone, so they are set here by the height
    // versions.
    if (setUp)
        SetRange();
    Finish(SetSliderPos(slider), old);
}

TINHeightPlane_c::TINHeightPlane_c(int, double value, DataGrid* grid, int setUp, SlicePlane_c* old)
    : TINLayerPlane_c(grid) {
    if (setUp)
        SetRange();
    Finish(SetValue(value), old);
}

TINHeightPlane_c::~TINHeightPlane_c() {
    // Erased here, while Locate still searches by height.
    if (drawn_)
        EraseQuietly([this] { Draw(); });
    drawn_ = 0;
}

// Takes the range from node 0 in the first and last layers. Missing points or another ordering
// throw, where CoordPlane_c::SetAxis would leave a range of 0 to 0.
void TINHeightPlane_c::SetRange() {
    high_ = low_ = 0.0;
    if (grid_ == nullptr)
        return;
    HeldCoordinates held(grid_, SliceFrameIndex(grid_));
    DataContainXD_c* coords = held.Get();
    if (coords == nullptr || coords->Points() == nullptr)
        throw ErrSlice_NoData(__FILE__, __LINE__);
    if (coords->ordering != DataOrderLayered)
        throw ErrDContain_BadOrder(__FILE__, __LINE__, coords->ordering);
    const DataPoint* points = coords->Points();
    const DataPoint& mid = points[coords->LayerIndex(coords->nx / 2, coords->nz / 2)];
    centre_[0] = mid.x, centre_[1] = mid.y, centre_[2] = mid.z;
    if (Coord_c* coord = Coord_c::GetCurrent())
        coord->CubeToData(mid.x, mid.y, mid.z, centre_[0], centre_[1], centre_[2]);
    const double bottom = points[coords->LayerIndex(0, 0)].z;
    const double top = points[coords->LayerIndex(0, coords->nz - 1)].z;
    high_ = std::max(bottom, top);
    low_ = std::min(bottom, top);
}

double TINHeightPlane_c::GetValue() {
    Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        return value_;
    double x = 0, y = 0, z = 0;
    coord->CubeToData(0.0, 0.0, value_, x, y, z);
    return z;
}

// The centre supplies x and y for the conversion; of the result only the height is used.
int TINHeightPlane_c::SetValue(double v) {
    double c = v;
    if (Coord_c* coord = Coord_c::GetCurrent()) {
        double offsets[3] = {0.0, 0.0, 0.0};
        coord->GetOffsets(offsets[0], offsets[1], offsets[2]);
        double cx = 0, cy = 0;
        coord->DataToCube(centre_[0] - offsets[0], centre_[1] - offsets[1], v - offsets[2], cx, cy,
                          c);
    }
    return SetSliderPos(SliderOfOffset(c - low_, high_, low_));
}

// Goes by node 0 alone: heights 0, 10 and 30 with value 15 give lower 1 and fraction 0.25. Draw
// uses that fraction at the other nodes too, so the preview follows the layers where they
// undulate.
int TINHeightPlane_c::Locate(DataGrid* grid) {
    HeldCoordinates held(grid, 0);
    DataContainXD_c* coords = held.Get();
    const DataPoint* points = coords != nullptr ? coords->Points() : nullptr;
    if (points != nullptr && coords->ordering != DataOrderLayered)
        throw ErrDContain_BadOrder(__FILE__, __LINE__, coords->ordering);
    const int layers = points != nullptr ? coords->nz : 0;
    const auto at = [&](int i) -> double { return points[coords->LayerIndex(0, i)].z; };
    return LocateBetween(value_, layers, at, &lower_, &fraction_);
}

// The axis is not compared, since a mesh has only one cut direction.
int TINHeightPlane_c::Matches(const SliceRequest& request) {
    return PositionMatches(request) && request.sliceKind == SliceKindCoordinate ? 1 : 0;
}
