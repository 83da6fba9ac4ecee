#pragma once

#include "server/coordinate_systems.h"
#include "server/scene_part.h"

#include "ssclib/inf_array.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

class DataFile;
class Dataclass;
class DataSet;
class TimeLine_c;

// The data model of one scene: the loaded data files, their data classes and
// data sets (all of them, and each kind's own list), the coordinate systems
// the data and the maps are drawn in, the time line, the
// variables the front end selected and the counters that give items their
// ids. A scene owns one and makes it the model in use; the model layer's
// functions work on the model in use. Main thread only.
class DataModel : public ScenePart<DataModel> {
public:
    DataModel();
    // Unloads what is still loaded (each data file with its classes, sets and
    // the objects built on them) and drops the time line.
    ~DataModel();
    DataModel(const DataModel&) = delete;
    DataModel& operator=(const DataModel&) = delete;

    // Deletes every loaded data file, last loaded first, the user coordinate
    // system and the time line; the counters run on.
    void Clear();

    ssInfArray<DataFile*> loadedFiles{10};
    ssInfArray<Dataclass*> dataClasses{25};
    ssInfArray<DataSet*> dataSets{20};
    CoordinateSystemList coordinateSystems;
    TimeLine_c* timeLine = nullptr; // owned; made on first use
    // Ids of data files that configuration blocks load.
    int32_t configFileId = 10000;
    // The variables the front end selected, and the names they resolved to.
    std::string selectedScalar;
    std::string selectedVector;
    std::string resolvedScalar;
    std::string resolvedVector;
    // The id the next item of the scene takes, and the next frame record's.
    int32_t nextId = 0;
    int nextFrameId = 1;
    // Counts the builds of charts of several times: a frame record not
    // touched by the newest build of its list is stale.
    int frameGeneration = 0;

    // The data sets of one kind, in the order they were made.
    template <class T> ssInfArray<T*>& KindList() {
        std::shared_ptr<void>& list = kindLists_[std::type_index(typeid(T))];
        if (!list)
            list = std::make_shared<ssInfArray<T*>>(20);
        return *static_cast<ssInfArray<T*>*>(list.get());
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> kindLists_;
};
