/*
 * Registers grid data sets by kind, finds them by id, and gives gridded ones outline drawing,
 * access to their value fields and a mean cell size. Each constructor adds the object to the list
 * of its own class after the base constructor has added it to the base's list, so a gridded or TIN
 * set stands in two grid lists at once, and the destructors take it out in reverse order. Lookups
 * search these lists and throw when nothing matches. Drawing and spacing take the frame to use
 * from the data set's frame list.
 */
#include "server/data_grid.h"

#include "data_set_kinds.h"

#include "server/data_containers.h"
#include "server/server_errors.h"
#include "server/view_settings.h"

#include "sgl/sgl.h"

#include <cstdlib>

// ---- DataGrid -----------------------------------------------------------------------------

DataGrid::DataGrid(DataSetKind kind, const char* name, DataFile* file, Dataclass* dataClass,
                   int32_t indexInFile)
    : DataSet(kind, name, file, dataClass, indexInFile) {
    // The grid's own bounds box joins here once the bounds boxes are part of
    // the server.
    JoinKindList(this);
}

DataGrid::~DataGrid() {
    // The static type of the argument picks the list, so this removes only the DataGrid entry; a
    // derived destructor has already removed its own.
    LeaveKindList(this);
}

float DataGrid::GetCurrentCellSize() {
    FrameList_c* frames = GetFrameList();
    // Without a frame list there is no current index to measure at, so the size is 0.
    if (frames == nullptr)
        return 0.0f;
    return CellSize(frames->GetCurrentIndex());
}

DataGrid* DataGrid::Find(int id) {
    if (DataGrid* grid = FindInKindList<DataGrid>(id))
        return grid;
    throw ErrData_NoGrid(__FILE__, __LINE__, id);
}

DataGrid* DataGrid::Of(DataSet* dataSet) {
    if (auto* grid = dynamic_cast<DataGrid*>(dataSet))
        return grid;
    // A null data set also ends here, because dynamic_cast of null gives null; it is reported with
    // id -1.
    throw ErrData_NoGrid(__FILE__, __LINE__, dataSet != nullptr ? dataSet->GetId() : -1);
}

const ssInfArray<DataGrid*>& DataGrid::All() {
    return KindList<DataGrid>();
}

// ---- DataGridded --------------------------------------------------------------------------

DataGridded::DataGridded(const char* name, DataFile* file, Dataclass* dataClass,
                         int32_t indexInFile)
    : DataGrid(DataSetKind::Gridded, name, file, dataClass, indexInFile) {
    JoinKindList(this);
}

DataGridded::~DataGridded() {
    LeaveKindList(this);
}

void DataGridded::DrawCurrentOutline() {
    FrameList_c* frames = GetFrameList();
    if (frames == nullptr)
        return;
    const int position = frames->GetCurrentIndex();
    // A negative position means that no frame can be taken directly. Time state 5 then picks the
    // last frame, so with 12 frames frame 11 is drawn; other states fall back to frame 0.
    if (position >= 0)
        DrawOutline(position, 0);
    else if (frames->GetTimeState() == 5)
        DrawOutline(frames->GetNumFrames() - 1, 0);
    else
        DrawOutline(0, 0);
}

void DataGridded::DrawOutline(int frame, int mode) {
    DataContainXD_c* coordinates = GetCoordinates(-1, frame);
    // The coordinates go back also when drawing fails.
    struct Release {
        // Declared ahead of the first return, so each exit below releases the frame, including
        // those for mode 2 and for null coordinates.
        DataGridded* grid;
        int frame;
        ~Release() { grid->ReleaseCoordinates(-1, frame); }
    } release{this, frame};
    if (coordinates == nullptr || mode == 2)
        return;
    const DataPoint* points = coordinates->Points();
    if (points == nullptr)
        return;
    const int nx = coordinates->nx;
    const int ny = coordinates->ny;
    const int nz = coordinates->nz;
    // An empty axis would make its last index -1 and point outside the array.
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return;
    SGLSetColor(ViewSettings::Current().foreground);
    // One strip from (i, j, k) along an axis through n points.
    auto strip = [&](int i, int j, int k, int axis, int n) {
        int at[3] = {i, j, k};
        const DataPoint& start = points[coordinates->Index(at[0], at[1], at[2])];
        SGLBeginLine(start.x, start.y, start.z);
        for (int step = 1; step < n; ++step) {
            // The running index replaces the start value on this axis instead of being added to
            // it, so a strip must start at 0 along its own axis, as each call below does.
            at[axis] = step;
            const DataPoint& p = points[coordinates->Index(at[0], at[1], at[2])];
            SGLVertex(p.x, p.y, p.z);
        }
        SGLEndLine();
    };
    const int lastX = nx - 1, lastY = ny - 1, lastZ = nz - 1;
    // Twelve strips trace the edges of the index box, four along each axis. They follow the grid
    // points between the corners, so a curved grid gets a curved outline. With nz of 1, lastZ is 0
    // and the upper and lower edges coincide.
    strip(0, 0, 0, 0, nx);
    strip(0, lastY, 0, 0, nx);
    strip(0, lastY, lastZ, 0, nx);
    strip(0, 0, lastZ, 0, nx);
    strip(0, 0, 0, 1, ny);
    strip(lastX, 0, 0, 1, ny);
    strip(lastX, 0, lastZ, 1, ny);
    strip(0, 0, lastZ, 1, ny);
    strip(0, 0, 0, 2, nz);
    strip(lastX, 0, 0, 2, nz);
    strip(lastX, lastY, 0, 2, nz);
    strip(0, lastY, 0, 2, nz);
}

namespace {

// The dimensions come from the first field alone: if it is null they are all 0, even when the
// second field has values. The return value repeats what is stored in secondValues.
float* HandOutFields(DataContainXD_c* first, DataContainXD_c* second, int& nx, int& ny, int& nz,
                     float** firstValues, float** secondValues) {
    nx = first ? first->nx : 0;
    ny = first ? first->ny : 0;
    nz = first ? first->nz : 0;
    *firstValues = first ? first->Values() : nullptr;
    *secondValues = second ? second->Values() : nullptr;
    return *secondValues;
}

} // namespace

float* DataGridded::GetDims(int scalar, int& nx, int& ny, int& nz, float** first, float** second) {
    DataContainXD_c* maximum = nullptr;
    DataContainXD_c* minimum = nullptr;
    // Both pointers start as null so that a field left unset gives null values, and a maximum left
    // unset gives zero dimensions.
    GetScalarMaxMinFields(scalar, &maximum, &minimum);
    return HandOutFields(maximum, minimum, nx, ny, nz, first, second);
}

float* DataGridded::GetVectorDims(int vector, int& nx, int& ny, int& nz, float** first,
                                  float** second) {
    DataContainXD_c* maximum = nullptr;
    DataContainXD_c* minimum = nullptr;
    GetVectorMaxMinFields(vector, &maximum, &minimum);
    return HandOutFields(maximum, minimum, nx, ny, nz, first, second);
}

float DataGridded::MeanSpacing(int xmax, int xmin, int ymax, int ymin, int zmax, int zmin) {
    FrameList_c* frames = GetFrameList();
    const int frame = frames ? frames->GetCurrentIndex() : 0;
    const double nx = GetNX(frame);
    const double ny = GetNY(frame);
    const double nz = GetNZ(frame);
    // The divisor is the number of points along each axis, not of intervals.
    const double dx = std::abs(static_cast<double>(xmax) - xmin);
    // Widening to double before the subtraction keeps large extents of opposite sign from
    // overflowing int.
    const double dy = std::abs(static_cast<double>(ymax) - ymin);
    const double dz = std::abs(static_cast<double>(zmax) - zmin);
    // This is the average of dx/nx, dy/ny and dz/nz over a common denominator. Extents of 10, 20
    // and 30 with 10 points on each axis give 6000 / 3000 = 2.
    return static_cast<float>((dx * ny * nz + dy * nx * nz + dz * nx * ny) / (3.0 * nx * ny * nz));
}

// Searches gridded sets only, so the id of a TIN grid throws here although DataGrid::Find accepts
// it.
DataGridded* DataGridded::Find(int id) {
    if (DataGridded* grid = FindInKindList<DataGridded>(id))
        return grid;
    throw ErrData_NoGrid(__FILE__, __LINE__, id);
}

const ssInfArray<DataGridded*>& DataGridded::All() {
    return KindList<DataGridded>();
}

// ---- TINGrid ------------------------------------------------------------------------------

TINGrid::TINGrid(const char* name, DataFile* file, Dataclass* dataClass, int32_t indexInFile)
    : DataGrid(DataSetKind::TIN, name, file, dataClass, indexInFile) {
    JoinKindList(this);
}

TINGrid::~TINGrid() {
    LeaveKindList(this);
}

TINGrid* TINGrid::Find(int id) {
    if (TINGrid* grid = FindInKindList<TINGrid>(id))
        return grid;
    throw ErrData_NoTIN(__FILE__, __LINE__, id);
}

const ssInfArray<TINGrid*>& TINGrid::All() {
    return KindList<TINGrid>();
}
