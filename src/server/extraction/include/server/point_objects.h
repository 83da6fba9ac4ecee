#pragma once

// The data objects of scattered points: the set of points (object class 3)
// that shows a discrete data set, or particle data read as discrete data,
// and the particle set (object class 2) of a particle data set. Each attaches
// its standard operators when made and keeps them in configuration files.
// All data is read at the data set's current frame. Main thread only.

#include "server/data_objects.h"

#include <vector>

struct CreateObjectCmd;
class DataFile;
class DataParticle;
class DataDiscrete;

// The display names of the point-shape operator of a new set of points: the
// list name of the shapes, or of the particles on a particle set, by the
// graphics window's width (link/operator_names.h).
const char* PointShapesName(int particles);

class SetOfPoints_c : public DataObject_c {
public:
    // Joins the data-object lists as class 3, announces itself (back-message
    // 19) and attaches its standard operators.
    SetOfPoints_c(const CreateObjectCmd& record, int particles);
    ~SetOfPoints_c() override;

    void SaveConfig(RecordFile_c& file, int context) override;
    // Loader of a stored class-3 object block.
    static void LoadConfig(RecordFile_c& file, int32_t objectClass, int counter,
                           DataFile* dataFile);

protected:
    void AttachStandardOperators();

private:
    int particles_;
};

// A set of points with the per-point data access the point operators use.
class DiscreteSetOfPoints_c : public SetOfPoints_c {
public:
    DiscreteSetOfPoints_c(const CreateObjectCmd& record, int particles);

    // The discrete data set (ErrData_NoDiscrete when it is gone) and the
    // position of the time line's current time among its frames (-1 without
    // a frame list).
    DataDiscrete* Data() const;
    int CurrentFrame() const;

    void GetDataXYZ(int32_t index, float xyz[3]) override;
    // The scalar's (vector's) largest and smallest finite value over all
    // points and frames; the lowest and the largest float when it has none.
    void GetScalarRange(const char* name, float* max, float* min) override;
    void GetVectorRange(const char* name, float* max, float* min) override;
    float* AcquireXYZ(int key, int frame) override;
    void ReleaseXYZ(int key, int frame) override;
    float* AcquireValues(int key, int variable) override;
    void ReleaseValues(int key, int variable) override;
    // The lines of the current frame, keeping only those whose two ends are
    // points of the frame.
    DataEdges_t* AcquireEdges(int frame) override;
    void ReleaseEdges(int frame) override;
    int32_t PointCount(int32_t dataSetId, int frame) override;

private:
    int valuesFrame_ = -1;
    int xyzFrame_ = -1;
    int edgesFrame_ = -1;
    std::vector<int32_t> edgeFrom_, edgeTo_;
    DataEdges_t edges_;
};

// The particle set of a particle data set.
class ParticleObject_c : public DataObject_c {
public:
    ParticleObject_c(const char* name, int32_t dataClassId, int32_t dataSetId);
    ~ParticleObject_c() override;

    DataParticle* Data() const;
    int CurrentFrame() const;

    void SaveConfig(RecordFile_c& file, int context) override;
    static void LoadConfig(RecordFile_c& file, int32_t objectClass, int counter,
                           DataFile* dataFile);

    float* AcquireXYZ(int key, int frame) override;
    void ReleaseXYZ(int key, int frame) override;
    float* AcquireValues(int, int) override { return nullptr; }
    DataEdges_t* AcquireEdges(int frame) override;
    void ReleaseEdges(int frame) override;
    int32_t PointCount(int32_t dataSetId, int frame) override;

private:
    std::vector<int32_t> edgeFrom_, edgeTo_;
    DataEdges_t edges_;
};

// Makes the point objects part of the server: the discrete data sets' sets of
// points.
void InstallPointObjects();
