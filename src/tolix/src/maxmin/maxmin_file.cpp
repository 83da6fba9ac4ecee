// The pieces of the max/min file that both layouts and the frame updates
// share.
#include "maxmin/maxmin_file.h"

#include <cstdio>

#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

namespace txmaxmin {

// Reads and writes the parts of the max/min file that do not depend on its layout. startRecord
// comes first for a variable and carries its global extremes; findRecordPair then looks up its two
// records, and defineRecordPair fills in whichever id came back negative. writePathId and
// clampFrameRange stand apart from that sequence and keep no state.
bool readGlobal(int ncid, const char* attribute, float& value) {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    nc_type type;
    int length = 0;
    return TXAttributeInq(ncid, NC_GLOBAL, attribute, &type, &length) != -1 && length == 1 &&
           type == NC_FLOAT && TXGetAttribute(ncid, NC_GLOBAL, attribute, &value) != -1;
}

float globalOr(int ncid, const char* attribute, float fallback) {
    float value = fallback;
    return readGlobal(ncid, attribute, value) ? value : fallback;
}

// Each attribute is read before it is written, so with `from` equal to `to` an existing value is
// written back unchanged and a missing one is created with its "not yet" marker.
float carryGlobalExtremes(int from, int to, TXVar_c* variable) {
    char attribute[TXVarMaxMinNameSize];
    variable->GetGlobalMaxVarName(attribute);
    const float high = globalOr(from, attribute, TXNoMaxYet);
    TXWriteAttribute(to, NC_GLOBAL, attribute, NC_FLOAT, 1, &high);
    variable->GetGlobalMinVarName(attribute);
    const float low = globalOr(from, attribute, TXNoMinYet);
    TXWriteAttribute(to, NC_GLOBAL, attribute, NC_FLOAT, 1, &low);
    return high;
}

// The kind is checked before anything is written, so a skipped or refused variable leaves the
// file, its flags and `high` untouched.
RecordStart startRecord(int ncid, TXVar_c* variable, bool everyVariable, float& high) {
    if (variable->IsScalar() == 0 && variable->IsVector() != 1)
        return everyVariable ? RecordStart::Skipped : RecordStart::Refused;
    high = carryGlobalExtremes(ncid, ncid, variable);
    variable->SetVarFlags(variable->GetVarFlags() | TXVarGlobalMaxMin);
    return RecordStart::Carried;
}

int refuseRecordKind(TXScheme& scheme) {
    char text[80];
    std::snprintf(text, sizeof text, "Tolix V%d supports maxmins for Scalars and Vectors only", 7);
    return scheme.ErrorHandler(text, "scheme0", __LINE__, TXInvalidParameter);
}

void findRecordPair(int ncid, TXVar_c* variable, int& maxId, int& minId) {
    char maxName[TXVarMaxMinNameSize];
    char minName[TXVarMaxMinNameSize];
    variable->GetMaxVarName(maxName);
    variable->GetMinVarName(minName);
    // A missing record is an ordinary answer here, while netCDF's version 2 interface by default
    // prints a message and ends the program on an error.
    SuppressOptions_c quiet(&ncopts, &ncerr);
    maxId = TXVariableID(ncid, maxName);
    minId = TXVariableID(ncid, minName);
}

bool defineRecordPair(int ncid, TXVar_c* variable, int ndims, const int* dims, int& maxId,
                      int& minId) {
    const nc_type storage = variable->GetStorageType();
    // Eight bytes hold one value of the widest classic netCDF type, a double.
    unsigned char fill[8] = {};
    if (maxId < 0) {
        char maxName[TXVarMaxMinNameSize];
        variable->GetMaxVarName(maxName);
        maxId = TXVariableDefine(ncid, maxName, storage, ndims, dims);
        // Starting from the type's smallest value lets the first real value replace it as the
        // maximum; the minimum starts from the largest for the same reason.
        variable->AssignStorageTypeMin(fill);
        if (maxId < 0 || TXWriteAttribute(ncid, maxId, "_FillValue", storage, 1, fill) == -1)
            return false;
    }
    if (minId < 0) {
        char minName[TXVarMaxMinNameSize];
        variable->GetMinVarName(minName);
        minId = TXVariableDefine(ncid, minName, storage, ndims, dims);
        variable->AssignStorageTypeMax(fill);
        if (minId < 0 || TXWriteAttribute(ncid, minId, "_FillValue", storage, 1, fill) == -1)
            return false;
    }
    if (variable->HasScaleOffset() != 0) {
        const float scale = variable->GetScaleFactor();
        const float offset = variable->GetAddOffset();
        for (int recordId : {maxId, minId}) {
            TXWriteAttribute(ncid, recordId, "scale_factor", NC_FLOAT, 1, &scale);
            TXWriteAttribute(ncid, recordId, "add_offset", NC_FLOAT, 1, &offset);
            // Length 4 stores the letters of "true" without the ending zero.
            TXWriteAttribute(ncid, recordId, "_Unsigned", NC_CHAR, 4, "true");
        }
    }
    return true;
}

bool writePathId(int headerFileID, int entryID, const short* pathId) {
    // netCDF lets an existing attribute be overwritten outside define mode if it does not grow, so
    // this first try suffices when the entry already has a path id.
    if (TXWriteAttribute(headerFileID, entryID, "MaxMinPathid", NC_SHORT, 1, pathId) != -1)
        return true;
    const bool entered = TXDefineToggle(1, headerFileID) != -1;
    const bool written =
        TXWriteAttribute(headerFileID, entryID, "MaxMinPathid", NC_SHORT, 1, pathId) != -1;
    // Define mode is left only if this call entered it, and also when the write failed, so the
    // caller finds the header in the mode it had.
    if (entered)
        TXDefineToggle(0, headerFileID);
    return written;
}

// With 5 frames, -2 to 9 becomes 0 to 4, and 7 to TXLastIndex becomes 4 to 4. With no frames, both
// ends are left as they were.
bool clampFrameRange(int32_t frames, int32_t& first, int32_t& last) {
    if (frames < 1)
        return false;
    if (last == TXLastIndex || last > frames - 1)
        last = frames - 1;
    if (last < 0)
        last = 0;
    if (first < 0)
        first = 0;
    if (first > frames - 1)
        first = frames - 1;
    return true;
}

} // namespace txmaxmin
