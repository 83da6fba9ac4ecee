#pragma once

#include "server/array_cache.h"
#include "server/data_grid.h"
#include "server/tolix_adapter.h"

// The server's view of one gridded scheme of a loaded Tolix data file. Every
// array it hands out (grid point locations in cube coordinates, a scalar's
// values, max/min fields) is a container in a purgeable memory handle, found
// again through a cache keyed by frame id, so a frame is read from the file
// once and again only after a purge or after a running model rewrote it.
// A container handed out stays valid through the current pass; the caller
// pairs every Get with its release. Main thread only.
class TolixGrid : public DataGridded, public TolixAdapter_c {
public:
    // Announces the data set (back-message 9), loads its variables, frames
    // and coordinate system.
    TolixGrid(const char* name, DataFile* file, Dataclass* dataClass, TXScheme* scheme,
              int32_t indexInFile);
    ~TolixGrid() override;

    int LocationsVary() override { return locationsVary_; }
    double GetVarUpdateTime(int scalar) override;
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override;
    int IsModelRunning() override;
    void SyncFrames() override;
    void ForgetCachedArrays() override;

    int GetPointIndex(int frame, int i, int j, int k) override;
    float CellSize(int frame) override;
    int GetNX(int frame) override;
    int GetNY(int frame) override;
    int GetNZ(int frame) override;
    void SplitPointIndex(int index, int frame, int& i, int& j, int& k) override;
    int GetMaxMinPointIndex(int i, int j, int k) override;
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

    // The update time of a vector's variable at the current frame.
    double GetVectorUpdateTime(int vector);
    // The data library's answer of the global extremes (-1 on failure).
    int GlobalMaxMin(int variableId, int derivedIndex, float& max, float& min);

private:
    // Point counts of the frame (frame 0 when the locations do not vary).
    void EnsureDims(int frame);
    void EnsureMaxMinDims();
    void MaxMinFields(int variableId, int derivedIndex, int index, int kindMax, double stamp,
                      DataContainXD_c** max, DataContainXD_c** min);
    // Makes the values just read at the frame's missing points (their location missing or
    // past the coordinate limit) missing, so that no cell reaches for them.
    void MissWhereUnplaced(DataContainXD_c* values, int frame);

    int mmNX_ = 0, mmNY_ = 0, mmNZ_ = 0;
    int mmDimsGeneration_ = -2;
    int nx_ = 0, ny_ = 0, nz_ = 0;
    int dimsFrame_ = -2;
    float cellSize_ = 0.0f;
    int cellSizeFrame_ = -2;
    ArrayCache_c coordCache_{ArrayCacheBuckets};
    ArrayCache_c scalarCache_{ArrayCacheBuckets};
    ArrayCache_c maxMinCache_{ArrayCacheBuckets};
    int locationsVary_ = 0;
};
