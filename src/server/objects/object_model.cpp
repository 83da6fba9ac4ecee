/*
 * Sets up and empties an object model; Clear puts the model in use first because ONR_Reset works
 * on the current one.
 */
#include "server/object_model.h"

#include "server/object_names.h"

ObjectModel::ObjectModel() = default;

ObjectModel::~ObjectModel() {
    Clear();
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
