// A loaded map file: one data class named after the file, one map data set
// and the map object that reads the file.
#include "server/map_object.h"

#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_model_services.h"
#include "server/data_set.h"
#include "server/data_set_kind.h"
#include "server/object_config.h"
#include "server/project_geometry.h"
#include "server/server_link.h"

#include "link/back_messages.h"

#include <memory>
#include <string>

namespace {

// Longer paths are cut to this many characters before anything is derived from them.
constexpr size_t kMapPathLength = 512;

// Building goes from the outside in: the class needs the file, the data set needs the class, and
// the map object needs the ids of both.
class MapDataFile : public DataFile {
public:
    MapDataFile(int32_t frontEndId, const char* path) : DataFile(frontEndId, path, kFileMap) {}

    void Build() override {
        const std::string path = std::string(GetNameText()).substr(0, kMapPathLength);
        // The data-set name is the file's name: the part after the last
        // folder separator.
        const size_t cut = path.find_last_of("\\/");
        // Both separators count, so "maps/coast.map" and "maps\coast.map" each give "coast.map"; a
        // path without one is used whole.
        const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
        auto* dataClass = new (ML_HERE) Dataclass(name.c_str(), this);
        Classes().Append(dataClass);
        auto* dataSet = new (ML_HERE) MapDataSet(name.c_str(), this, dataClass);
        // The data set is announced before the map object is made, since the object's own
        // announcement refers to the data set's id.
        NewDataSetMsg message;
        message.name = name;
        message.classId = dataClass->GetId();
        message.dataSetId = dataSet->GetId();
        message.kind = AnnouncedKind(dataSet->GetKind(), false);
        SndBackMsg(message);
        // The same data set is entered in two lists of its class, the general one and the one for
        // maps.
        dataClass->dataSets.Append(dataSet);
        dataClass->maps.Append(dataSet);
        new (ML_HERE)
            MapObject_c(name.c_str(), path.c_str(), dataClass->GetId(), dataSet->GetId(), dataSet);
    }
};

DataFile* MakeMapDataFile(int32_t frontEndId, const char* path) {
    // Build reads the map file and may throw; until release the unique_ptr destroys the half-built
    // file in that case.
    std::unique_ptr<MapDataFile> file(new (ML_HERE) MapDataFile(frontEndId, path));
    file->Build();
    return file.release();
}

} // namespace

Operator_c* MakePlotMap(DataObject_c* object, const char* name) {
    // An object that is not a map yields null instead of an operator.
    auto* map = dynamic_cast<MapObject_c*>(object);
    if (map == nullptr)
        return nullptr;
    return new (ML_HERE) PlotMap_c(map, name);
}

void InstallMaps() {
    ModelServices().makeMapDataFile = MakeMapDataFile;
    InstallProjectGeometry();
}
