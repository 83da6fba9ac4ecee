// The frame write protocol: starting a new or an old frame, committing a
// frame to the data file, the header and the counters readers follow, the
// run of a model and the frames' time stamps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "maxmin/maxmin_store.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/time_base.h"
#include "tolix/variable.h"

namespace {

// Records above this index cannot be numbered inside one file.
constexpr int32_t lastInternalFrame = 32767;

template <class T> void growTo(std::vector<T>& table, size_t n, T value) {
    if (table.size() < n)
        table.resize(n, value);
}

// The update stamp of a frame end or a change of the run, in seconds since
// 1970 with their fraction: readers that follow the stamp see every frame
// end, even several within one second, so each stamp of a writer is later
// than its last one.
double nextUpdateTime(double last) {
    using namespace std::chrono;
    const double now =
        static_cast<double>(
            duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
        1e6;
    return now > last ? now : last + 1e-6;
}

} // namespace

int TXScheme::StartFrameWrite(int32_t frame, int32_t nx, int32_t ny, int32_t nz) {
    if (defineState == 1 && EndDefine() == -1)
        return -1;
    if (modelRunning == 0 && BeginModelling() == -1)
        return -1;
    if (writeFrame >= 0)
        EndCurrentFrame();
    if (frame == -1)
        frame = lastFrameWritten + 1;
    if (frame < 0)
        frame = 0;
    if (frame > totalFrames)
        frame = totalFrames;
    try {
        if (frameRecords.size() <= static_cast<size_t>(frame))
            frameRecords.resize(static_cast<size_t>(frame) + 1);
        auto& record = frameRecords[static_cast<size_t>(frame)];
        if (!record)
            record = std::make_unique<TXFrameInfo_c>();
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Alloc Failed", "scheme1", __LINE__, TXOutOfMemory);
    }
    if (frame == totalFrames)
        return StartNextFrame(nx, ny, nz);
    return StartOldFrame(frame);
}

int TXScheme::StartNextFrame(int32_t nx, int32_t ny, int32_t nz) {
    if (openedForWriting != 1)
        return ErrorHandler("File was opened Read Only.", "scheme1", __LINE__, TXGeneralError);
    if (nx > 0 || dimensions.GetNumFrames() <= totalFrames) {
        if (SetGridSize(nx, ny, nz, -1) == -1)
            return -1;
    }
    return StartNextFrameWrite();
}

int TXScheme::StartNextFrameWrite() {
    if (openedForWriting != 1)
        return ErrorHandler("File was opened Read Only.", "scheme1", __LINE__, TXGeneralError);
    // The new frame follows the last one the scheme holds, also after an
    // old frame was rewritten.
    const int32_t f = totalFrames;
    if (dimensions.GetNumFrames() < f)
        return ErrorHandler("Must set dimension lengths before starting new frame", "scheme1",
                            __LINE__, TXGeneralError);
    const int32_t savedFrames = totalFrames;
    const int32_t savedLast = lastFrameWritten;
    const float savedSize = currentFileSize;

    ++totalFrames;
    // The last frame written stays the last one committed, also while the
    // first frame is open: a first frame whose end fails is taken up again by
    // the next start of frame -1, as any other new frame is, rather than left
    // uncommitted behind the next.
    if (lastFrameWritten >= totalFrames)
        lastFrameWritten = totalFrames - 1;
    const size_t rows = static_cast<size_t>(f) + 1;
    growTo(frameFileNumbers, rows, -1);
    growTo(frameInternalNumbers, rows, short(-1));
    growTo(timeStamps, rows, -1.0);
    StampsChangedFrom(static_cast<size_t>(f));
    if (f == 0)
        frameFileNumbers[0] = 0;

    float fixed = 0.0f;
    const float data = CalculateDataSize(f, &fixed, SizeOfDataFile);
    if (data < 0.0f)
        return CleanupBadFrameInfo(RollBackCounts, f, savedFrames, savedLast, savedSize);

    auto length = [this, f](int d) { return d >= 0 ? dimensions.GetLength(d, f) : 0; };
    if (PointUpdate(f, length(xDimension), length(yDimension), length(zDimension)) == -1 ||
        FrameAlloc() == -1) {
        ErrorHandler("Unable to Start Next Frame", "scheme1", __LINE__, TXDerivedClassFailed);
        return CleanupBadFrameInfo(RollBackCounts, f, savedFrames, savedLast, savedSize);
    }

    int newFile = 0;
    int path = filePaths.empty() ? 0 : filePaths[0];
    if (f > 0) {
        const int lastFile = frameFileNumbers[static_cast<size_t>(f) - 1];
        if (CheckFileBreaks(data + 256.0f, data + fixed, lastFile, f, &newFile, &path) == -1)
            return CleanupBadFrameInfo(RollBackCounts, f, savedFrames, savedLast, savedSize);
        // A file numbers its records in 16 bits: a full file is broken too.
        if (frameInternalNumbers[static_cast<size_t>(f) - 1] >= lastInternalFrame)
            newFile = 1;
    }

    if (bufferedWrite == 1) {
        writeFrame = 0;
        writeFileID = baseFileID;
        writeInternalFrame = 0;
        const int flushed = WriteBuffers();
        writeFrame = -1;
        writeFileID = -1;
        if (flushed == -1)
            return CleanupBadFrameInfo(RollBackCounts, f, savedFrames, savedLast, savedSize);
        for (auto& record : variables) {
            if (record && record->IsScalar() != 0 && record->SetWriteBuffer(f) == -1) {
                ErrorHandler("Buffer Creation Failed.", "scheme1", __LINE__, TXOutOfMemory);
                return CleanupBadFrameInfo(RollBackCounts, f, savedFrames, savedLast, savedSize);
            }
        }
    }

    const bool breaks = f > 0 && (newFile == 1 || dimensions.ChangingDims(f) == 1);
    float kilobytes;
    if (breaks) {
        if (NewFile(f, path) == -1)
            return CleanupBadFrameInfo(RollBackCounts, f, savedFrames, savedLast, savedSize);
        currentFileSize = -1.0f;
        kilobytes = (data + fixed) / 1024.0f;
    } else if (f == 0) {
        frameFileNumbers[0] = 0;
        frameInternalNumbers[0] = 0;
        kilobytes = (data + fixed) / 1024.0f;
    } else {
        frameFileNumbers[static_cast<size_t>(f)] = frameFileNumbers[static_cast<size_t>(f) - 1];
        frameInternalNumbers[static_cast<size_t>(f)] =
            static_cast<short>(frameInternalNumbers[static_cast<size_t>(f) - 1] + 1);
        kilobytes = (data + 256.0f) / 1024.0f;
    }
    const int file = frameFileNumbers[static_cast<size_t>(f)];
    const int filePath = file >= 0 && static_cast<size_t>(file) < filePaths.size()
                             ? filePaths[static_cast<size_t>(file)]
                             : 0;
    // A data file made for this frame is taken back when the start fails.
    auto fail = [&]() {
        if (breaks)
            DropNewFile(file);
        return CleanupBadFrameInfo(RollBackFrameTables, f, savedFrames, savedLast, savedSize);
    };
    // A record that a failed write began in the frame's file is filled afresh, or no frame goes
    // into the file.
    if (uncountedRecord.file == file && !breaks &&
        !ReOpenAfterFailedWrite(file, uncountedRecord.record)) {
        std::snprintf(messageText, sizeof messageText,
                      "Frame %d not started: the records of %s cannot be counted back to %d, "
                      "before a record that a failed write began (%s)",
                      static_cast<int>(f), uncountedRecord.path.c_str(),
                      static_cast<int>(uncountedRecord.record), uncountedRecord.reason.c_str());
        ErrorHandler(messageText, "scheme1", __LINE__, TXNetCDFWriteError);
        return fail();
    }
    if (UpdateFileSize(file, kilobytes) == -1 || UpdatePathSize(filePath, kilobytes) == -1)
        return fail();

    writeInternalFrame = frameInternalNumbers[static_cast<size_t>(f)];
    writeFrame = f;
    writeXPoints = frameXPoints[static_cast<size_t>(f)];
    writeYPoints = numberOfDimensions >= 2 ? frameYPoints[static_cast<size_t>(f)] : 1;
    writeZPoints = numberOfDimensions >= 3 ? frameZPoints[static_cast<size_t>(f)] : 1;
    writeFileID = OpenFile(file);
    if (writeFileID < 0)
        return fail();
    TXFrameInfo_c* record = frameRecords[static_cast<size_t>(f)].get();
    if (record != nullptr) {
        record->frameIndex = f;
        record->fileNumber = file;
        record->internalFrame = frameInternalNumbers[static_cast<size_t>(f)];
        record->timeStamp = timeStamps[static_cast<size_t>(f)];
    }
    unpublishedFrame = f;
    unpublishedStart = {savedLast, savedSize, filePath, kilobytes, breaks, file};
    writeFrameFailed = false;
    writeFrameFailure.clear();
    return 1;
}

int TXScheme::StartOldFrame(int32_t frame) {
    if (frame >= totalFrames || frame < 0)
        return -1;
    if (static_cast<size_t>(frame) >= frameRecords.size() ||
        static_cast<size_t>(frame) >= frameFileNumbers.size()) {
        std::snprintf(messageText, sizeof messageText, "Frame:%d : %s", static_cast<int>(frame),
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, "scheme1", __LINE__, TXGeneralError);
    }
    const size_t f = static_cast<size_t>(frame);
    const int file = frameFileNumbers[f];
    const int32_t nx = f < frameXPoints.size() ? frameXPoints[f] : 1;
    const int32_t ny = numberOfDimensions >= 2 && f < frameYPoints.size() ? frameYPoints[f] : 1;
    const int32_t nz = numberOfDimensions >= 3 && f < frameZPoints.size() ? frameZPoints[f] : 1;
    if (PointUpdate(frame, nx, ny, nz) == -1 || FrameAlloc() == -1) {
        ErrorHandler("Unable to Start Next Frame", "scheme1", __LINE__, TXDerivedClassFailed);
        return CleanupBadFrameInfo(RollBackWriteFrame, frame, totalFrames, lastFrameWritten,
                                   currentFileSize);
    }
    if (bufferedWrite == 1) {
        writeFileID = baseFileID;
        writeInternalFrame = 0;
        writeFrame = 0;
        const int flushed = WriteBuffers();
        writeFrame = -1;
        writeFileID = -1;
        if (flushed == -1)
            return -1;
        for (auto& record : variables) {
            if (record && record->IsScalar() != 0 &&
                record->AllocateSpace(nx * ny * nz + 10) == -1) {
                ErrorHandler("Alloc Failed", "scheme1", __LINE__, TXOutOfMemory);
                return CleanupBadFrameInfo(RollBackWriteFrame, frame, totalFrames, lastFrameWritten,
                                           currentFileSize);
            }
        }
    }
    writeInternalFrame = frameInternalNumbers[f];
    writeFrame = frame;
    writeXPoints = nx;
    writeYPoints = ny;
    writeZPoints = nz;
    writeFileID = file >= 0 && static_cast<size_t>(file) < fileIDs.size()
                      ? fileIDs[static_cast<size_t>(file)]
                      : -1;
    if (writeFileID < 0)
        writeFileID = OpenFile(file);
    if (writeFileID < 0)
        return CleanupBadFrameInfo(RollBackWriteFrame, frame, totalFrames, lastFrameWritten,
                                   currentFileSize);
    rewrittenFrameTime = f < timeStamps.size() ? timeStamps[f] : -1.0;
    writeFrameFailed = false;
    writeFrameFailure.clear();
    return 1;
}

int TXScheme::PointUpdate(int32_t frame, int32_t nx, int32_t ny, int32_t nz) {
    while (dimensions.GetNumFrames() <= frame)
        if (dimensions.AddFrame() != 1)
            return -1;
    const size_t rows = static_cast<size_t>(frame) + 1;
    growTo(frameXPoints, rows, 1);
    frameXPoints[static_cast<size_t>(frame)] = nx;
    if (xDimension >= 0)
        dimensions.ChangeLength(xDimension, frame, nx);
    if (numberOfDimensions >= 2) {
        growTo(frameYPoints, rows, 1);
        frameYPoints[static_cast<size_t>(frame)] = ny;
        if (yDimension >= 0)
            dimensions.ChangeLength(yDimension, frame, ny);
    }
    if (numberOfDimensions >= 3) {
        growTo(frameZPoints, rows, 1);
        frameZPoints[static_cast<size_t>(frame)] = nz;
        if (zDimension >= 0)
            dimensions.ChangeLength(zDimension, frame, nz);
    }
    return 1;
}

int TXScheme::CleanupBadFrameInfo(FrameRollback kind, int32_t frame, int32_t savedFrames,
                                  int32_t savedLast, float savedFileSize) {
    const bool newFrame = frame >= savedFrames;
    if (kind != RollBackWriteFrame || newFrame) {
        totalFrames = savedFrames;
        lastFrameWritten = savedLast;
        currentFileSize = savedFileSize;
    }
    if (kind >= RollBackWriteFrame) {
        writeFrame = -1;
        writeInternalFrame = -1;
    }
    if (kind == RollBackFrameTables) {
        const size_t f = static_cast<size_t>(frame);
        if (f < frameFileNumbers.size())
            frameFileNumbers.erase(frameFileNumbers.begin() + static_cast<long>(f));
        if (f < frameInternalNumbers.size())
            frameInternalNumbers.erase(frameInternalNumbers.begin() + static_cast<long>(f));
        const int32_t last = lastFrameWritten >= 0 ? lastFrameWritten : 0;
        const size_t l = static_cast<size_t>(last);
        writeXPoints = l < frameXPoints.size() ? frameXPoints[l] : 1;
        writeYPoints = numberOfDimensions >= 2 && l < frameYPoints.size() ? frameYPoints[l] : 1;
        writeZPoints = numberOfDimensions >= 3 && l < frameZPoints.size() ? frameZPoints[l] : 1;
    }
    return -1;
}

int TXScheme::TXSetTime(int ncid, int32_t index, double time) {
    int timeVar;
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        timeVar = TXVariableID(ncid, "Time");
    }
    if (timeVar < 0)
        return ErrorHandler("Read Failed", "scheme3", __LINE__, TXNetCDFReadError);
    const long at[1] = {index};
    if (TXWriteVariable1(ncid, timeVar, at, &time) == -1) {
        ErrorHandler("Write Failed", "scheme3", __LINE__, TXNetCDFWriteError);
        if (writeFrame >= 0 && index == writeInternalFrame)
            NoteFailedFrameWrite(ncid);
        return -1;
    }
    return 1;
}

int TXScheme::UnableToUpdate() {
    return ErrorHandler("Unable to Update Tolix File Info", "scheme1", __LINE__,
                        TXNetCDFWriteError);
}

int TXScheme::EndCurrentFrame() {
    lastUpdateTime = nextUpdateTime(lastUpdateTime);
    if (writeFrame < 0 || writeFrame > totalFrames) {
        std::snprintf(messageText, sizeof messageText, "Current Write Frame %d",
                      static_cast<int>(writeFrame));
        return ErrorHandler(messageText, "scheme1", __LINE__, TXFrameInvalidReferences);
    }
    if (writeFrameFailed)
        return DropFailedFrame();
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    if (writeFileID < 0) {
        std::snprintf(messageText, sizeof messageText, "Current Write Frame %d",
                      static_cast<int>(writeFrame));
        return ErrorHandler(messageText, "scheme1", __LINE__, TXFrameInvalidReferences);
    }
    const size_t f = static_cast<size_t>(writeFrame);
    const double stamp = f < timeStamps.size() ? timeStamps[f] : -1.0;
    if (TXSetTime(writeFileID, writeInternalFrame, stamp) == -1)
        return writeFrameFailed ? DropFailedFrame() : -1;
    if (bufferedWrite == 1 && WriteBuffers() == -1)
        return writeFrameFailed ? DropFailedFrame() : -1;
    // netCDF does not keep values it failed to put on the disk: a frame whose
    // file cannot be synced does not hold what its writer gave it.
    if (TXFileFlush(writeFileID) == -1) {
        ErrorHandler("Unable to sync file", "scheme1", __LINE__, TXFrameInvalidReferences);
        NoteFailedFrameWrite(writeFileID);
        return DropFailedFrame();
    }

    // The frame's rows of the header's tables, which no reader takes before the header's count
    // takes the frame in: a header that cannot take them fails the frame before its extremes go
    // into the max/min file.
    const bool floating = dataSet != nullptr && dataSet->IsFloating() == 1;
    if (!floating && WriteFrameRows() == -1)
        return HeaderUpdateFailed();

    if (maxMinMode == 0)
        maxMinMode = 4;
    if (maxMinMode == 4 && maxMins->FoldOpenFrame() == -1) {
        NoteFrameFailure();
        return DropFailedFrame();
    }

    if (!floating) {
        const int updated = WriteUpdateTimes();
        if (updated == -1)
            return -1;
        // Then the header's counts, the count of frames last: it publishes the frame to readers
        // of the header.
        if (updated == 0 || TXFileFlush(headerFileID) == -1 ||
            WriteFrameCounters(writeFrame) == -1 || TXFileFlush(headerFileID) == -1) {
            UnableToUpdate();
            return HeaderUpdateFailed();
        }
    } else {
        for (auto& variable : variables)
            if (variable && variable->IsVector() == 0)
                variable->ClearWriteState();
    }
    EndFrame();
    lastFrameWritten = writeFrame;
    writeFrame = -1;
    unpublishedFrame = -1;
    maxMins->OpenFramePublished();
    if (!floating)
        DecrementRecLock();

    // Last: the base file's count of complete frames, which readers follow. The frame is
    // published: a count that does not reach the base file now goes in with the next frame's.
    bool counted = true;
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        const int32_t frames = totalFrames;
        counted =
            TXWriteAttribute(baseFileID, NC_GLOBAL, "FramesAvailable", NC_INT, 1, &frames) != -1 &&
            TXWriteAttribute(baseFileID, NC_GLOBAL, "TotalFiles", NC_SHORT, 1, &totalFiles) != -1 &&
            TXWriteAttribute(baseFileID, NC_GLOBAL, "LastUpdateTime", NC_DOUBLE, 1,
                             &lastUpdateTime) != -1;
    }
    ncerr = 0;
    if (!counted || TXFileFlush(baseFileID) == -1)
        ReOpenFailedFile(baseFileID);
    return 1;
}

int TXScheme::WriteFrameRows() {
    const int header = headerFileID;
    const size_t f = static_cast<size_t>(writeFrame);
    const double stamp = f < timeStamps.size() ? timeStamps[f] : -1.0;
    const long at[1] = {writeFrame};
    const int file = frameFileNumbers[f];
    const long fileAt[1] = {file};
    const short path = file >= 0 && static_cast<size_t>(file) < filePaths.size()
                           ? filePaths[static_cast<size_t>(file)]
                           : short(0);
    const int32_t fileValue = file;
    const short internal = frameInternalNumbers[f];
    bool written = TXWriteVariable1(header, headerTableIDs[1], at, &stamp) != -1 &&
                   TXWriteVariable1(header, headerTableIDs[2], at, &fileValue) != -1 &&
                   TXWriteVariable1(header, headerTableIDs[3], at, &internal) != -1 &&
                   TXWriteVariable1(header, headerTableIDs[0], fileAt, &path) != -1 &&
                   TXWriteVariable1(header, headerPointIDs[0], at, &frameXPoints[f]) != -1;
    if (written && numberOfDimensions >= 2)
        written = TXWriteVariable1(header, headerPointIDs[1], at, &frameYPoints[f]) != -1;
    if (written && numberOfDimensions >= 3)
        written = TXWriteVariable1(header, headerPointIDs[2], at, &frameZPoints[f]) != -1;
    return written ? 1 : UnableToUpdate();
}

int TXScheme::WriteUpdateTimes() {
    const int header = headerFileID;
    const int32_t frame = writeFrame;
    if (updateRecordID < 0 || static_cast<size_t>(frame) >= frameRecords.size() ||
        !frameRecords[static_cast<size_t>(frame)]) {
        for (auto& variable : variables)
            if (variable && variable->IsVector() == 0)
                variable->ClearWriteState();
        return 1;
    }
    TXFrameInfo_c* record = frameRecords[static_cast<size_t>(frame)].get();
    const int n = GetNumVars();
    if (record->AllocUpdateTimes(n) != 1)
        return ErrorHandler("Unable to Alloc Memory", "scheme1", __LINE__, TXOutOfMemory);
    // The frame's row keeps the times of variables not written now;
    // each variable's time goes to the place readers look for it.
    std::vector<int> places;
    int width = 0;
    UpdateRecordLayout(places, width);
    std::vector<double> row(static_cast<size_t>(width > 0 ? width : 0), 0.0);
    const long start[2] = {frame, 0};
    const long count[2] = {1, width};
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        if (width > 0 && TXGetVariable(header, updateRecordID, start, count, row.data()) == -1)
            std::fill(row.begin(), row.end(), 0.0);
    }
    ncerr = 0;
    bool changed = false;
    double* times = record->UpdateTimes();
    for (int id = 0; id < n; ++id) {
        const int place = places[static_cast<size_t>(id)];
        TXVar_c* variable = variables[static_cast<size_t>(id)].get();
        times[id] = place >= 0 ? row[static_cast<size_t>(place)] : 0.0;
        if (variable == nullptr || variable->IsVector() == 1)
            continue;
        if ((variable->GetWriteState() & 1) != 0) {
            times[id] = lastUpdateTime;
            if (place >= 0) {
                row[static_cast<size_t>(place)] = lastUpdateTime;
                changed = true;
            }
        }
        variable->ClearWriteState();
    }
    if (changed && TXWriteVariable(header, updateRecordID, start, count, row.data()) == -1)
        return 0;
    return 1;
}

int TXScheme::HeaderUpdateFailed() {
    NoteFrameFailure();
    // What netCDF keeps of the header after the failed write is let go before the frame is
    // taken back through it.
    if (dataSet != nullptr)
        dataSet->RenewHeaderAfterFailedWrite();
    return DropFailedFrame();
}

int TXScheme::WriteFrameCounters(int32_t last) {
    const int header = headerFileID;
    const int32_t frames = totalFrames;
    SuppressOptions_c quiet(&ncopts, nullptr);
    // The count of frames last: a reader of the header takes the frame in by it.
    auto write = [&]() {
        return TXWriteAttribute(header, entryID, "LastFrameWritten", NC_INT, 1, &last) != -1 &&
               TXWriteAttribute(header, entryID, "LastUpdateTime", NC_DOUBLE, 1, &lastUpdateTime) !=
                   -1 &&
               TXWriteAttribute(header, entryID, "TotalFrames", NC_INT, 1, &frames) != -1;
    };
    bool written = write();
    // An attribute that grew needs define mode, whose end writes them all.
    if (!written && TXDefineToggle(1, header) != -1) {
        written = write();
        written = TXDefineToggle(0, header) != -1 && written;
    }
    if (!written)
        return -1;
    ncerr = 0;
    return 1;
}

void TXScheme::NoteFailedFrameWrite(int fileId) {
    if (writeFrame < 0 || fileId < 0 || fileId != writeFileID || writeFrameFailed)
        return;
    NoteFrameFailure();
}

void TXScheme::NoteFrameFailure() {
    if (writeFrame < 0 || writeFrameFailed)
        return;
    writeFrameFailed = true;
    char reason[TXErrMessageBufferSize] = {};
    if (err.Is_Err() > 0)
        err.GetErr(reason, nullptr, nullptr, nullptr, -1);
    writeFrameFailure = reason;
}

int TXScheme::DropFailedFrame() {
    const int32_t frame = writeFrame;
    const size_t f = static_cast<size_t>(frame);
    // What the writer holds of the frame goes with it: the written marks,
    // the buffered values (a frame's start gives the buffers afresh) and the
    // extremes folded from its values.
    for (auto& variable : variables)
        if (variable)
            variable->ClearWriteState();
    maxMins->DropFoldedFrames();
    const bool isNew = frame == unpublishedFrame;
    // Nothing the failed writes left reaches a later frame: the frame's data file is opened anew
    // and a record begun for a new frame is filled afresh when the frame is written again (a data
    // file begun for the frame goes with it below).
    if (!(isNew && unpublishedStart.newFile) && f < frameFileNumbers.size())
        ReOpenAfterFailedWrite(frameFileNumbers[f], isNew ? frameInternalNumbers[f] : -1);
    if (isNew) {
        // Taken back as a start that failed: the space booked, a data file
        // begun for the frame, its counts and its rows of the frame tables.
        const FrameStart start = unpublishedStart;
        if (start.kilobytes > 0.0f)
            UpdatePathSize(start.path, -start.kilobytes);
        if (start.newFile)
            DropNewFile(start.file);
        if (f < timeStamps.size())
            timeStamps[f] = -1.0;
        if (f < frameRecords.size() && frameRecords[f])
            frameRecords[f]->timeStamp = -1.0;
        CleanupBadFrameInfo(RollBackFrameTables, frame, frame, start.lastWritten, start.fileSize);
        unpublishedFrame = -1;
    } else {
        // Published before: its time, rows and counts stay as they were.
        if (f < timeStamps.size())
            timeStamps[f] = rewrittenFrameTime;
        if (f < frameRecords.size() && frameRecords[f])
            frameRecords[f]->timeStamp = rewrittenFrameTime;
        writeFrame = -1;
        writeInternalFrame = -1;
    }
    StampsChangedFrom(f);
    writeFileID = -1;
    writeFrameFailed = false;
    // Readers see the space and the file count as they were.
    if (isNew && dataSet != nullptr && dataSet->IsFloating() == 0)
        TXFileFlush(headerFileID);
    // The frame's extremes go with it.
    if (maxMins->HoldsOpenFrame())
        maxMins->Renew();
    const std::string reason = std::move(writeFrameFailure);
    writeFrameFailure.clear();
    std::snprintf(messageText, sizeof messageText,
                  isNew ? "Frame %d not published: %s" : "Frame %d not written again: %s",
                  static_cast<int>(frame), reason.c_str());
    return ErrorHandler(messageText, "scheme1", __LINE__, TXNetCDFWriteError);
}

namespace {

// Writes ModelRunning and LastUpdateTime on the scheme's header entry.
bool writeRunState(int header, int entry, short running, double when) {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    auto write = [&]() {
        return TXWriteAttribute(header, entry, "ModelRunning", NC_SHORT, 1, &running) != -1 &&
               TXWriteAttribute(header, entry, "LastUpdateTime", NC_DOUBLE, 1, &when) != -1;
    };
    if (write())
        return true;
    // An attribute that grew needs define mode, whose end writes them.
    if (TXDefineToggle(1, header) == -1)
        return false;
    const bool written = write();
    return TXDefineToggle(0, header) != -1 && written;
}

// Writes ModelRunning on the base file's global attributes and flushes it; `flushed` tells
// whether the flush went through.
bool writeBaseRunState(int baseFile, short running, bool& flushed) {
    flushed = true;
    if (baseFile < 0)
        return false;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    if (TXWriteAttribute(baseFile, NC_GLOBAL, "ModelRunning", NC_SHORT, 1, &running) == -1)
        return false;
    flushed = TXFileFlush(baseFile) != -1;
    return true;
}

} // namespace

int TXScheme::BeginModelling() {
    if (openedForWriting != 1)
        return ErrorHandler("File Read Only", "scheme1", __LINE__, TXGeneralError);
    if (modelRunning == 1)
        return 2;
    modelRunning = 1;
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    lastUpdateTime = nextUpdateTime(lastUpdateTime);
    // A run whose start the header did not take begins again at the next start of a frame.
    if (dataSet != nullptr && dataSet->IsFloating() == 0 &&
        (!writeRunState(headerFileID, entryID, 1, lastUpdateTime) ||
         TXFileFlush(headerFileID) == -1)) {
        modelRunning = 0;
        return UnableToUpdate();
    }
    // Readers take the run state from the base file when they update.
    const int base = baseFileID >= 0 ? baseFileID : OpenFile(0);
    bool flushed = true;
    const bool written = writeBaseRunState(base, 1, flushed);
    if (!flushed)
        ReOpenFailedFile(base);
    if (!written)
        return UnableToUpdate();
    return 1;
}

int TXScheme::EndModelling() {
    if (openedForWriting != 1)
        return ErrorHandler("File Read Only", "scheme1", __LINE__, TXGeneralError);
    if (modelRunning == 0)
        return -1;
    modelRunning = 0;
    if (writeFrame >= 0)
        EndCurrentFrame();
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    lastUpdateTime = nextUpdateTime(lastUpdateTime);
    // A run whose end the header did not take is still running: it may be ended again.
    if (dataSet != nullptr && dataSet->IsFloating() == 0 &&
        (!writeRunState(headerFileID, entryID, 0, lastUpdateTime) ||
         TXFileFlush(headerFileID) == -1)) {
        modelRunning = 1;
        return UnableToUpdate();
    }
    bool flushed = true;
    writeBaseRunState(baseFileID, 0, flushed);
    if (!flushed)
        ReOpenFailedFile(baseFileID);
    return 1;
}

int TXScheme::SetTimeStamp(int year, int month, int day, int hour, int minute, double second,
                           int zoneHours, int zoneMinutes) {
    double time = 0.0;
    ConvertTimeU(year, month, day, hour, minute, second, zoneHours, zoneMinutes, &time);
    return ReSetTimeStamp(writeFrame, time);
}

int TXScheme::ReSetTimeStamp(int32_t frame, int year, int month, int day, int hour, int minute,
                             double second, int zoneHours, int zoneMinutes) {
    double time = 0.0;
    ConvertTimeU(year, month, day, hour, minute, second, zoneHours, zoneMinutes, &time);
    return ReSetTimeStamp(frame, time);
}

int TXScheme::ReSetTimeStamp(int32_t frame, double time) {
    if (totalFrames < 1)
        return ErrorHandler("TotalFrames < 1", "scheme1", __LINE__, TXNoNewData);
    if (frame < 0) {
        std::snprintf(messageText, sizeof messageText, "Frame %d invalid, using 0",
                      static_cast<int>(frame));
        ErrorHandler(messageText, "scheme1", __LINE__, TXInvalidIdOrIndex);
        frame = 0;
    } else if (frame >= totalFrames) {
        std::snprintf(messageText, sizeof messageText, "Frame %d invalid, using %d",
                      static_cast<int>(frame), static_cast<int>(totalFrames - 1));
        ErrorHandler(messageText, "scheme1", __LINE__, TXInvalidIdOrIndex);
        frame = totalFrames - 1;
    }
    const size_t f = static_cast<size_t>(frame);
    growTo(timeStamps, f + 1, -1.0);
    const double published = timeStamps[f];
    auto setTime = [&](double to) {
        timeStamps[f] = to;
        StampsChangedFrom(f);
        if (f < frameRecords.size() && frameRecords[f])
            frameRecords[f]->timeStamp = to;
    };
    setTime(time);
    if (frame > 0 && !(time > timeStamps[f - 1]))
        ErrorHandler("TimeStamps must increase to display in quor3D", "scheme1", __LINE__,
                     TXGeneralError);
    if (frame == writeFrame)
        return 1;

    const int file = f < frameFileNumbers.size() ? frameFileNumbers[f] : -1;
    const int ncid = file >= 0 ? OpenFile(file) : -1;
    if (ncid < 0) {
        std::snprintf(messageText, sizeof messageText, "Frame %d", static_cast<int>(frame));
        return ErrorHandler(messageText, "scheme1", __LINE__, TXFrameInvalidReferences);
    }
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    // A time that does not reach the frame's data file leaves the frame the time it has there
    // and in the header.
    if (TXSetTime(ncid, frameInternalNumbers[f], time) == -1) {
        ReOpenFailedFile(ncid);
        setTime(published);
        return -1;
    }
    if (TXFileFlush(ncid) == -1) {
        ErrorHandler("Unable to Reset TimeStamp", "scheme1", __LINE__, TXNetCDFWriteError);
        ReOpenFailedFile(ncid);
        setTime(published);
        return -1;
    }
    if (dataSet != nullptr && dataSet->IsFloating() == 0) {
        const long at[1] = {frame};
        if (TXWriteVariable1(headerFileID, headerTableIDs[1], at, &time) == -1 ||
            TXFileFlush(headerFileID) == -1)
            return ErrorHandler("Unable to Reset TimeStamp", "scheme1", __LINE__,
                                TXNetCDFWriteError);
    }
    return 1;
}
