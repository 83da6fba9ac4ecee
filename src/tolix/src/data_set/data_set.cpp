// The data set object: construction, creating a new header file, opening an
// existing data file (or a single scheme file as a floating data set),
// error reporting and destruction.
#include "tolix/data_set.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "data_set/data_set_defaults.h"
#include "data_set/header_io.h"
#include "data_set/header_snapshot.h"
#include "data_set/native_path.h"
#include "data_set/scheme_records.h"
#include "errors/global_error_text.h"
#include "netcdf/classic_header.h"
#include "ssclib/path_forms.h"
#include "ssclib/regular_file.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/handle_tables.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/record_layout.h"
#include "tolix/scheme.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"

namespace {

constexpr int LongestName = 256;
constexpr int LongestOpenName = 523;

bool isRegularFile(const std::string& storedPath) {
    struct stat status;
    return ::stat(txNativePath(storedPath).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Splits a stored path at its last separator; a bare name has the directory
// ".\".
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

// The current time as a time-base text with the unit word "NoOffset".
std::string nowAsTimeBase() {
    return GetNCTimeUU("NoOffset", TXMissingTime);
}

} // namespace

TXDataSet::TXDataSet() {
    InitializeObject();
}

TXDataSet::TXDataSet(const char* dataSetName, const char* date, const char* organizationName,
                     int overwrite) {
    InitializeObject();
    CreateDataSet(dataSetName, date, organizationName, DefaultMaxSchemes, DefaultMaxPaths,
                  DefaultMaxVariables, DefaultMaxVectors, DefaultMaxPathName, DefaultMaxNameLength,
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
        TXFileFlush(headerID);
        TXCloseFile(headerID);
    }
    headerID = -1;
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

int TXDataSet::ErrorHandler(const char* message, const char* file, int32_t line, int code) {
    err.AddErr(message, file, line, code, ncerr);
    ncerr = 0;
    return -1;
}

int TXDataSet::ErrorHandler(const char* message, int origin, int code) {
    err.AddErr(message, origin, code, ncerr);
    ncerr = 0;
    return -1;
}

int TXDataSet::Report(const char* file, int line, int code, const char* format, ...) {
    // The message goes on the error stack whole, a path and its reason however long; the data
    // set's own text keeps what fits.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    std::snprintf(messageText, sizeof messageText, "%s", text.c_str());
    return ErrorHandler(text.c_str(), file, line, code);
}

int TXDataSet::InvalidateDataSet() {
    headerID = -1;
    return -1;
}

int TXDataSet::UnableToCreate(const char* reason) {
    TX_FAIL(TXConstructorFailed, "Unable to Create DataSet, %s", reason != nullptr ? reason : "");
    return InvalidateDataSet();
}

int TXDataSet::UnableToOpen(const char* reason) {
    TX_FAIL(TXCannotOpenFile, "Unable to Open DataSet, %s", reason != nullptr ? reason : "");
    // A header that was opened is closed again, so that no netCDF handle is
    // left behind by a failed open.
    if (headerID >= 0) {
        TXQuietNetcdf quiet;
        TXCloseFile(headerID);
    }
    return InvalidateDataSet();
}

std::string TXDataSet::HeaderPath() const {
    return std::string(directory) + fileName;
}

int TXDataSet::CreateDataSet(const char* dataSetName, const char* date,
                             const char* organizationName, int schemesLimit, int pathsLimit,
                             int variablesLimit, int vectorsLimit, int pathNameLimit,
                             int nameLengthLimit, int overwrite) {
    if (headerID >= 0 || !schemeTable.empty() || !pathTable.empty()) {
        CloseAll();
        InitializeObject();
    }
    // Every limit is kept in the header as a dimension one longer than it.
    const auto outside = [](int limit) { return limit < 1 || limit == INT_MAX; };
    if (outside(schemesLimit) || outside(pathsLimit) || outside(variablesLimit) ||
        outside(vectorsLimit) || outside(pathNameLimit) || nameLengthLimit == INT_MAX)
        return UnableToCreate("invalid limits");
    maxSchemes = schemesLimit;
    maxPaths = pathsLimit;
    maxVariables = variablesLimit;
    maxVectors = vectorsLimit;
    maxPathName = pathNameLimit;
    maxNameLength = nameLengthLimit < 35 ? 35 : nameLengthLimit;
    formatVersion = TXLibraryFormatVersion;
    writeFlag = 1;

    const double estimate = static_cast<double>(maxSchemes) * maxVariables * maxNameLength +
                            static_cast<double>(maxSchemes) * maxVectors * maxNameLength +
                            static_cast<double>(maxPaths) * maxPathName + 3840.0 * maxSchemes +
                            10000.0;

    std::string given = dataSetName != nullptr ? dataSetName : "NewTolixHeader";
    if (given.size() > LongestName)
        return UnableToCreate("name too long");
    if (given.size() >= 2 && given.compare(given.size() - 2, 2, "$D") == 0) {
        const std::time_t now = std::time(nullptr);
        std::tm gmt{};
        gmtime_r(&now, &gmt);
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%d-%d-%d", gmt.tm_year, gmt.tm_mon + 1, gmt.tm_mday);
        std::string dated = given.substr(0, given.size() - 2) + stamp;
        given = dated.size() < LongestName ? dated : given.substr(0, given.size() - 2);
    }

    char formed[TX_HEADER_NAME_SIZE];
    if (FormatTolixFileName(formed, fileNameFlags & 1, given.c_str(), formatVersion) != 1)
        return UnableToCreate("name too long");
    std::string dir, file;
    splitPath(formed, dir, file);
    if (dir == ".\\")
        dir.clear();
    if (file.empty() || file.size() >= FileNameSize || dir.size() >= DirectorySize)
        return UnableToCreate("name too long");
    std::snprintf(directory, sizeof directory, "%s", dir.c_str());
    std::snprintf(fileName, sizeof fileName, "%s", file.c_str());

    if (ReadLinkParts(formed, TXLinkNewFile, 0, nullptr, nullptr) != 1 && overwrite == 0) {
        TX_FAIL(TXFileExists, "File %s already exists", formed);
        return InvalidateDataSet();
    }

    name = fileName;
    creationDate = date == nullptr || std::strncmp(date, "now", 3) == 0 ? nowAsTimeBase() : date;
    organization = organizationName != nullptr ? organizationName : "Default-Organization";
    description = " ";

    pathTable.clear();
    auto first = std::make_unique<TXPathInfo_c>();
    first->path = "./";
    first->spaceUsed = static_cast<float>(estimate / 1024.0);
    pathTable.push_back(std::move(first));
    pathCount = 1;

    // A lock file left by another process after the wait is broken: a new
    // header replaces whatever was there.  The lock is then held while the
    // header is written.
    const int savedEcho = txErrorEchoMode();
    txSetErrorEchoMode(0);
    TXFileLock lock(this, nullptr, 2);
    if (lock.IsLocked() == 1 && lock.UnlockFile() != 1) {
        txSetErrorEchoMode(savedEcho);
        return InvalidateDataSet();
    }
    txSetErrorEchoMode(savedEcho);
    lock.LockFile();

    const std::string nativePath = txNativePath(HeaderPath());
    const int ncid = TXCreateFile(nativePath.c_str(), NC_CLOBBER | NC_SHARE);
    if (ncid == -1)
        return UnableToCreate("file create failed");

    // A failed definition removes the half-written file.
    const auto fail = [&](const char* reason) {
        {
            TXQuietNetcdf quiet;
            TXCloseFile(ncid);
        }
        std::remove(nativePath.c_str());
        return UnableToCreate(reason);
    };

    const struct {
        const char* dimension;
        long length;
        int* id;
    } dims[] = {
        {"TimeSteps", NC_UNLIMITED, &timeStepsDim},
        {"MaxSchemes", maxSchemes + 1, &maxSchemesDim},
        {"MaxPaths", maxPaths + 1, &maxPathsDim},
        {"MaxVariables", maxVariables + 1, &maxVariablesDim},
        {"MaxVectors", maxVectors + 1, &maxVectorsDim},
        {"MaxPathName", maxPathName + 1, &maxPathNameDim},
        {"MaxNameLength", maxNameLength + 1, &maxNameLengthDim},
    };
    for (const auto& d : dims) {
        *d.id = TXDimensionDefine(ncid, d.dimension, d.length);
        if (*d.id == -1)
            return fail("error writing file");
    }

    const int pathDims[2] = {maxPathsDim, maxPathNameDim};
    pathsVar = TXVariableDefine(ncid, "Paths", NC_CHAR, 2, pathDims);
    pathSpaceUsedVar = TXVariableDefine(ncid, "PathSpaceUsed", NC_FLOAT, 1, &maxPathsDim);
    const float noSpace = 0.0f;
    TXWriteAttribute(ncid, pathSpaceUsedVar, "_FillValue", NC_FLOAT, 1, &noSpace);
    pathSpaceMaxVar = TXVariableDefine(ncid, "PathSpaceMax", NC_FLOAT, 1, &maxPathsDim);
    const int nameDims[2] = {maxSchemesDim, maxNameLengthDim};
    schemeNamesVar = TXVariableDefine(ncid, "SchemeNames", NC_CHAR, 2, nameDims);
    schemeTypesVar = TXVariableDefine(ncid, "SchemeTypes", NC_CHAR, 2, nameDims);

    const short version = TXLibraryFormatVersion;
    if (TXWriteAttribute(ncid, NC_GLOBAL, "TXKA", NC_SHORT, 1, &version) == -1)
        return fail("error writing file");
    txWriteTextAttribute(ncid, NC_GLOBAL, "CreationDate", creationDate);
    txWriteTextAttribute(ncid, NC_GLOBAL, "OrganizationName", organization);
    const short onePath = 1, none = 0, memoryMode = 2;
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofPaths", NC_SHORT, 1, &onePath);
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofSchemes", NC_SHORT, 1, &none);
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofDiscretes", NC_SHORT, 1, &none);
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofGrids", NC_SHORT, 1, &none);
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofParticles", NC_SHORT, 1, &none);
    txWriteTextAttribute(ncid, NC_GLOBAL, "Description", description);
    TXWriteAttribute(ncid, NC_GLOBAL, "MemoryMode", NC_SHORT, 1, &memoryMode);
    txWriteTextAttribute(ncid, NC_GLOBAL, "NameOfDataSet", name);
    if (TXDefineToggle(0, ncid) == -1)
        return fail("error writing file");

    for (int i = 0; i < pathCount; ++i)
        txWriteTextRow(ncid, pathsVar, i, maxPathName + 1,
                       pathTable[static_cast<size_t>(i)]->path.c_str());
    TXFileFlush(ncid);
    headerID = ncid;
    return 1;
}

namespace {

// The five names under which a data file is looked for: as given, then the
// header-file forms in both name forms for the current and the oldest format.
bool findNameForm(const char* given, int longNames, std::string& found) {
    if (isRegularFile(given)) {
        found = given;
        return true;
    }
    const struct {
        int longNames;
        int version;
    } forms[] = {{longNames, TXLibraryFormatVersion},
                 {!longNames, TXLibraryFormatVersion},
                 {longNames, 1},
                 {!longNames, 1}};
    char formed[TX_HEADER_NAME_SIZE];
    for (const auto& form : forms) {
        if (FormatTolixFileName(formed, form.longNames, given, form.version) == 1 &&
            isRegularFile(formed)) {
            found = formed;
            return true;
        }
    }
    return false;
}

} // namespace

int TXDataSet::Open(const char* dataSetName, int mode) {
    if (dataSetName != nullptr && mode != 0 && mode != 1) {
        std::string found;
        const bool exists = findNameForm(dataSetName, fileNameFlags & 1, found);
        if (mode == 4)
            return CreateDataSet(dataSetName, nullptr, nullptr, DefaultMaxSchemes, DefaultMaxPaths,
                                 DefaultMaxVariables, DefaultMaxVectors, DefaultMaxPathName,
                                 DefaultMaxNameLength, 1);
        if (mode == 2) {
            if (!exists) {
                // A folder, a FIFO or a loop of links in the data file's place is told as what
                // it is.
                const std::string refusal =
                    ssPlaceRefusal(txNativePath(dataSetName).c_str(), "a data file");
                if (refusal.empty())
                    TX_FAIL(TXGeneralError, "Unable to open Datafile: %s does not exist",
                            dataSetName);
                else
                    TX_FAIL(TXGeneralError, "Unable to open Datafile: %s %s", dataSetName,
                            refusal.c_str());
                return InvalidateDataSet();
            }
            mode = 0;
        } else if (mode == 8) {
            mode = 1;
        }
    }
    return OpenDataSet(dataSetName, mode);
}

int TXDataSet::OpenDataSet(const char* dataSetName, int mode) {
    if (headerID >= 0 || !schemeTable.empty() || !pathTable.empty()) {
        CloseAll();
        InitializeObject();
    }
    if (dataSetName == nullptr) {
        TX_FAIL(TXInvalidParameter, "DSName may not be NULL");
        return InvalidateDataSet();
    }
    if (std::strlen(dataSetName) > LongestOpenName) {
        TX_FAIL(TXGeneralError, "Unable to locate DataSet: %s", dataSetName);
        return InvalidateDataSet();
    }
    std::string found;
    if (!findNameForm(dataSetName, fileNameFlags & 1, found)) {
        const std::string refusal =
            ssPlaceRefusal(txNativePath(dataSetName).c_str(), "a data file");
        if (refusal.empty())
            TX_FAIL(TXGeneralError, "Unable to locate DataSet: %s", dataSetName);
        else
            TX_FAIL(TXGeneralError, "Unable to locate DataSet: %s %s", dataSetName,
                    refusal.c_str());
        return InvalidateDataSet();
    }
    std::string dir, file;
    splitPath(found, dir, file);
    if (file.size() >= FileNameSize || dir.size() >= DirectorySize)
        return UnableToOpen("name too long");
    std::snprintf(directory, sizeof directory, "%s", dir.c_str());
    std::snprintf(fileName, sizeof fileName, "%s", file.c_str());

    std::string fullName;
    if (FindFile(fileName, 1, ".Tolix", nullptr, 1, &fullName, nullptr) != 1)
        return InvalidateDataSet();
    // The header may have been found with ".Tolix" appended.
    splitPath(fullName, dir, file);
    if (file.size() < FileNameSize)
        std::snprintf(fileName, sizeof fileName, "%s", file.c_str());

    if (mode != 0 && mode != 1) {
        TX_FAIL(TXInvalidParameter, "Read/Write flag");
        mode = 0;
    }
    // The header is read while no other process is changing it: a reader
    // waits for a lock another process holds, a writer takes the lock.
    TXFileLock lock(this, nullptr, 2);
    if (mode == 1 && (lock.IsLocked() == 0 || IsLockedByThisProcess() > 0))
        lock.LockFile();
    writeFlag = mode;
    int ncid;
    int refusal = NC_NOERR;
    const std::string nativeName = txNativePath(fullName);
    {
        TXQuietNetcdf quiet;
        // A reader shares the header with writers that go on changing it:
        // netCDF then keeps no stale copy of what it read.
        ncid =
            TXOpenFile(nativeName.c_str(), mode == 1 ? NC_WRITE | NC_SHARE : NC_NOWRITE | NC_SHARE);
        refusal = ncerr;
    }
    if (ncid == -1) {
        // The path as the file system names it, and the reason: the system's, as "Permission
        // denied", where the file cannot be opened at all, else netCDF's.
        // A file cut short inside its header, or one that is no netCDF file, is told as such:
        // netCDF's reason then names only what it tripped on (a name too long).
        std::string why = nc_strerror(refusal);
        const int probe = ::open(nativeName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            why = std::strerror(errno);
        else {
            ::close(probe);
            const std::string reason = TXUnopenedFileReason(nativeName);
            if (!reason.empty())
                why = "the file " + reason;
        }
        const std::string reason = "Cannot Open file " +
                                   std::filesystem::path(nativeName).lexically_normal().string() +
                                   ": " + why;
        return UnableToOpen(reason.c_str());
    }
    headerID = ncid;

    int isHeader = 0;
    int version;
    {
        TXQuietNetcdf quiet;
        version = TXVerCheck(ncid, &isHeader, nullptr);
    }
    formatVersion = static_cast<short>(version);
    if (isHeader == 1)
        return OpenTolixFile();
    if (version == -3) {
        // A netCDF file that is neither a header nor a scheme file.
        TX_FAIL(TXConstructorFailed, "Cannot Read Tolix Header");
        TXQuietNetcdf quiet;
        TXCloseFile(headerID);
        return InvalidateDataSet();
    }
    return OpenSchemeFile(fullName);
}

int TXDataSet::OpenTolixFile() {
    TXQuietNetcdf quiet;
    const int ncid = headerID;
    // A header cut short (a full disk, a broken copy) lacks the tables of its
    // paths and schemes, which netCDF would read as zeros: it is refused.
    if (const std::string cut = HeaderCutShort(); !cut.empty())
        return UnableToOpen(cut.c_str());
    std::string text;
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "NameOfDataSet", text))
        return UnableToOpen("Required Attribute NameOfDataSet not found");
    name = text;

    bool complete = true;
    complete &= txReadTextAttribute(ncid, NC_GLOBAL, "CreationDate", creationDate);
    complete &= txReadTextAttribute(ncid, NC_GLOBAL, "OrganizationName", organization);
    complete &= txReadTextAttribute(ncid, NC_GLOBAL, "Description", description);
    short paths = 0;
    complete &= txReadShortAttribute(ncid, NC_GLOBAL, "NumberofPaths", paths);
    pathsVar = TXVariableID(ncid, "Paths");

    const struct {
        const char* dimension;
        int* id;
        int* limit;
        int fallback;
    } dims[] = {
        {"TimeSteps", &timeStepsDim, nullptr, 0},
        {"MaxSchemes", &maxSchemesDim, &maxSchemes, 32},
        {"MaxPaths", &maxPathsDim, &maxPaths, 16},
        {"MaxVariables", &maxVariablesDim, &maxVariables, 100},
        {"MaxVectors", &maxVectorsDim, &maxVectors, 30},
        {"MaxPathName", &maxPathNameDim, &maxPathName, 128},
        {"MaxNameLength", &maxNameLengthDim, &maxNameLength, 64},
    };
    for (const auto& d : dims) {
        *d.id = TXDimensionID(ncid, d.dimension);
        if (*d.id == -1 && d.id != &maxPathNameDim) {
            TX_FAIL(TXConstructorFailed, "Cannot Read Tolix Header");
            TXCloseFile(headerID);
            return InvalidateDataSet();
        }
        if (d.limit == nullptr)
            continue;
        long length = 0;
        if (*d.id >= 0 && TXDimensionInq(ncid, *d.id, nullptr, &length) != -1 && length >= 1 &&
            length <= INT_MAX)
            *d.limit = static_cast<int>(length - 1);
        else
            *d.limit = d.fallback;
    }
    if (formatVersion > 2) {
        pathSpaceUsedVar = TXVariableID(ncid, "PathSpaceUsed");
        pathSpaceMaxVar = TXVariableID(ncid, "PathSpaceMax");
    }

    short schemes = 0;
    complete &= txReadShortAttribute(ncid, NC_GLOBAL, "NumberofSchemes", schemes);
    schemeTypesVar = TXVariableID(ncid, "SchemeTypes");
    schemeNamesVar = TXVariableID(ncid, "SchemeNames");
    complete &= pathsVar != -1 && schemeTypesVar != -1 && schemeNamesVar != -1;
    complete &= paths >= 0 && paths <= maxPaths + 1 && schemes >= 0 && schemes <= maxSchemes + 1;
    if (complete) {
        pathCount = paths;
        complete = ReadPaths(0) == 1;
    }
    if (!complete) {
        TX_FAIL(TXConstructorFailed, "Error Reading Tolix Header");
        TXCloseFile(headerID);
        return InvalidateDataSet();
    }

    if (const std::string damage = HeaderDamage(schemes); !damage.empty())
        return UnableToOpen(damage.c_str());
    schemeCount = schemes;
    for (int i = 0; i < schemeCount; ++i)
        if (InitializeSchemeInfo(i) != 1)
            return -1;
    return 1;
}

std::string TXDataSet::HeaderCutShort() const {
    const std::string shown =
        std::filesystem::path(txNativePath(HeaderPath())).lexically_normal().string();
    const int look = ::open(shown.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (look < 0)
        return {};
    struct stat status = {};
    std::optional<int64_t> end;
    if (::fstat(look, &status) == 0 && S_ISREG(status.st_mode))
        end = TXReadFixedDataEnd(look);
    ::close(look);
    if (!end || *end <= status.st_size)
        return {};
    return shown + " is cut short: its tables of paths and schemes lie past its end";
}

std::string TXDataSet::HeaderDamage(int schemes) const {
    const std::string shown =
        std::filesystem::path(txNativePath(HeaderPath())).lexically_normal().string();
    // The tag names the format the entries are read by: a number that names none (0, a negative
    // number, a format newer than this library's) would have them looked up by the wrong names.
    const int newest = TXLibraryFormatVersion % 100;
    int stored = 0;
    const int version = TXVerCheck(headerID, nullptr, &stored);
    if (version < 1 || version > newest)
        return shown + " is damaged: its format tag (attribute TXKA) is " + std::to_string(stored) +
               ", which names no format this library reads (1 to " + std::to_string(newest) +
               ", or one of those above 100, as " + std::to_string(TXLibraryFormatVersion) + ")";
    // A scheme's entry is written only once NumberofSchemes counts it: entries past the count
    // are schemes the count leaves out.
    const auto hasEntry = [&](int index) {
        const std::string number = std::to_string(index);
        if (TXVariableID(headerID, ("Scheme-" + number).c_str()) != -1)
            return true;
        std::string type;
        if (!txReadTextRow(headerID, schemeTypesVar, index, maxNameLength + 1, type))
            return false;
        type = txTrimTrailingBlanks(type);
        return !type.empty() &&
               (TXVariableID(headerID, ("Scheme-" + number + "-" + type).c_str()) != -1 ||
                TXVariableID(headerID, ("Scheme " + number + ":" + type).c_str()) != -1);
    };
    int listed = schemes;
    while (listed <= maxSchemes && hasEntry(listed))
        ++listed;
    if (listed == schemes)
        return {};
    return shown + " is damaged: its attribute NumberofSchemes is " + std::to_string(schemes) +
           ", but it holds the entries of " + std::to_string(listed) + " schemes";
}

int TXDataSet::ReadPaths(int from) {
    pathTable.resize(static_cast<size_t>(from));
    for (int i = from; i < pathCount; ++i) {
        auto record = std::make_unique<TXPathInfo_c>();
        std::string row;
        if (!txReadTextRow(headerID, pathsVar, i, maxPathName + 1, row))
            return -1;
        row = txTrimTrailingBlanks(row);
        record->path = row.empty() ? ".\\" : StoredPath(row);
        if (formatVersion > 2) {
            float value;
            if (txReadFloatValue(headerID, pathSpaceUsedVar, i, value))
                record->spaceUsed = value;
            if (txReadFloatValue(headerID, pathSpaceMaxVar, i, value))
                record->maxSpace = value;
        }
        pathTable.push_back(std::move(record));
    }
    return 1;
}

int TXDataSet::OpenSchemeFile(const std::string& schemeFilePath) {
    TXQuietNetcdf quiet;
    const int ncid = headerID;
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "title", name))
        name = "no title";
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "Creator", organization))
        organization = "No Creator";
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "Description", description))
        description = "No Description";
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "CreationDate", creationDate))
        creationDate = "No Offset since 1970-1-1 0:00:00.0 0:0";

    pathCount = 1;
    maxPaths = 1;
    maxSchemes = 1;
    maxVariables = -1;
    maxVectors = -1;
    maxNameLength = 256;
    maxPathName = 256;
    std::string dir, file;
    splitPath(schemeFilePath, dir, file);
    auto path = std::make_unique<TXPathInfo_c>();
    path->path = dir;
    pathTable.clear();
    pathTable.push_back(std::move(path));

    auto record = std::make_unique<TXSchemeInfo_c>();
    record->schemeNumber = 0;
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "name", record->schemeName))
        record->schemeName = name;
    record->schemeName = txTrimTrailingBlanks(record->schemeName);
    record->fileName = file;
    std::string type;
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "SchemeType", type) &&
        DetermineSchemeFileType(type) != 1)
        type = "unknown type";
    record->typeText = txTrimTrailingBlanks(type);
    record->typeBits = TypeBitsOf(record->typeText.c_str());
    if (record->typeBits == 0)
        record->typeBits = TXGriddedBit;
    record->derivedFlag = 0;
    schemeTable.clear();
    schemeTable.push_back(std::move(record));
    schemeCount = 1;
    kind = 2;
    return 1;
}

int TXDataSet::DetermineSchemeFileType(std::string& typeOut) {
    char dimension[NC_MAX_NAME + 1];
    long length = 0;
    if (TXDimensionInq(headerID, 1, dimension, &length) == -1)
        return -1;
    if (std::strcmp(dimension, "NumberofPoints") == 0)
        typeOut = "Discrete";
    else if (std::strcmp(dimension, "NumberofXPoints") == 0)
        typeOut = "Gridded";
    return 1;
}

int TXDataSet::TypeBitsOf(const char* typeText) const {
    if (typeText == nullptr)
        return 0;
    if (std::strcmp(typeText, "Discrete") == 0)
        return TXDiscreteBit;
    if (std::strcmp(typeText, "Gridded") == 0)
        return TXGriddedBit;
    if (std::strcmp(typeText, "Particle") == 0)
        return TXParticleBit;
    if (std::strcmp(typeText, "Mesh") == 0)
        return TXMeshBit;
    if (std::strcmp(typeText, "TIN") == 0)
        return TXTINBit;
    return 0;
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
