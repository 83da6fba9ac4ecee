/*
 * Cuts a data set with a turned, moved and scaled square lattice and interpolates its variables
 * onto the lattice points. The constructor lays out the points once and makes an interpolator to
 * suit the kind of grid; value requests and range searches then go through Interpolate, which uses
 * that interpolator and replaces it when the grid's coordinate block has changed. Coordinates and
 * values are handed out as cache entries. BuildLattice supplies both the interpolator's points and
 * those of the coordinate entry, so value p belongs to point p.
 */
#include "server/slice_kinds.h"

#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/interpolated_values.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/server_errors.h"

#include "picture/geometry.h"
#include "ssclib/nanq.h"

#include <cstdlib>
#include <vector>

// The lattice of an arbitrary slice spans the square from -sqrt(3)/2 to
// sqrt(3)/2 in both directions of its plane (the diagonal of the unit cube),
// placed by the plane's matrix, translation and scale.

namespace {

constexpr double kHalfDiagonal = 0.8660254;
constexpr double kDiagonal = 1.7320508;

// Create data the slice can be built from: at least two lattice points along
// each axis, and a lattice whose size an int holds.
bool LatticeUsable(const ArbSliceData_t& data) {
    // With a single point along an axis, BuildLattice would divide by zero when it works out its
    // step.
    if (data.nu < 2 || data.nv < 2)
        return false;
    // Multiplied in 64 bits so that the test itself can't overflow. The limit is 536870911 points;
    // three floats for each still make an index that fits an int (1610612733).
    return static_cast<int64_t>(data.nu) * data.nv <= INT32_MAX / 4;
}

} // namespace

// The interpolator of the lattice with the coordinate block it was made on
// (a structured grid's records refer to that block while they are computed).
struct SliceArb_c::Interpolator {
    // Three floats per point. Being declared before values, the buffer is destroyed after the
    // interpolator that was given a pointer into it.
    std::vector<float> lattice;
    std::unique_ptr<InterpValues_c> values;
    Interpolate_c* records = nullptr;
    // Interpolate compares this address with the current block's to tell whether the interpolator
    // still fits; it stays null for a TIN.
    const DataContainXD_c* coords = nullptr;
};

SliceArb_c::SliceArb_c(const SliceRequest_t& request, int32_t dataClassId,
                       const ArbSliceData_t& data)
    : Slice3D_c(request, dataClassId, 0), data_(data) {
    // Has to come before the int product in latticeSize_ and the divisions in BuildLattice, as
    // both rely on it.
    if (!LatticeUsable(data))
        throw ErrSlice_NoData(__FILE__, __LINE__);
    params_.axis = SlicePlaneTurned;
    latticeSize_ = data.nu * data.nv;
    interpolator_ = std::make_unique<Interpolator>();
    interpolator_->lattice.resize(3 * static_cast<size_t>(latticeSize_));
    BuildLattice(interpolator_->lattice.data(), data_);
    SetupInterpolator();
    AttachStandardOperators();
}

SliceArb_c::~SliceArb_c() {
    // Drops the interpolator while the other members and the base class are still whole.
    interpolator_.reset();
}

int32_t SliceArb_c::FirstCount(DataGrid*) {
    return data_.nu;
}

int32_t SliceArb_c::SecondCount(DataGrid*) {
    return data_.nv;
}

// The first index runs fastest: with nu = 4, point (1, 2) is 1 + 4 * 2 = 9. An index outside the
// lattice ends the process instead of returning.
int32_t SliceArb_c::PointIndex(int32_t, int32_t i, int32_t j) {
    const int32_t index = i + data_.nu * j;
    if (index < 0 || index >= latticeSize_) {
        std::fprintf(stderr, "BOUNDS ERROR Index into array of maximum size %d.\n", latticeSize_);
        std::fprintf(stderr, "Given (X = %d, Y = %d, Z = %d) -> Index = %d\n", i, j, 0, index);
        std::abort();
    }
    return index;
}

int SliceArb_c::IsSpread() {
    return data_.nu != 1 ? 1 : 0;
}

void SliceArb_c::DrawOutline() {}

// Needs counts of at least 2 and room for 3 * nu * nv floats; cell centres are left to the caller.
// Points start at the positive corner and step down: nu = 3 gives 0.8660254, 0 and -0.8660254.
// Here i moves the second coordinate and j the first.
void SliceArb_c::BuildLattice(float* out, const ArbSliceData_t& data) {
    const double du = kDiagonal / (data.nu - 1);
    const double dv = kDiagonal / (data.nv - 1);
    for (int32_t i = 0; i < data.nu; ++i) {
        for (int32_t j = 0; j < data.nv; ++j) {
            float p[4] = {static_cast<float>(kHalfDiagonal - j * dv),
                          static_cast<float>(kHalfDiagonal - i * du), 0.0f, 1.0f};
            VecTransform(p, data.matrix);
            float* o = out + 3 * static_cast<size_t>(i + data.nu * j);
            // The translation is added before scaling and so is scaled too: point 0.5, translation
            // 0.5 and scale 10 give 10, not 5.5.
            o[0] = (data.translation[0] + p[0]) * data.scale[0];
            o[1] = (data.translation[1] + p[1]) * data.scale[1];
            o[2] = (data.translation[2] + p[2]) * data.scale[2];
        }
    }
}

// Replaces the interpolator for the current data set. Without a data set, or for a grid of neither
// kind below, no new one is made, and Interpolate then gives NaN.
void SliceArb_c::SetupInterpolator() {
    if (GetDataSetId() == -1)
        return;
    DataGrid* grid = Grid();
    float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
    grid->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    DVec3 low;
    low.x = xmin, low.y = ymin, low.z = zmin;
    DVec3 high;
    high.x = xmax, high.y = ymax, high.z = zmax;
    Interpolator& interp = *interpolator_;
    // Cleared first, so that if making the new interpolator fails, the null coords differs from
    // the next block Interpolate is given and the setup is tried again.
    interp.values.reset();
    interp.records = nullptr;
    interp.coords = nullptr;
    if (grid->GetKind() == DataSetKind::TIN) {
        auto* made = new TINValueInterp_c(low, high, TINGrid::Find(grid->GetId()),
                                          interp.lattice.data(), latticeSize_);
        interp.values.reset(made);
        interp.records = made;
    } else if (grid->GetKind() == DataSetKind::Gridded) {
        const int frame = SliceFrameIndex(grid);
        DataContainXD_c* coords = grid->GetCoordinates(0, frame);
        auto* made = new GridValueInterp_c(low, high, coords, interp.lattice.data(), latticeSize_);
        interp.values.reset(made);
        interp.records = made;
        interp.coords = coords;
        grid->ReleaseCoordinates(0, frame);
    }
}

void SliceArb_c::Interpolate(DataContainXD_c* field, float* out) {
    DataGrid* grid = Grid();
    const float* values = field ? field->Values() : nullptr;
    // Every point starts as NaN, so the early returns and a missing interpolator leave values that
    // count as missing.
    for (int32_t p = 0; p < latticeSize_; ++p)
        out[p] = NANQ_c::NaN.f;
    if (values == nullptr)
        return;
    if (grid->GetKind() == DataSetKind::Gridded) {
        // The records of a grid refer to its coordinate block: a block read
        // anew since gets an interpolator of its own.
        WithCoordinates(grid, SliceFrameIndex(grid), [&](DataContainXD_c* coords) {
            // Also true when the slice was set up without an interpolator, whose coords is null.
            if (coords != interpolator_->coords)
                SetupInterpolator();
            if (interpolator_->values)
                interpolator_->values->Values(values, out);
        });
        return;
    }
    if (interpolator_->values)
        interpolator_->values->Values(values, out);
}

float* SliceArb_c::AcquireXYZ(int key, int) {
    DataGrid* grid = Grid();
    ArrayCacheRef_c ref(coordCache_.get(), SliceGeometryFrameId(grid), key, -2);
    if (void* cached = LockSliceEntry(ref))
        return static_cast<float*>(cached);
    const size_t count = static_cast<size_t>(AllPointCount(GetDataSetId(), 0));
    return FillSliceEntry(ref, static_cast<int64_t>(count), 3, [&](float* block) {
        BuildLattice(block, data_);
        // Averages the points just written to the same block, so it must follow BuildLattice.
        FillCellCentreXYZ(block);
    });
}

float* SliceArb_c::AcquireValues(int key, int variable) {
    DataGrid* grid = Grid();
    return CachedValues(grid, key, variable, [&](ArrayCacheRef_c& ref, int frame, double stamp) {
        float* out = nullptr;
        WithScalarData(grid, variable, frame, [&](DataContainXD_c* values) {
            // Throwing here keeps an entry full of NaN out of the cache when the variable has no
            // data.
            if (values == nullptr || values->Values() == nullptr)
                throw ErrSlice_NoData(__FILE__, __LINE__);
            // The weighted sums go to a block of their own first: the records
            // may have to be computed, which a command can cut short.
            std::vector<float> lattice(static_cast<size_t>(latticeSize_));
            Interpolate(values, lattice.data());
            const size_t count = static_cast<size_t>(AllPointCount(GetDataSetId(), frame));
            out = FillValueEntry(
                ref, static_cast<int64_t>(count),
                [&](float* block) { std::copy(lattice.begin(), lattice.end(), block); }, stamp);
        });
        return out;
    });
}

// Only widens the range, so the caller must set *max and *min beforehand: a *max of 5 with values
// 3, NaN and 7 becomes 7. The range is that of the interpolated points, not of the data set's own
// values.
void SliceArb_c::RangeOfFields(DataGrid*, int, DataContainXD_c* largest, DataContainXD_c* smallest,
                               float* max, float* min) {
    std::vector<float> scratch(static_cast<size_t>(latticeSize_));
    if (largest != nullptr) {
        Interpolate(largest, scratch.data());
        for (float v : scratch)
            if (!NANQ_c::IsMissing(v) && v > *max)
                *max = v;
    }
    if (smallest != nullptr) {
        Interpolate(smallest, scratch.data());
        for (float v : scratch)
            if (!NANQ_c::IsMissing(v) && v < *min)
                *min = v;
    }
}

Slice_c* CreateArbSlice(const SliceRequest_t& request, int32_t dataClassId,
                        const ArbSliceData_t& data) {
    // Tested here as well because the constructor's own check runs only after its base class has
    // been built.
    if (!LatticeUsable(data))
        throw ErrSlice_NoData(__FILE__, __LINE__);
    return new (ML_HERE) SliceArb_c(request, dataClassId, data);
}
