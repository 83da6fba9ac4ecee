/*
 * Presents a txTIN_c, a mesh of triangles repeated in layers, through the TINGrid interface. The
 * array getters share one path: lock a cache slot for the frame, return its contents if they are
 * still there, otherwise fill it from the library or from another array. The lock stays in a held
 * member until the matching release or the next get of the same kind, and the returned pointer is
 * good only that long. EnsureDims has to run before the sizes are used. Triangles feed the prisms
 * and prisms the edges, while coordinates and triangles together feed the outline.
 */
#include "server/tolix_tin.h"

#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_containers.h"
#include "server/data_file.h"
#include "server/data_set_kind.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/tin_topology.h"
#include "server/view_settings.h"

#include "link/back_messages.h"

#include "sgl/sgl.h"

#include "ssclib/coordinate_kinds.h"

#include "tolix/index_markers.h"
#include "tolix/tin.h"
#include "tolix/variable.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The kind is part of the key in maxMinCache_, and the minimum takes the kind after its maximum:
// scalars use 0 and 1, vectors 2 and 3. This keeps scalar 4 and vector 4 from sharing an entry.
constexpr int kMaxima = 0;
constexpr int kVectorMaxima = 2;
constexpr int kOutlinePriority = 3;
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// The cast goes by way of MLObject_c so that T is reached from its base class with any pointer
// adjustment that needs. Null stays null, which the callers read as an array that has to be
// filled.
template <class T> T* HeldAs(const std::unique_ptr<HeldLock>& held) {
    return static_cast<T*>(static_cast<MLObject_c*>(held->Contents()));
}

} // namespace

TolixTIN::TolixTIN(const char* name, DataFile* file, Dataclass* dataClass, txTIN_c* scheme,
                   int32_t indexInFile)
    : TINGrid(name, file, dataClass, indexInFile), TolixAdapter_c(scheme) {
    locationsVary_ = scheme->GetLocConfig() != 0 ? 1 : 0;
    meshVaries_ = scheme->IsTINTimeVariable() == 1 ? 1 : 0;
    const int32_t layers = scheme->GetNumLayers(0);

    // The data set is announced before LoadVariables runs, because the messages sent there for
    // each new variable refer to it by this id.
    NewDataSetMsg message;
    message.name = GetNameText();
    message.classId = dataClass ? dataClass->GetId() : -1;
    message.dataSetId = GetId();
    message.kind = AnnouncedKind(GetKind(), layers > 1);
    SndBackMsg(message);

    schemeRef.LoadVariables(scheme, file ? file->GetId() : -1, GetId(), Scalars(), Vectors(), -1);
    TolixSchemeRef_c::MakeFrames(scheme, file, this);
    SetCoordSystem(TolixSchemeRef_c::MakeCoord(scheme, file));
    // A mesh whose counts or triangles of its first frame cannot be used is
    // not loaded; one whose model has not written that frame yet is judged as it draws it.
    if (scheme->NumFrames() == 0)
        return;
    // The triangles are fetched for the checks made on the way: EnsureDims judges the counts and
    // GetTriangles the node ids, and either may throw out of the constructor. The lock is dropped
    // at once, as nobody uses the result here.
    int count = 0;
    GetTriangles(-1, 0, count);
    ReleaseTriangles(-1, 0);
}

TolixTIN::~TolixTIN() = default;

txTIN_c* TolixTIN::Mesh() const {
    return static_cast<txTIN_c*>(Scheme());
}

// Loads the sizes of a frame into the members that the other methods index with. Where the frames
// share one mesh, frame 0 is read once and serves all: a call for frame 7 sets dimsFrame_ to 0,
// and later calls return early whatever their frame. The value -2 means that no sizes are loaded.
void TolixTIN::EnsureDims(int frame) {
    const bool own = FramesVary();
    if (own ? frame == dimsFrame_ : dimsFrame_ != -2)
        return;
    const int f = own ? frame : 0;
    txTIN_c* mesh = Mesh();
    ClearSchemeErrors(mesh);
    const int32_t layers = mesh->GetNumLayers(f);
    const int32_t nodes = mesh->GetNumNodesPerLayer(f);
    const int32_t triangles = mesh->GetNumTrianglesPerLayer(f);
    CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), mesh);
    // Zero triangles are accepted, but zero nodes or layers are not: SplitPointIndex divides by
    // nodesPerLayer_ and MaxMinFields by the layer count.
    if (nodes <= 0 || layers <= 0)
        throw ErrData_BadCellCount(__FILE__, __LINE__, GetNameText());
    // The products are formed in 64 bits so that an overflow is seen before they are narrowed to
    // int: 50000 nodes in 50000 layers make 2500000000, above INT_MAX. Prisms lie between
    // neighbouring layers, hence one layer less: 100 triangles in 4 layers give 400 triangles but
    // 300 prisms.
    const int64_t total = static_cast<int64_t>(nodes) * layers;
    const int64_t cells = static_cast<int64_t>(triangles) * (layers - 1);
    if (triangles < 0 || total > INT_MAX || static_cast<int64_t>(triangles) * layers > INT_MAX ||
        cells > INT_MAX) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Frame %d: %d nodes and %d triangles per layer in %d layers cannot be used",
                      f, static_cast<int>(nodes), static_cast<int>(triangles),
                      static_cast<int>(layers));
        ThrowSchemeError(__FILE__, __LINE__, GetNameText(), mesh, text);
    }
    // The members change only after every check has passed, so a frame that is refused leaves the
    // earlier sizes and their dimsFrame_ together.
    layers_ = layers;
    nodesPerLayer_ = nodes;
    totalNodes_ = static_cast<int>(total);
    trianglesPerLayer_ = triangles;
    prismCount_ = static_cast<int>(cells);
    dimsFrame_ = f;
}

double TolixTIN::GetVarUpdateTime(int scalar) {
    DataScalar* record = Scalars()[scalar];
    return UpdateTimeOf(this, record->variableId, record->derivedIndex);
}

void TolixTIN::GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                         float& zmin) {
    // Frame 0 is read for a side effect: filling its coordinates in LockCoordinates widens the
    // bounds that are copied below.
    if (!boundsSet_) {
        GetCoordinates(0, 0);
        ReleaseCoordinates(0, 0);
    }
    CopyBounds(xmax, xmin, ymax, ymin, zmax, zmin);
}

int TolixTIN::IsModelRunning() {
    return ModelRunning(this);
}

void TolixTIN::SyncFrames() {
    SyncFramesOf(this);
}

void TolixTIN::ForgetCachedArrays() {
    for (ArrayCache_c* cache :
         {&coordCache_, &scalarCache_, &maxMinCache_, &triangleCache_, &prismCache_, &edgeCache_})
        ClearArrayCache(*cache);
    for (ArrayCache_c& cache : outlineCaches_)
        ClearArrayCache(cache);
    // Without this, a mesh shared by all frames would keep its old sizes, since EnsureDims asks
    // the library again only when it finds -2.
    dimsFrame_ = -2;
}

// Nodes are numbered layer after layer. With 100 nodes per layer, node 5 of layer 2 has index 5 +
// 2 * 100 = 205. The second index is ignored because the nodes of a layer form a single run.
int TolixTIN::GetPointIndex(int frame, int i, int, int k) {
    EnsureDims(frame);
    return i + k * nodesPerLayer_;
}

float TolixTIN::CellSize(int frame) {
    GetCoordinates(-1, frame);
    ReleaseCoordinates(-1, frame);
    return kCellSize;
}

int TolixTIN::GetNX(int frame) {
    return GetNodesPerLayer(-1, frame);
}

int TolixTIN::GetNZ(int frame) {
    return GetNumLayers(-1, frame);
}

// The inverse of GetPointIndex: with 100 nodes per layer, index 205 gives i = 5 and k = 2. The
// index must not be negative.
void TolixTIN::SplitPointIndex(int index, int frame, int& i, int& j, int& k) {
    EnsureDims(frame);
    i = index % nodesPerLayer_;
    j = 0;
    k = index / nodesPerLayer_;
}

int TolixTIN::GetNodesPerLayer(int, int frame) {
    EnsureDims(frame);
    return nodesPerLayer_;
}

int TolixTIN::GetNumNodes(int, int frame) {
    EnsureDims(frame);
    return totalNodes_;
}

int TolixTIN::GetNumLayers(int, int frame) {
    EnsureDims(frame);
    return layers_;
}

int TolixTIN::GetNumTriangles(int, int frame) {
    EnsureDims(frame);
    return trianglesPerLayer_ * layers_;
}

int TolixTIN::GetTrianglesPerLayer(int, int frame) {
    EnsureDims(frame);
    return trianglesPerLayer_;
}

int TolixTIN::MaxPointCount() {
    int32_t most = 0;
    int32_t fewest = 0;
    Mesh()->GetNumPointsMaxMin(&most, &fewest);
    return most;
}

// ---- Coordinates and values ------------------------------------------------------------------

DataContainXD_c* TolixTIN::GetCoordinates(int, int frame) {
    heldCoords_.reset();
    return LockCoordinates(frame, heldCoords_);
}

// Takes the place for the lock from the caller, so that GetScalarData can read the points under a
// lock of its own without replacing heldCoords_, which may guard coordinates already handed out.
DataPoints_c* TolixTIN::LockCoordinates(int frame, std::unique_ptr<HeldLock>& held) {
    const FrameId id = CacheFrameId(this, FramesVary(), frame);
    held = std::make_unique<HeldLock>(&coordCache_, id, -2, -2, kMeshHandleTag);
    EnsureDims(frame);
    DataPoints_c* points = HeldAs<DataPoints_c>(held);
    if (points != nullptr)
        return points;

    txTIN_c* mesh = Mesh();
    const bool geographic = mesh->GetCoordSystem() == kCoordinatesSpherical;
    Coord_c* coord = GetCoordSystem();
    DataExtent extent;
    points = FillHandle(
        held->Slot(), kMeshHandleTag, MLPurgeFirst,
        new (ML_HERE) DataPoints_c(nodesPerLayer_, layers_), [&](DataPoints_c* read) {
            ClearSchemeErrors(mesh);
            ReadFrameFor(mesh, frame, FramesVary());
            // Both sizes count floats, three to a point: 200 nodes in 3 layers give a container of
            // 600 points, or 1800 floats. The library's own point count is passed beside the
            // container's because the two may differ.
            const int64_t written = 3 * static_cast<int64_t>(mesh->GetNumPoints());
            ReadBounded(reinterpret_cast<float*>(read->data), 3 * read->Count(), written, kNoValue,
                        [&](float* xyz) { mesh->GetPointLocations(0, TXLastIndex, xyz); });
            CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), mesh);
            // The layers' nodes follow each other: the container reads as one
            // run of points.
            WidenBounds(PointsToCube(reinterpret_cast<float*>(read->data), read->Count(),
                                     geographic, coord, extent));
        });
    held->Refilled(points);
    // The extent was gathered while the points were being filled, so the box is passed on only
    // after a fresh read. A call answered from the cache has returned before this.
    MakeExtentAbsolute(extent, coord, geographic);
    if (auto setBox = AdapterServices().setBox)
        setBox(this, extent.xmax, extent.xmin, extent.ymax, extent.ymin, extent.zmax, extent.zmin,
               geographic ? 1 : 0, nullptr);
    return points;
}

void TolixTIN::ReleaseCoordinates(int, int) {
    heldCoords_.reset();
}

DataContainXD_c* TolixTIN::GetScalarData(int scalar, int frame) {
    DataScalar* record = Scalars()[scalar];
    const FrameId id = FrameIdOf(this, frame);
    heldScalar_.reset();
    heldScalar_ = std::make_unique<HeldLock>(&scalarCache_, id, scalar, -2, kMeshHandleTag);
    DataValues_c* values = HeldAs<DataValues_c>(heldScalar_);
    // Values can change while the model runs, so finding them in the cache is not enough: they are
    // reused only if the stamp stored with them still matches the variable's update time.
    // Otherwise they are read again into the same slot.
    const double stamp = GetVarUpdateTime(scalar);
    if (values != nullptr && !heldScalar_->Ref().ValueDiffers(stamp))
        return values;

    EnsureDims(frame);
    // A derived variable may belong to another scheme than the mesh, so errors are cleared and
    // checked on the scheme that is read, not on Mesh().
    TXScheme* scheme = SchemeOf(record->derivedIndex);
    values = FillHandle(
        heldScalar_->Slot(), kMeshHandleTag, MLPurgeFirst,
        new (ML_HERE) DataValues_c(nodesPerLayer_, layers_), [&](DataValues_c* read) {
            ClearSchemeErrors(scheme);
            ReadFrameFor(scheme, frame, record->timeVarying);
            // A variable on the triangles or lines holds other counts than
            // the nodes: the read never runs past the container.
            TXVar_c* variable = scheme->GetVarRec(record->variableId);
            const int32_t readFrame = scheme->GetCurrentReadFrame();
            int32_t nodes = 0;
            scheme->GetNumPoints(readFrame < 0 ? 0 : readFrame, &nodes, nullptr, nullptr);
            // The larger of the two counts is taken as what the library may write. On a mesh of
            // 500 nodes, a variable with 900 triangle values gives 900, while the container still
            // has room for 500.
            int64_t written = nodes;
            if (variable != nullptr)
                written = std::max<int64_t>(written, variable->GetSizeofVarFramePoints(readFrame));
            ReadBounded(read->data, read->Count(), written, kNoValue, [&](float* out) {
                static_cast<txTIN_c*>(scheme)->GetVarAsScalar(record->variableId, 0, TXLastIndex,
                                                              out);
            });
            CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
        });
    heldScalar_->Refilled(values);
    // The values of missing nodes are missing, so that no triangle reaches for them (a variable
    // of the triangles or lines has no values of the nodes). The coordinates handed out, which
    // a caller may be holding, stay as they are: held, they stay locked.
    if (TXVar_c* variable = scheme->GetVarRec(record->variableId);
        variable != nullptr && scheme->IsNodeVar(variable) == 1) {
        std::unique_ptr<HeldLock> heldPoints;
        DataPoints_c* points = LockCoordinates(frame, heldPoints);
        // The same slot means that both locks are on one array. When heldPoints goes out of scope
        // it would unlock the points that heldCoords_ still guards, so it is told to leave them
        // locked.
        if (heldCoords_ != nullptr && *heldCoords_->Slot() == *heldPoints->Slot())
            heldPoints->LeaveLocked();
        MissWhereUnplaced(reinterpret_cast<const float*>(points->data), values->data,
                          std::min(points->Count(), values->Count()));
    }
    // The stamp is stored last, after the read and the masking of unplaced nodes. An exception
    // from either skips it, so unfinished values are not marked as current.
    heldScalar_->Ref().SetValue(GetVarUpdateTime(scalar));
    return values;
}

void TolixTIN::ReleaseScalarData(int, int) {
    heldScalar_.reset();
}

// ---- Max/min fields --------------------------------------------------------------------------

void TolixTIN::MaxMinFields(int variableId, int derivedIndex, int index, int kindMax,
                            int& maxGeneration, int& minGeneration, DataContainXD_c** max,
                            DataContainXD_c** min) {
    // On this return the caller's max and min pointers are left untouched, so a caller must set
    // them beforehand if it wants to tell that there are no fields.
    if (Mesh()->CanVarMaxMinsExist() == 0)
        return;
    heldMax_.reset();
    heldMin_.reset();
    // The frame part of the key is 0 whatever the current frame, so one pair of fields per
    // variable serves the whole data set.
    heldMax_ = std::make_unique<HeldLock>(&maxMinCache_, 0, index, kindMax, kMeshHandleTag);
    heldMin_ = std::make_unique<HeldLock>(&maxMinCache_, 0, index, kindMax + 1, kMeshHandleTag);
    FrameList_c* frames = GetFrameList();
    int current = frames ? frames->GetCurrentIndex() : 0;
    if (current < 0)
        current = 0;
    const int layers = GetNumLayers(-1, current);
    // The fields are sized by the largest point count rather than by that of the current frame: at
    // most 1200 points in 4 layers give 300 nodes per layer. The current frame supplies only the
    // layer count.
    const int nodes = MaxPointCount() / layers;
    TXScheme* scheme = SchemeOf(derivedIndex);
    TXVar_c* variable = scheme->GetVarRec(variableId);
    const int64_t written =
        std::max<int64_t>(static_cast<int64_t>(nodes) * layers,
                          variable != nullptr ? variable->GetMaxSizeofVarPoints() : 0);
    struct Field {
        std::unique_ptr<HeldLock>& held;
        int& readAt;
        int wantMax;
    };
    // The entries hold references, so setting readAt in the loop updates the generation members
    // that the scalar or vector caller passed in. Maximum and minimum are tested separately, and
    // only the one that is gone or out of date is read.
    Field fields[2] = {{heldMax_, maxGeneration, 1}, {heldMin_, minGeneration, 0}};
    for (Field& field : fields) {
        if (field.readAt == generation && field.held->Contents() != nullptr)
            continue;
        DataValues_c* values = FillHandle(
            field.held->Slot(), kMeshHandleTag, MLPurgeFirst,
            new (ML_HERE) DataValues_c(nodes, layers), [&](DataValues_c* read) {
                ClearSchemeErrors(scheme);
                ReadBounded(read->data, read->Count(), written, kNoValue, [&](float* out) {
                    static_cast<txTIN_c*>(scheme)->GetVarMaxMin(variableId, field.wantMax, 0,
                                                                TXLastIndex, 0, 0, 0, 0, out);
                });
                CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
            });
        field.held->Refilled(values);
        field.readAt = generation;
    }
    if (max)
        *max = HeldAs<DataValues_c>(heldMax_);
    if (min)
        *min = HeldAs<DataValues_c>(heldMin_);
}

void TolixTIN::GetScalarMaxMinFields(int scalar, DataContainXD_c** max, DataContainXD_c** min) {
    DataScalar* record = Scalars()[scalar];
    MaxMinFields(record->variableId, record->derivedIndex, scalar, kMaxima, scalarMaxGeneration_,
                 scalarMinGeneration_, max, min);
}

void TolixTIN::ReleaseScalarMaxMinFields(int) {
    heldMax_.reset();
    heldMin_.reset();
}

void TolixTIN::GetVectorMaxMinFields(int vector, DataContainXD_c** max, DataContainXD_c** min) {
    DataVector* record = Vectors()[vector];
    MaxMinFields(record->variableId, record->derivedIndex, vector, kVectorMaxima,
                 vectorMaxGeneration_, vectorMinGeneration_, max, min);
}

void TolixTIN::ReleaseVectorMaxMinFields(int) {
    heldMax_.reset();
    heldMin_.reset();
}

void TolixTIN::GetScalarGlobalMaxMin(int scalar, float& max, float& min) {
    DataScalar* record = Scalars()[scalar];
    SchemeOf(record->derivedIndex)->GetGlobalMaxMin(record->variableId, &max, &min);
}

void TolixTIN::GetVectorGlobalMaxMin(int vector, float& max, float& min) {
    DataVector* record = Vectors()[vector];
    SchemeOf(record->derivedIndex)->GetGlobalMaxMin(record->variableId, &max, &min);
}

// ---- Topology --------------------------------------------------------------------------------

TINTriangle* TolixTIN::GetTriangles(int, int frame, int& count) {
    const FrameId id = CacheFrameId(this, FramesVary(), frame);
    heldTriangles_.reset();
    heldTriangles_ = std::make_unique<HeldLock>(&triangleCache_, id, -2, -2, kMeshHandleTag);
    EnsureDims(frame);
    // The count covers all layers and is set on a cache hit too. It comes from EnsureDims, not
    // from the cached array.
    count = trianglesPerLayer_ * layers_;
    TINTriangles_c* triangles = HeldAs<TINTriangles_c>(heldTriangles_);
    if (triangles == nullptr) {
        txTIN_c* mesh = Mesh();
        const int32_t T = trianglesPerLayer_, L = layers_, N = nodesPerLayer_;
        triangles = FillHandle(heldTriangles_->Slot(), kMeshHandleTag, MLPurgeFirst,
                               new (ML_HERE) TINTriangles_c(T * L), [&](TINTriangles_c* built) {
                                   // With no triangles the range asked for below would end at T -
                                   // 1 = -1, so the empty table is left as it is.
                                   if (T == 0)
                                       return;
                                   // Starting from -1 means that an id the library does not write
                                   // names no node, rather than passing for node 0.
                                   std::vector<int32_t> ids(static_cast<size_t>(3) * T * L, -1);
                                   ClearSchemeErrors(mesh);
                                   ReadFrameFor(mesh, frame, FramesVary());
                                   mesh->GetTINNodeIDs(0, T - 1, 0, L - 1, ids.data());
                                   CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), mesh);
                                   // The ids are checked before the table is built from them.
                                   // CheckSchemeErrors has just found the error list empty, so the
                                   // text given here is the one that reaches the exception.
                                   if (!TINNodeIdsValid(ids.data(), T, L, N))
                                       ThrowSchemeError(
                                           __FILE__, __LINE__, GetNameText(), mesh,
                                           "Triangles name nodes outside the nodes of their layer");
                                   BuildTINTriangles(ids.data(), T, L, N, built->data);
                               });
        heldTriangles_->Refilled(triangles);
    }
    return triangles->data;
}

void TolixTIN::ReleaseTriangles(int, int) {
    heldTriangles_.reset();
}

TINPrism* TolixTIN::GetIsoData(int part, int frame, int& prismCount, TINEdge** edges,
                               int& edgeCount) {
    const FrameId id = CacheFrameId(this, FramesVary(), frame);
    heldPrisms_.reset();
    heldEdges_.reset();
    heldPrisms_ = std::make_unique<HeldLock>(&prismCache_, id, -2, -2, kMeshHandleTag);
    heldEdges_ = std::make_unique<HeldLock>(&edgeCache_, id, -2, -2, kMeshHandleTag);
    EnsureDims(frame);
    prismCount = prismCount_;
    TINPrisms_c* prisms = HeldAs<TINPrisms_c>(heldPrisms_);
    TINEdges_c* edgeArray = HeldAs<TINEdges_c>(heldEdges_);
    // The two arrays are cached apart and either may be gone, but they are rebuilt together: the
    // edges are made from the prisms, and the number of edges is known only from building the
    // prisms.
    if (prisms == nullptr || edgeArray == nullptr) {
        int count = 0;
        const TINTriangle* triangles = GetTriangles(part, frame, count);
        const int32_t T = trianglesPerLayer_, L = layers_;
        edgeCount_ = 0;
        prisms = FillHandle(heldPrisms_->Slot(), kMeshHandleTag, MLPurgeFirst,
                            new (ML_HERE) TINPrisms_c(prismCount_), [&](TINPrisms_c* built) {
                                edgeCount_ =
                                    static_cast<int>(BuildTINPrisms(triangles, T, L, built->data));
                            });
        heldPrisms_->Refilled(prisms);
        // This has to follow the prism fill, because edgeCount_ gives the size of the new array
        // and is set by BuildTINPrisms.
        edgeArray = FillHandle(
            heldEdges_->Slot(), kMeshHandleTag, MLPurgeFirst, new (ML_HERE) TINEdges_c(edgeCount_),
            [&](TINEdges_c* built) { BuildTINEdges(triangles, T, L, prisms->data, built->data); });
        heldEdges_->Refilled(edgeArray);
        ReleaseTriangles(part, frame);
    }
    if (edges)
        *edges = edgeArray->data;
    // Taken from the array and not from edgeCount_, which belongs to the frame built last. With
    // frames 1 and 2 both cached, a return to frame 1 would otherwise report the edges of frame 2.
    edgeCount = edgeArray->count;
    return prisms->data;
}

void TolixTIN::ReleaseIsoData(int, int) {
    heldPrisms_.reset();
    heldEdges_.reset();
}

// ---- Outline ---------------------------------------------------------------------------------

void TolixTIN::DrawCurrentOutline() {
    FrameList_c* frames = GetFrameList();
    if (frames == nullptr)
        return;
    // An index of -1 names no frame to draw, so one is chosen: the last frame in time state 5,
    // otherwise the first. With 12 frames that is frame 11 or frame 0.
    const int current = frames->GetCurrentIndex();
    if (current != -1)
        DrawOutline(current, 0);
    else if (frames->GetTimeState() == 5)
        DrawOutline(frames->GetNumFrames() - 1, 0);
    else
        DrawOutline(0, 0);
}

// The outline has six pieces, each cached by itself: the boundary loop in the first layer, the
// same loop in the last layer, and four lines that join the two. Only missing pieces are rebuilt.
// Mode 2 fills the caches without drawing.
void TolixTIN::DrawOutline(int frame, int mode) {
    const FrameId id = CacheFrameId(this, Mesh()->GetLocConfig() != 0 || meshVaries_, frame);
    std::unique_ptr<HeldLock> pieces[6];
    bool missing = false;
    for (int n = 0; n < 6; ++n) {
        pieces[n] = std::make_unique<HeldLock>(&outlineCaches_[n], id, -2, -2, kMeshHandleTag);
        missing = missing || pieces[n]->Contents() == nullptr;
    }
    if (missing) {
        SigHold hold;
        auto* points = static_cast<DataPoints_c*>(GetCoordinates(-1, frame));
        int count = 0;
        const TINTriangle* triangles = GetTriangles(-1, frame, count);
        // The boundary edges of the first layer, then one loop through them.
        std::vector<std::pair<int32_t, int32_t>> boundary;
        // Only the first layer's triangles are visited, since the last layer's loop uses the same
        // node numbers. A side with -1 across it has no neighbour and so lies on the boundary.
        for (int t = 0; t < trianglesPerLayer_; ++t) {
            const TINTriangle& tri = triangles[t];
            if (tri.across01 == -1)
                boundary.push_back({tri.node0, tri.node1});
            if (tri.across12 == -1)
                boundary.push_back({tri.node1, tri.node2});
            if (tri.across02 == -1)
                boundary.push_back({tri.node0, tri.node2});
        }
        const int E = static_cast<int>(boundary.size());
        std::vector<int32_t> loop;
        if (E > 0) {
            std::vector<bool> used(static_cast<size_t>(E), false);
            used[0] = true;
            loop = {boundary[0].first, boundary[0].second};
            // Each step looks for an unused edge that touches the last node, in either direction.
            // From the edges (0,1), (2,1), (2,0) the loop starts as 0, 1, then gains 2 and 0 and
            // is closed. E edges thus give E + 1 points. The search is quadratic in the number of
            // edges.
            for (int step = 1; step < E; ++step) {
                const int32_t last = loop.back();
                int32_t next = last;
                for (int e = 1; e < E; ++e) {
                    if (used[static_cast<size_t>(e)])
                        continue;
                    if (boundary[static_cast<size_t>(e)].first == last)
                        next = boundary[static_cast<size_t>(e)].second;
                    else if (boundary[static_cast<size_t>(e)].second == last)
                        next = boundary[static_cast<size_t>(e)].first;
                    else
                        continue;
                    used[static_cast<size_t>(e)] = true;
                    break;
                }
                // A boundary of several pieces: the loop holds at its last
                // node where no unused edge goes on.
                loop.push_back(next);
            }
        }
        const int loopPoints = static_cast<int>(loop.size());
        const int top = layers_ - 1;
        // Spaces the four joining lines along the loop. With 12 edges there are 13 points and g is
        // 3, so pieces 2 to 5 stand at loop points 0, 3, 6 and 9.
        const int g = (E + 1) / 4;
        for (int n = 0; n < 6; ++n) {
            if (pieces[n]->Contents() != nullptr)
                continue;
            const int size = n < 2 ? loopPoints : (loopPoints > 0 ? 2 : 0);
            DataPoints_c* piece =
                FillHandle(pieces[n]->Slot(), kMeshHandleTag, kOutlinePriority,
                           new (ML_HERE) DataPoints_c(size, 1), [&](DataPoints_c* built) {
                               if (n < 2) {
                                   for (int m = 0; m < loopPoints; ++m)
                                       built->data[m] =
                                           points->At(loop[static_cast<size_t>(m)], n ? top : 0);
                               } else if (size > 0) {
                                   const int q = std::min((n - 2) * g, loopPoints - 1);
                                   built->data[0] = points->At(loop[static_cast<size_t>(q)], 0);
                                   built->data[1] = points->At(loop[static_cast<size_t>(q)], top);
                               }
                           });
            pieces[n]->Refilled(piece);
        }
        // The pieces hold copies of the points, so the source arrays can go now, but not earlier:
        // each fill above reads them.
        ReleaseTriangles(-1, frame);
        ReleaseCoordinates(-1, frame);
    }
    if (mode != 2) {
        SGLSetColor(ViewSettings::Current().foreground);
        for (auto& held : pieces) {
            auto* piece = HeldAs<DataPoints_c>(held);
            // A mesh without boundary edges gives pieces of size 0, which have to be skipped
            // before data[0] is read.
            if (piece == nullptr || piece->Count() == 0)
                continue;
            SGLBeginLine(piece->data[0].x, piece->data[0].y, piece->data[0].z);
            for (int64_t m = 1; m < piece->Count(); ++m)
                SGLVertex(piece->data[m].x, piece->data[m].y, piece->data[m].z);
            SGLEndLine();
        }
    }
}
