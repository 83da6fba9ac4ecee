// The older layout of the max/min file: every dimension of the scheme but the
// frames' is kept, the records of a variable follow its own dimensions, and
// in a point scheme they grow along the points as frames bring more.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"

namespace {

// One float global attribute, or the fallback when it is missing.
float globalOr(int ncid, const char* attribute, float fallback) {
    // A missing attribute is an expected case, so netCDF's own error output is held back for the
    // lookup.
    SuppressOptions_c quiet(&ncopts, &ncerr);
    nc_type type;
    int length = 0;
    float value = fallback;
    // Exactly one NC_FLOAT is accepted: a longer attribute would be written past the end of value,
    // and another type would be misread as a float.
    if (TXAttributeInq(ncid, NC_GLOBAL, attribute, &type, &length) == -1 || length != 1 ||
        type != NC_FLOAT || TXGetAttribute(ncid, NC_GLOBAL, attribute, &value) == -1)
        return fallback;
    return value;
}

} // namespace

// A varId of -9 covers all variables, another id just that one. In define mode the global
// attributes and the lacking records are made; then, in data mode, the new records get a first
// value. Returns 1, or ErrorHandler's result at the first failure. What was defined before a
// failure stays defined, and a later call finds it by name.
int TXScheme::CreateOldStyleMaxMinRecord(int varId, int force) {
    const int ncid = maxMinFileID;
    if (ncid < 0)
        return ErrorHandler("No Max-Min File", "scheme0", __LINE__, 19);
    if (varId != -9 && (varId < 0 || varId >= GetNumVars())) {
        std::snprintf(messageText, sizeof messageText, "VarList Corrupt : %s",
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, "scheme0", __LINE__, 44);
    }
    // With no variables, last becomes -1 and the loop does not run.
    const int first = varId == -9 ? 0 : varId;
    const int last = varId == -9 ? GetNumVars() - 1 : varId;
    const bool entered = TXDefineToggle(1, ncid) != -1;
    // Ends define mode only if this call entered it. A return from inside the loop must call it
    // first, or the file would stay in define mode.
    auto leave = [&]() {
        if (entered)
            TXDefineToggle(0, ncid);
    };
    // Records defined here get their first value once define mode is left.
    struct FirstValue {
        TXVar_c* record;
        int maxId;
        float high;
    };
    std::vector<FirstValue> firstValues;
    for (int id = first; id <= last; ++id) {
        TXVar_c* record = variables[static_cast<size_t>(id)].get();
        if (record == nullptr)
            continue;
        const bool vector = record->IsVector() == 1;
        // In a pass over all variables other kinds are skipped; asked for by id, such a variable
        // is an error.
        if (record->IsScalar() == 0 && !vector) {
            if (varId == -9)
                continue;
            leave();
            std::snprintf(messageText, sizeof messageText,
                          "Tolix V%d supports maxmins for Scalars and Vectors only", 7);
            return ErrorHandler(messageText, "scheme0", __LINE__, 7);
        }
        char attribute[TXVarMaxMinNameSize];
        record->GetGlobalMaxVarName(attribute);
        // A missing maximum starts at minus the float fill and a missing minimum at plus it, an
        // inverted range that marks no value seen yet. An attribute that is there already is
        // written back with its own value.
        const float high = globalOr(ncid, attribute, -static_cast<float>(TXFloatFill));
        TXWriteAttribute(ncid, NC_GLOBAL, attribute, NC_FLOAT, 1, &high);
        record->GetGlobalMinVarName(attribute);
        const float low = globalOr(ncid, attribute, static_cast<float>(TXFloatFill));
        TXWriteAttribute(ncid, NC_GLOBAL, attribute, NC_FLOAT, 1, &low);
        record->SetVarFlags(record->GetVarFlags() | TXVarGlobalMaxMin);

        // A scalar without time has one range, which the global attributes hold, so it gets a
        // record only when forced. Vectors go on in either case.
        if (!(vector || record->IsTimeVar() == 1 || force != 0))
            continue;
        const int allowed = CanVarMaxMinsExist();
        if (allowed == -1) {
            leave();
            return ErrorHandler("Dataset not initialized", "scheme0", __LINE__, 44);
        }
        if (allowed == 0) {
            record->SetVarFlags(record->GetVarFlags() & ~static_cast<uint32_t>(TXVarMaxMinRecord));
            continue;
        }
        // A vector's record is laid out by the dimensions of its X component; its names, storage
        // type and flags still come from the vector itself.
        TXVar_c* shape = vector ? static_cast<TXVector_c*>(record)->GetXComponent() : record;
        if (shape == nullptr)
            continue;
        char maxName[TXVarMaxMinNameSize];
        char minName[TXVarMaxMinNameSize];
        record->GetMaxVarName(maxName);
        record->GetMinVarName(minName);
        int maxId, minId;
        {
            // Absence is the normal case on a first call, so the two lookups make no noise.
            SuppressOptions_c quiet(&ncopts, &ncerr);
            maxId = TXVariableID(ncid, maxName);
            minId = TXVariableID(ncid, minName);
        }
        // With both present there is nothing to define. With only one present, just the other is
        // defined below.
        if (maxId >= 0 && minId >= 0)
            continue;
        // The record takes the variable's own dimensions but the frames'.
        int dims[TXVar_c::MaxDims];
        // n counts the dimensions kept, in the order of the shape. With frameDimension 0 and shape
        // dimensions 0, 3, 4, dims gets the max-min file's ids for 3 and 4, and n is 2.
        int n = 0;
        bool placed = true;
        for (int i = 0; i < shape->GetNumDims(); ++i) {
            const int d = shape->GetDimID(i);
            if (d == frameDimension)
                continue;
            const int mm = dimensions.GetMaxMinFileDimID(ncid, d);
            // The loop runs on after a failed lookup, but placed keeps the negative id from
            // reaching TXVariableDefine.
            if (mm < 0)
                placed = false;
            dims[n++] = mm;
        }
        if (!placed) {
            leave();
            return ErrorHandler("Unable to Define MaxMin Record", "scheme0", __LINE__, 44);
        }
        const nc_type storage = record->GetStorageType();
        // Eight bytes hold one value of the widest numeric netCDF type; the storage type decides
        // how many of them count.
        unsigned char fill[8] = {};
        if (maxId < 0) {
            maxId = TXVariableDefine(ncid, maxName, storage, n, dims);
            // The fills are crossed: the maximum's record takes the low end of the storage type
            // and the minimum's the high end, so an entry not yet written loses against a real
            // value. netCDF wants _FillValue in the variable's own type, hence storage in both
            // calls.
            record->AssignStorageTypeMin(fill);
            if (maxId < 0 || TXWriteAttribute(ncid, maxId, "_FillValue", storage, 1, fill) == -1) {
                leave();
                return ErrorHandler("Unable to Define MaxMin Record", "scheme0", __LINE__, 44);
            }
        }
        if (minId < 0) {
            minId = TXVariableDefine(ncid, minName, storage, n, dims);
            record->AssignStorageTypeMax(fill);
            if (minId < 0 || TXWriteAttribute(ncid, minId, "_FillValue", storage, 1, fill) == -1) {
                leave();
                return ErrorHandler("Unable to Define MaxMin Record", "scheme0", __LINE__, 44);
            }
        }
        // The records share the packed storage type of the variable, so they need the same scale
        // and offset to be unpacked. The length 4 for "true" leaves out the terminating null.
        if (record->HasScaleOffset() != 0) {
            const float scale = record->GetScaleFactor();
            const float offset = record->GetAddOffset();
            for (int recordId : {maxId, minId}) {
                TXWriteAttribute(ncid, recordId, "scale_factor", NC_FLOAT, 1, &scale);
                TXWriteAttribute(ncid, recordId, "add_offset", NC_FLOAT, 1, &offset);
                TXWriteAttribute(ncid, recordId, "_Unsigned", NC_CHAR, 4, "true");
            }
        }
        record->SetMaxMinIDs(maxId, minId);
        record->SetVarFlags(record->GetVarFlags() | TXVarMaxMinRecord);
        if (!vector)
            MarkMaxMinFlag(record);
        // Values cannot be written in define mode, so the write is put off until the loop has
        // handled all variables.
        firstValues.push_back({record, maxId, high});
    }
    leave();
    // The global maximum at the first index of each new "%s-max" gives a
    // growing record its first entry.
    for (const FirstValue& entry : firstValues) {
        // Start 0 and count 1 in each dimension select a single entry, whatever the record's rank.
        long start[TXVar_c::MaxDims] = {};
        long count[TXVar_c::MaxDims];
        for (long& c : count)
            c = 1;
        float value = entry.high;
        if (entry.record->NetCDFWriteVar(ncid, entry.maxId, 1, start, count, &value) == -1) {
            std::snprintf(messageText, sizeof messageText, "MaxMin Write Error - %s",
                          entry.record->GetVarName());
            return ErrorHandler(messageText, "scheme0", __LINE__, 44);
        }
    }
    TXFileFlush(ncid);
    return 1;
}

// Fills start and count for the owner's record, leaving out the frame dimension in the same order
// as CreateOldStyleMaxMinRecord does, so that index k means dimension k of the record. It may also
// lengthen the record in the file. Returns 1 when the ranges can be used.
int TXScheme::OldLayoutRecordRanges(TXVar_c* shape, TXVar_c* owner, int32_t frame, long* start,
                                    long* count) {
    long fullStart[TXVar_c::MaxDims] = {};
    long fullCount[TXVar_c::MaxDims] = {};
    int32_t from[5] = {0, 0, 0, 0, 0};
    int32_t to[5] = {0, -1, -1, -1, -1};
    if (shape->ConfigureWrite(frame, from, to, fullStart, fullCount) != 1)
        return -1;
    int n = 0;
    for (int i = 0; i < shape->GetNumDims(); ++i) {
        if (shape->GetDimID(i) == frameDimension)
            continue;
        start[n] = 0;
        // Only the counts of ConfigureWrite are used: a record has no frame index, so its range
        // starts at 0.
        count[n] = fullCount[i];
        ++n;
    }
    // A record that is shorter along its growing dimension than this frame's
    // points grows to them: one entry written at the end of the range.
    int ndims = 0, nvars = 0, natts = 0, growing = -1;
    int recordDims[NC_MAX_VAR_DIMS] = {};
    int recordRank = 0;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        // The minimum's record stands for both, as the two are defined with the same dimensions;
        // its id must be set by now. growing receives the file's unlimited dimension, or -1 when
        // it has none.
        if (TXFileInq(maxMinFileID, &ndims, &nvars, &natts, &growing) == -1 ||
            TXVariableInq(maxMinFileID, owner->GetMinID(), nullptr, nullptr, &recordRank,
                          recordDims, nullptr) == -1)
            return ErrorHandler("Unable to read MaxMin Dims", "scheme3", __LINE__, 44);
    }
    if (growing < 0)
        return 1;
    for (int k = 0; k < recordRank && k < n; ++k) {
        if (recordDims[k] != growing)
            continue;
        long length = 0;
        if (TXDimensionInq(maxMinFileID, growing, nullptr, &length) == -1)
            return ErrorHandler("Unable to read MaxMin Dims", "scheme3", __LINE__, 44);
        // The record only grows. With a length of 100 and a count of 120, 100 is less than 120 and
        // one entry at index 119 makes the length 120; a later frame of 80 points changes nothing.
        if (length >= start[k] + count[k])
            continue;
        long at[TXVar_c::MaxDims] = {};
        for (int j = 0; j < n; ++j)
            at[j] = start[j] + count[j] - 1;
        unsigned char fill[8] = {};
        // The value written is the minimum's own _FillValue, so the new last entry still reads as
        // unwritten. The unlimited length is shared across the file, so the maximum's record grows
        // along with it.
        owner->AssignStorageTypeMax(fill);
        if (TXWriteVariable1(maxMinFileID, owner->GetMinID(), at, fill) == -1) {
            // The text is copied first because snprintf must not read from the buffer it writes
            // to.
            const std::string last = messageText;
            std::snprintf(messageText, sizeof messageText, "MaxMin Write Error - %.280s",
                          last.c_str());
            return ErrorHandler(messageText, "scheme3", __LINE__, 44);
        }
    }
    return 1;
}
