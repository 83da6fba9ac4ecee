#pragma once

#include "server/data_set.h"

// Grids are the data sets whose points form a structured block (DataGridded,
// DataSetKind::Gridded) or a layered triangulated mesh (TINGrid,
// DataSetKind::TIN). DataGrid adds to DataSet what slices, isosurfaces,
// contours and the other grid operators read: point counts and indexing, the
// coordinates and values of a frame, the max/min fields, a typical cell size
// and the grid's outline. "frame" is a frame position of the data set's frame
// list. The adapters onto the data library implement what stays open here.
// Main thread only.

class DataContainXD_c;
struct TINTriangle;
struct TINPrism;
struct TINEdge;

class DataGrid : public DataSet {
public:
    DataGrid(DataSetKind kind, const char* name, DataFile* file, Dataclass* dataClass,
             int32_t indexInFile);
    ~DataGrid() override;

    // Grids have no tags and no lines.
    DataTagRecord* GetTagData(int) override { return nullptr; }
    void ReleaseTagData(int) override {}
    DataLineRecord* GetLineData(int) override { return nullptr; }
    void ReleaseLineData(int) override {}

    // Array position of grid point (i, j, k) in the frame's containers.
    virtual int GetPointIndex(int frame, int i, int j, int k) = 0;
    // Typical cell size of the frame.
    virtual float CellSize(int frame) = 0;
    virtual int GetNX(int frame) = 0;
    virtual int GetNY(int frame) = 0;
    virtual int GetNZ(int frame) = 0;
    // The inverse of GetPointIndex.
    virtual void SplitPointIndex(int index, int frame, int& i, int& j, int& k) = 0;
    virtual float GetCellSize(int frame) { return CellSize(frame); }
    // The cell size at the time line's current frame; 0.0 without a frame
    // list.
    virtual float GetCurrentCellSize();
    virtual void DrawCurrentOutline() = 0;
    virtual void DrawOutline(int frame, int mode) = 0;
    // Array position of point (i, j, k) in the max/min fields.
    virtual int GetMaxMinPointIndex(int i, int j, int k) = 0;
    // The two max/min fields of a variable (its extremes at every point over
    // all frames), each paired with its release.
    virtual void GetScalarMaxMinFields(int scalar, DataContainXD_c** first,
                                       DataContainXD_c** second) = 0;
    virtual void ReleaseScalarMaxMinFields(int scalar) = 0;
    virtual void GetScalarGlobalMaxMin(int scalar, float& first, float& second) = 0;
    virtual void GetVectorMaxMinFields(int vector, DataContainXD_c** first,
                                       DataContainXD_c** second) = 0;
    virtual void ReleaseVectorMaxMinFields(int vector) = 0;
    virtual void GetVectorGlobalMaxMin(int vector, float& first, float& second) = 0;
    // The point coordinates (cube coordinates) and a scalar's values of a
    // frame, each valid until the matching release.
    virtual DataContainXD_c* GetCoordinates(int part, int frame) = 0;
    virtual void ReleaseCoordinates(int part, int frame) = 0;
    virtual DataContainXD_c* GetScalarData(int scalar, int frame) = 0;
    virtual void ReleaseScalarData(int scalar, int frame) = 0;

    // Over every grid, gridded or TIN; ErrData_NoGrid for a negative or
    // unknown id.
    static DataGrid* Find(int id);
    // The data set as a grid; ErrData_NoGrid when it is none or no grid.
    static DataGrid* Of(DataSet* dataSet);
    static const ssInfArray<DataGrid*>& All();
};

// A regular block of nx x ny x nz points.
class DataGridded : public DataGrid {
public:
    DataGridded(const char* name, DataFile* file, Dataclass* dataClass, int32_t indexInFile);
    ~DataGridded() override;

    // The gridded adapter supplies the real bounds and global extremes.
    void GetBounds(float&, float&, float&, float&, float&, float&) override {}
    void GetScalarGlobalMaxMin(int, float&, float&) override {}
    void GetVectorGlobalMaxMin(int, float&, float&) override {}
    // The outline of the frame the time line shows (mode 0): outside the data
    // set's frames, of its last frame after them, else of frame 0. Nothing
    // without a frame list.
    void DrawCurrentOutline() override;
    // The twelve edges of the point block of a frame, each a line strip
    // through the grid points along it, in the foreground colour (mode 2
    // draws nothing); a curvilinear grid gets its true, bent outline.
    void DrawOutline(int frame, int mode) override;

    // The grid's mean spacing over the extents given: the mean over the axes
    // of extent / points, with the point counts of the frame the time line
    // shows (frame 0 without a frame list).
    float MeanSpacing(int xmax, int xmin, int ymax, int ymin, int zmax, int zmin);
    // Fetches a scalar's (or a vector's) max/min fields and hands out the
    // first field's point counts and both fields' values; returns the second
    // field's values. The fields stay fetched: the caller releases them.
    float* GetDims(int scalar, int& nx, int& ny, int& nz, float** first, float** second);
    float* GetVectorDims(int vector, int& nx, int& ny, int& nz, float** first, float** second);

    // Over the gridded data sets; ErrData_NoGrid for a negative or unknown id.
    static DataGridded* Find(int id);
    static const ssInfArray<DataGridded*>& All();
};

// A layered triangulated mesh: nodes per layer, 1 and the number of layers as
// its point counts.
class TINGrid : public DataGrid {
public:
    TINGrid(const char* name, DataFile* file, Dataclass* dataClass, int32_t indexInFile);
    ~TINGrid() override;

    void GetScalarGlobalMaxMin(int, float&, float&) override {}
    void GetVectorGlobalMaxMin(int, float&, float&) override {}

    // The triangle records (node ids) of all layers of a frame.
    virtual TINTriangle* GetTriangles(int part, int frame, int& count) = 0;
    virtual void ReleaseTriangles(int part, int frame) = 0;
    // The prism cells between layers with their distinct edges.
    virtual TINPrism* GetIsoData(int part, int frame, int& prismCount, TINEdge** edges,
                                 int& edgeCount) = 0;
    virtual void ReleaseIsoData(int part, int frame) = 0;
    virtual int GetNodesPerLayer(int part, int frame) = 0;
    virtual int GetNumNodes(int part, int frame) = 0;
    virtual int GetNumLayers(int part, int frame) = 0;
    virtual int GetNumTriangles(int part, int frame) = 0;
    virtual int GetTrianglesPerLayer(int part, int frame) = 0;

    // Over the TIN data sets; ErrData_NoTIN for a negative or unknown id.
    static TINGrid* Find(int id);
    static const ssInfArray<TINGrid*>& All();
};
