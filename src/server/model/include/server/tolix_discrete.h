#pragma once

#include "server/array_cache.h"
#include "server/data_discrete.h"
#include "server/tolix_adapter.h"

class TXDiscrete;

// The server's data set for one discrete or particle scheme of a loaded Tolix
// data file: point locations (cube coordinates), point counts, scalar values,
// per-point max/min fields, lines and tags of a frame, read through the data
// library into memory handles found again by frame id. Items that do not
// vary in time are read once, from frame 0. Every Get is paired with its
// release; between the two the array stays in memory. Lines and tags that
// name points outside their frame are left out. Main thread only.
class TolixDiscrete : public DataDiscrete, public TolixAdapter_c {
public:
    // Announces the data set (back-message 9, DataSetOfPoints), loads its variables,
    // frames and coordinate system, and notes its lines and tags.
    TolixDiscrete(const char* name, DataFile* file, Dataclass* dataClass, TXDiscrete* scheme,
                  int32_t indexInFile);
    ~TolixDiscrete() override;

    double GetVarUpdateTime(int scalar) override;
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override;
    int IsModelRunning() override;
    void SyncFrames() override;
    void ForgetCachedArrays() override;
    DataTagRecord* GetTagData(int frame) override;
    void ReleaseTagData(int frame) override;
    DataLineRecord* GetLineData(int frame) override;
    void ReleaseLineData(int frame) override;

    float* GetLocations(int selector, int frame, int& count) override;
    void ReleaseLocations(int selector, int frame) override;
    // The points of the frame (frame 0 when the locations do not vary); -1
    // when the library cannot tell.
    int GetNumPoints(int selector, int frame) override;
    float* GetScalarData(int scalar, int frame) override;
    void ReleaseScalarData(int scalar, int frame) override;
    void GetScalarMaxMinFields(int scalar, int& count, float** maximum, float** minimum) override;
    void ReleaseScalarMaxMinFields(int scalar) override;
    void GetVectorMaxMinFields(int vector, int& count, float** maximum, float** minimum) override;
    void ReleaseVectorMaxMinFields(int vector) override;
    int GetMaxPoints(int = 0) override;

private:
    TXDiscrete* Points() const;
    void MaxMinFields(int variableId, int derivedIndex, int index, int kindMax, int& maxStamp,
                      int& minStamp, bool checkTime, double stamp, int& count, float** maximum,
                      float** minimum);
    // The point count of a frame for checking lines and tags against.
    int PointsOfFrame(int frame);

    int scalarMaxStamp_ = 0, scalarMinStamp_ = 0;
    int vectorMaxStamp_ = 0, vectorMinStamp_ = 0;
    ArrayCache_c locations_{ArrayCacheBuckets};
    ArrayCache_c scalarValues_{ArrayCacheBuckets};
    ArrayCache_c maxMinFields_{ArrayCacheBuckets};
    ArrayCache_c tags_{ArrayCacheBuckets};
    ArrayCache_c lines_{ArrayCacheBuckets};
};
