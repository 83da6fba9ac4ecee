#pragma once

#include "server/data_set_kind.h"
#include "server/id_object.h"
#include "server/model_sync.h"

#include "link/command_messages.h"
#include "ssclib/inf_array.h"
#include "ssclib/ss_string.h"

#include <cstdint>
#include <string>
#include <vector>

// A data file is one file that the server has loaded: a Tolix data file or a
// background map. It owns its data classes, which own its data sets. The
// list of loaded data files keeps them in load order; the front end names a
// file by the id it put into its load request. Main thread only.

class Dataclass;
class DataSet;
class RecordFile_c;

// File kinds are the load sub-types that make them (kFileTolix and the others of
// link/command_messages.h).

// What a saved scene says of the data set an object was built on.
struct SchemeDescription {
    const char* dataSetName = nullptr;
    const char* className = nullptr;
    DataSetKind kind = DataSetKind::Discrete;
    int32_t dimensions = 0;
    const ssInfArray<ssString>* variables = nullptr; // none: no variable to check
};

class DataFile : public IdObject_c, public ModelSyncDataFile {
public:
    // Takes the next id, keeps the front end's id, the name (the path as
    // given) and the kind, reports "Loading Data File %s" and joins the list
    // of loaded files.
    DataFile(int32_t frontEndId, const char* name, int32_t fileKind);
    // Deletes every data class (and so every data set) and leaves the list.
    ~DataFile() override;

    // Reads the file and builds its data classes and data sets.
    virtual void Build() = 0;
    // Brings a data set of the file up to date with frames written since.
    void SyncDataSet(DataSet*) override {}
    int IsModelRunning(DataSet*) override { return 0; }
    // Synchronises the file with what a running model wrote.
    virtual void Sync() {}

    int32_t GetFileKind() const { return fileKind_; }
    int32_t GetFrontEndId() const { return GetSecondId(); }
    ssInfArray<Dataclass*>& Classes() { return classes_; }
    // The names of the file's data sets that could not be loaded and were left out.
    std::vector<std::string>& LeftOut() { return leftOut_; }

    // The data class of the file with that name (two missing names are equal),
    // or null.
    Dataclass* FindClass(const char* className);
    // Writes the file's configuration block with its data sets' blocks.
    void SaveConfig(RecordFile_c& file);
    // The data sets of this file that fit the description; narrowed by name
    // and class name when more than one fits, or when the file has a data set
    // of the description's name (loaded or left out). Returns the number found.
    int FindSchemes(const SchemeDescription& description, ssInfArray<DataSet*>& result);

    // Every loaded data file, in load order.
    static const ssInfArray<DataFile*>& Loaded();

private:
    int32_t fileKind_;
    ssInfArray<Dataclass*> classes_{10};
    std::vector<std::string> leftOut_;
};

// The data sets of every loaded file that fit the description: those that
// also have its name and class name, else those with its name, else all
// that fit, where no loaded file has a data set of its name (loaded or left
// out).
void FindMatchingSchemes(const SchemeDescription& description, ssInfArray<DataSet*>& result);

// The front end's requests.
struct LoadRequest {
    int32_t kind = 0;
    std::string path;
    int32_t fileId = 0;
};
// A configuration's file that is in none of the places it was looked for: the path the
// configuration gave and those places.
struct FileNotFound {
    std::string given;
    std::vector<std::string> lookedIn;
};
// Command 22: the new data file, or null. With a file not found, the load fails naming the path
// given and the places looked in.
DataFile* LoadDataFile(const LoadRequest& request, const FileNotFound* notFound = nullptr);
// Command 24.
void SaveDataFile(int32_t kind, const char* path);
// Command 23.
void UnloadDataFile(int32_t kind, int32_t fileId);
// Command 39's part: every loaded data file is deleted, the last first.
void UnloadAllDataFiles();
// Synchronises every loaded data file with what running models wrote.
void SyncDataFiles();

// Reads a data-file block (kDataFileBlock) of a configuration file and loads the
// files it names, with ids counted from 10001 for the whole run.
void LoadDataFilesBlock(RecordFile_c& file, int blockId, int counter);
// Writes a data-file block for every loaded data file (configuration files
// only: macro files hold no data files).
void SaveDataFilesBlocks(RecordFile_c& file);
// The configuration id counter's last value (10000 before any).
int32_t LastConfigFileId();
// Installs the time line with the view state that saves and restores the
// current time, and the coordinate frame and the data sets' bounds as the
// boxes of the clip planes.
void InstallDataModelServices();
