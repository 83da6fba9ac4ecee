#pragma once

// The isosurface data object (object class 0): the surface on which one
// scalar of a data set equals an iso value at the time line's current frame.
// It keeps its extracted surfaces in purgeable handles, one per frame and
// variable, answers the read-outs of a picked triangle and reads and writes
// its configuration block. Its "Render Isosurface" operator chooses the
// variable and the iso value and draws. GridIsosurface extracts from a
// regular grid, TINIsosurface from a layered triangulated mesh.
// Main thread only.

#include "server/array_cache.h"
#include "server/data_objects.h"
#include "server/interpolated_values.h"
#include "server/isosurface_extract.h"

#include <cstdint>
#include <memory>

class DataFile;
class DataGrid;
class RecordFile_c;
struct CreateObjectCmd;

// Handle tag of the extracted surfaces.
inline constexpr int kIsoHandleTag = 36;

class Isosurface : public DataObject_c {
public:
    // From a message-40 request: name, data class id, data set id. Creates
    // its cache, announces itself (back-messages 19 and 25) and makes its
    // render operator.
    explicit Isosurface(const CreateObjectCmd& request);
    ~Isosurface() override;

    // Back-message 19 {name, 0, id, data set id, -1}, then 25.
    void Announce();

    // The centre of a triangle of the current surface; NaN past the end.
    void GetDataXYZ(int32_t index, float xyz[3]) override;
    void DrawOutline() override {}
    void SaveConfig(RecordFile_c& file, int context) override;
    int DataSetIndex(int32_t) override { return 0; }
    // The variable's range over the whole data set (max first).
    void GetScalarRange(const char* name, float* max, float* min) override;
    float* AcquireXYZ(int, int) override { return nullptr; }
    float* AcquireValues(int, int) override { return nullptr; }
    void ReleaseEdges(int) override {}
    DataEdges_t* AcquireEdges(int) override { return nullptr; }
    int32_t PointCount(int32_t, int) override { return 0; }
    // The variable's value at the centre of a triangle of the current
    // surface, interpolated in the data set; NaN when it cannot be had.
    float GetValueAt(int key, int variable, int32_t index) override;
    // The one-based fractional grid indices (I, J, K) of the centre of a
    // triangle; J is NaN on a layered mesh, all three NaN off the data.
    void GetIJKdata(int32_t index, IJKRow_t rows[3]) override;

    // The current surface for the object's variable and iso value, extracted
    // again when they, the frame or the variable's data changed. The object
    // keeps it locked until the next call or ReleaseIsoData. A surface is
    // complete before it is stored: an interrupted extraction stores nothing.
    virtual IsoData_c* GetIsoData(int* vertexCount, int* triangleCount) = 0;
    // The arrays of the current surface, all null while no variable is
    // chosen; locked until ReleaseIsoData.
    void GetIsoTriangles(IsoTriangle** triangles, float** vertices, float** normals,
                         int* vertexCount, int* triangleCount);
    void ReleaseIsoData();

    // The loader of stored isosurfaces (object class 0).
    static void LoadConfig(RecordFile_c& file, int32_t objectClass, int counter,
                           DataFile* dataFile);

    int32_t variable = -1;
    float isoValue = 0.0f;

protected:
    // The frame position (-1 without frames) and frame id of the data set's
    // current frame.
    static void CurrentFrame(DataGrid* grid, int* position, int* frameId);
    // Stores a finished result in the cache entry's handle (committed, with
    // the priority) and keeps it locked as the current surface.
    IsoData_c* Store(ArrayCacheRef_c& ref, IsoData_c* result, double stamp, int priority);
    // Locks the entry's surface when it still fits (same iso value,
    // variable and update time); null when it must be extracted again.
    IsoData_c* Reuse(ArrayCacheRef_c& ref, double stamp);
    // The interpolator of the triangle's centre, made when there is none for
    // that triangle, point and frame; null for a data set of another kind.
    // Leaves the centre in probePoint_.
    InterpValues_c* Probe(int32_t index, DataGrid* grid, int frame);
    // Deletes the interpolator and gives back the grid it held.
    void DropProbe();

    ArrayCache_c cache_{64};
    unsigned lockedHandle_ = 0;
    IsoData_c* locked_ = nullptr;
    int32_t pickedTriangle_ = -1;
    // The probe of the last picked triangle. The object owns the point the
    // interpolator refers to, and, for a regular grid, holds the grid's
    // coordinates (part 0 of probeFrame_) for as long as the interpolator
    // lives, since the interpolator reads them whenever it computes.
    std::unique_ptr<InterpValues_c> probe_;
    float probePoint_[3] = {0.0f, 0.0f, 0.0f};
    int probeFrame_ = -1;
    bool probeHoldsGrid_ = false;
};

class GridIsosurface : public Isosurface {
public:
    using Isosurface::Isosurface;
    IsoData_c* GetIsoData(int* vertexCount, int* triangleCount) override;
    // Extractions done; for tests.
    int Extractions() const { return extractions_; }

private:
    int extractions_ = 0;
};

class TINIsosurface : public Isosurface {
public:
    using Isosurface::Isosurface;
    IsoData_c* GetIsoData(int* vertexCount, int* triangleCount) override;
    int Extractions() const { return extractions_; }

private:
    int extractions_ = 0;
};

// Command 40's makers of an isosurface on a gridded and on a layered-mesh
// data set.
AnalObject_c* MakeGridIsosurface(const CreateObjectCmd& request);
AnalObject_c* MakeTINIsosurface(const CreateObjectCmd& request);
