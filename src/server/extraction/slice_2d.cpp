/*
 * Serves slices of data sets that are themselves flat: grids with a single point along one axis,
 * and single layers of TIN meshes. Nothing is interpolated here; the acquire methods copy
 * coordinates, values and triangles into cache entries found by frame id, key and variable, and
 * the release methods unlock an entry by working out the same ids again. A slice answers just for
 * its own data set, so the key must match it. The mesh helpers take the cache and the mesh as
 * arguments, so they do not depend on a slice class. The makers at the end choose the class from
 * the kind of data set.
 */
#include "server/slice_kinds.h"

#include "server/data_class.h"
#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/frame_list.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/object_names.h"
#include "server/server_errors.h"
#include "server/view_settings.h"

#include "ssclib/nanq.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

float NaN() {
    return NANQ_c::NaN.f;
}

// The first and second axis counts of a flat grid by its flat axis.
void FlatCounts(int axis, int32_t nx, int32_t ny, int32_t nz, int32_t* m, int32_t* n) {
    switch (axis) {
    case 0:
        *m = ny, *n = nz;
        break;
    case 1:
        *m = nx, *n = nz;
        break;
    case 2:
        *m = nx, *n = ny;
        break;
    default:
        *m = *n = 0;
        break;
    }
}

// Element (a, b) of the slice in a container flat along the axis.
int FlatElement(const DataContainXD_c* container, int axis, int a, int b) {
    switch (axis) {
    case 0:
        return container->Index(0, a, b);
    case 1:
        return container->Index(a, 0, b);
    default:
        return container->Index(a, b, 0);
    }
}

// The mesh is looked up again by id on each call, and callers use the result at once, so the
// slice's data set must be a TIN.
TINGrid* MeshOf(DataGrid* grid) {
    return TINGrid::Find(grid->GetId());
}

// The name of an automatic slice: "<name> Slice", or "<name> Slice <n>"
// from 2 on while taken.
std::string AutomaticName(const char* dataSetName) {
    char name[kObjectNameSize];
    std::snprintf(name, sizeof name, "%s Slice", dataSetName ? dataSetName : "");
    for (int count = 2; !ONR_IsObjectNameUnique(name); ++count)
        std::snprintf(name, sizeof name, "%s Slice %d", dataSetName ? dataSetName : "", count);
    return name;
}

// Makes one automatic slice; a data set whose slice cannot be made is
// reported and the load goes on.
template <class Make> void MakeAutomatic(Make make) {
    // Only quorErr stops here. Another kind of exception passes through and ends the loops in
    // MakeAutomaticSlices.
    try {
        make();
    } catch (quorErr& error) {
        error.Report();
    }
}

} // namespace

// ---- Slice2D_c ------------------------------------------------------------------------------

Slice2D_c::Slice2D_c(const SliceRequest_t& request, int32_t dataClassId)
    : Slice2D_c(request, dataClassId, 1) {}

Slice2D_c::Slice2D_c(const SliceRequest_t& request, int32_t dataClassId, int attach)
    : Slice_c(request, dataClassId) {
    // A derived class can pass 0 and attach the operators itself once its own members are set; the
    // two-argument constructor passes 1.
    if (attach)
        AttachStandardOperators();
}

Slice2D_c::~Slice2D_c() = default;

// The key is a data set index, and a flat slice holds the data of one data set. The acquire
// methods call this before they touch the cache, so no entry is made under a foreign key.
void Slice2D_c::CheckKey(int key) {
    if (key != DataSetIndex(GetDataSetId()))
        throw ErrSlice_BadRatio(__FILE__, __LINE__);
}

// A grid of 1 by 20 by 30 points on axis 0 gives 20 here and 30 from SecondCount. Together they
// set the lattice order used below, where the first axis runs fastest.
int32_t Slice2D_c::FirstCount(DataGrid* grid) {
    const int frame = SliceCountFrame(grid);
    int32_t m = 0, n = 0;
    FlatCounts(params_.axis, grid->GetNX(frame), grid->GetNY(frame), grid->GetNZ(frame), &m, &n);
    return m;
}

int32_t Slice2D_c::SecondCount(DataGrid* grid) {
    const int frame = SliceCountFrame(grid);
    int32_t m = 0, n = 0;
    FlatCounts(params_.axis, grid->GetNX(frame), grid->GetNY(frame), grid->GetNZ(frame), &m, &n);
    return n;
}

// A cache hit returns the locked block at once; a miss copies the points under the same reference.
// Pair each call with ReleaseXYZ. The -2 fills the place that holds the variable's index in the
// value cache.
float* Slice2D_c::AcquireXYZ(int key, int) {
    DataGrid* grid = Grid();
    CheckKey(key);
    ArrayCacheRef_c ref(coordCache_.get(), SliceGeometryFrameId(grid), key, -2);
    if (void* cached = LockSliceEntry(ref))
        return static_cast<float*>(cached);
    const int frame = SliceFrameIndex(grid);
    float* out = nullptr;
    WithCoordinates(grid, frame, [&](DataContainXD_c* coords) {
        const DataPoint* points = coords ? coords->Points() : nullptr;
        if (points == nullptr)
            throw ErrSlice_NoData(__FILE__, __LINE__);
        int32_t m = 0, n = 0;
        FlatCounts(params_.axis, coords->nx, coords->ny, coords->nz, &m, &n);
        // The block is sized for all points, which can be more than the m by n lattice: the cell
        // centres need room as well.
        const size_t count = static_cast<size_t>(AllPointCount(GetDataSetId(), frame));
        out = FillSliceEntry(ref, static_cast<int64_t>(count), 3, [&](float* block) {
            for (int32_t b = 0; b < n; ++b)
                for (int32_t a = 0; a < m; ++a) {
                    const DataPoint& p = points[FlatElement(coords, params_.axis, a, b)];
                    // With m = 20, the point a = 3, b = 2 is number 43 and starts at float 129.
                    float* o = block + 3 * static_cast<size_t>(a + m * b);
                    o[0] = p.x, o[1] = p.y, o[2] = p.z;
                }
            // This comes last, when the lattice part of the block is already filled.
            FillCellCentreXYZ(block);
        });
    });
    return out;
}

// The frame id is worked out afresh, so release while the slice is still at the frame it was
// acquired at; otherwise a different entry would be addressed.
void Slice2D_c::ReleaseXYZ(int key, int) {
    UnlockSliceEntry(coordCache_.get(), SliceGeometryFrameId(Grid()), key, -2);
}

// CachedValues gets the fill step as a lambda and hands it the reference, the frame and the stamp
// that are to go with the new entry.
float* Slice2D_c::AcquireValues(int key, int variable) {
    DataGrid* grid = Grid();
    CheckKey(key);
    return CachedValues(grid, key, variable, [&](ArrayCacheRef_c& ref, int frame, double stamp) {
        float* out = nullptr;
        WithScalarData(grid, variable, frame, [&](DataContainXD_c* values) {
            const float* data = values ? values->Values() : nullptr;
            if (data == nullptr)
                throw ErrSlice_NoData(__FILE__, __LINE__);
            const int32_t m = FirstCount(grid);
            const int32_t n = SecondCount(grid);
            const size_t count = static_cast<size_t>(AllPointCount(GetDataSetId(), frame));
            // The lambda writes just the first m n elements. Where count is larger, the elements
            // after them are not set by this lambda.
            out = FillValueEntry(
                ref, static_cast<int64_t>(count),
                [&](float* block) {
                    for (int32_t b = 0; b < n; ++b)
                        for (int32_t a = 0; a < m; ++a)
                            block[a + m * b] = data[FlatElement(values, params_.axis, a, b)];
                },
                stamp);
        });
        return out;
    });
}

// Values are filed under SliceFrameId and coordinates under SliceGeometryFrameId, so the two
// releases must not share one id.
void Slice2D_c::ReleaseValues(int key, int variable) {
    UnlockSliceEntry(valueCache_.get(), SliceFrameId(Grid()), key, variable);
}

// A flat slice shows its whole data set, so the range of the data set is the range of the slice
// and no plane has to be searched.
void Slice2D_c::OwnScalarRange(DataGrid* grid, const char* name, float* max, float* min) {
    grid->GetScalarGlobalMaxMin(grid->FindScalarIndex(name), *max, *min);
}

void Slice2D_c::DrawOutline() {
    // An id of -1 means there is no frame to draw, so the base class is not asked for an outline.
    if (SliceFrameId(Grid()) == -1)
        return;
    Slice_c::DrawOutline();
}

void Slice2D_c::GetIJKdata(int32_t index, IJKRow_t rows[3]) {
    // The rows are labelled with missing values first, so an index out of range still leaves three
    // well-formed rows.
    SetIJKRow(rows[0], NaN(), "I-index", "'I' dataset index");
    SetIJKRow(rows[1], NaN(), "J-index", "'J' dataset index");
    SetIJKRow(rows[2], NaN(), "K-index", "'K' dataset index (0.0 on 2D slice)");
    DataGrid* grid = Grid();
    const int frame = SliceFrameIndex(grid);
    const int32_t p = PointCount(GetDataSetId(), frame);
    const int32_t t = TriangleCount(GetDataSetId(), frame);
    // Indices from 0 to p - 1 are points and those from p to p + t - 1 are triangles;
    // LatticePosition gets p to tell them apart.
    if (index < 0 || index >= p + t)
        return;
    float a = 0.0f, b = 0.0f;
    LatticePosition(grid, index, p, &a, &b);
    // Lattice positions count from 0 and the rows from 1, so a = 4 and b = 2 show as 5 and 3.
    rows[0].value = a + 1.0f;
    rows[1].value = b + 1.0f;
    rows[2].value = 0.0f;
}

void Slice2D_c::SaveKindConfig(RecordFile_c&) {}

// ---- SliceTIN2D_c ---------------------------------------------------------------------------

SliceTIN2D_c::SliceTIN2D_c(const SliceRequest_t& request, int32_t dataClassId)
    : Slice2D_c(request, dataClassId, 1) {}

int32_t SliceTIN2D_c::MeshTriangleCount(TINGrid* mesh) {
    return mesh->GetTrianglesPerLayer(0, SliceFrameIndex(mesh));
}

int32_t SliceTIN2D_c::MeshNodeCount(TINGrid* mesh) {
    return mesh->GetNodesPerLayer(0, SliceFrameIndex(mesh));
}

// Both arguments are ignored and the count is taken at the slice's own frame, which is why
// GetIJKdata can pass 0 as the frame.
int32_t SliceTIN2D_c::PointCount(int32_t, int) {
    return MeshNodeCount(MeshOf(Grid()));
}

// A mesh slice adds no cell centres, so all its points are the mesh nodes and the acquired blocks
// hold exactly that many.
int32_t SliceTIN2D_c::AllPointCount(int32_t dataSetId, int frame) {
    return PointCount(dataSetId, frame);
}

int32_t SliceTIN2D_c::TriangleCount(int32_t, int) {
    return MeshTriangleCount(MeshOf(Grid()));
}

float* SliceTIN2D_c::AcquireXYZ(int key, int) {
    TINGrid* mesh = MeshOf(Grid());
    CheckKey(key);
    ArrayCacheRef_c ref(coordCache_.get(), SliceGeometryFrameId(mesh), key, -2);
    if (void* cached = LockSliceEntry(ref))
        return static_cast<float*>(cached);
    float* out = nullptr;
    WithCoordinates(mesh, SliceFrameIndex(mesh), [&](DataContainXD_c* coords) {
        const DataPoint* points = coords ? coords->Points() : nullptr;
        if (points == nullptr)
            throw ErrSlice_NoData(__FILE__, __LINE__);
        // The node count comes from the mesh and the points from the container. A container with
        // fewer points is refused, since the copy below would read past its end.
        const int32_t nodes = MeshNodeCount(mesh);
        if (coords->Count() < nodes)
            throw ErrSlice_NoData(__FILE__, __LINE__);
        out = FillSliceEntry(ref, static_cast<int64_t>(nodes), 3, [&](float* block) {
            // This relies on DataPoint being three packed floats, x, y and z, so the nodes are
            // copied in one go and keep their numbers. The triangles refer to nodes by those
            // numbers.
            std::memcpy(block, points, 3 * sizeof(float) * static_cast<size_t>(nodes));
        });
    });
    return out;
}

float* SliceTIN2D_c::AcquireValues(int key, int variable) {
    TINGrid* mesh = MeshOf(Grid());
    CheckKey(key);
    return CachedValues(mesh, key, variable, [&](ArrayCacheRef_c& ref, int frame, double stamp) {
        float* out = nullptr;
        WithScalarData(mesh, variable, frame, [&](DataContainXD_c* values) {
            const float* data = values ? values->Values() : nullptr;
            const int32_t nodes = MeshNodeCount(mesh);
            if (data == nullptr || values->Count() < nodes)
                throw ErrSlice_NoData(__FILE__, __LINE__);
            // The entry has one float per node and carries the stamp. With no centres to add, the
            // block is complete after the copy.
            out = FillSliceEntry(
                ref, static_cast<int64_t>(nodes), 1,
                [&](float* block) {
                    std::memcpy(block, data, sizeof(float) * static_cast<size_t>(nodes));
                },
                &stamp);
        });
        return out;
    });
}

// The slice has one triangleHolder_, so it keeps one triangle block locked at a time.
SliceTriangle_t* SliceTIN2D_c::AcquireTriangles(int key, int) {
    return AcquireMeshTriangles(triangleCache_.get(), MeshOf(Grid()), key, -2, &triangleHolder_);
}

// The holder keeps the handle of the block locked last, with 0 for none. That lock is dropped at
// the start of the next call with the same holder, so a pointer from an earlier call must not be
// used after it.
SliceTriangle_t* AcquireMeshTriangles(ArrayCache_c* cache, TINGrid* mesh, int key, int kind,
                                      unsigned* holder) {
    if (*holder != 0) {
        MLUnlock(*holder);
        *holder = 0;
    }
    ArrayCacheRef_c ref(cache, SliceGeometryFrameId(mesh), key, kind);
    if (void* cached = LockSliceEntry(ref)) {
        *holder = ref.GetData();
        return static_cast<SliceTriangle_t*>(cached);
    }
    const int frame = SliceFrameIndex(mesh);
    int total = 0;
    const TINTriangle* table = mesh->GetTriangles(0, frame, total);
    const int32_t count = mesh->GetTrianglesPerLayer(0, SliceFrameIndex(mesh));
    // A table shorter than the layer's count would make the copy run over its end. The triangles
    // are given back before the throw because nothing else here would do it.
    if (table == nullptr || total < count) {
        mesh->ReleaseTriangles(0, frame);
        throw ErrSlice_NoData(__FILE__, __LINE__);
    }
    SliceTriangle_t* out = nullptr;
    {
        // Interrupts are held from the allocation until the handle is committed and noted in the
        // holder, so that an interrupt does not leave a half-made entry behind.
        SigHold hold;
        // An empty layer still gets room for one triangle, so the allocation is never of size
        // zero; the copy below then moves no bytes.
        out = static_cast<SliceTriangle_t*>(
            MLHandleAlloc(ref.DataSlot(), kSliceMemoryTag, MLfree,
                          sizeof(SliceTriangle_t) * static_cast<size_t>(count > 0 ? count : 1)));
        // The table is copied as raw bytes. The assertion compares sizes alone, so a change in the
        // order of fields must be made in both structs.
        static_assert(sizeof(TINTriangle) == sizeof(SliceTriangle_t));
        std::memcpy(out, table, sizeof(SliceTriangle_t) * static_cast<size_t>(count));
        MLCommitHandle(*ref.DataSlot());
        *holder = *ref.DataSlot();
        SigReleaseWithoutInterrupt(hold);
    }
    mesh->ReleaseTriangles(0, frame);
    return out;
}

// An edge is on the boundary when the triangle has -1 across it, so edges shared by two triangles
// are not drawn. The caller's function turns a node number into a position, which keeps this free
// of any point layout.
void DrawBoundaryEdges(const TINTriangle* table, int32_t count,
                       const std::function<SGLPoint3(int32_t node)>& at) {
    const auto line = [&](int32_t a, int32_t b) {
        const SGLPoint3 p = at(a), q = at(b);
        SGLLine(p.x, p.y, p.z, q.x, q.y, q.z);
    };
    for (int32_t t = 0; table != nullptr && t < count; ++t) {
        const TINTriangle& tri = table[t];
        if (tri.across01 == -1)
            line(tri.node0, tri.node1);
        if (tri.across02 == -1)
            line(tri.node0, tri.node2);
        if (tri.across12 == -1)
            line(tri.node1, tri.node2);
    }
}

// The edges of one layer's triangles, every inner edge once (from its
// lower-numbered triangle) and every boundary edge once.
HeldMeshFrame::HeldMeshFrame(TINGrid* mesh, int frame) : mesh_(mesh), frame_(frame) {
    coordinates_ = mesh->GetCoordinates(0, frame);
    int total = 0;
    try {
        triangles_ = mesh->GetTriangles(0, frame, total);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the coordinates already taken are
        // given back here.
        mesh->ReleaseCoordinates(0, frame);
        throw;
    }
    total_ = total;
}

HeldMeshFrame::~HeldMeshFrame() {
    mesh_->ReleaseTriangles(0, frame_);
    mesh_->ReleaseCoordinates(0, frame_);
}

const DataPoint* HeldMeshFrame::Points() const {
    return coordinates_ ? coordinates_->Points() : nullptr;
}

DataEdges_t* AcquireMeshEdges(ArrayCache_c* cache, TINGrid* mesh, int frame, int32_t count) {
    // When the locations do not vary, the id stays 0 and all frames share one edge list.
    // ReleaseMeshEdges repeats this choice and must be changed along with it.
    int frameId = 0;
    if (mesh->LocationsVary() && mesh->GetFrameList() != nullptr) {
        FrameId id = -1;
        mesh->GetFrameList()->GetFrameId(&id, frame);
        frameId = id;
    }
    ArrayCacheRef_c ref(cache, frameId, -2, -2);
    if (void* cached = LockSliceEntry(ref))
        return static_cast<DataEdges_t*>(cached);
    int total = 0;
    const TINTriangle* table = mesh->GetTriangles(0, frame, total);
    // The number of edges is known only after the walk, so they are gathered here first and the
    // cache block is then allocated at its exact size.
    std::vector<int32_t> from, to;
    from.reserve(500);
    to.reserve(500);
    for (int32_t t = 0; table != nullptr && t < count && t < total; ++t) {
        const TINTriangle& tri = table[t];
        // If triangles 3 and 7 share an edge, 3 adds it because 3 < 7, and 7 skips it. A negative
        // neighbour marks a boundary edge, which has no second triangle to add it.
        if (tri.across01 < 0 || t < tri.across01)
            from.push_back(tri.node0), to.push_back(tri.node1);
        if (tri.across12 < 0 || t < tri.across12)
            from.push_back(tri.node1), to.push_back(tri.node2);
        if (tri.across02 < 0 || t < tri.across02)
            from.push_back(tri.node0), to.push_back(tri.node2);
    }
    mesh->ReleaseTriangles(0, frame);
    const size_t edges = from.size();
    SigHold hold;
    // One block holds the header, then the from nodes, then the to nodes, so freeing it frees the
    // whole list. With 5 edges, to starts 20 bytes after from. Both pointers point into this
    // block, so a byte copy of it elsewhere would still refer to the original.
    auto* block = static_cast<unsigned char*>(
        MLHandleAlloc(ref.DataSlot(), kSliceMemoryTag, MLfree,
                      sizeof(DataEdges_t) + 2 * sizeof(int32_t) * edges));
    auto* list = reinterpret_cast<DataEdges_t*>(block);
    list->from = reinterpret_cast<int32_t*>(block + sizeof(DataEdges_t));
    list->to = list->from + edges;
    list->count = static_cast<int32_t>(edges);
    if (edges > 0) {
        std::memcpy(list->from, from.data(), sizeof(int32_t) * edges);
        std::memcpy(list->to, to.data(), sizeof(int32_t) * edges);
    }
    MLCommitHandle(*ref.DataSlot());
    SigReleaseWithoutInterrupt(hold);
    return list;
}

void ReleaseMeshEdges(ArrayCache_c* cache, TINGrid* mesh, int frame) {
    int frameId = 0;
    if (mesh->LocationsVary() && mesh->GetFrameList() != nullptr) {
        FrameId id = -1;
        mesh->GetFrameList()->GetFrameId(&id, frame);
        frameId = id;
    }
    UnlockSliceEntry(cache, frameId, -2, -2);
}

DataEdges_t* SliceTIN2D_c::AcquireEdges(int frame) {
    TINGrid* mesh = MeshOf(Grid());
    return AcquireMeshEdges(edgeCache_.get(), mesh, frame, MeshTriangleCount(mesh));
}

void SliceTIN2D_c::ReleaseEdges(int frame) {
    ReleaseMeshEdges(edgeCache_.get(), MeshOf(Grid()), frame);
}

void SliceTIN2D_c::DrawOutline() {
    SGLSetColor(ViewSettings::Current().referenceColors[6]);
    TINGrid* mesh = MeshOf(Grid());
    // Declared before the held frame, so the mesh data is given back before this object goes.
    SigHold hold;
    const HeldMeshFrame held(mesh, SliceFrameIndex(mesh));
    const DataPoint* points = held.Points();
    if (points != nullptr)
        DrawBoundaryEdges(held.Triangles(), std::min(MeshTriangleCount(mesh), held.Total()),
                          [&](int32_t node) {
                              // The lambda reads through points, which stays valid because held
                              // lives until the end of the method.
                              return SGLPoint3{points[node].x, points[node].y, points[node].z};
                          });
}

void SliceTIN2D_c::GetIJKdata(int32_t index, IJKRow_t rows[3]) {
    // An index out of range leaves the labels as the caller had them and clears just the values.
    // Triangles have no row values here, since the limit is the node count.
    for (int r = 0; r < 3; ++r)
        rows[r].value = NaN();
    if (index < 0 || index >= PointCount(GetDataSetId(), 0))
        return;
    SetIJKRow(rows[0], static_cast<float>(index + 1), "I-index", "Point offset into the slice");
    SetIJKRow(rows[1], NaN(), "J-index", "Not valid on a TIN grid");
    SetIJKRow(rows[2], 0.0f, "K-index", "'K' dataset index (0.0 on 2D slice)");
}

// ---- Makers ---------------------------------------------------------------------------------

Slice_c* CreateSlice2D(const SliceRequest_t& request, int32_t dataClassId) {
    // The id must belong to an existing data set, as the result is used at once. Any kind other
    // than TIN becomes a plain Slice2D_c.
    DataGrid* grid = DataGrid::Find(request.dataSetId);
    if (grid->GetKind() == DataSetKind::TIN)
        return new (ML_HERE) SliceTIN2D_c(request, dataClassId);
    return new (ML_HERE) Slice2D_c(request, dataClassId);
}

void MakeAutomaticSlices(Dataclass* dataClass) {
    if (dataClass == nullptr)
        return;
    for (int g = 0; g < dataClass->gridded.Count(); ++g) {
        DataGridded* grid = dataClass->gridded[g];
        // Each axis with a single point sets its own bit: 1 for I, 2 for J, 4 for K. A 1 by 20 by
        // 30 grid gives 1 and a YZ slice; a 1 by 1 by 30 grid gives 3, which is a line and gets
        // none. Without a frame list the flags stay 0 and the grid is skipped.
        int flags = 0;
        if (grid->GetFrameList() != nullptr) {
            const int frame = SliceCountFrame(grid);
            flags = (grid->GetNX(frame) == 1 ? 1 : 0) + (grid->GetNY(frame) == 1 ? 2 : 0) +
                    (grid->GetNZ(frame) == 1 ? 4 : 0);
        }
        int axis = -1;
        if (flags == 1)
            axis = SlicePlaneYZ;
        else if (flags == 2)
            axis = SlicePlaneXZ;
        else if (flags == 4)
            axis = SlicePlaneXY;
        if (axis < 0)
            continue;
        SliceRequest_t request;
        request.name = AutomaticName(grid->GetNameText());
        request.objectClass = ObjectSlice;
        request.dataClassId = dataClass->GetId();
        request.dataSetId = grid->GetId();
        request.request.requestKind = SliceRequestSetUpBySlider;
        request.request.axis = axis;
        request.request.sliceKind = SliceKindFlat;
        MakeAutomatic([&] { new (ML_HERE) Slice2D_c(request, dataClass->GetId()); });
    }
    for (int t = 0; t < dataClass->tins.Count(); ++t) {
        // A mesh with several layers is not flat and gets no automatic slice. One with a single
        // layer needs no flag test, as its axis is always XY.
        TINGrid* mesh = dataClass->tins[t];
        // As loaded: the first frame.
        if (mesh->GetNumLayers(0, 0) != 1)
            continue;
        SliceRequest_t request;
        request.name = AutomaticName(mesh->GetNameText());
        request.objectClass = ObjectSlice;
        request.dataClassId = dataClass->GetId();
        request.dataSetId = mesh->GetId();
        request.request.requestKind = SliceRequestSetUpBySlider;
        request.request.axis = SlicePlaneXY;
        request.request.sliceKind = SliceKindFlat;
        MakeAutomatic([&] { new (ML_HERE) SliceTIN2D_c(request, dataClass->GetId()); });
    }
}
