/*
 * Keeps data sets of points and of particles findable by id in lists of their own kind.
 * Construction sets up the DataSet base and then joins the kind list; destruction leaves the list
 * before the base is destroyed. Find throws when the id is missing instead of returning null.
 * CreatePointSet passes a filled-in command record to a service that may not be installed.
 */
#include "server/data_discrete.h"

#include "data_set_kinds.h"

#include "server/data_class.h"
#include "server/data_model_services.h"
#include "server/server_errors.h"

#include "link/command_messages.h"

namespace {

// Object class of a set of points.
constexpr int32_t kSetOfPoints = 3;

} // namespace

DataDiscrete::DataDiscrete(const char* name, DataFile* file, Dataclass* dataClass,
                           int32_t indexInFile)
    : DataSet(DataSetKind::Discrete, name, file, dataClass, indexInFile) {
    JoinKindList(this);
}

DataDiscrete::~DataDiscrete() {
    LeaveKindList(this);
}

// The record refers to this data set by id, and a null data class goes in as -1. Without an
// installed service the result is null, so callers must test it.
AnalObject_c* DataDiscrete::CreatePointSet(Dataclass* dataClass, int particles) {
    auto create = ModelServices().createPointSet;
    if (create == nullptr)
        return nullptr;
    CreateObjectCmd record;
    record.name = GetNameText();
    record.objectClass = kSetOfPoints;
    record.dataClassId = dataClass ? dataClass->GetId() : -1;
    record.dataSetId = GetId();
    return create(record, particles);
}

DataDiscrete* DataDiscrete::Find(int id) {
    if (DataDiscrete* found = FindInKindList<DataDiscrete>(id))
        return found;
    throw ErrData_NoDiscrete(__FILE__, __LINE__, id);
}

const ssInfArray<DataDiscrete*>& DataDiscrete::All() {
    return KindList<DataDiscrete>();
}

DataParticle::DataParticle(const char* name, DataFile* file, Dataclass* dataClass,
                           int32_t indexInFile)
    : DataSet(DataSetKind::Particle, name, file, dataClass, indexInFile) {
    JoinKindList(this);
}

DataParticle::~DataParticle() {
    LeaveKindList(this);
}

DataParticle* DataParticle::Find(int id) {
    if (DataParticle* found = FindInKindList<DataParticle>(id))
        return found;
    throw ErrData_NoParticle(__FILE__, __LINE__, id);
}

DataParticle* DataParticle::Of(DataSet* dataSet) {
    // The cast gives null for another kind of data set and for a null pointer alike, so both
    // throw; a null pointer is reported with id -1.
    if (auto* particles = dynamic_cast<DataParticle*>(dataSet))
        return particles;
    throw ErrData_NoParticle(__FILE__, __LINE__, dataSet != nullptr ? dataSet->GetId() : -1);
}

const ssInfArray<DataParticle*>& DataParticle::All() {
    return KindList<DataParticle>();
}
