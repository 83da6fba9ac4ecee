// Lookups from scalar and vector list positions and names to variable ids.
#include <cstdio>
#include <cstring>

#include "tolix/scheme.h"
#include "tolix/variable.h"

namespace {

// Translates between list positions, variable ids and names. An id is an index into variables,
// while scalarList and vectorList hold ids in list order. GetScalarID and GetVectorID go from
// position to id, GetScalarListID from name to position and GetScalarIDfromTXVarID from id to
// position. The first three report a failure through ErrorHandler with text built in the shared
// messageText.
constexpr const char* badEntryText = "Attempted to access a non existent entry";

} // namespace

int TXScheme::GetScalarID(int n) {
    if (n < 0 || n >= GetNumScalars()) {
        std::snprintf(messageText, sizeof messageText, "Invalid Scalar %d : %s", n, badEntryText);
        return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
    }
    return scalarList[static_cast<size_t>(n)];
}

int TXScheme::GetVectorID(int n) {
    if (n < 0 || n >= GetNumVectors()) {
        std::snprintf(messageText, sizeof messageText, "Invalid Vector %d : %s", n, badEntryText);
        return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
    }
    return vectorList[static_cast<size_t>(n)];
}

// A null name is searched for as an empty one. Ids outside variables and empty slots are passed
// over, not dereferenced.
int TXScheme::GetScalarListID(const char* varName) {
    const char* wanted = varName != nullptr ? varName : "";
    for (size_t n = 0; n < scalarList.size(); ++n) {
        const int id = scalarList[n];
        const TXVar_c* record =
            id >= 0 && id < GetNumVars() ? variables[static_cast<size_t>(id)].get() : nullptr;
        if (record != nullptr && std::strcmp(record->GetVarName(), wanted) == 0)
            return static_cast<int>(n);
    }
    std::snprintf(messageText, sizeof messageText, "Scalar: %s not found", wanted);
    return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
}

// Returns -1 without reporting, so a caller can use it as a test. With scalarList {4, 7}, id 7
// gives position 1.
int TXScheme::GetScalarIDfromTXVarID(int varId) {
    for (size_t n = 0; n < scalarList.size(); ++n)
        if (scalarList[n] == varId)
            return static_cast<int>(n);
    return -1;
}
