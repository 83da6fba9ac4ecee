// Setting and reading attributes of a scheme's variables in its base file.
#include <cstdio>
#include <cstring>
#include <optional>

#include "tolix/file_lock.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

namespace {

// netCDF stays quiet while the scheme handles a failure itself.
class QuietNetCDF {
public:
    // With ncopts at 0 the netCDF library neither prints its errors nor ends the program on them.
    // The previous options are restored, not a default, so these guards can be nested.
    QuietNetCDF() : savedOptions(ncopts) { ncopts = 0; }
    ~QuietNetCDF() { ncopts = savedOptions; }
    // A copy would restore the options a second time, at the end of its own life.
    QuietNetCDF(const QuietNetCDF&) = delete;
    QuietNetCDF& operator=(const QuietNetCDF&) = delete;

private:
    int savedOptions;
};

// A fill value or valid range given as an attribute of a variable read in its
// own type is the variable's from then on, so that the values it marks are
// missing while the scheme is written as well as once it is read again.
void takeDeclaration(TXVar_c* record, const char* attribute, nc_type type, int32_t length,
                     const void* value) {
    // The bytes are handed to the record as they are, so they must have the type and size of its
    // stored values. Packed variables, vectors and attributes of another type are left alone.
    if (record == nullptr || attribute == nullptr || value == nullptr ||
        record->HasScaleOffset() != 0 || record->IsVector() != 0 ||
        type != record->GetStorageType() || TXTypeSize(type) != record->GetSizeOfData())
        return;
    if (length == 1 && std::strcmp(attribute, "_FillValue") == 0) {
        record->SetFillValue(value);
    } else if (length == 1 && std::strcmp(attribute, "valid_min") == 0) {
        record->SetValidMin(value);
    } else if (length == 1 && std::strcmp(attribute, "valid_max") == 0) {
        record->SetValidMax(value);
    } else if (length == 2 && std::strcmp(attribute, "valid_range") == 0) {
        record->SetValidMin(value);
        // The upper limit is the second element: for a four-byte type it starts at byte 4.
        record->SetValidMax(static_cast<const unsigned char*>(value) + TXTypeSize(type));
    }
}

} // namespace

// Works out the length for the overload below. Text counts its zero byte, so "m/s" has length 4;
// other types are taken as a single value.
int TXScheme::SetAttribute(const char* variable, const char* attribute, nc_type valueType,
                           const void* value) {
    int32_t length = 1;
    if (valueType == NC_CHAR) {
        const char* text = value != nullptr ? static_cast<const char*>(value) : "";
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == ' ')
            --n;
        length = static_cast<int32_t>(n) + 1;
    }
    return SetAttribute(variable, attribute, valueType, length, value);
}

// In define mode the attribute is added to the variable's record; otherwise it is written straight
// into the base file. On both routes takeDeclaration then lets the record adopt a fill value or
// valid range.
int TXScheme::SetAttribute(const char* variable, const char* attribute, nc_type valueType,
                           int32_t length, const void* value) {
    const char* varName = variable != nullptr ? variable : "";
    if (defineState == 1) {
        // The record's own lookup message is replaced by this one.
        const int savedFlags = errorReportFlags;
        // Clearing the low bit keeps GetVarRec from reporting a failed lookup. The saved flags are
        // put back right after the call, before this method reports anything itself.
        errorReportFlags &= ~1;
        TXVar_c* record = GetVarRec(varName, ~0u);
        errorReportFlags = savedFlags;
        if (record == nullptr) {
            std::snprintf(messageText, sizeof messageText, "Unable to Find %s in DataFile",
                          varName);
            return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
        }
        if (record->AddAttribute(attribute, valueType, length, value) != 1)
            return -1;
        takeDeclaration(record, attribute, valueType, length, value);
        return 1;
    }

    int varId = -1;
    {
        // The quiet scope covers the lookup alone, so the writes further down run under the
        // caller's netCDF options.
        QuietNetCDF quiet;
        varId = TXVariableID(baseFileID, varName);
    }
    if (varId < 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to Find %s in DataFile", varName);
        return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
    }
    // Outside define mode the attribute changes the finished scheme: under
    // the data file's lock.
    std::optional<TXDataSetLockGuard> lock;
    if (dataSet != nullptr && !lock.emplace(dataSet).Held())
        return -1;
    // The result starts as failed and turns good only if entering define mode, writing and leaving
    // it again succeed. A failed write still leaves define mode.
    int written = -1;
    if (TXDefineToggle(1, baseFileID) != -1) {
        written = TXWriteAttribute(baseFileID, varId, attribute, valueType, length, value);
        if (TXDefineToggle(0, baseFileID) == -1)
            written = -1;
    }
    if (written == -1) {
        std::snprintf(messageText, sizeof messageText, "Unable to Set Attribute %s",
                      attribute != nullptr ? attribute : "");
        return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFWriteError);
    }
    const int savedFlags = errorReportFlags;
    errorReportFlags &= ~1;
    // The variable may have no record in memory. The lookup is silent and takeDeclaration ignores
    // a null record, so the call still succeeds once the file is written.
    takeDeclaration(GetVarRec(varName, ~0u), attribute, valueType, length, value);
    errorReportFlags = savedFlags;
    return 1;
}

// "NC_GLOBAL" as the variable name selects the file's global attributes. Failures return -1, with
// a message if `report` is 1. The size of `out` is not checked here, so the caller must know the
// attribute's length or use the overload below.
int TXScheme::GetAttribute(const char* variable, const char* attribute, void* out, int report) {
    const char* varName = variable != nullptr ? variable : "";
    QuietNetCDF quiet;
    int varId = NC_GLOBAL;
    if (std::strcmp(varName, "NC_GLOBAL") != 0) {
        varId = TXVariableID(baseFileID, varName);
        if (varId < 0) {
            if (report != 1)
                return -1;
            std::snprintf(messageText, sizeof messageText, "Variable %s not in DataFile", varName);
            return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
        }
    }
    // Without a destination this is a test for the variable alone; the attribute is not looked up.
    if (out == nullptr)
        return 1;
    if (TXGetAttribute(baseFileID, varId, attribute, out) == -1) {
        if (report != 1)
            return -1;
        std::snprintf(messageText, sizeof messageText, "Attribute %s Not Found",
                      attribute != nullptr ? attribute : "");
        return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
    }
    return 1;
}

// Reads exactly `count` values of `type`, so an attribute of another length is refused and cannot
// overrun `out`.
int TXScheme::GetAttribute(const char* variable, const char* attribute, nc_type type, int32_t count,
                           void* out, int report) {
    // The null destination makes this check the variable, and report it if missing, without
    // reading anything. The id found again below can therefore be used without a second test.
    if (GetAttribute(variable, attribute, nullptr, report) != 1)
        return -1;
    if (out == nullptr)
        return 1;
    const char* varName = variable != nullptr ? variable : "";
    QuietNetCDF quiet;
    const int varId =
        std::strcmp(varName, "NC_GLOBAL") == 0 ? NC_GLOBAL : TXVariableID(baseFileID, varName);
    nc_type stored;
    int length = 0;
    // This inquiry separates a missing attribute from one that exists but does not fit; its type
    // and length are not used further.
    if (TXAttributeInq(baseFileID, varId, attribute, &stored, &length) == -1) {
        if (report != 1)
            return -1;
        std::snprintf(messageText, sizeof messageText, "Attribute %s Not Found",
                      attribute != nullptr ? attribute : "");
        return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
    }
    // A count below 1 is refused before the cast, which would turn a negative number into a huge
    // size.
    if (count < 1 ||
        !txatt::readExactly(baseFileID, varId, attribute, type, static_cast<size_t>(count), out)) {
        if (report != 1)
            return -1;
        std::snprintf(messageText, sizeof messageText, "Attribute %s does not fit its destination",
                      attribute != nullptr ? attribute : "");
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    return 1;
}
