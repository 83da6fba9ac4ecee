// The read-side questions about a scheme's point locations: the locations of
// a block of points and their largest and smallest values.
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "tolix/data_file_readers.h"
#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/index_markers.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

// Delivers the locations of a block of points from the read frame, and the stored location
// extremes from the max/min file. A derived scheme hands each question to its parent. The form
// filling three arrays does the reading, and the interleaved form calls it and then merges the
// result. A frame must have been read before an open end can be resolved, so frame 0 is read when
// there is none.
int TXScheme::GetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                              int32_t toZ, float* x, float* y, float* z) {
    if (derivedFlag == 1) {
        // A derived data set has no locations of its own: its parent answers.
        TXScheme* parent = GetParentDatasetPointer();
        // A scheme that is its own parent would call itself without end, so it is refused like a
        // missing one.
        if (parent == nullptr || parent == this)
            return ErrorHandler("No XYZ Locations - Parent Dataset not loaded", "scheme", __LINE__,
                                TXGeneralError);
        return parent->GetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, x, y, z);
    }
    if (readFrame < 0 && ReadFrame(0, 2) == -1)
        return -1;
    // "To the end" is the end of the read frame as GetNumPoints answers it,
    // which a caller sizes its buffers from, whatever the files hold.
    if (toX == TXLastIndex)
        toX = readXPoints - 1;
    // An open end is resolved only for axes the scheme has; on the others the marker is passed on
    // to SCRead unchanged. With 100 points along an axis, the end becomes 99.
    if (toY == TXLastIndex && numberOfDimensions >= 2)
        toY = readYPoints - 1;
    if (toZ == TXLastIndex && numberOfDimensions >= 3)
        toZ = readZPoints - 1;
    const int ids[3] = {xLocID, yLocID, zLocID};
    float* outs[3] = {x, y, z};
    // A null array means that axis is not wanted. If a later axis fails, the arrays before it are
    // already filled.
    for (int axis = 0; axis < 3; ++axis) {
        if (outs[axis] == nullptr)
            continue;
        if (SCRead(-1, ids[axis], -1, fromX, toX, fromY, toY, fromZ, toZ, outs[axis]) == -1)
            return -1;
    }
    return 1;
}

// Fills one array with x, y and z side by side for each point, so xyz must have room for three
// floats per point of the block.
int TXScheme::GetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                              int32_t toZ, float* xyz) {
    if (derivedFlag == 1) {
        TXScheme* parent = GetParentDatasetPointer();
        if (parent == nullptr || parent == this)
            return ErrorHandler("No XYZ Locs - Parent Dataset not loaded", "scheme", __LINE__,
                                TXGeneralError);
        return parent->GetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, xyz);
    }
    if (readFrame < 0 && ReadFrame(0, 2) == -1)
        return -1;
    if (toX == TXLastIndex)
        toX = readXPoints - 1;
    if (toY == TXLastIndex && numberOfDimensions >= 2)
        toY = readYPoints - 1;
    if (toZ == TXLastIndex && numberOfDimensions >= 3)
        toZ = readZPoints - 1;
    // The size below needs real indices. An axis with no points is caught here too, as its open
    // end resolves to 0 - 1 = -1.
    if (toX < 0 || toY < 0 || toZ < 0 || fromX < 0 || fromY < 0 || fromZ < 0)
        return ErrorHandler("Indices < 0", "scheme", __LINE__, TXInvalidIdOrIndex);
    // Ranges include both ends and may run either way: 2 to 5 and 5 to 2 both give 4. Widening to
    // 64 bits before subtracting keeps the difference and the product from overflowing 32 bits.
    const int64_t n = (std::llabs(static_cast<int64_t>(toX) - fromX) + 1) *
                      (std::llabs(static_cast<int64_t>(toY) - fromY) + 1) *
                      (std::llabs(static_cast<int64_t>(toZ) - fromZ) + 1);
    std::vector<float> axes[3];
    try {
        for (auto& axis : axes)
            axis.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return ErrorHandler("A call to allocate memory has failed", "scheme", __LINE__,
                            TXGeneralError);
    }
    // The ends are already resolved, so the block read has the size the arrays were given.
    if (GetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, axes[0].data(), axes[1].data(),
                        axes[2].data()) == -1)
        return -1;
    // Point m starts at 3 * m, so the y of point 2 goes to index 7.
    for (int64_t m = 0; m < n; ++m)
        for (int axis = 0; axis < 3; ++axis)
            xyz[3 * m + axis] = axes[axis][static_cast<size_t>(m)];
    return 1;
}

namespace {

// The axis letter is put into form, so "Global-%s-Loc-max" with "Y" reads "Global-Y-Loc-max". Axes
// with a null output are skipped.
int readLocationExtremes(int ncid, const char* form, float* x, float* y, float* z) {
    static const char* const axes[3] = {"X", "Y", "Z"};
    float* outs[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        if (outs[axis] == nullptr)
            continue;
        char attribute[64];
        std::snprintf(attribute, sizeof attribute, form, axes[axis]);
        float value = 0.0f;
        SuppressOptions_c quiet(&ncopts, &ncerr);
        nc_type type;
        int length = 0;
        // The length must be 1 because netCDF delivers all values of an attribute and there is
        // room for one float. The output is set only after a successful read, though earlier axes
        // may already be filled.
        if (TXAttributeInq(ncid, NC_GLOBAL, attribute, &type, &length) == -1 || length != 1 ||
            TXGetAttribute(ncid, NC_GLOBAL, attribute, &value) == -1)
            return -1;
        *outs[axis] = value;
    }
    return 1;
}

// The largest or smallest point locations, named by `form`, from the max/min
// file; `failure` is the message when they cannot be read.  A derived data
// set has none of its own: `fromParent` asks its parent.
template <class FromParent>
int locationExtremes(TXScheme& scheme, bool derived, const char* form, const char* failure,
                     float* x, float* y, float* z, FromParent fromParent) {
    // The parent is asked through the same public method, so a parent that is itself derived
    // passes the question further up.
    if (derived) {
        TXScheme* parent = scheme.GetParentDatasetPointer();
        if (parent == nullptr || parent == &scheme)
            return scheme.ErrorHandler("No XYZ Locs - Parent Dataset not loaded", "scheme",
                                       __LINE__, TXGeneralError);
        return fromParent(*parent);
    }
    if (scheme.GetMaxMinFileID() < 0)
        return scheme.ErrorHandler("No MaxMin File", "scheme", __LINE__, TXNoSuchFileOrPath);
    if (readLocationExtremes(scheme.GetMaxMinFileID(), form, x, y, z) == -1)
        return scheme.ErrorHandler(failure, "scheme", __LINE__, TXNetCDFReadError);
    return 1;
}

} // namespace

// The lambda holds references to this call's parameters, which works because locationExtremes
// calls it before returning.
int TXScheme::GetMaxXYZLocations(float* x, float* y, float* z) {
    return locationExtremes(*this, derivedFlag == 1, "Global-%s-Loc-max", "Cannot GetMaxLocations",
                            x, y, z,
                            [&](TXScheme& parent) { return parent.GetMaxXYZLocations(x, y, z); });
}

int TXScheme::GetMinXYZLocations(float* x, float* y, float* z) {
    return locationExtremes(*this, derivedFlag == 1, "Global-%s-Loc-min", "Cannot GetMinLoc", x, y,
                            z,
                            [&](TXScheme& parent) { return parent.GetMinXYZLocations(x, y, z); });
}
