// Storing a GRIB grid definition section with its sampling window in a
// scheme's base data file, and reading it back.
#include <cstdio>
#include <cstring>

#include "tolix/deferred_writes.h"
#include "tolix/grib_grid.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

// Defines the scheme's single GribGDS byte variable, attaches the sampling window and level height
// as attributes, and queues the section's bytes. Success returns the new variable's ID, which may
// be 0, so callers should test for a negative result rather than for 1.
int TXScheme::ConfigureGribGDS(int32_t xStart, int32_t xStop, int32_t xStep, int32_t yStart,
                               int32_t yStop, int32_t yStep, int32_t columns, int32_t rows,
                               int32_t gridColumns, int32_t gridRows, int32_t size,
                               const unsigned char* gds, float levelHeight, int mirrorRows,
                               int mirrorRowOrder, int wrapGrid) {
    if (Define() == -1)
        return -1;
    if (gribGDSVarID >= 0)
        return ErrorHandler("Grib GDS already configured.", "scheme3", __LINE__, TXNotConfigured);
    if (size <= 0)
        return ErrorHandler("Invalid parameters to ConfigureGribGDS", "scheme3", __LINE__,
                            TXGeneralError);
    const signed char fill = 0;
    const int id = DefineVariable("GribGDS", "Grib Grid Definition Section", NC_BYTE, "No Units",
                                  nullptr, 0, size, 0, -1, &fill);
    if (id < 0)
        return -1;
    gribGDSVarID = id;
    // The order is part of the file layout: ReadGribGDS and GetGribGDS unpack these values by
    // position, the window and grid sizes at 0 to 9 and the three flags at 10 to 12.
    const int32_t sampling[13] = {xStart,     xStop,          xStep,   yStart,      yStop,
                                  yStep,      columns,        rows,    gridColumns, gridRows,
                                  mirrorRows, mirrorRowOrder, wrapGrid};
    if (SetAttribute("GribGDS", "SamplingInfo", NC_INT, 13, sampling) != 1 ||
        SetAttribute("GribGDS", "LevelHeight", NC_FLOAT, 1, &levelHeight) != 1)
        return -1;
    // Without bytes the variable and its attributes still exist, and WriteGribGDS can supply the
    // section later.
    if (gds == nullptr)
        return id;
    // Index ranges include their last element, so a section of 28 bytes is queued as 0 to 27. The
    // unused dimensions are passed as zeros.
    if (pendingDefinitions->AddWriteVar(baseFileID, id, 0, 0, size - 1, 0, 0, 0, 0, 0, 0, gds,
                                        static_cast<size_t>(size)) == -1)
        return -1;
    return id;
}

int TXScheme::WriteGribGDS(int32_t from, int32_t to, const unsigned char* bytes) {
    if (gribGDSVarID < 0)
        return ErrorHandler("No Grib GDS in Dataset", "scheme3", __LINE__, TXNotDefined);
    return WriteVarArray(gribGDSVarID, from, to, 0, 0, 0, 0, 0, 0, bytes);
}

int TXScheme::ReadGribGDS(int32_t from, int32_t to, int32_t* xStart, int32_t* xStop, int32_t* xStep,
                          int32_t* yStart, int32_t* yStop, int32_t* yStep, int32_t* columns,
                          int32_t* rows, int32_t* gridColumns, int32_t* gridRows,
                          unsigned char* bytes, float* levelHeight, int* mirrorRows,
                          int* mirrorRowOrder, int* wrapGrid) {
    if (gribGDSVarID < 0)
        return ErrorHandler("No Grib GDS in Dataset", "scheme3", __LINE__, TXNotDefined);
    // A null buffer skips only the byte read; the attributes below are still fetched.
    if (bytes != nullptr && GetVar(gribGDSVarID, from, to, 0, 0, 0, 0, 0, 0, bytes) == -1)
        return -1;
    TXVar_c* record = GetVarRec(gribGDSVarID);
    if (record == nullptr)
        return -1;
    // The attribute must hold its thirteen values before it is read whole.
    nc_type valueType = 0;
    int length = 0;
    {
        // The inner block ends the suppression right after the inquiry, so the read and the error
        // report below run with the caller's netCDF options again.
        SuppressOptions_c quiet(&ncopts, &ncerr);
        if (TXAttributeInq(baseFileID, record->GetnetCDFVarID(), "SamplingInfo", &valueType,
                           &length) == -1)
            length = 0;
    }
    int32_t sampling[13];
    // The array has room for exactly thirteen ints and GetAttribute is given no size, so type and
    // length must both match before it is called.
    if (valueType != NC_INT || length != 13 ||
        GetAttribute("GribGDS", "SamplingInfo", sampling, 1) != 1)
        return ErrorHandler("Attribute SamplingInfo Not Found", "scheme3", __LINE__,
                            TXNetCDFReadError);
    int32_t* outputs[10] = {xStart, xStop,   xStep, yStart,      yStop,
                            yStep,  columns, rows,  gridColumns, gridRows};
    for (int i = 0; i < 10; ++i)
        if (outputs[i] != nullptr)
            *outputs[i] = sampling[i];
    int* flags[3] = {mirrorRows, mirrorRowOrder, wrapGrid};
    for (int i = 0; i < 3; ++i)
        if (flags[i] != nullptr)
            *flags[i] = sampling[10 + i];
    // A missing or malformed LevelHeight is not an error: the caller gets -999.99 and the method
    // still returns 1.
    if (levelHeight != nullptr) {
        float height = -999.99f;
        {
            // Here the suppression covers the read as well as the inquiry, since a failure of
            // either is answered with the default height.
            SuppressOptions_c quiet(&ncopts, &ncerr);
            if (TXAttributeInq(baseFileID, record->GetnetCDFVarID(), "LevelHeight", &valueType,
                               &length) == -1 ||
                valueType != NC_FLOAT || length != 1 ||
                TXGetAttribute(baseFileID, record->GetnetCDFVarID(), "LevelHeight", &height) == -1)
                height = -999.99f;
        }
        *levelHeight = height;
    }
    return 1;
}
