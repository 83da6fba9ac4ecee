/*
 * Builds a map object from one or more map files, announces it, and finds a loaded map by name.
 * Construction does the whole load: the given file is opened to see whether it is a map list, each
 * file becomes a part that is read at once, and only then are the map and its enabled plot
 * operator announced. Drawing passes through the parts in the order they were added, and
 * destruction calls the registered hook before the parts are deleted.
 */
#include "server/map_object.h"

#include "map_files.h"

#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_set.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/path_names.h"
#include "ssclib/regular_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using map_files::kPathLength;
using map_files::ListedMapFile;
using map_files::OpenError;
using map_files::ReadListLine;
using map_files::StartsWithMapList;

namespace {

constexpr int kServerArea = 10;
// "Unable to build map from file %s"
constexpr int kMapBuildFailed = 41;

// Called with the object id of a map being destroyed; while it is null, nothing is called. Setting
// a hook replaces the one before.
MapForgetFn forgetHook = nullptr;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void ReportBuildFailure(const char* path) {
    quorBothErr error(__FILE__, __LINE__, kServerArea, kMapBuildFailed,
                      ssFormatError(ServerMessageTable, kMapBuildFailed, path));
    error.Report();
}

// Tells that the map of the file cannot be built and why: an error of the pop-up kinds carries
// the build's line before its own, in its one pop-up; any other is told after the build's pop-up.
void ReportBuildFailure(const char* path, ssError& error) {
    // An error that has already been reported also goes this way, because its own pop-up can no
    // longer carry the build's line.
    if (!ReportedInPopup(error) || error.Reported()) {
        ReportBuildFailure(path);
        error.Report();
        return;
    }
    const ssString cause = error.Message();
    const char* text = cause;
    error.SetMessage((std::string(ssFormatError(ServerMessageTable, kMapBuildFailed, path)) + "\n" +
                      (text ? text : ""))
                         .c_str());
    error.Report();
}

} // namespace

void SetMapForgetHook(MapForgetFn hook) {
    forgetHook = hook;
}

// ---- The map object -----------------------------------------------------------------------

MapObject_c::MapObject_c(const char* name, const char* path, int32_t dataClassId, int32_t dataSetId,
                         MapDataSet* dataSet)
    : DataObject_c(name, dataClassId, ObjectMap, dataSetId), path_(path ? path : "") {
    msgprintf(0, 0, "%s: Reading in Map Contours\n", Name());
    try {
        // A map is read only from a regular file: one that is not is refused as what it is,
        // never waited on, before its first line is read to see whether it lists maps.
        ssRegularFileOpening opening;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> list(
            ssOpenRegularFileStream(HostPath(path_.c_str()).c_str(), opening), &std::fclose);
        if (!list)
            throw OpenError(__FILE__, __LINE__, path_.c_str(), opening.Reason());
        std::string line;
        if (ReadListLine(list.get(), line) && StartsWithMapList(line)) {
            while (ReadListLine(list.get(), line)) {
                // Only the text before the first space or tab is the file name, so "coast.map 3"
                // names coast.map; without a blank the whole line is taken. A name shorter than
                // two characters, as from an empty line or one that starts with a blank, ends the
                // list, and the lines after it are not read.
                const size_t blank = line.find_first_of(" \t");
                const std::string file = line.substr(0, blank);
                if (file.size() < 2)
                    break;
                AddPart(ListedMapFile(path_.c_str(), file).c_str(), dataSet);
            }
        } else {
            // The stream served only to look at the first line; the part opens the file again
            // through its own reader.
            list.reset();
            AddPart(path_.substr(0, kPathLength).c_str(), dataSet);
        }
        // Reached only when every part has been read, so a failed load announces neither the map
        // nor its operator.
        AnnounceMap();
        list.reset();
        auto* plot = new (ML_HERE) PlotMap_c(this);
        Announce();
        plot->Enable();
        SendOperatorState(*plot, 1);
    } catch (quorErr& error) {
        ReportBuildFailure(HostPath(path_.c_str()).c_str(), error);
        throw;
    } catch (clibError& error) {
        ReportBuildFailure(HostPath(path_.c_str()).c_str(), error);
        throw;
    }
}

MapObject_c::~MapObject_c() {
    // The hook runs while the object still has its id and parts, so that holders of the id can
    // drop it first.
    if (forgetHook != nullptr)
        forgetHook(GetId());
    for (int i = 0; i < parts_.Count(); ++i)
        delete parts_[i];
    parts_.Clear();
}

// An empty name, a file that cannot be opened or one without segments throws in the part's
// constructor, before anything is appended.
void MapObject_c::AddPart(const char* fileName, MapDataSet* dataSet) {
    auto* part = new (ML_HERE) MapPart_c(fileName);
    parts_.Append(part);
    part->Read(dataSet);
}

void MapObject_c::AnnounceMap() {
    NewObjectMsg message;
    message.name = "Map";
    message.objectClass = ObjectMap;
    message.objectId = GetId();
    message.dataSetId = GetDataSetId();
    message.pointSetId = -1;
    SndBackMsg(message);
}

void MapObject_c::DrawParts(PassRecord& pass, float level, int32_t width, int mode) {
    for (int i = 0; i < parts_.Count() && parts_[i] != nullptr; ++i)
        parts_[i]->Draw(pass, level, width, mode);
}

// Looks only at the first object of the first data set of the first class in each loaded map file.
// Names are compared exactly, case included; the first match wins, and null means that no map has
// the name.
MapObject_c* FindLoadedMap(const char* name) {
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    for (int f = 0; f < files.Count(); ++f) {
        DataFile* file = files[f];
        if (file->GetFileKind() != kFileMap || file->Classes().Count() == 0)
            continue;
        Dataclass* dataClass = file->Classes()[0];
        if (dataClass->dataSets.Count() == 0)
            continue;
        ssInfArray<AnalObject_c*>& objects = dataClass->dataSets[0]->AttachedObjects();
        if (objects.Count() == 0)
            continue;
        auto* map = dynamic_cast<MapObject_c*>(objects[0]);
        if (map != nullptr && std::strcmp(map->GetNameText(), name) == 0)
            return map;
    }
    return nullptr;
}
