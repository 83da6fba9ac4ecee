// The base data file of a new scheme and the dimensions of a scheme's files.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "data_set/native_path.h"
#include "ssclib/nanq.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/time_base.h"

namespace {

// Writes text as a fixed-length text attribute: cut to size - 1 characters,
// the rest zero bytes.
int writeFixedText(int ncid, int varId, const char* attribute, const char* text, int size) {
    // The field starts as zero bytes and is written at its full size, so the attribute has the
    // same length whatever the text: with a size of 17, up to 16 characters are kept.
    std::string field(static_cast<size_t>(size), '\0');
    fstr(field.data(), text != nullptr ? text : "", 0, size);
    return TXWriteAttribute(ncid, varId, attribute, NC_CHAR, size, field.data());
}

// Writes text with its zero byte, cut to `limit` characters when limit > 0.
int writeText(int ncid, int varId, const char* attribute, const char* text, size_t limit = 0) {
    // The limit counts characters without the zero byte, so a limit of 30 gives at most 31 bytes
    // in the file.
    std::string value = text != nullptr ? text : "";
    if (limit > 0 && value.size() > limit)
        value.resize(limit);
    return TXWriteAttribute(ncid, varId, attribute, NC_CHAR, static_cast<int>(value.size()) + 1,
                            value.c_str());
}

} // namespace

// Creates the file, replacing one of the same name, then defines the dimensions, the "Time"
// variable and the global attributes a new scheme starts with. Returns the netCDF id, or -1. The
// point counts for frame 0 must be in place beforehand, because the dimensions are made from them.
int TXScheme::TXCreate(const char* path, const char* source, const char* title,
                       const char* dataClass, const char* schemeType) {
    const int ncid = TXCreateFile(txNativePath(path != nullptr ? path : "").c_str(), NC_CLOBBER);
    if (ncid < 0)
        return -1;
    // The id is recorded at once because the dimension set-up below works on baseFileID. It also
    // lets the destructor close the file if a later step fails.
    baseFileID = ncid;
    // The frame dimension has to exist before "Time" is defined along it.
    if (SetupFrameDim() == -1)
        return -1;
    // A scheme that sets ownNodeDimension makes its own point dimensions, so neither the nodes nor
    // the grid is set up here.
    if (ownNodeDimension == 0) {
        if (numberOfDimensions <= 1)
            ConfigureNodes(frameXPoints.at(0), 1);
        else
            ConfigureGrid(frameXPoints.at(0), frameYPoints.at(0), frameZPoints.at(0));
        SetupWriteDimStuff();
    }

    // frameDimension is an index into the scheme's dimension table; netCDF needs the matching id
    // in the file.
    const int frameDim = dimensions.GetFileDimID(frameDimension, 0);
    timeVarID = TXVariableDefine(ncid, "Time", NC_DOUBLE, 1, &frameDim);
    writeFixedText(ncid, timeVarID, "TimeBase", GetNCTimeU(0.0), 101);
    const short one = 1;
    const short zero = 0;
    TXWriteAttribute(ncid, timeVarID, "TimeVarFlag", NC_SHORT, 1, &one);
    TXWriteAttribute(ncid, timeVarID, "PointVarFlag", NC_SHORT, 1, &zero);

    writeText(ncid, NC_GLOBAL, "title", title);
    writeText(ncid, NC_GLOBAL, "SchemeSource", source);
    writeText(ncid, NC_GLOBAL, "DataClass", dataClass, 30);
    writeFixedText(ncid, NC_GLOBAL, "SchemeType", schemeType, 17);
    TXWriteAttribute(ncid, NC_GLOBAL, "SCHEME", NC_SHORT, 1, &schemeFormatVersion);
    // The file starts with no frames, whatever counts the scheme holds in memory.
    const int32_t noFrames = 0;
    TXWriteAttribute(ncid, NC_GLOBAL, "FramesAvailable", NC_INT, 1, &noFrames);
    TXWriteAttribute(ncid, NC_GLOBAL, "TotalFiles", NC_SHORT, 1, &one);
    const double now = static_cast<double>(std::time(nullptr));
    TXWriteAttribute(ncid, NC_GLOBAL, "LastUpdateTime", NC_DOUBLE, 1, &now);
    // The start of the run that writes the scheme, to the microsecond: a reader that follows the
    // scheme tells by it a run started anew into the same files from the run it followed.
    const double runStart =
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count()) /
        1e6;
    TXWriteAttribute(ncid, NC_GLOBAL, "RunStartTime", NC_DOUBLE, 1, &runStart);
    TXWriteAttribute(ncid, NC_GLOBAL, "ModelRunning", NC_SHORT, 1, &modelRunning);
    const int32_t listFlags = 1;
    TXWriteAttribute(ncid, NC_GLOBAL, "VarListFlags", NC_INT, 1, &listFlags);
    const char defaultText[3] = {'D', 'e', '\0'};
    TXWriteAttribute(ncid, NC_GLOBAL, "CoordSystem", NC_CHAR, 3, defaultText);
    TXWriteAttribute(ncid, NC_GLOBAL, "CoordUnits", NC_CHAR, 3, defaultText);
    TXWriteAttribute(ncid, NC_GLOBAL, "TimeVarLocFlag", NC_SHORT, 1, &zero);
    // Stored locations are offsets from these bases, so with a base of zero an offset equals the
    // location itself.
    const double noBase = 0.0;
    for (const char* base : {"XBase", "YBase", "ZBase"})
        TXWriteAttribute(ncid, NC_GLOBAL, base, NC_DOUBLE, 1, &noBase);
    TXWriteAttribute(ncid, NC_GLOBAL, "ScalarFill", NC_FLOAT, 1, &NANQ_c::Fill.f);
    return ncid;
}

// Defines the unlimited dimension along which frames are added. The dimension table gets it with
// length 0, and the scheme keeps the table index, not the netCDF id.
int TXScheme::SetupFrameDim() {
    const int id = TXDimensionDefine(baseFileID, "FrameNumber", NC_UNLIMITED);
    if (id < 0)
        return -1;
    const int index = dimensions.Add("FrameNumber", 0, 0, id);
    if (index < 0)
        return -1;
    frameDimension = index;
    dimensions.SetFrameDimID(index);
    return 1;
}

// Makes the single point dimension of a scheme without a grid and an element of the same name over
// it. The count is stored first, and `at` throws if there is no place for frame 0.
int TXScheme::ConfigureNodes(int32_t count, int flag) {
    frameXPoints.at(0) = count;
    const int id = TXDimensionDefine(baseFileID, "NumberofPoints", count);
    if (id < 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to dimension nodes (#%d)",
                      static_cast<int>(count));
        return ErrorHandler(messageText, "scheme3", __LINE__, TXGeneralError);
    }
    const int index = dimensions.Add("NumberofPoints", flag, count, id);
    if (index < 0)
        return ErrorHandler("Unable to allocate a record-structure", "scheme3", __LINE__,
                            TXGeneralError);
    xDimension = index;
    dimensions.SetXDimID(index);
    int element = -1;
    return DefineElement("NumberofPoints", TXSchemePoints, count, 1, flag, &element) < 0 ? -1 : 1;
}

// Counts below 1 become 1, so 10 by 0 by 1 makes an X dimension of 10 and a Y dimension of 1,
// without a Z dimension.
int TXScheme::ConfigureGrid(int32_t nx, int32_t ny, int32_t nz) {
    const int32_t counts[3] = {nx < 1 ? 1 : nx, ny < 1 ? 1 : ny, nz < 1 ? 1 : nz};
    static const char* const names[3] = {"NumberXPoints", "NumberYPoints", "NumberZPoints"};
    static const char* const failures[3] = {"Unable to create X dimension (#%d)",
                                            "Unable to create Y dimension (#%d)",
                                            "Unable to create Z dimension (#%d)"};
    int* targets[3] = {&xDimension, &yDimension, &zDimension};
    for (int axis = 0; axis < 3; ++axis) {
        // A single level gets no Z dimension, so zDimension keeps the value it had before the
        // call.
        if (axis == 2 && counts[2] <= 1)
            break;
        const int id = TXDimensionDefine(baseFileID, names[axis], counts[axis]);
        if (id < 0) {
            std::snprintf(messageText, sizeof messageText, failures[axis],
                          static_cast<int>(counts[axis]));
            return ErrorHandler(messageText, "scheme3", __LINE__, TXGeneralError);
        }
        const int index = dimensions.Add(names[axis], 0, counts[axis], id);
        if (index < 0)
            return ErrorHandler("Unable to allocate a record-structure", "scheme3", __LINE__,
                                TXGeneralError);
        *targets[axis] = index;
    }
    dimensions.SetXDimID(xDimension);
    dimensions.SetYDimID(yDimension);
    dimensions.SetZDimID(zDimension);
    frameXPoints.at(0) = counts[0];
    writeXPoints = counts[0];
    // Y and Z counts are recorded just for the axes the scheme has, although a Y dimension is
    // defined in the file in either case.
    if (numberOfDimensions >= 2) {
        frameYPoints.at(0) = counts[1];
        writeYPoints = counts[1];
    }
    if (numberOfDimensions >= 3) {
        frameZPoints.at(0) = counts[2];
        writeZPoints = counts[2];
    }
    return 1;
}

// Takes the write counts from the dimension table. Y and Z also need a valid index, since a grid
// of one level has no Z dimension; their counts then stay as they were.
void TXScheme::SetupWriteDimStuff() {
    writeXPoints = dimensions.GetLength(xDimension, 0);
    if (numberOfDimensions >= 2 && yDimension >= 0)
        writeYPoints = dimensions.GetLength(yDimension, 0);
    if (numberOfDimensions >= 3 && zDimension >= 0)
        writeZPoints = dimensions.GetLength(zDimension, 0);
}

// Returns a table index, not a netCDF id. With `reuse` at 1, an existing fixed dimension of the
// same length is returned whatever its name, and `dimName` and `flag` are then ignored.
int TXScheme::CreateNewDim(const char* dimName, int flag, int32_t length, int reuse) {
    if (reuse == 1) {
        for (int d = numberOfDimensions + 1; d < dimensions.NumDims(); ++d) {
            // A dimension whose length changes from frame to frame cannot
            // serve as a fixed length.
            if (d == frameDimension || d == xDimension || d == yDimension || d == zDimension ||
                dimensions.IsTimeVar(d) == 1)
                continue;
            if (dimensions.GetLength(d, 0) != length)
                continue;
            // A match without an id in the base file ends the search, and a new dimension is made.
            if (dimensions.GetFileDimID(d, 0) < 0)
                break;
            return d;
        }
    }
    // The dimension is defined in each file of the scheme, so that variables in later files can
    // use it too. With no files the loop does not run and -1 is returned.
    int index = -1;
    for (int n = 0; n < totalFiles; ++n) {
        const int ncid = OpenFile(n);
        if (ncid < 0)
            return -1;
        // Define mode is switched here only if the scheme is not already in it; the exits after a
        // successful switch undo just that.
        const bool enter = defineState != 1;
        if (enter && TXDefineToggle(1, ncid) == -1)
            return ErrorHandler("Dimension Define Error", "scheme3", __LINE__, TXNetCDFWriteError);
        TXFileLock lock(dataSet, this, 4);
        if (lock.IsLocked() == 1 && lock.CheckFileLock() != 1) {
            if (enter)
                TXDefineToggle(0, ncid);
            return -1;
        }
        lock.LockFile();
        const int id = TXDimensionDefine(ncid, dimName, length);
        // The table holds the dimension once, with its id in the base file.
        if (id < 0 || (n == 0 && (index = dimensions.Add(dimName, flag, length, id)) < 0)) {
            ErrorHandler("Dimension Define Error", "scheme3", __LINE__, TXNetCDFWriteError);
            if (enter)
                TXDefineToggle(0, ncid);
            lock.UnlockFile();
            return -1;
        }
        if (enter)
            TXDefineToggle(0, ncid);
        lock.UnlockFile();
    }
    return index;
}

// Builds the path of file 0 and creates it through TXCreate, with the scheme's name as the title.
// Returns the netCDF id.
int TXScheme::CreateKindBaseFile(const char* folder, const char* source, const char* dataClass,
                                 const char* schemeType, const char* unit) {
    char baseName[TX_FILE_NAME_SIZE] = {};
    FormatDataFileName(baseName, 0);
    char fullPath[ScratchSize + TX_FILE_NAME_SIZE];
    // The folder and the name are joined as they are, so `folder` must already end with its
    // separator or be empty.
    std::snprintf(fullPath, sizeof fullPath, "%s%s", folder, baseName);
    const int ncid = TXCreate(fullPath, source, name, dataClass, schemeType);
    if (ncid < 0) {
        // The entry id is dropped before the error is reported, so Is_Valid then rejects a scheme
        // whose data set has a header file.
        InvalidateScheme();
        // The path is cut to 299 characters, which keeps the message bounded for long folders.
        std::snprintf(messageText, sizeof messageText, "Unable to Create %.299s",
                      txNativePath(fullPath).c_str());
        return ErrorHandler(messageText, unit, __LINE__, TXConstructorFailed);
    }
    return ncid;
}
