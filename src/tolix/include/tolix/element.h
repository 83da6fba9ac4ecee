#pragma once

// mElement_c: one element type of a scheme (its points, lines, tags,
// triangles): a name, the element type its members refer to (TXSchemePoints:
// the scheme's points), a count of elements (fixed or per frame), a fixed number
// of members per element, the variable holding the member ids (none when the
// members are taken from the base type by position) and the variables defined
// on it.  Failures go to the error stack given by SetErr (the scheme's) with
// code 44.

#include <cstdint>
#include <string>
#include <vector>

#include "tolix/index_markers.h"

class TXErr;
class TXScheme;
class TXVar_c;

class mElement_c {
public:
    mElement_c() { Initialize(); }
    // Defines and registers a type without virtual indexing (ConfigureElement).
    mElement_c(TXScheme* scheme, const char* name, int baseId, int32_t count, int32_t members,
               int timeFlag, int* idOut);
    virtual ~mElement_c() = default;
    mElement_c(const mElement_c&) = delete;
    mElement_c& operator=(const mElement_c&) = delete;

    void SetErr(TXErr* stack) { err = stack; }
    // Pushes the message with code 44 on the error stack when there is one; -1.
    int ErrorHandler(const char* message, const char* file, int32_t line);
    void SetElementTypeName(const char* text) { name = text != nullptr ? text : ""; }
    const char* GetElementType() const { return name.c_str(); }

    // Defines the type in `scheme` and registers it; the element id, or -1.
    int ConfigureElement(TXScheme* owner, const char* typeName, int baseId, int32_t count,
                         int32_t members, int timeFlag, int* idOut);
    int ConfigureElement(TXScheme* owner, const char* typeName, int baseId, int32_t count,
                         int32_t members, int timeFlag, int virtualFlag, int* idOut);
    // Sets the type up from a scheme file's variable (or the points).
    int ConfigureOldElement(const char* variableName, TXScheme* owner);
    // Creates the type's dimensions and member variable; the element id, or -1.
    int AddElementToFile();
    // 1 when the chain of base types ends at the points without a loop.
    int IntegrityCheck();
    int Inquire(char* typeName, int* timeFlag, int* members, int* nodes, int* variableCount);

    int32_t GetNumElements(int32_t frame);
    int32_t GetNumNodesPerElement();
    int GetMembers(int32_t fromElement, int32_t toElement, int32_t fromMember, int32_t toMember,
                   int32_t* out);
    int VirtualIndex(int32_t fromElement, int32_t toElement, int32_t fromMember, int32_t toMember,
                     int32_t* out);
    int GetNodes(int32_t element, int32_t* out);
    int WriteElement(int32_t fromElement, int32_t toElement, int32_t fromMember, int32_t toMember,
                     const int32_t* members);
    int GetBaseElementMembers(int32_t fromElement, int32_t toElement, int32_t fromMember,
                              int32_t toMember, int32_t* out);
    int32_t GetBaseElementNumElements();
    int32_t GetBaseElementNumMembers();

    // Variables defined on the type.
    int AddVariable(int variableId);
    int AddVariable(TXVar_c* variable);
    int GetVariableID(int position);
    int GetVarIDs(int* out) const;
    int GetNumVariables() const { return static_cast<int>(variables.size()); }
    // 1 when the variable at the position is an element scalar (a vector, or a
    // float over one dimension besides the frame), 0 when not, -1 on error.
    int IsElementScalar(int position);
    int GetNumScalars();
    int GetVarIDforElementScalar(int n);
    int GetScalarID(int n) { return GetVarIDforElementScalar(n); }
    int DetermineElementVarID();
    // The dimension indexes that are set, element-count dimension first;
    // their number.
    int GetDimIDs(int* out) const;

    int GetBaseElementID() const { return baseElementID; }
    int GetElementID() const { return elementID; }
    int32_t GetNumMembers() const { return membersPerElement; }
    int32_t GetNumMembersPerElement() const { return membersPerElement; }
    int IsTimeVar() const { return timeVaryingFlag == 1 ? 1 : 0; }
    int GetTimeVarFlag() const { return timeVaryingFlag; }
    int IsVirtualIndexing() const { return virtualIndexingFlag == 1 ? 1 : 0; }
    int32_t GetBaseNumElements() const { return elementCount; }
    int GetNumElementsDimID() const { return countDimension; }
    int GetNumMembersDimID() const { return memberDimension; }
    void SetNumElementsDimID(int id) { countDimension = id; }
    void SetNumMembersDimID(int id) { memberDimension = id; }
    void SetElementMemberVarID(int id) { memberVariableID = id; }
    int GetElementVarID() { return DetermineElementVarID(); }
    int GetNumDims() const {
        return (countDimension >= 0 ? 1 : 0) + (memberDimension >= 0 ? 1 : 0);
    }
    int Is_Valid() const { return scheme != nullptr && elementID >= 0 ? 1 : -1; }
    int32_t GetSizeofFramePoints(int32_t frame);

protected:
    friend class TXScheme;
    friend class TXVar_c;

    void Initialize();
    // The base type, or null.
    mElement_c* BaseElement() const;
    // Appends the node ids of one element in the current read frame to ids;
    // depth counts the base types walked, so that a loop of types ends.
    int AppendNodes(int32_t element, std::vector<int32_t>& ids, int depth);
    // Checks a range of elements and members of the current read frame,
    // TXLastIndex standing for the last; 1, or -1 with the range's error.
    int ResolveRange(int32_t fromElement, int32_t& toElement, int32_t fromMember,
                     int32_t& toMember);

    TXScheme* scheme = nullptr;
    std::string name;
    int32_t elementID = -1;
    int32_t baseElementID = -1;
    std::vector<int32_t> variables;
    int32_t elementCount = -1;
    int32_t membersPerElement = -1;
    int32_t memberVariableID = -1;
    // Dimension-table indexes of the element count and of the members of an
    // element (-1 none, TXSchemePoints for the scheme's points).
    int32_t countDimension = -1;
    int32_t memberDimension = -1;
    int32_t timeVaryingFlag = -1;
    int32_t virtualIndexingFlag = -1;
    TXErr* err = nullptr;
};
