/*
 * Loads, saves and unloads files on request and keeps the model's list of loaded data files. A
 * request's kind chooses the route: configurations and transforms go to their own readers and
 * writers, while map and data files are made by installed services and answered under the front
 * end's file id. SaveConfig and LoadDataFilesBlock are a pair: one writes a file's path and data
 * sets as a block, the other reads the path, loads the file through LoadDataFile and then hands it
 * its derived blocks. InstallDataModelServices connects the data model to the scene's time line
 * and clip planes.
 */
#include "server/data_file.h"

#include "server/config_blocks.h"
#include "server/config_file.h"
#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_model.h"
#include "server/data_model_services.h"
#include "server/data_set.h"
#include "server/exit_codes.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/time_line.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/configured_files.h"
#include "link/path_names.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

// Paths of load requests and data-file blocks are handled in 512-byte
// buffers.
constexpr size_t kPathSize = 513;
// Message 24 of the server's table: "Loading Data File %s".
constexpr int kLoadingMessage = 24;
// Message 44: "Cannot open map file '%s'".
constexpr int kMapNotOpened = 44;
constexpr int kServerArea = 10;

ssInfArray<DataFile*>& LoadedFiles() {
    return DataModel::Current().loadedFiles;
}

// An unset program name becomes empty text, because the result goes straight into %s formats,
// where a null pointer is not allowed.
const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void SendFileLoaded(int32_t fileId, int32_t loaded) {
    FileLoadedMsg message;
    message.fileId = fileId;
    message.loaded = loaded;
    SndBackMsg(message);
}

// The answer to a load that failed: the reason goes with it, and whether the server's own pop-up
// has told the failure already. A line ending the reason is no part of it.
void SendFileNotLoaded(int32_t fileId, std::string reason, bool popupShown) {
    // Repeated line ends go too: a reason ending in two of them loses both.
    while (!reason.empty() && reason.back() == '\n')
        reason.pop_back();
    FileLoadedMsg message;
    message.fileId = fileId;
    message.loaded = 0;
    message.popupShown = popupShown ? 1 : 0;
    message.reason = reason;
    SndBackMsg(message);
}

// Tells the messages window that a kind of file cannot be loaded here, and answers so.
void RefuseLoad(int32_t fileId, const char* what, const std::string& path) {
    char text[600];
    // A long path is cut to fit the buffer, and the messages window and the answer then carry the
    // same cut text.
    std::snprintf(text, sizeof text, "%s: Loading %s '%s' is not available", Name(), what,
                  path.c_str());
    msgprintf(0, 0, "%s\n", text);
    SendFileNotLoaded(fileId, text, false);
}

// Shared ending of loads and unloads: the set of data may have changed, so the clip planes are
// updated before the repaint is posted.
void AfterRequest() {
    UpdateClipPlanes();
    SGLPostEvent(SGLRepaint, 0);
}

// A configuration's file that is in none of the places it was looked for, named with the path
// the configuration gave and each of those places.
[[noreturn]] void ThrowNotFound(int32_t kind, const FileNotFound& notFound) {
    const std::string places = PlacesLookedIn(notFound.lookedIn);
    const std::string given = HostPath(notFound.given.c_str());
    // A map file is reported under its own message number, with the places appended to the table's
    // text; other kinds use the data set error.
    if (kind == kFileMap) {
        const std::string text =
            std::string(ssFormatError(ServerMessageTable, kMapNotOpened, given.c_str())) +
            ": it is in none of the places looked in:" + places;
        throw quorBothErr(__FILE__, __LINE__, kServerArea, kMapNotOpened, text.c_str());
    }
    const std::string text =
        "Unable to open Datafile: " + given + " is in none of the places looked in:" + places;
    throw ErrTOLIX_DataSet(__FILE__, __LINE__, given.c_str(), text.c_str());
}

} // namespace

// ---- DataFile -----------------------------------------------------------------------------

DataFile::DataFile(int32_t frontEndId, const char* name, int32_t fileKind)
    : IdObject_c(name), fileKind_(fileKind) {
    SetSecondId(frontEndId);
    const char* text = ssFormatError(ServerMessageTable, kLoadingMessage, GetNameText());
    // The notice is reported, not thrown, so construction goes on and the file then joins the
    // list.
    quorMsgErr(__FILE__, __LINE__, kServerArea, kLoadingMessage, text).Report();
    LoadedFiles().Append(this);
}

DataFile::~DataFile() {
    // Deleting a class also deletes its data sets, so pointers to either are dead once the file is
    // gone. The file itself is still listed while this runs.
    for (int i = 0; i < classes_.Count(); ++i)
        delete classes_[i];
    classes_.Clear();
    ssInfArray<DataFile*>& files = LoadedFiles();
    for (int i = 0; i < files.Count(); ++i) {
        if (files[i] == this) {
            files.RemoveAt(i);
            break;
        }
    }
}

const ssInfArray<DataFile*>& DataFile::Loaded() {
    return LoadedFiles();
}

// Names are compared exactly, including case. A null name matches just a class that has no name
// either, and a failed search gives null where Dataclass::Find would throw.
Dataclass* DataFile::FindClass(const char* className) {
    for (int i = 0; i < classes_.Count(); ++i) {
        const char* name = classes_[i]->GetName();
        if (name == nullptr && className == nullptr)
            return classes_[i];
        if (name != nullptr && className != nullptr && std::strcmp(name, className) == 0)
            return classes_[i];
    }
    return nullptr;
}

void DataFile::SaveConfig(RecordFile_c& file) {
    const int counter = file.WriteBlockStart(kDataFileBlock, fileKind_);
    const char* path = GetNameText();
    // At most 511 characters are kept, and the terminator makes a record of 512 bytes: a
    // 600-character name is stored as 511 characters plus the zero. The reader's 513-byte buffer
    // holds that whole.
    const size_t length = std::min<size_t>(std::strlen(path), kPathSize - 2);
    const std::string stored(path, length);
    // The path must come before the data sets, since the reader loads the file when it meets the
    // path and needs it loaded before the derived blocks that follow.
    file.WriteRecord(data_file::Path, RecordBytes, static_cast<int>(length + 1), stored.c_str());
    for (int c = 0; c < classes_.Count(); ++c) {
        Dataclass* dataClass = classes_[c];
        for (int s = 0; s < dataClass->dataSets.Count(); ++s)
            dataClass->dataSets[s]->SaveConfig(file);
    }
    // The counter returned by the block's start has to be given back here, so that start and end
    // carry the same one.
    file.WriteBlockEnd(kDataFileBlock, fileKind_, counter);
}

// ---- Requests -----------------------------------------------------------------------------

namespace {

// The first data loaded is first seen whole, from the home view; a view that
// a configuration stores after its data files then replaces it. The front end
// hears the view before the load's result.
void FirstView(bool firstData, const DataFile* loaded) {
    if (firstData && loaded != nullptr && LoadedFiles().Count() > 0)
        HomeView();
}

} // namespace

// Returns the new data file, or null for configurations, transforms, unknown kinds, refused loads
// and failures caught as ssError. Other standard exceptions are answered and then passed on. A
// non-null notFound says that the search for a map or data file has already failed.
DataFile* LoadDataFile(const LoadRequest& request, const FileNotFound* notFound) {
    SetStatusText("Loading");
    DataFile* result = nullptr;
    // Taken before the load, because the new file adds itself to the list in its constructor and
    // the count would then no longer show that it was the first.
    const bool firstData = LoadedFiles().Count() == 0;
    // The path is held within the request's 260 bytes.
    const std::string path = request.path.substr(0, 259);
    try {
        switch (request.kind) {
        case kFileConfiguration:
            ReadConfigFile(path.c_str());
            break;
        case kFileMap:
            // Throwing inside the try sends a missing file through the same handlers as an error
            // from the service that makes the file. The check comes before the service is looked
            // up, so a missing file is reported as missing even where the kind cannot be loaded.
            if (notFound != nullptr)
                ThrowNotFound(request.kind, *notFound);
            if (auto make = ModelServices().makeMapDataFile) {
                result = make(request.fileId, path.c_str());
                DiscardCoordLines();
                RecordCoordLines();
                FirstView(firstData, result);
                SendFileLoaded(request.fileId, 1);
            } else {
                RefuseLoad(request.fileId, "map file", path);
            }
            break;
        case kFileTolix:
            // An empty path ends the request quietly, with no error raised, before the notFound
            // check is reached.
            if (path.empty())
                break;
            if (notFound != nullptr)
                ThrowNotFound(request.kind, *notFound);
            if (auto make = ModelServices().makeTolixDataFile) {
                result = make(request.fileId, path.c_str());
                FirstView(firstData, result);
                SendFileLoaded(request.fileId, 1);
            } else {
                RefuseLoad(request.fileId, "data file", path);
            }
            break;
        case kFileTransform:
            ReadTransformFile(path.c_str());
            break;
        default:
            msgprintf(0, 0, "%s: Unknown load sub-message type %d\n", Name(), request.kind);
            break;
        }
    } catch (ssError& error) {
        // The error is reported as its kind is, and its text goes with the answer; the load then
        // ends as any does.
        error.Report();
        // The text is held in a local because reason is taken from it and is still used by the two
        // calls below.
        const ssString text = error.GetText();
        const char* reason = text;
        SendFileNotLoaded(request.fileId, reason ? reason : "", ReportedInPopup(error));
        NoteStandAloneFailure(kExitLoadFailure, reason);
        result = nullptr;
    } catch (const std::exception& error) {
        // The front end hears that the file did not load and why; the caller reports the failure.
        SendFileNotLoaded(request.fileId, std::string(Name()) + ": " + error.what(), false);
        // The rethrow skips the call at the end of the function, so the clip planes and the
        // repaint are seen to here.
        AfterRequest();
        throw;
    }
    AfterRequest();
    return result;
}

void SaveDataFile(int32_t kind, const char* path) {
    SetStatusText("Saving");
    switch (kind) {
    case kFileConfiguration:
        WriteConfigFile(path);
        break;
    // This kind is accepted without writing a file; its case keeps it from being reported as
    // unknown.
    case kFileSavedAsNothing:
        break;
    case kFileTransform:
        WriteTransformFile(path);
        break;
    default:
        msgprintf(0, 0, "%s: Unknown save sub-message type %d\n", Name(), kind);
        break;
    }
    SetStatusText("Ready");
}

void UnloadDataFile(int32_t kind, int32_t fileId) {
    SetStatusText("Unloading");
    // The kind just selects this branch. The file is found by its front-end id alone, and an id
    // that is not listed deletes nothing.
    if (kind >= kFileMap && kind <= kLastDataFileKind) {
        ssInfArray<DataFile*>& files = LoadedFiles();
        for (int i = 0; i < files.Count(); ++i) {
            if (files[i]->GetFrontEndId() == fileId) {
                delete files[i];
                // The destructor has just taken the file off this list and shifted the later
                // entries, so the loop must not go on with the old index.
                break;
            }
        }
        // The user coordinates go once no data file is left; while another is still loaded they
        // stay.
        if (files.Count() == 0)
            DeleteUserCoord();
    } else if (kind != kFileTransform) {
        msgprintf(0, 0, "%s: Unknown unload sub-message type %d\n", Name(), kind);
    }
    AfterRequest();
}

void UnloadAllDataFiles() {
    ssInfArray<DataFile*>& files = LoadedFiles();
    // Each deletion shortens the list through the file's destructor, which is what ends the loop.
    // Going from the back means no remaining entry has to move.
    while (files.Count() > 0)
        delete files[files.Count() - 1];
}

void SyncDataFiles() {
    ssInfArray<DataFile*>& files = LoadedFiles();
    for (int i = 0; i < files.Count(); ++i)
        files[i]->Sync();
}

// ---- Configuration block ------------------------------------------------------------------

void SaveDataFilesBlocks(RecordFile_c& file) {
    ssInfArray<DataFile*>& files = LoadedFiles();
    for (int i = 0; i < files.Count(); ++i)
        files[i]->SaveConfig(file);
}

void InstallDataModelServices() {
    SceneServices services;
    services.timeLineTime = [] {
        double now = 0.0;
        TimeLineGetTime(&now);
        return now;
    };
    services.timeLineSetTime = [](double time) { TimeLineSetTime(&time); };
    InstallSceneServices(services);

    // The scene's boxes for the clip planes: the coordinate frame and every
    // data set's bounds; a data set whose bounds cannot be had is left out.
    SceneBoxSources boxes;
    // Returning false tells the caller that there is no cube to use; the error itself goes no
    // further.
    boxes.coordinateCube = [](SceneBox& cube) {
        try {
            Coord_c::GetCubeBox(cube.xmax, cube.xmin, cube.ymax, cube.ymin, cube.zmax, cube.zmin);
            return true;
        } catch (quorErr&) {
            return false;
        }
    };
    boxes.dataSetBounds = [](std::vector<SceneBox>& found) {
        const ssInfArray<DataSet*>& all = DataSet::All();
        for (int i = 0; i < all.Count(); ++i) {
            try {
                SceneBox box{};
                all[i]->GetBounds(box.xmax, box.xmin, box.ymax, box.ymin, box.zmax, box.zmin);
                // Reached when GetBounds did not throw, so a partly filled box does not get into
                // the result.
                found.push_back(box);
            } catch (quorErr&) {
            }
        }
    };
    InstallSceneBoxSources(boxes);
}

// The counter goes up before the load is tried, so the id given here may belong to a file that
// failed to load.
int32_t LastConfigFileId() {
    return DataModel::Current().configFileId;
}

// The block id is the file kind that SaveConfig wrote, and it becomes the kind of the load
// request. With a negative id the path is still read and searched for, but nothing is loaded.
void LoadDataFilesBlock(RecordFile_c& file, int blockId, int counter) {
    DataFile* loaded = nullptr;
    char path[kPathSize] = "";
    try {
        BlockRecords records(file);
        for (const auto& [tag, type, length, data] : records) {
            if (tag == data_file::Path) {
                if (type != RecordBytes) {
                    // A path of the wrong type is flagged and passed over, and reading goes on
                    // with the next record.
                    file.SetUnknownCode();
                    continue;
                }
                RecordCopyText(type, length, data, path, sizeof path);
                // Keeps the path as the configuration gave it, for the error text, before the
                // search result overwrites the buffer below.
                FileNotFound notFound{path, {}};
                if (path[0] != '\0') {
                    ConfiguredFile found = FindConfiguredFile(path, file.Directory());
                    notFound.lookedIn = std::move(found.lookedIn);
                    std::snprintf(path, sizeof path, "%s", found.path.c_str());
                }
                if (blockId >= 0 && path[0] != '\0') {
                    // The id is raised first and then used for both the listing and the load: if
                    // the last one was 7, this file is listed and answered as 8. The listing goes
                    // out before the load so that the front end knows the id when the result
                    // arrives.
                    const int32_t id = ++DataModel::Current().configFileId;
                    msgprintf(0, 0, "Loading '%s' Id = %d\n", path, id);
                    FileListedMsg listed;
                    listed.fileId = id;
                    listed.path = path;
                    SndBackMsg(listed);
                    loaded = LoadDataFile({blockId, path, id},
                                          notFound.lookedIn.empty() ? nullptr : &notFound);
                }
                continue;
            }
            if (tag == RecordBlockStart) {
                // The first value is the kind of the nested block; the other two are passed on
                // unchanged to LoadDerivedBlock. The zeros stand in for values that the record
                // does not supply.
                int16_t values[3] = {0, 0, 0};
                RecordTake(type, length, data, RecordInt16, values, 3);
                if (values[0] == kDataSetDerivedBlock && loaded != nullptr) {
                    LoadDerivedBlock(file, values[1], values[2], loaded);
                    continue;
                }
                // Tested before the case of a file that did not load, so a block of a foreign kind
                // is refused whether or not the load worked.
                if (values[0] != kDataSetDerivedBlock) {
                    file.Refuse("the block of data file '" + std::string(path) +
                                "' holds a block of kind " + std::to_string(values[0]) +
                                ", which the block of a data file may not hold.");
                    return;
                }
                // The data sets of a file that did not load have nothing to
                // take their blocks: the rest of this block is passed over.
                file.SetErrorFlag();
                msgprintf(0, 0, "Unable to process data set information from %s. FilePtr = 0x%x\n",
                          file.Path(), static_cast<unsigned>(reinterpret_cast<uintptr_t>(loaded)));
                // The skip is given this block's own kind, id and counter, not those of the nested
                // block just met, so that the whole data file block is passed over.
                file.SkipToBlockEnd(kDataFileBlock, blockId, counter);
                return;
            }
            file.SetUnknownCode();
            msgprintf(0, 0, "Unknown Code %d for datafile '%s'\n", tag, path);
        }
        // Running out of data here is marked as an error in the file, unlike the other ways the
        // records can end.
        if (records.End() == RecordEndOfData)
            file.SetErrorFlag();
    } catch (ssError& error) {
        const ssString text = error.GetText();
        const char* value = text;
        // The text goes through %s so that percent signs in it, from a path for example, are not
        // taken as formats.
        msgprintf(0, 0, "%s\n", value ? value : "");
    }
}
