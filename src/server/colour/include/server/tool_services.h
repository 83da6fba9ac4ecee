#pragma once

// What the colour bars and the tools take from the loaded data, the
// coordinate system, the slices and the screen annotations. The server
// answers from what it has loaded: the data sets, the current coordinate
// system, the time line and the annotation list; the slices answer for
// themselves once their kinds put their read-out in place (before that no
// object has a column). Tests put answers of their own in place. Main thread
// only.

#include <cstdint>
#include <string>

class DataObject_c;

struct ToolServices {
    // ---- Data sets; an unknown id throws the data set's error (code 17).
    // The units of a scalar (kind 0) or vector (kind 1); an unknown name
    // throws the data set's error for it.
    std::string (*variableUnits)(int32_t dataSetId, const char* name, int32_t kind);
    std::string (*dataSetName)(int32_t dataSetId);
    std::string (*dataFileName)(int32_t dataSetId);
    // The position of the current time among the data set's frames; -1
    // without a frame list or outside its frames.
    int32_t (*currentFrameIndex)(int32_t dataSetId);
    // The scalars in list order.
    int (*scalarCount)(int32_t dataSetId);
    void (*scalarInfo)(int32_t dataSetId, int index, std::string& name, std::string& units,
                       std::string& description);
    // The id of the scalar with exactly the name, -1 when none.
    int32_t (*scalarId)(int32_t dataSetId, const char* name);
    // The position of the scalar in the list; throws ErrData_NoScalar.
    int (*findScalarIndex)(int32_t dataSetId, const char* name);
    // The name of the vector with the id, empty when none.
    std::string (*vectorName)(int32_t dataSetId, int32_t vectorId);
    // The vector's component scalars; throws ErrData_NoVector.
    void (*vectorComponents)(int32_t dataSetId, const char* vector, std::string& x, std::string& y,
                             std::string& z);
    // The time line's current time, 0 without one.
    double (*timeLineTime)();

    // ---- The current coordinate system.
    int (*haveCoordinates)();
    // 0 geographic (angles in radians), others plain.
    int32_t (*coordinateKind)();
    void (*toCube)(double x, double y, double z, double cube[3]);
    void (*fromCube)(double x, double y, double z, double data[3]);
    // x1, x2, y1, y2, z1, z2 of the data.
    void (*coordinateRange)(double range[6]);
    // The unit names of the axes 0, 1, 2.
    std::string (*unitsName)(int axis);

    // ---- Slices.
    // The slice kind of an object of class 4 (1 two-dimensional).
    int32_t (*sliceKind)(DataObject_c* slice);
    // The values of a scalar along the vertical grid line through the
    // element: nonzero with count values (at most max), 0 when it has none.
    int (*column)(DataObject_c* slice, int32_t scalarId, int32_t element, float* values, int* count,
                  int max);

    // ---- Screen annotations; an item is named by an opaque pointer.
    // The first item whose text box holds the position, or null.
    void* (*annotationAt)(int x, int y);
    // The handle by which command 4 names the item.
    int32_t (*annotationHandle)(void* item);
    // The item's pixel position recomputed for the current window.
    void (*annotationPosition)(void* item, int* x, int* y);
    void (*annotationSetPosition)(void* item, int x, int y);
    void (*annotationBounds)(void* item, int* left, int* top, int* right, int* bottom);
    int32_t (*annotationSize)(void* item);
    std::string (*annotationText)(void* item);
    void (*annotationDraw)(void* item, int flag);
};

// The services in use.
const ToolServices& Tools();
// Puts other services in place (null members keep the server's own) and
// returns those in use before.
ToolServices SetToolServices(const ToolServices& services);
void ResetToolServices();
