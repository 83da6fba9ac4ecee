#pragma once

#include "picture/geometry.h"
#include "server/enclosure.h"
#include "server/tetra_geometry.h"

#include <cstdint>
#include <vector>

// Interpolation at arbitrary points. An interpolator turns a list of query
// points into location records: for every point the four source points that
// enclose it and their weights. Values come later, for any variable and
// frame, as weighted sums over the records (interpolated_values.h). The
// records depend on the geometry only: they are computed on first use and
// kept in a purgeable memory handle, and computed again after a purge.
//
//   InterpolateGrid_c  structured grids whose nodes carry their coordinates:
//                      a walk from cell to cell, each cell split into five
//                      tetrahedra.
//   InterpolateTIN_c   layered triangulated meshes: a walk over the
//                      triangles, the layer that holds the height, and one of
//                      three tetrahedra of the prism between two layers.
//
// Main thread only; the computation runs inside interrupt holds released
// every 100 points (grid) or 20 points (mesh), where a waiting command may
// abandon it. An abandoned computation leaves nothing behind: the next use
// computes every record again.

class DataContainXD_c;
class TINGrid;
struct DataPoint;
struct TINTriangle;

// The base of the two kinds: the points, the records and their handle.
class Interpolate_c {
public:
    virtual ~Interpolate_c();
    Interpolate_c(const Interpolate_c&) = delete;
    Interpolate_c& operator=(const Interpolate_c&) = delete;

    // Nonzero when the interpolator has what it needs to compute.
    virtual int IsInitialized();
    // Makes the records available (computing them when the handle holds
    // none) and keeps them locked until UnlockLocations.
    virtual void LockLocations();
    virtual void UnlockLocations();
    // Releases the records' handle.
    virtual void FreeLocations();
    // Fills the count records.
    virtual void CalcLocations() = 0;
    // A copy of record index; the unset record for an index out of range.
    virtual Enclosure_t GetEnclosure(int index);

    // 1 when IsInitialized; else writes "Attempt to use an uninitialized
    // 'Interpolate_c' class.\n" to the standard error stream and returns 0.
    int CheckInitialized();

    int Count() const { return count; }
    // The records, valid while locked.
    const Enclosure_t* Locations() const { return locations; }
    const float* Points() const { return points; }
    unsigned Handle() const { return handle; }

protected:
    Interpolate_c();

    // The query points x, y, z, referenced: they must outlive the
    // interpolator.
    const float* points = nullptr;
    int count = 0;
    Enclosure_t* locations = nullptr;
    unsigned handle = 0;
    // Two opposite corners of the data's box; points outside it get no
    // record. Unset (NaN) after construction.
    DVec3 boxMin;
    DVec3 boxMax;
};

// A grid cell by the indices of its lowest corner; (-1, 0, 0) for none.
struct GridCell_t {
    int i;
    int j;
    int k;
};

// Interpolation in a structured grid given by its node coordinates: a
// DataContain3D_c of DataPoint in ordering 3, 4 or 5 (5, the layered form,
// gives flat cells: use the mesh kind for layered data).
class InterpolateGrid_c : public Interpolate_c {
public:
    // grid: the coordinate container, not owned; it must stay valid (locked)
    // while records are computed.
    InterpolateGrid_c(DVec3 boxMin, DVec3 boxMax, DataContainXD_c* grid, const float* points,
                      int count);

    int IsInitialized() override;
    void CalcLocations() override;

    // The cell that holds P, walking from the given cell; (-1, 0, 0) for
    // none. A point that the walk settles inside a tetrahedron on the way
    // raises ExcInterpolatePts with its finished record. ExcNotAPlane for a
    // degenerate cell face.
    GridCell_t FindCell(GridCell_t cell, const DVec3& P, int arrivedBy = 0);
    // The record of P in the given cell: the unset record with P's
    // coordinates for a negative cell index.
    Enclosure_t CellWeights(GridCell_t cell, const DVec3& P);
    // The tetrahedron of four corners of a cell, given by three offsets (0 or
    // 1 along i, j, k) per corner, and the tests and weights in it.
    Tetra_t CornerTetra(GridCell_t cell, const int* offsets);
    int InCornerTetra(const DVec3& P, GridCell_t cell, const int* offsets);
    void CornerTetraWeights(Enclosure_t& record, GridCell_t cell, const DVec3& P,
                            const int* offsets);

    int nx = 0;
    int ny = 0;
    int nz = 0;
    int nodeCount = 0;

private:
    // The result of one walk: a cell, or a record finished on the way.
    struct SearchResult {
        GridCell_t cell;
        int settled;
        Enclosure_t record;
        // The cell where the walk ended, found or not.
        GridCell_t last;
    };
    // The record of P in the cells around a cell (the 3 x 3 x 3 block) or in
    // the slivers between the two cuts of their warped faces; the unset
    // record when none holds P.
    Enclosure_t NearbyRecord(GridCell_t around, const DVec3& P);
    SearchResult SearchCell(GridCell_t cell, const DVec3& P, int arrivedBy);
    // One cell's decision: 0 P is in the cell, 1 no cell, 2 settled (record
    // filled), 3 step in direction *step (1..6 as the arrival codes).
    int TestCell(GridCell_t cell, const DVec3& P, int arrivedBy, Enclosure_t& record, int& step);
    // Records of one point from its hint, with the no-cell and hint rules of
    // the pass; returns the record.
    Enclosure_t LocatePoint(const DVec3& P, GridCell_t& hint, GridCell_t resetHint);
    int CellValid(GridCell_t cell) const;
    int NodeIndex(int i, int j, int k) const;
    DVec3 Corner(GridCell_t cell, int di, int dj, int dk) const;

    DataContainXD_c* grid = nullptr;
    const DataPoint* nodes = nullptr;
    int ordering = 0;
    // Cells a walk has passed through (element index of the lowest corner).
    std::vector<int> visited;
};

// Interpolation in a layered triangulated mesh.
class InterpolateTIN_c : public Interpolate_c {
public:
    // dataSet: the mesh, not owned.
    InterpolateTIN_c(DVec3 boxMin, DVec3 boxMax, TINGrid* dataSet, const float* points, int count);

    int IsInitialized() override;
    void CalcLocations() override;

    // The record of one point, starting the triangle walk at hint, which
    // becomes the triangle found. Acquires and releases the current frame's
    // node coordinates and triangles.
    Enclosure_t Locate(float x, float y, float z, int& hint);

    // The steps of Locate, for use between AcquireMesh and ReleaseMesh.
    // AcquireMesh returns 1 when both the triangles and the nodes are there.
    int AcquireMesh();
    void ReleaseMesh();
    // The triangle of the lowest layer under (x, y), from hint: -1 outside
    // the mesh. hint becomes the triangle found.
    int FindTriangle(const float* Q, int& hint);
    // The edge by which the way from the triangle's centroid to Q leaves it:
    // 2 node0-node1, 3 node1-node2, 4 node0-node2, 0 none.
    int StepTriangle(int triangle, const float* Q);
    // 1 when Q lies in the triangle (x and y).
    int InTriangle(int triangle, const float* Q);
    // The height of the surface of the triangle's layer at Q's x and y; NaN
    // when Q lies on the line of an edge through the opposite corner's
    // direction.
    double SurfaceHeight(const float* Q, int triangle);
    // The first layer from the bottom whose surface and the next one enclose
    // Q's z in triangle column t; -1 for none.
    int FindLayer(int t, const float* Q);
    // The record of Q in the prism of column t between layers L and L + 1.
    Enclosure_t PrismWeights(int L, int t, const float* Q);

    int LayerCount() const { return layers; }
    int TrianglesPerLayer() const { return trianglesPerLayer; }

private:
    // The three nodes of a triangle of the held table; 0 when the triangle or
    // one of its nodes lies outside what is held.
    int TriangleNodes(int triangle, const DataPoint** corner) const;
    // StepTriangle passing over the edges to the listed triangles.
    int StepAvoiding(int triangle, const float* Q, const std::vector<int>* avoid);

    // Handed out for points outside the box.
    Enclosure_t outside;
    const DataPoint* nodes = nullptr;
    int nodeCount = 0;
    // Triangles a walk has passed through.
    std::vector<int> visitedTriangles;
    const TINTriangle* triangles = nullptr;
    int triangleCount = 0;
    int trianglesPerLayer = 0;
    int layers = 0;
    int frame = -1;
    TINGrid* dataSet = nullptr;
};

// How far the weights of a found record sum from 1: rounding for a point
// inside its tetrahedron, more for one just outside it. 1 for NaN weights.
double WeightExcess(const Enclosure_t& record);
// The excess up to which a point counts as inside.
inline constexpr double kSnugExcess = 1e-5;

// Where the line through A and B meets the line through C and D, in x and y
// (each point at least two floats): 0 with X filled; 1 when neither slope is
// a valid number; 2 for parallel lines.
int IntersectLines2D(const float* A, const float* B, const float* C, const float* D, float* X);
// The distance of p and q in x and y.
double Dist2D(const float* p, const float* q);
