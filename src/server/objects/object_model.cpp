#include "server/object_model.h"

#include "server/object_names.h"

namespace {

ObjectModel* inUse = nullptr;

} // namespace

ObjectModel::ObjectModel() = default;

ObjectModel::~ObjectModel() {
    Clear();
}

ObjectModel& ObjectModel::Current() {
    if (inUse == nullptr) {
        // Kept to the end of the process: objects made outside any scene join it.
        static ObjectModel* const unscoped = new ObjectModel;
        return *unscoped;
    }
    return *inUse;
}

ObjectModel::Use::Use(ObjectModel& objects) : before_(inUse) {
    inUse = &objects;
}

ObjectModel::Use::~Use() {
    inUse = before_;
}

void ObjectModel::Clear() {
    Use use(*this);
    ONR_Reset();
    objects.Clear();
    dataObjects.Clear();
    operators.Clear();
    selectionKey = -1;
    selectedIds.Clear();
    defaultScaling = 1;
}
