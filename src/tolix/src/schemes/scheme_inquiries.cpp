// The read-side questions a client asks a scheme besides its values: what it
// is, its bases and units, its frame times, its point locations, the
// descriptions of its variables, their extremes and stored attributes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tolix/data_file_readers.h"
#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/time_base.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

namespace {

constexpr const char* badEntryText = "Attempted to access a non existent entry";

void copyText(char* out, const char* text) {
    if (out != nullptr)
        cstr(out, text != nullptr ? text : "");
}

} // namespace

char* TXScheme::GetDescription() {
    scratchText[0] = '\0';
    txatt::readText(baseFileID, NC_GLOBAL, "Description", scratchText, sizeof scratchText);
    return scratchText;
}

int TXScheme::GetLocConfig(int* numDims, int* flags) const {
    if (numDims != nullptr)
        *numDims = numberOfDimensions;
    if (flags != nullptr)
        *flags = locationFlags;
    return 1;
}

double TXScheme::GetBase(int where, const char* attribute) {
    double value = 0.0;
    const bool read = where == 1 ? txatt::readDouble(baseFileID, NC_GLOBAL, attribute, value)
                                 : txatt::readDouble(headerFileID, entryID, attribute, value);
    if (!read) {
        std::snprintf(messageText, sizeof messageText, "Unable to read %s",
                      attribute != nullptr ? attribute : "");
        ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
        return 0.0;
    }
    return value;
}

int TXScheme::GetXYZBase(double* x, double* y, double* z) {
    const int where = dataSet != nullptr && dataSet->IsFloating() == 1 ? 1 : 0;
    if (x != nullptr)
        *x = GetBase(where, "XBase");
    if (y != nullptr)
        *y = GetBase(where, "YBase");
    if (z != nullptr)
        *z = GetBase(where, "ZBase");
    return 1;
}

int TXScheme::GetCoordUnits(int axisChoice, char* x, char* y, char* z) {
    if (coordSystem == 2 || (coordSystem == 4 && axisChoice == 1)) {
        copyText(x, "global degrees");
        copyText(y, "global degrees");
        copyText(z, "meters");
        return 1;
    }
    if (coordSystem == 1 || (coordSystem == 4 && axisChoice == 0)) {
        const bool floating = dataSet == nullptr || dataSet->IsFloating() == 1;
        char text[32] = {};
        if (!txatt::readText(floating ? baseFileID : headerFileID, floating ? NC_GLOBAL : entryID,
                             "CoordUnits", text, sizeof text))
            return ErrorHandler("Unable to Get CoordUnits", "scheme", __LINE__, TXNetCDFReadError);
        copyText(x, text);
        copyText(y, text);
        copyText(z, text);
        return 1;
    }
    std::snprintf(messageText, sizeof messageText, "CoordSystem %d", coordSystem);
    return ErrorHandler(messageText, "scheme", __LINE__, TXInvalidParameter);
}

int TXScheme::GetTimeBase(char* unit, int* year, int* month, int* day, int* hour, int* minute,
                          double* second, int* zoneHours, int* zoneMinutes) {
    char text[128] = {};
    if (timeVarID < 0 || !txatt::readText(baseFileID, timeVarID, "TimeBase", text, sizeof text))
        return ErrorHandler("Unable to GetTimeBase", "scheme", __LINE__, TXNetCDFReadError);
    if (year == nullptr || month == nullptr || day == nullptr || hour == nullptr ||
        minute == nullptr || second == nullptr || zoneHours == nullptr || zoneMinutes == nullptr)
        return ErrorHandler("Passed NULL pointer for requested value", "scheme", __LINE__,
                            TXNullPointer);
    if (GetTimeNC(text, year, month, day, hour, minute, second, zoneHours, zoneMinutes) == -1.0)
        return ErrorHandler("Unable to GetTimeBase", "scheme", __LINE__, TXNetCDFReadError);
    if (unit != nullptr) {
        char word[40] = {};
        std::sscanf(text, "%39s", word);
        std::strcpy(unit, word);
    }
    return 1;
}

double TXScheme::GetTime(int32_t frame, double* time) {
    if (frame < 0) {
        std::snprintf(messageText, sizeof messageText, "Frame: %d", static_cast<int>(frame));
        ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
        frame = 0;
    }
    if (frame >= totalFrames) {
        std::snprintf(messageText, sizeof messageText, "Frame: %d", static_cast<int>(frame));
        ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
        frame = totalFrames - 1;
        if (frame < 0) {
            std::snprintf(messageText, sizeof messageText, "Frame: %d", static_cast<int>(frame));
            ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
            return -1.0;
        }
    }
    if (static_cast<size_t>(frame) >= timeStamps.size())
        return -1.0;
    const double stamp = timeStamps[static_cast<size_t>(frame)];
    if (time != nullptr)
        *time = stamp;
    return stamp;
}

int TXScheme::GetTimeStamp(int32_t frame, int* year, int* month, int* day, int* hour, int* minute,
                           double* second, int* zoneHours, int* zoneMinutes) {
    const double time = GetTime(frame, nullptr);
    if (time == -1.0)
        return -1;
    int y, mo, d, h, mi, zh, zm;
    double s;
    ConvertUTime(time, &y, &mo, &d, &h, &mi, &s, &zh, &zm);
    if (year != nullptr)
        *year = y;
    if (month != nullptr)
        *month = mo;
    if (day != nullptr)
        *day = d;
    if (hour != nullptr)
        *hour = h;
    if (minute != nullptr)
        *minute = mi;
    if (second != nullptr)
        *second = s;
    if (zoneHours != nullptr)
        *zoneHours = zh;
    if (zoneMinutes != nullptr)
        *zoneMinutes = zm;
    return 1;
}

double* TXScheme::GetTimeChart() {
    try {
        if (timeChart.size() < static_cast<size_t>(totalFrames))
            timeChart.assign(static_cast<size_t>(totalFrames) + 20, 0.0);
    } catch (const std::bad_alloc&) {
        ErrorHandler("A call to allocate memory has failed", "scheme", __LINE__, TXGeneralError);
        return nullptr;
    }
    for (int32_t f = 0; f < totalFrames; ++f)
        timeChart[static_cast<size_t>(f)] =
            static_cast<size_t>(f) < timeStamps.size() ? timeStamps[static_cast<size_t>(f)] : -1.0;
    return timeChart.empty() ? nullptr : timeChart.data();
}

int TXScheme::GetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                              int32_t toZ, float* x, float* y, float* z) {
    if (derivedFlag == 1) {
        // A derived data set has no locations of its own: its parent answers.
        TXScheme* parent = GetParentDatasetPointer();
        if (parent == nullptr || parent == this)
            return ErrorHandler("No XYZ Locations - Parent Dataset not loaded", "scheme", __LINE__,
                                TXGeneralError);
        return parent->GetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, x, y, z);
    }
    if (readFrame < 0 && ReadFrame(0, 2) == -1)
        return -1;
    // "To the end" is the end of the read frame as GetNumPoints answers it,
    // which a caller sizes its buffers from, whatever the files hold.
    if (toX == -9)
        toX = readXPoints - 1;
    if (toY == -9 && numberOfDimensions >= 2)
        toY = readYPoints - 1;
    if (toZ == -9 && numberOfDimensions >= 3)
        toZ = readZPoints - 1;
    const int ids[3] = {xLocID, yLocID, zLocID};
    float* outs[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        if (outs[axis] == nullptr)
            continue;
        if (SCRead(-1, ids[axis], -1, fromX, toX, fromY, toY, fromZ, toZ, outs[axis]) == -1)
            return -1;
    }
    return 1;
}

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
    if (toX == -9)
        toX = readXPoints - 1;
    if (toY == -9 && numberOfDimensions >= 2)
        toY = readYPoints - 1;
    if (toZ == -9 && numberOfDimensions >= 3)
        toZ = readZPoints - 1;
    if (toX < 0 || toY < 0 || toZ < 0 || fromX < 0 || fromY < 0 || fromZ < 0)
        return ErrorHandler("Indices < 0", "scheme", __LINE__, TXInvalidIdOrIndex);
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
    if (GetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, axes[0].data(), axes[1].data(),
                        axes[2].data()) == -1)
        return -1;
    for (int64_t m = 0; m < n; ++m)
        for (int axis = 0; axis < 3; ++axis)
            xyz[3 * m + axis] = axes[axis][static_cast<size_t>(m)];
    return 1;
}

namespace {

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

int TXScheme::ScalarInq(TXVar_c* variable, char* varName, char* units, char* comment,
                        char* longName, int* globalMaxMin, int* timeVarying) {
    if (variable == nullptr)
        return ErrorHandler("Parameter NULL", "scheme", __LINE__, TXGeneralError);
    TXVar_c* shape = variable;
    if (variable->IsVector() == 1) {
        auto* vector = dynamic_cast<TXVector_c*>(variable);
        TXVar_c* x = vector != nullptr ? vector->GetXComponent() : nullptr;
        if (x != nullptr)
            shape = x;
    }
    copyText(units, shape->GetUnits());
    copyText(comment, variable->GetComment());
    copyText(longName, variable->GetLongName());
    if (globalMaxMin != nullptr)
        *globalMaxMin = variable->HasGlobalMaxMin();
    if (timeVarying != nullptr)
        *timeVarying = shape->IsTimeVar();
    if (varName != nullptr)
        std::strcpy(varName, variable->GetVarName());
    return GetVarID(variable->GetVarName(), ~0u);
}

int TXScheme::ScalarInq(int n, char* varName, char* units, char* comment, char* longName,
                        int* globalMaxMin, int* timeVarying) {
    const int id = GetScalarID(n);
    TXVar_c* record = id < 0 ? nullptr : GetVarRec(id);
    if (record == nullptr)
        return -1;
    return ScalarInq(record, varName, units, comment, longName, globalMaxMin, timeVarying);
}

int TXScheme::ScalarInq(const char* varName, char* units, char* comment, char* longName,
                        int* globalMaxMin, int* timeVarying) {
    if (varName == nullptr)
        return ErrorHandler("ScalarName NULL", "scheme", __LINE__, TXNullPointer);
    TXVar_c* record = GetVarRec(varName, ~0u);
    if (record == nullptr)
        return -1;
    return ScalarInq(record, nullptr, units, comment, longName, globalMaxMin, timeVarying);
}

int TXScheme::VarInq(int varId, char* varName, char* units, char* comment, char* longName,
                     int* globalMaxMin, int* timeVarying) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    return ScalarInq(record, varName, units, comment, longName, globalMaxMin, timeVarying);
}

int TXScheme::VectorInq(TXVector_c* vector, char* x, char* y, char* z) {
    if (vector == nullptr || vector->IsVector() != 1)
        return ErrorHandler("Variable must be vector", "scheme", __LINE__, TXGeneralError);
    errorReportFlags |= 1;
    if (x != nullptr)
        std::strcpy(x, vector->GetXCompName());
    if (y != nullptr)
        std::strcpy(y, vector->GetYCompName());
    if (z != nullptr) {
        const char* zName = vector->GetZCompName();
        std::strcpy(z, zName[0] != '\0' ? zName : "NULL");
    }
    return vector->GetVarID();
}

int TXScheme::VectorInq(int n, char* vectorName, char* x, char* y, char* z) {
    TXVar_c* record =
        n >= 0 && n < GetNumVectors() ? GetVarRec(vectorList[static_cast<size_t>(n)]) : nullptr;
    if (record == nullptr) {
        std::snprintf(messageText, sizeof messageText, "Invalid Vector %d : %s", n, badEntryText);
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    if (vectorName != nullptr)
        std::strcpy(vectorName, record->GetVarName());
    return VectorInq(dynamic_cast<TXVector_c*>(record), x, y, z);
}

int TXScheme::VectorInq(const char* vectorName, char* x, char* y, char* z) {
    const int saved = errorReportFlags;
    errorReportFlags &= ~1;
    TXVar_c* record = GetVarRec(vectorName, TXVarVector);
    if (record == nullptr && vectorName != nullptr)
        record = GetVarRec(("ve-" + std::string(vectorName)).c_str(), TXVarVector);
    errorReportFlags = saved;
    if (record == nullptr)
        return -1;
    return VectorInq(dynamic_cast<TXVector_c*>(record), x, y, z);
}

int TXScheme::GetGlobalMaxMin(int varId, float* max, float* min) {
    if (varId < 0 || varId >= GetNumVars() || !variables[static_cast<size_t>(varId)]) {
        std::snprintf(messageText, sizeof messageText, "Var: %d", varId);
        return ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
    }
    TXVar_c* record = variables[static_cast<size_t>(varId)].get();
    if (record->HasGlobalMaxMin() == 0)
        return -1;
    return record->GetGlobalMaxMin(max, min);
}

int TXScheme::GetGlobalMaxMin(const char* varName, float* max, float* min) {
    if (varName == nullptr)
        return ErrorHandler("VarName parameter passed as NULL", "scheme", __LINE__, TXGeneralError);
    const int id = GetVarID(varName, ~0u);
    return id < 0 ? -1 : GetGlobalMaxMin(id, max, min);
}

int TXScheme::GetScGlobalMaxMin(int n, float* max, float* min) {
    const int id = GetScalarID(n);
    return id < 0 ? -1 : GetGlobalMaxMin(id, max, min);
}

int TXScheme::GetScGlobalMaxMin(const char* varName, float* max, float* min) {
    return GetGlobalMaxMin(varName, max, min);
}

int TXScheme::GetVeGlobalMaxMin(int n, float* max, float* min) {
    if (n < 0 || n >= GetNumVectors()) {
        std::snprintf(messageText, sizeof messageText, "Invalid Vector %d : %s", n, badEntryText);
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    return GetGlobalMaxMin(vectorList[static_cast<size_t>(n)], max, min);
}

int TXScheme::GetVeGlobalMaxMin(const char* vectorName, float* max, float* min) {
    if (vectorName == nullptr)
        return ErrorHandler("VarName parameter passed as NULL", "scheme", __LINE__, TXGeneralError);
    const int saved = errorReportFlags;
    errorReportFlags &= ~1;
    int id = GetVarID(vectorName, TXVarVector);
    if (id < 0)
        id = GetVarID(("ve-" + std::string(vectorName)).c_str(), TXVarVector);
    errorReportFlags = saved;
    return id < 0 ? -1 : GetGlobalMaxMin(id, max, min);
}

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
        if (record->ConfigureMaxMin(0, fromX, toX, fromY, toY, fromZ, toZ, 0, 0, start, count) != 1)
            return 1;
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
        for (int i = 0; i < record->GetNumDims(); ++i)
            n *= count[i];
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

int vectorId(TXScheme& scheme, const char* vectorName) {
    int id = scheme.GetVarID(vectorName, TXVarVector);
    if (id < 0 && vectorName != nullptr)
        id = scheme.GetVarID(("ve-" + std::string(vectorName)).c_str(), TXVarVector);
    return id;
}

} // namespace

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
int TXScheme::GetVectorMin(const char* vectorName, int32_t fromX, int32_t toX, int32_t fromY,
                           int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    const int id = vectorId(*this, vectorName);
    return id < 0 ? -1 : GetVarMaxMin(id, 0, fromX, toX, fromY, toY, fromZ, toZ, values);
}

int TXScheme::GetFillValue(const char* varName, void* out) {
    TXVar_c* record = GetVarRec(varName, ~0u);
    return record == nullptr ? -1 : record->GetFillValue(out);
}

int TXScheme::GetFillValue(int varId, void* out) {
    TXVar_c* record = GetVarRec(varId);
    return record == nullptr ? -1 : record->GetFillValue(out);
}

int TXScheme::ReadFillValue(int varId, void* out) {
    TXVar_c* record = GetVarRec(varId);
    return record == nullptr ? -1 : record->ReadFillValue(out);
}

namespace {

// A variable's netCDF id in a file by name; -1 when it has none.
int quietVariableID(int ncid, const char* varName) {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    return varName != nullptr ? TXVariableID(ncid, varName) : -1;
}

// Reads an attribute of the variable named in the base file `ncid` with
// `read(varid)`, which is false when the attribute is missing.  A name not in
// the file and a missing attribute go to the scheme's error handler with the
// message of `noVariable` or `noAttribute`, the name in place of their %s.
// Nothing is read when `wanted` is false.
template <size_t Size, class Read>
int readVariableAttribute(TXScheme& scheme, char (&message)[Size], int ncid, const char* varName,
                          bool wanted, const char* noVariable, const char* noAttribute, Read read) {
    const int id = quietVariableID(ncid, varName);
    if (id < 0) {
        std::snprintf(message, Size, noVariable, varName != nullptr ? varName : "");
        return scheme.ErrorHandler(message, "scheme", __LINE__, TXNetCDFReadError);
    }
    if (!wanted)
        return 1;
    if (!read(id)) {
        std::snprintf(message, Size, noAttribute, varName);
        return scheme.ErrorHandler(message, "scheme", __LINE__, TXNetCDFReadError);
    }
    return 1;
}

} // namespace

int TXScheme::GetMissingValue(const char* varName, void* out) {
    // netCDF stays quiet from the read to the end, so that a failed read is
    // reported with the read's netCDF error.  The value is one value of the
    // variable's own type: an attribute of another type or length is taken
    // as missing.
    std::optional<SuppressOptions_c> quiet;
    return readVariableAttribute(
        *this, messageText, baseFileID, varName, out != nullptr, "%sVariable not found",
        "%s - Missing Value, Variable Attribute Not Found", [&](int id) {
            quiet.emplace(&ncopts, &ncerr);
            nc_type type = 0;
            return nc_inq_vartype(baseFileID, id, &type) == NC_NOERR &&
                   txatt::readExactly(baseFileID, id, "missing_value", type, 1, out);
        });
}

int TXScheme::GetLongName(const char* varName, char* out) {
    return readVariableAttribute(
        *this, messageText, baseFileID, varName, out != nullptr, "%sVariable not found",
        "%s - Long Name, Variable Attribute Not Found", [&](int id) {
            return txatt::readText(baseFileID, id, "long_name", out, TXVar_c::LongNameSize);
        });
}

int TXScheme::GetUnits(const char* varName, char* out) {
    return readVariableAttribute(
        *this, messageText, baseFileID, varName, out != nullptr, "Var: %s not found",
        "Var: %s has no Units",
        [&](int id) { return txatt::readText(baseFileID, id, "units", out, TXVar_c::UnitsSize); });
}

int TXScheme::GetComment(const char* varName, char* out) {
    return readVariableAttribute(*this, messageText, baseFileID, varName, out != nullptr,
                                 "Var %s not in DataFile", "Var: %s has no Comment", [&](int id) {
                                     return txatt::readText(baseFileID, id, "Comment", out,
                                                            TXVar_c::CommentSize);
                                 });
}

int TXScheme::GetDerivedVarDefinition(TXVar_c* variable, char* out) {
    if (variable == nullptr)
        return ErrorHandler("Var parameter passed as NULL", "scheme", __LINE__, TXGeneralError);
    if (variable->GetnetCDFVarID() < 0) {
        std::snprintf(messageText, sizeof messageText, "Var: %s info corrupt",
                      variable->GetVarName());
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    if (out == nullptr)
        return 1;
    if (!txatt::readText(baseFileID, variable->GetnetCDFVarID(), "DerivedVarDefinition", out,
                         4096)) {
        std::snprintf(messageText, sizeof messageText, "Var: %s - Derived Definition not found",
                      variable->GetVarName());
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    return 1;
}

int TXScheme::GetDerivedVarDefinition(int varId, char* out) {
    TXVar_c* record = GetVarRec(varId);
    return record == nullptr ? -1 : GetDerivedVarDefinition(record, out);
}

int TXScheme::GetDerivedVarDefinition(const char* varName, char* out) {
    TXVar_c* record = GetVarRec(varName, ~0u);
    return record == nullptr ? -1 : GetDerivedVarDefinition(record, out);
}

int TXScheme::GetValidRange(int varId, float* validMin, float* validMax) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    auto* floats = dynamic_cast<TXFloatVar_c*>(record);
    if (record->GetStorageType() != NC_FLOAT || floats == nullptr)
        return ErrorHandler("Unable to read valid range for non-floats", "scheme", __LINE__,
                            TXGeneralError);
    if (validMin != nullptr)
        *validMin = floats->GetValidMin();
    if (validMax != nullptr)
        *validMax = floats->GetValidMax();
    return 1;
}

int TXScheme::GetValidRange(const char* varName, float* validMin, float* validMax) {
    const int id = GetVarID(varName, ~0u);
    return id < 0 ? -1 : GetValidRange(id, validMin, validMax);
}

int TXScheme::GetScaleOffset(const char* varName, void* scale, void* offset) {
    const int saved = errorReportFlags;
    errorReportFlags = 1;
    TXVar_c* record = GetVarRec(varName, ~0u);
    errorReportFlags = saved;
    if (record == nullptr)
        return -1;
    if (record->GetnetCDFVarID() < 0) {
        std::snprintf(messageText, sizeof messageText, "Var: %s info corrupt",
                      record->GetVarName());
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    // Each is one value of the type the variable's values are handed out
    // in; a missing one is the neutral value, one of another type or
    // length is refused.
    const int id = record->GetnetCDFVarID();
    const nc_type type = record->GetTargetVarType();
    const struct {
        const char* attribute;
        void* out;
        const char* neutral;
    } parts[2] = {{"scale_factor", scale, "1"}, {"add_offset", offset, "0"}};
    for (const auto& part : parts) {
        if (part.out == nullptr)
            continue;
        nc_type stored;
        int length = 0;
        bool present;
        {
            SuppressOptions_c quiet(&ncopts, &ncerr);
            present = TXAttributeInq(baseFileID, id, part.attribute, &stored, &length) != -1;
        }
        if (!present) {
            ConvertStringToType(part.neutral, record->GetStorageType(), part.out);
        } else if (!txatt::readExactly(baseFileID, id, part.attribute, type, 1, part.out)) {
            std::snprintf(messageText, sizeof messageText,
                          "Var: %s - %s is not one value of the variable's type",
                          record->GetVarName(), part.attribute);
            return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
        }
    }
    return 1;
}

int TXScheme::GetHistory(int* length, char* text) {
    nc_type type;
    int n = 0;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        if (TXAttributeInq(baseFileID, NC_GLOBAL, "history", &type, &n) == -1) {
            std::snprintf(messageText, sizeof messageText, "scheme %s has no history", name);
            return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
        }
    }
    if (length != nullptr)
        *length = n;
    if (text == nullptr)
        return 1;
    if (TXGetAttribute(baseFileID, NC_GLOBAL, "history", text) == -1) {
        std::snprintf(messageText, sizeof messageText, "scheme  %s has no history", name);
        return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
    }
    text[n] = '\0';
    return 1;
}
