// Element types: data and variable list.
#include "tolix/element.h"

#include <netcdf.h>

#include <algorithm>
#include <cstdio>

#include "tolix/error_stack.h"
#include "tolix/variable.h"

// Keeps an element type's variable IDs in the order they were added, so a variable's position is
// its index in that list. Initialize empties the list and marks the other fields unset with -1 or
// null. Failed lookups and null variables go through ErrorHandler, which returns -1 whether or not
// an error stack is attached.
void mElement_c::Initialize() {
    scheme = nullptr;
    name.clear();
    elementID = -1;
    baseElementID = -1;
    variables.clear();
    elementCount = -1;
    membersPerElement = -1;
    memberVariableID = -1;
    countDimension = -1;
    memberDimension = -1;
    timeVaryingFlag = -1;
    virtualIndexingFlag = -1;
    err = nullptr;
}

int mElement_c::ErrorHandler(const char* message, const char* file, int32_t line) {
    if (err != nullptr)
        err->AddErr(message, file, line, 44, ncerr);
    return -1;
}

// Duplicates are not filtered. The first ID added returns 0, the second 1.
int mElement_c::AddVariable(int variableId) {
    variables.push_back(variableId);
    return static_cast<int>(variables.size()) - 1;
}

int mElement_c::AddVariable(TXVar_c* variable) {
    if (variable == nullptr)
        return ErrorHandler("Variable NULL", "melement", __LINE__);
    return AddVariable(variable->GetVarID());
}

int mElement_c::GetVariableID(int position) {
    if (position < 0 || position >= GetNumVariables()) {
        char message[80];
        std::snprintf(message, sizeof message, "Invalid Var # %d : %s", position,
                      "Attempted to access a non existent entry");
        return ErrorHandler(message, "melement", __LINE__);
    }
    return variables[static_cast<size_t>(position)];
}

// The caller's array needs room for the whole list; an empty list still returns 1.
int mElement_c::GetVarIDs(int* out) const {
    if (out == nullptr)
        return -1;
    std::copy(variables.begin(), variables.end(), out);
    return 1;
}
