// Opening an existing data file, or a single scheme file as a floating data
// set, and reading its tables of paths and schemes.
#include "tolix/data_set.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data_set/data_set_defaults.h"
#include "data_set/data_set_shared.h"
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
#include "tolix/netcdf_io.h"
#include "tolix/record_layout.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"
#include "tolix/tolixc.h"

using txdataset::splitPath;

namespace {

constexpr int LongestOpenName = 523;

// Whether a regular file is at the stored path exactly as it is written.
bool isRegularFileAsWritten(const std::string& storedPath) {
    struct stat status;
    return ::stat(HostPath(storedPath.c_str()).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether the file at the host path is a data file's header, looked at cheaply: a regular file
// (never a FIFO that would be waited on) that netCDF opens, which checks its magic number, and
// that carries the header's format tag (TXKA).
bool isDataFileHeader(const std::string& hostPath) {
    struct stat status;
    if (::stat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    TXQuietNetcdf quiet;
    const int ncid = TXOpenFile(hostPath.c_str(), NC_NOWRITE);
    if (ncid == -1)
        return false;
    int isHeader = 0;
    TXVerCheck(ncid, &isHeader, nullptr);
    TXCloseFile(ncid);
    return isHeader == 1;
}

// Finds the data file that a data set's name gives.  Its header is looked for under the
// header-file forms of the name, in both name forms for the current and the oldest format: each
// as it is written first, and only where none is there in other letter case (SAMPLE.TLX), and
// then only a data file's header is taken, never another file whose name differs only in case.
// Only then is the name taken as given, so that a name given alone ("Sample") finds its own
// header before any other file of that name (a program built as "Sample").
bool findNameForm(const char* given, int longNames, std::string& found) {
    const struct {
        int longNames;
        int version;
    } forms[] = {{longNames, TXLibraryFormatVersion},
                 {!longNames, TXLibraryFormatVersion},
                 {longNames, 1},
                 {!longNames, 1}};
    std::vector<std::string> formedNames;
    char formed[TX_HEADER_NAME_SIZE];
    for (const auto& form : forms)
        if (FormatTolixFileName(formed, form.longNames, given, form.version) == 1)
            formedNames.emplace_back(formed);
    const auto findAmong = [&found](const std::vector<std::string>& names) {
        for (const std::string& name : names)
            if (isRegularFileAsWritten(name)) {
                found = name;
                return true;
            }
        for (const std::string& name : names) {
            const std::string asWritten = HostPath(name.c_str());
            const std::string other = PathInOtherCase(asWritten, isDataFileHeader);
            if (other != asWritten && isDataFileHeader(other)) {
                found = other;
                return true;
            }
        }
        return false;
    };
    return findAmong(formedNames) || findAmong({given});
}

} // namespace

int TXDataSet::Open(const char* dataSetName, int mode) {
    if (dataSetName != nullptr && mode != 0 && mode != 1) {
        std::string found;
        const bool exists = findNameForm(dataSetName, fileNameFlags & 1, found);
        if (mode == 4)
            return CreateDataSet(dataSetName, nullptr, nullptr, DefaultMaxSchemes, DefaultMaxPaths,
                                 DefaultMaxVariables, DefaultMaxVectors, TXDefaultPathLength,
                                 TXDefaultNameLength, 1);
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
    const std::string nativeName = txNativePath(fullName);
    // One data set at a time writes a data file: a writer holds the file from
    // here until it is closed, and a second one is refused, told who writes
    // it.  Readers are never refused.
    if (mode == 1 && HoldForWriting(nativeName, false) != 1)
        return InvalidateDataSet();
    writeFlag = mode;
    if (mode == 1) {
        // A writer reads the header under the lock: no other process changes it meanwhile.
        TXFileLock lock(this, nullptr, 2);
        if (lock.IsLocked() == 0 || IsLockedByThisProcess() > 0)
            lock.LockFile();
        return ReadHeaderFile(fullName, 1);
    }
    // A reader parses one state of the header and reads its tables where that state lays them
    // out: what it read while another process changed the header is read again, and a failure
    // then is no fault of the file.  A lock kept through a reader's wait ends the open.
    for (HeaderReadings readings;;) {
        const TXErr before = err;
        HeaderRead read = BeginHeaderRead(nativeName);
        int result = -1;
        if (!read.lockHeld) {
            result = ReadHeaderFile(fullName, 0, &read);
            if (read.Settled())
                CheckReadsThroughHeader(read);
        }
        if (read.Settled())
            return result;
        err = before;
        CloseAll();
        if (read.lockHeld || !readings.Another(read)) {
            FailReading("Unable to Open DataSet, Cannot Open file " +
                            std::filesystem::path(nativeName).lexically_normal().string(),
                        read);
            return InvalidateDataSet();
        }
    }
}

int TXDataSet::ReadHeaderFile(const std::string& fullName, int mode, HeaderRead* parse) {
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
    // netCDF has parsed the header, or failed to: of one state of the file, or read again.
    if (parse != nullptr) {
        EndHeaderRead(nativeName, *parse);
        if (!parse->Settled()) {
            if (ncid != -1) {
                TXQuietNetcdf quiet;
                TXCloseFile(ncid);
            }
            return -1;
        }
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
        // A netCDF file that is neither a header nor a scheme file: the header's format tag is
        // missing or no number.
        TXQuietNetcdf quiet;
        nc_type type = NC_NAT;
        int length = 0;
        const char* tag = "missing";
        if (TXAttributeInq(ncid, NC_GLOBAL, "TXKA", &type, &length) != -1)
            tag = type == NC_CHAR ? "text, not a number" : "empty";
        TX_FAIL(TXConstructorFailed,
                "Cannot Read Tolix Header: %s is damaged or no Tolix file: its format tag "
                "(attribute TXKA) is %s",
                std::filesystem::path(nativeName).lexically_normal().c_str(), tag);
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

    // The first of the header's parts that cannot be read is told: its file and its name.
    std::string fault;
    const auto note = [&fault](const std::string& found) {
        if (fault.empty())
            fault = found;
    };
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "CreationDate", creationDate))
        note(txTextAttributeFault(ncid, NC_GLOBAL, "CreationDate"));
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "OrganizationName", organization))
        note(txTextAttributeFault(ncid, NC_GLOBAL, "OrganizationName"));
    if (!txReadTextAttribute(ncid, NC_GLOBAL, "Description", description))
        note(txTextAttributeFault(ncid, NC_GLOBAL, "Description"));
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
            TX_FAIL(
                TXConstructorFailed, "Cannot Read Tolix Header: %s",
                HeaderDamaged(std::string("its dimension ") + d.dimension + " is missing").c_str());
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

    // The counts as stored; a count no table can hold would have rows read that are not there.
    short paths = 0;
    short schemes = 0;
    note(txCountAttributeFault(ncid, NC_GLOBAL, "NumberofPaths", 0, maxPaths + 1,
                               "a count of paths"));
    note(txCountAttributeFault(ncid, NC_GLOBAL, "NumberofSchemes", 0, maxSchemes + 1,
                               "a count of schemes"));
    txReadShortAttribute(ncid, NC_GLOBAL, "NumberofPaths", paths);
    txReadShortAttribute(ncid, NC_GLOBAL, "NumberofSchemes", schemes);
    schemeTypesVar = TXVariableID(ncid, "SchemeTypes");
    schemeNamesVar = TXVariableID(ncid, "SchemeNames");
    for (const auto& [id, table] : {std::pair{pathsVar, "Paths"},
                                    {schemeTypesVar, "SchemeTypes"},
                                    {schemeNamesVar, "SchemeNames"}})
        if (id == -1)
            note(std::string("its variable ") + table + " is missing");
    if (fault.empty()) {
        pathCount = paths;
        if (ReadPaths(0) != 1)
            note("its variable Paths is no table of text rows, one a path");
    }
    if (!fault.empty()) {
        TX_FAIL(TXConstructorFailed, "Error Reading Tolix Header: %s",
                HeaderDamaged(fault).c_str());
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
    maxNameLength = TXNameLength;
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
    kind = FloatingBit;
    return 1;
}

int TXDataSet::DetermineSchemeFileType(std::string& typeOut) {
    char dimension[TXNameSize];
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
