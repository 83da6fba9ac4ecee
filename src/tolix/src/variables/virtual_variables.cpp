// Virtual scalars and vectors.
#include "tolix/virtual_variables.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "errors/checked_count.h"
#include "tolix/grib_grid.h"
#include "tolix/markers.h"
#include "tolix/scheme.h"

// Serves reads of virtual scalars, computing grid-point locations from the scheme's GRIB
// description and refusing requests to write or to read a stored extremes field. GetValues is the
// entry: the grid-location kind goes to GridLocationValues, other kinds go to TXScalar_c. There
// varID, compared with the scheme's location IDs, decides whether longitudes, latitudes or the
// level height come out. GetGlobalMaxMin obtains its data through GetValues as well and keeps the
// result in globalMax and globalMin, so later calls do not compute the grid again.
TXVirtualScalar_c::~TXVirtualScalar_c() {
    globalMax = TXNoMaxYet;
    globalMin = TXNoMinYet;
}

int TXVirtualScalar_c::GetValues(int32_t frame, int fileId, int32_t fromX, int32_t toX,
                                 int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ,
                                 int32_t from4, int32_t to4, void* values) {
    // For grid locations the frame, fileId and fourth-dimension bounds are dropped, since the
    // scheme alone determines the result. The untyped pointer is cast, so values must point to
    // float storage.
    if (kind == TXVirtualGridLocation)
        return GridLocationValues(fromX, toX, fromY, toY, fromZ, toZ, static_cast<float*>(values));
    return TXScalar_c::GetValues(frame, fileId, fromX, toX, fromY, toY, fromZ, toZ, from4, to4,
                                 values);
}

int TXVirtualScalar_c::NetCDFWriteVar(int, int, int, const long*, const long*, const void*) {
    return Report(__LINE__, TXGeneralError, "Unable to write virtual scalar:%s", name);
}

// The extremes of a virtual scalar are worked out from its values in GetGlobalMaxMin, not read
// from a field.
int TXVirtualScalar_c::ReadMaxMin(int, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  float*) {
    return Report(__LINE__, TXGeneralError, "Unable to read maxmin field for scalar:%s", name);
}

int TXVirtualScalar_c::AddAttribute(const char*, nc_type, int32_t, const void*) {
    return Report(__LINE__, TXGeneralError, "Unable to write to virtual scalar:%s", name);
}

int TXVirtualScalar_c::WriteAttributes(int) {
    return Report(__LINE__, TXGeneralError, "Unable to write to virtual scalar:%s", name);
}

int TXVirtualScalar_c::WriteFillValue(const void*) {
    return Report(__LINE__, TXGeneralError, "Unable to write to virtual scalar:%s", name);
}

// Locations of a GRIB-described grid.  Negative upper bounds are resolved to
// the stored grid and every range must lie inside it, so that the output
// receives exactly the points the ranges select.
int TXVirtualScalar_c::GridLocationValues(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                                          int32_t fromZ, int32_t toZ, float* values) {
    // This failure returns -1 without a report, unlike the ones below.
    if (scheme == nullptr || values == nullptr)
        return -1;
    // Slots 0 to 5 are passed on to SubSample, 6 and 7 give the window's columns and rows, and 8
    // and 9 the size of the full GRIB grid. The argument order of GetGribGDS fixes these
    // positions.
    int32_t sampling[10];
    unsigned char* gds = nullptr;
    float levelHeight = 0.0f;
    int gridFlags[3];
    if (scheme->GetGribGDS(&sampling[0], &sampling[1], &sampling[2], &sampling[3], &sampling[4],
                           &sampling[5], &sampling[6], &sampling[7], &sampling[8], &sampling[9],
                           &gds, &levelHeight, &gridFlags[0], &gridFlags[1], &gridFlags[2]) != 1)
        return Report(__LINE__, TXGeneralError, "Unable to get GribGDS");
    const int32_t columns = sampling[6];
    const int32_t rows = sampling[7];
    // The window that the sampling information describes must be the grid
    // whose points a caller sizes its buffer from.
    int32_t gridX = 1, gridY = 1, layers = 1;
    scheme->GetNumPoints(&gridX, &gridY, &layers);
    if (columns != gridX || rows != gridY)
        return Report(__LINE__, TXGeneralError,
                      "GribGDS sampling of %d x %d points does not match the grid (%d x %d)",
                      columns, rows, gridX, gridY);

    // Both bounds are inclusive indexes from 0, so a range selects to - from + 1 points.
    struct Range {
        int32_t from;
        int32_t to;
        int32_t size;
        const char* axis;
    } ranges[3] = {{fromX, toX, columns, "X"}, {fromY, toY, rows, "Y"}, {fromZ, toZ, layers, "Z"}};
    for (Range& range : ranges) {
        // With a size of 10, an upper bound of -1 becomes 9. A negative lower bound is not
        // resolved but refused, and so is an axis of size 0, whose upper bound would become -1.
        if (range.to < 0)
            range.to = range.size - 1;
        if (range.from < 0 || range.from > range.to || range.to >= range.size)
            return Report(__LINE__, TXGeneralError, "From: %d To:%d Out of Range for Dim:%s (%d)",
                          range.from, range.to, range.axis, range.size);
    }
    // The cast comes first so that the multiplications run in 64 bits. Ranges 0-99, 0-49 and 0-1
    // give 100 * 50 * 2 = 10000 values.
    const int64_t n = static_cast<int64_t>(ranges[0].to - ranges[0].from + 1) *
                      (ranges[1].to - ranges[1].from + 1) * (ranges[2].to - ranges[2].from + 1);

    // The height is one number for the whole grid, so this case returns before the XY grid is
    // allocated and computed.
    if (varID == scheme->GetZLocID()) {
        std::fill(values, values + n, levelHeight);
        return 1;
    }
    if (varID != scheme->GetXLocID() && varID != scheme->GetYLocID())
        return Report(__LINE__, TXGeneralError, "Unable to Compute GDS XY Grid");

    // Longitudes (X) or latitudes (Y) of every node of the full GRIB grid,
    // cut to the stored window and, for longitudes, mended across jumps.
    const int32_t gridColumns = sampling[8];
    const int32_t gridRows = sampling[9];
    const int64_t gridPoints = static_cast<int64_t>(gridColumns) * gridRows;
    const int64_t windowPoints = static_cast<int64_t>(columns) * rows;
    // The factors are tested one by one because two negative counts would give a positive product:
    // -3 * -4 is 12. The upper limit keeps the cast to int32_t below exact.
    if (gridColumns < 1 || gridRows < 1 || gridPoints > INT32_MAX / 4 || windowPoints < 1 ||
        windowPoints > INT32_MAX / 4)
        return Report(__LINE__, TXGeneralError, "Unable to Compute GDS XY Grid");
    // The nothrow form yields null on failure, which the test below turns into a report instead of
    // an exception.
    std::unique_ptr<float[]> lon(new (std::nothrow) float[static_cast<size_t>(gridPoints)]);
    std::unique_ptr<float[]> lat(new (std::nothrow) float[static_cast<size_t>(gridPoints)]);
    std::unique_ptr<float[]> window(new (std::nothrow) float[static_cast<size_t>(windowPoints)]);
    if (!lon || !lat || !window)
        return Report(__LINE__, TXGeneralError, "Alloc Failed (nbytes %lld)",
                      static_cast<long long>((2 * gridPoints + windowPoints) * 4));
    if (ComputeXYGrid(gds, scheme->GetGribGDSSize(), lon.get(), lat.get(),
                      static_cast<int32_t>(gridPoints), 0) == -1)
        return Report(__LINE__, TXGeneralError, "Unable to Compute GDS XY Grid");
    const bool isX = varID == scheme->GetXLocID();
    // ComputeXYGrid was given both arrays, but just the one that varID asks for is cut to the
    // window.
    if (SubSample(sampling[0], sampling[1], sampling[2], sampling[3], sampling[4], sampling[5],
                  columns, rows, gridColumns, gridRows, isX ? lon.get() : lat.get(), window.get(),
                  gridFlags[0], gridFlags[1], gridFlags[2]) == -1)
        return Report(__LINE__, TXGeneralError, "Unable to sub sample X Data");
    // The whole window is mended before the requested block is copied, so a point has the same
    // longitude whether a caller asks for a part or for the full range.
    if (isX)
        AdjustLonDiscontinuity(columns, rows, window.get());

    // Every layer of the requested block holds the same plane.
    size_t k = 0;
    // X varies fastest in the output. In a window 4 columns wide, row 2 and column 1 are read from
    // index 2 * 4 + 1 = 9.
    for (int32_t layer = ranges[2].from; layer <= ranges[2].to; ++layer)
        for (int32_t row = ranges[1].from; row <= ranges[1].to; ++row)
            for (int32_t column = ranges[0].from; column <= ranges[0].to; ++column)
                values[k++] = window[static_cast<size_t>(row) * static_cast<size_t>(columns) +
                                     static_cast<size_t>(column)];
    return 1;
}

int TXVirtualScalar_c::GetGlobalMaxMin(float* max, float* min) {
    // The test of globalMax stands for both extremes, because they are set together below. For
    // other kinds, or without a scheme, the fields are returned as they stand.
    if (TXNoExtremeSeen(globalMax) && kind == TXVirtualGridLocation && scheme != nullptr) {
        int32_t nx = 1;
        int32_t ny = 1;
        int32_t nz = 1;
        scheme->GetNumPoints(0, &nx, &ny, &nz);
        // The counts come from the data file: their product may pass any
        // limit, and the message gives the bytes that it would take.
        const int64_t n = txCheckedProduct({nx, ny, nz}).value_or(INT64_MAX);
        // A product that overflows arrives here as INT64_MAX and fails the limit, so it ends in
        // the same report as an empty grid or a failed allocation.
        std::unique_ptr<float[]> area(n > 0 && n < INT32_MAX / 4
                                          ? new (std::nothrow) float[static_cast<size_t>(n)]
                                          : nullptr);
        if (!area)
            return Report(__LINE__, TXGeneralError, "Alloc Failed (nbytes %s)",
                          txProductText({nx, ny, nz, sizeof(float)}).c_str());
        // A failure leaves globalMax unset, so the next call tries again, and max and min are not
        // written.
        if (GetValues(0, -1, 0, nx - 1, 0, ny - 1, 0, nz - 1, 0, 0, area.get()) == -1)
            return -1;
        // One plane is enough for the scan, because the layers of a location field repeat it.
        const int64_t plane = static_cast<int64_t>(nx) * ny;
        const auto extremes = std::minmax_element(area.get(), area.get() + plane);
        globalMin = *extremes.first;
        globalMax = *extremes.second;
    }
    if (max != nullptr)
        *max = globalMax;
    if (min != nullptr)
        *min = globalMin;
    return 1;
}
