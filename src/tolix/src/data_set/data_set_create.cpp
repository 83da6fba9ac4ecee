// Creating a new data set: its header file and first entries.
#include "tolix/data_set.h"

#include <netcdf.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "data_set/data_set_shared.h"
#include "data_set/header_io.h"
#include "data_set/native_path.h"
#include "data_set/scheme_records.h"
#include "errors/global_error_text.h"
#include "ssclib/regular_file.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/handle_tables.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/record_layout.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"

using txdataset::splitPath;

namespace {

// The current time as a time-base text with the unit word "NoOffset".
std::string nowAsTimeBase() {
    return GetNCTimeUU("NoOffset", TXMissingTime);
}

} // namespace

// Returns 1 with headerID set to the new file, still open for writing. Each refusal ends in
// InvalidateDataSet, which gives -1 and releases the writer's hold. The order matters: limits and
// names are settled first, then the file is held, locked, created and defined.
int TXDataSet::CreateDataSet(const char* dataSetName, const char* date,
                             const char* organizationName, int schemesLimit, int pathsLimit,
                             int variablesLimit, int vectorsLimit, int pathNameLimit,
                             int nameLengthLimit, int overwrite) {
    // An object that already holds a data set is closed and reset first, so no entries of the old
    // tables reach the new header.
    if (headerID >= 0 || !schemeTable.empty() || !pathTable.empty()) {
        CloseAll();
        InitializeObject();
    }
    // Every limit is kept in the header as a dimension one longer than it.
    const auto outside = [](int limit) { return limit < 1 || limit == INT_MAX; };
    // INT_MAX is refused because adding one to it for the dimension would overflow. A name length
    // below 1 passes here, since it is raised to 35 further down.
    if (outside(schemesLimit) || outside(pathsLimit) || outside(variablesLimit) ||
        outside(vectorsLimit) || outside(pathNameLimit) || nameLengthLimit == INT_MAX)
        return UnableToCreate("invalid limits");
    maxSchemes = schemesLimit;
    maxPaths = pathsLimit;
    maxVariables = variablesLimit;
    maxVectors = vectorsLimit;
    maxPathName = pathNameLimit;
    maxNameLength = nameLengthLimit < 35 ? 35 : nameLengthLimit;
    // Set before the file name is formed, which depends on the format version.
    formatVersion = TXLibraryFormatVersion;
    writeFlag = 1;

    // A rough size of the header in bytes, worked out in double because the products could
    // overflow an int. With 32 schemes, 100 variables, 30 vectors, 16 paths, names of 64 and paths
    // of 128 it is 204800 + 61440 + 2048 + 122880 + 10000 = 401168, kept below as about 391.8
    // units of 1024 bytes.
    const double estimate = static_cast<double>(maxSchemes) * maxVariables * maxNameLength +
                            static_cast<double>(maxSchemes) * maxVectors * maxNameLength +
                            static_cast<double>(maxPaths) * maxPathName + 3840.0 * maxSchemes +
                            10000.0;

    std::string given = dataSetName != nullptr ? dataSetName : "NewTolixHeader";
    if (given.size() > TXNameLength)
        return UnableToCreate("name too long");
    // A name ending in "$D" gets the GMT date in place of those two characters. tm_year counts
    // from 1900, so "run$D" on 5 March 2024 becomes "run124-3-5".
    if (given.size() >= 2 && given.compare(given.size() - 2, 2, "$D") == 0) {
        const std::time_t now = std::time(nullptr);
        std::tm gmt{};
        gmtime_r(&now, &gmt);
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%d-%d-%d", gmt.tm_year, gmt.tm_mon + 1, gmt.tm_mday);
        std::string dated = given.substr(0, given.size() - 2) + stamp;
        // If the dated name would reach TXNameLength, the date is left out and only the "$D" is
        // dropped.
        given = dated.size() < TXNameLength ? dated : given.substr(0, given.size() - 2);
    }

    char formed[TX_HEADER_NAME_SIZE];
    if (FormatTolixFileName(formed, fileNameFlags & 1, given.c_str(), formatVersion) != 1)
        return UnableToCreate("name too long");
    std::string dir, file;
    splitPath(formed, dir, file);
    if (dir == ".\\")
        dir.clear();
    // Checked before the copies below, which would otherwise cut the text silently. A size equal
    // to the buffer's is refused too, as the terminating null needs a place.
    if (file.empty() || file.size() >= FileNameSize || dir.size() >= DirectorySize)
        return UnableToCreate("name too long");
    std::snprintf(directory, sizeof directory, "%s", dir.c_str());
    std::snprintf(fileName, sizeof fileName, "%s", file.c_str());

    // Any result but 1 counts as a file already there, which only a nonzero overwrite lets
    // through.
    if (ReadLinkParts(formed, TXLinkNewFile, 0, nullptr, nullptr) != 1 && overwrite == 0) {
        TX_FAIL(TXFileExists, "File %s already exists", formed);
        return InvalidateDataSet();
    }

    name = fileName;
    // Only the first three characters are compared, so any text beginning with "now" gives the
    // current time, as a null date does.
    creationDate = date == nullptr || std::strncmp(date, "now", 3) == 0 ? nowAsTimeBase() : date;
    organization = organizationName != nullptr ? organizationName : "Default-Organization";
    description = " ";

    pathTable.clear();
    auto first = std::make_unique<TXPathInfo_c>();
    first->path = "./";
    first->spaceUsed = static_cast<float>(estimate / 1024.0);
    pathTable.push_back(std::move(first));
    pathCount = 1;

    // The header is held for writing before it is replaced (in place, the
    // same file): a data file that another data set writes is not replaced
    // under it, and no other writer comes in while it is made.  A missing
    // header is made empty to be held.
    const std::string nativePath = txNativePath(HeaderPath());
    if (HoldForWriting(nativePath, true) != 1)
        return InvalidateDataSet();
    // Remembered so that a failure before the file is replaced removes only an empty file made by
    // this call, never a header that was there before.
    const bool madeHere = writerLock.Created();
    const auto unmake = [&] {
        if (madeHere)
            std::remove(nativePath.c_str());
    };

    // A lock file left by another process after the wait is broken: a new
    // header replaces whatever was there.  The lock is then held while the
    // header is written.
    const int savedEcho = txErrorEchoMode();
    // Echoing is off only while a leftover lock is looked for and broken. Both ways out of this
    // stretch must restore the saved mode.
    txSetErrorEchoMode(0);
    TXFileLock lock(this, nullptr, 2);
    if (lock.IsLocked() == 1 && lock.UnlockFile() != 1) {
        txSetErrorEchoMode(savedEcho);
        unmake();
        return InvalidateDataSet();
    }
    txSetErrorEchoMode(savedEcho);
    lock.LockFile();

    const int ncid = TXCreateFile(nativePath.c_str(), NC_CLOBBER | NC_SHARE);
    if (ncid == -1) {
        // The file, as the file system names it, and the reason: the system's ("Permission
        // denied" in a folder the user may not write), else netCDF's.
        const std::string failed = "file create failed (" +
                                   std::filesystem::path(nativePath).lexically_normal().string() +
                                   ": " + nc_strerror(ncerr) + ")";
        // The reason text is built before this, because reporting an error resets ncerr to 0.
        unmake();
        return UnableToCreate(failed.c_str());
    }

    // A failed definition removes the half-written file.
    const auto fail = [&](const char* reason) {
        {
            TXQuietNetcdf quiet;
            TXCloseFile(ncid);
        }
        // Unlike unmake, this removes the file even if it existed before: NC_CLOBBER has already
        // discarded its old contents.
        std::remove(nativePath.c_str());
        return UnableToCreate(reason);
    };

    // Each length is the limit plus one, and OpenTolixFile takes the one off again: a limit of 32
    // schemes is stored as 33 and read back as 32. The ids go straight into the data set's
    // members.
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

    // One row for each path, each row as wide as the longest path plus one.
    const int pathDims[2] = {maxPathsDim, maxPathNameDim};
    pathsVar = TXVariableDefine(ncid, "Paths", NC_CHAR, 2, pathDims);
    pathSpaceUsedVar = TXVariableDefine(ncid, "PathSpaceUsed", NC_FLOAT, 1, &maxPathsDim);
    // Rows not yet written then read as 0 instead of netCDF's very large default fill value.
    const float noSpace = 0.0f;
    TXWriteAttribute(ncid, pathSpaceUsedVar, "_FillValue", NC_FLOAT, 1, &noSpace);
    pathSpaceMaxVar = TXVariableDefine(ncid, "PathSpaceMax", NC_FLOAT, 1, &maxPathsDim);
    const int nameDims[2] = {maxSchemesDim, maxNameLengthDim};
    schemeNamesVar = TXVariableDefine(ncid, "SchemeNames", NC_CHAR, 2, nameDims);
    schemeTypesVar = TXVariableDefine(ncid, "SchemeTypes", NC_CHAR, 2, nameDims);

    const short version = TXLibraryFormatVersion;
    // The format tag by which isDataFileHeader and ReadHeaderFile recognise a header; without it
    // the file would not open as a data set.
    if (TXWriteAttribute(ncid, NC_GLOBAL, "TXKA", NC_SHORT, 1, &version) == -1)
        return fail("error writing file");
    txWriteTextAttribute(ncid, NC_GLOBAL, "CreationDate", creationDate);
    txWriteTextAttribute(ncid, NC_GLOBAL, "OrganizationName", organization);
    // The counts must agree with the contents: one path row is written below, and HeaderDamage
    // refuses a header whose NumberofSchemes differs from the scheme entries it finds.
    const short onePath = 1, none = 0, memoryMode = 2;
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofPaths", NC_SHORT, 1, &onePath);
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofSchemes", NC_SHORT, 1, &none);
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofDiscretes", NC_SHORT, 1, &none);
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofGrids", NC_SHORT, 1, &none);
    TXWriteAttribute(ncid, NC_GLOBAL, "NumberofParticles", NC_SHORT, 1, &none);
    txWriteTextAttribute(ncid, NC_GLOBAL, "Description", description);
    TXWriteAttribute(ncid, NC_GLOBAL, "MemoryMode", NC_SHORT, 1, &memoryMode);
    txWriteTextAttribute(ncid, NC_GLOBAL, "NameOfDataSet", name);
    // Leaves define mode, which netCDF's classic format requires before the path rows can be
    // written.
    if (TXDefineToggle(0, ncid) == -1)
        return fail("error writing file");

    for (int i = 0; i < pathCount; ++i)
        txWriteTextRow(ncid, pathsVar, i, maxPathName + 1,
                       pathTable[static_cast<size_t>(i)]->path.c_str());
    TXFileFlush(ncid);
    // Set only once the header is complete, so a failed creation never leaves the object pointing
    // at a half-made file.
    headerID = ncid;
    return 1;
}
