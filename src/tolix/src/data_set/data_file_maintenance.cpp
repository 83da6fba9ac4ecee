// Work on the data file as a whole: backup and restore of the header,
// reopening and following other processes' changes, renaming the header,
// switching the name form and the format version level.
#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "data_set/header_io.h"
#include "data_set/header_snapshot.h"
#include "data_set/native_path.h"
#include "data_set/scheme_records.h"
#include "errors/checked_index.h"
#include "tolix/data_set.h"
#include "tolix/error_stack.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"

namespace {

bool pathExists(const std::string& storedPath) {
    struct stat status;
    return ::stat(txNativePath(storedPath).c_str(), &status) == 0;
}

// Runs `change` on the scheme of record `number`.  A scheme not open is
// opened for the change and closed again; -1 when it cannot be opened or the
// change gives -1.
template <class Change>
int changeScheme(TXDataSet& set, TXSchemeInfo_c& record, int number, Change change) {
    const bool openedHere = record.openScheme == nullptr;
    TXScheme* scheme = openedHere ? set.OpenScheme(number, -1) : record.openScheme;
    if (scheme == nullptr)
        return -1;
    const int result = change(*scheme);
    if (openedHere)
        delete scheme; // detaches itself from its record
    return result == -1 ? -1 : 1;
}

} // namespace

int TXDataSet::ReOpenDS(int mode) {
    const int wanted = (mode == -3 ? writeFlag : mode) == 1 ? 1 : 0;
    // A data set that turns writer holds its file as every writer does.
    if (wanted == 1 && writeFlag != 1 && !IsFloating() &&
        HoldForWriting(txNativePath(HeaderPath()), false) != 1)
        return -1;
    if (wanted == 0)
        writerLock.Release();
    if (headerID >= 0) {
        TXQuietNetcdf quiet;
        TXFileFlush(headerID);
        TXCloseFile(headerID);
        headerID = -1;
    }
    if (mode == -3)
        mode = writeFlag;
    mode = mode == 1 ? 1 : 0;
    const std::string nativePath = txNativePath(HeaderPath());
    int ncid = -1;
    if (mode == 0 && !IsFloating() && IsLockedByThisProcess() == 0) {
        // A reader opens one state of the header: one read while another process changed it
        // is read again, and a lock kept through the wait ends the reopening.
        for (HeaderReadings readings;;) {
            HeaderRead read;
            ncid = OpenHeaderToRead(nativePath, read);
            if (read.Settled())
                break;
            if (read.lockHeld || !readings.Another(read)) {
                LendHeaderToSchemes();
                return FailReading("Unable to ReOpen " + HeaderPath(), read);
            }
        }
    } else {
        TXQuietNetcdf quiet;
        ncid =
            TXOpenFile(nativePath.c_str(), mode == 1 ? NC_WRITE | NC_SHARE : NC_NOWRITE | NC_SHARE);
        // Opened without a look at other processes: nothing is known of the state it parsed.
        if (syncSnapshot != nullptr)
            syncSnapshot->Forget();
    }
    if (ncid == -1) {
        LendHeaderToSchemes();
        return TX_FAIL(TXCannotOpenFile, "Unable to ReOpen %s", HeaderPath().c_str());
    }
    writeFlag = mode;
    headerID = ncid;
    LendHeaderToSchemes();
    return headerID;
}

int TXDataSet::MakeBackup() {
    TXDataSetLockGuard lock(this);
    if (!IsFloating() && !lock.Held())
        return -1;
    if (headerID >= 0) {
        TXQuietNetcdf quiet;
        TXFileFlush(headerID);
        TXCloseFile(headerID);
        headerID = -1;
    }
    const std::string path = HeaderPath();
    // The copy is made under a passing name and takes the backup's name only
    // when complete, so that a copy cut short never replaces a good backup.
    const std::string backup = txNativePath(path) + ".bak";
    const std::string partial = backup + ".New";
    std::error_code failure;
    bool copied = std::filesystem::copy_file(
        txNativePath(path), partial, std::filesystem::copy_options::overwrite_existing, failure);
    copied = copied && ::rename(partial.c_str(), backup.c_str()) == 0;
    if (!copied) {
        ::unlink(partial.c_str());
        TX_FAIL(TXGeneralError, "Unable to Backup the DataSet");
    }
    const int id = ReOpenDS(-3);
    if (id == -1)
        return -1;
    return copied ? id : -1;
}

int TXDataSet::RestoreBackup() {
    TXDataSetLockGuard lock(this);
    if (!IsFloating() && !lock.Held())
        return -1;
    if (headerID >= 0) {
        TXQuietNetcdf quiet;
        TXCloseFile(headerID);
        headerID = -1;
    }
    const std::string path = HeaderPath();
    // The backup replaces the header in one step, held for writing before it
    // takes the header's name when the header is held.
    const std::string backup = txNativePath(path) + ".bak";
    TXWriterLock restoredLock;
    if (writerLock.Held())
        restoredLock.Take(AT_FDCWD, backup);
    const bool restored = ::rename(backup.c_str(), txNativePath(path).c_str()) == 0;
    if (restored && restoredLock.Held())
        writerLock = std::move(restoredLock);
    // A writer's file held goes beside the header's name.
    if (restored && writerLock.Held())
        writerLock.Take(AT_FDCWD, txNativePath(path));
    if (!restored)
        TX_FAIL(TXGeneralError, "Unable restore Backup DataSet");
    const int id = ReOpenDS(-3);
    if (id == -1)
        return -1;
    if (restored && !IsFloating()) {
        // The table follows the restored header.
        TXQuietNetcdf quiet;
        short paths = pathCount;
        if (txReadShortAttribute(headerID, NC_GLOBAL, "NumberofPaths", paths) && paths >= 0 &&
            paths <= maxPaths + 1) {
            pathCount = paths;
            ReadPaths(0);
            pathCount = static_cast<short>(pathTable.size());
        }
        short schemes = schemeCount;
        if (txReadShortAttribute(headerID, NC_GLOBAL, "NumberofSchemes", schemes) && schemes >= 0 &&
            schemes <= maxSchemes + 1)
            RebuildSchemeTable(schemes);
    }
    return restored ? headerID : -1;
}

int TXDataSet::RemoveBackup() {
    const std::string backup = txNativePath(HeaderPath()) + ".bak";
    if (::unlink(backup.c_str()) != 0)
        return TX_FAIL(TXGeneralError, "Unable to remove Backup DataSet");
    return 1;
}

int TXDataSet::ReopenHeaderToSync(const std::string& nativePath, HeaderRead& read) {
    read = HeaderRead();
    // A header open for reading is opened again only when its file changed
    // since: the same file with the same bytes before its record data has
    // nothing new to show, and the graphics server syncs at every redraw.
    // A header open for writing is flushed and reopened every time.
    const bool reading = writeFlag != 1 && !IsFloating();
    if (reading && headerID >= 0 && syncSnapshot != nullptr && syncSnapshot->Matches(nativePath))
        return 1;
    if (!reading || IsLockedByThisProcess() > 0)
        return ReOpenDS(-3) == -1 ? -1 : 1;
    if (headerID >= 0) {
        TXQuietNetcdf quiet;
        TXCloseFile(headerID);
        headerID = -1;
    }
    headerID = OpenHeaderToRead(nativePath, read);
    LendHeaderToSchemes();
    if (headerID == -1 && !read.Settled())
        return -1;
    if (headerID == -1)
        return TX_FAIL(TXCannotOpenFile, "Unable to ReOpen %s", HeaderPath().c_str());
    return 1;
}

int TXDataSet::Sync() {
    const std::string nativePath = txNativePath(HeaderPath());
    // A reader that failed while another process was changing the data file may have read it
    // half way: it looks again, up to three times, each once the writer is done; a header that
    // changed while it was opened is opened again for as long as a reader reads it again.
    const bool reader = writeFlag != 1 && !IsFloating() && IsLockedByThisProcess() == 0;
    HeaderReadings readings;
    for (int failures = 1;; ++failures) {
        // What a failed attempt put on the error stacks goes again when another attempt
        // follows: a scheme's stack tells the reads that follow whether they failed.
        const TXErr savedOwn = err;
        std::vector<std::pair<TXScheme*, TXErr>> savedSchemes;
        for (const auto& record : schemeTable)
            if (record != nullptr && record->openScheme != nullptr)
                savedSchemes.emplace_back(record->openScheme, record->openScheme->err);
        auto tryAgain = [&] {
            err = savedOwn;
            for (auto& [scheme, saved] : savedSchemes)
                scheme->err = saved;
            if (syncSnapshot != nullptr)
                syncSnapshot->Forget();
        };
        const bool last = !reader || failures >= 3;

        HeaderRead read;
        const int opened = ReopenHeaderToSync(nativePath, read);
        if (!read.Settled()) {
            if (!read.lockHeld && readings.Another(read)) {
                tryAgain();
                --failures;
                continue;
            }
            return FailReading("Unable to ReOpen " + HeaderPath(), read);
        }
        if (opened == -1 && !last) {
            tryAgain();
            continue;
        }
        if (opened == -1)
            return -1;
        TXScheme* failed = nullptr;
        for (int i = 0; i < schemeCount && i < static_cast<int>(schemeTable.size()); ++i) {
            const auto& record = schemeTable[static_cast<size_t>(i)];
            if (record != nullptr && record->openScheme != nullptr &&
                record->openScheme->SyncUpdate() == -1) {
                failed = record->openScheme;
                break;
            }
        }
        if (failed == nullptr)
            return 1;
        // A lock that another process kept through the wait is not waited for again.
        int code = 0;
        const bool refused = failed->err.Is_Err() > 0 &&
                             failed->err.GetErr(nullptr, nullptr, &code, nullptr, -1) == 1 &&
                             code == TXFileLocked;
        if (!last && !refused) {
            tryAgain();
            continue;
        }
        // The reason is the data set's, whose Sync failed, the scheme's own first: the latest
        // error text of the process (80 characters) keeps it, or who keeps the lock.  The
        // scheme's stack is left as it was, so that its next read is not taken for a failure.
        char message[TXErrMessageBufferSize] = "";
        if (failed->err.Is_Err() > 0)
            failed->err.GetErr(message, nullptr, nullptr, nullptr, -1);
        const TXErr told = failed->err;
        for (auto& [scheme, saved] : savedSchemes)
            if (scheme == failed)
                scheme->err = saved;
        TX_FAIL(TXGeneralError, "Scheme %s: %s", failed->GetName(),
                message[0] != '\0' ? message : "its update failed");
        if (refused)
            TXFileLock::PassOnRefusal(told, told.Is_Err() - 1, err);
        return -1;
    }
}

int TXDataSet::RenameDataSetFile(const char* newName) {
    if (IsFloating())
        return TX_FAIL(TXGeneralError, "Operation Not Allowed on Floating Schemes");
    if (newName == nullptr)
        return TX_FAIL(TXGeneralError, "Invalid NULL parameter");
    char formed[TX_HEADER_NAME_SIZE];
    if (FormatTolixFileName(formed, fileNameFlags & 1, newName, formatVersion) != 1)
        return TX_FAIL(TXCannotOpenFile, "Unable to rename %s", HeaderPath().c_str());
    std::string newFile = formed;
    const size_t cut = newFile.find_last_of("\\/");
    if (cut != std::string::npos)
        newFile.erase(0, cut + 1);
    if (newFile.empty() || newFile.size() >= FileNameSize)
        return TX_FAIL(TXCannotOpenFile, "Unable to rename %s", HeaderPath().c_str());

    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    const std::string oldFile = fileName;
    const std::string oldPath = HeaderPath();
    const std::string newPath = std::string(directory) + newFile;
    if (newPath == oldPath)
        return 1;
    // Another file under the new name is never replaced.
    const std::string nativeOld = txNativePath(oldPath);
    const bool caseOnly = pathExists(newPath) && txNativePath(newPath) == nativeOld;
    if (pathExists(newPath) && !caseOnly)
        return TX_FAIL(TXFileExists, "File %s already exists", newPath.c_str());
    std::string folder = txNativePath(directory);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string to = folder + newFile;

    if (headerID >= 0) {
        TXQuietNetcdf quiet;
        TXFileFlush(headerID);
        TXCloseFile(headerID);
        headerID = -1;
    }
    std::snprintf(fileName, sizeof fileName, "%s", newFile.c_str());
    // link and unlink: the new name is taken only when it is free.
    const bool renamed =
        caseOnly ? ::rename(nativeOld.c_str(), to.c_str()) == 0
                 : ::link(nativeOld.c_str(), to.c_str()) == 0 && ::unlink(nativeOld.c_str()) == 0;
    if (!renamed) {
        TX_FAIL(TXCannotOpenFile, "Unable to rename %s", oldPath.c_str());
        std::snprintf(fileName, sizeof fileName, "%s", oldFile.c_str());
        ReOpenDS(-3);
        return -1;
    }
    // A writer's file held beside the old name goes to the new one.
    if (writerLock.Held())
        writerLock.Take(AT_FDCWD, to);
    if (ReOpenDS(-3) == -1) {
        std::snprintf(fileName, sizeof fileName, "%s", oldFile.c_str());
        if (ReOpenDS(-3) == -1)
            return TX_FAIL(TXCannotOpenFile, "Fatal Error, Unable to ReOpen DataSet");
    }
    return 1;
}

int TXDataSet::ChangeFileNameFormat(int longNames) {
    if ((longNames & 1) != 0)
        fileNameFlags |= 1;
    else
        fileNameFlags &= ~1;
    if (RenameDataSetFile(fileName) == -1)
        return -1;
    for (int i = 0; i < schemeCount; ++i) {
        TXSchemeInfo_c* record = txSchemeRecord(schemeTable, schemeCount, i);
        if (record == nullptr)
            return TX_FAIL(TXGeneralError, "Unable to Change Format for scheme %d : %s", i,
                           txBadEntryText().c_str());
        const int renamed = changeScheme(*this, *record, i, [&](TXScheme& scheme) {
            char picked[TX_FILE_NAME_SIZE] = " ";
            PickSchemeFileName(picked, i);
            return scheme.Rename(picked, longNames);
        });
        if (renamed == -1)
            return -1;
    }
    return 1;
}

int TXDataSet::SetVL(int level) {
    const short value = static_cast<short>(level <= 99 ? level : formatVersion + level);
    TXDataSetLockGuard lock(this);
    if (!IsFloating() && !lock.Held())
        return -1;
    if (TXWriteAttribute(headerID, NC_GLOBAL, "TXKA", NC_SHORT, 1, &value) == -1)
        return TX_FAIL(TXGeneralError, "Unable to write to file.");
    for (int i = 0; i < schemeCount; ++i) {
        TXSchemeInfo_c* record = txSchemeRecord(schemeTable, schemeCount, i);
        if (record == nullptr)
            return TX_FAIL(TXGeneralError, "Unable to Change Format for scheme %d : %s", i,
                           txBadEntryText().c_str());
        if (changeScheme(*this, *record, i,
                         [&](TXScheme& scheme) { return scheme.SetVL(value); }) == -1)
            return -1;
    }
    TXFileFlush(headerID);
    return 1;
}
