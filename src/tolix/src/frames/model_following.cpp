// Following a model that is still writing a scheme: taking in the frames and
// files it has published since the reader last looked.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "tolix/data_set.h"
#include "tolix/error_stack.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "variables/attribute_values.h"

int TXScheme::Update(int type) {
    const bool floating = dataSet == nullptr || dataSet->IsFloating() == 1;
    const int32_t savedFrames = totalFrames;
    const short savedFiles = totalFiles;
    int32_t available = totalFrames;
    auto readAvailable = [&]() {
        if (ReOpenFile(0) == -1)
            return -1;
        if (!txatt::readNumber(baseFileID, NC_GLOBAL, "FramesAvailable", available))
            return ErrorHandler("Read Failed", "scheme", __LINE__, 44);
        return 1;
    };
    // The count of complete frames is read before the header is looked at
    // again: the header then holds at least as many frame rows.
    if (type == 1) {
        if (readAvailable() == -1)
            return -1;
        if (available <= totalFrames)
            return 1;
    }
    if (!floating && dataSet->GetWriteFlag() == 0) {
        // A header opened for reading keeps the state it had when opened.
        if (dataSet->ReOpenDS(-3) == -1)
            return -1;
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
    } else if (type != 1) {
        type = 0;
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
