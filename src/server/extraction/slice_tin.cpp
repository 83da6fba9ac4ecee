/*
 * Cuts layered triangle meshes, either at a layer index or at a height. Both kinds share the code
 * that fills the coordinate and value caches, draws the outline and reports indices; it asks
 * PlanePosition for the layers above and below the cut and the fraction between them. The height
 * slice replaces that one step and how position_ is worked out. position_ therefore has to be set
 * before PlanePosition is used.
 */
#include "server/slice_kinds.h"

#include "server/blended_values.h"
#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/server_errors.h"
#include "server/view_settings.h"

#include "ssclib/nanq.h"

#include <algorithm>
#include <cstring>

// Slices of layered meshes are horizontal: along the first axis the nodes of
// one layer, a single row along the second, the layers as the cut direction.

namespace {

float NaN() {
    return NANQ_c::NaN.f;
}

TINGrid* MeshOf(DataGrid* grid) {
    return TINGrid::Find(grid->GetId());
}

} // namespace

// ---- SliceTINLayer_c ------------------------------------------------------------------------

SliceTINLayer_c::SliceTINLayer_c(const SliceRequest_t& request, int32_t dataClassId)
    : SliceTINLayer_c(request, dataClassId, 1) {}

// The base gets 0 for attach, and the height slice passes 0 here too, so the operators are
// attached once, by the constructor that settles position_.
SliceTINLayer_c::SliceTINLayer_c(const SliceRequest_t& request, int32_t dataClassId, int attach)
    : SliceIndex_c(request, dataClassId, 0) {
    // Layered meshes are cut through their layers only.
    params_.axis = SlicePlaneXY;
    // The cast drops the fraction of the requested position.
    position_ = IndexPosition(2, static_cast<int>(params_.position));
    if (attach)
        AttachStandardOperators();
}

// The second in-plane index is ignored, because a layer is a single row of nodes.
int SliceTINLayer_c::ValueIndex(DataContainXD_c* container, int a, int, int p) {
    return container->LayerIndex(a, p);
}

int SliceTINLayer_c::CoordIndex(DataContainXD_c* container, int a, int, int p) {
    return container->LayerIndex(a, p);
}

// Locates by index as the base does. It is the step that SliceTINHeight_c overrides, and hi comes
// before lo in the arguments.
void SliceTINLayer_c::PlanePosition(DataGrid* grid, int frame, int spare, int* hi, int* lo,
                                    float* r) {
    SliceIndex_c::PlanePosition(grid, frame, spare, hi, lo, r);
}

// Both arguments are ignored: the count is that of one layer at the mesh's slice frame.
int32_t SliceTINLayer_c::PointCount(int32_t, int) {
    TINGrid* mesh = MeshOf(Grid());
    return mesh->GetNodesPerLayer(0, SliceFrameIndex(mesh));
}

int32_t SliceTINLayer_c::AllPointCount(int32_t dataSetId, int frame) {
    return PointCount(dataSetId, frame);
}

int32_t SliceTINLayer_c::TriangleCount(int32_t, int) {
    TINGrid* mesh = MeshOf(Grid());
    return mesh->GetTrianglesPerLayer(0, SliceFrameIndex(mesh));
}

// A cached block is returned before any coordinates are fetched. Otherwise the block is filled
// with three floats per node of one layer, interpolated between layers lo and hi.
float* SliceTINLayer_c::AcquireXYZ(int key, int) {
    TINGrid* mesh = MeshOf(Grid());
    ArrayCacheRef_c ref(coordCache_.get(), SliceGeometryFrameId(mesh), key, -2);
    if (void* cached = LockSliceEntry(ref))
        return static_cast<float*>(cached);
    const int frame = SliceFrameIndex(mesh);
    float* out = nullptr;
    WithCoordinates(mesh, frame, [&](DataContainXD_c* coords) {
        if (coords == nullptr || coords->Points() == nullptr)
            throw ErrSlice_NoData(__FILE__, __LINE__);
        int hi = 0, lo = 0;
        float r = 0.0f;
        // The frame -1 leaves the choice to PlanePosition; the height version then takes the slice
        // frame.
        PlanePosition(mesh, -1, 0, &hi, &lo, &r);
        const int32_t nodes = PointCount(GetDataSetId(), frame);
        out = FillSliceEntry(ref, static_cast<int64_t>(nodes), 3,
                             [&](float* block) { PlaneXYZ(coords, mesh, block, hi, lo, r); });
    });
    return out;
}

float* SliceTINLayer_c::AcquireValues(int key, int variable) {
    TINGrid* mesh = MeshOf(Grid());
    // The fill step handed to CachedValues: it finds the layers, then interpolates one float per
    // node. A variable without values throws, so no block is filled for it.
    return CachedValues(mesh, key, variable, [&](ArrayCacheRef_c& ref, int frame, double stamp) {
        int hi = 0, lo = 0;
        float r = 0.0f;
        PlanePosition(mesh, -1, 0, &hi, &lo, &r);
        float* out = nullptr;
        WithScalarData(mesh, variable, frame, [&](DataContainXD_c* values) {
            if (values == nullptr || values->Values() == nullptr)
                throw ErrSlice_NoData(__FILE__, __LINE__);
            const int32_t nodes = PointCount(GetDataSetId(), frame);
            out = FillSliceEntry(
                ref, static_cast<int64_t>(nodes), 1,
                [&](float* block) { PlaneValues(values, mesh, block, hi, lo, r); }, &stamp);
        });
        return out;
    });
}

SliceTriangle_t* SliceTINLayer_c::AcquireTriangles(int key, int variable) {
    return AcquireMeshTriangles(triangleCache_.get(), MeshOf(Grid()), key, variable,
                                &triangleHolder_);
}

DataEdges_t* SliceTINLayer_c::AcquireEdges(int frame) {
    TINGrid* mesh = MeshOf(Grid());
    // Only one layer's triangles are passed on, because the slice has the connectivity of a single
    // layer.
    return AcquireMeshEdges(edgeCache_.get(), mesh, frame, TriangleCount(GetDataSetId(), frame));
}

void SliceTINLayer_c::ReleaseEdges(int frame) {
    ReleaseMeshEdges(edgeCache_.get(), MeshOf(Grid()), frame);
}

void SliceTINLayer_c::DrawOutline() {
    TINGrid* mesh = MeshOf(Grid());
    SigHold hold;
    SGLSetColor(ViewSettings::Current().referenceColors[6]);
    const int frame = SliceFrameIndex(mesh);
    const HeldMeshFrame held(mesh, frame);
    int hi = 0, lo = 0;
    float r = 0.0f;
    PlanePosition(mesh, -1, 0, &hi, &lo, &r);
    const DataPoint* points = held.Points();
    const int32_t count = TriangleCount(GetDataSetId(), frame);
    const int32_t nodes = PointCount(GetDataSetId(), frame);
    // Without points there is nothing to interpolate, so no outline is drawn.
    if (points != nullptr)
        DrawBoundaryEdges(held.Triangles(), std::min(count, held.Total()), [&](int32_t node) {
            const DataPoint& a = points[node + lo * nodes];
            const DataPoint& b = points[node + hi * nodes];
            return SGLPoint3{ValueBetween(a.x, b.x, r), ValueBetween(a.y, b.y, r),
                             ValueBetween(a.z, b.z, r)};
        });
}

void SliceTINLayer_c::GetIJKdata(int32_t index, IJKRow_t rows[3]) {
    // Done first, so that an index out of range leaves NaN in all three values.
    for (int r = 0; r < 3; ++r)
        rows[r].value = NaN();
    if (index < 0 || index >= PointCount(GetDataSetId(), 0))
        return;
    int hi = 0, lo = 0;
    float r = 0.0f;
    PlanePosition(Grid(), -1, 0, &hi, &lo, &r);
    SetIJKRow(rows[0], static_cast<float>(index + 1), "I-index", "Point offset into the slice");
    SetIJKRow(rows[1], NaN(), "J-index", "Not valid on a TIN grid");
    // Layers are reported from 1, with the fraction kept: lo 2 and r 0.25 give 3.25.
    SetIJKRow(rows[2], static_cast<float>(lo) + r + 1.0f, "K-index", "'K' dataset index");
}

void SliceTINLayer_c::GetVectorRange(const char* name, float* max, float* min) {
    // Names Slice_c outright, which bypasses any version in SliceIndex_c.
    Slice_c::GetVectorRange(name, max, min);
}

// ---- SliceTINHeight_c -----------------------------------------------------------------------

SliceTINHeight_c::SliceTINHeight_c(const SliceRequest_t& request, int32_t dataClassId)
    : SliceTINLayer_c(request, dataClassId, 0) {
    double c0 = 0.0, c1 = 0.0;
    WithCoordinates(MeshOf(Grid()), 0, [&](DataContainXD_c* coords) {
        if (coords == nullptr || coords->Points() == nullptr)
            throw ErrSlice_NoData(__FILE__, __LINE__);
        // The index arithmetic below holds only when nodes are stored layer after layer.
        if (coords->ordering != DataOrderLayered)
            throw ErrDContain_BadOrder(__FILE__, __LINE__, coords->ordering);
        c0 = coords->Points()[0].z;
        // The first node of the last layer: with 100 nodes in each of 5 layers, entry 400.
        c1 = coords->Points()[static_cast<size_t>(coords->nz - 1) * coords->nx].z;
    });
    position_ = static_cast<float>(CoordPosition(c0, c1, params_.position));
    // Left until now because the base was told not to attach, when position_ was not yet a height.
    AttachStandardOperators();
}

// Finds the layers around position_ from the heights of node 0. The resulting fraction serves the
// whole slice, so the cut follows the layers where they undulate. A negative frame stands for the
// slice frame, and missing points throw.
void SliceTINHeight_c::PlanePosition(DataGrid* grid, int frame, int, int* hi, int* lo, float* r) {
    WithCoordinates(grid, frame < 0 ? SliceFrameIndex(grid) : frame, [&](DataContainXD_c* coords) {
        const DataPoint* points = coords ? coords->Points() : nullptr;
        if (points == nullptr)
            throw ErrSlice_BadRatio(__FILE__, __LINE__);
        const int32_t layers = coords->nz;
        auto c = [&](int k) -> double { return points[coords->LayerIndex(0, k)].z; };
        BracketLevels(position_, layers, c, hi, lo, r);
    });
}
