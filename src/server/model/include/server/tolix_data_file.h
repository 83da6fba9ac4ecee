#pragma once

#include "server/data_file.h"
#include "server/data_set.h"

#include "ssclib/inf_array.h"

#include <cstdint>
#include <memory>
#include <vector>

// The Tolix data file: the data-file kind (4) that the server builds for a
// Tolix data file. It opens the file through the data library, opens every
// scheme of it, groups them into data classes and makes one scheme adapter
// (a data set of the server) per scheme: TolixGrid for gridded schemes,
// TolixTIN for layered meshes and TolixDiscrete for discrete and particle
// schemes. It follows a model that is still writing the file. Main thread
// only.

class TXDataSet;
class TXScheme;
class Coord_c;
class DataScalar;
class DataVector;
class Dataclass;
class DataSet;

// ---- Errors of the data library --------------------------------------------------------------

// Throws ErrTOLIX_Scheme with the data set's name and the latest entry of the
// scheme's error stack (or `fallback` when the stack is empty), after
// clearing the stack.
[[noreturn]] void ThrowSchemeError(const char* file, int line, const char* dataSetName,
                                   TXScheme* scheme, const char* fallback = nullptr);
// Throws as above when the scheme's error stack holds an entry.
void CheckSchemeErrors(const char* file, int line, const char* dataSetName, TXScheme* scheme);
// Entries that earlier calls left on the scheme's stack go to the debug log
// and the stack is cleared, so that a read reports only its own failures.
void ClearSchemeErrors(TXScheme* scheme);

// ---- What the adapters tell the rest of the server --------------------------------------------

// The data extent of a newly read frame, and the automatic slices of a data
// class once its file is built. These belong to the bounds boxes and the
// slicer; entries that are not installed are passed over.
struct TolixAdapterServices {
    // The data set's own bounds box: the frame's extent in data coordinates
    // (degrees for geographic data, flag 1), with the frame's coordinate
    // container (null for a mesh).
    void (*setBox)(DataSet* dataSet, float xmax, float xmin, float ymax, float ymin, float zmax,
                   float zmin, int geographic, const void* container) = nullptr;
    // The global bounds widened by a discrete data set's frame extent.
    void (*widenGlobal)(float xmax, float xmin, float ymax, float ymin, float zmax, float zmin,
                        int geographic) = nullptr;
    void (*makeAutomaticSlices)(Dataclass* dataClass) = nullptr;
};
TolixAdapterServices& AdapterServices();

// The data extent of a frame in data coordinates, made absolute with the
// coordinate system's origins. A coordinate that is missing
// (NANQ_c::IsMissing) counts as 0.
struct DataExtent : CubeBounds {
    void Widen(float x, float y, float z);
    // Adds the origins (geographic: x and y origins in radians, turned into
    // degrees, and the longitudes and latitudes then brought into -180..180
    // as whole degrees).
    void MakeAbsolute(double xOrigin, double yOrigin, double zOrigin, int geographic);
};

// ---- The scheme part of every adapter ---------------------------------------------------------

class TolixSchemeRef_c {
public:
    explicit TolixSchemeRef_c(TXScheme* opened) : scheme(opened) {}

    // The scheme's frame count.
    static int GetFrameCount(TXScheme* scheme);
    // The scheme's frame times from frame `from` on; ErrData_BadTimeChart
    // when one was never set.
    static std::vector<double> GetTimeChart(TXScheme* scheme, int from = 0);
    // The coordinate system of the scheme's locations; ErrCoord_Unknown for a
    // code other than 1, 2 and 4.  A system the scene cannot take is told with
    // the data set, its file and the system its header entry names.
    static Coord_c* MakeCoord(TXScheme* scheme, DataFile* file);
    // The data set's frame list and its model-synchronisation registration;
    // a data set without frames is told with its file and its frame count.
    static void MakeFrames(TXScheme* scheme, DataFile* file, DataSet* dataSet);

    // The variable records of the scheme (derived index -1: the data set's
    // own; else the position of a merged derived scheme), announced to the
    // front end; a derived scheme's variables of known names update their
    // records.
    void LoadVariables(TXScheme* scheme, int dataFileId, int dataSetId,
                       ssInfArray<DataScalar*>& scalars, ssInfArray<DataVector*>& vectors,
                       int derivedIndex);
    void LoadElementScalars(TXScheme* scheme, int dataSetId, ssInfArray<DataScalar*>& scalars,
                            int elementId, int elementCode, int derivedIndex);
    void LoadGridScalars(TXScheme* scheme, int dataSetId, ssInfArray<DataScalar*>& scalars,
                         int derivedIndex);

    // Set at construction; cleared while grid scalars load and set again when
    // one of them varies in time.
    int timeVaryingGrid = 1;
    TXScheme* scheme;
};

// ---- The data file ---------------------------------------------------------------------------

class TolixDataFile : public DataFile {
public:
    // Joins the list of loaded files and builds everything; a library error
    // of the data file raises a server error and leaves nothing loaded. A
    // scheme that cannot be opened is left out with its reason (the message
    // log and the standard error stream) and the others load.
    TolixDataFile(int32_t frontEndId, const char* path);
    ~TolixDataFile() override;

    void Build() override;
    void SyncDataSet(DataSet* dataSet) override;
    int IsModelRunning(DataSet* dataSet) override;
    void Sync() override;

    // Scheme i as an opened object of its kind; a server error when it cannot
    // be opened or is of a kind the server does not know.
    TXScheme* OpenScheme(int i);
    // Tells that scheme i is left out, and why.
    void LeaveSchemeOut(int i, const char* reason);
    // The scheme's adapter, filed under its data class.
    void MakeAdapter(TXScheme* scheme, const char* className, Dataclass* dataClass, int i);

private:
    std::unique_ptr<TXDataSet> dataset_;
    std::vector<std::unique_ptr<TXScheme>> schemes_;
};

// Installs the Tolix data file as the model's kind 4 and the derived-variable
// jobs as its handlers of derived definitions.
void InstallTolixAdapters();
