#pragma once

// Isosurface extraction: the surface on which one variable of a regular grid
// or of a layered triangulated mesh equals an iso value, as indexed
// triangles over shared vertices with per-vertex normals. The grid kind is a
// marching-cubes walk over the K layers with a sliding window of working
// layers; the mesh kind walks the prism cells between layers with a 64-row
// case table. Both give an IsoData_c, which the isosurface objects keep in
// purgeable memory handles. Called on the main thread; both walks release
// an interrupt hold at fixed checkpoints (every K layer, every 501 prisms).
// The grid walk shares large grids out among helper threads in slabs of
// layers.

#include "server/data_containers.h"
#include "server/memory_handles.h"

#include <cstdint>

// ---- Result ---------------------------------------------------------------------------------

// One triangle of a result: its three vertex indices, then three ints that
// nothing reads (-1 from the grid walk, -2 from the mesh walk).
struct IsoTriangle {
    int32_t vertex[3];
    int32_t unused[3];
};

// One extracted surface.
class IsoData_c : public MLObject_c {
public:
    // Room for the given vertices and triangles (accounted memory; the
    // allocation error of the memory manager when it cannot be had).
    IsoData_c(int32_t vertices, int32_t triangles);
    ~IsoData_c() override;

    // What the surface was built for; the variable -1 and the iso value NaN
    // until the builder sets them.
    float isoValue;
    int32_t variable = -1;
    // 3 floats per vertex; every vertex is shared by the triangles around it.
    float* vertices = nullptr;
    IsoTriangle* triangles = nullptr;
    // 3 floats per vertex, unit length or all zero.
    float* normals = nullptr;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;

private:
    // The accounted block that holds the three arrays.
    void* block_ = nullptr;
};

// ---- Regular grids --------------------------------------------------------------------------

// The surface of the whole grid: the grid's points (ordering 3 or 4) and the
// values with the same counts. Every cell edge that the surface crosses gets
// one vertex (its iso point and the normal interpolated from the gradients
// at its ends); triangles come layer by layer, row by row, cell by cell, each
// cell's as its case-table row lists them, then its patch triangles, and are
// {a, b, c, -1, -1, -1}. A count below 2 along any axis, or values of other
// counts, give an empty surface. ErrDContain_BadOrder for another ordering.
IsoData_c* ISOExtractGrid(DataPoints_c& grid, DataValues_c& values, float iso);

// Threads the grid walk may use: 0 (the default) lets it choose from the
// machine's cores (at most 8) for grids large enough to share out; n > 0
// uses n whatever the grid's size. The result is the same for any count.
void ISOSetThreads(int count);
int ISOThreads();

// ---- Tables ---------------------------------------------------------------------------------

// Corner offsets (di, dj, dk) of a grid cell.
extern const int ISOCornerTable[8][3];
// A cell edge: its two corners, the grid point that owns it (offset) and its
// direction (0 I, 1 J, 2 K).
struct ISOEdge {
    int corner[2];
    int owner[3];
    int direction;
};
extern const ISOEdge ISOEdgeTable[12];
// A cell face: its corners in turn, the neighbouring cell's offset and the
// two patch triangles (edge triples) that close it.
struct ISOFace {
    int corner[4];
    int neighbour[3];
    int patch[2][3];
};
extern const ISOFace ISOFaceTable[6];

// One row of the marching-cubes case table (index: bit c set when corner c
// is above).
struct ISOCase {
    int8_t configuration; // class 0-14
    int8_t complement;    // 1 for rows with five or more corners above
    int8_t triangleCount;
    int8_t faceCount;
    int8_t triangles[4][3];
    uint16_t triangleEdges[4]; // 12-bit mask of each triangle's edges
    int8_t faces[6];           // the ambiguous faces
};
// The 256 rows, built once from the fifteen class representatives.
const ISOCase* ISOCaseTable();

// One row of the prism case table (index: bit n set when node n of L0, L1,
// L2, U0, U1, U2 is below the iso value); triangles as edge slots 0-8
// (L0-L1, L1-L2, L2-L0, U0-U1, U1-U2, U2-U0, L0-U0, L1-U1, L2-U2).
struct ISOPrismCase {
    int triangleCount;
    int triangles[3][3];
};
extern const ISOPrismCase ISOPrismCaseTable[64];
// The two prism nodes (0-2 lower, 3-5 upper) of each edge slot.
extern const int ISOPrismEdgeNodes[9][2];

// ---- Layered meshes -------------------------------------------------------------------------

// The surface of a layered mesh: nodes (ordering 5) and values in node order,
// the triangle records of every layer, the prism cells with their nine edge
// indices, and the edges with their end nodes. Vertices are shared: each
// edge gets at most one; vertex normals average the face normals around them.
// An edge to an invalid value puts its vertex at the valid end.
IsoData_c* ISOExtractTIN(DataPoints_c& nodes, DataValues_c& values, const TINTriangle* triangles,
                         int32_t triangleCount, const TINPrism* prisms, int32_t prismCount,
                         const TINEdge* edges, int32_t edgeCount, float iso);

// The iso point on the edge A-B (values vA, vB). One end invalid (NaN, an
// infinity or a fill value): that end's partner, the valid end. Both on one
// side of the iso value or equal: a debug-log line and (0, 0, 0).
DataPoint CalcEdgePoint(const DataPoint& a, const DataPoint& b, float vA, float vB, float iso);
