#pragma once

// mElement_c: one element type of a scheme (its points, lines, tags,
// triangles): a name, the element type its members refer to, its count and
// member dimensions and the variables defined on it.
//
// This holds the element's data and its variable list, which the variables
// use when they find their element.  Defining element types in files and
// reading their members is done by the scheme's element operations.

#include <cstdint>
#include <string>
#include <vector>

class TXErr;
class TXScheme;
class TXVar_c;

class mElement_c {
public:
    mElement_c() { Initialize(); }
    virtual ~mElement_c() = default;
    mElement_c(const mElement_c&) = delete;
    mElement_c& operator=(const mElement_c&) = delete;

    void SetErr(TXErr* stack) { err = stack; }
    // Pushes the message with code 44 on the error stack when there is one; -1.
    int ErrorHandler(const char* message, const char* file, int32_t line);
    void SetElementTypeName(const char* text) { name = text != nullptr ? text : ""; }
    const char* GetElementTypeName() const { return name.c_str(); }

    // Adds a variable defined on this element type; its position in the
    // element's list.
    int AddVariable(int variableId);
    int AddVariable(TXVar_c* variable);
    // Variable id at a position; -1 with an entry for a position outside the list.
    int GetVariableID(int position);
    int GetVarIDs(int* out) const;
    int GetNumVariables() const { return static_cast<int>(variables.size()); }
    int GetBaseElementID() const { return baseElementID; }
    int GetElementID() const { return elementID; }

protected:
    friend class TXScheme;
    friend class TXVar_c;

    void Initialize();

    TXScheme* scheme = nullptr;
    std::string name;
    int32_t elementID = -1;
    int32_t baseElementID = -1;
    std::vector<int32_t> variables;
    int32_t elementCount = -1;
    int32_t membersPerElement = -1;
    int32_t memberVariableID = -1;
    // Dimension-table indexes of the element count and of the members of an
    // element (-1 none, -9 for the scheme's points).
    int32_t countDimension = -1;
    int32_t memberDimension = -1;
    int32_t timeVaryingFlag = -1;
    int32_t virtualIndexingFlag = -1;
    TXErr* err = nullptr;
};
