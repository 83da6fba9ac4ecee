// The scheme's max/min file: creating it with the scheme's fixed dimensions,
// the global extremes and per-point records of each scalar and vector,
// bringing them up to date over a range of frames, and rebuilding the file
// when the data's dimensions change.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "data_set/native_path.h"
#include "maxmin/maxmin_file.h"
#include "maxmin/maxmin_store.h"
#include "netcdf/discarded_file.h"
#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"

// Keeps a scheme's max/min file in step with its frames. A file comes to be in two steps, MakeFile
// for the dimensions and then MakeRecords for the per-point records, and FoldFrames expects both
// done. Each frame of a range passes through FoldFrame, which opens its data file, checks it, lets
// FitDimensions replace the max/min file if lengths differ, and then updates vectors before
// scalars. The steps share scheme.maxMinFileID, negative while no file is open, and the unsure
// flag, which makes the next FoldOpenFrame start with Renew.
int TXMaxMinStore::FoldOpenFrame() {
    if (unsure) {
        if (Renew() == -1)
            return -1;
    } else if (scheme.maxMinFileID < 0 &&
               (MakeFile(0) == -1 || MakeRecords(TXAllVariables, 0) == -1)) {
        // A file made in part is made anew before the next frame's extremes go in.
        if (scheme.maxMinFileID >= 0)
            TXDiscardFile(scheme.maxMinFileID);
        // The id goes back to -1 together with the handle, since other methods take an id of zero
        // or more for an open file.
        scheme.maxMinFileID = -1;
        unsure = true;
        return -1;
    }
    // Set ahead of the fold, so that a fold failing half way still counts as having put part of
    // the frame into the file.
    holdsOpenFrame = true;
    if (FoldFrames(scheme.writeFrame, scheme.writeFrame, 0) == -1)
        return -1;
    if (TXFileFlush(scheme.maxMinFileID) == -1)
        return scheme.ErrorHandler("Unable to sync file", "scheme1", __LINE__, TXNetCDFWriteError);
    return 1;
}

// Works by starting over: the handle is discarded, held extremes are dropped, and a new file is
// filled by folding the published frames from frame 0. The cost therefore grows with the number of
// frames.
int TXMaxMinStore::Renew() {
    // Set before the first step that can fail and cleared after the last, so each early return
    // leaves a renewal due at the next FoldOpenFrame.
    unsure = true;
    holdsOpenFrame = false;
    // netCDF's copy of the file may hold what the failed writes did not put on the disk, or
    // what the frame taken back put into it: none of it is written.
    auto letGo = [this]() {
        if (scheme.maxMinFileID >= 0)
            TXDiscardFile(scheme.maxMinFileID);
        scheme.maxMinFileID = -1;
        // The value lets a failing step below return letGo() directly; the first call ignores it.
        return -1;
    };
    // This has to come before MakeFile, which would close an id that is still set with TXCloseFile
    // instead of discarding it.
    letGo();
    for (KeptExtremes& kept : keptExtremes)
        Drop(kept);
    // Made anew at its place and filled from the frames readers are given.
    if (MakeFile(0, true) == -1 || MakeRecords(TXAllVariables, 0) == -1)
        return letGo();
    // Counts the frames to fold, ending just before the unpublished one. With 8 frames and
    // unpublishedFrame 7 it is 7 and frames 0 to 6 are folded; with unpublishedFrame -1 it is 8
    // and frames 0 to 7 are folded.
    const int32_t published =
        scheme.unpublishedFrame >= 0 && scheme.unpublishedFrame < scheme.totalFrames
            ? scheme.unpublishedFrame
            : scheme.totalFrames;
    if (published > 0 && FoldFrames(0, published - 1, 0) == -1)
        return letGo();
    if (TXFileFlush(scheme.maxMinFileID) == -1) {
        scheme.ErrorHandler("Unable to sync file", "scheme0", __LINE__, TXNetCDFWriteError);
        return letGo();
    }
    unsure = false;
    return 1;
}

// Finds a folder with room, closes the present file, creates the new one over any file of the same
// name and defines its dimensions. Records are left to MakeRecords. The estimate is used twice,
// for the search and for booking the space, divided by 1024 both times: 2048 is passed on as 2.
int TXMaxMinStore::MakeFile(int olderLayout, bool renewal) {
    float fixed = 0.0f;
    const float estimate = scheme.CalculateDataSize(0, &fixed, TXScheme::SizeOfMaxMinFile) + fixed;
    // A scheme with no place for its max/min file yet starts the search at the place of its first
    // data file.
    if (scheme.maxMinPath < 0 && scheme.totalFiles > 0 && !scheme.filePaths.empty())
        scheme.maxMinPath = scheme.filePaths[0];
    // The search comes before the present file is closed, so a lack of room returns with that file
    // still open.
    short found = -1;
    char folder[TXScheme::ScratchSize] = {};
    if (scheme.FindFreeSpace(scheme.maxMinPath < 0 ? 0 : scheme.maxMinPath, estimate / 1024.0f,
                             &found, folder) == 0)
        return -1;
    if (scheme.maxMinFileID >= 0) {
        TXCloseFile(scheme.maxMinFileID);
        scheme.maxMinFileID = -1;
    }
    char fileNameText[TX_FILE_NAME_SIZE] = {};
    // RebuildFromOldFile looks the file up under a name built from these same arguments; a change
    // here has to be made there too.
    FormatSchemeFileName(fileNameText, scheme.fileNameFlags & 1, scheme.fileName, -10, -2, nullptr,
                         scheme.schemeFormatVersion);
    const std::string path = std::string(folder) + fileNameText;
    const int ncid = TXCreateFile(txNativePath(path).c_str(), NC_CLOBBER);
    if (ncid < 0) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Unable to Create MaxMin File: %.280s", path.c_str());
        return scheme.ErrorHandler(scheme.messageText, "scheme0", __LINE__, TXConstructorFailed);
    }
    // Stored before the dimensions are defined: a later failure returns -1 with the id still set,
    // and callers test for that to let go of a file made in part.
    scheme.maxMinFileID = ncid;
    // Marks in staticFolds and recordsGeneration are compared with generation + 1, so this one
    // step makes them all stale. With generation at 3 the valid mark is 4; after it, 5 is wanted
    // and a stored 4 no longer matches.
    ++generation;
    // A file made anew at its place keeps the header's note of the place and the space booked.
    const bool samePlace = renewal && found == scheme.maxMinPath;
    scheme.maxMinPath = found;
    if (!samePlace && scheme.dataSet != nullptr && scheme.dataSet->IsFloating() == 0 &&
        scheme.entryID >= 0) {
        SuppressOptions_c quiet(&ncopts, nullptr);
        const bool written =
            txmaxmin::writePathId(scheme.headerFileID, scheme.entryID, &scheme.maxMinPath);
        // The quiet object was given no ncerr to look after, so the code is cleared by hand,
        // whether or not the write succeeded.
        ncerr = 0;
        if (!written)
            return scheme.ErrorHandler("Unable to Set MaxMin PathID", "scheme0", __LINE__,
                                       TXNetCDFWriteError);
    }
    // The current layout keeps the dimensions that stay the same over the
    // frames.  The older one keeps them all, and the records of a point
    // scheme grow along their points as frames bring more; its dimension ids
    // are looked up by name when needed.
    for (int d = 0; d < scheme.dimensions.NumDims(); ++d) {
        // Cleared before the skips below, so that a dimension left out of this file does not keep
        // its id from the previous one.
        scheme.dimensions.SetMaxMinFileDimID(d, -1);
        if (d == scheme.frameDimension)
            continue;
        if (olderLayout == 0 && scheme.dimensions.IsTimeVar(d) == 1)
            continue;
        // Lengths are those of frame 0. In the current layout FitDimensions later compares them
        // with the frame being folded.
        long length = scheme.dimensions.GetLength(d, 0);
        // One unlimited dimension is all a classic netCDF file can have, and here it goes to the
        // points of a one-dimensional scheme.
        if (olderLayout == 1 && scheme.numberOfDimensions == 1 && d == scheme.xDimension)
            length = NC_UNLIMITED;
        const int id = TXDimensionDefine(ncid, scheme.dimensions.Name(d), length);
        if (id < 0)
            return scheme.ErrorHandler("Unable to Define MaxMin Dimensions.", "scheme0", __LINE__,
                                       TXGeneralError);
        if (olderLayout == 0)
            scheme.dimensions.SetMaxMinFileDimID(d, id);
    }
    // Leaving define mode and the sync write the file's layout: a full disk refuses it here.
    if (TXDefineToggle(0, ncid) == -1 || TXFileFlush(ncid) == -1) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Unable to Create MaxMin File: %.280s", path.c_str());
        return scheme.ErrorHandler(scheme.messageText, "scheme0", __LINE__, TXConstructorFailed);
    }
    // The conditional takes in the whole && expression: a renewal at the same place gives 1
    // without booking the space a second time, and elsewhere the booking decides the result.
    return !samePlace && scheme.UpdatePathSize(found, estimate / 1024.0f) == -1 ? -1 : 1;
}

// Defines the records in a single visit to define mode, passing over variables that get none. Each
// error return calls leave() first, so that the file is not left in define mode.
int TXMaxMinStore::MakeRecords(int varId, int force) {
    const int ncid = scheme.maxMinFileID;
    if (ncid < 0)
        return scheme.ErrorHandler("No Max-Min File - Unable to create Var MaxMin", "scheme0",
                                   __LINE__, TXNoSuchFileOrPath);
    const int first = varId == TXAllVariables ? 0 : varId;
    const int last = varId == TXAllVariables ? scheme.GetNumVars() - 1 : varId;
    // Where define mode cannot be entered, leave() has nothing to undo and reports success, and
    // the definitions are tried all the same.
    const bool entered = TXDefineToggle(1, ncid) != -1;
    // Leaving define mode writes the records defined: false where that fails (a full disk).
    auto leave = [&]() { return !entered || TXDefineToggle(0, ncid) != -1; };
    for (int id = first; id <= last; ++id) {
        // An id outside the table or an empty slot yields null and is passed over without an
        // error.
        TXVar_c* record = id >= 0 && id < scheme.GetNumVars()
                              ? scheme.variables[static_cast<size_t>(id)].get()
                              : nullptr;
        if (record == nullptr)
            continue;
        float high = 0.0f;
        const auto start = txmaxmin::startRecord(ncid, record, varId == TXAllVariables, high);
        if (start == txmaxmin::RecordStart::Skipped)
            continue;
        if (start == txmaxmin::RecordStart::Refused) {
            leave();
            return txmaxmin::refuseRecordKind(scheme);
        }
        const bool vector = record->IsVector() == 1;

        // Vectors qualify whether or not they vary in time; a scalar that does not vary needs
        // force. Varying dimensions rule out both, as a record has one fixed slot per point.
        if (!(vector || record->IsTimeVar() == 1 || force != 0) || record->DoDimensionsVary() == 1)
            continue;
        TXVar_c* shape = nullptr;
        const int placed = RecordShape(record, shape);
        if (placed == -1) {
            leave();
            return scheme.ErrorHandler("Dataset not initialized", "scheme0", __LINE__,
                                       TXGeneralError);
        }
        if (placed == 0)
            continue;
        int dims[TXVar_c::MaxDims];
        int n = 0;
        // A dimension missing from the file is no failure: the variable loses its record flag and
        // the loop goes on.
        if (!RecordDims(ncid, shape, dims, n)) {
            record->SetVarFlags(record->GetVarFlags() & ~static_cast<uint32_t>(TXVarMaxMinRecord));
            continue;
        }
        int maxId, minId;
        txmaxmin::findRecordPair(ncid, record, maxId, minId);
        if (!txmaxmin::defineRecordPair(ncid, record, n, dims, maxId, minId)) {
            leave();
            return scheme.ErrorHandler("Unable to Define MaxMin Record", "scheme0", __LINE__,
                                       TXGeneralError);
        }
        // The ids are kept on the variable, where the updates look before they search the file.
        record->SetMaxMinIDs(maxId, minId);
        if (minId >= 0)
            record->SetVarFlags(record->GetVarFlags() | TXVarMaxMinRecord);
        if (!vector)
            MarkFlag(record);
    }
    if (!leave() || TXFileFlush(ncid) == -1)
        return scheme.ErrorHandler("Unable to Define MaxMin Record", "scheme0", __LINE__,
                                   TXGeneralError);
    return 1;
}

// The record flag is cleared on a definite no alone; an answer of -1 leaves it as it was.
int TXMaxMinStore::RecordShape(TXVar_c* record, TXVar_c*& shape) {
    shape = nullptr;
    const int allowed = scheme.CanVarMaxMinsExist();
    if (allowed == -1)
        return -1;
    if (allowed == 0) {
        record->SetVarFlags(record->GetVarFlags() & ~static_cast<uint32_t>(TXVarMaxMinRecord));
        return 0;
    }
    if (record->IsVector() == 1) {
        auto* asVector = dynamic_cast<TXVector_c*>(record);
        shape = asVector != nullptr ? asVector->GetXComponent() : nullptr;
    } else {
        shape = record;
    }
    return shape != nullptr ? 1 : 0;
}

// The order of the variable's dimensions is kept. One laid out as frame, y, x gives the ids of y
// and x with n at 2. After a missing dimension the walk goes on, so dims may hold negative ids and
// may be used only when the result is true.
bool TXMaxMinStore::RecordDims(int ncid, TXVar_c* shape, int* dims, int& n) {
    n = 0;
    bool placed = true;
    for (int i = 0; i < shape->GetNumDims(); ++i) {
        const int d = shape->GetDimID(i);
        if (d == scheme.frameDimension)
            continue;
        const int mm = scheme.dimensions.GetMaxMinFileDimID(ncid, d);
        if (mm < 0)
            placed = false;
        dims[n++] = mm;
    }
    return placed;
}

// Reads the flag first, so a file that has it already is not written. Failures are not reported.
void TXMaxMinStore::MarkFlag(TXVar_c* record) {
    const int netcdfId = record->GetnetCDFVarID();
    if (netcdfId < 0 || scheme.baseFileID < 0)
        return;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    short flag = 0;
    nc_type type;
    int length = 0;
    if (TXAttributeInq(scheme.baseFileID, netcdfId, "MaxMinFlag", &type, &length) != -1 &&
        type == NC_SHORT &&
        TXGetAttribute(scheme.baseFileID, netcdfId, "MaxMinFlag", &flag) != -1 && flag == 1)
        return;
    const short one = 1;
    // Tried in the present mode first. netCDF adds a new attribute in define mode only, so a
    // refusal leads to a second try there, unless the file is in that mode already.
    if (TXWriteAttribute(scheme.baseFileID, netcdfId, "MaxMinFlag", NC_SHORT, 1, &one) == -1 &&
        scheme.defineState != 1) {
        TXDefineToggle(1, scheme.baseFileID);
        TXWriteAttribute(scheme.baseFileID, netcdfId, "MaxMinFlag", NC_SHORT, 1, &one);
        TXDefineToggle(0, scheme.baseFileID);
    }
}

// Frames go in one by one in ascending order, and the first failure ends the loop with the earlier
// frames already folded in.
int TXMaxMinStore::FoldFrames(int32_t first, int32_t last, int olderLayout) {
    if (scheme.maxMinFileID < 0)
        return scheme.ErrorHandler("No MaxMin File", "scheme0", __LINE__, TXNoSuchFileOrPath);
    if (!txmaxmin::clampFrameRange(scheme.totalFrames, first, last))
        return -1;
    // A frame's point counts stand in for the frame being written while it is folded.
    const int32_t savedX = scheme.writeXPoints;
    const int32_t savedY = scheme.writeYPoints;
    const int32_t savedZ = scheme.writeZPoints;
    int result = 1;
    for (int32_t f = first; f <= last && result == 1; ++f)
        result = FoldFrame(f, olderLayout);
    scheme.writeXPoints = savedX;
    scheme.writeYPoints = savedY;
    scheme.writeZPoints = savedZ;
    return result;
}

// The order matters: the frame is checked before anything is touched, and FitDimensions comes
// ahead of the updates because it may replace both the file and the record ids they use.
int TXMaxMinStore::FoldFrame(int32_t f, int olderLayout) {
    // A negative frame turns into a huge index here and so fails the bounds test as well.
    const size_t i = static_cast<size_t>(f);
    if (i >= scheme.frameFileNumbers.size() || i >= scheme.frameInternalNumbers.size()) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText, "Invalid Frame # %d : %s",
                      static_cast<int>(f), "Attempted to access a non existent entry");
        return scheme.ErrorHandler(scheme.messageText, "scheme0", __LINE__, TXGeneralError);
    }
    const int file = scheme.frameFileNumbers[i];
    const int ncid = scheme.OpenFile(file);
    // The older layout passes over a frame whose data file does not open. The current one goes on
    // to CheckFrame, which reports it.
    if (ncid < 0 && olderLayout == 1)
        return 1;
    // A missing table entry, or an axis the scheme does not have, counts as 1: a two-dimensional
    // scheme takes x and y from its tables and sets z to 1.
    scheme.writeXPoints = i < scheme.frameXPoints.size() ? scheme.frameXPoints[i] : 1;
    scheme.writeYPoints = scheme.numberOfDimensions >= 2 && i < scheme.frameYPoints.size()
                              ? scheme.frameYPoints[i]
                              : 1;
    scheme.writeZPoints = scheme.numberOfDimensions >= 3 && i < scheme.frameZPoints.size()
                              ? scheme.frameZPoints[i]
                              : 1;
    if (CheckFrame(f, ncid, file, scheme.frameInternalNumbers[i]) == -1)
        return -1;
    // The current layout is rebuilt when the data's dimensions changed.
    if (olderLayout == 0 && FitDimensions(f) == -1)
        return -1;
    if (UpdateVectors(f, olderLayout) == -1)
        return -1;
    for (int id = 0; id < scheme.GetNumVars(); ++id) {
        TXVar_c* record = scheme.variables[static_cast<size_t>(id)].get();
        // Variables with runtime extremes are left out, as theirs live in memory and
        // FoldRuntimeFrames widens them.
        if (record == nullptr || record->IsScalar() == 0 || record->ShouldDoRuntimeMaxMins() == 1)
            continue;
        if (UpdateScalar(ncid, id, f, olderLayout) == -1)
            return -1;
    }
    return 1;
}

// Compares the length of the file's FrameNumber dimension with the record wanted. Records count
// from 0, so record 4 needs a length of at least 5. A file that is not open ends in the same read
// error as one without the dimension.
int TXMaxMinStore::CheckFrame(int32_t f, int ncid, int file, int internal) {
    long records = -1;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        const int frameDim = ncid >= 0 ? TXDimensionID(ncid, "FrameNumber") : -1;
        if (frameDim < 0 || TXDimensionInq(ncid, frameDim, nullptr, &records) == -1)
            records = -1;
    }
    if (records < 0)
        return scheme.ErrorHandler("Unable to read file", "scheme0", __LINE__, TXGeneralError);
    if (records < internal + 1) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Frame (%d) must be initialized (%d/%d)", static_cast<int>(f), internal,
                      file);
        return scheme.ErrorHandler(scheme.messageText, "scheme0", __LINE__, TXGeneralError);
    }
    return 1;
}

// The first length that differs is enough, because the rebuild renews every dimension: a file made
// for 100 points and a frame of 120 leads straight to it. Dimensions without an id in the file are
// not compared.
int TXMaxMinStore::FitDimensions(int32_t f) {
    for (int d = 0; d < scheme.dimensions.NumDims(); ++d) {
        if (d == scheme.frameDimension)
            continue;
        const int mm = scheme.dimensions.GetMaxMinFileDimID(scheme.maxMinFileID, d);
        if (mm < 0)
            continue;
        long length = 0;
        if (TXDimensionInq(scheme.maxMinFileID, mm, nullptr, &length) == -1) {
            std::snprintf(scheme.messageText, sizeof scheme.messageText,
                          "Unable to read MaxMin dim (%d) length: %d", mm, ncerr);
            return scheme.ErrorHandler(scheme.messageText, "scheme0", __LINE__, TXGeneralError);
        }
        if (length != scheme.dimensions.GetLength(d, f))
            return RebuildFromOldFile();
    }
    return 1;
}

// The old file is moved aside under a temporary name, since MakeFile clobbers whatever lies at the
// usual one, and serves as the source for the copy until the new file is complete.
int TXMaxMinStore::RebuildFromOldFile() {
    char fileNameText[TX_FILE_NAME_SIZE] = {};
    FormatSchemeFileName(fileNameText, scheme.fileNameFlags & 1, scheme.fileName, -10, -2, nullptr,
                         scheme.schemeFormatVersion);
    std::string oldPath;
    int foundPath = -1;
    if (scheme.LocateFile(fileNameText, scheme.maxMinPath < 0 ? 0 : scheme.maxMinPath, &foundPath,
                          &oldPath) != 1)
        return -1;
    // Both separators are accepted and the last one stays with the folder, so the temporary file
    // lands beside the old one. A path with no separator gives an empty folder.
    const size_t cut = oldPath.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? "" : oldPath.substr(0, cut + 1);
    char temporaryName[32];
    // The scheme number keeps schemes that share a folder apart: scheme 3 uses MXM3.tmp.
    std::snprintf(temporaryName, sizeof temporaryName, "MXM%d.tmp", scheme.schemeNumber);
    const std::string temporary = txNativePath(folder + temporaryName);
    // A leftover file of that name could make the rename fail on some platforms.
    std::remove(temporary.c_str());
    // Closed before the rename, as Windows may refuse to rename a file that is open.
    if (scheme.maxMinFileID >= 0) {
        TXCloseFile(scheme.maxMinFileID);
        scheme.maxMinFileID = -1;
    }
    if (std::rename(txNativePath(oldPath).c_str(), temporary.c_str()) != 0) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Unable to rename %.250s: , %d", oldPath.c_str(), errno);
        return scheme.ErrorHandler(scheme.messageText, "scheme0", __LINE__, TXCannotOpenFile);
    }
    const int old = TXOpenFile(temporary.c_str(), NC_NOWRITE);
    if (old < 0)
        return -1;
    if (MakeFile(0) == -1) {
        TXCloseFile(old);
        return -1;
    }
    // The globals carry over; records are made anew for the fixed dimensions.
    TXDefineToggle(1, scheme.maxMinFileID);
    for (auto& record : scheme.variables) {
        if (!record || (record->IsScalar() == 0 && record->IsVector() == 0))
            continue;
        txmaxmin::carryGlobalExtremes(old, scheme.maxMinFileID, record.get());
        // The ids belonged to the old file. MakeRecords sets new ones where it defines records,
        // and those still at -1 are passed over by the copy below.
        record->SetMaxMinIDs(-1, -1);
    }
    TXDefineToggle(0, scheme.maxMinFileID);
    if (MakeRecords(TXAllVariables, 0) == -1) {
        TXCloseFile(old);
        return -1;
    }
    for (auto& record : scheme.variables) {
        if (!record || record->GetMaxID() < 0 || record->GetMinID() < 0)
            continue;
        char names[2][TXVarMaxMinNameSize];
        record->GetMaxVarName(names[0]);
        record->GetMinVarName(names[1]);
        const int ids[2] = {record->GetMaxID(), record->GetMinID()};
        for (int k = 0; k < 2; ++k) {
            int oldId;
            {
                SuppressOptions_c quiet(&ncopts, &ncerr);
                oldId = TXVariableID(old, names[k]);
            }
            // A variable that had no such record in the old file keeps the newly defined one as it
            // is.
            if (oldId < 0)
                continue;
            long start[TXVar_c::MaxDims] = {};
            long count[TXVar_c::MaxDims] = {};
            if (record->ConfigureMaxMin(0, 0, -1, 0, -1, 0, -1, 0, -1, start, count) != 1)
                continue;
            std::vector<float> values(static_cast<size_t>(record->GetMaxSizeofVarPoints()) + 1);
            if (record->NetCDFReadVar(old, oldId, 1, start, count, values.data()) == -1) {
                TXCloseFile(old);
                return scheme.ErrorHandler("Unable to read MaxMin Record", "scheme0", __LINE__,
                                           TXNetCDFReadError);
            }
            if (record->NetCDFWriteVar(scheme.maxMinFileID, ids[k], 1, start, count,
                                       values.data()) == -1) {
                TXCloseFile(old);
                return scheme.ErrorHandler("Write Failed (MaxMin)", "scheme0", __LINE__,
                                           TXNetCDFReadError);
            }
        }
    }
    TXFileFlush(scheme.maxMinFileID);
    TXCloseFile(old);
    // Removed last, once the new file has been flushed and the old handle closed.
    std::remove(temporary.c_str());
    return 1;
}
