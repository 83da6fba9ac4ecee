#pragma once

#include "server/data_set_kind.h"
#include "server/frame_list.h"
#include "server/id_object.h"

#include "ssclib/inf_array.h"
#include "ssclib/ref_ptr.h"
#include "ssclib/ss_string.h"

#include <cmath>
#include <cstdint>
#include <limits>

// A data set is one scheme of a loaded data file as the server holds it: its
// kind, name, data class and data file, its scalar and vector variables, its
// frames, bounds and coordinate system, and the data objects built on it.
// DataSet is the abstract base of every kind; the adapters onto the data
// library implement what the kinds leave open. Main thread only.

class AnalObject_c;
class Coord_c;
class DataFile;
class Dataclass;
class DataScalar;
class DataVector;
class DataVar;
class MSregisterModelData;
class RecordFile_c;

// Bounds of points in cube coordinates; empty (each maximum below its
// minimum) until a point widens them.
struct CubeBounds {
    float xmax = std::numeric_limits<float>::lowest(), xmin = std::numeric_limits<float>::max(),
          ymax = std::numeric_limits<float>::lowest(), ymin = std::numeric_limits<float>::max(),
          zmax = std::numeric_limits<float>::lowest(), zmin = std::numeric_limits<float>::max();
    void Widen(float x, float y, float z) {
        xmax = std::fmax(xmax, x);
        xmin = std::fmin(xmin, x);
        ymax = std::fmax(ymax, y);
        ymin = std::fmin(ymin, y);
        zmax = std::fmax(zmax, z);
        zmin = std::fmin(zmin, z);
    }
    // Takes in another box.
    void Widen(const CubeBounds& other) {
        xmax = std::fmax(xmax, other.xmax);
        xmin = std::fmin(xmin, other.xmin);
        ymax = std::fmax(ymax, other.ymax);
        ymin = std::fmin(ymin, other.ymin);
        zmax = std::fmax(zmax, other.zmax);
        zmin = std::fmin(zmin, other.zmin);
    }
};

// The tags of one frame of a discrete data set: count texts of width bytes
// (row t is tag t, NUL-padded) and the node each tag belongs to.
struct DataTagRecord {
    char* texts = nullptr;
    int32_t* nodeIds = nullptr;
    int count = 0;
    int width = 0;
};

// The lines of one frame of a discrete data set, as node pairs.
struct DataLineRecord {
    int32_t* firstNodes = nullptr;
    int32_t* secondNodes = nullptr;
    int count = 0;
};

class DataSet : public IdObject_c {
public:
    DataSet(DataSetKind kind, const char* name, DataFile* file, Dataclass* dataClass,
            int32_t indexInFile);
    ~DataSet() override;

    // Nonzero when point locations change from frame to frame.
    virtual int LocationsVary() { return 0; }
    // When the scalar at that position was last written for the current
    // frame.
    virtual double GetVarUpdateTime(int) { return 0.0; }
    virtual void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                           float& zmin) = 0;
    // Nonzero while a running model still writes the data set.
    virtual int IsModelRunning() { return 0; }
    // Brings the frame list up to date with frames written since.
    virtual void SyncFrames() {}
    // List positions of the scalar or vector of that name; ErrData_NoScalar or
    // ErrData_NoVector when there is none.
    virtual int FindScalarIndex(const char* name);
    virtual int FindVectorIndex(const char* name);
    // The component-scalar names of the vector of that name.
    virtual void GetVectorComponents(const char* vectorName, ssString& x, ssString& y, ssString& z);
    virtual Coord_c* GetCoordSystem() { return coord_; }
    // The tag and line records of a frame position, owned by the data set and
    // valid until the matching release; null when the data set has none.
    virtual DataTagRecord* GetTagData(int frame) = 0;
    virtual void ReleaseTagData(int frame) = 0;
    virtual DataLineRecord* GetLineData(int frame) = 0;
    virtual void ReleaseLineData(int frame) = 0;

    // The data set of that id; ErrData_NoScheme for a negative or unknown id.
    static DataSet* Find(int id);
    // Every data set, in creation order.
    static const ssInfArray<DataSet*>& All();

    // The record of the scalar (which 0) or vector (which 1) of that name, or
    // null; an empty name or another which gives null.
    DataVar* FindVar(const char* name, int which);
    // The FrameId under which the variable's data of the current frame is
    // cached: the current frame's id for a variable that varies in time (-1
    // while the current time lies outside the data set's frames), else 0.
    void GetVarFrameId(FrameId* out, const char* name, int which);
    // The name of the variable with that record id, or an empty text.
    void GetScalarName(ssString& out, int id);
    void GetVectorName(ssString& out, int id);
    // The record id of the scalar of exactly that name, or -1.
    int GetScalarId(const char* name);
    // The record id of the vector of that name, or -1.
    int GetVectorId(const char* name);
    // The name a saved scene's variable has here: the given pointer itself
    // when a variable has exactly that name, else the first variable named
    // "<name>_<digit>..." (or the given name when none is); the result other
    // than the given pointer lives until the next call.
    const char* ResolveScalarName(const char* name);
    const char* ResolveVectorName(const char* name);
    // 1 when every name is a scalar or a vector here, exactly or with "_" and
    // a digit after it; an empty list gives 1.
    int HasVariables(const ssInfArray<ssString>& names);
    // The first attached object of that object class, or null.
    AnalObject_c* FindObject(int objectClass);
    // Removes the object from the attached list; nothing while the data set
    // is being destroyed.
    void DetachObject(AnalObject_c* object);
    // Writes the data set's configuration block.
    void SaveConfig(RecordFile_c& file);

    DataSetKind GetKind() const { return kind_; }
    Dataclass* GetDataClass() const { return dataClass_; }
    DataFile* GetDataFile() const { return dataFile_; }
    int32_t GetDimensions() const { return dims_; }
    int32_t GetIndexInFile() const { return indexInFile_; }
    int BoundsSet() const { return boundsSet_; }
    int TagsExist() const { return tagsExist_; }
    int TagsVary() const { return tagsVary_; }
    int32_t LongestTag() const { return longestTag_; }
    int LinesExist() const { return linesExist_; }
    int LinesVary() const { return linesVary_; }
    ssInfArray<DataScalar*>& Scalars() { return scalars_; }
    ssInfArray<DataVector*>& Vectors() { return vectors_; }
    // The frame list (empty until the adapter sets it; shared).
    ssRefPtr<FrameList_c>& Frames() { return frames_; }
    FrameList_c* GetFrameList() const { return frames_.Get(); }
    ssRefPtr<MSregisterModelData>& ModelRegistration() { return registration_; }
    // The data objects built on this data set; a data object's constructor
    // appends itself here.
    ssInfArray<AnalObject_c*>& AttachedObjects() { return attached_; }
    // The data set owns the system and deletes it.
    void SetCoordSystem(Coord_c* coord);

protected:
    // The stored bounds, widened to take in the bounds of points read; they
    // count as set from then on.
    void WidenBounds(const CubeBounds& read);
    // The stored bounds as they are.
    void CopyBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                    float& zmin) const;

    DataSetKind kind_;
    int destroying_ = 0;
    int tagsExist_ = 0;
    int tagsVary_ = 0;
    int32_t longestTag_ = 0;
    int32_t tagVarId_ = 0;
    int linesExist_ = 0;
    int linesVary_ = 0;
    Dataclass* dataClass_;
    DataFile* dataFile_;
    Coord_c* coord_ = nullptr;
    int32_t dims_ = 0;
    int boundsSet_ = 0;
    CubeBounds bounds_;
    int32_t indexInFile_;
    ssInfArray<DataScalar*> scalars_{30};
    ssInfArray<DataVector*> vectors_{10};
    ssRefPtr<FrameList_c> frames_;
    ssRefPtr<MSregisterModelData> registration_;
    ssInfArray<AnalObject_c*> attached_{25};
};

// The single data set of a background-map file.
class MapDataSet : public DataSet {
public:
    MapDataSet(const char* name, DataFile* file, Dataclass* dataClass);
    ~MapDataSet() override;

    // The stored bounds; ErrMap_NoData until the map reader set them.
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override;
    DataTagRecord* GetTagData(int) override { return nullptr; }
    void ReleaseTagData(int) override {}
    DataLineRecord* GetLineData(int) override { return nullptr; }
    void ReleaseLineData(int) override {}

    // The extent of the map lines (cube coordinates); with widen and bounds
    // already set the stored bounds grow to take them in.
    void SetBounds(int widen, float xmax, float xmin, float ymax, float ymin, float zmax,
                   float zmin);
};

// Reads a data set's block of a configuration file (kDataSetDerivedBlock) back, right
// after the file of the enclosing data-file block was loaded, and runs the
// derived-variable definitions it holds.
void LoadDerivedBlock(RecordFile_c& file, int16_t kind, int16_t counter, DataFile* dataFile);

// The data browser's selection (commands 14 and 75).
void SelectScalar(const char* name);
// The selected scalar, an empty text when none.
const char* GetSelectedScalar();
void SelectVector(const char* name);
// The selected vector, or null when none.
const char* GetSelectedVector();
