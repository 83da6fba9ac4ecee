#pragma once

#include "server/scene_part.h"

#include "ssclib/inf_array.h"

#include <cstdint>
#include <string>
#include <vector>

class AnalObject_c;
class DataObject_c;
class Operator_c;
struct HashTable;

// The objects of one scene: every analysis object and, among them, the data
// objects, the operators drawn on them, the object names in use, the
// front end's selection of objects and the scaling new objects start with.
// The lists only point: objects belong to the data sets they are built on,
// operators to their objects. A scene owns one and makes it the one in use;
// the objects layer's functions work on the one in use. Main thread only.
class ObjectModel : public ScenePart<ObjectModel> {
public:
    ObjectModel();
    // Empties the lists and drops the names.
    ~ObjectModel();
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;

    // Empties the lists and the selection, drops the names and puts the
    // default scaling back.
    void Clear();

    ssInfArray<AnalObject_c*> objects{50, nullptr};
    ssInfArray<DataObject_c*> dataObjects{50, nullptr};
    ssInfArray<Operator_c*> operators{40, nullptr};
    // The selection the front end keyed.
    int32_t selectionKey = -1;
    ssInfArray<int32_t> selectedIds{10, 0};
    int32_t defaultScaling = 1;
    // Object names in use (made on the first name).
    HashTable* names = nullptr;
    int nameCount = 0;
};
