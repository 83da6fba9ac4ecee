// Making a frame current for reading, the variables' update times of a
// frame, and the closing of data files that reading no longer needs.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "netcdf/classic_header.h"
#include "tolix/data_set.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

#include <netcdf.h>

// Makes a frame current: opens its file, sets the point counts and reads its variables' update
// times. A negative frame is reported and read as frame 0. The current frame is changed before the
// file is checked, so a refused frame stays in readFrame with readFileID at -1.
int TXScheme::ReadFrame(int32_t frame, int mode) {
    if (frame < 0) {
        ErrorHandler("Read Frame Can Not Be < 0", "scheme", __LINE__, TXInvalidIdOrIndex);
        frame = 0;
    }
    if (IsEmptyDerivedDataset() == 1) {
        // An empty derived data set reads its parent's frames, wherever the
        // parent's data file is.
        TXScheme* parent = GetParentDatasetPointer();
        if (parent != nullptr && parent != this)
            return parent->ReadFrame(frame, mode);
        if (frame == 0)
            return 1;
        std::snprintf(messageText, sizeof messageText, "Frame: %d >= TotalFrames: %d",
                      static_cast<int>(frame), static_cast<int>(totalFrames));
        return ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
    }
    if (frame >= totalFrames) {
        // A writer may have added frames since the last look, so the scheme is updated before the
        // frame is called out of range. If it still is, the error is recorded and the last frame
        // is read: asking for 12 of 10 frames reads frame 9.
        const int updated = Update(1);
        if (updated == -1 || frame >= totalFrames) {
            if (totalFrames < 1)
                return ErrorHandler("No Frames of data in this scheme", "scheme", __LINE__,
                                    TXGeneralError);
            std::snprintf(messageText, sizeof messageText, "Frame: %d >= TotalFrames: %d",
                          static_cast<int>(frame), static_cast<int>(totalFrames));
            ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
            frame = totalFrames - 1;
        }
    }
    const size_t f = static_cast<size_t>(frame);
    TXFrameInfo_c* record = f < frameRecords.size() ? frameRecords[f].get() : nullptr;
    const int32_t fileNumber = f < frameFileNumbers.size() ? frameFileNumbers[f] : 0;
    readFileID = OpenFile(fileNumber);
    readFrame = frame;
    readInternalFrame = f < frameInternalNumbers.size() ? frameInternalNumbers[f] : 0;
    // A frame with no row in the table, or one whose row still holds netCDF's fill value, counts
    // as one point instead of passing the fill value on as a size.
    auto count = [f](const std::vector<int32_t>& table) {
        if (f >= table.size())
            return 1;
        return table[f] == NC_FILL_INT ? 1 : table[f];
    };
    readXPoints = count(frameXPoints);
    readYPoints = numberOfDimensions >= 2 ? count(frameYPoints) : 1;
    readZPoints = numberOfDimensions >= 3 ? count(frameZPoints) : 1;
    // Has to follow the setting of readFrame, which tells CleanupFiles which file is in use;
    // called earlier it could close the file just opened. Passing 0 spares no further file,
    // because file 0 is not closed there anyway.
    CleanupFiles(0);
    // A frame whose file is gone, or cut short before the frame's end, is refused: netCDF would
    // read the missing values as zeros.  Reads of it are then refused too.
    if (readFileID < 0)
        return -1;
    if (CheckFrameInFile(frame) == -1) {
        readFileID = -1;
        return -1;
    }
    return ReadInVarUpdateTimes(record);
}

// Returns -1 if the frame's data cannot all be in its file and 1 otherwise, including when the
// extents of the file are not known and there is nothing to compare. frameCutShortIn is cleared
// first, so that it names a file only when this latest check found the frame cut off.
int TXScheme::CheckFrameInFile(int32_t frame) {
    frameCutShortIn.clear();
    const size_t f = static_cast<size_t>(frame);
    if (frame < 0 || f >= frameFileNumbers.size() || f >= frameInternalNumbers.size())
        return 1;
    const int32_t n = frameFileNumbers[f];
    if (n < 0 || static_cast<size_t>(n) >= readFileExtents.size())
        return 1;
    ReadFileExtent& file = readFileExtents[static_cast<size_t>(n)];
    if (!file.records && !file.fixedEnd)
        return 1;
    // A file cut before its records holds no frame whole; what it lacks first is what serves
    // every frame, the locations, which is what is told.
    if (CheckFixedValuesInFile(n) == -1)
        return -1;
    if (!file.records)
        return 1;
    // The length used here was measured by CheckFixedValuesInFile just above, so that call has to
    // come first. A record that ends at byte 4096 is whole in a file of 4096 bytes and cut in one
    // of 4095.
    const std::optional<int64_t> end = file.records->EndOf(frameInternalNumbers[f]);
    if (end && *end <= file.length)
        return 1;
    // A frame table that points past the records the file says it holds is no file cut short:
    // the header entry is what is wrong, and it is named with the file it points into.
    const std::optional<uint64_t> records = TXClassicRecordCount(file.nativePath);
    // Records count from 0, so record 5 of a file that holds 5 is already past the end.
    if (records && static_cast<uint64_t>(frameInternalNumbers[f]) >= *records) {
        const std::string header =
            dataSet != nullptr ? " of " + ShownPathOf(dataSet->HeaderPath()) : std::string();
        const std::string text =
            EntryItemName("--InternalFrameNo") + header + " gives frame " + std::to_string(frame) +
            " the record " + std::to_string(frameInternalNumbers[f]) + " of " + file.name +
            ", which holds " + std::to_string(*records) + (*records == 1 ? " record" : " records") +
            ": the frame table points past the file's frames";
        return ErrorHandler(text.c_str(), "scheme", __LINE__, TXFrameInvalidReferences);
    }
    frameCutShortIn = file.name;
    std::snprintf(messageText, sizeof messageText, "%s is cut short: frame %d lies past its end",
                  file.name.c_str(), static_cast<int>(frame));
    return ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
}

// Checks that the part of the file that does not belong to single frames is all there, and
// refreshes file.length for the caller. An unknown file number or an unknown end of that part
// counts as no objection.
int TXScheme::CheckFixedValuesInFile(int n) {
    if (n < 0 || static_cast<size_t>(n) >= readFileExtents.size())
        return 1;
    ReadFileExtent& file = readFileExtents[static_cast<size_t>(n)];
    // The file is measured again each time: a writer may have added to it, or it may have been
    // cut since it was opened.  A file removed since stays readable through netCDF's descriptor
    // at its last length.
    struct stat status;
    if (::stat(file.nativePath.c_str(), &status) == 0)
        file.length = status.st_size;
    if (!file.fixedEnd || *file.fixedEnd <= file.length)
        return 1;
    const std::string text =
        file.name + " is cut short: " +
        (GetLocConfig() != 1 ? "the scheme's locations" : "the values that serve all its frames") +
        " lie past its end";
    return ErrorHandler(text.c_str(), "scheme", __LINE__, TXNetCDFReadError);
}

// Gives the base file's ID for reading values that do not change with the frame, or -1 if it
// cannot be opened or is cut short within them.
int TXScheme::StaticValuesFileID() {
    // Every data file holds them; the base file is always at hand.
    const int id = OpenFile(0);
    if (id < 0)
        return -1;
    return CheckFixedValuesInFile(0) == -1 ? -1 : id;
}

// Finds the file by its open ID. The result is empty if no file of the scheme has that ID, or if
// the file has no extent entry to take the name from.
std::string TXScheme::FileNameOfId(int ncid) const {
    if (ncid < 0)
        return {};
    for (size_t n = 0; n < fileIDs.size() && n < readFileExtents.size(); ++n)
        if (fileIDs[n] == ncid)
            return readFileExtents[n].name;
    return {};
}

// Repeats the checks of a frame so that their error is recorded, without making the frame current.
// A frame outside the table is not reported here and gives 1.
int TXScheme::TellUnreadableFrame(int32_t frame) {
    if (frame < 0 || static_cast<size_t>(frame) >= frameFileNumbers.size())
        return 1;
    if (OpenFile(frameFileNumbers[static_cast<size_t>(frame)]) < 0)
        return -1;
    return CheckFrameInFile(frame);
}

// An empty derived data set reads and writes through its parent, so the
// parent's frames are the current ones.
int32_t TXScheme::GetCurrentReadFrame() {
    // A frame of its own comes first; the parent is asked only while there is none. Comparing the
    // parent with this scheme keeps the call from recurring without end.
    if (readFrame < 0 && IsEmptyDerivedDataset() == 1) {
        TXScheme* parent = GetParentDatasetPointer();
        if (parent != nullptr && parent != this)
            return parent->GetCurrentReadFrame();
    }
    return readFrame;
}

int32_t TXScheme::GetCurrentWriteFrame() {
    if (writeFrame < 0 && IsEmptyDerivedDataset() == 1) {
        TXScheme* parent = GetParentDatasetPointer();
        if (parent != nullptr && parent != this)
            return parent->GetCurrentWriteFrame();
    }
    return writeFrame;
}

// Opens the frame's file if needed, without changing the current read frame or checking whether
// the file is cut short.
int TXScheme::GetFileIDForFrame(int32_t frame) {
    if (frame >= static_cast<int32_t>(frameFileNumbers.size()))
        return ErrorHandler("FrameNumber out of range", "scheme", __LINE__, TXGeneralError);
    if (frame < 0)
        return ErrorHandler("FrameNumber out of range", "scheme", __LINE__, TXGeneralError);
    return OpenFile(frameFileNumbers[static_cast<size_t>(frame)]);
}

// The scheme keeps ownership of the record. A null result can also come without an error, when the
// frame is in range but its slot is still empty.
TXFrameInfo_c* TXScheme::GetFrameRec(int32_t frame) {
    if (frame < 0 || static_cast<size_t>(frame) >= frameRecords.size()) {
        std::snprintf(messageText, sizeof messageText, "Frame: %d : %s", static_cast<int>(frame),
                      "Attempted to access a non existent entry");
        ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
        return nullptr;
    }
    return frameRecords[static_cast<size_t>(frame)].get();
}

// Works out which column of the header's update time table belongs to each variable. places is
// indexed by variable ID, with -1 for a variable without a column, and width is the number of
// columns. A width of 0 tells the caller that the table could not be examined.
void TXScheme::UpdateRecordLayout(std::vector<int>& places, int& width) {
    places.assign(static_cast<size_t>(GetNumVars()), -1);
    width = 0;
    if (updateRecordID < 0 || headerFileID < 0)
        return;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    long length = 0;
    if (TXVariableInq(headerFileID, updateRecordID, nullptr, nullptr, &ndims, dims, nullptr) ==
            -1 ||
        ndims != 2 || TXDimensionInq(headerFileID, dims[1], nullptr, &length) == -1 || length <= 0)
        return;
    width = static_cast<int>(std::min<long>(length, INT32_MAX));
    const int base = baseFileID >= 0 ? baseFileID : OpenFile(0);
    if (base < 0)
        return;
    // A variable's place is its place in the list a reader builds from the
    // base file: the location variables first, then every other variable of
    // the base file in file order, "Time" left out.  Dynamic locations hold
    // the first three places without being in the file.
    const int time = TXVariableID(base, "Time");
    static const char* const names[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
    int locations[3];
    int present = 0;
    for (int axis = 0; axis < 3; ++axis) {
        locations[axis] = TXVariableID(base, names[axis]);
        if (locations[axis] >= 0)
            ++present;
    }
    // For base file variables Time, X-Loc, Y-Loc, P with IDs 0 to 3, X-Loc gets place 0 and Y-Loc
    // 1. P has three skipped variables before it and gets 2 + 3 - 3 = 2. With dynamic locations
    // and just Time and P in the file, P gets 3 + 1 - 1 = 3.
    const int leading = dynamicLocations != 0 ? 3 : present;
    for (size_t id = 0; id < places.size(); ++id) {
        const TXVar_c* variable = variables[id].get();
        if (variable == nullptr)
            continue;
        const int ncId = TXVariableID(base, variable->GetVarName());
        if (ncId < 0)
            continue;
        int place = -1;
        int before = 0;
        // A location variable's place is the number of locations present on the axes before it,
        // whatever its position in the file.
        for (int axis = 0; axis < 3; ++axis) {
            if (locations[axis] == ncId)
                place = before;
            if (locations[axis] >= 0)
                ++before;
        }
        if (place < 0) {
            int skipped = time >= 0 && time < ncId ? 1 : 0;
            for (const int location : locations)
                if (location >= 0 && location < ncId)
                    ++skipped;
            place = leading + ncId - skipped;
        }
        // A place past the table's width would be read outside the row, so the variable keeps -1
        // and its time is later taken as 0.
        if (place < width)
            places[id] = place;
    }
}

// Reads one row of the header's table and sorts it into the record by variable ID. Without such a
// table there is nothing to do. A floating data set gets its array allocated but no values read,
// as it has no header to read from.
int TXScheme::ReadInVarUpdateTimes(TXFrameInfo_c* record) {
    if (updateRecordID < 0)
        return 1;
    if (record == nullptr)
        return ErrorHandler("Necessary Parameter NULL", "scheme", __LINE__, TXNullPointer);
    const int n = GetNumVars();
    if (record->AllocUpdateTimes(n) != 1)
        return -1;
    if (dataSet != nullptr && dataSet->IsFloating() == 1)
        return 1;
    if (n == 0)
        return 1;
    std::vector<int> places;
    int width = 0;
    UpdateRecordLayout(places, width);
    if (width <= 0)
        return ErrorHandler("Read Failed", "scheme", __LINE__, TXNetCDFReadError);
    std::vector<double> row(static_cast<size_t>(width), 0.0);
    const long start[2] = {record->frameIndex < 0 ? 0 : record->frameIndex, 0};
    const long count[2] = {1, width};
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        // A failed read is turned into 0, which leaves -1 to mean that ReadThroughHeader itself
        // failed; the two are told apart below, and only the 0 gets a message here.
        const auto readRow = [&] {
            return TXGetVariable(headerFileID, updateRecordID, start, count, row.data()) != -1 ? 1
                                                                                               : 0;
        };
        const int read = dataSet != nullptr ? dataSet->ReadThroughHeader(err, readRow) : readRow();
        if (read == -1)
            return -1;
        if (read == 0)
            return ErrorHandler("Read Failed", "scheme", __LINE__, TXNetCDFReadError);
    }
    double* times = record->UpdateTimes();
    for (int id = 0; id < n; ++id) {
        const int place = places[static_cast<size_t>(id)];
        times[id] = place >= 0 ? row[static_cast<size_t>(place)] : 0.0;
    }
    return 1;
}

// A negative frame stands for the current read frame; if there is none either, nothing is read and
// the call succeeds.
int TXScheme::ReadInVarUpdateTimes(int32_t frame) {
    if (frame < 0)
        frame = readFrame;
    if (frame < 0)
        return 1;
    TXFrameInfo_c* record = GetFrameRec(frame);
    return record == nullptr ? -1 : ReadInVarUpdateTimes(record);
}

// A variable the record has no slot for, such as one added after the array was allocated, has the
// time 0.
double TXScheme::GetVarUpdateTime(TXVar_c* variable, TXFrameInfo_c* record) {
    if (variable == nullptr || record == nullptr) {
        ErrorHandler("Necessary Parameter NULL", "scheme", __LINE__, TXNullPointer);
        return 0.0;
    }
    const int id = variable->GetVarID();
    if (id < 0 || id >= record->NumUpdateTimes())
        return 0.0;
    return record->UpdateTimes()[id];
}

// A negative frame stands for the current one. Here -1 means that the variable or the frame does
// not exist, while 0 is a time that was not recorded.
double TXScheme::GetVarUpdateTime(int varId, int32_t frame) {
    if (frame < 0)
        frame = readFrame;
    if (varId < 0 || varId >= GetNumVars() || !variables[static_cast<size_t>(varId)] || frame < 0 ||
        static_cast<size_t>(frame) >= frameRecords.size() ||
        !frameRecords[static_cast<size_t>(frame)])
        return -1.0;
    TXVar_c* variable = variables[static_cast<size_t>(varId)].get();
    const double time = GetVarUpdateTime(variable, frameRecords[static_cast<size_t>(frame)].get());
    // A static variable is written once, so a later frame may hold no time for it. A time of 0 at
    // frame 7 is then replaced by the one stored with frame 0.
    if (variable->IsTimeVar() == 0 && std::fabs(time) < 1.0) {
        if (frameRecords.empty() || !frameRecords[0])
            return -1.0;
        return GetVarUpdateTime(variable, frameRecords[0].get());
    }
    return time;
}

double TXScheme::GetVarUpdateTime(const char* varName, int32_t frame) {
    const int savedFlags = errorReportFlags;
    // Bit 0 of the report flags is off just for the lookup, since an unknown name is an ordinary
    // answer here, given as -1; the caller's flags are put back straight after.
    errorReportFlags &= ~1;
    const int id = GetVarID(varName, ~0u);
    errorReportFlags = savedFlags;
    return id < 0 ? -1.0 : GetVarUpdateTime(id, frame);
}

// Gives 1 when the stored time equals the given one exactly, with no tolerance, so `time` should
// be a value obtained from these records and not one computed anew. A variable without a slot is
// compared as 0.
int TXScheme::IsVarRecordOld(TXVar_c* variable, TXFrameInfo_c* record, double time) {
    if (variable == nullptr || record == nullptr)
        return 0;
    const int id = variable->GetVarID();
    const double stored =
        id >= 0 && id < record->NumUpdateTimes() ? record->UpdateTimes()[id] : 0.0;
    return stored == time ? 1 : 0;
}

// Asks about the current read frame; -1 means that no frame is current or that it has no record,
// which callers must not take for a yes.
int TXScheme::IsVarRecordOld(TXVar_c* variable, double time) {
    if (readFrame < 0 || static_cast<size_t>(readFrame) >= frameRecords.size() ||
        !frameRecords[static_cast<size_t>(readFrame)])
        return -1;
    return IsVarRecordOld(variable, frameRecords[static_cast<size_t>(readFrame)].get(), time);
}

int TXScheme::IsVarRecordOld(int varId, double time) {
    if (varId < 0 || varId >= GetNumVars() || !variables[static_cast<size_t>(varId)])
        return -1;
    return IsVarRecordOld(variables[static_cast<size_t>(varId)].get(), time);
}

// The frame has to be given here: a negative one yields -1 and does not stand for the current
// frame.
int TXScheme::IsVarRecordOld(int varId, int32_t frame, double time) {
    if (varId < 0 || varId >= GetNumVars() || !variables[static_cast<size_t>(varId)] || frame < 0 ||
        static_cast<size_t>(frame) >= frameRecords.size() ||
        !frameRecords[static_cast<size_t>(frame)])
        return -1;
    return IsVarRecordOld(variables[static_cast<size_t>(varId)].get(),
                          frameRecords[static_cast<size_t>(frame)].get(), time);
}

// Closes the data files except those of the current read and write frames, the one passed as
// `keep`, and file 0. A frame that is not set counts as frame 0. Both frames must have a row in
// the table, or nothing is closed and an error is returned.
int TXScheme::CleanupFiles(int keep) {
    if (totalFrames < 1)
        return 1;
    const int32_t reading = readFrame < 0 ? 0 : readFrame;
    const int32_t writing = writeFrame < 0 ? 0 : writeFrame;
    if (static_cast<size_t>(reading) >= frameFileNumbers.size() ||
        static_cast<size_t>(writing) >= frameFileNumbers.size()) {
        std::snprintf(messageText, sizeof messageText, "FrameInfo Corrupt : %s",
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    const int readFile = frameFileNumbers[static_cast<size_t>(reading)];
    const int writeFile = frameFileNumbers[static_cast<size_t>(writing)];
    // Starts at 1 because file 0 is the base file, which PrepNewFile and StaticValuesFileID go on
    // using.
    for (int n = 1; n < totalFiles && static_cast<size_t>(n) < fileIDs.size(); ++n) {
        if (fileIDs[static_cast<size_t>(n)] < 0 || n == readFile || n == writeFile || n == keep)
            continue;
        TXCLOSE(n);
    }
    return 1;
}

// Closes the base file too, unlike CleanupFiles, and does not spare the files of the current
// frames.
int TXScheme::EndReadSession() {
    for (int n = 0; n < totalFiles; ++n)
        TXCLOSE(n);
    return 1;
}
