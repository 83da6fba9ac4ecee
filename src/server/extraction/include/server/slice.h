#pragma once

// Slices: the data objects of class 4 that show the values of one data set on
// a surface. Slice_c is the base of every slice kind: it keeps the slice's
// parameters and its per-frame caches and does all that does not depend on
// how the surface was cut: the triangles of the point lattice (four per cell
// around the cell's centre), the cell centres' coordinates and values, the
// outline, the plane, point read-out, value ranges over all slices and the
// slice's block of configuration files. The kinds supply points, values and
// counts.
//
// Points of a slice form an m x n lattice (m = FirstCount along the first
// axis, n = SecondCount along the second; point (i, j) at i + m * j), followed
// by the (m - 1) * (n - 1) cell centres (cell (i, j) at m * n + i + (m - 1) *
// j). The triangles of cell (i, j) are 4 * (i + (m - 1) * j) to that + 3:
// lower, right, upper and left edge of the cell, each with the centre as its
// third vertex. Kinds that show a triangulated mesh hand out the mesh's own
// points and triangles instead and have no cell centres.
//
// How the plot operators read a slice (key is DataSetIndex(data set id),
// which is 0; variable is the scalar's position in the data set's scalar
// list, DataSet::FindScalarIndex):
//
//   const float* xyz = slice->AcquireXYZ(key, frame);        // 3 floats a point
//   const float* values = slice->AcquireValuesWithCentres(key, variable);
//   const SliceTriangle_t* tris = slice->AcquireTriangles(key, variable);
//   ... AllPointCount / TriangleCount points and triangles ...
//   slice->ReleaseTriangles(key, variable);
//   slice->ReleaseValues(key, variable);
//   slice->ReleaseXYZ(key, frame);
//
// AcquireValues alone gives the lattice points' values, which is all that
// operators drawing at the points need; the cell centres' values after them
// are made when an operator asks for them with AcquireValuesWithCentres.
// Every acquisition is paired with its release; the arrays stay valid while
// locked. Main thread only.

#include "server/array_cache.h"
#include "server/data_objects.h"

#include "link/command_messages.h"
#include "sgl/sgl.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

class DataFile;
class DataContainXD_c;
class DataGrid;
class DataSet;
class RecordFile_c;

// The payload of command 40 with object class 4 is a slice request.
using SliceRequest_t = CreateObjectCmd;

// The slice parameters: the request's 48 bytes from its axis on. A slice
// keeps its own copy.
struct SliceParams_t {
    int32_t axis = 0; // a SlicePlane: across x or I, y or J, z or K, or the arbitrary slice
    int32_t sliceKind = 0;
    double position = 0.0; // slider position 500 .. -500, or a value
    int32_t resetPlane = 0;
    int32_t latticeX = 0;
    int32_t latticeY = 0;
    int32_t unused = 0;
    double angle1 = 0.0; // radians
    double angle2 = 0.0;

    static SliceParams_t From(const SliceRequest& request);
    void To(SliceRequest& request) const;
};

// A triangle of a slice: vertex A, B, C, then the triangle across A-B, across
// C-A and across B-C (-1 where the edge lies on the outside).
using SliceTriangle_t = SGLTriangle;
static_assert(sizeof(SliceTriangle_t) == 24);

// The plane of an arbitrary slice: a row-major 4 x 4 matrix, a translation,
// a scale and the lattice counts (96 bytes, as carried in requests and files).
struct ArbSliceData_t {
    float matrix[16] = {};
    float translation[3] = {};
    float scale[3] = {};
    int32_t nu = 0;
    int32_t nv = 0;
};
static_assert(sizeof(ArbSliceData_t) == 96);

// The outline of a slice: a closed line through the lattice's border that
// starts and ends at point 0, and its extremes in x and y.
struct SliceOutline_t {
    int32_t count = 0;
    float xmax = std::numeric_limits<float>::lowest();
    float xmin = std::numeric_limits<float>::max();
    float ymax = std::numeric_limits<float>::lowest();
    float ymin = std::numeric_limits<float>::max();
    // count points follow the record in the same block.
    SGLPoint3* Points() { return reinterpret_cast<SGLPoint3*>(this + 1); }
};

// Memory tag of the slices' handles.
inline constexpr int kSliceMemoryTag = 10;
// The contents of a slice cache entry, locked; null when it holds none
// (never filled or purged). Given a stamp, also null when the contents were
// made from data of another stamp; the handle then stays locked for the
// rebuild that refills it.
void* LockSliceEntry(ArrayCacheRef_c& ref);
void* LockSliceEntry(ArrayCacheRef_c& ref, double stamp);
// Makes the block of a slice cache entry, `width` floats for each of `count`
// points (at least one point), fills it and commits it with the data stamp
// when one is given; a waiting command cannot cut this short.
float* FillSliceEntry(ArrayCacheRef_c& ref, int64_t count, int width,
                      const std::function<void(float*)>& fill, const double* stamp = nullptr);
// Unlocks the handle of the cache entry of that key, when it has one.
void UnlockSliceEntry(ArrayCache_c* cache, int frame, int index, int kind);
// Fills a row of the point inspection table (units "N/A").
void SetIJKRow(IJKRow_t& row, float value, const char* name, const char* description);

class Slice_c : public DataObject_c {
public:
    // Registers the object under the request's name and data set, copies the
    // slice parameters, makes the caches and joins the global slice list.
    Slice_c(const SliceRequest_t& request, int32_t dataClassId);
    ~Slice_c() override;

    // ---- What every data object answers.
    // Lattice points, then the centroids of the triangles; three NaN beyond.
    void GetDataXYZ(int32_t index, float xyz[3]) override;
    // The closed border line in reference colour 6.
    void DrawOutline() override;
    void SaveConfig(RecordFile_c& file, int context) override;
    int DataSetIndex(int32_t dataSetId) override;
    // Over all slices showing a scalar of the name (only this one when the
    // scaling switch is 1); ErrSlice_NoMaxMin when none knows it.
    void GetScalarRange(const char* name, float* max, float* min) override;
    // The length range of a vector from its components' ranges; min is 0.
    void GetVectorRange(const char* name, float* max, float* min) override;
    void ReleaseEdges(int frame) override;
    DataEdges_t* AcquireEdges(int frame) override;
    // m * n.
    int32_t PointCount(int32_t dataSetId, int frame) override;
    // Lattice points, then the mean of a triangle's corners; NaN beyond.
    float GetValueAt(int key, int variable, int32_t index) override;
    // The values of AcquireValues with those of the cell centres after the
    // lattice points', made on the first ask; released by ReleaseValues.
    float* AcquireValuesWithCentres(int key, int variable);

    // ---- The slice's own operations.
    // The range of a variable over this slice alone; nothing here.
    virtual void OwnScalarRange(DataGrid* grid, const char* name, float* max, float* min);
    // The lattice counts m and n; 0 here.
    virtual int32_t FirstCount(DataGrid* grid);
    virtual int32_t SecondCount(DataGrid* grid);
    // m * n.
    virtual int32_t GridPointCount(DataGrid* grid);
    // m * n + (m - 1) * (n - 1): lattice points and cell centres.
    virtual int32_t AllPointCount(int32_t dataSetId, int frame);
    // 4 * (m - 1) * (n - 1).
    virtual int32_t TriangleCount(int32_t dataSetId, int frame);
    virtual int32_t GetAxis();
    // The plane {a, b, c, d} of a x + b y + c z = d through the slice,
    // computed once.
    virtual const float* GetPlane();
    // i + m * j.
    virtual int32_t PointIndex(int32_t m, int32_t i, int32_t j);
    virtual int32_t PointIJ(DataGrid* grid, int32_t index, int32_t* i, int32_t* j);
    // The fractional (i, j) lattice position of element `index`: a point
    // (below `points`) or the centre of a triangle after the points.
    void LatticePosition(DataGrid* grid, int32_t index, int32_t points, float* a, float* b);
    // i = index mod m, j = index / m; returns j.
    virtual int32_t SplitIndex(int32_t m, int32_t index, int32_t* i, int32_t* j);
    // 1 for a slice whose points spread over a rotated plane.
    virtual int IsSpread();
    // The outline's extremes.
    virtual void OutlineRange(float* xmax, float* xmin, float* ymax, float* ymin);
    virtual void ReleaseTriangles(int key, int variable);
    virtual SliceTriangle_t* AcquireTriangles(int key, int variable);
    // The kind's own records of the configuration block.
    virtual void SaveKindConfig(RecordFile_c& file) = 0;
    // The values of a scalar along the vertical column through a point:
    // nonzero with *count values (at most max); 0 here (no column).
    virtual int GetColumn(int32_t scalarId, int32_t pointIndex, float* out, int* count, int max);
    virtual int32_t GetSliceKind();

    // Announces the slice (back-messages 19 and 25) and gives it the standard
    // operators, switched off: arrows, coloured fields, coloured lines,
    // connections, shapes, streamlines, project geometry, reference lines,
    // contours. The kinds call it once their object is complete.
    void AttachStandardOperators();
    // Back-message 19 {name, 4, id, data set id, -1}, then 25.
    void Announce();

    // The slice's grid (DataGrid::Find of its data set id).
    DataGrid* Grid();
    const SliceParams_t& Params() const { return params_; }

    // Configuration loader of object class 4 (one object block).
    static void LoadConfig(RecordFile_c& file, int32_t objectClass, int counter,
                           DataFile* dataFile);

protected:
    // Writes the (m - 1) * (n - 1) cell centres after the m * n lattice
    // points (the mean of the four corners).
    void FillCellCentreXYZ(float* xyz);
    // The same for values: a saddle averages all four corners, otherwise the
    // diagonal pair that differs less; three valid corners give their mean,
    // fewer NaN.
    void FillCellCentreValues(float* values);
    // Makes a value entry of `count` points (lattice points, then cell
    // centres) from the lattice values that `fill` writes, committed with
    // the data stamp. The block keeps one more float, which tells whether
    // the cell centres' values are made yet.
    float* FillValueEntry(ArrayCacheRef_c& ref, int64_t count,
                          const std::function<void(float*)>& fill, double stamp);
    // The values of scalar `variable` in the value cache under {current frame
    // id, key, variable}: the cached entry while the variable was not
    // rewritten since, else the entry `make` fills for the current frame
    // position, given the variable's update time. ErrSlice_NoData for a
    // scalar position the grid does not have.
    float*
    CachedValues(DataGrid* grid, int key, int variable,
                 const std::function<float*(ArrayCacheRef_c& ref, int frame, double stamp)>& make);
    // The lattice counts of the slice's own grid.
    int32_t LatticeM();
    int32_t LatticeN();

    SliceParams_t params_;
    float plane_[4];
    std::unique_ptr<ArrayCache_c> outlineCache_;
    std::unique_ptr<ArrayCache_c> coordCache_;
    std::unique_ptr<ArrayCache_c> valueCache_;
    std::unique_ptr<ArrayCache_c> triangleCache_;
    std::unique_ptr<ArrayCache_c> edgeCache_;
    // The triangle list handed out last (its handle stays locked until
    // ReleaseTriangles or the next AcquireTriangles).
    unsigned triangleHolder_ = 0;

private:
    // Finds or builds the outline; the handle is locked on return.
    SliceOutline_t* LockOutline(unsigned* number);
};

// The global slice list, in creation order.
int SliceCount();
Slice_c* SliceAt(int index);

// The slice factory, by the request's slice kind: 1 flat, 2 index, 3
// coordinate, 4 arbitrary (which needs create data: without it
// ErrSlice_NoData). Null for any other kind.
Slice_c* CreateSliceFromRequest(const SliceRequest_t& request, int32_t dataClassId,
                                const ArbSliceData_t* createData);

// ---- Frames of a data set, as the slices key their caches ---------------------------------------

// The position of the current time among the data set's frames; -1 without a
// frame list or outside its frames.
int SliceFrameIndex(DataSet* dataSet);
// The id of the data set's frame at the current time; 0 without a frame list,
// -1 outside its frames.
int SliceFrameId(DataSet* dataSet);
// Runs `use` on the grid's data of a scalar at a frame position, then gives
// the data back, also when `use` throws.
void WithScalarData(DataGrid* grid, int variable, int frame,
                    const std::function<void(DataContainXD_c* values)>& use);
// The same with the grid's coordinates.
void WithCoordinates(DataGrid* grid, int frame,
                     const std::function<void(DataContainXD_c* coords)>& use);
// The frame position at which the slices ask a grid for its counts: the
// current one (the first while the time lies outside the data set's frames),
// or -1 (as loaded) without a frame list.
int SliceCountFrame(DataSet* dataSet);
// The frame id of geometry: 0 when the data set's points do not move, else
// SliceFrameId.
int SliceGeometryFrameId(DataSet* dataSet);

// Puts the slices' parts in place: the automatic slices of newly loaded data
// and the slice answers of the tools. Running it again changes nothing.
void InstallSlices();
