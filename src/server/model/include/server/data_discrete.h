#pragma once

#include "server/data_set.h"

// Discrete data sets hold values at scattered points (stations, floats,
// releases) whose number and places may change from frame to frame,
// optionally joined by lines and labelled by tags. "frame" is a frame
// position of the data set's frame list; "selector" is passed through to
// GetNumPoints. Every Get is paired with its release by the caller. The
// discrete adapter implements the open operations. Main thread only.

class Dataclass;

class DataDiscrete : public DataSet {
public:
    DataDiscrete(const char* name, DataFile* file, Dataclass* dataClass, int32_t indexInFile);
    ~DataDiscrete() override;

    // Point locations of a frame, three floats a point; count receives the
    // number of points.
    virtual float* GetLocations(int selector, int frame, int& count) = 0;
    virtual void ReleaseLocations(int selector, int frame) = 0;
    virtual int GetNumPoints(int selector, int frame) = 0;
    virtual float* GetScalarData(int scalar, int frame) = 0;
    virtual void ReleaseScalarData(int scalar, int frame) = 0;
    // The per-point maximum and minimum of a scalar or a vector over all
    // frames.
    virtual void GetScalarMaxMinFields(int scalar, int& count, float** maximum,
                                       float** minimum) = 0;
    virtual void ReleaseScalarMaxMinFields(int scalar) = 0;
    virtual void GetVectorMaxMinFields(int vector, int& count, float** maximum,
                                       float** minimum) = 0;
    virtual void ReleaseVectorMaxMinFields(int vector) = 0;
    // The largest number of points in any frame.
    virtual int GetMaxPoints(int) = 0;
    // Makes the data set's set-of-points object (particles 1 for particle
    // data); null when the data objects are not part of the server.
    virtual AnalObject_c* CreatePointSet(Dataclass* dataClass, int particles);

    // Over the discrete data sets; ErrData_NoDiscrete for a negative or
    // unknown id.
    static DataDiscrete* Find(int id);
    static const ssInfArray<DataDiscrete*>& All();
};

// The particle variant. Nothing in the server makes one: the particle data
// of a Tolix file is served as discrete data.
class DataParticle : public DataSet {
public:
    DataParticle(const char* name, DataFile* file, Dataclass* dataClass, int32_t indexInFile);
    ~DataParticle() override;

    virtual float* GetLocations(int, int) = 0;
    virtual void ReleaseLocations(int) = 0;
    virtual int32_t* GetSubstances(int frame) = 0;
    virtual void ReleaseSubstances(int frame) = 0;
    virtual int GetNumPoints(int frame) = 0;

    // Over the particle data sets; ErrData_NoParticle for any id that none
    // has.
    static DataParticle* Find(int id);
    // The data set as a particle data set; ErrData_NoParticle when it is
    // none or of another kind.
    static DataParticle* Of(DataSet* dataSet);
    static const ssInfArray<DataParticle*>& All();
};
