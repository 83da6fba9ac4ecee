// The scheme's GRIB grid definition, read once from the base file and kept.
#include <cstdio>
#include <cstring>
#include <new>

#include "tolix/grib_grid.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/variable.h"

// Takes the section's size in bytes from the length of the variable's first dimension; -1 means
// that there is no GDS variable, no record of it, or no dimension.
int32_t TXScheme::GetGribGDSSize() {
    if (gribGDSVarID < 0)
        return -1;
    TXVar_c* variable = GetVarRec(gribGDSVarID);
    if (variable == nullptr || variable->GetNumDims() < 1)
        return -1;
    return GetDimLength(variable->GetDimID(0), 0);
}

// The first successful call reads the section and its attributes into gribDefinition; later calls
// answer from that record without touching the file. Each output pointer may be null when the
// caller does not want the value.
int TXScheme::GetGribGDS(int32_t* xStart, int32_t* xStop, int32_t* xStep, int32_t* yStart,
                         int32_t* yStop, int32_t* yStep, int32_t* columns, int32_t* rows,
                         int32_t* gridColumns, int32_t* gridRows, unsigned char** gds,
                         float* levelHeight, int* mirrorRows, int* mirrorRowOrder, int* wrapGrid) {
    if (gribGDSVarID < 0)
        return ErrorHandler("No Grib GDS in Dataset", "scheme", __LINE__, TXNotDefined);
    // The record is stored only after every required read has succeeded, so a failed call leaves
    // it empty and the next call tries again.
    if (!gribDefinition) {
        TXVar_c* variable = GetVarRec(gribGDSVarID);
        const int32_t size = GetGribGDSSize();
        if (variable == nullptr || size <= 0)
            return -1;
        std::unique_ptr<unsigned char[]> bytes(
            new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
        if (!bytes)
            return ErrorHandler("Unable to allocate GDS block", "scheme", __LINE__, TXGeneralError);
        // One start and one count cover the whole one-dimensional variable: a 28-byte section is
        // read from 0 with a count of 28.
        const long start[1] = {0};
        const long count[1] = {size};
        if (TXGetVariable(baseFileID, variable->GetnetCDFVarID(), start, count, bytes.get()) == -1)
            return ErrorHandler("Read Failed", "scheme", __LINE__, TXNetCDFReadError);

        // SamplingInfo must hold its thirteen values; LevelHeight may be missing.
        int32_t info[13];
        nc_type type = 0;
        int length = 0;
        const int savedOptions = ncopts;
        ncopts = 0;
        // The result is held in a variable so that ncopts is restored before any return, whether
        // or not the attribute exists.
        const int found =
            TXAttributeInq(baseFileID, variable->GetnetCDFVarID(), "SamplingInfo", &type, &length);
        ncopts = savedOptions;
        // As info holds thirteen ints, a different type or length has to be refused before
        // GetAttribute fills it.
        if (found == -1 || type != NC_INT || length != 13 ||
            GetAttribute("GribGDS", "SamplingInfo", info, 1) != 1)
            return ErrorHandler("Attribute SamplingInfo Not Found", "scheme", __LINE__,
                                TXNetCDFReadError);
        float height = -999.99f;
        ncopts = 0;
        const int heightFound =
            TXAttributeInq(baseFileID, variable->GetnetCDFVarID(), "LevelHeight", &type, &length);
        ncopts = savedOptions;
        // An absent or unusable height falls back to -999.99, the same value that TX_GDS_c::Init
        // uses, and the definition is still accepted.
        if (heightFound == -1 || type != NC_FLOAT || length != 1 ||
            GetAttribute("GribGDS", "LevelHeight", &height, 0) != 1)
            height = -999.99f;
        // The constructor copies the section through SetGDS, so the local buffer may be released
        // at the end of this block.
        gribDefinition.reset(new (std::nothrow) TX_GDS_c(
            info[0], info[1], info[2], info[3], info[4], info[5], info[6], info[7], info[8],
            info[9], size, bytes.get(), height, info[10], info[11], info[12]));
        // A constructor cannot return a failure. Since size is positive here, a null section means
        // that the copy could not be allocated; dropping the record keeps later calls from serving
        // it as complete.
        if (!gribDefinition || gribDefinition->GetGDS() == nullptr) {
            gribDefinition.reset();
            return ErrorHandler("Unable to allocate GDS block", "scheme", __LINE__, TXGeneralError);
        }
    }
    const TX_GDS_c& record = *gribDefinition;
    // These entries pair by index with the outputs below, so the two lists must be changed
    // together.
    const int32_t values[10] = {record.XStart, record.XStop, record.XStep, record.YStart,
                                record.YStop,  record.YStep, record.NXOut, record.NYOut,
                                record.NXIn,   record.NYIn};
    int32_t* outputs[10] = {xStart, xStop,   xStep, yStart,      yStop,
                            yStep,  columns, rows,  gridColumns, gridRows};
    for (int i = 0; i < 10; ++i)
        if (outputs[i] != nullptr)
            *outputs[i] = values[i];
    // The caller receives the pointer that the kept record returns; no separate copy is made here.
    if (gds != nullptr)
        *gds = record.GetGDS();
    if (levelHeight != nullptr)
        *levelHeight = record.LevelHeight;
    const int flags[3] = {record.FlipX, record.FlipY, record.Wrap};
    int* flagOutputs[3] = {mirrorRows, mirrorRowOrder, wrapGrid};
    for (int i = 0; i < 3; ++i)
        if (flagOutputs[i] != nullptr)
            *flagOutputs[i] = flags[i];
    return 1;
}
