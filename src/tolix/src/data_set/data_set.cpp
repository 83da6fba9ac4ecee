// The data set object: construction and destruction, and the limits and
// paths it tells of itself.
#include "tolix/data_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "data_set/data_set_defaults.h"
#include "data_set/data_set_shared.h"
#include "data_set/header_io.h"
#include "data_set/header_snapshot.h"
#include "data_set/scheme_records.h"
#include "data_set/system_locks.h"
#include "errors/global_error_text.h"
#include "netcdf/classic_header.h"
#include "netcdf/failed_file.h"
#include "ssclib/path_forms.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/handle_tables.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/tolixc.h"

namespace txdataset {

void splitPath(const std::string& path, std::string& dir, std::string& file) {
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        dir = ".\\";
        file = path;
    } else {
        dir = StoredPath(path.substr(0, cut + 1));
        file = path.substr(cut + 1);
    }
}

} // namespace txdataset

TXDataSet::TXDataSet() {
    InitializeObject();
}

TXDataSet::TXDataSet(const char* dataSetName, const char* date, const char* organizationName,
                     int overwrite) {
    InitializeObject();
    CreateDataSet(dataSetName, date, organizationName, DefaultMaxSchemes, DefaultMaxPaths,
                  DefaultMaxVariables, DefaultMaxVectors, TXDefaultPathLength, TXDefaultNameLength,
                  overwrite);
}

TXDataSet::TXDataSet(const char* dataSetName, const char* date, const char* organizationName,
                     int schemesLimit, int pathsLimit, int variablesLimit, int vectorsLimit,
                     int pathNameLimit, int nameLengthLimit, int overwrite) {
    InitializeObject();
    CreateDataSet(dataSetName, date, organizationName, schemesLimit, pathsLimit, variablesLimit,
                  vectorsLimit, pathNameLimit, nameLengthLimit, overwrite);
}

TXDataSet::TXDataSet(const char* dataSetName, int mode) {
    InitializeObject();
    Open(dataSetName, mode);
}

TXDataSet::~TXDataSet() {
    CloseAll();
}

void TXDataSet::CloseAll() {
    // Schemes go first: closing a scheme may still write its header rows.
    for (auto& record : schemeTable) {
        if (record == nullptr || record->openScheme == nullptr)
            continue;
        const auto [scheme, owned] = txTakeOpenScheme(*record);
        if (owned) {
            // No flat handle may lead to the deleted object.
            TXForgetSchemeHandles(scheme);
            delete scheme;
        } else {
            // The caller's object stays alive and keeps its handle, so that its
            // owner can still close it; it no longer reaches this data set.
            scheme->dataSet = nullptr;
            scheme->entryID = -1;
        }
    }
    while (!retiredSchemes.empty()) {
        TXScheme* scheme = retiredSchemes.back();
        retiredSchemes.pop_back();
        TXForgetSchemeHandles(scheme);
        delete scheme;
    }
    schemeTable.clear();
    pathTable.clear();
    if (headerID >= 0) {
        TXQuietNetcdf quiet;
        // A header whose write failed goes without netCDF writing its unsure copy of it.
        if (!TXHasFailedWrite(headerID))
            TXFileFlush(headerID);
        LetHeaderGo();
    }
    headerID = -1;
    // The data file is no longer written here: another process may write it.
    writerLock.Release();
    if (heldLockFile >= 0 && !heldLockFileName.empty() &&
        txSameFile(heldLockFile, heldLockFileName))
        ::unlink(heldLockFileName.c_str());
    ReleaseLockFile();
}

void TXDataSet::ReleaseLockFile() {
    if (heldLockFile >= 0)
        ::close(heldLockFile);
    heldLockFile = -1;
    heldLockFileName.clear();
}

int TXDataSet::HoldForWriting(const std::string& nativePath, bool creating) {
    if (writerLock.Take(AT_FDCWD, nativePath, creating) != 0)
        return 1;
    // A file at the writer's file's name that no writer made, and may not be removed, is said
    // as what it is.
    const std::string refusal = !writerLock.Obstacle().empty()
                                    ? writerLock.Obstacle()
                                    : std::string(fileName) + " is being written by " +
                                          writerLock.Holder();
    TX_FAIL(creating ? TXConstructorFailed : TXCannotOpenFile, "%s", refusal.c_str());
    // The latest error text of the process (at most 80 characters) is the
    // refusal itself, so that the writer is named whole.
    txFormatGlobalError(80, "%s", refusal.c_str());
    return -1;
}

int TXDataSet::InitializeObject() {
    // netCDF returns on a failure, which the data set tells on its error stack, instead of
    // printing it and ending the process.
    ncopts = 0;
    name.clear();
    fileName[0] = '\0';
    description.clear();
    creationDate.clear();
    organization.clear();
    pathCount = 0;
    schemeCount = 0;
    messageText[0] = '\0';
    scratchText[0] = '\0';
    directory[0] = '\0';
    headerID = -1;
    schemeTypesVar = schemeNamesVar = pathsVar = pathSpaceUsedVar = pathSpaceMaxVar = -1;
    writeFlag = 0;
    processLockCount = 0;
    fileNameFlags = TXFileFormatFlags;
    kind = 0;
    timeStepsDim = maxSchemesDim = maxPathsDim = maxVariablesDim = -1;
    maxVectorsDim = maxPathNameDim = maxNameLengthDim = -1;
    maxNameLength = maxPathName = maxVariables = maxVectors = maxSchemes = maxPaths = 0;
    formatVersion = -1;
    return 1;
}

std::string TXDataSet::HeaderPath() const {
    return std::string(directory) + fileName;
}

int TXDataSet::GetPathID(const char* path) {
    if (path == nullptr)
        return -1;
    for (int i = 0; i < pathCount; ++i) {
        const char* full = GetPath(i);
        if (full != nullptr && std::strcmp(full, path) == 0)
            return i;
    }
    return -1;
}

int TXDataSet::GetDataSetParameters(int* schemesOut, int* pathsOut, int* variablesOut,
                                    int* vectorsOut, int* pathNameOut, int* nameLengthOut) {
    if (schemesOut != nullptr)
        *schemesOut = maxSchemes;
    if (pathsOut != nullptr)
        *pathsOut = maxPaths;
    if (variablesOut != nullptr)
        *variablesOut = maxVariables;
    if (vectorsOut != nullptr)
        *vectorsOut = maxVectors;
    if (pathNameOut != nullptr)
        *pathNameOut = maxPathName;
    if (nameLengthOut != nullptr)
        *nameLengthOut = maxNameLength;
    return 1;
}

void TXDataSet::GetFullCurrentPath(char* out) {
    if (out == nullptr)
        return;
    std::snprintf(out, DirectorySize + FileNameSize, "%s%s", directory, fileName);
}
