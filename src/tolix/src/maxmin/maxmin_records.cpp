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

int TXScheme::ConfigureMaxMins(int mode) {
    if (totalFrames > 0 && maxMinFileID < 0 && mode == 4) {
        if (CreateMaxMinFile() == -1 || CreateMaxMinRecord(TXAllVariables, 0) == -1)
            return -1;
    }
    maxMinMode = static_cast<short>(mode);
    return 1;
}

int TXScheme::CreateMaxMinFile() {
    return CreateMaxMinFileLayout(0);
}

int TXScheme::UpdateMaxMinFile() {
    if (maxMinFileUnsure) {
        if (RenewMaxMinFile() == -1)
            return -1;
    } else if (maxMinFileID < 0 &&
               (CreateMaxMinFile() == -1 || CreateMaxMinRecord(TXAllVariables, 0) == -1)) {
        // A file made in part is made anew before the next frame's extremes go in.
        if (maxMinFileID >= 0)
            TXDiscardFile(maxMinFileID);
        maxMinFileID = -1;
        maxMinFileUnsure = true;
        return -1;
    }
    maxMinsHoldOpenFrame = true;
    if (DoMaxMins(writeFrame, writeFrame) == -1)
        return -1;
    if (TXFileFlush(maxMinFileID) == -1)
        return ErrorHandler("Unable to sync file", "scheme1", __LINE__, TXNetCDFWriteError);
    return 1;
}

int TXScheme::RenewMaxMinFile() {
    maxMinFileUnsure = true;
    maxMinsHoldOpenFrame = false;
    // netCDF's copy of the file may hold what the failed writes did not put on the disk, or
    // what the frame taken back put into it: none of it is written.
    auto letGo = [this]() {
        if (maxMinFileID >= 0)
            TXDiscardFile(maxMinFileID);
        maxMinFileID = -1;
        return -1;
    };
    letGo();
    for (KeptExtremes& kept : keptExtremes)
        DropKeptExtremes(kept);
    // Made anew at its place and filled from the frames readers are given.
    if (CreateMaxMinFileLayout(0, true) == -1 || CreateMaxMinRecord(TXAllVariables, 0) == -1)
        return letGo();
    const int32_t published =
        unpublishedFrame >= 0 && unpublishedFrame < totalFrames ? unpublishedFrame : totalFrames;
    if (published > 0 && DoMaxMins(0, published - 1) == -1)
        return letGo();
    if (TXFileFlush(maxMinFileID) == -1) {
        ErrorHandler("Unable to sync file", "scheme0", __LINE__, TXNetCDFWriteError);
        return letGo();
    }
    maxMinFileUnsure = false;
    return 1;
}

int TXScheme::CreateOldStyleMaxMinFile() {
    return CreateMaxMinFileLayout(1);
}

int TXScheme::CreateMaxMinFileLayout(int olderLayout, bool renewal) {
    float fixed = 0.0f;
    const float estimate = CalculateDataSize(0, &fixed, SizeOfMaxMinFile) + fixed;
    if (maxMinPath < 0 && totalFiles > 0 && !filePaths.empty())
        maxMinPath = filePaths[0];
    short found = -1;
    char folder[ScratchSize] = {};
    if (FindFreeSpace(maxMinPath < 0 ? 0 : maxMinPath, estimate / 1024.0f, &found, folder) == 0)
        return -1;
    if (maxMinFileID >= 0) {
        TXCloseFile(maxMinFileID);
        maxMinFileID = -1;
    }
    char fileNameText[TX_FILE_NAME_SIZE] = {};
    FormatSchemeFileName(fileNameText, fileNameFlags & 1, fileName, -10, -2, nullptr,
                         schemeFormatVersion);
    const std::string path = std::string(folder) + fileNameText;
    const int ncid = TXCreateFile(txNativePath(path).c_str(), NC_CLOBBER);
    if (ncid < 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to Create MaxMin File: %.280s",
                      path.c_str());
        return ErrorHandler(messageText, "scheme0", __LINE__, TXConstructorFailed);
    }
    maxMinFileID = ncid;
    ++maxMinGeneration;
    // A file made anew at its place keeps the header's note of the place and the space booked.
    const bool samePlace = renewal && found == maxMinPath;
    maxMinPath = found;
    if (!samePlace && dataSet != nullptr && dataSet->IsFloating() == 0 && entryID >= 0) {
        SuppressOptions_c quiet(&ncopts, nullptr);
        const bool written = txmaxmin::writePathId(headerFileID, entryID, &maxMinPath);
        ncerr = 0;
        if (!written)
            return ErrorHandler("Unable to Set MaxMin PathID", "scheme0", __LINE__,
                                TXNetCDFWriteError);
    }
    // The current layout keeps the dimensions that stay the same over the
    // frames.  The older one keeps them all, and the records of a point
    // scheme grow along their points as frames bring more; its dimension ids
    // are looked up by name when needed.
    for (int d = 0; d < dimensions.NumDims(); ++d) {
        dimensions.SetMaxMinFileDimID(d, -1);
        if (d == frameDimension)
            continue;
        if (olderLayout == 0 && dimensions.IsTimeVar(d) == 1)
            continue;
        long length = dimensions.GetLength(d, 0);
        if (olderLayout == 1 && numberOfDimensions == 1 && d == xDimension)
            length = NC_UNLIMITED;
        const int id = TXDimensionDefine(ncid, dimensions.Name(d), length);
        if (id < 0)
            return ErrorHandler("Unable to Define MaxMin Dimensions.", "scheme0", __LINE__,
                                TXGeneralError);
        if (olderLayout == 0)
            dimensions.SetMaxMinFileDimID(d, id);
    }
    // Leaving define mode and the sync write the file's layout: a full disk refuses it here.
    if (TXDefineToggle(0, ncid) == -1 || TXFileFlush(ncid) == -1) {
        std::snprintf(messageText, sizeof messageText, "Unable to Create MaxMin File: %.280s",
                      path.c_str());
        return ErrorHandler(messageText, "scheme0", __LINE__, TXConstructorFailed);
    }
    return !samePlace && UpdatePathSize(found, estimate / 1024.0f) == -1 ? -1 : 1;
}

int TXScheme::CreateMaxMinRecord(const char* varName) {
    if (varName == nullptr)
        return CreateMaxMinRecord(TXAllVariables, 0);
    const int id = GetVarID(varName, ~0u);
    return id < 0 ? -1 : CreateMaxMinRecord(id, 0);
}

int TXScheme::CreateMaxMinRecord(int varId, int force) {
    const int ncid = maxMinFileID;
    if (ncid < 0)
        return ErrorHandler("No Max-Min File - Unable to create Var MaxMin", "scheme0", __LINE__,
                            TXNoSuchFileOrPath);
    const int first = varId == TXAllVariables ? 0 : varId;
    const int last = varId == TXAllVariables ? GetNumVars() - 1 : varId;
    const bool entered = TXDefineToggle(1, ncid) != -1;
    // Leaving define mode writes the records defined: false where that fails (a full disk).
    auto leave = [&]() { return !entered || TXDefineToggle(0, ncid) != -1; };
    for (int id = first; id <= last; ++id) {
        TXVar_c* record =
            id >= 0 && id < GetNumVars() ? variables[static_cast<size_t>(id)].get() : nullptr;
        if (record == nullptr)
            continue;
        float high = 0.0f;
        const auto start = txmaxmin::startRecord(ncid, record, varId == TXAllVariables, high);
        if (start == txmaxmin::RecordStart::Skipped)
            continue;
        if (start == txmaxmin::RecordStart::Refused) {
            leave();
            return txmaxmin::refuseRecordKind(*this);
        }
        const bool vector = record->IsVector() == 1;

        if (!(vector || record->IsTimeVar() == 1 || force != 0) || record->DoDimensionsVary() == 1)
            continue;
        TXVar_c* shape = nullptr;
        const int placed = MaxMinRecordShape(record, shape);
        if (placed == -1) {
            leave();
            return ErrorHandler("Dataset not initialized", "scheme0", __LINE__, TXGeneralError);
        }
        if (placed == 0)
            continue;
        int dims[TXVar_c::MaxDims];
        int n = 0;
        if (!MaxMinRecordDims(ncid, shape, dims, n)) {
            record->SetVarFlags(record->GetVarFlags() & ~static_cast<uint32_t>(TXVarMaxMinRecord));
            continue;
        }
        int maxId, minId;
        txmaxmin::findRecordPair(ncid, record, maxId, minId);
        if (!txmaxmin::defineRecordPair(ncid, record, n, dims, maxId, minId)) {
            leave();
            return ErrorHandler("Unable to Define MaxMin Record", "scheme0", __LINE__,
                                TXGeneralError);
        }
        record->SetMaxMinIDs(maxId, minId);
        if (minId >= 0)
            record->SetVarFlags(record->GetVarFlags() | TXVarMaxMinRecord);
        if (!vector)
            MarkMaxMinFlag(record);
    }
    if (!leave() || TXFileFlush(ncid) == -1)
        return ErrorHandler("Unable to Define MaxMin Record", "scheme0", __LINE__, TXGeneralError);
    return 1;
}

int TXScheme::MaxMinRecordShape(TXVar_c* record, TXVar_c*& shape) {
    shape = nullptr;
    const int allowed = CanVarMaxMinsExist();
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

bool TXScheme::MaxMinRecordDims(int ncid, TXVar_c* shape, int* dims, int& n) {
    n = 0;
    bool placed = true;
    for (int i = 0; i < shape->GetNumDims(); ++i) {
        const int d = shape->GetDimID(i);
        if (d == frameDimension)
            continue;
        const int mm = dimensions.GetMaxMinFileDimID(ncid, d);
        if (mm < 0)
            placed = false;
        dims[n++] = mm;
    }
    return placed;
}

void TXScheme::MarkMaxMinFlag(TXVar_c* record) {
    const int netcdfId = record->GetnetCDFVarID();
    if (netcdfId < 0 || baseFileID < 0)
        return;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    short flag = 0;
    nc_type type;
    int length = 0;
    if (TXAttributeInq(baseFileID, netcdfId, "MaxMinFlag", &type, &length) != -1 &&
        type == NC_SHORT && TXGetAttribute(baseFileID, netcdfId, "MaxMinFlag", &flag) != -1 &&
        flag == 1)
        return;
    const short one = 1;
    if (TXWriteAttribute(baseFileID, netcdfId, "MaxMinFlag", NC_SHORT, 1, &one) == -1 &&
        defineState != 1) {
        TXDefineToggle(1, baseFileID);
        TXWriteAttribute(baseFileID, netcdfId, "MaxMinFlag", NC_SHORT, 1, &one);
        TXDefineToggle(0, baseFileID);
    }
}

int TXScheme::DoMaxMins(int32_t first, int32_t last) {
    return DoMaxMinsLayout(first, last, 0);
}

int TXScheme::DoOldMaxMins(int32_t first, int32_t last) {
    return DoMaxMinsLayout(first, last, 1);
}

int TXScheme::DoMaxMinsLayout(int32_t first, int32_t last, int olderLayout) {
    if (maxMinFileID < 0)
        return ErrorHandler("No MaxMin File", "scheme0", __LINE__, TXNoSuchFileOrPath);
    if (!txmaxmin::clampFrameRange(totalFrames, first, last))
        return -1;
    const int32_t savedX = writeXPoints, savedY = writeYPoints, savedZ = writeZPoints;
    int result = 1;
    for (int32_t f = first; f <= last && result == 1; ++f) {
        const size_t i = static_cast<size_t>(f);
        if (i >= frameFileNumbers.size() || i >= frameInternalNumbers.size()) {
            std::snprintf(messageText, sizeof messageText, "Invalid Frame # %d : %s",
                          static_cast<int>(f), "Attempted to access a non existent entry");
            result = ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
            break;
        }
        const int file = frameFileNumbers[i];
        const int internal = frameInternalNumbers[i];
        const int ncid = OpenFile(file);
        if (ncid < 0 && olderLayout == 1)
            continue;
        writeXPoints = i < frameXPoints.size() ? frameXPoints[i] : 1;
        writeYPoints = numberOfDimensions >= 2 && i < frameYPoints.size() ? frameYPoints[i] : 1;
        writeZPoints = numberOfDimensions >= 3 && i < frameZPoints.size() ? frameZPoints[i] : 1;
        long records = -1;
        {
            SuppressOptions_c quiet(&ncopts, &ncerr);
            const int frameDim = ncid >= 0 ? TXDimensionID(ncid, "FrameNumber") : -1;
            if (frameDim < 0 || TXDimensionInq(ncid, frameDim, nullptr, &records) == -1)
                records = -1;
        }
        if (records < 0) {
            result = ErrorHandler("Unable to read file", "scheme0", __LINE__, TXGeneralError);
            break;
        }
        if (records < internal + 1) {
            std::snprintf(messageText, sizeof messageText, "Frame (%d) must be initialized (%d/%d)",
                          static_cast<int>(f), internal, file);
            result = ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
            break;
        }
        // The current layout is rebuilt when the data's dimensions changed.
        for (int d = 0; d < dimensions.NumDims() && olderLayout == 0; ++d) {
            if (d == frameDimension)
                continue;
            const int mm = dimensions.GetMaxMinFileDimID(maxMinFileID, d);
            if (mm < 0)
                continue;
            long length = 0;
            if (TXDimensionInq(maxMinFileID, mm, nullptr, &length) == -1) {
                std::snprintf(messageText, sizeof messageText,
                              "Unable to read MaxMin dim (%d) length: %d", mm, ncerr);
                result = ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
                break;
            }
            if (length != dimensions.GetLength(d, f)) {
                if (CreateMaxMinFileUsingOldOne() == -1)
                    result = -1;
                break;
            }
        }
        if (result != 1)
            break;
        if (DoVectorMaxMins(f, olderLayout) == -1) {
            result = -1;
            break;
        }
        for (int id = 0; id < GetNumVars(); ++id) {
            TXVar_c* record = variables[static_cast<size_t>(id)].get();
            if (record == nullptr || record->IsScalar() == 0 ||
                record->ShouldDoRuntimeMaxMins() == 1)
                continue;
            if (SCUpdate(ncid, id, f, olderLayout) == -1) {
                result = -1;
                break;
            }
        }
    }
    writeXPoints = savedX;
    writeYPoints = savedY;
    writeZPoints = savedZ;
    return result;
}

int TXScheme::Create_N_DoMaxMins() {
    if (CreateMaxMinFile() == -1)
        return -1;
    if (CreateMaxMinRecord(TXAllVariables, 0) == -1)
        return -1;
    return DoMaxMins(0, TXLastIndex);
}

int TXScheme::CreateMaxMinFileUsingOldOne() {
    char fileNameText[TX_FILE_NAME_SIZE] = {};
    FormatSchemeFileName(fileNameText, fileNameFlags & 1, fileName, -10, -2, nullptr,
                         schemeFormatVersion);
    std::string oldPath;
    int foundPath = -1;
    if (LocateFile(fileNameText, maxMinPath < 0 ? 0 : maxMinPath, &foundPath, &oldPath) != 1)
        return -1;
    const size_t cut = oldPath.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? "" : oldPath.substr(0, cut + 1);
    char temporaryName[32];
    std::snprintf(temporaryName, sizeof temporaryName, "MXM%d.tmp", schemeNumber);
    const std::string temporary = txNativePath(folder + temporaryName);
    std::remove(temporary.c_str());
    if (maxMinFileID >= 0) {
        TXCloseFile(maxMinFileID);
        maxMinFileID = -1;
    }
    if (std::rename(txNativePath(oldPath).c_str(), temporary.c_str()) != 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to rename %.250s: , %d",
                      oldPath.c_str(), errno);
        return ErrorHandler(messageText, "scheme0", __LINE__, TXCannotOpenFile);
    }
    const int old = TXOpenFile(temporary.c_str(), NC_NOWRITE);
    if (old < 0)
        return -1;
    if (CreateMaxMinFile() == -1) {
        TXCloseFile(old);
        return -1;
    }
    // The globals carry over; records are made anew for the fixed dimensions.
    TXDefineToggle(1, maxMinFileID);
    for (auto& record : variables) {
        if (!record || (record->IsScalar() == 0 && record->IsVector() == 0))
            continue;
        txmaxmin::carryGlobalExtremes(old, maxMinFileID, record.get());
        record->SetMaxMinIDs(-1, -1);
    }
    TXDefineToggle(0, maxMinFileID);
    if (CreateMaxMinRecord(TXAllVariables, 0) == -1) {
        TXCloseFile(old);
        return -1;
    }
    for (auto& record : variables) {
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
            if (oldId < 0)
                continue;
            long start[TXVar_c::MaxDims] = {};
            long count[TXVar_c::MaxDims] = {};
            if (record->ConfigureMaxMin(0, 0, -1, 0, -1, 0, -1, 0, -1, start, count) != 1)
                continue;
            std::vector<float> values(static_cast<size_t>(record->GetMaxSizeofVarPoints()) + 1);
            if (record->NetCDFReadVar(old, oldId, 1, start, count, values.data()) == -1) {
                TXCloseFile(old);
                return ErrorHandler("Unable to read MaxMin Record", "scheme0", __LINE__,
                                    TXNetCDFReadError);
            }
            if (record->NetCDFWriteVar(maxMinFileID, ids[k], 1, start, count, values.data()) ==
                -1) {
                TXCloseFile(old);
                return ErrorHandler("Write Failed (MaxMin)", "scheme0", __LINE__,
                                    TXNetCDFReadError);
            }
        }
    }
    TXFileFlush(maxMinFileID);
    TXCloseFile(old);
    std::remove(temporary.c_str());
    return 1;
}
