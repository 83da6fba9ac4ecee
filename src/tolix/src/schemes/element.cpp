// Element types of a scheme: definition, their dimensions and member variable
// in the scheme's files, members and nodes, and the variables defined on them.
#include "tolix/element.h"

#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tolix/error_stack.h"
#include "tolix/index_markers.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

namespace {

constexpr const char* memberComment =
    "Indices indicating which members make up each element of this element type";

} // namespace

// A constructor has no return value, so a caller learns the outcome through idOut, which is
// written only on success. Initialize leaves err null, and ErrorHandler records no message while
// it is null; DefineElement avoids this by building an empty element and calling SetErr before
// ConfigureElement.
mElement_c::mElement_c(TXScheme* owner, const char* typeName, int baseId, int32_t count,
                       int32_t members, int timeFlag, int* idOut) {
    Initialize();
    ConfigureElement(owner, typeName, baseId, count, members, timeFlag, 0, idOut);
}

// Here -1 means "not set". Later methods test for it: GetNumElements refuses a negative
// countDimension, and DetermineElementVarID searches only while memberVariableID is negative.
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

// Returns -1 whether or not an error stack is attached, so callers can report and fail in one
// return statement.
int mElement_c::ErrorHandler(const char* message, const char* file, int32_t line) {
    if (err != nullptr)
        err->AddErr(message, file, line, TXGeneralError, ncerr);
    return -1;
}

// Base ids are positions in the scheme's element table. The null result covers the bottom of the
// chain as well as a bad id, so callers that must tell these apart compare baseElementID with
// TXSchemePoints first.
mElement_c* mElement_c::BaseElement() const {
    if (scheme == nullptr || baseElementID < 0 || baseElementID >= scheme->GetNumElementTypes())
        return nullptr;
    return scheme->elements[static_cast<size_t>(baseElementID)].get();
}

int mElement_c::ConfigureElement(TXScheme* owner, const char* typeName, int baseId, int32_t count,
                                 int32_t members, int timeFlag, int* idOut) {
    return ConfigureElement(owner, typeName, baseId, count, members, timeFlag, 0, idOut);
}

// Fills in the type, registers it with the scheme and then checks its base chain. It touches only
// the scheme's table; AddElementToFile creates the dimensions and the member variable afterwards.
// Returns the new element id, or -1.
int mElement_c::ConfigureElement(TXScheme* owner, const char* typeName, int baseId, int32_t count,
                                 int32_t members, int timeFlag, int virtualFlag, int* idOut) {
    // A null owner keeps the scheme set earlier, so an element can be configured again without
    // naming it.
    if (owner != nullptr)
        scheme = owner;
    if (scheme == nullptr || scheme->Is_Valid() != 1)
        return -1;
    if (typeName == nullptr)
        return ErrorHandler("Name of Element may not be NULL", "melement", __LINE__);
    try {
        name = typeName;
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Memory Allocation Failed", "melement", __LINE__);
    }
    // The points type is the bottom of every valid chain, so the caller's baseId is replaced for
    // it. Any other type must name a type already in the table, which means types are defined from
    // the nodes upwards.
    if (name == "NumberofPoints" && members == 1)
        baseId = TXSchemePoints;
    else if (baseId < 0 || baseId >= scheme->GetNumElementTypes())
        return ErrorHandler("BaseElementType is invalid", "melement", __LINE__);
    baseElementID = baseId;
    timeVaryingFlag = timeFlag == 1 ? 1 : 0;
    // Direct indexing hands out the base type's rows as this type's own, so both need the same
    // width: a type with 4 members over a base with 3 is refused. BaseElement reads baseElementID,
    // which is why that field is set first.
    if (virtualFlag == 1) {
        const mElement_c* base = BaseElement();
        if (base == nullptr || base->membersPerElement != members)
            return ErrorHandler("Base Element does not match for direct indexing", "melement",
                                __LINE__);
    }
    virtualIndexingFlag = virtualFlag == 1 ? 1 : 0;
    elementCount = count;
    membersPerElement = members;
    // Registration assigns elementID and compares names to refuse duplicates, so the name must be
    // set before this call.
    if (scheme->AddElement(this) < 0) {
        char message[320];
        std::snprintf(message, sizeof message, "Element: %s already in Dataset.", name.c_str());
        return ErrorHandler(message, "melement", __LINE__);
    }
    // This has to follow AddElement, because the check compares the ids in the chain with this
    // element's own id.
    if (IntegrityCheck() != 1)
        return -1;
    if (idOut != nullptr)
        *idOut = elementID;
    return elementID;
}

// Follows base ids until it meets TXSchemePoints and returns 1 there. It fails when the chain
// comes back to this type, runs longer than the table allows, or names an entry that does not
// exist. The points type passes without a single step.
int mElement_c::IntegrityCheck() {
    if (scheme == nullptr)
        return -1;
    // Each step follows one base id; more steps than types means a loop.
    int32_t id = baseElementID;
    for (int steps = 0; id != TXSchemePoints; ++steps) {
        if (id == elementID || steps > scheme->GetNumElementTypes())
            return ErrorHandler("Element may not be defined recursively.", "melement", __LINE__);
        if (id < 0 || id >= scheme->GetNumElementTypes() ||
            !scheme->elements[static_cast<size_t>(id)])
            return ErrorHandler("BaseElementID is invalid.", "melement", __LINE__);
        id = scheme->elements[static_cast<size_t>(id)]->baseElementID;
    }
    return 1;
}

int mElement_c::AddElementToFile() {
    if (scheme == nullptr)
        return -1;
    // The points type gets no dimensions or member variable of its own. It borrows the scheme's X
    // dimension as its count, so its number of elements is the number of points.
    if (baseElementID == TXSchemePoints) {
        countDimension = scheme->GetXDimID();
        memberDimension = TXSchemePoints;
        return elementID;
    }
    // One string serves as the name of both the count dimension and the member variable, for
    // example "Element-Tri" for a type named "Tri", with "Element-Tri-NumMembers" for the member
    // dimension. ConfigureOldElement looks for the same names, so a change here must be made there
    // too.
    char dimName[TXNameSize];
    std::snprintf(dimName, sizeof dimName, "Element-%s", name.c_str());
    const int countDim =
        scheme->CreateNewDim(dimName, timeVaryingFlag == 1 ? 1 : 0, elementCount, 0);
    if (countDim < 0)
        return -1;
    scheme->dimensions.SetTimeVarFlag(countDim, timeVaryingFlag == 1 ? 1 : 0);
    char memberDimName[TXDerivedNameSize];
    std::snprintf(memberDimName, sizeof memberDimName, "%s-NumMembers", dimName);
    const int memberDim = scheme->CreateNewDim(memberDimName, 0, membersPerElement, 0);
    if (memberDim < 0)
        return -1;
    scheme->dimensions.SetTimeVarFlag(memberDim, 0);
    // Both ids are stored only after both dimensions exist, so a failure above leaves the fields
    // as they were.
    countDimension = countDim;
    memberDimension = memberDim;

    char longName[TXDerivedNameSize];
    std::snprintf(longName, sizeof longName, "%s-MemberIDList", dimName);
    // For a directly indexed type, -1 is passed in place of the element id.
    memberVariableID = scheme->DefineVariable(
        dimName, longName, NC_INT, "BaseElementIDs", memberComment, timeVaryingFlag == 1 ? 1 : 0, 1,
        0, virtualIndexingFlag == 1 ? -1 : elementID, 1, nullptr);
    if (memberVariableID < 0)
        return -1;
    // The attribute sits on the member variable and is what ConfigureOldElement reads to restore
    // the chain. The value is a table position, so it means the same type only if the table is
    // rebuilt in the same order.
    const short base = static_cast<short>(baseElementID);
    if (scheme->SetAttribute(dimName, "BaseElementID", NC_SHORT, 1, &base) != 1)
        return -1;
    return elementID;
}

// Rebuilds a type from what is already in the files, using variableName to find the member
// variable, both dimensions and the base attribute. Missing parts leave -1 in their fields and the
// method still returns 1; DetermineElements checks the chain later. The stored name keeps its
// "Element-" prefix, which GetElementID allows for.
int mElement_c::ConfigureOldElement(const char* variableName, TXScheme* owner) {
    if (owner != nullptr)
        scheme = owner;
    if (scheme == nullptr || variableName == nullptr)
        return -1;
    name = variableName;
    virtualIndexingFlag = 0;
    if (name == "NumberofPoints") {
        baseElementID = TXSchemePoints;
        countDimension = scheme->GetXDimID();
        memberDimension = TXSchemePoints;
        memberVariableID = -1;
        elementCount = scheme->GetDimLength(countDimension, 0);
        membersPerElement = 1;
        timeVaryingFlag = countDimension >= 0 ? scheme->IsDimTimeVar(countDimension) : 0;
        return 1;
    }
    memberVariableID = -1;
    for (int id = 0; id < scheme->GetNumVars(); ++id) {
        const TXVar_c* record = scheme->variables[static_cast<size_t>(id)].get();
        if (record != nullptr && name == record->GetVarName()) {
            memberVariableID = id;
            break;
        }
    }
    countDimension = scheme->dimensions.GetDimID(variableName);
    char memberDimName[TXDerivedNameSize];
    std::snprintf(memberDimName, sizeof memberDimName, "%s-NumMembers", variableName);
    memberDimension = scheme->dimensions.GetDimID(memberDimName);
    timeVaryingFlag = countDimension >= 0 ? scheme->IsDimTimeVar(countDimension) : 0;
    TXVar_c* member = memberVariableID >= 0 ? scheme->GetVarRec(memberVariableID) : nullptr;
    // A count dimension that does not vary with time can still have a member list that does, so
    // the variable itself is asked as well.
    if (timeVaryingFlag != 1 && member != nullptr)
        timeVaryingFlag = member->IsTimeVar();
    short base = -1;
    // Without a readable attribute the base becomes -1, which IntegrityCheck rejects as long as it
    // differs from TXSchemePoints.
    baseElementID =
        scheme->GetAttribute(variableName, "BaseElementID", NC_SHORT, 1, &base, 1) == 1 ? base : -1;
    // Frame 0 supplies the stored count. GetNumElements asks the dimension again for the frame it
    // is given, so elementCount is not the value to use for a later frame.
    elementCount = countDimension >= 0 ? scheme->GetDimLength(countDimension, 0) : -1;
    membersPerElement = memberDimension >= 0 ? scheme->GetDimLength(memberDimension, 0) : -1;
    const mElement_c* baseType = BaseElement();
    const bool membersMatch =
        baseType != nullptr && baseType->membersPerElement == membersPerElement;
    // The files hold no flag for direct indexing, so it is inferred. With a member variable, the
    // sign is fewer than two dimensions although the type has several members, plus a base of the
    // same width. Without one, a valid base of the same width is enough.
    if (member != nullptr)
        virtualIndexingFlag = member->GetNumDims() < 2 && membersPerElement > 1 && membersMatch;
    else
        virtualIndexingFlag = baseElementID >= 0 && membersMatch;
    return 1;
}

// Every output pointer may be null to skip that value. The name buffer needs room for the whole
// name and its terminator.
int mElement_c::Inquire(char* typeName, int* timeFlag, int* members, int* nodes,
                        int* variableCount) {
    if (typeName != nullptr)
        std::strcpy(typeName, name.c_str());
    if (timeFlag != nullptr)
        *timeFlag = scheme != nullptr && countDimension >= 0 ? scheme->IsDimTimeVar(countDimension)
                                                             : timeVaryingFlag;
    if (members != nullptr)
        *members = membersPerElement;
    if (nodes != nullptr)
        *nodes = GetNumNodesPerElement();
    if (variableCount != nullptr)
        *variableCount = GetNumVariables();
    return elementID;
}

// The count may change from frame to frame, so it is read from the dimension rather than from
// elementCount. Passing -5 selects the scheme's current read frame, which must have been set;
// otherwise the call reports an error.
int32_t mElement_c::GetNumElements(int32_t frame) {
    if (scheme == nullptr)
        return -1;
    if (frame == -5)
        frame = scheme->readFrame;
    if (frame < 0)
        return ErrorHandler("Current Read Frame not set", "melement", __LINE__);
    // A type read from a file whose dimension is missing has no count.
    if (countDimension < 0) {
        char message[340];
        std::snprintf(message, sizeof message, "Element: %s has no dimension of its elements",
                      name.c_str());
        return ErrorHandler(message, "melement", __LINE__);
    }
    return scheme->GetDimLength(countDimension, frame);
}

// Multiplies the members per element along the chain down to the points type. Groups of 4
// triangles with 3 corners each, over a points type with 1 member, give 4 * 3 * 1 = 12.
int32_t mElement_c::GetNumNodesPerElement() {
    // Walks the base chain; a chain longer than the table is a loop.
    int64_t product = 1;
    const mElement_c* type = this;
    for (int steps = 0; scheme != nullptr && steps <= scheme->GetNumElementTypes(); ++steps) {
        if (type->baseElementID == TXSchemePoints)
            return static_cast<int32_t>(product * type->membersPerElement);
        const mElement_c* base = type->BaseElement();
        if (base == nullptr)
            return -1;
        // A directly indexed type adds no level of its own, since its rows are its base's rows.
        // Counting both would turn a 3-member type over a 3-member base into 9 nodes instead of 3.
        if (type->virtualIndexingFlag != 1)
            product *= type->membersPerElement;
        if (product > INT32_MAX)
            return -1;
        type = base;
    }
    return ErrorHandler("Element may not be defined recursively.", "melement", __LINE__);
}

// Size of a frame if every element listed its nodes separately. The product is formed in 64 bits,
// so 100000 elements of 30000 nodes give -1 rather than a wrapped number. An empty frame gives -1
// too, not 0.
int32_t mElement_c::GetSizeofFramePoints(int32_t frame) {
    const int32_t count = GetNumElements(frame);
    const int32_t nodes = GetNumNodesPerElement();
    if (count <= 0 || nodes <= 0)
        return -1;
    const int64_t size = static_cast<int64_t>(count) * nodes;
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

// Looks only at variables attached to this type through AddVariable and keeps the id once found,
// so later calls return at once. The result stays -1 if nothing matches.
int mElement_c::DetermineElementVarID() {
    if (memberVariableID >= 0 || baseElementID == TXSchemePoints || scheme == nullptr)
        return memberVariableID;
    const std::string wanted = "Element-" + name;
    for (int32_t id : variables) {
        TXVar_c* record = id >= 0 && id < scheme->GetNumVars()
                              ? scheme->variables[static_cast<size_t>(id)].get()
                              : nullptr;
        if (record != nullptr && wanted == record->GetVarName()) {
            memberVariableID = id;
            break;
        }
    }
    return memberVariableID;
}

// Replaces TXLastIndex by the real last index and checks both ranges, whose ends are inclusive:
// with 10 elements, the last index becomes 9. The upper ends are resolved first because the lower
// ends are compared with them. The caller's toElement and toMember are changed in place.
int mElement_c::ResolveRange(int32_t fromElement, int32_t& toElement, int32_t fromMember,
                             int32_t& toMember) {
    if (scheme == nullptr)
        return -1;
    if (membersPerElement < 1) {
        char message[340];
        std::snprintf(message, sizeof message, "Element: %s has no members per element",
                      name.c_str());
        return ErrorHandler(message, "melement", __LINE__);
    }
    // Reads before any frame is read take frame 0, as the scheme's reads do.
    const int32_t frame = scheme->GetCurrentReadFrame();
    const int32_t count = GetNumElements(frame < 0 ? 0 : frame);
    if (count < 0)
        return -1;
    if (toElement == TXLastIndex)
        toElement = count - 1;
    if (toElement < 0 || toElement >= count)
        return scheme->ErrorHandler("ToElement out of range", "melement", __LINE__, TXGeneralError);
    if (toMember == TXLastIndex)
        toMember = membersPerElement - 1;
    if (toMember < 0 || toMember >= membersPerElement)
        return scheme->ErrorHandler("ToMember out of range", "melement", __LINE__, TXGeneralError);
    if (fromElement < 0 || fromElement > toElement)
        return scheme->ErrorHandler("FromElement out of range", "melement", __LINE__,
                                    TXGeneralError);
    if (fromMember < 0 || fromMember > toMember)
        return scheme->ErrorHandler("FromMember out of range", "melement", __LINE__,
                                    TXGeneralError);
    return 1;
}

// Writes member ids row by row for an inclusive range, so out needs (toElement - fromElement + 1)
// * (toMember - fromMember + 1) entries. The ids are positions in the base type, not necessarily
// nodes; GetNodes follows them down to the points.
int mElement_c::GetMembers(int32_t fromElement, int32_t toElement, int32_t fromMember,
                           int32_t toMember, int32_t* out) {
    if (out == nullptr)
        return ErrorHandler("Parameter NULL", "melement", __LINE__);
    if (baseElementID != TXSchemePoints &&
        ResolveRange(fromElement, toElement, fromMember, toMember) == -1)
        return -1;
    if (memberVariableID < 0) {
        // This test precedes the search for a member variable because a directly indexed type can
        // do without one.
        if (virtualIndexingFlag == 1)
            return VirtualIndex(fromElement, toElement, fromMember, toMember, out);
        if (baseElementID == TXSchemePoints)
            return ErrorHandler("Nodes do not have members.", "melement", __LINE__);
        if (DetermineElementVarID() < 0)
            return ErrorHandler("Unable to find Element's member ID variable.", "melement",
                                __LINE__);
    }
    if (virtualIndexingFlag == 1)
        return VirtualIndex(fromElement, toElement, fromMember, toMember, out);
    return scheme->GetVar(memberVariableID, fromElement, toElement, fromMember, toMember, 0, 0, 0,
                          0, out);
}

// Answers a member request from the base type's table: the whole base table is read into a scratch
// buffer and rows are picked from it, starting over when the base runs out of elements.
int mElement_c::VirtualIndex(int32_t fromElement, int32_t toElement, int32_t fromMember,
                             int32_t toMember, int32_t* out) {
    mElement_c* base = BaseElement();
    if (base == nullptr || scheme == nullptr || out == nullptr)
        return -1;
    const int32_t baseCount = base->GetNumElements(-5);
    const int32_t baseMembers = base->membersPerElement;
    if (baseCount <= 0 || baseMembers <= 0)
        return -1;
    // The buffer belongs to the scheme and is shared by its element types, so its contents last
    // only until the next request that uses it. It grows when too small and is never shrunk here.
    std::vector<int32_t>& scratch = scheme->elementMemberScratch;
    const size_t needed = static_cast<size_t>(baseCount) * static_cast<size_t>(baseMembers);
    if (scratch.size() < needed) {
        try {
            // Rounds up to an even number of entries above the need: 5 gives (20 / 8 + 1) * 8 / 4
            // = 6, and 6 gives 8.
            scratch.resize((needed * 4 / 8 + 1) * 8 / 4);
        } catch (const std::bad_alloc&) {
            scheme->ErrorHandler("Unable to allocate memory", "melement", __LINE__, TXGeneralError);
            return -1;
        }
    }
    if (toElement == TXLastIndex) {
        toElement = GetNumElements(-5) - 1;
        if (toElement < 0)
            return -1;
    }
    const int32_t ownCount = GetNumElements(-5);
    if (toElement >= ownCount)
        return scheme->ErrorHandler("ToElement out of range", "melement", __LINE__, TXGeneralError);
    if (toMember == TXLastIndex)
        toMember = membersPerElement - 1;
    if (toMember >= membersPerElement)
        return scheme->ErrorHandler("ToMember out of range", "melement", __LINE__, TXGeneralError);
    if (fromElement < 0 || fromMember < 0 || fromElement > toElement || fromMember > toMember)
        return scheme->ErrorHandler("ToElement out of range", "melement", __LINE__, TXGeneralError);
    if (base->GetMembers(0, baseCount - 1, 0, baseMembers - 1, scratch.data()) == -1)
        return -1;
    size_t k = 0;
    for (int32_t e = fromElement; e <= toElement; ++e) {
        // With 100 base elements, element 130 takes row 30. The ids are copied unchanged, without
        // the shift per layer that AppendNodes applies to nodes.
        const size_t row = static_cast<size_t>(e % baseCount) * static_cast<size_t>(baseMembers);
        for (int32_t m = fromMember; m <= toMember; ++m)
            out[k++] = scratch[row + static_cast<size_t>(m)];
    }
    return 1;
}

// Collects the nodes in a local vector and copies them only once their number matches, so out is
// untouched when the call fails.
int mElement_c::GetNodes(int32_t element, int32_t* out) {
    if (baseElementID == TXSchemePoints)
        return ErrorHandler("Nodes have no NodeIDs", "melement", __LINE__);
    if (out == nullptr)
        return ErrorHandler("Parameter NULL", "melement", __LINE__);
    if (scheme == nullptr)
        return -1;
    // Exactly as many ids as GetNumNodesPerElement promises reach the
    // caller, who sizes the buffer from it.
    const int32_t expected = GetNumNodesPerElement();
    if (expected < 1) {
        char message[340];
        std::snprintf(message, sizeof message, "Element: %s has no nodes per element",
                      name.c_str());
        return ErrorHandler(message, "melement", __LINE__);
    }
    std::vector<int32_t> ids;
    try {
        ids.reserve(static_cast<size_t>(expected));
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Malloc Failed", "melement", __LINE__);
    }
    if (AppendNodes(element, ids, 0) == -1)
        return -1;
    if (ids.size() != static_cast<size_t>(expected)) {
        char message[340];
        std::snprintf(message, sizeof message, "Element: %s has %zu nodes, not %d", name.c_str(),
                      ids.size(), static_cast<int>(expected));
        return ErrorHandler(message, "melement", __LINE__);
    }
    std::copy(ids.begin(), ids.end(), out);
    return 1;
}

// Descends the base chain recursively and appends the node ids of one element in member order. The
// depth limit stops a chain that loops. Ids already in the vector are kept, so a caller can
// collect several elements, but a failed call may leave some ids behind.
int mElement_c::AppendNodes(int32_t element, std::vector<int32_t>& ids, int depth) {
    if (scheme == nullptr || depth > scheme->GetNumElementTypes())
        return ErrorHandler("Element may not be defined recursively.", "melement", __LINE__);
    mElement_c* base = BaseElement();
    // The last level is recognised by the scheme's node element id. There the member ids are the
    // node ids, so no further descent is needed.
    const bool overNodes = baseElementID == scheme->GetNodeElementID();
    if (!overNodes && base == nullptr)
        return ErrorHandler("BaseElementID is invalid.", "melement", __LINE__);
    if (membersPerElement < 1 || membersPerElement > 1 << 20) {
        char message[340];
        std::snprintf(message, sizeof message, "Element: %s has no members per element",
                      name.c_str());
        return ErrorHandler(message, "melement", __LINE__);
    }
    if (virtualIndexingFlag == 1 && !overNodes) {
        // A directly indexed type repeats its base type: element e is base
        // element e mod n of the base's n elements.  When the repeats
        // stack layers of the scheme's points (the triangles of a layered
        // mesh), each layer's node ids follow the one below.
        int32_t frame = scheme->GetCurrentReadFrame();
        frame = frame < 0 ? 0 : frame;
        const int32_t own = GetNumElements(frame);
        const int32_t baseCount = base->GetNumElements(frame);
        if (own < 0 || baseCount < 1)
            return -1;
        if (element < 0 || element >= own)
            return scheme->ErrorHandler("ToElement out of range", "melement", __LINE__,
                                        TXGeneralError);
        // Remembers where this element's ids start, so the shift below leaves ids appended by
        // earlier members alone.
        const size_t first = ids.size();
        if (base->AppendNodes(element % baseCount, ids, depth + 1) == -1)
            return -1;
        const int32_t layers = own / baseCount;
        int32_t points = -1;
        if (scheme->GetXDimID() >= 0)
            points = scheme->GetDimLength(scheme->GetXDimID(), frame);
        // Take 200 elements over a base of 100, with 60 points: 2 layers of 30 points. Element 130
        // is base element 30 in layer 1, so its node ids move up by 30. If either division leaves
        // a remainder, the base's ids are used as they are.
        if (own % baseCount == 0 && layers > 1 && points > 0 && points % layers == 0) {
            const int64_t shift = static_cast<int64_t>(element / baseCount) * (points / layers);
            for (size_t k = first; k < ids.size(); ++k)
                ids[k] = static_cast<int32_t>(ids[k] + shift);
        }
        return 1;
    }
    std::vector<int32_t> members;
    try {
        members.resize(static_cast<size_t>(membersPerElement));
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Malloc Failed", "melement", __LINE__);
    }
    if (GetMembers(element, element, 0, membersPerElement - 1, members.data()) == -1)
        return -1;
    if (overNodes) {
        ids.insert(ids.end(), members.begin(), members.end());
        return 1;
    }
    for (int32_t member : members)
        if (base->AppendNodes(member, ids, depth + 1) == -1)
            return -1;
    return 1;
}

// A directly indexed type is refused because its members are those of its base type. For other
// types the member variable must exist, so AddElementToFile comes first.
int mElement_c::WriteElement(int32_t fromElement, int32_t toElement, int32_t fromMember,
                             int32_t toMember, const int32_t* members) {
    if (virtualIndexingFlag == 1)
        return ErrorHandler("Virtual Elements may not be written", "melement", __LINE__);
    if (scheme == nullptr || DetermineElementVarID() < 0)
        return ErrorHandler("Unable to find Element's member ID variable.", "melement", __LINE__);
    return scheme->WriteVarArray(memberVariableID, fromElement, toElement, fromMember, toMember, 0,
                                 0, 0, 0, members);
}

int mElement_c::GetBaseElementMembers(int32_t fromElement, int32_t toElement, int32_t fromMember,
                                      int32_t toMember, int32_t* out) {
    mElement_c* base = BaseElement();
    return base == nullptr ? -1
                           : base->GetMembers(fromElement, toElement, fromMember, toMember, out);
}

int32_t mElement_c::GetBaseElementNumElements() {
    mElement_c* base = BaseElement();
    return base == nullptr ? -1 : base->GetNumElements(-5);
}

int32_t mElement_c::GetBaseElementNumMembers() {
    const mElement_c* base = BaseElement();
    return base == nullptr ? -1 : base->membersPerElement;
}

// Returns the variable's position in this type's list, not its id. Adding one again gives the
// existing position, so the list holds no duplicates. With a scheme attached, an id without a
// record is refused.
int mElement_c::AddVariable(int variableId) {
    if (scheme != nullptr && scheme->GetVarRec(variableId) == nullptr)
        return -1;
    const auto found = std::find(variables.begin(), variables.end(), variableId);
    if (found != variables.end())
        return static_cast<int>(found - variables.begin());
    variables.push_back(variableId);
    return static_cast<int>(variables.size()) - 1;
}

int mElement_c::AddVariable(TXVar_c* variable) {
    if (variable == nullptr)
        return ErrorHandler("Var may not be NULL", "melement", __LINE__);
    const int32_t id = variable->GetVarID();
    const auto found = std::find(variables.begin(), variables.end(), id);
    if (found != variables.end())
        return static_cast<int>(found - variables.begin());
    variables.push_back(id);
    return static_cast<int>(variables.size()) - 1;
}

// Turns a position from 0 to GetNumVariables() - 1 into a variable id. IsElementScalar relies on
// this check for its own bounds.
int mElement_c::GetVariableID(int position) {
    if (position < 0 || position >= GetNumVariables()) {
        char message[340];
        std::snprintf(message, sizeof message, "Variable ID: %d in Element: %s is invalid.",
                      position, name.c_str());
        return ErrorHandler(message, "melement", __LINE__);
    }
    return variables[static_cast<size_t>(position)];
}

// Copies the whole list, so out needs room for as many ids as the type has variables.
int mElement_c::GetVarIDs(int* out) const {
    if (out == nullptr)
        return -1;
    std::copy(variables.begin(), variables.end(), out);
    return 1;
}

// Returns 1, 0 or -1 for an error, so the result must not be used as a plain truth value. A vector
// variable counts as well.
int mElement_c::IsElementScalar(int position) {
    const int id = GetVariableID(position);
    if (id < 0 || scheme == nullptr)
        return -1;
    TXVar_c* record =
        id < scheme->GetNumVars() ? scheme->variables[static_cast<size_t>(id)].get() : nullptr;
    if (record == nullptr)
        return scheme->ErrorHandler("Variable List corrupt", "melement", __LINE__, TXGeneralError);
    if (record->IsVector() == 1)
        return 1;
    // The time dimension is left out of the count: a float over frames and elements has 2 - 1 = 1
    // and qualifies, while one with a further dimension has 2 and does not.
    return record->GetTargetVarType() == NC_FLOAT && record->GetNumDims() - record->IsTimeVar() == 1
               ? 1
               : 0;
}

int mElement_c::GetNumScalars() {
    int count = 0;
    for (int p = 0; p < GetNumVariables(); ++p) {
        const int scalar = IsElementScalar(p);
        if (scalar == -1)
            return -1;
        count += scalar;
    }
    return count;
}

// Here n counts from 0 over the scalars alone. With variables 4, 7 and 9, where 7 is not a scalar,
// n = 1 gives 9. The order is that of the variable list, and GetNumScalars gives the upper limit.
int mElement_c::GetVarIDforElementScalar(int n) {
    int seen = 0;
    for (int p = 0; p < GetNumVariables(); ++p) {
        const int scalar = IsElementScalar(p);
        if (scalar == -1)
            return -1;
        if (scalar == 1 && seen++ == n)
            return variables[static_cast<size_t>(p)];
    }
    if (scheme != nullptr)
        scheme->ErrorHandler("Element Scalar Index out of range", "melement", __LINE__,
                             TXGeneralError);
    return -1;
}

// Returns how many dimension ids are set, at most two. A null out only counts them, so a caller
// can size its buffer first.
int mElement_c::GetDimIDs(int* out) const {
    int n = 0;
    if (countDimension >= 0) {
        if (out != nullptr)
            out[n] = countDimension;
        ++n;
    }
    if (memberDimension >= 0) {
        if (out != nullptr)
            out[n] = memberDimension;
        ++n;
    }
    return n;
}
