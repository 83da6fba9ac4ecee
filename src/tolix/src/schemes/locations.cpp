// Locations of a scheme's points: their configuration, the three location
// variables, writing location values, and dynamic locations computed from the
// GRIB grid definition.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "errors/checked_count.h"
#include "schemes/location_ranges.h"
#include "ssclib/nanq.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/index_markers.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"
#include "tolix/virtual_variables.h"

int TXScheme::GetLocConfig() const {
    if ((locationFlags & 1) != 0)
        return 1;
    return (locationFlags & 2) != 0 ? 3 : 0;
}

// The coordinate system goes first because the overload below looks up the axis units and refuses
// a non-spherical scheme that has none.
int TXScheme::ConfigureLocations(int config, int system, const char* units) {
    if (SetCoordSystem(system, units) == -1)
        return -1;
    return ConfigureLocations(config);
}

// Records the choice as "TimeVarLocFlag", defines the three location variables where the scheme
// stores its locations, then resets the header's extremes. With 0 the variables are fixed in time,
// with 1 the three of them vary by frame, and with 3 Z alone varies.
int TXScheme::ConfigureLocations(int config) {
    if (Define() == -1)
        return -1;
    if (config == 1)
        locationFlags |= 0x1;
    else if (config == 3)
        locationFlags |= 0x3;
    else if (config != 0)
        ErrorHandler("TimeVarFlag", "scheme3", __LINE__, TXInvalidParameter);

    // The attribute is an NC_SHORT, so the int is narrowed into a variable of that type before its
    // address is handed on.
    const short stored = static_cast<short>(config);
    {
        // This guard's block ends before WriteUnsetLocationRanges runs, which takes the data set's
        // lock with a guard of its own.
        TXDataSetLockGuard lock(dataSet);
        if (!lock.Held())
            return -1;
        if (WriteEntryAndBaseAttribute("TimeVarLocFlag", NC_SHORT, 1, &stored, true, true) == -1)
            return ErrorHandler("Unable to Configure Locations", "scheme3", __LINE__,
                                TXNetCDFWriteError);
        if (dataSet->IsFloating() == 0)
            TXFileFlush(dataSet->GetTxkaID());
    }

    // Units of the axes: degrees for a spherical system, else the header's.
    char units[ScratchSize];
    // ReadEntryText returns the scheme's shared scratch text, which the next such read overwrites,
    // so the units are copied into a local array first.
    std::snprintf(units, sizeof units, "%s", ReadEntryText("CoordUnits"));
    // A spherical system passes without header units because degrees and meters are filled in for
    // it below.
    if (dataSet == nullptr || (units[0] == '\0' && coordSystem != kCoordinatesSpherical))
        return ErrorHandler("Must SetCoordSystem First", "scheme3", __LINE__, TXNotConfigured);
    const bool spherical = coordSystem == kCoordinatesSpherical;
    const char* axisUnits[3] = {spherical ? "global degrees" : units,
                                spherical ? "global degrees" : units, spherical ? "meters" : units};

    // Config 3 is split by axis: X and Y get time flag 0 and Z gets 1. Configs 0 and 1 give the
    // same flag to the three axes.
    const int xyTime = config == 3 ? 0 : config;
    const int zTime = config == 3 ? 1 : config;
    // Derived schemes get no variables here, and dynamic ones get virtual records from
    // ConfigureDynamicLocations. ConfigureLocationsAsDynamic therefore has to run before this test
    // if the variables are to stay out of the file.
    if (derivedFlag == 0 && dynamicLocations == 0) {
        static const char* const names[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
        static const char* const longNames[3] = {"X-Loc-Offsets", "Y-Loc-Offsets", "Z-Loc-Offsets"};
        static const char* const comments[3] = {"Float offsets from the dataset's XBase Attribute",
                                                "Float offsets from the dataset's YBase Attribute",
                                                "Float offsets from the dataset's ZBase Attribute"};
        for (int axis = 0; axis < 3; ++axis) {
            const int id = TXVarDefn(baseFileID, names[axis], longNames[axis], NC_FLOAT, 1,
                                     axis < 2 ? xyTime : zTime, 1, 1, 1, axisUnits[axis],
                                     comments[axis], TXVarScalar, 0, &NANQ_c::Fill.f);
            if (id < 0)
                return -1;
        }
    }

    return WriteUnsetLocationRanges(*this, "scheme3");
}

int WriteUnsetLocationRanges(TXScheme& scheme, const char* unit) {
    TXDataSet* set = scheme.GetDataSet();
    TXDataSetLockGuard lock(set);
    if (!lock.Held())
        return -1;
    // A floating data set has no header entry to reset, which counts as success.
    if (set->IsFloating() != 0)
        return 1;
    const int header = set->GetTxkaID();
    // The location extremes start anew in the header.
    scheme.ForgetFoldedStatics();
    if (TXDefineToggle(1, header) == -1)
        return scheme.ErrorHandler("Define Mode Failed", unit, __LINE__, TXGeneralError);
    static const char* const ranges[6] = {"Global-X-Loc-max", "Global-X-Loc-min",
                                          "Global-Y-Loc-max", "Global-Y-Loc-min",
                                          "Global-Z-Loc-max", "Global-Z-Loc-min"};
    int written = 1;
    // A failed write does not end the loop: define mode still has to be left below before an error
    // may be returned.
    for (int i = 0; i < 6; ++i) {
        // Even positions are maxima and odd ones minima: i = 2 is "Global-Y-Loc-max" and i = 3 is
        // "Global-Y-Loc-min". The order of the names above must keep this pattern.
        const float value = i % 2 == 0 ? TXNoMaxYet : TXNoMinYet;
        if (TXWriteAttribute(header, scheme.GetEntryID(), ranges[i], NC_FLOAT, 1, &value) == -1)
            written = -1;
    }
    // Define mode is left before either failure is reported, and a failed write is reported ahead
    // of a failed exit.
    const int left = TXDefineToggle(0, header);
    if (written == -1)
        return scheme.ErrorHandler("Failed to Write Global Location Header", unit, __LINE__,
                                   TXGeneralError);
    if (left == -1)
        return scheme.ErrorHandler("Define Mode End Failed", unit, __LINE__, TXGeneralError);
    return 1;
}

// Writes one array per axis through SCWrite. Fixed locations go to frame 0 of the base file,
// time-varying ones to the current write frame in the write file. A null array leaves its axis
// untouched, so a caller can rewrite Z alone.
int TXScheme::SetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                              int32_t toZ, float* x, float* y, float* z) {
    int32_t frame = 0;
    int file = baseFileID;
    if ((locationFlags & 0x3) != 0) {
        frame = writeFrame;
        file = writeFileID;
        // Time-varying locations need a current write frame, so the call fails when none is open
        // (a negative frame) or when the frame lies at or past totalFrames.
        if (frame < 0 || frame >= totalFrames) {
            std::snprintf(messageText, sizeof messageText, "CurrentWriteFrame (%d)",
                          static_cast<int>(writeFrame));
            return ErrorHandler(messageText, "scheme3", __LINE__, TXInvalidParameter);
        }
    }
    if (derivedFlag != 0)
        return ErrorHandler("Derived Datasets may not have locations set", "scheme3", __LINE__,
                            TXGeneralError);
    if (file < 0) {
        std::snprintf(messageText, sizeof messageText, "Frame %d has a bad netCDF fileid",
                      static_cast<int>(writeFrame));
        return ErrorHandler(messageText, "scheme3", __LINE__, TXFrameInvalidReferences);
    }
    // The three ids must exist even if the caller passes just one array.
    if (xLocID < 0 || yLocID < 0 || zLocID < 0)
        return ErrorHandler("Locations not defined for this scheme", "scheme3", __LINE__,
                            TXNotDefined);
    const int ids[3] = {xLocID, yLocID, zLocID};
    float* arrays[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        if (arrays[axis] == nullptr)
            continue;
        // A failure returns at once, so axes written before it keep their new values.
        if (SCWrite(file, ids[axis], frame, fromX, toX, fromY, toY, fromZ, toZ, arrays[axis]) == -1)
            return -1;
        // Ending the definitions reopens nothing: the file stays the same.
        if (file != baseFileID && (locationFlags & 0x3) == 0)
            file = baseFileID;
    }
    return 1;
}

// Takes the points as x, y, z triples, splits them into one borrowed buffer per axis and hands
// those to the overload above. The ranges must be resolved here first, because the number of
// points decides the buffer size.
int TXScheme::SetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                              int32_t toZ, const float* xyz) {
    if (derivedFlag != 0)
        return ErrorHandler("Locations may not be written for derived data", "scheme3", __LINE__,
                            TXGeneralError);
    int32_t frame = 0;
    if ((locationFlags & 0x3) != 0) {
        frame = writeFrame;
        if (frame < 0 || frame >= totalFrames) {
            std::snprintf(messageText, sizeof messageText, "CurrentWriteFrame (%d)",
                          static_cast<int>(writeFrame));
            return ErrorHandler(messageText, "scheme3", __LINE__, TXInvalidParameter);
        }
    }
    if (xLocID < 0 || yLocID < 0 || zLocID < 0)
        return ErrorHandler("Locations weren't configured", "scheme3", __LINE__, TXGeneralError);
    if (xyz == nullptr)
        return ErrorHandler("Parameter NULL", "scheme3", __LINE__, TXGeneralError);
    int32_t nx = 1, ny = 1, nz = 1;
    const size_t f = static_cast<size_t>(frame);
    // The frame's own counts are used where they are recorded; a frame past the end of the vectors
    // falls back to the current write counts.
    nx = f < frameXPoints.size() ? frameXPoints[f] : writeXPoints;
    ny = f < frameYPoints.size() ? frameYPoints[f] : writeYPoints;
    nz = f < frameZPoints.size() ? frameZPoints[f] : writeZPoints;
    if (toX == TXLastIndex)
        toX = nx - 1;
    if (numberOfDimensions >= 2 && toY == TXLastIndex)
        toY = ny - 1;
    if (numberOfDimensions >= 3 && toZ == TXLastIndex)
        toZ = nz - 1;
    // Axes the scheme lacks are pinned to index 0, so they count as one point in the product below
    // whatever the caller passed.
    if (numberOfDimensions < 2)
        fromY = toY = 0;
    if (numberOfDimensions < 3)
        fromZ = toZ = 0;
    // Points along each axis, each up to 2^32: their product is counted
    // without overflow.
    const int64_t along[3] = {std::llabs(static_cast<int64_t>(toX) - fromX) + 1,
                              std::llabs(static_cast<int64_t>(toY) - fromY) + 1,
                              std::llabs(static_cast<int64_t>(toZ) - fromZ) + 1};
    // A product that does not fit 64 bits becomes INT64_MAX, which the next test rejects.
    const int64_t n = txCheckedProduct({along[0], along[1], along[2]}).value_or(INT64_MAX);
    // The limit keeps the rounded byte count within int32_t: the largest n allowed, 536870909,
    // gives 2147483640 bytes below.
    if (n > (INT32_MAX - 8) / 4) {
        std::snprintf(messageText, sizeof messageText, "Alloc Failed (nbytes %s)",
                      txProductText({along[0], along[1], along[2], 4}).c_str());
        return ErrorHandler(messageText, "scheme3", __LINE__, TXGeneralError);
    }
    // Four bytes per float, taken to a multiple of 8 strictly above the need: 5 points need 20
    // bytes and get 24, and 4 points need 16 and also get 24.
    const int32_t bytes = static_cast<int32_t>((4 * n / 8 + 1) * 8);
    // The three loans live until this method returns, so they outlast the write at its end that
    // reads the split arrays.
    UseBuffer_c lenders[3] = {UseBuffer_c(this), UseBuffer_c(this), UseBuffer_c(this)};
    float* split[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        Buffer_c* buffer = lenders[axis].GetBuf();
        if (buffer == nullptr)
            return -1;
        split[axis] = static_cast<float*>(buffer->Allocate(bytes));
        if (split[axis] == nullptr) {
            std::snprintf(messageText, sizeof messageText, "Alloc Failed (nbytes %d)",
                          static_cast<int>(bytes));
            return ErrorHandler(messageText, "scheme3", __LINE__, TXGeneralError);
        }
    }
    // Point p starts at element 3 * p: for p = 2, elements 6, 7 and 8 go to position 2 of the X, Y
    // and Z arrays.
    for (int64_t p = 0; p < n; ++p)
        for (int axis = 0; axis < 3; ++axis)
            split[axis][p] = xyz[3 * p + axis];
    // The end indices passed on are the resolved ones, so the writer sees the same number of
    // points as was split.
    return SetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, split[0], split[1], split[2]);
}

// Passes the addresses of its own parameters as one-element arrays, with each range starting and
// ending at the same index.
int TXScheme::SetXYZLocation(int32_t i, int32_t j, int32_t k, float x, float y, float z) {
    return SetXYZLocations(i, i, j, j, k, k, &x, &y, &z);
}

int TXScheme::SetXYZLocation(int32_t i, int32_t j, int32_t k, const float* xyz) {
    return SetXYZLocations(i, i, j, j, k, k, xyz);
}

// Sets the flag in memory and stores it as a global attribute of the base file, from which
// ReadDynamicLocationAtt restores it.
int TXScheme::ConfigureLocationsAsDynamic(int dynamicType) {
    if (dynamicType != 1) {
        std::snprintf(messageText, sizeof messageText, "Dymamic Type:%d not recognized",
                      dynamicType);
        return ErrorHandler(messageText, "scheme3", __LINE__, TXGeneralError);
    }
    dynamicLocations = 1;
    const short one = 1;
    if (TXWriteAttribute(baseFileID, NC_GLOBAL, "DynamicLocationsFlag", NC_SHORT, 1, &one) == -1)
        return ErrorHandler("Unable to Configure Dynamic Locations", "scheme3", __LINE__,
                            TXNetCDFWriteError);
    return 1;
}

// A missing or ill-formed attribute means the locations are not dynamic, so this returns 1 in
// either case and keeps netCDF quiet meanwhile.
int TXScheme::ReadDynamicLocationAtt() {
    short flag = 0;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    nc_type valueType = 0;
    int length = 0;
    // Type and length are checked before the value is read, since the destination has room for a
    // single short.
    if (TXAttributeInq(baseFileID, NC_GLOBAL, "DynamicLocationsFlag", &valueType, &length) != -1 &&
        valueType == NC_SHORT && length == 1 &&
        TXGetAttribute(baseFileID, NC_GLOBAL, "DynamicLocationsFlag", &flag) != -1)
        dynamicLocations = flag;
    else
        dynamicLocations = 0;
    return 1;
}

// Puts three virtual scalar records in slots 0 to 2 of the variable table and makes those slots
// the location ids. They span the Y and X dimensions, so both must be set up beforehand.
int TXScheme::ConfigureDynamicLocations() {
    static const char* const names[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
    static const char* const units[3] = {"degrees", "degrees", "meters"};
    if (variables.size() < 3)
        variables.resize(3);
    const int dims[2] = {yDimension, xDimension};
    const int roles[2] = {2, 1};
    for (int axis = 0; axis < 3; ++axis) {
        std::unique_ptr<TXVirtualScalar_c> record(new (std::nothrow) TXVirtualScalar_c());
        if (!record)
            return ErrorHandler("A call to allocate memory has failed", "scheme3", __LINE__,
                                TXGeneralError);
        record->SetVarName(names[axis]);
        record->SetTypes(NC_FLOAT, NC_FLOAT);
        record->SetDimensions(2, dims, roles);
        record->SetVarFlags(TXVarGlobalMaxMin | TXVarScalar | TXVarMaxMinRecord);
        record->SetUnits(units[axis]);
        record->SetComment("Offset from Dataset's base location");
        record->SetLongName(names[axis]);
        // There is no netCDF variable behind a virtual record, hence the -1.
        record->SetnetCDFVarID(-1);
        record->SetScheme(this);
        record->SetVarID(axis);
        record->SetKind(TXVirtualGridLocation);
        // The move into the table empties `record`, so a plain pointer is kept for the steps that
        // follow it.
        TXVirtualScalar_c* raw = record.get();
        variables[static_cast<size_t>(axis)] = std::move(record);
        (axis == 0 ? xLocID : axis == 1 ? yLocID : zLocID) = axis;
        raw->ConfigureVarRecord();
        raw->SetFillValue(&scalarFill);
        scalarList.push_back(axis);
    }
    return 1;
}
