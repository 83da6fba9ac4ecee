#pragma once

#include "server/array_cache.h"
#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/tolix_adapter.h"

#include <memory>

class txTIN_c;

// The server's view of one layered triangulated mesh of a loaded Tolix data
// file. Its grid has the nodes of a layer along i, one point along j and the
// layers along k. It reads as the gridded adapter does, into containers in
// memory handles found again by frame id, but keeps what it hands out locked
// until the caller releases it or asks for the same kind again: one
// coordinate container, one value container, one max/min pair, one triangle
// array and one cell/edge pair at a time. It also builds the mesh topology
// and the outline of the mesh. Main thread only.
class TolixTIN : public TINGrid, public TolixAdapter_c {
public:
    // Announces the data set (back-message 9, DataSetLayersMesh for several
    // layers, DataSetLayerMesh for one), loads its variables, frames and
    // coordinate system, and checks the first frame's counts and triangles: a
    // mesh that names nodes outside its layer is refused.
    TolixTIN(const char* name, DataFile* file, Dataclass* dataClass, txTIN_c* scheme,
             int32_t indexInFile);
    ~TolixTIN() override;

    double GetVarUpdateTime(int scalar) override;
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override;
    int IsModelRunning() override;
    void SyncFrames() override;
    void ForgetCachedArrays() override;

    int GetPointIndex(int frame, int i, int j, int k) override;
    // The mesh's cell size is a constant; the frame's coordinates are read.
    float CellSize(int frame) override;
    int GetNX(int frame) override;
    int GetNY(int) override { return 1; }
    int GetNZ(int frame) override;
    void SplitPointIndex(int index, int frame, int& i, int& j, int& k) override;
    void DrawCurrentOutline() override;
    // The boundary of the first layer at the bottom and the top layer, and
    // four vertical edges between them; mode 2 builds them without drawing.
    void DrawOutline(int frame, int mode) override;
    int GetMaxMinPointIndex(int, int, int) override { return 0; }
    void GetScalarMaxMinFields(int scalar, DataContainXD_c** max, DataContainXD_c** min) override;
    void ReleaseScalarMaxMinFields(int scalar) override;
    void GetScalarGlobalMaxMin(int scalar, float& max, float& min) override;
    void GetVectorMaxMinFields(int vector, DataContainXD_c** max, DataContainXD_c** min) override;
    void ReleaseVectorMaxMinFields(int vector) override;
    void GetVectorGlobalMaxMin(int vector, float& max, float& min) override;
    DataContainXD_c* GetCoordinates(int part, int frame) override;
    void ReleaseCoordinates(int part, int frame) override;
    DataContainXD_c* GetScalarData(int scalar, int frame) override;
    void ReleaseScalarData(int scalar, int frame) override;

    TINTriangle* GetTriangles(int part, int frame, int& count) override;
    void ReleaseTriangles(int part, int frame) override;
    TINPrism* GetIsoData(int part, int frame, int& prismCount, TINEdge** edges,
                         int& edgeCount) override;
    void ReleaseIsoData(int part, int frame) override;
    int GetNodesPerLayer(int part, int frame) override;
    int GetNumNodes(int part, int frame) override;
    int GetNumLayers(int part, int frame) override;
    int GetNumTriangles(int part, int frame) override;
    int GetTrianglesPerLayer(int part, int frame) override;

    // Edges of the latest cell build.
    int GetEdgeCount() const { return edgeCount_; }
    // The largest point count over all frames.
    int MaxPointCount();

    // The cube coordinate of the mesh's cell size.
    static constexpr float kCellSize = 25.0f;

private:
    txTIN_c* Mesh() const;
    // Counts of the frame (frame 0 when neither the locations nor the
    // triangulation vary).
    void EnsureDims(int frame);
    // Whether frames are read as given: the locations or the triangulation
    // vary in time.
    bool FramesVary() const { return locationsVary_ || meshVaries_; }
    // The frame's coordinates, read when not at hand, locked in `held` (which is replaced).
    DataPoints_c* LockCoordinates(int frame, std::unique_ptr<HeldLock>& held);
    void MaxMinFields(int variableId, int derivedIndex, int index, int kindMax, int& maxGeneration,
                      int& minGeneration, DataContainXD_c** max, DataContainXD_c** min);

    int scalarMaxGeneration_ = 0, scalarMinGeneration_ = 0;
    int vectorMaxGeneration_ = 0, vectorMinGeneration_ = 0;
    int layers_ = 0, nodesPerLayer_ = 0, totalNodes_ = 0, trianglesPerLayer_ = 0, prismCount_ = 0;
    int edgeCount_ = 0;
    int locationsVary_ = 0;
    int meshVaries_ = 0;
    int dimsFrame_ = -2;
    ArrayCache_c coordCache_{ArrayCacheBuckets};
    ArrayCache_c scalarCache_{ArrayCacheBuckets};
    ArrayCache_c maxMinCache_{ArrayCacheBuckets};
    ArrayCache_c triangleCache_{ArrayCacheBuckets};
    ArrayCache_c prismCache_{ArrayCacheBuckets};
    ArrayCache_c edgeCache_{ArrayCacheBuckets};
    ArrayCache_c outlineCaches_[6] = {
        ArrayCache_c(ArrayCacheBuckets), ArrayCache_c(ArrayCacheBuckets),
        ArrayCache_c(ArrayCacheBuckets), ArrayCache_c(ArrayCacheBuckets),
        ArrayCache_c(ArrayCacheBuckets), ArrayCache_c(ArrayCacheBuckets)};
    std::unique_ptr<HeldLock> heldCoords_, heldScalar_, heldMax_, heldMin_, heldTriangles_,
        heldPrisms_, heldEdges_;
};
