#include "server/data_discrete.h"

#include "server/data_class.h"
#include "server/data_model_services.h"
#include "server/server_errors.h"

#include "link/command_messages.h"

namespace {

template <class T> ssInfArray<T*>& KindList() {
    static ssInfArray<T*> list(20);
    return list;
}

template <class T> void Leave(ssInfArray<T*>& list, T* item) {
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i] == item) {
            list.RemoveAt(i);
            return;
        }
    }
}

template <class T> T* FindIn(ssInfArray<T*>& list, int id) {
    if (id < 0)
        return nullptr;
    for (int i = 0; i < list.Count(); ++i)
        if (list[i]->GetId() == id)
            return list[i];
    return nullptr;
}

// Object class of a set of points.
constexpr int32_t kSetOfPoints = 3;

} // namespace

DataDiscrete::DataDiscrete(const char* name, DataFile* file, Dataclass* dataClass,
                           int32_t indexInFile)
    : DataSet(kDataSetDiscrete, name, file, dataClass, indexInFile) {
    KindList<DataDiscrete>().Append(this);
}

DataDiscrete::~DataDiscrete() {
    Leave(KindList<DataDiscrete>(), this);
}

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
    if (DataDiscrete* found = FindIn(KindList<DataDiscrete>(), id))
        return found;
    throw ErrData_NoDiscrete(__FILE__, __LINE__, id);
}

const ssInfArray<DataDiscrete*>& DataDiscrete::All() {
    return KindList<DataDiscrete>();
}

DataParticle::DataParticle(const char* name, DataFile* file, Dataclass* dataClass,
                           int32_t indexInFile)
    : DataSet(kDataSetParticle, name, file, dataClass, indexInFile) {
    KindList<DataParticle>().Append(this);
}

DataParticle::~DataParticle() {
    Leave(KindList<DataParticle>(), this);
}

DataParticle* DataParticle::Find(int id) {
    if (DataParticle* found = FindIn(KindList<DataParticle>(), id))
        return found;
    throw ErrData_NoParticle(__FILE__, __LINE__, id);
}

const ssInfArray<DataParticle*>& DataParticle::All() {
    return KindList<DataParticle>();
}
