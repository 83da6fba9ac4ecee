// The scheme's copies of its header entry's per-frame and per-file tables:
// where each frame lies and when it was written, how many points it has, and
// in which path each data file lies.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tolix/data_set.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"

#include <netcdf.h>

namespace {

template <class T> void growTo(std::vector<T>& table, size_t n, T value) {
    if (table.size() < n)
        table.resize(n, value);
}

// The rows a header table of the file holds (the length of its first
// dimension), or -1 when the file cannot say.
long TableRows(int file, int table) {
    int dimensionCount = 0;
    int dimensions[NC_MAX_VAR_DIMS] = {};
    long rows = -1;
    if (TXVariableInq(file, table, nullptr, nullptr, &dimensionCount, dimensions, nullptr) == -1 ||
        dimensionCount < 1 || TXDimensionInq(file, dimensions[0], nullptr, &rows) == -1)
        return -1;
    return rows;
}

} // namespace

int TXScheme::ReadInFrameInfo(int32_t from) {
    if (dataSet == nullptr || dataSet->IsFloating() == 1)
        return -1;
    const int32_t n = totalFrames;
    if (from < 0)
        from = 0;
    if (n <= from)
        return 1;
    const int32_t rows = n - from;
    // A frame count beyond the rows the tables hold cannot be read: refused
    // before room is made for it.
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        for (int table = 1; table <= 3; ++table)
            if (TableRows(headerFileID, headerTableIDs[table]) < n)
                return ErrorHandler("Unable to Read Tolix File (corrupt?)", "scheme", __LINE__,
                                    TXGeneralError);
    }
    std::vector<double> stamps;
    std::vector<int32_t> files;
    std::vector<short> internals;
    try {
        stamps.resize(static_cast<size_t>(rows) + 1);
        files.resize(static_cast<size_t>(rows) + 1);
        internals.resize(static_cast<size_t>(rows) + 1);
    } catch (const std::bad_alloc&) {
        std::snprintf(messageText, sizeof messageText, "Alloc Failed (nbytes %lld)",
                      static_cast<long long>(n) * 8 + 8);
        return ErrorHandler(messageText, "scheme", __LINE__, TXOutOfMemory);
    }
    const long start[1] = {from};
    const long count[1] = {rows};
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        const int read = dataSet->ReadThroughHeader(err, [&] {
            return TXGetVariable(headerFileID, headerTableIDs[1], start, count, stamps.data()) !=
                               -1 &&
                           TXGetVariable(headerFileID, headerTableIDs[2], start, count,
                                         files.data()) != -1 &&
                           TXGetVariable(headerFileID, headerTableIDs[3], start, count,
                                         internals.data()) != -1
                       ? 1
                       : 0;
        });
        if (read == -1)
            return -1;
        if (read == 0)
            return ErrorHandler("Unable to Read Tolix File (corrupt?)", "scheme", __LINE__,
                                TXGeneralError);
    }
    try {
        const size_t total = static_cast<size_t>(n);
        StampsChangedFrom(std::min(static_cast<size_t>(from), timeStamps.size()));
        growTo(timeStamps, total, 0.0);
        growTo(frameFileNumbers, total, -1);
        growTo(frameInternalNumbers, total, short(-1));
        if (frameRecords.size() < total)
            frameRecords.resize(total);
        for (size_t i = static_cast<size_t>(from); i < total; ++i) {
            const size_t row = i - static_cast<size_t>(from);
            timeStamps[i] = stamps[row];
            frameFileNumbers[i] = files[row];
            frameInternalNumbers[i] = internals[row];
            auto& record = frameRecords[i];
            if (!record)
                record = std::make_unique<TXFrameInfo_c>();
            record->frameIndex = static_cast<int32_t>(i);
            record->timeStamp = stamps[row];
            record->internalFrame = internals[row];
            record->fileNumber = files[row];
        }
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Alloc Failed", "scheme", __LINE__, TXOutOfMemory);
    }
    return 1;
}

int TXScheme::ReadInNumPointsInfo(int32_t from) {
    if (dataSet == nullptr || dataSet->IsFloating() == 1)
        return -1;
    const int32_t n = totalFrames;
    if (from < 0)
        from = 0;
    if (n <= from)
        return 1;
    const int32_t rows = n - from;
    std::vector<int32_t> counts[3];
    const int axes = numberOfDimensions < 1 ? 1 : numberOfDimensions > 3 ? 3 : numberOfDimensions;
    std::vector<int32_t>* tables[3] = {&frameXPoints, &frameYPoints, &frameZPoints};
    const long start[1] = {from};
    const long count[1] = {rows};
    for (int axis = 0; axis < axes; ++axis) {
        try {
            counts[axis].resize(static_cast<size_t>(rows) + 1);
        } catch (const std::bad_alloc&) {
            std::snprintf(messageText, sizeof messageText, "Alloc Failed (nbyts %lld)",
                          static_cast<long long>(n) * 4 + 4);
            return ErrorHandler(messageText, "scheme", __LINE__, TXOutOfMemory);
        }
    }
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        const int read = dataSet->ReadThroughHeader(err, [&] {
            for (int axis = 0; axis < axes; ++axis)
                if (headerPointIDs[axis] < 0 ||
                    TXGetVariable(headerFileID, headerPointIDs[axis], start, count,
                                  counts[axis].data()) == -1)
                    return 0;
            return 1;
        });
        if (read == -1)
            return -1;
        if (read == 0)
            return ErrorHandler("Unable to Read Tolix File", "TXScheme_Update", __LINE__,
                                TXNetCDFReadError);
    }
    for (int axis = 0; axis < axes; ++axis) {
        growTo(*tables[axis], static_cast<size_t>(n), -1);
        for (size_t i = static_cast<size_t>(from); i < static_cast<size_t>(n); ++i)
            (*tables[axis])[i] = counts[axis][i - static_cast<size_t>(from)];
    }
    return 1;
}

int TXScheme::ReadInFileInfo(int from) {
    if (dataSet == nullptr || dataSet->IsFloating() == 1)
        return -1;
    int n = totalFiles;
    if (n <= 0)
        return 1;
    if (from < 0)
        from = 0;
    {
        // A writer counts a new data file when it starts it, but writes the
        // file's path row only when the file's first frame is committed: a
        // reader takes in the files whose rows are there.
        SuppressOptions_c quiet(&ncopts, nullptr);
        int dims[NC_MAX_VAR_DIMS] = {};
        int ndims = 0;
        long rows = 0;
        if (TXVariableInq(headerFileID, headerTableIDs[0], nullptr, nullptr, &ndims, dims,
                          nullptr) != -1 &&
            ndims >= 1 && TXDimensionInq(headerFileID, dims[0], nullptr, &rows) != -1 && rows < n) {
            // No row yet (a scheme before its first frame): nothing to take in.
            if (rows < 1) {
                ncerr = 0;
                return 1;
            }
            n = static_cast<int>(rows);
            totalFiles = static_cast<short>(n);
        }
        ncerr = 0;
    }
    // Rows the table holds already are not read again.
    from = std::min({from, n, static_cast<int>(filePaths.size())});
    std::vector<short> paths(static_cast<size_t>(n - from) + 1);
    const long start[1] = {from};
    const long count[1] = {n - from};
    if (n > from) {
        SuppressOptions_c quiet(&ncopts, nullptr);
        const int read = dataSet->ReadThroughHeader(err, [&] {
            return TXGetVariable(headerFileID, headerTableIDs[0], start, count, paths.data()) != -1
                       ? 1
                       : 0;
        });
        if (read == -1)
            return -1;
        if (read == 0)
            return ErrorHandler("Unable to Read Tolix File", "TXScheme_Update", __LINE__,
                                TXNetCDFReadError);
    }
    growTo(filePaths, static_cast<size_t>(n), short(-1));
    for (size_t i = static_cast<size_t>(from); i < static_cast<size_t>(n); ++i) {
        short path = paths[i - static_cast<size_t>(from)];
        if (path < 0 || path > 1000)
            path = 0;
        filePaths[i] = path;
    }
    growTo(fileIDs, static_cast<size_t>(n), -1);
    return 1;
}

int TXScheme::UpdateFrameDimensions(int32_t from) {
    if (from < 0)
        from = 0;
    // The frames as the files hold them, then the header's counts in them.
    for (int32_t f = from; f < totalFrames; ++f) {
        const int ncid = GetFileIDForFrame(f);
        if (ncid < 0 || dimensions.ReadInDimensionsForFrame(f, ncid) == -1) {
            std::snprintf(messageText, sizeof messageText, "Frame: %d : %s", static_cast<int>(f),
                          "dimensions not readable");
            return ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
        }
    }
    return AdoptFramePointCounts(from);
}

int TXScheme::AdoptFramePointCounts(int32_t from) {
    if (from < 0)
        from = 0;
    // A frame's files hold its points along each axis in a dimension as long
    // as the longest frame they keep; the header gives the frame's own
    // counts.  Each must fit its files (a grid's must be theirs), and reads
    // "to the end" of a frame then stop where the counts that GetNumPoints
    // answers end.
    const int dims[3] = {xDimension, yDimension, zDimension};
    const std::vector<int32_t>* tables[3] = {&frameXPoints, &frameYPoints, &frameZPoints};
    const int axes = numberOfDimensions < 1 ? 1 : numberOfDimensions > 3 ? 3 : numberOfDimensions;
    for (int32_t f = from; f < totalFrames; ++f) {
        int32_t counts[3] = {0, 0, 0};
        for (int axis = 0; axis < axes; ++axis) {
            if (dims[axis] < 0)
                continue;
            const std::vector<int32_t>& table = *tables[axis];
            int32_t stored = GetDimLength(dims[axis], f);
            int32_t count =
                static_cast<size_t>(f) < table.size() ? table[static_cast<size_t>(f)] : stored;
            if (count == NC_FILL_INT) // never set: the files' own
                count = stored;
            // Only the points of a point scheme vary from frame to frame:
            // a grid's axes keep the lengths of their files.
            const bool varies = axis == 0 && numberOfDimensions <= 1;
            // A frame of a data file that could not be read took the lengths of the frame
            // before it; the header's count of its points stands.
            if (varies && count > stored && dimensions.GetFileDimID(dims[axis], f) < 0)
                stored = count;
            if (count < 1 || count > stored || (!varies && count != stored)) {
                // Named where the user finds them: the header's table of the counts, and the
                // data file of the frame.
                std::string where;
                if (dataSet != nullptr && dataSet->IsFloating() == 0) {
                    static const char* const suffixes[3] = {"--NumXPoints", "--NumYPoints",
                                                            "--NumZPoints"};
                    where =
                        EntryItemName(suffixes[axis]) + " of " + ShownPathOf(dataSet->HeaderPath());
                }
                const size_t i = static_cast<size_t>(f);
                const int32_t n = i < frameFileNumbers.size() ? frameFileNumbers[i] : -1;
                if (n >= 0 && static_cast<size_t>(n) < readFileExtents.size() &&
                    !readFileExtents[static_cast<size_t>(n)].name.empty())
                    where += (where.empty() ? "its file " : "; its file ") +
                             readFileExtents[static_cast<size_t>(n)].name;
                std::snprintf(messageText, sizeof messageText,
                              "Scheme Corrupt : frame %d has %d points along %c where its file "
                              "holds %d%s%s%s",
                              static_cast<int>(f), static_cast<int>(count), "XYZ"[axis],
                              static_cast<int>(stored), where.empty() ? "" : " (", where.c_str(),
                              where.empty() ? "" : ")");
                return ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
            }
            counts[axis] = count;
        }
        if (dimensions.SetFrame(f, counts[0], counts[1], counts[2]) == -1)
            return -1;
    }
    // Max/min records then cover the most points of any frame, as
    // GetNumPointsMaxMin answers.
    dimensions.RecomputeMaxLengths(from);
    return 1;
}
