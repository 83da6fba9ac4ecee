#pragma once

// The slice kinds: flat data sets shown whole (Slice2D_c, SliceTIN2D_c),
// planes through structured grids between two index planes (SliceIndex_c,
// SliceCoord_c), surfaces between two layers of a layered mesh
// (SliceTINLayer_c, SliceTINHeight_c) and freely rotated planes (SliceArb_c).
// The base (server/slice.h) does the rest. Main thread only.

#include "server/slice.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class DataContainXD_c;
class Dataclass;
class GridValueInterp_c;
class TINGrid;
struct DataPoint;
struct TINTriangle;

// ---- Flat data sets ---------------------------------------------------------------------------

// A structured grid with one point along the axis (0 I, 1 J, 2 K): its own
// points and values, plus the cell centres.
class Slice2D_c : public Slice_c {
public:
    Slice2D_c(const SliceRequest_t& request, int32_t dataClassId);
    ~Slice2D_c() override;

    void DrawOutline() override;
    void ReleaseXYZ(int key, int frame) override;
    float* AcquireXYZ(int key, int frame) override;
    void ReleaseValues(int key, int variable) override;
    float* AcquireValues(int key, int variable) override;
    void GetIJKdata(int32_t index, IJKRow_t rows[3]) override;
    void OwnScalarRange(DataGrid* grid, const char* name, float* max, float* min) override;
    int32_t FirstCount(DataGrid* grid) override;
    int32_t SecondCount(DataGrid* grid) override;
    void SaveKindConfig(RecordFile_c& file) override;

protected:
    // Constructs without the standard operators (for the mesh kind).
    Slice2D_c(const SliceRequest_t& request, int32_t dataClassId, int attach);
    // Raises ErrSlice_BadRatio for a key other than DataSetIndex's.
    void CheckKey(int key);
};

// A layered mesh with a single layer: the nodes and triangles of that layer.
class SliceTIN2D_c : public Slice2D_c {
public:
    SliceTIN2D_c(const SliceRequest_t& request, int32_t dataClassId);

    void DrawOutline() override;
    float* AcquireXYZ(int key, int frame) override;
    float* AcquireValues(int key, int variable) override;
    DataEdges_t* AcquireEdges(int frame) override;
    void ReleaseEdges(int frame) override;
    int32_t PointCount(int32_t dataSetId, int frame) override;
    int32_t AllPointCount(int32_t dataSetId, int frame) override;
    void GetIJKdata(int32_t index, IJKRow_t rows[3]) override;
    int32_t TriangleCount(int32_t dataSetId, int frame) override;
    SliceTriangle_t* AcquireTriangles(int key, int variable) override;

    int32_t MeshTriangleCount(TINGrid* mesh);
    int32_t MeshNodeCount(TINGrid* mesh);
};

Slice_c* CreateSlice2D(const SliceRequest_t& request, int32_t dataClassId);
// The triangles of one layer of a mesh at the current frame position,
// copied into the cache under {geometry frame id, key, kind}. The handle
// stays locked in *holder (one held there before is unlocked first) until
// the next call or the slice's ReleaseTriangles.
SliceTriangle_t* AcquireMeshTriangles(ArrayCache_c* cache, TINGrid* mesh, int key, int kind,
                                      unsigned* holder);
// The node locations and triangles of a mesh at a frame position, held while this lives and given
// back however the work on them ends (also when the triangles cannot be read).
class HeldMeshFrame {
public:
    HeldMeshFrame(TINGrid* mesh, int frame);
    ~HeldMeshFrame();
    HeldMeshFrame(const HeldMeshFrame&) = delete;
    HeldMeshFrame& operator=(const HeldMeshFrame&) = delete;

    // The node locations, or null where the frame has none.
    const DataPoint* Points() const;
    const TINTriangle* Triangles() const { return triangles_; }
    // How many triangles the table holds.
    int32_t Total() const { return total_; }

private:
    TINGrid* mesh_;
    int frame_;
    DataContainXD_c* coordinates_ = nullptr;
    const TINTriangle* triangles_ = nullptr;
    int32_t total_ = 0;
};
// Draws the boundary edges (those without a triangle across) of the first
// count triangles of a table, each end where at(node) puts it.
void DrawBoundaryEdges(const TINTriangle* table, int32_t count,
                       const std::function<SGLPoint3(int32_t node)>& at);
// The edges of the first `count` triangles of a mesh at a frame position,
// every inner edge once and every boundary edge once, kept in the cache under
// {frame id, -2, -2}; locked until ReleaseMeshEdges.
DataEdges_t* AcquireMeshEdges(ArrayCache_c* cache, TINGrid* mesh, int frame, int32_t count);
void ReleaseMeshEdges(ArrayCache_c* cache, TINGrid* mesh, int frame);
// One flat slice for every grid of the class with exactly one flat direction
// and for every mesh of one layer, named "<data set> Slice" (or "... Slice 2",
// "... Slice 3" when taken).
void MakeAutomaticSlices(Dataclass* dataClass);

// ---- Volume slices ----------------------------------------------------------------------------

// The range of a variable over a slice and all frames.
struct SliceRangeRec_t {
    int32_t state = 0; // 1 valid
    float max = 0.0f;
    float min = 0.0f;
    int32_t frameCount = -1;
    double stamp = -1.0;
};

// The base of every slice through three-dimensional data.
class Slice3D_c : public Slice_c {
public:
    ~Slice3D_c() override;

    void ReleaseXYZ(int key, int frame) override;
    void ReleaseValues(int key, int variable) override;
    void SaveKindConfig(RecordFile_c& file) override;
    // The range over the slice and all frames, kept per data set and variable
    // until the frame count or the variable's update time changes; found
    // afresh through RangeOfFields.
    void OwnScalarRange(DataGrid* grid, const char* name, float* max, float* min) override;

protected:
    Slice3D_c(const SliceRequest_t& request, int32_t dataClassId, int attach);
    // Widens max and min by the slice's values in the grid's max/min fields
    // of scalar k (either may be null).
    virtual void RangeOfFields(DataGrid* grid, int k, DataContainXD_c* largest,
                               DataContainXD_c* smallest, float* max, float* min) = 0;

    // Keyed "<data set id> <variable>".
    std::map<std::string, SliceRangeRec_t> ranges_;
};

// A plane between index planes lo and hi of the cut direction, at ratio r.
class Slice3DGrid_c : public Slice3D_c {
public:
    float* AcquireXYZ(int key, int frame) override;
    float* AcquireValues(int key, int variable) override;
    void GetIJKdata(int32_t index, IJKRow_t rows[3]) override;
    int32_t FirstCount(DataGrid* grid) override;
    int32_t SecondCount(DataGrid* grid) override;
    int GetColumn(int32_t scalarId, int32_t pointIndex, float* out, int* count, int max) override;

    // Element of the point at first-axis index a, second-axis index b and
    // cut index p in a container of values or coordinates.
    virtual int ValueIndex(DataContainXD_c* container, int a, int b, int p);
    virtual int CoordIndex(DataContainXD_c* container, int a, int b, int p);
    // The plane's coordinates and values, interpolated between lo and hi.
    virtual void PlaneXYZ(DataContainXD_c* coords, DataGrid* grid, float* out, int hi, int lo,
                          float r);
    virtual void PlaneValues(DataContainXD_c* values, DataGrid* grid, float* out, int hi, int lo,
                             float r);
    // lo, hi and r of the plane position at a frame position (-1: current).
    virtual void PlanePosition(DataGrid* grid, int frame, int spare, int* hi, int* lo,
                               float* r) = 0;
    virtual int ColumnVertical(int32_t scalarId, int32_t e, float* out, int* count, int max);
    virtual int ColumnHorizontal(int32_t scalarId, int32_t e, float* out, int* count, int max);

    float GetPosition() const { return position_; }

protected:
    Slice3DGrid_c(const SliceRequest_t& request, int32_t dataClassId);
    // The point count along the cut direction.
    int32_t CutCount(DataGrid* grid);
    // Without both fields' values, the grid's global range.
    void RangeOfFields(DataGrid* grid, int k, DataContainXD_c* largest, DataContainXD_c* smallest,
                       float* max, float* min) override;

    float position_ = 0.0f;
};

// The plane at a fractional grid index: slider 500 the first index plane,
// -500 the last.
class SliceIndex_c : public Slice3DGrid_c {
public:
    SliceIndex_c(const SliceRequest_t& request, int32_t dataClassId);
    void PlanePosition(DataGrid* grid, int frame, int spare, int* hi, int* lo, float* r) override;

protected:
    // attach 0: the kind attaches the standard operators itself.
    SliceIndex_c(const SliceRequest_t& request, int32_t dataClassId, int attach);
    // (500 - v) * 0.001 * (N - 1) along the cut direction.
    float IndexPosition(int axis, int v);
};

// The plane at a coordinate value, found along the grid's first column.
class SliceCoord_c : public Slice3DGrid_c {
public:
    SliceCoord_c(const SliceRequest_t& request, int32_t dataClassId);
    void PlanePosition(DataGrid* grid, int frame, int spare, int* hi, int* lo, float* r) override;
};

// The cut position of a coordinate slice between the cut direction's end
// coordinates c0 and c1: slider 500 the lower end, -500 the upper; a position
// within 0.9 slider steps beyond an end is that end.
double CoordPosition(double c0, double c1, double slider);
// 1 with the ratio when a <= value <= b or b <= value <= a; else 0, ratio -1.
int BracketValue(double value, double a, double b, double* ratio);
// The first pair of neighbouring levels 0..count-1 (level k at coordinate
// level(k)) that brackets the value, with the ratio between them; one level
// is its own pair. Throws ErrSlice_BadRatio when the value lies outside the
// levels or no pair holds it.
void BracketLevels(double value, int count, const std::function<double(int)>& level, int* hi,
                   int* lo, float* r);

// The slice factory's makers for kinds 2 and 3: a grid gets SliceIndex_c or
// SliceCoord_c, a layered mesh its layer or height surface; null otherwise.
Slice_c* CreateIndexSlice(const SliceRequest_t& request, int32_t dataClassId);
Slice_c* CreateCoordSlice(const SliceRequest_t& request, int32_t dataClassId);

// ---- Layered meshes ---------------------------------------------------------------------------

// The surface at a fractional layer: every node between layers lo and hi.
class SliceTINLayer_c : public SliceIndex_c {
public:
    SliceTINLayer_c(const SliceRequest_t& request, int32_t dataClassId);

    void DrawOutline() override;
    void GetVectorRange(const char* name, float* max, float* min) override;
    float* AcquireXYZ(int key, int frame) override;
    float* AcquireValues(int key, int variable) override;
    DataEdges_t* AcquireEdges(int frame) override;
    void ReleaseEdges(int frame) override;
    int32_t PointCount(int32_t dataSetId, int frame) override;
    void GetIJKdata(int32_t index, IJKRow_t rows[3]) override;
    int32_t AllPointCount(int32_t dataSetId, int frame) override;
    int32_t TriangleCount(int32_t dataSetId, int frame) override;
    SliceTriangle_t* AcquireTriangles(int key, int variable) override;
    int ValueIndex(DataContainXD_c* container, int a, int b, int p) override;
    int CoordIndex(DataContainXD_c* container, int a, int b, int p) override;
    void PlanePosition(DataGrid* grid, int frame, int spare, int* hi, int* lo, float* r) override;

protected:
    SliceTINLayer_c(const SliceRequest_t& request, int32_t dataClassId, int attach);
};

// The surface at a height, located along the column of the mesh's first node.
class SliceTINHeight_c : public SliceTINLayer_c {
public:
    SliceTINHeight_c(const SliceRequest_t& request, int32_t dataClassId);
    void PlanePosition(DataGrid* grid, int frame, int spare, int* hi, int* lo, float* r) override;
};

// ---- Arbitrary planes -------------------------------------------------------------------------

class SliceArb_c : public Slice3D_c {
public:
    // Refuses (ErrSlice_NoData) create data with fewer than two lattice points
    // along either axis.
    SliceArb_c(const SliceRequest_t& request, int32_t dataClassId, const ArbSliceData_t& data);
    ~SliceArb_c() override;

    void DrawOutline() override;
    float* AcquireXYZ(int key, int frame) override;
    float* AcquireValues(int key, int variable) override;
    int32_t FirstCount(DataGrid* grid) override;
    int32_t SecondCount(DataGrid* grid) override;
    int32_t PointIndex(int32_t m, int32_t i, int32_t j) override;
    int IsSpread() override;
    void SaveKindConfig(RecordFile_c& file) override;

    const ArbSliceData_t& CreateData() const { return data_; }
    // The lattice of the create data: nu x nv points, point (i, j) at i + nu * j.
    static void BuildLattice(float* out, const ArbSliceData_t& data);
    // Reads the create-data block (kSlicePlaneBlock); none when a record of a known
    // tag has the wrong type or length, or the block lacks one of them.
    static std::optional<ArbSliceData_t> ReadCreateData(RecordFile_c& file, int a, int b);

protected:
    void RangeOfFields(DataGrid* grid, int k, DataContainXD_c* largest, DataContainXD_c* smallest,
                       float* max, float* min) override;

private:
    void SetupInterpolator();
    // Interpolated values of a field at the lattice points.
    void Interpolate(DataContainXD_c* field, float* out);

    ArbSliceData_t data_;
    int32_t latticeSize_ = 0;
    struct Interpolator;
    std::unique_ptr<Interpolator> interpolator_;
};

Slice_c* CreateArbSlice(const SliceRequest_t& request, int32_t dataClassId,
                        const ArbSliceData_t& data);
