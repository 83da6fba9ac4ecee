// Dimension tables of a scheme's files.
#include "tolix/file_dimensions.h"

#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "errors/checked_index.h"
#include "tolix/error_stack.h"
#include "tolix/netcdf_io.h"
#include "tolix/suppress_options.h"

namespace {

// netCDF stays quiet while a dimension that may be missing is looked up; the
// options and the last error come back afterwards.
int quietDimensionID(int ncid, const char* name) {
    // The id is worked out before quiet is destroyed, so restoring the options cannot disturb the
    // result.
    SuppressOptions_c quiet(&ncopts, &ncerr);
    return TXDimensionID(ncid, name);
}

} // namespace

// lengths and ids run in parallel: one dimension index addresses both, so they must grow together.
void dimlengths_c::Add(int32_t length, int id) {
    lengths.push_back(length);
    ids.push_back(id);
}

void dimlengths_c::Set(int index, int32_t length, int id) {
    checkedAt(lengths, index) = length;
    checkedAt(ids, index) = id;
}

int32_t dimlengths_c::GetLength(int index) const {
    return checkedAt(lengths, index);
}
int dimlengths_c::GetFileDimID(int index) const {
    return checkedAt(ids, index);
}

TXFileDimensions_c::~TXFileDimensions_c() = default;

dimlengths_c& TXFileDimensions_c::Row(int32_t frame) const {
    return *checkedAt(frames, frame);
}

// Appends a dimension to the parallel tables and gives its index, or -1 when memory runs out for
// the first row or the name. Frame 0 is made here if there is none.
int TXFileDimensions_c::Add(const char* name, int flag, int32_t length, int ncDimId) {
    try {
        if (frames.empty())
            frames.push_back(std::make_unique<dimlengths_c>());
        names.emplace_back(name != nullptr ? name : "");
    } catch (const std::bad_alloc&) {
        return -1;
    }
    maxLengths.push_back(length);
    timeVarFlags.push_back(static_cast<short>(flag));
    maxMinIds.push_back(-1);
    // The rows all get the same length below, so none differs from frame 0 yet.
    differingRows.push_back(0);
    // Every row gets the new dimension; frame 0 carries its file id.
    for (size_t f = 0; f < frames.size(); ++f)
        frames[f]->Add(length, f == 0 ? ncDimId : -1);
    return NumDims() - 1;
}

// A new frame starts as a copy of the last one, lengths and file ids alike, so a frame that sets
// nothing inherits its predecessor's sizes.
int TXFileDimensions_c::AddFrame() {
    try {
        auto row = frames.empty() ? std::make_unique<dimlengths_c>()
                                  : std::make_unique<dimlengths_c>(*frames.back());
        frames.push_back(std::move(row));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // A copy of a row that differs from frame 0 differs as well.
    if (frames.size() > 1) {
        const dimlengths_c& first = *frames.front();
        const dimlengths_c& added = *frames.back();
        for (int d = 0; d < added.NumDims() && d < NumDims(); ++d)
            if (added.GetLength(d) != first.GetLength(d))
                ++differingRows[static_cast<size_t>(d)];
    }
    return 1;
}

// Keeps differingRows equal to the number of later frames whose length is not frame 0's. With 10,
// 10, 12 the count is 1; setting frame 1 to 12 makes it 2.
void TXFileDimensions_c::SetRowLength(int32_t frame, int index, int32_t length, int id) {
    dimlengths_c& row = Row(frame);
    const int32_t old = row.GetLength(index);
    row.Set(index, length, id);
    if (old == length)
        return;
    int32_t& differing = checkedAt(differingRows, index);
    if (frame == 0) {
        // Every later frame is compared with the new first length.
        differing = 0;
        for (int f = 1; f < GetNumFrames(); ++f)
            if (Row(f).GetLength(index) != length)
                ++differing;
        return;
    }
    const int32_t first = Row(0).GetLength(index);
    // The frame leaves the count under its old length before the new one is judged, so a change
    // from one differing length to another nets to zero.
    if (old != first)
        --differing;
    if (length != first)
        ++differing;
}

// Fills one row from the file, adding the row when frame is the next one; a gap in the frames is
// refused. A dimension the file lacks, or a negative ncid, takes the previous frame's length with
// file id -1. Frame 0 has no predecessor, so there it is a failure.
int TXFileDimensions_c::ReadInDimensionsForFrame(int32_t frame, int ncid) {
    if (frame < 0 || frame > GetNumFrames())
        return -1;
    if (frame == GetNumFrames() && AddFrame() != 1)
        return -1;
    for (int d = 0; d < NumDims(); ++d) {
        int id = ncid >= 0 ? quietDimensionID(ncid, names[static_cast<size_t>(d)].c_str()) : -1;
        int32_t length;
        if (id >= 0) {
            long found = 0;
            if (TXDimensionInq(ncid, id, nullptr, &found) == -1)
                return -1;
            length = static_cast<int32_t>(found);
        } else {
            if (frame == 0)
                return -1;
            length = Row(frame - 1).GetLength(d);
            id = -1;
        }
        SetRowLength(frame, d, length, id);
        if (maxLengths[static_cast<size_t>(d)] < length)
            maxLengths[static_cast<size_t>(d)] = length;
    }
    return 1;
}

// Makes the frame exist, adding copies of the last row up to it, then sets one length. A negative
// index stops after the first part, which is how the overload below uses it.
int TXFileDimensions_c::SetFrame(int32_t frame, int index, int32_t length) {
    if (frame < 0)
        return -1;
    while (GetNumFrames() <= frame)
        if (AddFrame() != 1)
            return -1;
    if (index < 0)
        return 1;
    // MayVary is tested first because IsTimeVar answers 0 for such a dimension while its lengths
    // still agree, which would refuse its first change. Frame 0 may change, being the length the
    // others are compared with.
    if (frame != 0 && index < NumDims() && timeVarFlags[static_cast<size_t>(index)] != MayVary &&
        IsTimeVar(index) == 0 && length != Row(0).GetLength(index)) {
        char message[120];
        std::snprintf(message, sizeof message, "Dimension(%d): %s may not change length.", index,
                      Name(index));
        return ErrorHandler(message, __FILE__, __LINE__);
    }
    return ChangeLength(index, frame, length);
}

int TXFileDimensions_c::SetFrame(int32_t frame, int32_t nx, int32_t ny, int32_t nz) {
    if (SetFrame(frame, -1, -1) != 1)
        return -1;
    const int32_t counts[3] = {nx, ny, nz};
    const int dims[3] = {xDim, yDim, zDim};
    for (int i = 0; i < 3; ++i) {
        if (dims[i] < 0)
            continue;
        // A count of zero or less leaves the inherited length. ChangeLength is called directly, so
        // the other overload's refusal of a fixed dimension does not apply here.
        if (counts[i] > 0 && counts[i] != Row(frame).GetLength(dims[i]))
            ChangeLength(dims[i], frame, counts[i]);
    }
    return 1;
}

// Keeps the row's file id. Shortening the longest frame leaves the maximum standing until
// RecomputeMaxLengths runs.
int TXFileDimensions_c::ChangeLength(int index, int32_t frame, int32_t length) {
    SetRowLength(frame, index, length, Row(frame).GetFileDimID(index));
    if (checkedAt(maxLengths, index) < length)
        maxLengths[static_cast<size_t>(index)] = length;
    return 1;
}

int32_t TXFileDimensions_c::GetLength(int index, int32_t frame) {
    if (frame < 0 || frame >= GetNumFrames()) {
        char message[60];
        std::snprintf(message, sizeof message, "Frame: %d is invalid.", static_cast<int>(frame));
        return ErrorHandler(message, __FILE__, __LINE__);
    }
    return Row(frame).GetLength(index);
}

int32_t TXFileDimensions_c::GetMaxDimLength(int index) const {
    return checkedAt(maxLengths, index);
}

int TXFileDimensions_c::GetFileDimID(int index, int32_t frame) const {
    return Row(frame).GetFileDimID(index);
}

int TXFileDimensions_c::GetFrameDimFileID() const {
    if (frameDim < 0)
        return -1;
    return Row(0).GetFileDimID(frameDim);
}

int TXFileDimensions_c::GetDimID(const char* name) const {
    if (name == nullptr)
        return -1;
    for (int d = 0; d < NumDims(); ++d)
        if (names[static_cast<size_t>(d)] == name)
            return d;
    return -1;
}

int TXFileDimensions_c::GetDimIDfromnetCDFDimID(int ncDimId) const {
    if (frames.empty())
        return -1;
    const dimlengths_c& row = Row(0);
    // When the file's ids follow the table's order, this finds the entry without a search.
    if (ncDimId >= 0 && ncDimId < row.NumDims() && row.GetFileDimID(ncDimId) == ncDimId)
        return ncDimId;
    for (int d = 0; d < row.NumDims(); ++d)
        if (row.GetFileDimID(d) == ncDimId)
            return d;
    return -1;
}

const char* TXFileDimensions_c::Name(int index) const {
    return checkedAt(names, index).c_str();
}

bool TXFileDimensions_c::Varies(int index) const {
    return !frames.empty() && checkedAt(differingRows, index) > 0;
}

// MayVary is answered from the lengths and turns into 1 once they differ; 0 and -1 are worked out
// again and stored; another value is returned as set. A 0 is thus not final: it becomes 1 when a
// later frame's length differs.
int TXFileDimensions_c::IsTimeVar(int index) {
    if (index < 0 || index >= NumDims())
        return -1;
    const short flag = timeVarFlags[static_cast<size_t>(index)];
    if (flag == MayVary)
        return DoesDimLengthVary(index);
    if (flag != 0 && flag != -1)
        return flag;
    const int varies = DoesDimLengthVary(index);
    timeVarFlags[static_cast<size_t>(index)] = static_cast<short>(varies);
    return varies;
}

void TXFileDimensions_c::SetTimeVarFlag(int index, int flag) {
    if (index < 0 || index >= NumDims())
        return;
    timeVarFlags[static_cast<size_t>(index)] = static_cast<short>(flag);
}

// Stores 1 when the lengths differ but writes nothing otherwise, so a MayVary flag survives while
// the frames still agree.
int TXFileDimensions_c::DoesDimLengthVary(int index) {
    if (index < 0 || index >= NumDims())
        return 0;
    if (!Varies(index))
        return 0;
    timeVarFlags[static_cast<size_t>(index)] = 1;
    return 1;
}

int TXFileDimensions_c::CalculateTimeVarFlag(int index) const {
    if (GetNumFrames() < 2)
        return 0;
    return Varies(index) ? 1 : 0;
}

int TXFileDimensions_c::SetTimeVarFlags() {
    if (GetNumFrames() < 2)
        return -1;
    for (int d = 0; d < NumDims(); ++d) {
        // yDim and zDim get 0 whatever their lengths; the other flags, MayVary among them, are
        // overwritten by what the frames show.
        const int flag = d == yDim || d == zDim ? 0 : CalculateTimeVarFlag(d);
        timeVarFlags[static_cast<size_t>(d)] = static_cast<short>(flag);
    }
    return 1;
}

// Compares with the frame just before, not with frame 0: for 10, 12, 12 frame 1 gives 1 and frame
// 2 gives 0, though Varies holds.
int TXFileDimensions_c::ChangingDims(int32_t frame) const {
    if (frame < 1)
        return 0;
    for (int d = 0; d < NumDims(); ++d)
        if (Row(frame).GetLength(d) != Row(frame - 1).GetLength(d))
            return 1;
    return 0;
}

int TXFileDimensions_c::GetMaxMinFileDimID(int mmNcid, int index) {
    if (index < 0 || index >= NumDims())
        return -1;
    const int stored = maxMinIds[static_cast<size_t>(index)];
    if (stored >= 0 || index == frameDim)
        return stored;
    const int id = quietDimensionID(mmNcid, Name(index));
    // A miss is not stored, so the next call looks again.
    if (id < 0)
        return -1;
    maxMinIds[static_cast<size_t>(index)] = id;
    return id;
}

int TXFileDimensions_c::SetMaxMinFileDimID(int index, int id) {
    if (index < 0 || index >= NumDims())
        return -1;
    maxMinIds[static_cast<size_t>(index)] = id;
    return 1;
}

// The result is -1 with or without an error stack, so callers return it as their own failure.
int TXFileDimensions_c::ErrorHandler(const char* message, const char* file, int32_t line) {
    if (err != nullptr)
        err->AddErr(message, file, line, TXGeneralError, ncerr);
    return -1;
}

void TXFileDimensions_c::RecomputeMaxLengths(int32_t from) {
    if (GetNumFrames() < 1)
        return;
    // Settled maxima are reused only if they cover the frames before from and match the number of
    // dimensions. With 3 frames settled at 12, from 3 and a new frame of 15, one row is read and
    // gives 15. The skipped frames must have kept their lengths.
    const bool incremental = from > 0 && from <= settledFrames &&
                             settledMaxLengths.size() == static_cast<size_t>(NumDims());
    if (!incremental)
        from = 0;
    for (int d = 0; d < NumDims(); ++d) {
        int32_t longest = incremental ? settledMaxLengths[static_cast<size_t>(d)] : 0;
        for (int32_t f = from; f < GetNumFrames(); ++f)
            longest = std::max(longest, Row(f).GetLength(d));
        maxLengths[static_cast<size_t>(d)] = longest;
    }
    settledMaxLengths = maxLengths;
    settledFrames = GetNumFrames();
}

void TXFileDimensions_c::DropFramesFrom(int32_t frame) {
    // Frame 0 stays whatever is asked: it holds the lengths the other frames are compared with.
    const size_t keep = static_cast<size_t>(std::max(frame, int32_t(1)));
    if (frames.size() <= keep)
        return;
    frames.resize(keep);
    // Dropped rows may have been counted as differing, so the counts are rebuilt. Lengths 10, 12,
    // 15 cut at frame 2 leave 10 and 12: the count falls from 2 to 1 and the maximum from 15 to
    // 12.
    for (int d = 0; d < NumDims(); ++d) {
        int32_t differing = 0;
        for (int32_t f = 1; f < GetNumFrames(); ++f)
            if (Row(f).GetLength(d) != Row(0).GetLength(d))
                ++differing;
        differingRows[static_cast<size_t>(d)] = differing;
    }
    settledFrames = 0;
    RecomputeMaxLengths(0);
}
