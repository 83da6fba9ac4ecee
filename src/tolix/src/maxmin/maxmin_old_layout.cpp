// The older layout of the max/min file: every dimension of the scheme but the
// frames' is kept, the records of a variable follow its own dimensions, and
// in a point scheme they grow along the points as frames bring more.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "maxmin/maxmin_file.h"
#include "maxmin/maxmin_store.h"
#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"

// Defines a variable's max and min records in the older layout and works out which part of them a
// frame covers. MakeOlderRecords goes through one variable or all of them in define mode, and
// writes the first values in a second pass after leaving it. OlderRecordRanges takes the frame's
// own ranges, drops the frame dimension and lengthens the records when the frame has more points
// than they hold. Both work on scheme.maxMinFileID, and the second needs the owner's minimum
// record to be defined already.
int TXMaxMinStore::MakeOlderRecords(int varId, int force) {
    const int ncid = scheme.maxMinFileID;
    if (ncid < 0)
        return scheme.ErrorHandler("No Max-Min File", "scheme0", __LINE__, TXNoSuchFileOrPath);
    if (varId != TXAllVariables && (varId < 0 || varId >= scheme.GetNumVars())) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText, "VarList Corrupt : %s",
                      "Attempted to access a non existent entry");
        return scheme.ErrorHandler(scheme.messageText, "scheme0", __LINE__, TXGeneralError);
    }
    const int first = varId == TXAllVariables ? 0 : varId;
    const int last = varId == TXAllVariables ? scheme.GetNumVars() - 1 : varId;
    // Define mode is needed before the loop, because startRecord may add global attributes and
    // netCDF accepts new ones only there. A result of -1 means this call did not enter the mode,
    // and leave then does not end it.
    const bool entered = TXDefineToggle(1, ncid) != -1;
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
        TXVar_c* record = scheme.variables[static_cast<size_t>(id)].get();
        if (record == nullptr)
            continue;
        float high = 0.0f;
        const auto start = txmaxmin::startRecord(ncid, record, varId == TXAllVariables, high);
        if (start == txmaxmin::RecordStart::Skipped)
            continue;
        if (start == txmaxmin::RecordStart::Refused) {
            leave();
            return txmaxmin::refuseRecordKind(scheme);
        }
        const bool vector = record->IsVector() == 1;

        // Vectors always get records, scalars only if they vary with time or force is set. A
        // scalar passed over here has already had its global extremes carried by startRecord.
        if (!(vector || record->IsTimeVar() == 1 || force != 0))
            continue;
        TXVar_c* shape = nullptr;
        // RecordShape sets shape, the variable whose dimensions the records follow. A result of -1
        // ends the whole pass, while 0 passes over this variable alone.
        const int placed = RecordShape(record, shape);
        if (placed == -1) {
            leave();
            return scheme.ErrorHandler("Dataset not initialized", "scheme0", __LINE__,
                                       TXGeneralError);
        }
        if (placed == 0)
            continue;
        int maxId, minId;
        txmaxmin::findRecordPair(ncid, record, maxId, minId);
        // With both records present nothing is redefined and no first value is written, so a
        // repeated call keeps the stored extremes. If one is missing, defineRecordPair adds just
        // that one.
        if (maxId >= 0 && minId >= 0)
            continue;
        // The record takes the variable's own dimensions but the frames'.
        int dims[TXVar_c::MaxDims];
        int n = 0;
        if (!RecordDims(ncid, shape, dims, n) ||
            !txmaxmin::defineRecordPair(ncid, record, n, dims, maxId, minId)) {
            leave();
            return scheme.ErrorHandler("Unable to Define MaxMin Record", "scheme0", __LINE__,
                                       TXGeneralError);
        }
        // Ids and flag are set only after both records exist, so a failed definition does not mark
        // the variable as having them.
        record->SetMaxMinIDs(maxId, minId);
        record->SetVarFlags(record->GetVarFlags() | TXVarMaxMinRecord);
        if (!vector)
            MarkFlag(record);
        // The value has to wait, since netCDF does not accept data while the file is in define
        // mode.
        firstValues.push_back({record, maxId, high});
    }
    leave();
    // The global maximum at the first index of each new "%s-max" gives a
    // growing record its first entry.
    for (const FirstValue& entry : firstValues) {
        // Start 0 and count 1 in each dimension select a single value, the first entry of the
        // record, whatever its rank.
        long start[TXVar_c::MaxDims] = {};
        long count[TXVar_c::MaxDims];
        for (long& c : count)
            c = 1;
        float value = entry.high;
        if (entry.record->NetCDFWriteVar(ncid, entry.maxId, 1, start, count, &value) == -1) {
            std::snprintf(scheme.messageText, sizeof scheme.messageText, "MaxMin Write Error - %s",
                          entry.record->GetVarName());
            return scheme.ErrorHandler(scheme.messageText, "scheme0", __LINE__, TXGeneralError);
        }
    }
    TXFileFlush(ncid);
    return 1;
}

// Fills start and count with the region of the records that a frame covers; returns 1, or -1 on
// failure. The region is worked out first, because the growth step compares it with the record's
// present length. Both arrays need room for each dimension of shape except the frames'.
int TXMaxMinStore::OlderRecordRanges(TXVar_c* shape, TXVar_c* owner, int32_t frame, long* start,
                                     long* count) {
    long fullStart[TXVar_c::MaxDims] = {};
    long fullCount[TXVar_c::MaxDims] = {};
    int32_t from[5] = {0, 0, 0, 0, 0};
    int32_t to[5] = {0, -1, -1, -1, -1};
    if (shape->ConfigureWrite(frame, from, to, fullStart, fullCount) != 1)
        return -1;
    int n = 0;
    // Dropping the frame dimension closes the gap: if the frame's counts are 1, 4 and 6 with the
    // frames first, the record's are 4 and 6. The starts are 0 because a record covers its whole
    // extent, so fullStart is not used.
    for (int i = 0; i < shape->GetNumDims(); ++i) {
        if (shape->GetDimID(i) == scheme.frameDimension)
            continue;
        start[n] = 0;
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
        if (TXFileInq(scheme.maxMinFileID, &ndims, &nvars, &natts, &growing) == -1 ||
            TXVariableInq(scheme.maxMinFileID, owner->GetMinID(), nullptr, nullptr, &recordRank,
                          recordDims, nullptr) == -1)
            return scheme.ErrorHandler("Unable to read MaxMin Dims", "scheme3", __LINE__,
                                       TXGeneralError);
    }
    // netCDF reports -1 when the file has no unlimited dimension; nothing can grow then, and the
    // ranges stand as they are.
    if (growing < 0)
        return 1;
    // Entry k of the record's dimensions is matched with entry k of start and count, so the record
    // must keep the order of shape's dimensions without the frames'.
    for (int k = 0; k < recordRank && k < n; ++k) {
        if (recordDims[k] != growing)
            continue;
        long length = 0;
        if (TXDimensionInq(scheme.maxMinFileID, growing, nullptr, &length) == -1)
            return scheme.ErrorHandler("Unable to read MaxMin Dims", "scheme3", __LINE__,
                                       TXGeneralError);
        // A record of length 100 with start 0 and count 150 has to grow, while one of length 150
        // or more is left alone.
        if (length >= start[k] + count[k])
            continue;
        long at[TXVar_c::MaxDims] = {};
        // Gives the last index in each dimension: counts of 150 and 3 lead to 149 and 2.
        for (int j = 0; j < n; ++j)
            at[j] = start[j] + count[j] - 1;
        unsigned char fill[8] = {};
        // The same value as the minimum record's _FillValue, so the entry written to make room
        // still counts as having no minimum.
        owner->AssignStorageTypeMax(fill);
        // Writing past the end of an unlimited dimension lengthens it for all variables defined
        // over it, so this one write to the minimum also makes room in a maximum record that
        // shares the dimension.
        if (TXWriteVariable1(scheme.maxMinFileID, owner->GetMinID(), at, fill) == -1) {
            // The old text is copied first, because snprintf must not read from the buffer it is
            // writing to.
            const std::string last = scheme.messageText;
            std::snprintf(scheme.messageText, sizeof scheme.messageText,
                          "MaxMin Write Error - %.280s", last.c_str());
            return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXGeneralError);
        }
    }
    return 1;
}
