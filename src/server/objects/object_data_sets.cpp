#include "server/object_data_sets.h"

#include "server/server_errors.h"

namespace {

// No data set is loaded: every look-up fails with the data set's own error.
int32_t NoKind(int32_t dataSetId) {
    throw ErrData_NoScheme(__FILE__, __LINE__, dataSetId);
}
void NoAttach(int32_t dataSetId, DataObject_c*) {
    throw ErrData_NoScheme(__FILE__, __LINE__, dataSetId);
}
void NoDetach(int32_t, DataObject_c*) {}
int32_t NoFrame(int32_t, const char*, int32_t) {
    return 0;
}
void NoFrameUser(int32_t) {}
const char* NoSelection() {
    return nullptr;
}

const ObjectDataSetServices serverServices = {
    NoKind, NoAttach, NoDetach, NoFrame, NoFrameUser, NoFrameUser, NoSelection, NoSelection,
};

ObjectDataSetServices services = serverServices;

template <class F> void Take(F& target, F given) {
    if (given != nullptr)
        target = given;
}

} // namespace

const ObjectDataSetServices& ObjectDataSets() {
    return services;
}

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

void ResetObjectDataSets() {
    services = serverServices;
}
