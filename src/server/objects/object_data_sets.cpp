/*
 * Gives object code its access to data sets through a replaceable table of functions. The table
 * starts with the server's own versions, which look up a data set by id; SetObjectDataSets
 * exchanges single entries and returns the former table. InstallObjectModelServices works the
 * other way and lends the data model functions for handling objects.
 */
#include "server/object_data_sets.h"

#include "server/data_model_services.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/frame_list.h"

// Returns null for an id that is not loaded, which lets the release functions below do nothing in
// that case.
DataSet* LoadedDataSet(int32_t dataSetId) {
    const ssInfArray<DataSet*>& all = DataSet::All();
    for (int i = 0; i < all.Count(); ++i) {
        if (all[i]->GetId() == dataSetId)
            return all[i];
    }
    return nullptr;
}

namespace {

DataSetKind Kind(int32_t dataSetId) {
    return DataSet::Find(dataSetId)->GetKind();
}

// Kind, Attach and CurrentFrame use the result of Find directly, so the id must be that of a
// loaded data set.
void Attach(int32_t dataSetId, DataObject_c* object) {
    DataSet::Find(dataSetId)->AttachedObjects().Append(object);
}

// A data set that has already gone has nothing to detach from, so this is no error.
void Detach(int32_t dataSetId, DataObject_c* object) {
    if (DataSet* dataSet = LoadedDataSet(dataSetId))
        dataSet->DetachObject(object);
}

int32_t CurrentFrame(int32_t dataSetId, const char* variable, int32_t variableKind) {
    // The 0 is what the caller gets if GetVarFrameId sets no frame.
    FrameId frame = 0;
    DataSet::Find(dataSetId)->GetVarFrameId(&frame, variable, variableKind);
    return frame;
}

void AttachFrameUser(int32_t dataSetId) {
    DataSet* dataSet = LoadedDataSet(dataSetId);
    if (dataSet != nullptr && dataSet->GetFrameList() != nullptr)
        dataSet->GetFrameList()->AttachUser();
}

// Should be paired with AttachFrameUser. Both pass over a data set that is not loaded or has no
// frame list.
void DetachFrameUser(int32_t dataSetId) {
    DataSet* dataSet = LoadedDataSet(dataSetId);
    if (dataSet != nullptr && dataSet->GetFrameList() != nullptr)
        dataSet->GetFrameList()->DetachUser();
}

// The entries are matched by position, so they have to follow the member order of
// ObjectDataSetServices.
const ObjectDataSetServices serverServices = {
    Kind,
    Attach,
    Detach,
    CurrentFrame,
    AttachFrameUser,
    DetachFrameUser,
    GetSelectedScalar,
    GetSelectedVector,
};

ObjectDataSetServices services = serverServices;

// A null entry means "keep the present one", so an entry can be replaced but never emptied.
template <class F> void Take(F& target, F given) {
    if (given != nullptr)
        target = given;
}

void DestroyObject(AnalObject_c* object) {
    delete object;
}

int ClassOf(const AnalObject_c* object) {
    return object->GetObjectClass();
}

} // namespace

const ObjectDataSetServices& ObjectDataSets() {
    return services;
}

// A table with only kind set changes only kind. The returned copy has no null entries, so passing
// it back restores every function.
ObjectDataSetServices SetObjectDataSets(const ObjectDataSetServices& given) {
    const ObjectDataSetServices before = services;
    Take(services.kind, given.kind);
    Take(services.attachObject, given.attachObject);
    Take(services.detachObject, given.detachObject);
    Take(services.currentFrameId, given.currentFrameId);
    Take(services.attachFrameUser, given.attachFrameUser);
    Take(services.detachFrameUser, given.detachFrameUser);
    Take(services.selectedScalar, given.selectedScalar);
    Take(services.selectedVector, given.selectedVector);
    return before;
}

// Only empty slots are filled: a function installed earlier stays, and a repeated call changes
// nothing.
void InstallObjectModelServices() {
    DataModelServices& model = ModelServices();
    if (model.destroyObject == nullptr)
        model.destroyObject = DestroyObject;
    if (model.objectClass == nullptr)
        model.objectClass = ClassOf;
}
