/*
 * Keeps one table of functions through which the tools ask the server about data sets,
 * coordinates, the time line, slices and annotations. The default entries are built here, and a
 * caller can overlay them one by one and get back the table as it was before. A null entry in the
 * overlay leaves the present one standing. Entries that take a data set id look the set up anew on
 * each call, and the coordinate entries fetch the current system each time, so no such pointer is
 * held between calls.
 */
#include "server/tool_services.h"

#include "server/annotations.h"
#include "server/coordinate_systems.h"
#include "server/data_file.h"
#include "server/data_set.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/operators.h"
#include "server/server_errors.h"
#include "server/time_line.h"

namespace {

// The conversion may yield null, and a std::string must not be built from a null pointer, so null
// becomes empty text. Callers therefore cannot tell a missing text from an empty one.
std::string Text(const ssString& text) {
    const char* t = text;
    return t ? std::string(t) : std::string();
}

std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// The current coordinate system; ErrTool_NoCoords when there is none (the
// tools ask haveCoordinates first).
const Coord_c& Coordinates() {
    const Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        throw ErrTool_NoCoords(__FILE__, __LINE__);
    return *coord;
}

// The cast is unchecked: the pointer must have started out as an AnnoItem_c* before it became a
// void*.
AnnoItem_c* Item(void* item) {
    return static_cast<AnnoItem_c*>(item);
}

// The server's own answers: the loaded data sets, the current coordinate
// system, the time line, the annotation list. Slices answer for themselves
// through the read-out they put in place; before that there is none.
ToolServices Own() {
    ToolServices services{};
    services.variableUnits = [](int32_t id, const char* name, int32_t kind) -> std::string {
        DataSet* set = DataSet::Find(id);
        // Any kind other than VariableVector is looked up as a scalar, and the error thrown for a
        // missing variable follows the same split.
        DataVar* variable =
            set->FindVar(name, kind == VariableVector ? VariableVector : VariableScalar);
        if (variable == nullptr) {
            if (kind == VariableVector)
                throw ErrData_NoVector(__FILE__, __LINE__, name ? name : "");
            throw ErrData_NoScalar(__FILE__, __LINE__, name ? name : "");
        }
        return Text(variable->units);
    };
    services.dataSetName = [](int32_t id) { return Text(DataSet::Find(id)->GetNameText()); };
    // A data set without a data file answers with an empty name rather than an error.
    services.dataFileName = [](int32_t id) {
        DataFile* file = DataSet::Find(id)->GetDataFile();
        return file ? Text(file->GetNameText()) : std::string();
    };
    // Index -1 means that there is no frame list, which keeps that case apart from a current frame
    // of 0.
    services.currentFrameIndex = [](int32_t id) {
        FrameList_c* frames = DataSet::Find(id)->GetFrameList();
        return frames ? static_cast<int32_t>(frames->GetCurrentIndex()) : int32_t{-1};
    };
    services.scalarCount = [](int32_t id) { return DataSet::Find(id)->Scalars().Count(); };
    services.scalarInfo = [](int32_t id, int index, std::string& name, std::string& units,
                             std::string& description) {
        DataScalar* scalar = DataSet::Find(id)->Scalars()[index];
        name = Text(scalar->GetNameText());
        units = Text(scalar->units);
        description = Text(scalar->comment);
    };
    services.scalarId = [](int32_t id, const char* name) {
        return static_cast<int32_t>(DataSet::Find(id)->GetScalarId(name));
    };
    services.findScalarIndex = [](int32_t id, const char* name) {
        return DataSet::Find(id)->FindScalarIndex(name);
    };
    services.vectorName = [](int32_t id, int32_t vectorId) {
        // The name is filled into a local ssString and returned as a std::string copy, so the
        // answer outlives the local.
        ssString name;
        DataSet::Find(id)->GetVectorName(name, vectorId);
        return Text(name);
    };
    services.vectorComponents = [](int32_t id, const char* vector, std::string& x, std::string& y,
                                   std::string& z) {
        ssString cx, cy, cz;
        DataSet::Find(id)->GetVectorComponents(vector, cx, cy, cz);
        x = Text(cx);
        y = Text(cy);
        z = Text(cz);
    };
    services.timeLineTime = [] {
        // Starting from 0.0 gives a defined answer even if the call leaves the variable untouched.
        double time = 0.0;
        TimeLineGetTime(&time);
        return time;
    };
    // This is the one coordinate entry that does not throw without a current system; the others go
    // through Coordinates, so it has to be asked before them.
    services.haveCoordinates = [] { return Coord_c::GetCurrent() != nullptr ? 1 : 0; };
    services.coordinateKind = [] { return static_cast<int32_t>(Coordinates().GetFamily()); };
    services.toCube = [](double x, double y, double z, double cube[3]) {
        Coordinates().DataToCube(x, y, z, cube[0], cube[1], cube[2]);
    };
    services.fromCube = [](double x, double y, double z, double data[3]) {
        Coordinates().CubeToData(x, y, z, data[0], data[1], data[2]);
    };
    services.coordinateRange = [](double range[6]) {
        double xmax, xmin, ymax, ymin, zmax, zmin;
        Coordinates().GetRange(xmax, xmin, ymax, ymin, zmax, zmin);
        // GetRange hands out each maximum before its minimum, while callers get minimum then
        // maximum for each axis. An x range from 2 to 8 arrives as range[0] = 2 and range[1] = 8.
        const double values[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
        for (int i = 0; i < 6; ++i)
            range[i] = values[i];
    };
    services.unitsName = [](int axis) {
        const Coord_c& coord = Coordinates();
        // Axis 0 is x and 1 is y; any other value gives the z units.
        return Text(axis == 0   ? coord.GetXUnits()
                    : axis == 1 ? coord.GetYUnits()
                                : coord.GetZUnits());
    };
    services.sliceKind = [](DataObject_c*) { return int32_t{0}; };
    // The float buffer is left untouched, so a caller must go by the count of 0 and read no values
    // from it.
    services.column = [](DataObject_c*, int32_t, int32_t, float*, int* count, int) {
        *count = 0;
        return 0;
    };
    // The item travels as an opaque pointer that callers pass back to the other annotation
    // entries, where Item turns it into its type again.
    services.annotationAt = [](int x, int y) -> void* { return AnnoList_c::FindAt(x, y); };
    services.annotationHandle = [](void* item) { return Item(item)->Handle(); };
    services.annotationPosition = [](void* item, int* x, int* y) {
        *x = Item(item)->UpdateX();
        *y = Item(item)->UpdateY();
    };
    services.annotationSetPosition = [](void* item, int x, int y) {
        Item(item)->SetX(x);
        Item(item)->SetY(y);
    };
    services.annotationBounds = [](void* item, int* left, int* top, int* right, int* bottom) {
        Item(item)->GetBounds(left, top, right, bottom);
    };
    services.annotationSize = [](void* item) { return static_cast<int32_t>(Item(item)->Size()); };
    services.annotationText = [](void* item) { return Text(Item(item)->Text()); };
    services.annotationDraw = [](void* item, int flag) { Item(item)->Draw(flag); };
    return services;
}

ToolServices& Current() {
    // Built on the first call, so code that runs while other static objects are being set up
    // already finds a full table.
    static ToolServices services = Own();
    return services;
}

// Lets a caller fill in just the entries it wants to replace. It also means that an entry can
// never be cleared by passing null.
template <class F> void Take(F& into, F from) {
    if (from != nullptr)
        into = from;
}

} // namespace

// The reference is to the live table itself, so a caller that keeps it sees later replacements.
const ToolServices& Tools() {
    return Current();
}

ToolServices SetToolServices(const ToolServices& services) {
    // Copied before the first Take changes anything. Own sets each entry replaced below and Take
    // never stores null, so passing this copy back to SetToolServices restores them all.
    const ToolServices before = Current();
    ToolServices& now = Current();
    // Each entry needs its own line here: a new one without it would be ignored when a caller
    // supplies it.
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

void ResetToolServices() {
    // Assigns the whole table at once, dropping every replacement made so far, whoever made it.
    Current() = Own();
}
