/*
 * Makes operators for objects from a registered table of operator kinds. A type number is first
 * resolved to its kind, then checked against the object's class, and the kind's maker builds the
 * operator. The same lookup serves display names and the check of operator blocks in a file.
 * SetOperatorKinds has to be called first, as with an empty table no operator can be made.
 */
#include "server/data_objects.h"
#include "server/operator_kinds.h"
#include "server/operators.h"

#include "server/message_output.h"
#include "server/object_data_sets.h"
#include "server/server_link.h"
#include "server/server_state.h"

#include "link/operator_names.h"
#include "link/record_file.h"
#include "sgl/sgl.h"
#include "ssclib/debug_log.h"

#include <cstdint>
#include <cstdio>

namespace {

// A view only: the table passed to SetOperatorKinds must stay alive.
std::span<const OperatorKind> kinds;

// Whether a type number names the kind, as its own type or as an alias.
bool Names(const OperatorKind& kind, int32_t type) {
    return type == kind.type || (type > kind.type && type <= kind.lastAlias);
}

const OperatorKind* KindOfType(int32_t type) {
    for (const OperatorKind& kind : kinds)
        if (Names(kind, type))
            return &kind;
    return nullptr;
}

} // namespace

void SetOperatorKinds(std::span<const OperatorKind> table) {
    kinds = table;
}

std::span<const OperatorKind> OperatorKinds() {
    return kinds;
}

// Null if the type is unknown or the class may not hold it. The limit of 8 matches the eight bits
// of the class mask.
const OperatorKind* FindOperatorKind(int32_t type, int32_t objectClass) {
    const OperatorKind* kind = KindOfType(type);
    if (kind == nullptr || objectClass < 0 || objectClass >= 8)
        return nullptr;
    // Aliases have a class mask of their own, so a class may accept the main type and not its
    // alias, or the reverse.
    const uint8_t classes = type == kind->type ? kind->classes : kind->aliasClasses;
    return (classes & ClassBit(objectClass)) != 0 ? kind : nullptr;
}

const char* OperatorDisplayName(int32_t type) {
    const OperatorKind* kind = KindOfType(type);
    if (kind == nullptr)
        return "";
    int width = 0;
    int height = 0;
    SGLGetWindowSize(&width, &height);
    // An alias is shown under the name of its kind's main type, in the wording for the window's
    // present width. OperatorNameForWindow passes the type on as given and does not consult the
    // table.
    return OperatorNameOfKind(kind->type, width);
}

const char* OperatorNameForWindow(int32_t type) {
    int width = 0;
    int height = 0;
    SGLGetWindowSize(&width, &height);
    return OperatorNameForWidth(type, width);
}

namespace {

OperatorMakerFn FindOperatorMaker(int32_t type, int32_t objectClass) {
    const OperatorKind* kind = FindOperatorKind(type, objectClass);
    return kind != nullptr ? kind->maker : nullptr;
}

} // namespace

// Returns null if this is not a DataObject_c, if its class may not hold the type, or if the kind
// has no maker. Callers such as OperatorForBlock pass that null on.
Operator_c* AnalObject_c::AddOperator(int32_t type) {
    // The factory's traces are for debugging runs (debug flags set).
    const bool tracing = Server().debugFlags != 0;
    if (tracing) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("AnalObject_c::AddOperator(%d)", type);
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("ObjectClassId = %d", objectClass_);
    }
    Operator_c* made = nullptr;
    auto* dataObject = dynamic_cast<DataObject_c*>(this);
    if (dataObject != nullptr) {
        if (OperatorMakerFn maker = FindOperatorMaker(type, objectClass_); maker != nullptr)
            made = maker(dataObject, OperatorDisplayName(type));
    }
    if (tracing) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("TempOperator = %lx",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(made)));
        if (made != nullptr) {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("Id = %d", made->GetId());
        }
    }
    return made;
}

// Like AddOperator but with the caller's name in place of the display name, and without traces. It
// is null in the same cases of type and class.
Operator_c* MakeNamedOperator(DataObject_c* object, int32_t type, const char* name) {
    OperatorMakerFn maker = FindOperatorMaker(type, object->GetObjectClass());
    return maker != nullptr ? maker(object, name) : nullptr;
}
