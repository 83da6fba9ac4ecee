// Vectors of a scheme: defining them from their component scalars and
// changing their components.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ssclib/nanq.h"
#include "tolix/data_set.h"
#include "tolix/deferred_writes.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

namespace {

// Defines vectors as small file variables that hold no values, only the names of their component
// scalars in the attributes Xcomp, Ycomp and Zcomp. The DefineVector that takes ids turns them
// into names and calls the one that takes names, which enters define mode and passes on to VEDEFN.
// VEDEFN checks everything, writes to the file and only then extends variables and vectorList.
// ChangeVector rewrites the attributes in each file of the scheme, then the record. Names are
// written at the fixed width TXFixedTextSize, so that a later change fits in the same space.
int writeComponent(int ncid, int varId, const char* attribute, const char* text) {
    char field[TXFixedTextSize];
    fstr(field, text != nullptr ? text : "", 0, TXFixedTextSize);
    return TXWriteAttribute(ncid, varId, attribute, NC_CHAR, TXFixedTextSize, field);
}

} // namespace

int TXScheme::DefineVector(const char* varName, const char* longName, const char* xName,
                           const char* yName, const char* zName) {
    if (Define() == -1)
        return -1;
    return VEDEFN(baseFileID, varName, longName, xName, yName, zName);
}

// Ids below 1 are not accepted as components. An invalid zId is no error but means a vector of two
// components, so (3, 4, -1) passes "NULL" as the z name.
int TXScheme::DefineVector(const char* varName, const char* longName, int xId, int yId, int zId) {
    auto valid = [this](int id) {
        return id >= 1 && id < GetNumVars() && variables[static_cast<size_t>(id)];
    };
    if (!valid(xId) || !valid(yId))
        return ErrorHandler("Min 2 Components for Vector", "scheme3", __LINE__, TXInvalidParameter);
    const std::string x = variables[static_cast<size_t>(xId)]->GetVarName();
    const std::string y = variables[static_cast<size_t>(yId)]->GetVarName();
    const std::string z = valid(zId) ? variables[static_cast<size_t>(zId)]->GetVarName() : "NULL";
    return DefineVector(varName, longName, x.c_str(), y.c_str(), z.c_str());
}

// Returns the new variable id or -1. The file must already be in define mode, since a variable and
// its attributes are added to it.
int TXScheme::VEDEFN(int ncid, const char* varName, const char* longName, const char* xName,
                     const char* yName, const char* zName) {
    if (zName == nullptr)
        zName = "NULL";
    // The long name falls back on the variable name, and a missing variable name in turn takes the
    // long name after it was cut to fit. longText must not change after that, as varName may point
    // into it.
    std::string longText = longName != nullptr && longName[0] != '\0' ? longName
                           : varName != nullptr                       ? varName
                                                                      : "";
    if (longText.size() > TXFixedTextSize - 1)
        longText.resize(TXFixedTextSize - 1);
    if (varName == nullptr)
        varName = longText.c_str();
    if (xName == nullptr || yName == nullptr)
        return ErrorHandler("Parameter NULL", "scheme3", __LINE__, TXGeneralError);
    if (xDimension < 0)
        return ErrorHandler("Dataset not configured", "scheme3", __LINE__, TXGeneralError);
    // The limit holds only for a data set that is not floating, and only when it is above zero.
    // With a limit of 100, a scheme that already has 100 variables is refused another.
    if (dataSet != nullptr && dataSet->IsFloating() == 0) {
        int maxVariables = 0;
        dataSet->GetDataSetParameters(nullptr, nullptr, &maxVariables, nullptr, nullptr, nullptr);
        if (maxVariables > 0 && GetNumVars() >= maxVariables) {
            std::snprintf(messageText, sizeof messageText, "MxVars per scheme: %d", maxVariables);
            return ErrorHandler(messageText, "scheme3", __LINE__, TXMaximumExceeded);
        }
    }
    if (std::strcmp(type, "TIN") == 0 &&
        (std::strcmp(xName, "X-Loc") == 0 || std::strcmp(xName, "Y-Loc") == 0 ||
         std::strcmp(yName, "X-Loc") == 0 || std::strcmp(yName, "Y-Loc") == 0))
        return ErrorHandler("TIN vectors may not use X or Y locations as components", "scheme3",
                            __LINE__, TXGeneralError);

    // Before format 6 the prefix is part of a vector's name: "wind" becomes "ve-wind".
    // ReadInVarTOC relies on it when TolixVarType is absent. The length and duplicate checks
    // follow, so that they see the final name.
    std::string vectorName = varName;
    if (schemeFormatVersion < 6 && vectorName.rfind("ve-", 0) != 0)
        vectorName = "ve-" + vectorName;
    if (CheckVariableName(vectorName.c_str(), TXMaxMinNameAffixLength, "its max/min names") == -1)
        return -1;
    for (int id = 0; id < GetNumVars(); ++id) {
        const TXVar_c* record = variables[static_cast<size_t>(id)].get();
        if (record != nullptr && vectorName == record->GetVarName()) {
            std::snprintf(messageText, sizeof messageText, "Var: %s already defined with VarID %d",
                          vectorName.c_str(), id);
            return ErrorHandler(messageText, "scheme3", __LINE__, TXGeneralError);
        }
    }
    std::unique_ptr<TXVector_c> vector(new (std::nothrow) TXVector_c());
    if (!vector)
        return ErrorHandler("A call to allocate memory has failed", "scheme3", __LINE__,
                            TXGeneralError);
    vector->SetVarName(vectorName.c_str());
    vector->SetTypes(NC_FLOAT, NC_SHORT);
    vector->SetVarFlags(TXVarGlobalMaxMin | TXVarVector | TXVarPointVar | TXVarMaxMinRecord);
    vector->SetDimensions(0, nullptr, nullptr);
    vector->SetMaxMinIDs(-1, -1);
    vector->SetScheme(this);
    vector->SetLongName(longText.c_str());

    // A vector whose components are missing or do not match is refused
    // before anything reaches the file.
    if (FindVectorComponents(vector.get(), xName, yName, zName) != 1)
        return -1;

    // Locking waits until the checks in memory have passed, so a refused vector leaves the lock
    // alone. If the file already counts as locked, CheckFileLock has to agree before going on.
    TXFileLock lock(dataSet, this, 4);
    if (lock.IsLocked() == 1 && lock.CheckFileLock() != 1)
        return -1;
    lock.LockFile();

    // A short without dimensions, which is a single value, serves as the carrier of the
    // attributes.
    const int netcdfId = TXVariableDefine(ncid, vectorName.c_str(), NC_SHORT, 0, nullptr);
    if (netcdfId < 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to define vector %s: ncerr %d",
                      vectorName.c_str(), ncerr);
        return ErrorHandler(messageText, "scheme3", __LINE__, TXNetCDFWriteError);
    }
    // Fill and range on the record are floats, the type callers see, although the carrier is
    // stored as short.
    const float fill = NANQ_c::Fill.f;
    vector->SetFillValue(&fill);
    vector->SetValidMax(&TXUnboundedValidMax.f);
    vector->SetValidMin(&TXUnboundedValidMin.f);
    if (writeComponent(ncid, netcdfId, "long_name", longText.c_str()) == -1 ||
        writeComponent(ncid, netcdfId, "Xcomp", xName) == -1 ||
        writeComponent(ncid, netcdfId, "Ycomp", yName) == -1 ||
        writeComponent(ncid, netcdfId, "Zcomp", zName) == -1) {
        std::snprintf(messageText, sizeof messageText, "Unable to Initialize Vector %s",
                      vectorName.c_str());
        return ErrorHandler(messageText, "scheme3", __LINE__, TXNetCDFWriteError);
    }
    // ReadInVarTOC adds this value to the flags when the scheme is opened again, which makes the
    // variable a vector whatever its name.
    const int32_t kind = 0x416;
    TXWriteAttribute(ncid, netcdfId, "TolixVarType", NC_INT, 1, &kind);
    // Equals the index the record gets from push_back below, so nothing may be added to variables
    // in between.
    const int id = GetNumVars();
    vector->SetnetCDFVarID(netcdfId);
    vector->SetVarID(id);
    // The carrier's one value is queued, because netCDF takes no data while a file is in define
    // mode. Without a queue the definition fails here, before the lists change.
    const short zero = 0;
    if (pendingDefinitions == nullptr ||
        pendingDefinitions->AddWriteVar(ncid, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, &zero, sizeof zero) ==
            -1)
        return -1;
    ReadMaxMinIDs(vector.get());
    // The object stays where it is when its owner moves into the list, so this pointer remains
    // good while vector becomes null.
    TXVector_c* raw = vector.get();
    try {
        variables.push_back(std::move(vector));
        vectorList.push_back(id);
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Scheme Corrupt : Unable to allocate space for ssInfArray", "scheme3",
                            __LINE__, TXGeneralError);
    }
    // This goes by name, so it follows the insertion into variables. The fill is a short, as the
    // attribute must match the stored type and not the float of the record.
    const short shortFill = 0;
    SetAttribute(raw->GetVarName(), "_FillValue", NC_SHORT, 1, &shortFill);
    if (maxMinFileID >= 0)
        CreateMaxMinRecord(id, 0);
    return id;
}

// A null x or y name keeps the present component. Returns 1, or -1 when a component cannot be
// found or a file cannot be changed.
int TXScheme::ChangeVector(int varId, const char* xName, const char* yName, const char* zName) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    auto* vector = dynamic_cast<TXVector_c*>(record);
    if (vector == nullptr || record->IsVector() != 1)
        return ErrorHandler("Variable is not a vector", "scheme3", __LINE__, TXGeneralError);
    errorReportFlags |= 1;
    TXVar_c* x = xName != nullptr ? GetVectorComponentRec(xName) : vector->GetXComponent();
    if (x == nullptr)
        return -1;
    TXVar_c* y = yName != nullptr ? GetVectorComponentRec(yName) : vector->GetYComponent();
    if (y == nullptr)
        return -1;
    TXVar_c* z = nullptr;
    if (zName != nullptr && std::strcmp(zName, "NULL") != 0) {
        z = GetVectorComponentRec(zName);
        if (z == nullptr)
            return -1;
    } else {
        z = vector->GetZComponent();
    }
    // The names come from the component records, so a component that was kept is written again
    // along with a new one.
    const std::string xText = x->GetVarName();
    const std::string yText = y->GetVarName();
    const std::string zText = z != nullptr ? z->GetVarName() : "NULL";
    const int xId = GetVarID(xText.c_str(), ~0u);
    const int yId = GetVarID(yText.c_str(), ~0u);

    // netCDF rewrites an attribute outside define mode only if it needs no more space. At the
    // fixed width the new text fits exactly; any other stored length asks for define mode. A
    // missing attribute ends the call before any file is written.
    bool redefine = false;
    for (const char* attribute : {"Xcomp", "Ycomp", "Zcomp"}) {
        nc_type valueType = 0;
        int length = 0;
        if (TXAttributeInq(baseFileID, vector->GetnetCDFVarID(), attribute, &valueType, &length) ==
            -1)
            return ErrorHandler("Read Failed", "scheme3", __LINE__, TXGeneralError);
        if (length != TXFixedTextSize)
            redefine = true;
    }
    // Each file of the scheme carries its own copy of the attributes, and the vector's netCDF id
    // is taken to be the same in all of them.
    for (int n = 0; n < totalFiles; ++n) {
        const int ncid = OpenFile(n);
        if (ncid < 0)
            return -1;
        const bool enter = redefine && defineState != 1;
        // Define mode is entered only if it is needed and not already on, and left under the same
        // condition, so a caller's own define state stays as it was.
        if (enter)
            TXDefineToggle(1, ncid);
        const bool written =
            writeComponent(ncid, vector->GetnetCDFVarID(), "Xcomp", xText.c_str()) != -1 &&
            writeComponent(ncid, vector->GetnetCDFVarID(), "Ycomp", yText.c_str()) != -1 &&
            writeComponent(ncid, vector->GetnetCDFVarID(), "Zcomp", zText.c_str()) != -1;
        // Leaving comes before the result is tested, so that a failed write does not keep the file
        // in define mode.
        if (enter)
            TXDefineToggle(0, ncid);
        if (!written)
            return ErrorHandler("Write Failed", "scheme3", __LINE__, TXGeneralError);
    }
    // The record changes only after every file was written; on an earlier failure it still holds
    // the old components.
    vector->SetXCompName(xText.c_str());
    vector->SetYCompName(yText.c_str());
    vector->SetZCompName(zText.c_str());
    vector->SetComponents(x, y, z);
    vector->SetComponentIDs(xId, yId, -1);
    return 1;
}
