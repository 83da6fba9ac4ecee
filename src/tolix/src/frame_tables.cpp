// The scheme's copies of its header entry's per-frame and per-file tables:
// where each frame lies and when it was written, how many points it has, and
// in which path each data file lies.
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "tolix/data_set.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"

namespace {

// Only ever lengthens a table: rows already there keep their values, so a read that starts at a
// later frame does not lose the earlier ones.
template <class T> void growTo(std::vector<T>& table, size_t n, T value) {
    if (table.size() < n)
        table.resize(n, value);
}

} // namespace

// The three columns are read into local buffers first, and the scheme's tables change only once
// every read has succeeded, so a failed read leaves them as they were. totalFrames must be up to
// date before the call. A missing or floating data set gives -1 without a message; having no rows
// from `from` on gives 1.
int TXScheme::ReadInFrameInfo(int32_t from) {
    if (dataSet == nullptr || dataSet->IsFloating() == 1)
        return -1;
    const int32_t n = totalFrames;
    if (from < 0)
        from = 0;
    if (n <= from)
        return 1;
    // With totalFrames 10 and from 7, rows is 3 and buffer row 0 belongs to frame 7.
    const int32_t rows = n - from;
    std::vector<double> stamps;
    std::vector<int32_t> files;
    std::vector<short> internals;
    try {
        stamps.resize(static_cast<size_t>(rows) + 1);
        files.resize(static_cast<size_t>(rows) + 1);
        internals.resize(static_cast<size_t>(rows) + 1);
    } catch (const std::bad_alloc&) {
        std::snprintf(messageText, sizeof messageText, "Alloc Failed (nbytes %d)",
                      static_cast<int>(n) * 8 + 8);
        return ErrorHandler(messageText, "scheme", __LINE__, 34);
    }
    const long start[1] = {from};
    const long count[1] = {rows};
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        if (TXGetVariable(headerFileID, headerTableIDs[1], start, count, stamps.data()) == -1 ||
            TXGetVariable(headerFileID, headerTableIDs[2], start, count, files.data()) == -1 ||
            TXGetVariable(headerFileID, headerTableIDs[3], start, count, internals.data()) == -1)
            return ErrorHandler("Unable to Read Tolix File (corrupt?)", "scheme", __LINE__, 44);
    }
    try {
        const size_t total = static_cast<size_t>(n);
        // The tables may be shorter than `from`: with 5 stamps held and from 8 this passes 5,
        // because the rows growTo is about to add change as well.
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
            // A record that already exists is refilled in place, so a pointer handed out by
            // GetFrameRec still points at the same object after a reread.
            auto& record = frameRecords[i];
            if (!record)
                record = std::make_unique<TXFrameInfo_c>();
            record->frameIndex = static_cast<int32_t>(i);
            record->timeStamp = stamps[row];
            record->internalFrame = internals[row];
            record->fileNumber = files[row];
        }
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Alloc Failed", "scheme", __LINE__, 34);
    }
    return 1;
}

// Fills the point counts of frames from `from` to totalFrames - 1, one table for each axis in use.
// All axes are read before any table is changed, so a failure on the second axis does not leave
// the first one ahead of it.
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
    // Clamped to 1..3, since the buffers, tables and header IDs are indexed by axis; a scheme of
    // one dimension leaves the y and z tables untouched.
    const int axes = numberOfDimensions < 1 ? 1 : numberOfDimensions > 3 ? 3 : numberOfDimensions;
    std::vector<int32_t>* tables[3] = {&frameXPoints, &frameYPoints, &frameZPoints};
    const long start[1] = {from};
    const long count[1] = {rows};
    for (int axis = 0; axis < axes; ++axis) {
        try {
            counts[axis].resize(static_cast<size_t>(rows) + 1);
        } catch (const std::bad_alloc&) {
            std::snprintf(messageText, sizeof messageText, "Alloc Failed (nbyts %d)",
                          static_cast<int>(n) * 4 + 4);
            return ErrorHandler(messageText, "scheme", __LINE__, 34);
        }
        SuppressOptions_c quiet(&ncopts, nullptr);
        if (headerPointIDs[axis] < 0 || TXGetVariable(headerFileID, headerPointIDs[axis], start,
                                                      count, counts[axis].data()) == -1)
            return ErrorHandler("Unable to Read Tolix File", "TXScheme_Update", __LINE__, 2);
    }
    for (int axis = 0; axis < axes; ++axis) {
        growTo(*tables[axis], static_cast<size_t>(n), -1);
        for (size_t i = static_cast<size_t>(from); i < static_cast<size_t>(n); ++i)
            (*tables[axis])[i] = counts[axis][i - static_cast<size_t>(from)];
    }
    return 1;
}

// Unlike the per-frame readers this one rereads the whole table from row 0 each time, so a path
// that changed in the header is picked up too.
int TXScheme::ReadInFileInfo() {
    if (dataSet == nullptr || dataSet->IsFloating() == 1)
        return -1;
    int n = totalFiles;
    if (n <= 0)
        return 1;
    {
        // A writer counts a new data file when it starts it, but writes the
        // file's path row only when the file's first frame is committed: a
        // reader takes in the files whose rows are there.
        SuppressOptions_c quiet(&ncopts, nullptr);
        int dims[NC_MAX_VAR_DIMS] = {};
        int ndims = 0;
        long rows = 0;
        // If totalFiles says 4 while the dimension has 3 rows, 3 files are taken in. When an
        // inquiry fails, or there are no rows at all, the count stands and the read below decides.
        if (TXVariableInq(headerFileID, headerTableIDs[0], nullptr, nullptr, &ndims, dims,
                          nullptr) != -1 &&
            ndims >= 1 && TXDimensionInq(headerFileID, dims[0], nullptr, &rows) != -1 &&
            rows >= 1 && rows < n) {
            n = static_cast<int>(rows);
            // Lowered along with n, so that loops running up to totalFiles do not reach a file
            // whose path is not known yet.
            totalFiles = static_cast<short>(n);
        }
        // A failed inquiry is tolerated above, so its error code must not linger and be taken for
        // that of a later call.
        ncerr = 0;
    }
    std::vector<short> paths(static_cast<size_t>(n) + 1);
    const long start[1] = {0};
    const long count[1] = {n};
    {
        SuppressOptions_c quiet(&ncopts, nullptr);
        if (TXGetVariable(headerFileID, headerTableIDs[0], start, count, paths.data()) == -1)
            return ErrorHandler("Unable to Read Tolix File", "TXScheme_Update", __LINE__, 2);
    }
    growTo(filePaths, static_cast<size_t>(n), short(-1));
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        short path = paths[i];
        // A path outside 0..1000 cannot be used as an index into the data set's paths and falls
        // back to path 0.
        if (path < 0 || path > 1000)
            path = 0;
        filePaths[i] = path;
    }
    // Files new to the scheme start at -1, not open; the IDs of files already open are kept.
    growTo(fileIDs, static_cast<size_t>(n), -1);
    return 1;
}

// Hands the point counts to the dimension table and so has to run after ReadInNumPointsInfo. A
// frame without an x count gets 1; an axis the scheme lacks, or a missing y or z count, gets 0. It
// stops at the first frame that is refused, with the earlier ones already set.
int TXScheme::UpdateFrameDimensions(int32_t from) {
    for (int32_t f = from > 0 ? from : 0; f < totalFrames; ++f) {
        const size_t i = static_cast<size_t>(f);
        const int32_t nx = i < frameXPoints.size() ? frameXPoints[i] : 1;
        const int32_t ny = numberOfDimensions >= 2 && i < frameYPoints.size() ? frameYPoints[i] : 0;
        const int32_t nz = numberOfDimensions >= 3 && i < frameZPoints.size() ? frameZPoints[i] : 0;
        if (dimensions.SetFrame(f, nx, ny, nz) == -1)
            return -1;
    }
    return 1;
}
