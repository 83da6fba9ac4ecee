/*
 * Keeps one table of callbacks through which tools ask about data, coordinates and annotations.
 * The table starts with built-in answers that stand for having no data: some throw, others return
 * a neutral value. SetToolServices lays a caller's callbacks over the table and returns the
 * previous one, and ResetToolServices brings the built-in answers back. Readers get the live table
 * through Tools.
 */
#include "server/tool_services.h"

#include "server/server_errors.h"

namespace {

// The server's own answers while no data is loaded.
[[noreturn]] void NoDataSet(int32_t id) {
    // Being noreturn, this lets the lambdas below declare a result type without returning a value.
    throw ErrData_NoScheme(__FILE__, __LINE__, id);
}

// Fills every entry that SetToolServices can replace, so a caller may use any of these without
// testing for null.
ToolServices Own() {
    ToolServices services{};
    services.variableUnits = [](int32_t id, const char*, int32_t) -> std::string { NoDataSet(id); };
    services.dataSetName = [](int32_t id) -> std::string { NoDataSet(id); };
    services.dataFileName = [](int32_t id) -> std::string { NoDataSet(id); };
    // Here and in scalarId, -1 means there is none; these lookups do not throw, unlike
    // findScalarIndex.
    services.currentFrameIndex = [](int32_t) { return int32_t{-1}; };
    services.scalarCount = [](int32_t id) -> int { NoDataSet(id); };
    services.scalarInfo = [](int32_t id, int, std::string&, std::string&, std::string&) {
        NoDataSet(id);
    };
    services.scalarId = [](int32_t, const char*) { return int32_t{-1}; };
    services.findScalarIndex = [](int32_t, const char* name) -> int {
        throw ErrData_NoScalar(__FILE__, __LINE__, name);
    };
    services.vectorName = [](int32_t, int32_t) { return std::string(); };
    services.vectorComponents = [](int32_t, const char* vector, std::string&, std::string&,
                                   std::string&) {
        throw ErrData_NoVector(__FILE__, __LINE__, vector);
    };
    services.timeLineTime = [] { return 0.0; };
    services.haveCoordinates = [] { return 0; };
    services.coordinateKind = [] { return int32_t{0}; };
    // With no data the two spaces coincide: (1, 2, 3) comes out as (1, 2, 3), and fromCube undoes
    // it exactly.
    services.toCube = [](double x, double y, double z, double cube[3]) {
        cube[0] = x;
        cube[1] = y;
        cube[2] = z;
    };
    services.fromCube = [](double x, double y, double z, double data[3]) {
        data[0] = x;
        data[1] = y;
        data[2] = z;
    };
    services.coordinateRange = [](double range[6]) {
        for (int i = 0; i < 6; ++i)
            range[i] = 0.0;
    };
    services.unitsName = [](int) { return std::string(); };
    services.sliceKind = [](DataObject_c*) { return int32_t{0}; };
    // The count is set to zero and the float buffer is left untouched, so a caller must go by the
    // count before reading values.
    services.column = [](DataObject_c*, int32_t, int32_t, float*, int* count, int) {
        *count = 0;
        return 0;
    };
    services.annotationAt = [](int, int) -> void* { return nullptr; };
    services.annotationHandle = [](void*) { return int32_t{0}; };
    services.annotationPosition = [](void*, int* x, int* y) { *x = *y = 0; };
    services.annotationSetPosition = [](void*, int, int) {};
    services.annotationBounds = [](void*, int* l, int* t, int* r, int* b) {
        *l = *t = *r = *b = 0;
    };
    services.annotationSize = [](void*) { return int32_t{5}; };
    services.annotationText = [](void*) { return std::string(); };
    services.annotationDraw = [](void*, int) {};
    return services;
}

ToolServices& Current() {
    // Built on the first call, so the table is ready even when another static initialiser asks for
    // it.
    static ToolServices services = Own();
    return services;
}

// A null entry means "keep what is there". A table with just timeLineTime set therefore replaces
// that one callback and leaves the rest as they were.
template <class F> void Take(F& into, F from) {
    if (from != nullptr)
        into = from;
}

} // namespace

// The reference is to the live table, so one that is kept shows later changes by SetToolServices
// and ResetToolServices.
const ToolServices& Tools() {
    return Current();
}

ToolServices SetToolServices(const ToolServices& services) {
    // This must be a copy, taken before the first Take, because the entries are then overwritten
    // in place. Since none of the copied entries is null, passing the returned table back to
    // SetToolServices restores them all.
    const ToolServices before = Current();
    ToolServices& now = Current();
    Take(now.variableUnits, services.variableUnits);
    Take(now.dataSetName, services.dataSetName);
    Take(now.dataFileName, services.dataFileName);
    Take(now.currentFrameIndex, services.currentFrameIndex);
    Take(now.scalarCount, services.scalarCount);
    Take(now.scalarInfo, services.scalarInfo);
    Take(now.scalarId, services.scalarId);
    Take(now.findScalarIndex, services.findScalarIndex);
    Take(now.vectorName, services.vectorName);
    Take(now.vectorComponents, services.vectorComponents);
    Take(now.timeLineTime, services.timeLineTime);
    Take(now.haveCoordinates, services.haveCoordinates);
    Take(now.coordinateKind, services.coordinateKind);
    Take(now.toCube, services.toCube);
    Take(now.fromCube, services.fromCube);
    Take(now.coordinateRange, services.coordinateRange);
    Take(now.unitsName, services.unitsName);
    Take(now.sliceKind, services.sliceKind);
    Take(now.column, services.column);
    Take(now.annotationAt, services.annotationAt);
    Take(now.annotationHandle, services.annotationHandle);
    Take(now.annotationPosition, services.annotationPosition);
    Take(now.annotationSetPosition, services.annotationSetPosition);
    Take(now.annotationBounds, services.annotationBounds);
    Take(now.annotationSize, services.annotationSize);
    Take(now.annotationText, services.annotationText);
    Take(now.annotationDraw, services.annotationDraw);
    return before;
}

// Needed to return to the built-in answers, since passing an empty table to SetToolServices
// changes nothing.
void ResetToolServices() {
    Current() = Own();
}
