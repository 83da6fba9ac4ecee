// The read-side questions about a variable's stored attributes: its fill and
// missing values, names, units, comment, derived definition, valid range,
// packing; and the scheme's history.
#include <cstdio>
#include <optional>

#include "tolix/data_file_readers.h"
#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/time_base.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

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
        "%s - Long Name, Variable Attribute Not Found",
        [&](int id) { return txatt::readText(baseFileID, id, "long_name", out, TXNameSize); });
}

int TXScheme::GetUnits(const char* varName, char* out) {
    return readVariableAttribute(
        *this, messageText, baseFileID, varName, out != nullptr, "Var: %s not found",
        "Var: %s has no Units",
        [&](int id) { return txatt::readText(baseFileID, id, "units", out, TXVar_c::UnitsSize); });
}

int TXScheme::GetComment(const char* varName, char* out) {
    return readVariableAttribute(
        *this, messageText, baseFileID, varName, out != nullptr, "Var %s not in DataFile",
        "Var: %s has no Comment",
        [&](int id) { return txatt::readText(baseFileID, id, "Comment", out, TXNameSize); });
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
