// Changing where and under which names a scheme's files live: renaming every
// file after a new base name, renaming the scheme, recording that a file
// moved to another path, writing the format version into every file, and
// entering an open scheme into a second data file's header.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data_set/native_path.h"
#include "maxmin/maxmin_file.h"
#include "ssclib/path_forms.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"

// Gives the scheme's files a new base name in four stages: check and build the name, rename on
// disk, update the header entry, then update this object and the data set. A longNames of -1 keeps
// the present name form, 0 asks for the short form and anything else for the long one. Until the
// header entry is written, each failure after the files are closed goes through undo(), which
// restores the old names and returns -1.
int TXScheme::Rename(char* newName, int longNames) {
    if (dataSet == nullptr || dataSet->IsFloating() == 1)
        return ErrorHandler("Operation Not Allowed on Floating Schemes", "scheme1", __LINE__,
                            TXGeneralError);
    if (newName == nullptr)
        return ErrorHandler("Invalid NULL parameter", "scheme1", __LINE__, TXGeneralError);
    const int oldForm = fileNameFlags & 1;
    const int newForm = longNames == -1 ? oldForm : (longNames != 0 ? 1 : 0);
    char newBase[TX_FILE_NAME_SIZE] = {};
    // The new base name carries the scheme's number as the names the data set
    // gives its schemes do.
    if (FormatSchemeFileName(newBase, newForm, newName, schemeNumber, -10, nullptr,
                             schemeFormatVersion) != 1)
        return ErrorHandler("Unable to rename scheme files", "scheme1", __LINE__, TXCannotOpenFile);
    // Asked with 0 before the lock is taken or a file is closed, so a refusal here leaves the disk
    // and the header untouched. The matching call with 1 is the very last step.
    if (dataSet->ChangeSchemeFileName(schemeNumber, newBase, 0) == -1)
        return -1;
    const std::string oldBase = fileName;

    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    // Every file is renamed, or none: a failure puts back the files renamed
    // so far, and a file that already bears a new name is never deleted.
    struct Renamed {
        std::string from;
        std::string to;
    };
    std::vector<Renamed> done;
    // Read before the close loop, because it decides both whether the max-min file takes part in
    // the renaming and whether it is opened again at the end. File number -2 stands for that file
    // throughout this class's code here.
    const bool maxMinOpen = maxMinFileID >= 0;
    std::vector<int> numbers;
    for (int n = 0; n < totalFiles; ++n)
        numbers.push_back(n);
    if (maxMinOpen)
        numbers.push_back(-2);
    for (int n : numbers)
        TXCLOSE(n);
    // The frames being read and written get their files back, frame 0's too.
    auto reattach = [&]() {
        // The IDs held for the current frames date from before the files were closed, so they must
        // be fetched again. A negative frame number means there is no such frame and its ID is
        // left alone.
        if (writeFrame >= 0)
            writeFileID = GetFileIDForFrame(writeFrame);
        if (readFrame >= 0)
            readFileID = GetFileIDForFrame(readFrame);
    };
    auto undo = [&]() {
        // Newest first, because a later file may have taken a name that an earlier one gave up. If
        // a went to c and then b went to a, a must go back to b before c can go back to a.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            std::error_code ignored;
            std::filesystem::rename(it->to, it->from, ignored);
        }
        std::snprintf(fileName, sizeof fileName, "%s", oldBase.c_str());
        // Reopening the files can change err, so the error that caused the rollback is saved here
        // and put back afterwards. The caller then sees the real reason for the -1.
        const TXErr reported = err;
        for (int n : numbers)
            OpenFile(n);
        reattach();
        err = reported;
        return -1;
    };
    for (int n : numbers) {
        char oldName[TX_FILE_NAME_SIZE] = {};
        char newFile[TX_FILE_NAME_SIZE] = {};
        // Both bases already carry the scheme's number, so -10 goes in that argument and the file
        // number n is given. The call that built newBase did the reverse, with the scheme number
        // given and -10 for the file.
        FormatSchemeFileName(oldName, oldForm, oldBase.c_str(), -10, n, nullptr,
                             schemeFormatVersion);
        FormatSchemeFileName(newFile, newForm, newBase, -10, n, nullptr, schemeFormatVersion);
        // The max-min file has its own path number. A data file beyond the end of filePaths falls
        // back to path 0 instead of reading outside the vector.
        const short path =
            n == -2 ? maxMinPath
                    : (static_cast<size_t>(n) < filePaths.size() ? filePaths[static_cast<size_t>(n)]
                                                                 : short(0));
        std::string found;
        int foundPath = -1;
        if (LocateFile(oldName, path, &foundPath, &found) != 1)
            return undo();
        const std::string from = txNativePath(found);
        // Only the last part of the path changes, so each file stays in the folder where it was
        // found. For "data/run/old" the cut is 8 and the kept prefix is "data/run/"; with no slash
        // the new name stands alone.
        const size_t cut = from.find_last_of('/');
        const std::string to =
            (cut == std::string::npos ? "" : from.substr(0, cut + 1)) + txNativePath(newFile);
        // An unchanged name must be passed over before the existence test, which would otherwise
        // find the file itself and refuse the whole renaming.
        if (from == to)
            continue;
        std::error_code failure;
        // On POSIX systems std::filesystem::rename silently replaces an existing target, so a
        // taken name has to be caught before the call.
        if (std::filesystem::exists(to, failure)) {
            std::snprintf(messageText, sizeof messageText, "Named File Already Exists: %.280s",
                          to.c_str());
            ErrorHandler(messageText, "scheme1", __LINE__, TXFileExists);
            return undo();
        }
        std::filesystem::rename(from, to, failure);
        if (failure) {
            std::snprintf(messageText, sizeof messageText, "Unable to rename %.290s", from.c_str());
            ErrorHandler(messageText, "scheme1", __LINE__, TXCannotOpenFile);
            return undo();
        }
        // Recorded only after the rename succeeded, so undo() moves back exactly the files that
        // were moved.
        done.push_back({from, to});
    }
    // The header entry names the files anew; when it cannot, the files get
    // their old names back.
    {
        // The attribute is written at its full fixed width of FileNameSize, whatever the length of
        // the name, so its size in the header stays the same.
        std::string field(FileNameSize, '\0');
        fstr(field.data(), newBase, 0, FileNameSize);
        SuppressOptions_c quiet(&ncopts, &ncerr);
        const bool entered = TXDefineToggle(1, headerFileID) != -1;
        bool written = TXWriteAttribute(headerFileID, entryID, "FileName", NC_CHAR, FileNameSize,
                                        field.data()) != -1;
        // Leaving define mode is where netCDF commits header changes, so a failure here counts as
        // a failed write. It is left only if this block entered it.
        if (entered && TXDefineToggle(0, headerFileID) == -1)
            written = false;
        TXFileFlush(headerFileID);
        if (!written) {
            ErrorHandler("Unable to write FileName", "scheme1", __LINE__, TXNetCDFWriteError);
            return undo();
        }
    }
    // The object takes the new base and name form only now that disk and header agree on them.
    // Both must be set before OpenFile, which has to look for the files under their new names.
    std::snprintf(fileName, sizeof fileName, "%s", newBase);
    if (newForm != oldForm)
        SwitchLongFileNameFlag();
    if (OpenFile(0) < 0)
        return -1;
    if (maxMinOpen)
        OpenFile(-2);
    reattach();
    return dataSet->ChangeSchemeFileName(schemeNumber, newBase, 1);
}

// Puts the new name in four places: this object, the header entry, the base file's title and the
// data set's own record. A null name is stored as empty text, and a longer one is cut to fit the
// name field.
int TXScheme::ChangeName(const char* newName) {
    if (dataSet == nullptr || dataSet->IsFloating() == 1)
        return ErrorHandler("Operation Not Allowed on Floating Schemes", "scheme1", __LINE__,
                            TXGeneralError);
    std::snprintf(name, sizeof name, "%s", newName != nullptr ? newName : "");
    {
        TXDataSetLockGuard lock(dataSet);
        if (!lock.Held())
            return -1;
        SuppressOptions_c quiet(&ncopts, &ncerr);
        std::string field(TXFixedTextSize, '\0');
        // Filled from the stored name rather than from newName, so a cut or null name reads the
        // same in the files as in memory.
        fstr(field.data(), name, 0, TXFixedTextSize);
        TXDefineToggle(1, headerFileID);
        TXWriteAttribute(headerFileID, entryID, "SchemeName", NC_CHAR, TXFixedTextSize,
                         field.data());
        TXDefineToggle(0, headerFileID);
        TXFileFlush(headerFileID);
        // netCDF lets an existing attribute be overwritten in data mode if it does not grow, so
        // the plain write is tried first. Define mode is entered only when that fails, for
        // instance because the attribute does not exist yet.
        if (TXWriteAttribute(baseFileID, NC_GLOBAL, "SchemeTitle", NC_CHAR, TXFixedTextSize,
                             field.data()) == -1) {
            const bool entered = TXDefineToggle(1, baseFileID) != -1;
            TXWriteAttribute(baseFileID, NC_GLOBAL, "SchemeTitle", NC_CHAR, TXFixedTextSize,
                             field.data());
            if (entered)
                TXDefineToggle(0, baseFileID);
        }
        TXFileFlush(baseFileID);
    }
    return dataSet->ChangeSchemeName(schemeNumber, name);
}

// Writes the version into the global "SCHEME" attribute of each numbered data file. One bad file
// does not stop the loop: the rest are still written, and the result is -1 if a file could not be
// opened or written.
int TXScheme::SetVL(short version) {
    int result = 1;
    for (int n = 0; n < totalFiles; ++n) {
        const int ncid = OpenFile(n);
        if (ncid < 0) {
            result = -1;
            continue;
        }
        SuppressOptions_c quiet(&ncopts, &ncerr);
        if (TXWriteAttribute(ncid, NC_GLOBAL, "SCHEME", NC_SHORT, 1, &version) == -1) {
            // The second attempt runs in define mode, where an attribute may be created or
            // enlarged. Only this retry decides failure, and define mode is left only if it was
            // entered here.
            const bool entered = TXDefineToggle(1, ncid) != -1;
            if (TXWriteAttribute(ncid, NC_GLOBAL, "SCHEME", NC_SHORT, 1, &version) == -1)
                result = -1;
            if (entered)
                TXDefineToggle(0, ncid);
        }
        TXFileFlush(ncid);
    }
    return result;
}

// The caller must supply room for totalFiles entries, as no length is passed to check against.
// Files without an entry in filePaths are reported as path 0.
int TXScheme::GetPathIDs(short* pathIds) {
    if (pathIds == nullptr)
        return ErrorHandler("PathIDList may not be NULL", "scheme1", __LINE__, TXNullPointer);
    for (int n = 0; n < totalFiles; ++n)
        pathIds[n] = static_cast<size_t>(n) < filePaths.size() ? filePaths[static_cast<size_t>(n)]
                                                               : short(0);
    return 1;
}

// Records a new path number for one file without moving anything on disk. The file is closed first
// so that no handle to the old place stays in use. A floating data set, or none, changes only the
// object in memory; otherwise the header is updated too.
int TXScheme::MoveFileA(int file, short path) {
    if (file == -2) {
        TXCLOSE(-2);
        maxMinPath = path;
        if (dataSet != nullptr && dataSet->IsFloating() == 0) {
            SuppressOptions_c quiet(&ncopts, &ncerr);
            if (!txmaxmin::writePathId(headerFileID, entryID, &maxMinPath))
                return ErrorHandler("Unable to Set MaxMin PathID", "scheme1", __LINE__,
                                    TXNetCDFWriteError);
            TXFileFlush(headerFileID);
        }
        return 1;
    }
    // filePaths may be shorter than totalFiles, so the number is checked against both before it is
    // used as an index.
    if (file < 0 || file >= totalFiles || static_cast<size_t>(file) >= filePaths.size()) {
        std::snprintf(messageText, sizeof messageText, "Invalid File # %d : %s", file,
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, "scheme1", __LINE__, TXGeneralError);
    }
    TXCLOSE(file);
    filePaths[static_cast<size_t>(file)] = path;
    if (dataSet != nullptr && dataSet->IsFloating() == 0) {
        // The file number is also the row in the header's path table, so moving file 3 rewrites
        // row 3 alone.
        const long at[1] = {file};
        TXWriteVariable1(headerFileID, headerTableIDs[0], at, &path);
        TXFileFlush(headerFileID);
    }
    return 1;
}

// Turns a folder into its index in the data set's path list and hands that to the overload above.
// A folder already listed is reused, so repeated moves to one place do not add duplicates.
int TXScheme::MoveFileA(int file, const char* path) {
    if (path == nullptr)
        return ErrorHandler("NewPath may not be NULL", "scheme1", __LINE__, TXNullPointer);
    if (dataSet == nullptr)
        return -1;
    // The data set keeps its paths with '\\' separators.
    const std::string wanted = StoredPath(path);
    for (int p = 0; p < dataSet->GetNumPaths(); ++p) {
        const char* known = dataSet->GetPath(p);
        if (known != nullptr && wanted == known)
            return MoveFileA(file, static_cast<short>(p));
    }
    // Starting at -1 lets the test below also catch an AddPath that reports success without giving
    // an index.
    int added = -1;
    if (dataSet->AddPath(path, &added) == -1 || added < 0)
        return -1;
    return MoveFileA(file, static_cast<short>(added));
}

// Creates an entry in the target's header that points at this scheme's existing files, which are
// neither copied nor renamed. Everything that can be refused early is read before the target's
// backup is made. From then on a failure restores the backup, and the backup is dropped only at
// the end.
int TXScheme::LinkScheme(TXDataSet* target) {
    if (target == nullptr || dataSet == nullptr)
        return ErrorHandler("Invalid NULL parameter", "scheme1", __LINE__, TXGeneralError);
    if (target->IsFloating() == 1)
        return ErrorHandler("Floating DataSets may not have schemes added.", "scheme1", __LINE__,
                            TXGeneralError);
    const std::string model = GetModel();
    const std::string source = GetSource();
    const std::string dataClass = GetDataClass();
    char system[64] = {};
    char units[64] = {};
    if (GetCoordSystem(system) == -1 || GetCoordUnits(units) == -1)
        return -1;
    double x = 0.0, y = 0.0, z = 0.0;
    GetXYZBase(&x, &y, &z);
    if (target->MakeBackup() == -1)
        return -1;
    const size_t frames = static_cast<size_t>(totalFrames);
    // These are copies, sized to totalFrames + 1 so that the arrays handed over have a definite
    // length: 4 frames give 5 elements. Missing points become 1, missing times -1.0 and missing
    // file numbers 0. The extra element also keeps data() usable when there are no frames.
    std::vector<int32_t> xs(frameXPoints), ys(frameYPoints), zs(frameZPoints);
    xs.resize(frames + 1, 1);
    ys.resize(frames + 1, 1);
    zs.resize(frames + 1, 1);
    std::vector<double> stamps(timeStamps);
    stamps.resize(frames + 1, -1.0);
    std::vector<int32_t> files(frameFileNumbers);
    files.resize(frames + 1, 0);
    std::vector<short> internals(frameInternalNumbers);
    internals.resize(frames + 1, 0);
    std::vector<short> paths(filePaths);
    paths.resize(static_cast<size_t>(totalFiles) + 1, 0);
    // The linked entry describes the scheme; the scheme keeps writing its own.
    const int entry = target->InitializeScheme(
        nullptr, name, fileName, type, dataClass.c_str(), source.c_str(), model.c_str(), nullptr,
        numberOfDimensions, timeBaseOffset, system, units, x, y, z, maxMinPath, totalFiles,
        totalFrames, lastFrameWritten, 0, 0, 0, 0, 0, 0, 0, locationFlags, scalarFill, recordLock,
        lastUpdateTime, xs.data(), ys.data(), zs.data(), stamps.data(), files.data(),
        internals.data(), paths.data());
    if (entry < 0) {
        target->RestoreBackup();
        return -1;
    }
    // Two numbers are in play from here: entry identifies the record in the header and is used for
    // attributes, while index is the scheme's place in the target's list and is used for its
    // in-memory information.
    const int index = target->GetSchemeID(name);
    if (index < 0 || target->InitializeSchemeInfo(index) != 1) {
        target->RestoreBackup();
        // The in-memory information is removed only if the name was found, since a negative index
        // refers to nothing.
        if (index >= 0)
            target->RemoveDeadSchemeInfo(index);
        return -1;
    }
    // The target names a new entry's files after its own numbering; the
    // linked entry keeps the names the scheme's files have.
    const char* given = target->GetSchemeFileName(index);
    if (given == nullptr || std::string(given) != fileName) {
        bool renamed = target->ChangeSchemeFileName(static_cast<short>(index), fileName, 1) == 1;
        if (renamed) {
            TXDataSetLockGuard lock(target);
            std::string field(FileNameSize, '\0');
            fstr(field.data(), fileName, 0, FileNameSize);
            SuppressOptions_c quiet(&ncopts, &ncerr);
            const int header = target->GetTxkaID();
            // A lock that was not obtained is folded into renamed instead of returning at once, so
            // that this failure also reaches the rollback below.
            renamed = lock.Held() && TXDefineToggle(1, header) != -1;
            renamed = renamed && TXWriteAttribute(header, entry, "FileName", NC_CHAR, FileNameSize,
                                                  field.data()) != -1;
            if (TXDefineToggle(0, header) == -1)
                renamed = false;
            TXFileFlush(header);
        }
        if (!renamed) {
            target->RestoreBackup();
            target->RemoveDeadSchemeInfo(index);
            return ErrorHandler("Unable to link scheme", "scheme1", __LINE__, TXGeneralError);
        }
    }
    // The target learns every folder the scheme's files use.
    auto know = [target](const std::string& folder) {
        if (folder.empty())
            return;
        // A folder that is the target's current path, or is already in its list, is not added
        // again.
        if (std::string(target->GetCurrentPath()) == folder)
            return;
        for (int p = 0; p < target->GetNumPaths(); ++p) {
            const char* known = target->GetPath(p);
            if (known != nullptr && folder == known)
                return;
        }
        target->AddPath(folder.c_str());
    };
    know(dataSet->GetCurrentPath());
    short previous = -1;
    for (int n = 0; n < totalFiles && static_cast<size_t>(n) < filePaths.size(); ++n) {
        // Neighbouring files often share a path, so runs of the same number are looked up once.
        // For 0, 0, 2, 2, 0 the folder is offered three times, and the last offer finds it already
        // known.
        if (filePaths[static_cast<size_t>(n)] == previous)
            continue;
        previous = filePaths[static_cast<size_t>(n)];
        const char* folder = dataSet->GetPath(previous);
        if (folder != nullptr)
            know(folder);
    }
    target->RemoveBackup();
    return 1;
}
