// A scheme's data files: choosing a path with room for a new file, finding a
// file among the data set's paths, opening, reopening and closing files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <netcdf.h>

#include "data_set/header_io.h"
#include "data_set/native_path.h"
#include "maxmin/maxmin_store.h"
#include "netcdf/classic_header.h"
#include "netcdf/discarded_file.h"
#include "tolix/coordinate_limit.h"
#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/record_layout.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "variables/attribute_values.h"

#include "ssclib/nanq.h"
#include "ssclib/regular_file.h"

int TXScheme::FindFreeSpace(short start, float size, short* path, char* text) {
    const int paths = dataSet != nullptr ? dataSet->GetNumPaths() : 0;
    auto take = [&](short p, int result) {
        if (path != nullptr)
            *path = p;
        if (text != nullptr) {
            const char* folder = dataSet->GetPath(p);
            std::snprintf(text, ScratchSize, "%s", folder != nullptr ? folder : "");
        }
        return result;
    };
    // The disk is not measured: the start path is taken for any size above 0.
    if (start >= 0 && start < paths && 2.0f * size > size)
        return take(start, 2);
    for (short p = 0; p < paths; ++p)
        if (p != start && size + 16.0f > size)
            return take(p, 1);
    ErrorHandler(errno == EBADF ? "Some Paths are invalid"
                                : "Paths Full- AddPath(char*) as necessary",
                 "scheme1", __LINE__, TXNoFreeSpace);
    return 0;
}

int TXScheme::LocateFile(const char* fileToFind, int start, int* found, std::string* path) {
    if (dataSet == nullptr || fileToFind == nullptr)
        return -1;
    const int paths = dataSet->GetNumPaths();
    // Every candidate lies in one of the data file's paths, whose relative texts are relative to
    // the data file's folder: a file of the working folder that happens to have the name is
    // never taken for the data set's own, nor is a file of another path taken before the one in
    // the path asked first.  A candidate is built whole, however long: a name cut to a buffer
    // would name another file.
    auto take = [&](int p, const std::string& candidate) {
        if (found != nullptr)
            *found = p;
        if (path != nullptr)
            *path = candidate;
        return true;
    };
    auto tryPath = [&](int p) {
        const char* folder = dataSet->GetPath(p);
        if (folder == nullptr)
            return false;
        const std::string candidate = std::string(folder) + fileToFind;
        // A loop of links in the file's place is found, so that opening it tells what it is.
        struct stat status;
        return (::stat(txNativePath(candidate).c_str(), &status) == 0 || errno == ELOOP) &&
               take(p, candidate);
    };
    // Quiet: a file that is not in a path is no error yet.
    TXErr saved = dataSet->err;
    bool located = start >= 0 && start < paths && tryPath(start);
    for (int p = 0; !located && p < paths; ++p)
        located = tryPath(p);
    // A data file whose first path was changed still finds the files left in its own folder.
    int reported = -1;
    std::string inOwnFolder;
    if (!located && dataSet->FindFile(fileToFind, 0, "", nullptr, 1, &inOwnFolder, &reported) == 1)
        located =
            take(reported >= 0 ? reported : (start >= 0 && start < paths ? start : 0), inOwnFolder);
    dataSet->err = saved;
    return located ? 1 : -1;
}

std::string TXScheme::LookedInText() {
    std::vector<std::string> folders;
    auto add = [&](const char* folder) {
        if (folder == nullptr)
            return;
        std::error_code error;
        const std::filesystem::path native(txNativePath(folder[0] != '\0' ? folder : ".\\"));
        const std::filesystem::path absolute = std::filesystem::absolute(native, error);
        std::string shown = (error ? native : absolute).lexically_normal().string();
        while (shown.size() > 1 && shown.back() == '/')
            shown.pop_back();
        if (std::find(folders.begin(), folders.end(), shown) == folders.end())
            folders.push_back(shown);
    };
    if (dataSet != nullptr) {
        const TXErr saved = dataSet->err;
        for (int p = 0; p < dataSet->GetNumPaths(); ++p)
            add(dataSet->GetPath(p));
        // A file of the data set is also looked for in the data file's own folder.
        add(dataSet->GetCurrentPath());
        dataSet->err = saved;
    }
    std::string text;
    for (const std::string& folder : folders)
        text += (text.empty() ? "" : ", ") + folder;
    return text.empty() ? std::string(".") : text;
}

int TXScheme::TXOPEN(const char* path, int mode) {
    // A reader shares the files with a writer that may still append to them:
    // netCDF then keeps no stale copy of what it read.
    return TXOpenFile(txNativePath(path).c_str(), mode == 1 ? NC_WRITE : NC_NOWRITE | NC_SHARE);
}

int TXScheme::OpenFile(int n) {
    if (n != -2 && (n < 0 || n >= totalFiles)) {
        std::snprintf(messageText, sizeof messageText, "FileNumber %d, FileNumber set to 0", n);
        ErrorHandler(messageText, "scheme1", __LINE__, TXInvalidIdOrIndex);
        if (totalFiles < 1)
            return -1;
        n = 0;
    }
    if (n == -2) {
        if (maxMinFileID >= 0)
            return maxMinFileID;
    } else {
        if (fileIDs.size() < static_cast<size_t>(totalFiles))
            fileIDs.resize(static_cast<size_t>(totalFiles), -1);
        if (filePaths.size() < static_cast<size_t>(totalFiles))
            filePaths.resize(static_cast<size_t>(totalFiles), 0);
        const int id = fileIDs[static_cast<size_t>(n)];
        if (id >= 0) {
            if (n == 0)
                baseFileID = id;
            return id;
        }
    }

    short& recordedPath = n == -2 ? maxMinPath : filePaths[static_cast<size_t>(n)];
    if (n == -2 && recordedPath < 0)
        recordedPath = 0;
    const int savedFlags = fileNameFlags;
    const short savedVersion = schemeFormatVersion;
    char candidate[TX_FILE_NAME_SIZE] = {};
    std::string fullPath;
    int foundPath = -1;
    auto tryForms = [&]() {
        for (int swap = 0; swap < 2; ++swap) {
            const int form = (savedFlags ^ swap) & 1;
            if (FormatSchemeFileName(candidate, form, fileName, -10, n, nullptr,
                                     schemeFormatVersion) == 1 &&
                LocateFile(candidate, recordedPath, &foundPath, &fullPath) == 1) {
                fileNameFlags = (savedFlags & ~1) | form;
                return true;
            }
        }
        return false;
    };
    bool located = false;
    if (n == -2) {
        located = tryForms();
        for (short version : {short(2307), short(5), short(3)}) {
            if (located)
                break;
            schemeFormatVersion = version;
            located = tryForms();
        }
    } else if (schemeFormatVersion >= 0) {
        located = tryForms();
    } else {
        for (short version : {short(2307), short(3)}) {
            if (located)
                break;
            schemeFormatVersion = version;
            located = tryForms();
        }
    }
    if (!located) {
        fileNameFlags = savedFlags;
        schemeFormatVersion = savedVersion;
        // A scheme whose format is not known yet names the file in the current format, the
        // first one looked for.
        FormatSchemeFileName(candidate, savedFlags & 1, fileName, -10, n, nullptr,
                             savedVersion >= 0 ? savedVersion : short(TXLibraryFormatVersion));
        // The file is named with the folders it was looked for in, as the file system names them.
        const std::string folders = LookedInText();
        const std::string missing = std::string("Unable to find ") + candidate + " in " + folders;
        if (n == -2) {
            maxMinRefusal.clear();
            maxMinLookedFor = candidate;
            maxMinLookedIn = folders;
        }
        return ErrorHandler(missing.c_str(), "scheme1", __LINE__, TXNoSuchFileOrPath);
    }
    if (n == -2) {
        maxMinLookedFor.clear();
        maxMinLookedIn.clear();
    }
    if (foundPath >= 0 && foundPath != recordedPath)
        recordedPath = static_cast<short>(foundPath);
    // A max/min file that is found but cannot be opened is remembered with the reason: a scheme
    // without one tells why.  The reason is whole, however long the file's path.
    auto refuse = [&](int line, const std::string& reason) {
        if (n == -2)
            maxMinRefusal = reason;
        return ErrorHandler(reason.c_str(), "scheme1", line, TXCannotOpenFile);
    };
    const std::string name = candidate;

    // The file is looked at through a descriptor opened without waiting before netCDF opens it:
    // only a regular file is a data file, and netCDF's open of a FIFO that nobody writes to
    // would wait for good.
    const std::string native = txNativePath(fullPath);
    const ssRegularFileOpening opening = ssOpenRegularFile(native.c_str());
    if (!opening.Opened()) {
        const std::string kind = opening.Kind("a data file");
        if (kind.empty())
            return refuse(__LINE__, "Unable to open " + name + ": " + opening.Reason());
        return refuse(__LINE__, name + " " + kind);
    }
    const int look = opening.descriptor;
    struct stat status = {};
    if (::fstat(look, &status) != 0) {
        const int reason = errno;
        ::close(look);
        return refuse(__LINE__, "Unable to open " + name + ": " + std::strerror(reason));
    }
    // A max/min file shorter than its header promises would give zeros for the values it lacks.
    if (n == -2 && openedForWriting != 1) {
        const std::optional<int64_t> end = TXReadFixedDataEnd(look);
        if (end && *end > status.st_size) {
            ::close(look);
            return refuse(__LINE__, name + " is cut short: its maxima and minima lie past its end");
        }
    }
    int id = -1;
    {
        // A failure is told below with netCDF's reason: netCDF's own line is not printed.
        SuppressOptions_c quiet(&ncopts, nullptr);
        id = TXOPEN(fullPath.c_str(), openedForWriting);
    }
    if (id < 0) {
        ::close(look);
        // The path as the file system names it, and the reason: the file cut short inside its
        // header, or no netCDF file, else netCDF's.
        const std::string shown = std::filesystem::path(native).lexically_normal().string();
        const std::string reason = TXUnopenedFileReason(native);
        if (!reason.empty()) {
            // The reason is whole: netCDF's code, which names only what it tripped on, is not
            // added to it.
            ncerr = 0;
            return refuse(__LINE__, "File " + shown + " " + reason);
        }
        return refuse(__LINE__, "File " + shown + " (" + nc_strerror(ncerr) + ")");
    }
    // A first data file found only under its name in other letter case must be this scheme's: a
    // calculator's output made beside the data file (ANOMALY.1.1 of `-o ANOMALY`) is another data
    // set's, and a missing Anomaly.1.1 is not read from it.  The header entry tells whether the
    // scheme is a calculator's output itself.
    const std::string foundName = std::filesystem::path(native).filename().string();
    const std::string askedName = name.substr(name.find_last_of("\\/") + 1);
    if (n == 0 && foundName != askedName && dataSet != nullptr && dataSet->IsFloating() == 0 &&
        entryID >= 0 && headerFileID >= 0) {
        int32_t foundFlag = 0;
        int ownFlag = 0;
        const bool foundDerived =
            txatt::readNumber(id, NC_GLOBAL, "DerivedFlag", foundFlag) && foundFlag != 0;
        const bool ownDerived =
            txReadIntAttribute(headerFileID, entryID, "DerivedFlag", ownFlag) && ownFlag != 0;
        if (foundDerived != ownDerived) {
            TXCloseFile(id);
            ::close(look);
            ncerr = 0;
            const std::string missing =
                "Unable to find " + name + " in " + LookedInText() + ": " + foundName +
                ", its name in other letter case, is " +
                (foundDerived ? "a calculator's output" : "no calculator's output") +
                ", not a file of this scheme";
            return ErrorHandler(missing.c_str(), "scheme1", __LINE__, TXNoSuchFileOrPath);
        }
    }
    if (n >= 0) {
        if (readFileExtents.size() < static_cast<size_t>(totalFiles))
            readFileExtents.resize(static_cast<size_t>(totalFiles));
        ReadFileExtent& extent = readFileExtents[static_cast<size_t>(n)];
        extent.name = candidate;
        extent.nativePath = native;
        extent.records = openedForWriting == 1 ? std::nullopt : TXReadRecordLayout(look);
        extent.fixedEnd = openedForWriting == 1 ? std::nullopt : TXReadFixedDataEnd(look);
        extent.length = status.st_size;
    }
    if (n == 0)
        openedBaseFile = {static_cast<uint64_t>(status.st_dev),
                          static_cast<uint64_t>(status.st_ino)};
    ::close(look);
    // The extremes of the points' locations place the data set in the scene: one that is no
    // number would place it nowhere, and one past the coordinate limit would shrink the scene
    // about its points to a speck.  The fill value is the mark of extremes not set yet (no
    // location written).
    if (n == -2 && openedForWriting != 1) {
        for (const char* extreme : {"Global-X-Loc-max", "Global-Y-Loc-max", "Global-Z-Loc-max",
                                    "Global-X-Loc-min", "Global-Y-Loc-min", "Global-Z-Loc-min"}) {
            double value = 0.0;
            if (!txatt::readDouble(id, NC_GLOBAL, extreme, value) ||
                TXIsPlaceableCoordinate(value) || std::fabs(value) == NANQ_c::Fill.d)
                continue;
            TXCloseFile(id);
            std::string shown = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
            if (std::isfinite(value)) {
                // The extremes are floats: written as ncdump writes them.
                char text[32];
                std::snprintf(text, sizeof text, "%.7g", value);
                shown = text;
            }
            return refuse(__LINE__, name + ": " + extreme + " is " + shown +
                                        ", not a coordinate (a finite number below "
                                        "1.84467441e+19 in size)");
        }
    }
    if (n == -2) {
        maxMinFileID = id;
        maxMinRefusal.clear();
        maxMins->ForgetFoldedStatics();
    } else {
        fileIDs[static_cast<size_t>(n)] = id;
        if (n == 0)
            baseFileID = id;
        else
            CleanupFiles(n);
    }
    return id;
}

int TXScheme::ReOpenFile(int n) {
    if (n != -2 && (n < 0 || n >= totalFiles)) {
        std::snprintf(messageText, sizeof messageText, "FileNumber %d", n);
        return ErrorHandler(messageText, "scheme1", __LINE__, TXNetCDFReadError);
    }
    // The file's roles as the current read and write file carry over to its
    // new id, so that the current frames stay usable.
    const int before =
        n == -2 ? maxMinFileID
                : (static_cast<size_t>(n) < fileIDs.size() ? fileIDs[static_cast<size_t>(n)] : -1);
    const bool reading = before >= 0 && readFileID == before;
    const bool writing = before >= 0 && writeFileID == before;
    TXCLOSE(n);
    const int id = OpenFile(n);
    if (id < 0)
        return -1;
    if (reading)
        readFileID = id;
    if (writing)
        writeFileID = id;
    return 1;
}

bool TXScheme::ReOpenAfterFailedWrite(int n, int32_t record) {
    // netCDF's last error, which the report of the failure takes, stays as it was.
    SuppressOptions_c quiet(&ncopts, &ncerr);
    const int before = n >= 0 && n < totalFiles ? OpenFile(n) : -1;
    if (before < 0 || (n == 0 && sharedBaseFile == 1))
        return record < 0;
    const bool reading = readFileID == before;
    const bool writing = writeFileID == before;
    // The values of the open frame that netCDF held go too: the frame is not to be published.
    if (writing)
        NoteFailedFrameWrite(before);
    const std::string path = TXOpenFilePath(before);
    TXDiscardFile(before);
    fileIDs[static_cast<size_t>(n)] = -1;
    if (n == 0)
        baseFileID = -1;
    if (reading)
        readFileID = -1;
    if (writing)
        writeFileID = -1;
    bool counted = true;
    if (record >= 0) {
        const std::string reason = path.empty() ? std::string("its path is not known")
                                                : TXLimitClassicRecordCount(path, record);
        counted = reason.empty();
        uncountedRecord = counted ? UncountedRecord{} : UncountedRecord{n, record, path, reason};
    }
    const int id = OpenFile(n);
    if (id >= 0) {
        if (reading)
            readFileID = id;
        if (writing)
            writeFileID = id;
    }
    return counted;
}

void TXScheme::ReOpenFailedFile(int ncid) {
    if (ncid < 0)
        return;
    for (size_t n = 0; n < fileIDs.size(); ++n)
        if (fileIDs[n] == ncid) {
            ReOpenAfterFailedWrite(static_cast<int>(n), -1);
            return;
        }
}

int TXScheme::TXCLOSE(int n) {
    if (n >= totalFiles || (n < 0 && n != -2)) {
        std::snprintf(messageText, sizeof messageText, "Internal Error (FileNum %d Bad)", n);
        return ErrorHandler(messageText, "scheme2", __LINE__, TXInvalidParameter);
    }
    int* id = n == -2 ? &maxMinFileID
                      : (static_cast<size_t>(n) < fileIDs.size() ? &fileIDs[static_cast<size_t>(n)]
                                                                 : nullptr);
    if (id == nullptr || *id < 0)
        return -1;
    if (n == 0 && sharedBaseFile == 1)
        sharedBaseFile = 0; // the data set closes its own file
    else
        TXCloseFile(*id);
    if (n == 0 && baseFileID == *id)
        baseFileID = -1;
    if (writeFileID == *id)
        writeFileID = -1;
    if (readFileID == *id)
        readFileID = -1;
    *id = -1;
    return 1;
}
