#pragma once

#include <cstdint>

// What the data model asks of the parts of the server that are built on it:
// the data objects attached to data sets, the runs of the derived-variable
// calculator and the Tolix data-file adapter that builds a loaded data file.
// Each part installs its entries; an entry that is not installed makes the
// model do without (nothing is attached, nothing derived, kind 4 loads are
// refused with a message).

class AnalObject_c;
class DataFile;
class DataSet;
struct CreateObjectCmd;

struct DataModelServices {
    // Deletes a data object attached to a data set (through its own
    // destructor, which does its clean-up and its messages).
    void (*destroyObject)(AnalObject_c* object) = nullptr;
    // The object class id of a data object: 0 isosurface, 1 map, 2 particles,
    // 3 set of points, 4 slice.
    int (*objectClass)(const AnalObject_c* object) = nullptr;
    // Makes the set-of-points object of a discrete data set from an
    // object-creation record; particles is 1 for particle data.
    AnalObject_c* (*createPointSet)(const CreateObjectCmd& record, int particles) = nullptr;
    // A data set was made (it is in the list of data sets), or is going (it
    // has left the list): its bounds box and the global one follow.
    void (*dataSetMade)(DataSet* dataSet) = nullptr;
    void (*dataSetGone)(DataSet* dataSet) = nullptr;

    // Queues a derived-scalar or derived-vector definition of a data set read
    // from a configuration file, and runs the queued ones (-1 on failure).
    void (*addPendingScalar)(DataSet* dataSet, const char* definition) = nullptr;
    void (*addPendingVector)(DataSet* dataSet, const char* definition) = nullptr;
    int (*runPending)() = nullptr;

    // Builds a Tolix data file for a load request: the new file (already in
    // the list of loaded files), or a server error.
    DataFile* (*makeTolixDataFile)(int32_t frontEndId, const char* path) = nullptr;
    // Builds a map data file (a map file or a map list) for a load request.
    DataFile* (*makeMapDataFile)(int32_t frontEndId, const char* path) = nullptr;
};

// The services in use; callers install theirs by changing the entries.
DataModelServices& ModelServices();
