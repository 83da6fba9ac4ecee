// The read-side questions about a scheme's variables: the descriptions of its
// scalars and vectors.
#include <cstdio>
#include <string>

#include "schemes/inquiry_shared.h"
#include "tolix/data_file_readers.h"
#include "tolix/data_set.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

using txinquiry::badEntryText;
using txinquiry::copyText;

// Copies the description of a scalar or vector into buffers the caller supplies and returns its
// variable ID. The forms that take a number, a name or an ID look up the record first and hand it
// to the form that takes the record, which does the copying. Names go out through strcpy without a
// size, so the caller's buffers must have room for the text and its closing zero. A null name,
// flag or component pointer means the caller does not want that item. When no record is found the
// result is -1 or whatever ErrorHandler returns.
int TXScheme::ScalarInq(TXVar_c* variable, char* varName, char* units, char* comment,
                        char* longName, int* globalMaxMin, int* timeVarying) {
    if (variable == nullptr)
        return ErrorHandler("Parameter NULL", "scheme", __LINE__, TXGeneralError);
    TXVar_c* shape = variable;
    // Units and time dependence of a vector are those of its X component, while the comment, long
    // name, max/min flag and returned ID stay the vector's own. If no X component can be found,
    // shape remains the vector itself.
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
    // The caller already holds the name, so null goes in its place and the copy is skipped.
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
        // An empty Z name goes out as the text "NULL", the same marker TXVector_c reads as having
        // no Z component, so z needs at least five bytes.
        const char* zName = vector->GetZCompName();
        std::strcpy(z, zName[0] != '\0' ? zName : "NULL");
    }
    return vector->GetVarID();
}

int TXScheme::VectorInq(int n, char* vectorName, char* x, char* y, char* z) {
    // Vector numbers count from 0: with three vectors, 0 to 2 are accepted. The range test must
    // come before the cast, which would turn -1 into a huge index.
    TXVar_c* record =
        n >= 0 && n < GetNumVectors() ? GetVarRec(vectorList[static_cast<size_t>(n)]) : nullptr;
    if (record == nullptr) {
        std::snprintf(messageText, sizeof messageText, "Invalid Vector %d : %s", n, badEntryText);
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    if (vectorName != nullptr)
        std::strcpy(vectorName, record->GetVarName());
    // A record that is no TXVector_c becomes null in the cast, and the called form reports it. The
    // vector's name has already been copied by then.
    return VectorInq(dynamic_cast<TXVector_c*>(record), x, y, z);
}

int TXScheme::VectorInq(const char* vectorName, char* x, char* y, char* z) {
    const int saved = errorReportFlags;
    // The low bit is off during both lookups, since a miss on the first is expected: "wind" is
    // tried as given, then as "ve-wind". The saved flags return before either exit.
    errorReportFlags &= ~1;
    TXVar_c* record = GetVarRec(vectorName, TXVarVector);
    if (record == nullptr && vectorName != nullptr)
        record = GetVarRec(("ve-" + std::string(vectorName)).c_str(), TXVarVector);
    errorReportFlags = saved;
    if (record == nullptr)
        return -1;
    return VectorInq(dynamic_cast<TXVector_c*>(record), x, y, z);
}
