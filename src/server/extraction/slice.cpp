/*
 * Treats a slice as a lattice of m by n points laid over a data grid, with each cell cut into four
 * triangles around an extra centre point. Triangles, edges, outline and values are built on first
 * request and kept in caches keyed by frame id, a key and a variable, and later requests lock the
 * cached block again. Code that acquires a block must release it with the same arguments once it
 * has finished reading. Point and triangle read-outs share one numbering, points first and
 * triangles after them. Slices also share a list held by the current model, which serves ranges
 * taken over several slices.
 */
#include "server/slice.h"

#include "server/blended_values.h"
#include "server/data_grid.h"
#include "server/data_set.h"
#include "server/frame_list.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/operator_kinds.h"
#include "server/operators.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/slice_model.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "picture/geometry.h"
#include "ssclib/debug_log.h"
#include "ssclib/inf_array.h"
#include "ssclib/nanq.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kHighest = std::numeric_limits<float>::max();

// The frame id the edges of a frame position are cached under: the frame's
// own while the grid's points move, else 0.
int EdgeFrameId(DataGrid* grid, int frame) {
    if (!grid->LocationsVary() || grid->GetFrameList() == nullptr)
        return 0;
    FrameId id = -1;
    grid->GetFrameList()->GetFrameId(&id, frame);
    return id;
}

// The list is looked up through the current model on each call. A slice removes itself from the
// list it joined only if the same model is current when it is constructed and when it is
// destroyed.
ssInfArray<Slice_c*>& SliceList() {
    return SliceModel::Current().slices;
}

float NaN() {
    return NANQ_c::NaN.f;
}

// The stamp of a variable's data; 0 for a position that names no scalar.
double VariableStamp(DataSet* dataSet, int variable) {
    if (dataSet == nullptr || variable < 0 || variable >= dataSet->Scalars().Count())
        return 0.0;
    return dataSet->GetVarUpdateTime(variable);
}

} // namespace

// Gives null when the entry has no handle yet, since number 0 stands for none. A block that is
// found stays locked until its handle number is passed to MLUnlock.
void* LockSliceEntry(ArrayCacheRef_c& ref) {
    const unsigned number = ref.GetData();
    return number != 0 ? MLLock(kSliceMemoryTag, number) : nullptr;
}

// The entry counts as a hit only if it was stamped with this same data time. Null tells the caller
// to make the values.
void* LockSliceEntry(ArrayCacheRef_c& ref, double stamp) {
    void* cached = LockSliceEntry(ref);
    return cached != nullptr && !ref.ValueDiffers(stamp) ? cached : nullptr;
}

// Each item takes `width` floats. A null `stamp` leaves the entry's stamp as it was, which suits
// data that does not age with a variable.
float* FillSliceEntry(ArrayCacheRef_c& ref, int64_t count, int width,
                      const std::function<void(float*)>& fill, const double* stamp) {
    // At least one item is allotted, so an empty slice still gets a real block: width 3 with count
    // 0 gives 3 floats, width 3 with count 12 gives 36.
    const size_t floats = static_cast<size_t>(width) * static_cast<size_t>(count > 0 ? count : 1);
    SigHold hold;
    // An entry made from older data keeps its block when the size fits: it
    // is filled again in place, without new memory to fault in.
    if (const unsigned number = ref.GetData()) {
        void* current = MLLock(kSliceMemoryTag, number);
        if (current != nullptr && MLBlockSize(current) == sizeof(float) * floats) {
            auto* block = static_cast<float*>(current);
            try {
                fill(block);
            } catch (...) {
                // Half made: the handle gives its block up and is made anew.
                MLReuseHandle(number, kSliceMemoryTag, MLfree);
                SigReleaseWithoutInterrupt(hold);
                throw;
            }
            // The stamp is set only after the fill has succeeded, so a fill that throws cannot
            // pass old or partial values off as current.
            if (stamp != nullptr)
                ref.SetValue(*stamp);
            SigReleaseWithoutInterrupt(hold);
            return block;
        }
    }
    // This path serves an entry without a block or with one of another size. The handle is
    // committed only once the block has been filled.
    auto* block = static_cast<float*>(
        MLHandleAlloc(ref.DataSlot(), kSliceMemoryTag, MLfree, sizeof(float) * floats));
    fill(block);
    MLCommitHandle(*ref.DataSlot());
    if (stamp != nullptr)
        ref.SetValue(*stamp);
    SigReleaseWithoutInterrupt(hold);
    return block;
}

// The entry is found again from its keys rather than from a pointer, so `frame`, `index` and
// `kind` must equal those it was locked with. An entry without a handle is left alone.
void UnlockSliceEntry(ArrayCache_c* cache, int frame, int index, int kind) {
    ArrayCacheRef_c ref(cache, frame, index, kind);
    if (const unsigned number = ref.GetData())
        MLUnlock(number);
}

void SetIJKRow(IJKRow_t& row, float value, const char* name, const char* description) {
    row.value = value;
    row.name = name;
    row.units = "N/A";
    row.description = description;
}

// The request's pitch and yaw are held as angle1 and angle2. This and To mirror each other, so a
// field added to one needs adding to the other or it is lost on the way back.
SliceParams_t SliceParams_t::From(const SliceRequest& request) {
    SliceParams_t params;
    params.axis = request.axis;
    params.sliceKind = request.sliceKind;
    params.position = request.position;
    params.resetPlane = request.resetPlane;
    params.latticeX = request.latticeX;
    params.latticeY = request.latticeY;
    params.angle1 = request.pitch;
    params.angle2 = request.yaw;
    return params;
}

void SliceParams_t::To(SliceRequest& request) const {
    request.axis = axis;
    request.sliceKind = sliceKind;
    request.position = position;
    request.resetPlane = resetPlane;
    request.latticeX = latticeX;
    request.latticeY = latticeY;
    request.pitch = angle1;
    request.yaw = angle2;
}

// ---- Frames ---------------------------------------------------------------------------------

int SliceFrameIndex(DataSet* dataSet) {
    // Gives a position in the frame list, not a frame id; -1 means no data set or no frame list.
    FrameList_c* frames = dataSet ? dataSet->GetFrameList() : nullptr;
    return frames ? frames->GetCurrentIndex() : -1;
}

// A hit needs both the entry and an unchanged update time for the variable. Otherwise `make`
// receives the same entry reference and the stamp, so that what it stores there can be found by
// the next call. A variable outside the grid's scalars throws, where VariableStamp would give 0.
float* Slice_c::CachedValues(
    DataGrid* grid, int key, int variable,
    const std::function<float*(ArrayCacheRef_c& ref, int frame, double stamp)>& make) {
    if (variable < 0 || variable >= grid->Scalars().Count())
        throw ErrSlice_NoData(__FILE__, __LINE__);
    ArrayCacheRef_c ref(valueCache_.get(), SliceFrameId(grid), key, variable);
    const double stamp = grid->GetVarUpdateTime(variable);
    if (void* cached = LockSliceEntry(ref, stamp))
        return static_cast<float*>(cached);
    // The entry is keyed by frame id, but `make` is given the frame's index in the list, the form
    // in which grid data is asked for.
    return make(ref, SliceFrameIndex(grid), stamp);
}

// The data is held only while `use` runs, and is released whether `use` returns or throws.
// Pointers into it must not be kept afterwards.
void WithScalarData(DataGrid* grid, int variable, int frame,
                    const std::function<void(DataContainXD_c* values)>& use) {
    DataContainXD_c* values = grid->GetScalarData(variable, frame);
    try {
        use(values);
    } catch (...) {
        grid->ReleaseScalarData(variable, frame);
        throw;
    }
    grid->ReleaseScalarData(variable, frame);
}

// Pairs the grid's coordinates with their release in the same way as WithScalarData does for
// scalars.
void WithCoordinates(DataGrid* grid, int frame,
                     const std::function<void(DataContainXD_c* coords)>& use) {
    DataContainXD_c* coords = grid->GetCoordinates(0, frame);
    try {
        use(coords);
    } catch (...) {
        grid->ReleaseCoordinates(0, frame);
        throw;
    }
    grid->ReleaseCoordinates(0, frame);
}

// Without a frame list the answer is -1. With one, a negative current index becomes 0, so the
// result is then usable as a list position.
int SliceCountFrame(DataSet* dataSet) {
    if (dataSet->GetFrameList() == nullptr)
        return -1;
    const int index = SliceFrameIndex(dataSet);
    return index >= 0 ? index : 0;
}

// Gives 0 for data without frames, -1 while the frame list is still empty, and otherwise the id of
// the current frame. LockOutline relies on -1 to tell that there is nothing to draw yet.
int SliceFrameId(DataSet* dataSet) {
    FrameList_c* frames = dataSet ? dataSet->GetFrameList() : nullptr;
    if (frames == nullptr)
        return 0;
    // A data set whose model has not written its first frame yet has no frame to give.
    if (frames->GetNumFrames() == 0)
        return -1;
    FrameId id = -1;
    frames->GetFrameId(&id, frames->GetCurrentIndex());
    return id;
}

// Fixed locations share the one key 0, so geometry cached for one frame serves them all. Only when
// locations vary does each frame id get its own entry.
int SliceGeometryFrameId(DataSet* dataSet) {
    if (dataSet == nullptr || !dataSet->LocationsVary())
        return 0;
    return SliceFrameId(dataSet);
}

// ---- Construction ---------------------------------------------------------------------------

Slice_c::Slice_c(const SliceRequest_t& request, int32_t dataClassId)
    : DataObject_c(request.name.c_str(), dataClassId, ObjectSlice, request.dataSetId),
      params_(SliceParams_t::From(request.request)) {
    // Four NaNs mark the plane as not yet worked out; GetPlane tests for exactly this state.
    for (float& p : plane_)
        p = NaN();
    outlineCache_ = std::make_unique<ArrayCache_c>();
    coordCache_ = std::make_unique<ArrayCache_c>();
    valueCache_ = std::make_unique<ArrayCache_c>();
    triangleCache_ = std::make_unique<ArrayCache_c>();
    edgeCache_ = std::make_unique<ArrayCache_c>();
    // The slice joins the list after its caches exist, because GetScalarRange on another slice may
    // reach it from then on.
    SliceList().Append(this);
}

Slice_c::~Slice_c() {
    // Operators may still read the slice while they go.
    DestroyOperators();
    // A triangle block may still be locked from the last AcquireTriangles, and its lock is given
    // up before the cache that holds it goes.
    if (triangleHolder_ != 0)
        MLUnlock(triangleHolder_);
    coordCache_.reset();
    valueCache_.reset();
    ssInfArray<Slice_c*>& list = SliceList();
    for (int i = 0; i < list.Count(); ++i) {
        // Matched by address. The loop stops after the removal because the remaining items have
        // shifted and the slice was appended just once.
        if (list[i] == this) {
            list.RemoveAt(i);
            break;
        }
    }
    outlineCache_.reset();
    triangleCache_.reset();
    edgeCache_.reset();
}

int SliceCount() {
    return SliceList().Count();
}

// The index is not checked here: callers keep it from 0 to SliceCount() - 1.
Slice_c* SliceAt(int index) {
    return SliceList()[index];
}

void Slice_c::Announce() {
    NewObjectMsg message;
    message.name = GetNameText() ? GetNameText() : "";
    message.objectClass = ObjectSlice;
    message.objectId = GetId();
    message.dataSetId = GetDataSetId();
    message.pointSetId = -1;
    SndBackMsg(message);
    DataObject_c::Announce();
}

// The slice is announced before its operators are added, so its own message goes out ahead of
// anything they send.
void Slice_c::AttachStandardOperators() {
    Announce();
    for (const OperatorKind& kind : OperatorKinds())
        if (kind.onSlices == OperatorStandard::Always)
            AddOperator(kind.type);
}

// Looked up by id on each call instead of being kept, so the slice holds no pointer that could
// outlast the grid.
DataGrid* Slice_c::Grid() {
    return DataGrid::Find(GetDataSetId());
}

// ---- Counts and indices ---------------------------------------------------------------------

int Slice_c::DataSetIndex(int32_t) {
    return 0;
}

// With both counts 0 the lattice is empty, and the point, cell, triangle and edge counts worked
// out from them are 0 as well.
int32_t Slice_c::FirstCount(DataGrid*) {
    return 0;
}

int32_t Slice_c::SecondCount(DataGrid*) {
    return 0;
}

int32_t Slice_c::LatticeM() {
    return FirstCount(Grid());
}

int32_t Slice_c::LatticeN() {
    return SecondCount(Grid());
}

int32_t Slice_c::PointCount(int32_t, int) {
    return LatticeM() * LatticeN();
}

int32_t Slice_c::GridPointCount(DataGrid* grid) {
    return FirstCount(grid) * SecondCount(grid);
}

// Adds one centre per cell to the lattice points. For m = 4 and n = 3 that is 12 + 3 * 2 = 18. A
// lattice only one point wide has no cells and so no centres.
int32_t Slice_c::AllPointCount(int32_t, int) {
    const int32_t m = LatticeM();
    const int32_t n = LatticeN();
    return m * n + (m > 1 && n > 1 ? (m - 1) * (n - 1) : 0);
}

// Four triangles for each cell: m = 4 and n = 3 give 6 cells and 24 triangles. Must agree with the
// number AcquireTriangles writes.
int32_t Slice_c::TriangleCount(int32_t, int) {
    const int32_t m = LatticeM();
    const int32_t n = LatticeN();
    return m > 1 && n > 1 ? 4 * (m - 1) * (n - 1) : 0;
}

int32_t Slice_c::GetAxis() {
    return params_.axis;
}

int32_t Slice_c::GetSliceKind() {
    return params_.sliceKind;
}

// i runs fastest: with m = 4, the point i = 1, j = 2 has index 1 + 4 * 2 = 9. Triangles, edges and
// outline all number points through this, and SplitIndex undoes it.
int32_t Slice_c::PointIndex(int32_t m, int32_t i, int32_t j) {
    return i + m * j;
}

int32_t Slice_c::PointIJ(DataGrid* grid, int32_t index, int32_t* i, int32_t* j) {
    return SplitIndex(FirstCount(grid), index, i, j);
}

// Indices below `points` are lattice points; the rest are triangles, counted from 0 after
// subtracting `points`. The result is in lattice units and may be fractional.
void Slice_c::LatticePosition(DataGrid* grid, int32_t index, int32_t points, float* a, float* b) {
    if (index < points) {
        int32_t i = 0, j = 0;
        PointIJ(grid, index, &i, &j);
        *a = static_cast<float>(i);
        *b = static_cast<float>(j);
    } else {
        const int32_t tri = index - points;
        const int key = DataSetIndex(GetDataSetId());
        // The variable -2 names no scalar, so VariableStamp gives 0 and this triangle entry does
        // not age when variable data is updated.
        const SliceTriangle_t* triangles = AcquireTriangles(key, -2);
        int32_t ia = 0, ja = 0, ib = 0, jb = 0;
        PointIJ(grid, triangles[tri].vertex[0], &ia, &ja);
        PointIJ(grid, triangles[tri].vertex[1], &ib, &jb);
        ReleaseTriangles(key, -2);
        // The triangle's centre, where its read-out is located: a third of the way from the
        // middle of its cell edge to the cell's centre, which lies half a cell inwards.
        constexpr float kInwards = 0.5f / 3.0f;
        *a = (ia + ib) * 0.5f;
        *b = (ja + jb) * 0.5f;
        // The remainder tells which cell side the triangle rests on, in the order AcquireTriangles
        // writes them: low j, high i, high j, low i. In the first cell, triangle 0 has its side's
        // middle at (0.5, 0) and ends at about (0.5, 0.167).
        switch (tri % 4) {
        case 0:
            *b += kInwards;
            break;
        case 1:
            *a -= kInwards;
            break;
        case 2:
            *b -= kInwards;
            break;
        default:
            *a += kInwards;
            break;
        }
    }
}

// Reverses PointIndex: with m = 4, index 9 gives i = 1 and j = 2. An empty lattice gives 0, 0
// instead of dividing by zero.
int32_t Slice_c::SplitIndex(int32_t m, int32_t index, int32_t* i, int32_t* j) {
    if (m <= 0) {
        *i = 0;
        *j = 0;
        return 0;
    }
    *i = index % m;
    *j = index / m;
    return *j;
}

int Slice_c::IsSpread() {
    return 0;
}

int Slice_c::GetColumn(int32_t, int32_t, float*, int* count, int) {
    if (count)
        *count = 0;
    return 0;
}

// Leaves both outputs untouched. GetScalarRange presets them to an inverted range, so a slice
// answering this way adds nothing to the result.
void Slice_c::OwnScalarRange(DataGrid*, const char*, float*, float*) {}

// ---- Triangles and edges --------------------------------------------------------------------

SliceTriangle_t* Slice_c::AcquireTriangles(int key, int variable) {
    DataGrid* grid = Grid();
    const int frameId = SliceFrameId(grid);
    // A slice keeps at most one triangle block in triangleHolder_. Acquiring again gives up the
    // earlier one, so a pointer from a previous call must not be used after this.
    if (triangleHolder_ != 0) {
        MLUnlock(triangleHolder_);
        triangleHolder_ = 0;
    }
    ArrayCacheRef_c ref(triangleCache_.get(), frameId, key, variable);
    const double stamp = VariableStamp(grid, variable);
    auto* triangles = static_cast<SliceTriangle_t*>(LockSliceEntry(ref));
    if (triangles != nullptr && !ref.ValueDiffers(stamp)) {
        triangleHolder_ = ref.GetData();
        return triangles;
    }
    const int32_t m = FirstCount(grid);
    const int32_t n = SecondCount(grid);
    const int32_t cells = m > 1 && n > 1 ? (m - 1) * (n - 1) : 0;
    SigHold hold;
    triangles = static_cast<SliceTriangle_t*>(
        MLHandleAlloc(ref.DataSlot(), kSliceMemoryTag, MLfree,
                      sizeof(SliceTriangle_t) * static_cast<size_t>(cells > 0 ? 4 * cells : 1)));
    // The number of triangles in one row of cells, which is the step from a triangle to the same
    // one in the cell at the next j.
    const int32_t row = 4 * (m - 1);
    for (int32_t j = 0; j + 1 < n; ++j) {
        for (int32_t i = 0; i + 1 < m; ++i) {
            const int32_t t0 = 4 * (i + (m - 1) * j);
            const int32_t p = PointIndex(m, i, j), q = PointIndex(m, i + 1, j),
                          r = PointIndex(m, i + 1, j + 1), s = PointIndex(m, i, j + 1);
            // Centres are numbered after the m * n lattice points, in cell order. Arrays read
            // through vertex[2] must therefore hold AllPointCount entries, not just the lattice
            // points.
            const int32_t c = m * n + i + (m - 1) * j;
            // Each triangle lists its two side corners and the centre, then its neighbours: across
            // the cell side, across the first corner's spoke, across the second's; -1 marks the
            // slice's border. With m = 4, n = 3, cell i = 1, j = 1 has t0 = 16, corners 5, 6, 10,
            // 9 and centre 16. Its first triangle meets 16 - 12 + 2 = 6, the high-j triangle of
            // the cell below.
            triangles[t0] = {{p, q, c}, {j > 0 ? t0 - row + 2 : -1, t0 + 3, t0 + 1}};
            triangles[t0 + 1] = {{q, r, c}, {i + 1 < m - 1 ? t0 + 7 : -1, t0, t0 + 2}};
            triangles[t0 + 2] = {{r, s, c}, {j + 1 < n - 1 ? t0 + row : -1, t0 + 1, t0 + 3}};
            triangles[t0 + 3] = {{s, p, c}, {i > 0 ? t0 - 3 : -1, t0 + 2, t0}};
        }
    }
    ref.SetValue(stamp);
    MLCommitHandle(*ref.DataSlot());
    triangleHolder_ = *ref.DataSlot();
    SigReleaseWithoutInterrupt(hold);
    return triangles;
}

// The arguments are not used: whichever block was acquired last is released. A second call does
// nothing, as the holder is already 0.
void Slice_c::ReleaseTriangles(int, int) {
    if (triangleHolder_ != 0)
        MLUnlock(triangleHolder_);
    triangleHolder_ = 0;
}

// Joins each point to its next neighbour in i and in j. The index arrays lie in the same block
// right behind the header, so they live and go with it, and their pointers hold only while the
// block stays in place.
DataEdges_t* Slice_c::AcquireEdges(int frame) {
    DataGrid* grid = Grid();
    const int frameId = EdgeFrameId(grid, frame);
    ArrayCacheRef_c ref(edgeCache_.get(), frameId, -2, -2);
    if (auto* edges = static_cast<DataEdges_t*>(LockSliceEntry(ref)))
        return edges;
    const int32_t m = FirstCount(grid);
    const int32_t n = SecondCount(grid);
    // Counts the sides along j, then those along i: m = 4 and n = 3 give 4 * 2 + 3 * 3 = 17. The
    // loops below must write exactly this many, because `to` begins right after `count` entries of
    // `from`.
    const int32_t count = (m > 0 && n > 0) ? m * (n - 1) + n * (m - 1) : 0;
    SigHold hold;
    const size_t bytes = sizeof(DataEdges_t) + 2 * sizeof(int32_t) * static_cast<size_t>(count);
    auto* block =
        static_cast<unsigned char*>(MLHandleAlloc(ref.DataSlot(), kSliceMemoryTag, MLfree, bytes));
    auto* edges = reinterpret_cast<DataEdges_t*>(block);
    edges->from = reinterpret_cast<int32_t*>(block + sizeof(DataEdges_t));
    edges->to = edges->from + count;
    edges->count = count;
    int32_t e = 0;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < m; ++i) {
            if (i < m - 1) {
                edges->from[e] = PointIndex(m, i, j);
                edges->to[e++] = PointIndex(m, i + 1, j);
            }
            if (j < n - 1) {
                edges->from[e] = PointIndex(m, i, j);
                edges->to[e++] = PointIndex(m, i, j + 1);
            }
        }
    }
    MLCommitHandle(*ref.DataSlot());
    SigReleaseWithoutInterrupt(hold);
    return edges;
}

// Works out the same key again from `frame`, so it must be given the frame that AcquireEdges was
// given.
void Slice_c::ReleaseEdges(int frame) {
    DataGrid* grid = Grid();
    const int frameId = EdgeFrameId(grid, frame);
    ArrayCacheRef_c ref(edgeCache_.get(), frameId, -2, -2);
    if (const unsigned number = ref.GetData())
        MLUnlock(number);
}

// ---- Outline --------------------------------------------------------------------------------

SliceOutline_t* Slice_c::LockOutline(unsigned* number) {
    DataGrid* grid = Grid();
    const int frameId = SliceGeometryFrameId(grid);
    *number = 0;
    // While the frame list is empty the caller gets null and number 0, with nothing locked. In
    // other cases the caller unlocks the returned number.
    if (frameId == -1)
        return nullptr;
    ArrayCacheRef_c ref(outlineCache_.get(), frameId, 0, -2);
    auto* outline = static_cast<SliceOutline_t*>(LockSliceEntry(ref));
    if (outline == nullptr) {
        const int key = DataSetIndex(GetDataSetId());
        const int frame = SliceFrameIndex(grid);
        const int32_t m = FirstCount(grid);
        const int32_t n = SecondCount(grid);
        // All four sides are stored in full, so corners appear twice and the line closes on its
        // first point. For m = 4 and n = 3 that is 4 + 3 + 4 + 3 = 14 points.
        const int32_t count = 2 * (m + n);
        SigHold hold;
        const float* xyz = AcquireXYZ(key, frame);
        auto* block = static_cast<unsigned char*>(
            MLHandleAlloc(ref.DataSlot(), kSliceMemoryTag, MLfree,
                          sizeof(SliceOutline_t) + sizeof(SGLPoint3) * static_cast<size_t>(count)));
        outline = new (block) SliceOutline_t();
        SGLPoint3* points = outline->Points();
        // A NaN coordinate still goes into the line, but fmax and fmin pass over it, so missing
        // points do not spoil the bounds.
        auto add = [&](int32_t i, int32_t j) {
            const float* p = xyz + 3 * static_cast<size_t>(PointIndex(m, i, j));
            points[outline->count++] = {p[0], p[1], p[2]};
            outline->xmax = std::fmax(outline->xmax, p[0]);
            outline->xmin = std::fmin(outline->xmin, p[0]);
            outline->ymax = std::fmax(outline->ymax, p[1]);
            outline->ymin = std::fmin(outline->ymin, p[1]);
        };
        if (xyz != nullptr && m > 0 && n > 0) {
            // Walks once around the border: along j = 0, up the last i, back along the last j and
            // down i = 0. Changing the order of the sides would draw lines across the slice.
            for (int32_t i = 0; i < m; ++i)
                add(i, 0);
            for (int32_t j = 0; j < n; ++j)
                add(m - 1, j);
            for (int32_t i = m - 1; i >= 0; --i)
                add(i, n - 1);
            for (int32_t j = n - 1; j >= 0; --j)
                add(0, j);
        }
        ReleaseXYZ(key, frame);
        MLCommitHandle(*ref.DataSlot());
        SigReleaseWithoutInterrupt(hold);
    }
    *number = ref.GetData();
    return outline;
}

void Slice_c::DrawOutline() {
    // A data set whose model has not written its first frame yet has no locations to outline:
    // the outline waits for that frame, as the operators do.
    DataGrid* grid = Grid();
    FrameList_c* frames = grid != nullptr ? grid->GetFrameList() : nullptr;
    if (frames != nullptr && frames->GetNumFrames() == 0)
        return;
    SGLSetColor(ViewSettings::Current().referenceColors[6]);
    unsigned number = 0;
    SliceOutline_t* outline = LockOutline(&number);
    if (outline == nullptr)
        return;
    if (outline->count > 0)
        SGLPolyline(outline->Points(), outline->count, nullptr);
    MLUnlock(number);
}

// Without an outline the range comes back inverted, with the maxima at the lowest float and the
// minima at the highest, so merging it with other ranges by maximum and minimum changes nothing.
void Slice_c::OutlineRange(float* xmax, float* xmin, float* ymax, float* ymin) {
    unsigned number = 0;
    SliceOutline_t* outline = LockOutline(&number);
    if (outline == nullptr) {
        *xmax = *ymax = kLowest;
        *xmin = *ymin = kHighest;
        return;
    }
    *xmax = outline->xmax;
    *xmin = outline->xmin;
    *ymax = outline->ymax;
    *ymin = outline->ymin;
    MLUnlock(number);
}

// ---- Plane and read-out ---------------------------------------------------------------------

namespace {

// The first point from `start` on, in the direction `step`, whose location is not missing (all
// three coordinates finite); the first placed point the other way when there is none; `start`
// when no point is placed.
int32_t PlacedPointFrom(const float* xyz, int32_t count, int32_t start, int32_t step) {
    const auto placed = [&](int32_t n) {
        const float* p = xyz + 3 * static_cast<size_t>(n);
        return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    };
    // With 5 points, start 3 and step 1, the order tried is 3, 4, then 2, 1, 0.
    for (int32_t n = start; n >= 0 && n < count; n += step)
        if (placed(n))
            return n;
    for (int32_t n = start - step; n >= 0 && n < count; n -= step)
        if (placed(n))
            return n;
    return start;
}

} // namespace

// Worked out from the locations of frame 0 on first use and then kept in plane_. If no plane could
// be made the NaNs remain, and the next call tries again.
const float* Slice_c::GetPlane() {
    if (std::isnan(plane_[0]) && std::isnan(plane_[1]) && std::isnan(plane_[2]) &&
        std::isnan(plane_[3])) {
        DataGrid* grid = Grid();
        const int key = DataSetIndex(GetDataSetId());
        const float* xyz = AcquireXYZ(key, 0);
        const int32_t count = GridPointCount(grid);
        int32_t a = 0, b = 0, c = 0;
        // A TIN is not read by rows here, so its first, middle and last points are taken. Other
        // grids use three corners: with m = 4 and n = 3 these are points 0, 3 and 11.
        if (grid->GetKind() == DataSetKind::TIN) {
            b = count / 2;
            c = count - 1;
        } else {
            b = FirstCount(grid) - 1;
            c = count - 1;
        }
        if (xyz != nullptr && count > 0 && b >= 0 && c >= 0) {
            // A missing point (its location missing) has no place: the nearest placed point
            // stands in for it.
            a = PlacedPointFrom(xyz, count, a, 1);
            b = PlacedPointFrom(xyz, count, b, 1);
            c = PlacedPointFrom(xyz, count, c, -1);
            PlaneFromPoints(xyz + 3 * a, xyz + 3 * b, xyz + 3 * c, plane_);
        }
        ReleaseXYZ(key, -1);
    }
    return plane_;
}

// Takes a point index, or a triangle index counted on from the points: with 12 points and 24
// triangles, 12 is triangle 0 and 35 is the last one valid. A triangle is located at the mean of
// its corners, so one missing corner makes the result NaN.
void Slice_c::GetDataXYZ(int32_t index, float xyz[3]) {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("GetDataXYZ(%d)", index);
    DataGrid* grid = Grid();
    const int frame = SliceFrameIndex(grid);
    const int32_t p = PointCount(GetDataSetId(), frame);
    const int32_t t = TriangleCount(GetDataSetId(), frame);
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("numpoints = %d, numtriangles = %d", p, t);
    // Set before any check, so each early return leaves a missing location rather than old
    // contents.
    xyz[0] = xyz[1] = xyz[2] = NaN();
    if (index < 0 || index >= p + t)
        return;
    const int key = DataSetIndex(GetDataSetId());
    const float* points = AcquireXYZ(key, frame);
    if (points == nullptr) {
        ReleaseXYZ(key, frame);
        return;
    }
    if (index < p) {
        for (int k = 0; k < 3; ++k)
            xyz[k] = points[3 * static_cast<size_t>(index) + k];
    } else {
        const SliceTriangle_t* triangles = AcquireTriangles(key, -2);
        if (triangles != nullptr) {
            const SliceTriangle_t& tri = triangles[index - p];
            for (int k = 0; k < 3; ++k)
                xyz[k] = (points[3 * static_cast<size_t>(tri.vertex[0]) + k] +
                          points[3 * static_cast<size_t>(tri.vertex[1]) + k] +
                          points[3 * static_cast<size_t>(tri.vertex[2]) + k]) *
                         0.33333334f;
        }
        ReleaseTriangles(key, -2);
    }
    ReleaseXYZ(key, frame);
}

// Uses the same numbering as GetDataXYZ and gives NaN for an index out of range or when no values
// could be had.
float Slice_c::GetValueAt(int key, int variable, int32_t index) {
    DataGrid* grid = Grid();
    const int frame = SliceFrameIndex(grid);
    const int32_t p = PointCount(GetDataSetId(), frame);
    const int32_t t = TriangleCount(GetDataSetId(), frame);
    if (index < 0 || index >= p + t)
        return NaN();
    // A triangle's value takes its corners', the cell centre among them.
    const float* values =
        index < p ? AcquireValues(key, variable) : AcquireValuesWithCentres(key, variable);
    float value = NaN();
    if (values != nullptr) {
        if (index < p) {
            value = values[index];
        } else {
            // Acquired under the variable itself, so this triangle entry carries the stamp of that
            // variable's data, unlike the -2 entry used for locations.
            const SliceTriangle_t* triangles = AcquireTriangles(key, variable);
            if (triangles != nullptr) {
                // A missing corner makes the triangle's value missing.
                const SliceTriangle_t& tri = triangles[index - p];
                value = MeanValue(
                    {values[tri.vertex[0]], values[tri.vertex[1]], values[tri.vertex[2]]});
            }
            ReleaseTriangles(key, variable);
        }
    }
    ReleaseValues(key, variable);
    return value;
}

// ---- Ranges ---------------------------------------------------------------------------------

void Slice_c::GetScalarRange(const char* name, float* max, float* min) {
    // With scaling 1 the slice answers for itself alone. Otherwise the range spans the slices in
    // the current model's list whose grid has a scalar of this name, so that they can share one
    // scale.
    if (GetScaling() == 1) {
        OwnScalarRange(Grid(), name, max, min);
        return;
    }
    float high = kLowest;
    float low = kHighest;
    ssInfArray<Slice_c*>& list = SliceList();
    for (int i = 0; i < list.Count(); ++i) {
        Slice_c* slice = list[i];
        try {
            DataGrid* grid = DataGrid::Find(slice->GetDataSetId());
            if (grid->GetScalarId(name) < 0)
                continue;
            float sliceMax = kLowest;
            float sliceMin = kHighest;
            slice->OwnScalarRange(grid, name, &sliceMax, &sliceMin);
            high = std::fmax(high, sliceMax);
            low = std::fmin(low, sliceMin);
        } catch (quorErr&) {
            // A slice that cannot answer takes no part.
        }
    }
    // Still at the starting values, so no slice contributed. The throw comes before the outputs
    // are written, which leaves the caller's values unchanged.
    if (high == kLowest || low == kHighest)
        throw ErrSlice_NoMaxMin(__FILE__, __LINE__, GetNameText() ? GetNameText() : "");
    *max = high;
    *min = low;
}

// Combines the ranges of the components, not the lengths of the vectors at each point. Highs of
// (3, 4) and lows of (-6, -8) give lengths 5 and 10, so the maximum is 10; the minimum is always
// 0. A component without a range makes GetScalarRange throw through here.
void Slice_c::GetVectorRange(const char* name, float* max, float* min) {
    ssString names[3];
    Grid()->GetVectorComponents(name, names[0], names[1], names[2]);
    float highs[3] = {0.0f, 0.0f, 0.0f};
    float lows[3] = {0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c) {
        const char* component = names[c];
        // A two-dimensional vector has no third component.
        if (component == nullptr || component[0] == '\0' || std::strcmp(component, "NULL") == 0)
            continue;
        GetScalarRange(component, &highs[c], &lows[c]);
    }
    // Squared as doubles, because large floats would overflow: 1e20 squared is beyond a float's
    // range. Skipped components stay 0 and add nothing.
    const double a = std::sqrt(static_cast<double>(highs[0]) * highs[0] +
                               static_cast<double>(highs[1]) * highs[1] +
                               static_cast<double>(highs[2]) * highs[2]);
    const double b =
        std::sqrt(static_cast<double>(lows[0]) * lows[0] + static_cast<double>(lows[1]) * lows[1] +
                  static_cast<double>(lows[2]) * lows[2]);
    *max = static_cast<float>(a > b ? a : b);
    *min = 0.0f;
}
