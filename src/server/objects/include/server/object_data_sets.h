#pragma once

#include "server/data_set_kind.h"

#include <cstdint>

class DataObject_c;
class DataSet;

// What data objects and their operators take from the loaded data sets: a
// data set's kind, its list of objects, the current frame of a variable, its
// frame list's users, and the variables chosen in the front end. The server
// answers from its loaded data; tests may put answers of their own in place.
struct ObjectDataSetServices {
    // The kind of the data set; throws the data set's own error when no data
    // set has the id.
    DataSetKind (*kind)(int32_t dataSetId);
    // Adds the object to the data set's list of objects (throws as kind).
    void (*attachObject)(int32_t dataSetId, DataObject_c* object);
    // Removes the object from that list; a data set that is gone is no error.
    void (*detachObject)(int32_t dataSetId, DataObject_c* object);
    // The id of the data set's current frame for the variable: -1 when the
    // current time lies outside its frames, 0 without a time chart or data.
    int32_t (*currentFrameId)(int32_t dataSetId, const char* variable, int32_t variableKind);
    // One user more or less of the data set's frame list, when it has one.
    void (*attachFrameUser)(int32_t dataSetId);
    void (*detachFrameUser)(int32_t dataSetId);
    // The scalar and the vector chosen in the front end; null when none.
    const char* (*selectedScalar)();
    const char* (*selectedVector)();
};

// The loaded data set of the id, or null when none has it (no error; the
// data sets a test answers for in its own services are not loaded ones).
DataSet* LoadedDataSet(int32_t dataSetId);

// The services in use.
const ObjectDataSetServices& ObjectDataSets();
// Puts other services in place (null members keep the server's own) and
// returns those in use before (all set: given back, they are put back whole); for tests.
ObjectDataSetServices SetObjectDataSets(const ObjectDataSetServices& services);

// Lets the data sets destroy the objects built on them and ask their class;
// the first data object made installs it.
void InstallObjectModelServices();
