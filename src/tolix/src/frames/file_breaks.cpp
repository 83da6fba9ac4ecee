// Spreading a scheme's frames over data files: the size estimate of a frame,
// the file and path size bookkeeping, the decision to start a new data file,
// making that file from the base file's structure, and the point and element
// counts of a new frame.
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data_set/native_path.h"
#include "errors/checked_count.h"
#include "netcdf/discarded_file.h"
#include "netcdf/failed_file.h"
#include "tolix/buffers.h"
#include "tolix/data_set.h"
#include "tolix/element.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

namespace {

// The classic netCDF format addresses 2 GiB: files are broken well before.
constexpr float classicFileLimitKB = 1900.0f * 1024.0f;

// The frame whose size is being set, -1 standing for the next new one after
// the `written` frames; a frame already written is refused (-1 after the
// error).
template <size_t Size>
int32_t unwrittenFrame(TXScheme& scheme, char (&message)[Size], int32_t frame, int32_t written) {
    // With 5 frames written, -1 becomes 5, 4 is refused, and 7 passes through unchanged: there is
    // no upper bound here.
    if (frame == -1)
        frame = written;
    if (frame < written) {
        std::snprintf(message, Size, "FrameNumber: %d has already been set.",
                      static_cast<int>(frame));
        return scheme.ErrorHandler(message, "scheme1", __LINE__, TXGeneralError);
    }
    return frame;
}

} // namespace

// Returns in bytes what one frame adds to a file, and through `fixed` what the file needs once,
// however many frames it holds. Callers divide by 1024 before comparing with limits, which are in
// kilobytes. A result of -1 means that a dimension's length is not known for the frame.
float TXScheme::CalculateDataSize(int32_t frame, float* fixed, SizedFile kind) {
    float data = 0.0f;
    float extra = 1.0f;
    const float nameLength =
        dataSet != nullptr ? static_cast<float>(dataSet->GetMaxEntryLength()) : 256.0f;
    if (kind == SizeOfDataFile) {
        for (auto& record : variables) {
            if (!record)
                continue;
            // Multiplied up in double, since a product of several dimension lengths can pass the
            // 32-bit range. A 4-byte value over 1000 nodes comes to 4000 bytes; the frame
            // dimension is left out because the result is for one frame.
            double bytes = record->GetSizeOfData();
            for (int i = 0; i < record->GetNumDims(); ++i) {
                const int d = record->GetDimID(i);
                if (d == frameDimension)
                    continue;
                // A negative frame is sized with frame 0's lengths; a frame the dimension table
                // does not hold yet counts as unknown and ends the estimate.
                const int32_t length =
                    d >= 0 && d < dimensions.NumDims() && frame < dimensions.GetNumFrames()
                        ? dimensions.GetLength(d, frame < 0 ? 0 : frame)
                        : -1;
                if (length < 0) {
                    if (fixed != nullptr)
                        *fixed = extra;
                    return -1.0f;
                }
                bytes *= length;
            }
            if (record->IsTimeVar() == 1 && record->IsVector() == 0)
                data += static_cast<float>(bytes);
            else
                extra += static_cast<float>(bytes);
        }
        const float n = static_cast<float>(GetNumVars());
        // An allowance for the file's header that grows with the number of variables: 10 variables
        // and names of 256 bytes give 11 * 256 + 19 * 128 = 5248 bytes.
        extra += (n + 1.0f) * nameLength + (n + 9.0f) * 128.0f;
    } else if (kind == SizeOfMaxMinFile) {
        for (auto& record : variables) {
            if (!record)
                continue;
            float contribution = 0.0f;
            if (record->HasMaxMinRecord() == 1) {
                double bytes = record->GetSizeOfData();
                for (int i = 0; i < record->GetNumDims(); ++i) {
                    const int d = record->GetDimID(i);
                    if (d == frameDimension || d < 0 || d >= dimensions.NumDims())
                        continue;
                    // The largest length over the frames is taken, as this size is not tied to one
                    // frame. A dimension that is not known is skipped here rather than failing the
                    // estimate.
                    bytes *= dimensions.GetMaxDimLength(d);
                }
                contribution = static_cast<float>(bytes);
                extra += nameLength;
            }
            if (record->HasGlobalMaxMin() == 1) {
                contribution = static_cast<float>(record->GetSizeOfData());
                extra += nameLength;
            }
            data += contribution;
        }
        extra += 512.0f;
    }
    if (fixed != nullptr)
        *fixed = extra;
    return data;
}

// The limit can be lowered but not raised past what the classic format allows. A negative value
// passes through, and UpdateFileSize then stops keeping a size.
int TXScheme::SetMaxFileSize(float kilobytes) {
    maximumFileSize = std::min(kilobytes, classicFileLimitKB);
    return 1;
}

// Tells whether the current file can take this much more: with a limit of 1000 and 900 used, 100
// still fits and 101 does not. An amount larger than the limit by itself is reported as an error
// and also gives 0, so CheckFileBreaks goes on to a new file for it.
int TXScheme::CheckFileSize(float kilobytes) {
    const float limit = std::min(maximumFileSize, classicFileLimitKB);
    if (kilobytes > limit) {
        std::snprintf(messageText, sizeof messageText, "new frame: %.1f Kb",
                      static_cast<double>(kilobytes));
        ErrorHandler(messageText, "scheme1", __LINE__, TXFrameTooLargeForFile);
        return 0;
    }
    return kilobytes + currentFileSize <= limit ? 1 : 0;
}

// Keeps a running total in kilobytes. A negative currentFileSize means the size is not known, and
// it is then worked out afresh from the frames the tables assign to the file.
int TXScheme::UpdateFileSize(int file, float kilobytes) {
    if (maximumFileSize < 0.0f)
        return 1;
    if (currentFileSize >= 0.0f) {
        currentFileSize += kilobytes;
        return 1;
    }
    float fixed = 0.0f;
    float total = 0.0f;
    for (int32_t f = 0; f < totalFrames && static_cast<size_t>(f) < frameFileNumbers.size(); ++f) {
        if (frameFileNumbers[static_cast<size_t>(f)] != file)
            continue;
        // Each frame is sized by itself, since its dimension lengths may differ from those of its
        // neighbours.
        const float data = CalculateDataSize(f, &fixed, SizeOfDataFile);
        if (data < 0.0f)
            return -1;
        total += data;
    }
    // The fixed part goes in once, after the loop, because the frames of a file share it; the sum
    // is in bytes until this division.
    currentFileSize = (total + fixed) / 1024.0f;
    return 1;
}

int TXScheme::SetMaxPathSize(float kilobytes) {
    maximumPathSize = kilobytes;
    return 1;
}

// Room is left when used space plus the new amount does not pass the path's maximum, equality
// included. A negative used size counts as nothing used. Without a data set there is no path to
// ask about, and the answer is no.
int TXScheme::CheckPathSize(int path, float kilobytes) {
    if (dataSet == nullptr)
        return 0;
    float used = dataSet->GetPathSizeUsed(path);
    const float limit = dataSet->GetMaxPathSize(path);
    if (used < 0.0f)
        used = 0.0f;
    return used + kilobytes <= limit ? 1 : 0;
}

// Books space on a path after a write. A path whose maximum is -1 is refused before anything is
// booked, and a floating data set succeeds without booking.
int TXScheme::UpdatePathSize(int path, float kilobytes) {
    if (dataSet == nullptr)
        return -1;
    if (dataSet->GetMaxPathSize(path) == -1.0f)
        return -1;
    if (dataSet->IsFloating() == 1)
        return 1;
    // Space that cannot be booked (the data set's lock is held elsewhere, or
    // the header cannot be written) fails the booking; the data set keeps
    // its own entry when it made one.
    const int before = dataSet->err.Is_Err();
    if (dataSet->UpdatePathSizeUsed(path, kilobytes) == -1) {
        if (TXFileLock::PassOnRefusal(dataSet->err, before, err))
            return -1;
        return ErrorHandler("Unable to Update Path Space Used", "scheme1", __LINE__,
                            TXNetCDFWriteError);
    }
    return 1;
}

// Decides whether the next frame needs a new file and on which path it goes. The search starts at
// the current file's path, runs up to the last path and then down from the start: with 4 paths and
// a start of 2 the order is 2, 3, 1, 0.
int TXScheme::CheckFileBreaks(float appendBytes, float newFileBytes, int file, int32_t,
                              int* newFile, int* path) {
    const int paths = dataSet != nullptr ? dataSet->GetNumPaths() : 1;
    const int start = file >= 0 && static_cast<size_t>(file) < filePaths.size()
                          ? filePaths[static_cast<size_t>(file)]
                          : 0;
    const bool breaks = CheckFileSize(appendBytes / 1024.0f) == 0;
    // A new file also has to hold the static values, so the room asked for is that of a whole new
    // file when one is due, and only of the appended frame otherwise.
    const float size = breaks ? newFileBytes : appendBytes;
    int chosen = -1;
    bool passedOver = false;
    for (int p = start; p < paths && chosen < 0; ++p) {
        if (CheckPathSize(p, size / 1024.0f) == 1)
            chosen = p;
        else
            passedOver = true;
    }
    for (int p = start - 1; p >= 0 && chosen < 0; --p) {
        if (CheckPathSize(p, size / 1024.0f) == 1)
            chosen = p;
        else
            passedOver = true;
    }
    // Having no path with room is reported but does not stop the caller: the work goes on with
    // path 0.
    if (chosen < 0) {
        ErrorHandler("Path maximums reached, restarting with path 0", "scheme1", __LINE__,
                     TXNoMorePaths);
        chosen = 0;
    }
    short found = -1;
    // FindFreeSpace has the last word on the path: the caller gets `found`, which may differ from
    // `chosen`. When it finds nothing, both outputs are left untouched.
    if (FindFreeSpace(static_cast<short>(chosen), size / 1024.0f, &found, nullptr) == 0)
        return -1;
    if (path != nullptr)
        *path = found;
    // Passing over a path forces a new file even when the size limit does not, because the search
    // started at the path where the current file lies, and that path has no room for the frame.
    if (newFile != nullptr)
        *newFile = breaks || passedOver ? 1 : 0;
    return 1;
}

// Starts a data file whose first frame is `frame`. frameFileNumbers and frameInternalNumbers must
// already have a row for that frame, as they are indexed here without being grown. File 0 is not
// made here, hence the refusal at frame 0 of a scheme without frames.
int TXScheme::NewFile(int32_t frame, int path) {
    if (frame == 0 && totalFrames == 0)
        return ErrorHandler("New File May Not Be Created at Frame 0", "scheme1", __LINE__,
                            TXInvalidParameter);
    if (frame > totalFrames)
        return ErrorHandler("Tolix does not support frames out of sequence", "scheme1", __LINE__,
                            TXGeneralError);
    if (frame > 100000) {
        std::snprintf(messageText, sizeof messageText, "Frame: %d > Max Frames (%d)",
                      static_cast<int>(frame), 100000);
        return ErrorHandler(messageText, "scheme1", __LINE__, TXFrameTooLarge);
    }
    // Files are numbered from 0, so the count before the increment is the new file's number.
    const int number = totalFiles;
    const char* folder = dataSet != nullptr ? dataSet->GetPath(path) : nullptr;
    if (folder == nullptr)
        return -1;
    char name[TX_FILE_NAME_SIZE] = {};
    if (FormatSchemeFileName(name, fileNameFlags & 1, fileName, -10, number, nullptr,
                             schemeFormatVersion) != 1)
        return ErrorHandler("Unable to Build New DataFile", "scheme1", __LINE__, TXCannotOpenFile);
    const std::string full = std::string(folder) + name;
    // The file is complete on disk before any count or table changes, so a failure up to this
    // point leaves the scheme as it was.
    const int ncid = PrepNewFile(full.c_str(), number, frame);
    if (ncid < 0)
        return -1;
    ++totalFiles;
    frameFileNumbers[static_cast<size_t>(frame)] = number;
    if (filePaths.size() < static_cast<size_t>(totalFiles))
        filePaths.resize(static_cast<size_t>(totalFiles), -1);
    filePaths[static_cast<size_t>(number)] = static_cast<short>(path);
    if (fileIDs.size() < static_cast<size_t>(totalFiles))
        fileIDs.resize(static_cast<size_t>(totalFiles), -1);
    fileIDs[static_cast<size_t>(number)] = ncid;
    // Frames are numbered from 0 within each file, and this one is the file's first.
    frameInternalNumbers[static_cast<size_t>(frame)] = 0;
    if (dataSet->IsFloating() == 0) {
        SuppressOptions_c quiet(&ncopts, nullptr);
        // The header must know of the new file, since ReadInFileInfo works from the total. If the
        // count cannot be written, the file and the table entries made above are taken back.
        if (TXWriteAttribute(headerFileID, entryID, "TotalFiles", NC_SHORT, 1, &totalFiles) == -1) {
            DropNewFile(number);
            return ErrorHandler("New Data File Write Failure", "scheme1", __LINE__,
                                TXNetCDFWriteError);
        }
    }
    // The new file's number is passed as the one to keep: neither the current read frame nor the
    // write frame need lie in it yet, and it would otherwise be closed at once.
    CleanupFiles(number);
    return 1;
}

// Undoes NewFile: closes and removes the file, frees the frames assigned to it and lowers the
// count in memory and in the header. File 0 is refused, as it is the base file.
void TXScheme::DropNewFile(int number) {
    // Only the last file can be taken back; the next new file then gets its
    // number, so the scheme's files stay numbered without gaps.
    if (number < 1 || number != totalFiles - 1)
        return;
    const size_t n = static_cast<size_t>(number);
    if (n < fileIDs.size() && fileIDs[n] >= 0) {
        // The current IDs are forgotten before the file is discarded; netCDF may give the same ID
        // to the next file opened, and a stale copy would then lead into the wrong file.
        if (writeFileID == fileIDs[n])
            writeFileID = -1;
        if (readFileID == fileIDs[n])
            readFileID = -1;
        // The file goes: nothing more is written into it, and a close that fails to write what
        // netCDF held of it adds nothing to the reason the frame failed.
        TXDiscardFile(fileIDs[n]);
    }
    const char* folder =
        dataSet != nullptr && n < filePaths.size() ? dataSet->GetPath(filePaths[n]) : nullptr;
    char name[TX_FILE_NAME_SIZE] = {};
    // The name is not stored anywhere, so it is built again with the arguments NewFile used; the
    // two calls have to stay alike for the right file to be removed.
    if (folder != nullptr && FormatSchemeFileName(name, fileNameFlags & 1, fileName, -10, number,
                                                  nullptr, schemeFormatVersion) == 1)
        std::remove(txNativePath(std::string(folder) + name).c_str());
    // Frames must not keep the number, because the next new file takes it over and they would seem
    // to lie in that file.
    for (size_t f = 0; f < frameFileNumbers.size(); ++f) {
        if (frameFileNumbers[f] != number)
            continue;
        frameFileNumbers[f] = -1;
        if (f < frameInternalNumbers.size())
            frameInternalNumbers[f] = -1;
    }
    totalFiles = static_cast<short>(number);
    // Both tables are cut back to the remaining files, so NewFile grows them again with fresh -1
    // entries.
    if (fileIDs.size() > n)
        fileIDs.resize(n);
    if (filePaths.size() > n)
        filePaths.resize(n);
    if (dataSet != nullptr && dataSet->IsFloating() == 0) {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        TXWriteAttribute(headerFileID, entryID, "TotalFiles", NC_SHORT, 1, &totalFiles);
    }
}

// Builds a data file with the base file's dimensions, variables, attributes and static values, and
// returns an ID open for writing. Dimensions and variables are defined in the base file's order,
// so each has the same ID in both files; the copying below relies on that when it uses one `v` and
// one set of `dims` for both.
int TXScheme::PrepNewFile(const char* path, int, int32_t frame) {
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    if (openedForWriting != 1)
        return ErrorHandler("Scheme Opened for Read Only", "scheme1", __LINE__, TXGeneralError);
    const std::string native = txNativePath(path);
    // NC_CLOBBER replaces a file left under the same name.
    int ncid = TXCreateFile(native.c_str(), NC_CLOBBER);
    if (ncid < 0) {
        // The file named, with netCDF's reason (the system's for a full disk), and no other.
        std::snprintf(messageText, sizeof messageText, "Unable to Build New DataFile (%s: %s)",
                      native.c_str(), nc_strerror(ncerr));
        TXNoteFailedFile("", 0);
        return ErrorHandler(messageText, "scheme1", __LINE__, TXCannotOpenFile);
    }
    // Until the file is closed further down, each failure goes through here, so that no half-built
    // file stays behind under a name the scheme would use.
    auto fail = [&](const char* message, TXErrorCode code) {
        TXCloseFile(ncid);
        std::remove(native.c_str());
        return ErrorHandler(message, "scheme1", __LINE__, code);
    };
    const int base = baseFileID;
    int ndims = 0, nvars = 0, ngatts = 0, recdim = -1;
    if (TXFileInq(base, &ndims, &nvars, &ngatts, &recdim) == -1)
        return fail("Unable to Read TOC", TXNetCDFReadError);
    std::vector<long> lengths(static_cast<size_t>(ndims), 0);
    std::vector<long> baseLengths(static_cast<size_t>(ndims), 0);
    for (int d = 0; d < ndims; ++d) {
        char dimName[TXNameSize] = {};
        if (TXDimensionInq(base, d, dimName, &baseLengths[static_cast<size_t>(d)]) == -1)
            return fail("Unable to Read TOC", TXNetCDFReadError);
        // The record dimension stays unlimited so that the file can take more frames. The others
        // get this frame's length, which may differ from the base file's, so the frame's
        // dimensions must be set before this call.
        long length = NC_UNLIMITED;
        if (d != recdim) {
            const int index = dimensions.GetDimID(dimName);
            if (index < 0) {
                std::snprintf(messageText, sizeof messageText,
                              "Internal error finding Dimension %d", d);
                return fail(messageText, TXGeneralError);
            }
            length = dimensions.GetLength(index, frame);
        }
        lengths[static_cast<size_t>(d)] = length;
        if (TXDimensionDefine(ncid, dimName, length) == -1)
            return fail("Unable to Build New DataFile", TXNetCDFWriteError);
    }
    for (int v = 0; v < nvars; ++v) {
        char varName[TXNameSize] = {};
        nc_type type;
        int nd = 0, natts = 0;
        int dims[NC_MAX_VAR_DIMS];
        if (TXVariableInq(base, v, varName, &type, &nd, dims, &natts) == -1 ||
            TXVariableDefine(ncid, varName, type, nd, dims) == -1)
            return fail("Unable to Build New DataFile", TXNetCDFWriteError);
        for (int a = 0; a < natts; ++a) {
            char attName[TXNameSize] = {};
            if (TXAttributeName(base, v, a, attName) == -1 ||
                TXAttributeCopy(base, v, attName, ncid, v) == -1)
                return fail("Unable to Build New DataFile", TXNetCDFReadError);
        }
    }
    for (int a = 0; a < ngatts; ++a) {
        char attName[TXNameSize] = {};
        if (TXAttributeName(base, NC_GLOBAL, a, attName) == -1 ||
            TXAttributeCopy(base, NC_GLOBAL, attName, ncid, NC_GLOBAL) == -1)
            return fail("Unable to Build New DataFile", TXNetCDFReadError);
    }
    // Definitions end here: the classic format accepts no values while a file is in define mode.
    if (TXDefineToggle(0, ncid) == -1)
        return fail("Unable to Build New DataFile", TXNetCDFWriteError);

    // The static values come along.
    for (int v = 0; v < nvars; ++v) {
        nc_type type;
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        if (TXVariableInq(base, v, nullptr, &type, &nd, dims, nullptr) == -1)
            return fail("Unable to Prepare New DataFile", TXNetCDFReadError);
        // Variables over the record dimension hold frame data, which is written frame by frame and
        // not copied.
        if (nd > 0 && dims[0] == recdim)
            continue;
        long start[NC_MAX_VAR_DIMS] = {};
        long count[NC_MAX_VAR_DIMS] = {};
        // The values of the variable, counted without overflow: a product
        // past the range needs more than any buffer holds.
        int64_t n = 1;
        for (int i = 0; i < nd; ++i) {
            // Only the part both files have is copied. With 1000 nodes in the base file, a new
            // file of 800 gets the first 800 and one of 1200 gets 1000.
            count[i] = std::min(lengths[static_cast<size_t>(dims[i])],
                                baseLengths[static_cast<size_t>(dims[i])]);
            n = txCheckedProduct({n, count[i]}).value_or(INT64_MAX);
        }
        // A dimension of length zero leaves nothing to copy.
        if (n <= 0)
            continue;
        UseBuffer_c lender(this);
        Buffer_c* buffer = lender.GetBuf();
        // Eight bytes is the size of the largest classic netCDF type, so the block suits whatever
        // type the variable has. The bound keeps n * 8 within 32 bits, and an overflowed count,
        // held as INT64_MAX, fails it as well.
        void* block = buffer != nullptr && n < INT32_MAX / 8
                          ? buffer->Allocate(static_cast<int32_t>(n * 8))
                          : nullptr;
        if (block == nullptr) {
            std::snprintf(messageText, sizeof messageText, "Alloc Failed (nbytes %s)",
                          txProductText({n, 8}).c_str());
            return fail(messageText, TXOutOfMemory);
        }
        if (TXGetVariable(base, v, start, count, block) == -1)
            return fail("Unable to Prepare New DataFile", TXNetCDFReadError);
        if (TXWriteVariable(ncid, v, start, count, block) == -1)
            return fail("Unable to Build New DataFile", TXNetCDFReadError);
    }
    TXCloseFile(ncid);
    // The caller gets the ID of this second opening; the one from the creation is no longer valid.
    ncid = TXOpenFile(native.c_str(), NC_WRITE);
    if (ncid < 0)
        return ErrorHandler("Unable to Build New DataFile", "scheme1", __LINE__, TXCannotOpenFile);
    return ncid;
}

// Settles the point counts of a frame not yet written and stores them in the dimension table. The
// counts are passed by reference: a value of zero or less asks for the previous length where that
// is allowed, and the caller gets back what was filled in.
int TXScheme::SetGridSize(int32_t& nx, int32_t& ny, int32_t& nz, int32_t frame) {
    frame = unwrittenFrame(*this, messageText, frame, totalFrames);
    if (frame == -1)
        return -1;
    // An axis without a dimension always counts as 1, whatever the caller passed.
    if (yDimension < 0)
        ny = 1;
    if (zDimension < 0)
        nz = 1;
    if (frame > 0) {
        // The comparison is with the frame before, so frame 5 is held against frame 4; if the
        // dimension table does not reach that far, frame 0 serves instead.
        const int32_t before = frame - 1 < dimensions.GetNumFrames() ? frame - 1 : 0;
        const int32_t oldX = dimensions.GetLength(xDimension, before);
        // The x count may change between frames only when bit 0 of locationFlags is set, since
        // static locations are stored once for all frames. The y and z counts may not change in
        // either case.
        if (nx <= 0)
            nx = oldX;
        else if (nx != oldX && (locationFlags & 1) == 0)
            return ErrorHandler(
                "Num Points may not change if loc config is TX_NON_TIME_VAR (static)", "scheme1",
                __LINE__, TXInvalidValue);
        if (yDimension >= 0) {
            const int32_t oldY = dimensions.GetLength(yDimension, before);
            if (ny <= 0)
                ny = oldY;
            else if (ny != oldY)
                return ErrorHandler("Num Y Points may not change", "scheme1", __LINE__,
                                    TXInvalidValue);
        }
        if (zDimension >= 0) {
            const int32_t oldZ = dimensions.GetLength(zDimension, before);
            if (nz <= 0)
                nz = oldZ;
            else if (nz != oldZ)
                return ErrorHandler("Num Z Points may not change", "scheme1", __LINE__,
                                    TXInvalidValue);
        }
    } else {
        // For frame 0 the x length is already in the dimension table, so a given value can only
        // confirm it, while y and z must be given if the scheme has those axes.
        const int32_t oldX = dimensions.GetLength(xDimension, 0);
        if (nx > 0 && nx != oldX) {
            std::snprintf(messageText, sizeof messageText, "NumXPoints already set. Old:%d  New:%d",
                          static_cast<int>(oldX), static_cast<int>(nx));
            return ErrorHandler(messageText, "scheme1", __LINE__, TXGeneralError);
        }
        if (nx <= 0)
            nx = oldX;
        if (yDimension >= 0 && ny <= 0)
            return ErrorHandler("NumYPoints may not be <= 0 for Frame 0.", "scheme1", __LINE__,
                                TXGeneralError);
        if (zDimension >= 0 && nz <= 0)
            return ErrorHandler("NumZPoints may not be <= 0 for Frame 0.", "scheme1", __LINE__,
                                TXGeneralError);
    }
    return dimensions.SetFrame(frame, nx, ny, nz);
}

// Sets how many elements of one type a frame has, as that frame's length of the type's own
// dimension. The frame is resolved as in SetGridSize, so counts of frames already written cannot
// be altered.
int TXScheme::SetNumElements(int elementId, int32_t count, int32_t frame) {
    frame = unwrittenFrame(*this, messageText, frame, totalFrames);
    if (frame == -1)
        return -1;
    // An ID within range can still have an empty slot, so the pointer is tested too before it is
    // used below.
    if (elementId < 0 || elementId >= GetNumElementTypes() ||
        !elements[static_cast<size_t>(elementId)]) {
        std::snprintf(messageText, sizeof messageText, "ElementID: %d is invalid.", elementId);
        return ErrorHandler(messageText, "scheme1", __LINE__, TXGeneralError);
    }
    if (count <= 0) {
        std::snprintf(messageText, sizeof messageText, "NumElements may not be: %d.",
                      static_cast<int>(count));
        return ErrorHandler(messageText, "scheme1", __LINE__, TXGeneralError);
    }
    return dimensions.SetFrame(
        frame, elements[static_cast<size_t>(elementId)]->GetNumElementsDimID(), count);
}
