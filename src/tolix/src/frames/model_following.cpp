// Following a model that is still writing a scheme: taking in the frames and
// files it has published since the reader last looked, and a run started anew
// into the same files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tolix/data_set.h"
#include "tolix/error_stack.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "variables/attribute_values.h"

namespace {

// The dimensions (all but the record dimension, which grows with the frames)
// and the variables of a file as text: two runs whose base files give the
// same text define the scheme alike.
std::string fileDefinition(int ncid) {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    int ndims = 0, nvars = 0, ngatts = 0, recdim = -1;
    if (ncid < 0 || TXFileInq(ncid, &ndims, &nvars, &ngatts, &recdim) == -1)
        return {};
    std::string text;
    char name[TXNameSize];
    for (int d = 0; d < ndims; ++d) {
        long length = 0;
        name[0] = '\0';
        if (TXDimensionInq(ncid, d, name, &length) == -1)
            return {};
        text += name;
        text += '=' + std::to_string(d == recdim ? 0L : length) + ';';
    }
    for (int v = 0; v < nvars; ++v) {
        nc_type valueType = NC_NAT;
        int dims = 0;
        int ids[NC_MAX_VAR_DIMS] = {};
        name[0] = '\0';
        if (TXVariableInq(ncid, v, name, &valueType, &dims, ids, nullptr) == -1)
            return {};
        text += name;
        text += ':' + std::to_string(static_cast<int>(valueType));
        for (int i = 0; i < dims && i < NC_MAX_VAR_DIMS; ++i)
            text += ',' + std::to_string(ids[i]);
        text += ';';
    }
    ncerr = 0;
    return text;
}

// The base file's record of the start of the run that wrote it; 0 without one.
double runStartOf(int baseFile) {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    double start = 0.0;
    if (baseFile < 0 || !txatt::readDouble(baseFile, NC_GLOBAL, "RunStartTime", start))
        start = 0.0;
    ncerr = 0;
    return start;
}

} // namespace

void TXScheme::NoteFollowedRun() {
    followedRunStart = runStartOf(baseFileID);
    followedBaseFile = openedBaseFile;
    followedDefinition = fileDefinition(baseFileID);
}

bool TXScheme::IsNewRun(int32_t available) {
    if (openedForWriting != 0 || dataSet == nullptr || dataSet->IsFloating() == 1)
        return false;
    if (runStartOf(baseFileID) != followedRunStart)
        return true;
    // The base file replaced by another file of its name.
    if (followedBaseFile.inode != 0 && openedBaseFile.inode != 0 &&
        !(openedBaseFile == followedBaseFile))
        return true;
    // Files without the record: a run never takes back frames it published, so fewer frames
    // in the base file and in the header than held are those of a new run.  (A base file's
    // count alone lags behind the header's while the writer ends a frame.)
    if (available >= totalFrames)
        return false;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    int32_t headerFrames = totalFrames;
    const int entry = TXVariableID(headerFileID, entryPrefix);
    const bool fewer = entry >= 0 &&
                       txatt::readNumber(headerFileID, entry, "TotalFrames", headerFrames) &&
                       headerFrames < totalFrames;
    ncerr = 0;
    return fewer;
}

int TXScheme::TakeNewRun(int32_t available) {
    // Nothing of the old run's frames stays: its data files are closed, its tables emptied.
    for (int n = 1; n < totalFiles && static_cast<size_t>(n) < fileIDs.size(); ++n)
        if (fileIDs[static_cast<size_t>(n)] >= 0)
            TXCLOSE(n);
    fileIDs.resize(1, -1);
    filePaths.resize(1, 0);
    if (readFileExtents.size() > 1)
        readFileExtents.resize(1);
    totalFiles = 1;
    totalFrames = 0;
    lastFrameWritten = -1;
    readFrame = -1;
    readFileID = -1;
    timeStamps.clear();
    orderedStamps = 0;
    frameFileNumbers.clear();
    frameInternalNumbers.clear();
    frameRecords.clear();
    // Only the first entry stays; erased, as GCC 12's bounds check at -O3 misreads a resize here.
    for (std::vector<int32_t>* table : {&frameXPoints, &frameYPoints, &frameZPoints})
        if (table->size() > 1)
            table->erase(table->begin() + 1, table->end());
    dimensions.DropFramesFrom(1);

    // The tables of the new run are read through the variables the scheme was opened with: the
    // new run must define the scheme alike.  Its definitions are final from its first frame on;
    // before, the writer may still be making them.
    if (fileDefinition(baseFileID) != followedDefinition) {
        std::snprintf(messageText, sizeof messageText,
                      "%.200s was started over with other variables or dimensions: open it "
                      "again",
                      name);
        if (available > 0) {
            newRunRefusal = messageText;
            followedRunStart = runStartOf(baseFileID);
            followedBaseFile = openedBaseFile;
            ++runRestarts;
        }
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    if (dataSet->IsFloating() == 0) {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        headerFileID = dataSet->GetTxkaID();
        char entryName[TXNameSize] = {};
        const int entry = TXVariableID(headerFileID, entryPrefix);
        const bool same =
            entry >= 0 &&
            txatt::readText(headerFileID, entry, "SchemeName", entryName, sizeof entryName) &&
            std::strcmp(entryName, name) == 0;
        ncerr = 0;
        if (!same) {
            std::snprintf(messageText, sizeof messageText,
                          "%.200s was started over and its data file holds it no longer", name);
            return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
        }
        entryID = entry;
        LookUpHeaderTables();
    }
    return 1;
}

int TXScheme::Update(int type) {
    const bool floating = dataSet == nullptr || dataSet->IsFloating() == 1;
    int32_t savedFrames = totalFrames;
    short savedFiles = totalFiles;
    int32_t available = totalFrames;
    bool newRun = false;
    auto readAvailable = [&]() {
        if (ReOpenFile(0) == -1)
            return -1;
        if (!txatt::readNumber(baseFileID, NC_GLOBAL, "FramesAvailable", available))
            return ErrorHandler("Read Failed", "scheme", __LINE__, TXGeneralError);
        return 1;
    };
    // The count of complete frames is read before the header is looked at
    // again: the header then holds at least as many frame rows.
    // Fewer complete frames than held: a new run, or a base file whose count lags behind the
    // header's while the writer ends a frame; the header, read anew, tells which.
    bool fewer = false;
    if (type == 1) {
        if (readAvailable() == -1)
            return -1;
        newRun = IsNewRun(available);
        if (!newRun && available == totalFrames)
            return 1;
        fewer = !newRun && available < totalFrames;
    }
    if (!floating && dataSet->GetWriteFlag() == 0 && type != 2) {
        // A header opened for reading keeps the state it had when opened.  An update that
        // follows the header's stamp reads the header its data set's Sync has just opened.
        if (dataSet->ReOpenDS(-3) == -1)
            return -1;
    }
    if (fewer) {
        newRun = IsNewRun(available);
        if (!newRun)
            return 1;
    }
    if (!floating && CheckRecLock() == 5)
        return 1;
    // A new update stamp is kept only once the update has succeeded, so that
    // a failed update is tried again by the next one rather than taken as
    // seen.
    double seenStamp = lastUpdateTime;
    if (type == 2) {
        if (!floating && dataSet->GetFileVersionNumber() >= 5) {
            double stamp = 0.0;
            if (txatt::readDouble(headerFileID, entryID, "LastUpdateTime", stamp)) {
                if (stamp == lastUpdateTime)
                    return 1;
                seenStamp = stamp;
            }
        }
        if (readAvailable() == -1)
            return -1;
        newRun = IsNewRun(available);
        // The header, opened before the base file was read, may not list every frame the base
        // file counts: a frame the writer ended in between is taken in by the next look, at a
        // header that lists it.
        int32_t listed = 0;
        if (!newRun && !floating &&
            txatt::readNumber(headerFileID, entryID, "TotalFrames", listed) &&
            listed >= totalFrames && listed < available)
            available = listed;
    } else if (type != 1) {
        type = 0;
    }
    if (!newRun && !newRunRefusal.empty())
        return ErrorHandler(newRunRefusal.c_str(), "scheme", __LINE__, TXGeneralError);
    if (newRun) {
        const int taken = TakeNewRun(available);
        savedFrames = 0;
        savedFiles = 1;
        if (taken == -1)
            return -1;
    }
    for (int n = 1; n < totalFiles && static_cast<size_t>(n) < fileIDs.size(); ++n)
        if (fileIDs[static_cast<size_t>(n)] >= 0 && ReOpenFile(n) == -1)
            return -1;
    if (maxMinFileID >= 0) {
        const TXErr saved = err;
        ReOpenFile(-2);
        err = saved;
    }
    short running = 0;
    if (!txatt::readNumber(baseFileID, NC_GLOBAL, "ModelRunning", running) && !floating)
        txatt::readNumber(headerFileID, entryID, "ModelRunning", running);
    short files = totalFiles;
    if (!txatt::readNumber(baseFileID, NC_GLOBAL, "TotalFiles", files) && !floating)
        txatt::readNumber(headerFileID, entryID, "TotalFiles", files);
    modelRunning = running;
    // A refused update leaves the frames' point counts as they were: the
    // header's rows that it refused would otherwise answer for the frames.
    const std::vector<int32_t> savedPoints[3] = {frameXPoints, frameYPoints, frameZPoints};
    UpdateData(available, files, type);
    totalFiles = files;
    if (type != 0)
        totalFrames = available;
    // When the writer has added frames, only their rows are read: the rows
    // of the frames held already are kept as they were read.  A refresh, or
    // a change of the writer without new frames (a frame written again),
    // reads every row.
    const int32_t from = type != 0 && totalFrames > savedFrames ? savedFrames : 0;
    // Of the files' rows, those from the first file a new frame lies in are read: a file's row
    // is written with each frame committed to it, so a row held already that a reader saw
    // before the file's first frame was committed belongs to a file of the new frames.
    auto firstNewFile = [&]() {
        if (from == 0)
            return 0;
        int first = savedFiles;
        for (size_t f = static_cast<size_t>(from);
             f < static_cast<size_t>(totalFrames) && f < frameFileNumbers.size(); ++f)
            first = std::min(first, static_cast<int>(frameFileNumbers[f]));
        return std::max(first, 0);
    };
    if (ReadInFrameInfo(from) == -1 || ReadInNumPointsInfo(from) == -1 ||
        ReadInFileInfo(firstNewFile()) == -1 || UpdateFrameDimensions(from) == -1 ||
        ReadInVarUpdateTimes(static_cast<int32_t>(-1)) == -1) {
        totalFrames = savedFrames;
        totalFiles = savedFiles;
        frameXPoints = savedPoints[0];
        frameYPoints = savedPoints[1];
        frameZPoints = savedPoints[2];
        return -1;
    }
    lastUpdateTime = seenStamp;
    if (newRun) {
        // Until a frame is read, the counts of the current read frame are those of frame 0.
        auto first = [](const std::vector<int32_t>& table) {
            return !table.empty() && table[0] > 0 ? table[0] : 1;
        };
        readXPoints = first(frameXPoints);
        readYPoints = numberOfDimensions >= 2 ? first(frameYPoints) : 1;
        readZPoints = numberOfDimensions >= 3 ? first(frameZPoints) : 1;
        NoteFollowedRun();
        newRunRefusal.clear();
        ++runRestarts;
    }
    return 10;
}

int TXScheme::SyncUpdate() {
    if (dataSet == nullptr || dataSet->GetFileVersionNumber() < 5 || dataSet->IsFloating() == 1)
        return 1;
    headerFileID = dataSet->GetTxkaID();
    double stamp = 0.0;
    if (txatt::readDouble(headerFileID, entryID, "LastUpdateTime", stamp) &&
        stamp != lastUpdateTime)
        return Update(2);
    return 1;
}

int TXScheme::UpdateFiles() {
    if (dataSet != nullptr && dataSet->IsFloating() == 0) {
        const int id = dataSet->ReOpenDS(-3);
        if (id == -1)
            return -1;
        headerFileID = id;
    }
    for (int n = 0; n < totalFiles && static_cast<size_t>(n) < fileIDs.size(); ++n)
        if (fileIDs[static_cast<size_t>(n)] >= 0 && ReOpenFile(n) == -1)
            return -1;
    if (maxMinFileID >= 0) {
        const TXErr saved = err;
        ReOpenFile(-2);
        err = saved;
    }
    return 1;
}
