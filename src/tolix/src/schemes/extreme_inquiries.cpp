// The read-side questions about a variable's extremes: its global maximum and
// minimum and its per-point max/min records.
#include <cstdio>
#include <string>

#include "schemes/inquiry_shared.h"
#include "tolix/data_file_readers.h"
#include "tolix/data_set.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

using txinquiry::badEntryText;

// Extremes are answered at two grains: one pair for the whole variable, or one value for each
// point of a block. List numbers and names are first resolved to a variable id; whole-variable
// questions then end in this form and block questions in GetVarMaxMin, which comes back here for
// variables that keep only a global pair.
int TXScheme::GetGlobalMaxMin(int varId, float* max, float* min) {
    if (varId < 0 || varId >= GetNumVars() || !variables[static_cast<size_t>(varId)]) {
        std::snprintf(messageText, sizeof messageText, "Var: %d", varId);
        return ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
    }
    TXVar_c* record = variables[static_cast<size_t>(varId)].get();
    // Having no extremes is an ordinary answer, so it gives -1 without a message and leaves max
    // and min untouched.
    if (record->HasGlobalMaxMin() == 0)
        return -1;
    return record->GetGlobalMaxMin(max, min);
}

int TXScheme::GetGlobalMaxMin(const char* varName, float* max, float* min) {
    if (varName == nullptr)
        return ErrorHandler("VarName parameter passed as NULL", "scheme", __LINE__, TXGeneralError);
    // The mask has all bits set, so the lookup is not narrowed to one kind of variable.
    const int id = GetVarID(varName, ~0u);
    return id < 0 ? -1 : GetGlobalMaxMin(id, max, min);
}

int TXScheme::GetScGlobalMaxMin(int n, float* max, float* min) {
    const int id = GetScalarID(n);
    return id < 0 ? -1 : GetGlobalMaxMin(id, max, min);
}

// The name is not held to scalars: it takes the general lookup, so a vector's name is accepted
// too.
int TXScheme::GetScGlobalMaxMin(const char* varName, float* max, float* min) {
    return GetGlobalMaxMin(varName, max, min);
}

int TXScheme::GetVeGlobalMaxMin(int n, float* max, float* min) {
    // n is a position in vectorList, not a variable id, so it is checked against the vector count:
    // with two vectors, 0 and 1 pass.
    if (n < 0 || n >= GetNumVectors()) {
        std::snprintf(messageText, sizeof messageText, "Invalid Vector %d : %s", n, badEntryText);
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    return GetGlobalMaxMin(vectorList[static_cast<size_t>(n)], max, min);
}

int TXScheme::GetVeGlobalMaxMin(const char* vectorName, float* max, float* min) {
    if (vectorName == nullptr)
        return ErrorHandler("VarName parameter passed as NULL", "scheme", __LINE__, TXGeneralError);
    // The name may come with or without its prefix, so a miss on the first lookup is expected:
    // "wind" is tried as given, then as "ve-wind". Bit 0 of the report flags is off for both
    // lookups and is put back before either return.
    const int saved = errorReportFlags;
    errorReportFlags &= ~1;
    int id = GetVarID(vectorName, TXVarVector);
    if (id < 0)
        id = GetVarID(("ve-" + std::string(vectorName)).c_str(), TXVarVector);
    errorReportFlags = saved;
    return id < 0 ? -1 : GetGlobalMaxMin(id, max, min);
}

// The record's type decides the source: the max/min file, the global pair copied to each point, or
// the values of the read frame. The caller's buffer must hold the whole block. Only a wantMax of 1
// asks for the maximum; other values ask for the minimum.
int TXScheme::GetVarMaxMin(int varId, int wantMax, int32_t fromX, int32_t toX, int32_t fromY,
                           int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    switch (record->GetMaxMinRecordType()) {
    case TXMaxMinNone:
        return ErrorHandler("MaxMins supported only for Scalars and Vectors", "scheme", __LINE__,
                            TXGeneralError);
    case TXMaxMinPerPoint:
        if (maxMinFileID < 0)
            return ErrorHandler("No MaxMin File - unable to get MaxMin Record", "scheme", __LINE__,
                                TXNoSuchFileOrPath);
        return record->ReadMaxMin(wantMax == 1 ? 1 : 0, fromX, toX, fromY, toY, fromZ, toZ, values);
    case TXMaxMinGlobalOnly: {
        float high = 0.0f, low = 0.0f;
        if (GetGlobalMaxMin(varId, &high, &low) == -1)
            return -1;
        long start[TXVar_c::MaxDims] = {};
        long count[TXVar_c::MaxDims] = {};
        // Used here just to resolve the ranges into counts. A result other than 1 ends the call
        // with 1 and leaves values untouched.
        if (record->ConfigureMaxMin(0, fromX, toX, fromY, toY, fromZ, toZ, 0, 0, start, count) != 1)
            return 1;
        // A vector takes its shape from its X component. Extremes do not vary by frame, so the
        // time dimension is taken off: a component with three dimensions, one of them time, uses
        // two counts, and counts of 10 and 5 give 50 copies.
        auto* vector = record->IsVector() == 1 ? dynamic_cast<TXVector_c*>(record) : nullptr;
        TXVar_c* shape = record->IsVector() != 1 ? record
                         : vector != nullptr     ? vector->GetXComponent()
                                                 : nullptr;
        const int dims = shape != nullptr ? shape->GetNumDims() - shape->IsTimeVar() : 0;
        int64_t n = 1;
        for (int i = 0; i < dims; ++i)
            n *= count[i];
        for (int64_t i = 0; i < n; ++i)
            values[i] = wantMax == 1 ? high : low;
        return 1;
    }
    case TXMaxMinFromFrame: {
        // These values come from a frame, so frame 0 is read when none has been read yet. A frame
        // already read is kept.
        if (readFrame < 0 && ReadFrame(0, 2) == -1)
            return -1;
        // One float per value whatever the stored type: the checks below
        // and the caller read floats.
        if (GetScalar(record, fromX, toX, fromY, toY, fromZ, toZ, values) == -1)
            return -1;
        // Exactly the values the read delivered: its ranges resolved for the
        // frame read, as the read resolved them.
        long start[TXVar_c::MaxDims] = {};
        long count[TXVar_c::MaxDims] = {};
        if (record->ConfigureWrite(readFrame, fromX, toX, fromY, toY, fromZ, toZ, 0, 0, start,
                                   count) != 1)
            return 1;
        // Only a record that keeps its valid range as floats can judge them;
        // a mask condition's codes are handed over as read.
        auto* floats = dynamic_cast<TXFloatVar_c*>(record);
        if (floats == nullptr)
            return 1;
        int64_t n = 1; // the frame's own count is 1
        // The frame's dimension stays in this product, unlike the global case above: counts of 1,
        // 4 and 3 give 12 values.
        for (int i = 0; i < record->GetNumDims(); ++i)
            n *= count[i];
        // Values outside the valid range are replaced by the marker for an extreme not set yet, so
        // that a caller does not take them for real extremes.
        for (int64_t i = 0; i < n; ++i)
            if (floats->IsValueValid(&values[i]) != 1)
                values[i] = wantMax == 1 ? TXNoMaxYet : TXNoMinYet;
        return 1;
    }
    default:
        return ErrorHandler("Error in MaxMinRecordType", "scheme", __LINE__, TXGeneralError);
    }
}

namespace {

int scalarListEntry(TXScheme& scheme, int n) {
    return scheme.GetScalarID(n);
}

} // namespace

int TXScheme::GetScalarMax(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                           int32_t fromZ, int32_t toZ, float* values) {
    const int id = scalarListEntry(*this, n);
    return id < 0 ? -1 : GetVarMaxMin(id, 1, fromX, toX, fromY, toY, fromZ, toZ, values);
}
int TXScheme::GetScalarMax(const char* varName, int32_t fromX, int32_t toX, int32_t fromY,
                           int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    // Vectors are accepted by name here as well, while the form taking a number goes through the
    // scalar list alone.
    const int id = GetVarID(varName, TXVarScalar | TXVarVector);
    return id < 0 ? -1 : GetVarMaxMin(id, 1, fromX, toX, fromY, toY, fromZ, toZ, values);
}
int TXScheme::GetScalarMin(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                           int32_t fromZ, int32_t toZ, float* values) {
    const int id = scalarListEntry(*this, n);
    return id < 0 ? -1 : GetVarMaxMin(id, 0, fromX, toX, fromY, toY, fromZ, toZ, values);
}
int TXScheme::GetScalarMin(const char* varName, int32_t fromX, int32_t toX, int32_t fromY,
                           int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    const int id = GetVarID(varName, TXVarScalar | TXVarVector);
    return id < 0 ? -1 : GetVarMaxMin(id, 0, fromX, toX, fromY, toY, fromZ, toZ, values);
}

namespace {

// Tries the name as given, then with its prefix. The null test is needed because building a
// std::string from a null pointer is undefined; a null name gets the first lookup only. Unlike
// GetVeGlobalMaxMin, this leaves the report flags as they are.
int vectorId(TXScheme& scheme, const char* vectorName) {
    int id = scheme.GetVarID(vectorName, TXVarVector);
    if (id < 0 && vectorName != nullptr)
        id = scheme.GetVarID(("ve-" + std::string(vectorName)).c_str(), TXVarVector);
    return id;
}

} // namespace

// n counts within the scheme's vectors and GetVectorID turns it into a variable id. A negative id
// ends the call before values is touched.
int TXScheme::GetVectorMax(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                           int32_t fromZ, int32_t toZ, float* values) {
    const int id = GetVectorID(n);
    return id < 0 ? -1 : GetVarMaxMin(id, 1, fromX, toX, fromY, toY, fromZ, toZ, values);
}
int TXScheme::GetVectorMax(const char* vectorName, int32_t fromX, int32_t toX, int32_t fromY,
                           int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    const int id = vectorId(*this, vectorName);
    return id < 0 ? -1 : GetVarMaxMin(id, 1, fromX, toX, fromY, toY, fromZ, toZ, values);
}
int TXScheme::GetVectorMin(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                           int32_t fromZ, int32_t toZ, float* values) {
    const int id = GetVectorID(n);
    return id < 0 ? -1 : GetVarMaxMin(id, 0, fromX, toX, fromY, toY, fromZ, toZ, values);
}
// Differs from GetVectorMax only in the 0 passed as wantMax, which selects the minimum.
int TXScheme::GetVectorMin(const char* vectorName, int32_t fromX, int32_t toX, int32_t fromY,
                           int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    const int id = vectorId(*this, vectorName);
    return id < 0 ? -1 : GetVarMaxMin(id, 0, fromX, toX, fromY, toY, fromZ, toZ, values);
}
