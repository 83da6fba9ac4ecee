#include "server/data_objects.h"
#include "server/operators.h"

#include "server/message_output.h"
#include "server/object_data_sets.h"
#include "server/server_link.h"
#include "server/server_state.h"

#include "operator_makers.h"

#include "link/record_file.h"
#include "sgl/sgl.h"
#include "ssclib/debug_log.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kTypeCount = 21;
constexpr int kClassCount = 5;

// The display name of each type; the shapes name is chosen by the window.
constexpr std::array<const char*, kTypeCount> kDisplayNames = {
    "Arrows",
    "Colored Fields",
    "Plot Contours",
    "Project Geometry",
    "Plot Labels",
    "Plot Labels",
    "Plot Labels",
    "Plot Labels",
    "Plot Labels",
    "Plot Particles",
    "Plot Map",
    "Plot RefLines",
    "Render Isosurface",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Plot StreamLines",
    "Colored Lines",
    "Connections",
    "Show Tags",
};

// The pairs the factory makes: kAllowed[class] lists the types.
bool Allowed(int32_t objectClass, int32_t type) {
    static const std::array<std::array<bool, kTypeCount>, kClassCount> table = [] {
        std::array<std::array<bool, kTypeCount>, kClassCount> allowed{};
        const auto allow = [&](int objectClass, std::initializer_list<int> types) {
            for (int type : types)
                allowed[static_cast<size_t>(objectClass)][static_cast<size_t>(type)] = true;
        };
        allow(ObjectIsosurface, {12});
        allow(ObjectMap, {10});
        allow(ObjectParticles, {9, 19, 20});
        allow(ObjectSetOfPoints, {0, 4, 5, 6, 7, 8, 13, 14, 15, 16, 18, 19, 20});
        allow(ObjectSlice, {0, 1, 2, 3, 11, 13, 17, 18, 19});
        return allowed;
    }();
    if (objectClass < 0 || objectClass >= kClassCount || type < 0 || type >= kTypeCount)
        return false;
    return table[static_cast<size_t>(objectClass)][static_cast<size_t>(type)];
}

// The type an operator made for a requested type carries.
int32_t MadeType(int32_t type) {
    if (type >= 4 && type <= 8)
        return OperatorLabels;
    if (type >= 13 && type <= 16)
        return OperatorShapes;
    return type;
}

std::array<std::array<OperatorMakerFn, kClassCount>, kTypeCount> makers{};

} // namespace

const char* OperatorDisplayName(int32_t type) {
    if (type < 0 || type >= kTypeCount)
        return "";
    if (type >= 13 && type <= 16) {
        int width = 0;
        int height = 0;
        SGLGetWindowSize(&width, &height);
        return width > 850 ? "Colored Shapes" : "Clrd Shapes";
    }
    return kDisplayNames[static_cast<size_t>(type)];
}

bool OperatorAllowed(int32_t objectClass, int32_t type) {
    return Allowed(objectClass, type);
}

void SetOperatorMaker(int32_t type, int32_t objectClass, OperatorMakerFn maker) {
    if (type < 0 || type >= kTypeCount)
        return;
    for (int c = 0; c < kClassCount; ++c) {
        if ((objectClass == -1 || objectClass == c) && Allowed(c, type))
            makers[static_cast<size_t>(type)][static_cast<size_t>(c)] = maker;
    }
}

OperatorMakerFn FindOperatorMaker(int32_t type, int32_t objectClass) {
    if (!Allowed(objectClass, type))
        return nullptr;
    return makers[static_cast<size_t>(MadeType(type))][static_cast<size_t>(objectClass)];
}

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

Operator_c* MakeNamedOperator(DataObject_c* object, int32_t type, const char* name) {
    OperatorMakerFn maker = FindOperatorMaker(type, object->GetObjectClass());
    return maker != nullptr ? maker(object, name) : nullptr;
}

void ResetOperatorMakers() {
    makers = {};
}
