// Opening an existing scheme: through its entry in the data file's header, or
// from its own files when the data set was opened from a scheme file alone
// (a floating scheme); the dimension table of the base file and the derived
// data-set attributes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "ssclib/ss_error.h"
#include "tolix/data_set.h"
#include "tolix/error_stack.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "tolix/time_base.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

#include <netcdf.h>

namespace {

// Copies a text into a fixed field when it fits whole; a text that does not
// fit leaves the field as it was.
bool copyWhole(char* field, size_t size, const char* text) {
    const size_t length = std::strlen(text);
    if (length >= size)
        return false;
    std::memcpy(field, text, length + 1);
    return true;
}

} // namespace

int TXScheme::OpenScheme(const char*, int headerId, int number, const char*, TXDataSet* set) {
    headerFileID = headerId;
    schemeNumber = static_cast<short>(number);
    dataSet = set;
    if (set == nullptr)
        return InvalidateScheme();
    const int result = set->IsFloating() == 1 ? OpenFloatingScheme() : OpenTolixScheme();
    if (result == -1)
        return -1;
    // Until a frame is read, the counts of the current read frame are those
    // of frame 0.
    if (readFrame < 0) {
        auto first = [](const std::vector<int32_t>& table, bool present) -> int32_t {
            return present && !table.empty() && table[0] != NC_FILL_INT ? table[0] : 1;
        };
        readXPoints = first(frameXPoints, true);
        readYPoints = first(frameYPoints, numberOfDimensions >= 2);
        readZPoints = first(frameZPoints, numberOfDimensions >= 3);
    }
    // The data mask, rebuilt from the scheme's variables for every kind; a
    // mask that cannot be read leaves the scheme without one.
    ReadMaskingInfo();
    NoteFollowedRun();
    // A writer appends to the file of the last frame: its size is what that
    // file already holds, so that the file breaks where it would have broken
    // had the writer never closed it.
    if (openedForWriting != 0 && totalFrames > 0 &&
        static_cast<size_t>(totalFrames) <= frameFileNumbers.size()) {
        currentFileSize = -1.0f;
        UpdateFileSize(frameFileNumbers[static_cast<size_t>(totalFrames) - 1], 0.0f);
    }
    return 1;
}

int TXScheme::OpenGenericScheme(char* schemeName, int headerId, int number, char* directory,
                                TXDataSet* set) {
    OpenScheme(schemeName, headerId, number, directory, set);
    return 1;
}

int TXScheme::OpenTolixScheme() {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    const int header = headerFileID;
    const TXSchemeInfo_c* info = dataSet->GetSchemeInfo(schemeNumber);
    const std::string typeText = info != nullptr ? info->typeText : std::string(type);

    // The entry under the names of the current and the older header forms.
    entryID = -1;
    for (const int version : {2307, 2, 1}) {
        const char* prefix = dataSet->GetSchemePrefix(schemeNumber, typeText.c_str(), version);
        const int id = TXVariableID(header, prefix);
        if (id >= 0) {
            if (!copyWhole(entryPrefix, sizeof entryPrefix, prefix)) {
                std::snprintf(messageText, sizeof messageText, "Entry name too long: %.256s",
                              prefix);
                return ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
            }
            entryID = id;
            break;
        }
    }
    if (entryID < 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to Find %s in DataSet", name);
        return ErrorHandler(messageText, "scheme0", __LINE__, TXNetCDFReadError);
    }

    txatt::readText(header, entryID, "SchemeName", name, sizeof name);
    txatt::readText(header, entryID, "FileName", fileName, sizeof fileName);
    txatt::readNumber(header, entryID, "TotalFiles", totalFiles);
    txatt::readNumber(header, entryID, "TotalFrames", totalFrames);
    txatt::readNumber(header, entryID, "LastFrameWritten", lastFrameWritten);
    txatt::readNumber(header, entryID, "NumberofDimensions", numberOfDimensions);
    txatt::readNumber(header, entryID, "ModelRunning", modelRunning);
    ReadInCoordinateSystem();
    if (!txatt::readNumber(header, entryID, "MaxMinPathid", maxMinPath) || maxMinPath < 0)
        maxMinPath = 0;
    short locationFlag = 0;
    if (txatt::readNumber(header, entryID, "TimeVarLocFlag", locationFlag))
        locationFlags = static_cast<short>(locationFlags | locationFlag);
    txatt::readNumber(header, entryID, "ScalarFill", scalarFill);
    if (dataSet->GetFileVersionNumber() > 4) {
        txatt::readDouble(header, entryID, "LastUpdateTime", lastUpdateTime);
    } else {
        char text[ScratchSize] = {};
        if (txatt::readText(header, entryID, "LastUpdateTime", text, sizeof text)) {
            int y, mo, d, h, mi, zh, zm;
            double s;
            lastUpdateTime = GetTimeNC(text, &y, &mo, &d, &h, &mi, &s, &zh, &zm);
        }
    }
    if (totalFiles < 1)
        totalFiles = 1;
    if (totalFrames < 0)
        totalFrames = 0;

    LookUpHeaderTables();
    if (headerTableIDs[3] < 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to read TOC for scheme %s", name);
        ErrorHandler(messageText, "scheme0", __LINE__, TXNetCDFReadError);
        return InvalidateScheme();
    }
    if (headerPointIDs[0] < 0) {
        ErrorHandler("NumXPoints not found", "scheme0", __LINE__, TXNetCDFReadError);
        return InvalidateScheme();
    }
    if (CheckEntryNumbers() == -1)
        return InvalidateScheme();

    try {
        if (ReadInFileInfo() == -1 || ReadInFrameInfo() == -1 || ReadInNumPointsInfo() == -1) {
            // Tables left unread for a lock another process keeps are no sign of a damaged
            // file: who keeps it stays the latest error.
            int code = 0;
            if (err.GetErr(nullptr, nullptr, &code, nullptr, -1) != 1 || code != TXFileLocked)
                ErrorHandler("Unable to read Tolix file - corrupt?", "scheme0", __LINE__,
                             TXGeneralError);
            return InvalidateScheme();
        }
        if (CheckFrameTables() == -1)
            return InvalidateScheme();

        // The base file, also under the name the header file's own name gives.
        if (OpenFile(0) < 0) {
            char picked[TX_FILE_NAME_SIZE] = {};
            char saved[FileNameSize];
            std::snprintf(saved, sizeof saved, "%s", fileName);
            if (dataSet->PickSchemeFileName(picked, schemeNumber) > 0 && picked[0] != '\0') {
                std::snprintf(fileName, sizeof fileName, "%s", picked);
                ncopts = 0;
                ncerr = 0;
            }
            const int reasons = err.Is_Err();
            if (OpenFile(0) < 0) {
                // The name taken from the header file's own is only a guess: that no file has it
                // is no reason of the scheme's.  The reason is the file the header names.
                int code = 0;
                if (err.Is_Err() > reasons &&
                    err.GetErr(nullptr, nullptr, &code, nullptr, -1) == 1 &&
                    code == TXNoSuchFileOrPath)
                    err.KillErr(-2);
                std::snprintf(fileName, sizeof fileName, "%s", saved);
                std::snprintf(messageText, sizeof messageText, "Unable to find Base File (%s)",
                              fileName);
                ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
                return InvalidateScheme();
            }
        }
        if (InitDimensionList() == -1)
            return InvalidateScheme();

        // A scheme without a max/min file keeps none; looking for it is no
        // error of the open.
        {
            const TXErr saved = err;
            if (OpenFile(-2) < 0)
                maxMinMode = 1;
            err = saved;
            ncerr = 0;
        }
        // Any id netCDF hands out is valid: it numbers open files in steps of
        // 65,536, so ids grow large when a process holds many files open.
        writeFileID = OpenFile(0);
        if (writeFileID < 0)
            return InvalidateScheme();

        writeXPoints = frameXPoints.empty() ? 1 : frameXPoints[0];
        // Frames of one file share its dimensions: the file is looked at for
        // the first of them, the others take that frame's row.
        int previousFile = -1;
        for (int32_t f = 0; f < totalFrames; ++f) {
            const size_t i = static_cast<size_t>(f);
            const int file = i < frameFileNumbers.size() ? frameFileNumbers[i] : -1;
            if (f > 0 && file >= 0 && file == previousFile && dimensions.GetNumFrames() == f) {
                if (dimensions.AddFrame() != 1)
                    return InvalidateScheme();
                continue;
            }
            // A later data file that cannot be read (gone, cut, or no regular file) leaves only
            // its own frames unreadable: a read of one of them tells why, and the frames of the
            // other files are read as before.  Its frames take the dimensions of the frame
            // before them.
            const TXErr before = err;
            const int ncid = GetFileIDForFrame(f);
            if (ncid < 0 && file > 0) {
                err = before;
                ncerr = 0;
            }
            previousFile = ncid >= 0 ? file : -1;
            if (dimensions.ReadInDimensionsForFrame(f, ncid) == -1) {
                std::snprintf(messageText, sizeof messageText, "Frame: %d : %s",
                              static_cast<int>(f), "dimensions not readable");
                ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
                return InvalidateScheme();
            }
        }
        dimensions.SetTimeVarFlags();
        if (AdoptFramePointCounts() == -1)
            return InvalidateScheme();
        if (numberOfDimensions <= 1) {
            xDimension = dimensions.GetDimID("NumberofPoints");
            yDimension = -1;
        } else {
            xDimension = dimensions.GetDimID("NumberXPoints");
            yDimension = dimensions.GetDimID("NumberYPoints");
            writeYPoints = frameYPoints.empty() ? 1 : frameYPoints[0];
        }
        if (numberOfDimensions >= 3) {
            zDimension = dimensions.GetDimID("NumberZPoints");
            writeZPoints = frameZPoints.empty() ? 1 : frameZPoints[0];
        } else {
            zDimension = -1;
        }
        dimensions.SetXDimID(xDimension);
        dimensions.SetYDimID(yDimension);
        dimensions.SetZDimID(zDimension);

        ReadInDerivedInfo();
        if (dataSet->GetFileVersionNumber() < 5)
            ReadInVarDataV1();
        else
            ReadInVarDataV2();
        if (DetermineElements() == -1)
            return InvalidateScheme();
    } catch (const ssError& error) {
        std::snprintf(messageText, sizeof messageText, "Scheme Corrupt : %s",
                      static_cast<const char*>(error.GetText()));
        ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
        return InvalidateScheme();
    } catch (const std::exception& error) {
        std::snprintf(messageText, sizeof messageText, "Scheme Corrupt : %s", error.what());
        ErrorHandler(messageText, "scheme0", __LINE__, TXGeneralError);
        return InvalidateScheme();
    }
    return 1;
}

int TXScheme::OpenFloatingScheme() {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    auto fail = [this](const char* message, TXErrorCode code) {
        ErrorHandler(message, "scheme0", __LINE__, code);
        entryID = -2;
        return -1;
    };
    schemeFormatVersion = static_cast<short>(dataSet->GetFileVersionNumber());
    TXSchemeInfo_c* info = dataSet->GetSchemeInfo(schemeNumber);
    if (info == nullptr)
        return fail("Unable to Open Scheme", TXGeneralError);
    char base[TX_FILE_NAME_SIZE] = {};
    int first = 0, fileNumber = 0, longNames = 0;
    UnformatSchemeFileName(info->fileName.c_str(), schemeFormatVersion, base, &first, &fileNumber,
                           &longNames);
    std::snprintf(fileName, sizeof fileName, "%s", base);
    schemeNumber = static_cast<short>(first);
    if (longNames == 1)
        fileNameFlags |= 1;
    else
        fileNameFlags &= ~1;

    totalFiles = 1;
    fileIDs.assign(1, -1);
    filePaths.assign(1, 0);
    std::string baseFilePath = dataSet->HeaderPath();
    if (fileNumber != 0) {
        // The data set opened a continuation file: file 0 lies beside it.
        char baseName[TX_FILE_NAME_SIZE] = {};
        FormatSchemeFileName(baseName, fileNameFlags & 1, fileName, -10, 0, nullptr,
                             schemeFormatVersion);
        const char* folder = dataSet->GetPath(0);
        const std::string full = std::string(folder != nullptr ? folder : "") + baseName;
        baseFilePath = full;
        baseFileID = TXOPEN(full.c_str(), openedForWriting);
        if (baseFileID < 0)
            return fail("Unable to find Base File", TXCannotOpenFile);
    } else {
        baseFileID = headerFileID;
        sharedBaseFile = 1;
    }
    fileIDs[0] = baseFileID;
    if (InitDimensionList() == -1) {
        entryID = -2;
        return -1;
    }

    const int ncid = baseFileID;
    // Without a title the scheme is named after its file; a file name too
    // long for a scheme name is refused rather than cut.
    if (!txatt::readText(ncid, NC_GLOBAL, "SchemeTitle", name, sizeof name) &&
        !copyWhole(name, sizeof name, fileName)) {
        std::snprintf(messageText, sizeof messageText, "Scheme Name too long (%d > %d)",
                      static_cast<int>(std::strlen(fileName)), TXNameLength);
        return fail(messageText, TXGeneralError);
    }
    txatt::readNumber(ncid, NC_GLOBAL, "TotalFiles", totalFiles);
    if (totalFiles < 1)
        totalFiles = 1;
    modelRunning = 0;
    txatt::readNumber(ncid, NC_GLOBAL, "ModelRunning", modelRunning);
    if (!txatt::readText(ncid, NC_GLOBAL, "SchemeType", type, sizeof type)) {
        if (info->typeText.empty() || info->typeText == "unknown type")
            return fail("Scheme Type Not Found", TXNetCDFReadError);
        std::snprintf(type, sizeof type, "%s", info->typeText.c_str());
    }
    ReadInCoordinateSystem();
    ReadInDerivedInfo();
    if (CheckBases(baseFileID, NC_GLOBAL, ShownPathOf(baseFilePath)) == -1) {
        entryID = -2;
        return -1;
    }
    short locationFlag = 0;
    if (txatt::readNumber(headerFileID, NC_GLOBAL, "TimeVarLocFlag", locationFlag))
        locationFlags = static_cast<short>(locationFlags | locationFlag);
    txatt::readNumber(headerFileID, NC_GLOBAL, "ScalarFill", scalarFill);
    maxMinPath = 0;

    timeVarID = TXVariableID(ncid, "Time");
    if (timeVarID < 0)
        return fail("Unable to locate Time variable: Time", TXNetCDFReadError);
    for (int& id : headerTableIDs)
        id = -1;
    headerTableIDs[1] = timeVarID;
    updateRecordID = -1;

    fileIDs.resize(static_cast<size_t>(totalFiles), -1);
    filePaths.assign(static_cast<size_t>(totalFiles), 0);
    fileIDs[0] = baseFileID;

    // The frame tables come from the records of each data file in turn, up to
    // the count of frames the writer has published: a record past it belongs
    // to a frame still being written, or left half written.
    int32_t published = -1;
    if (!txatt::readNumber(ncid, NC_GLOBAL, "FramesAvailable", published) || published < 0)
        published = INT32_MAX;
    try {
        totalFrames = 0;
        timeStamps.clear();
        StampsChangedFrom(0);
        frameFileNumbers.clear();
        frameInternalNumbers.clear();
        frameXPoints.assign(1, frameXPoints.empty() ? 1 : frameXPoints[0]);
        frameYPoints.assign(1, frameYPoints.empty() ? 1 : frameYPoints[0]);
        frameZPoints.assign(1, frameZPoints.empty() ? 1 : frameZPoints[0]);
        for (int n = 0; n < totalFiles; ++n) {
            const int file = OpenFile(n);
            if (file < 0) {
                err.KillErr(-2);
                continue;
            }
            const int frameDim = TXDimensionID(file, "FrameNumber");
            long records = 0;
            if (frameDim < 0 || TXDimensionInq(file, frameDim, nullptr, &records) == -1)
                continue;
            const int timeVar = TXVariableID(file, "Time");
            double previous = 0.0;
            for (long r = 0; r < records && totalFrames < published; ++r) {
                const int32_t f = totalFrames;
                if (dimensions.ReadInDimensionsForFrame(f, file) == -1)
                    return fail("Unable to Read Tolix File", TXNetCDFReadError);
                double time = previous + 1.0;
                const long index[1] = {r};
                if (timeVar < 0 || TXGetVariable1(file, timeVar, index, &time) == -1)
                    time = previous + 1.0;
                previous = time;
                timeStamps.push_back(time);
                frameFileNumbers.push_back(n);
                frameInternalNumbers.push_back(static_cast<short>(r));
                auto store = [f](std::vector<int32_t>& table, int32_t value) {
                    if (table.size() <= static_cast<size_t>(f))
                        table.resize(static_cast<size_t>(f) + 1, 1);
                    table[static_cast<size_t>(f)] = value;
                };
                store(frameXPoints, dimensions.GetLength(xDimension, f));
                if (yDimension >= 0)
                    store(frameYPoints, dimensions.GetLength(yDimension, f));
                if (zDimension >= 0)
                    store(frameZPoints, dimensions.GetLength(zDimension, f));
                ++totalFrames;
            }
        }
        dimensions.SetTimeVarFlags();
        lastFrameWritten = totalFrames - 1;
        frameRecords.resize(static_cast<size_t>(totalFrames));
        for (int32_t f = 0; f < totalFrames; ++f) {
            auto& record = frameRecords[static_cast<size_t>(f)];
            if (!record)
                record = std::make_unique<TXFrameInfo_c>();
            record->frameIndex = f;
            record->timeStamp = timeStamps[static_cast<size_t>(f)];
            record->internalFrame = frameInternalNumbers[static_cast<size_t>(f)];
            record->fileNumber = frameFileNumbers[static_cast<size_t>(f)];
        }
    } catch (const std::bad_alloc&) {
        return fail("Alloc Failed", TXOutOfMemory);
    } catch (const ssError& error) {
        std::snprintf(messageText, sizeof messageText, "Array Growth Failed : %s",
                      static_cast<const char*>(error.GetText()));
        return fail(messageText, TXGeneralError);
    }

    {
        const TXErr saved = err;
        maxMinMode = OpenFile(-2) < 0 ? 1 : 4;
        err = saved;
    }
    writeFileID = OpenFile(0);
    if (ReadInVarDataV2() == -1) {
        entryID = -2;
        return -1;
    }
    if (writeFileID < 0 || DetermineElements() == -1) {
        entryID = -2;
        return -1;
    }
    entryID = -1;
    return 1;
}

int TXScheme::InitDimensionList() {
    int ndims = 0, nvars = 0, ngatts = 0, recdim = -1;
    if (TXFileInq(baseFileID, &ndims, &nvars, &ngatts, &recdim) == -1)
        return ErrorHandler("Read Failed", "scheme0", __LINE__, TXNetCDFReadError);
    if (ndims == 0)
        return 1;
    numberOfDimensions = 0;
    for (int d = 0; d < ndims; ++d) {
        char dimName[TXNameSize] = {};
        long length = 0;
        if (TXDimensionInq(baseFileID, d, dimName, &length) == -1)
            return ErrorHandler("Read Failed", "scheme0", __LINE__, TXNetCDFReadError);
        const int32_t n = static_cast<int32_t>(length);
        const int index = dimensions.Add(dimName, 0, n, d);
        if (index < 0)
            return ErrorHandler("A call to allocate memory has failed", "scheme0", __LINE__,
                                TXGeneralError);
        auto firstCount = [n](std::vector<int32_t>& table) {
            if (table.empty())
                table.push_back(n);
            else
                table[0] = n;
        };
        if (std::strcmp(dimName, "FrameNumber") == 0) {
            frameDimension = index;
            dimensions.SetFrameDimID(index);
        } else if (std::strcmp(dimName, "NumberofPoints") == 0) {
            xDimension = index;
            numberOfDimensions = 1;
            dimensions.SetXDimID(index);
            firstCount(frameXPoints);
        } else if (std::strcmp(dimName, "NumberXPoints") == 0) {
            ++numberOfDimensions;
            xDimension = index;
            dimensions.SetXDimID(index);
            firstCount(frameXPoints);
        } else if (std::strcmp(dimName, "NumberYPoints") == 0) {
            ++numberOfDimensions;
            yDimension = index;
            dimensions.SetYDimID(index);
            firstCount(frameYPoints);
        } else if (std::strcmp(dimName, "NumberZPoints") == 0) {
            ++numberOfDimensions;
            zDimension = index;
            dimensions.SetZDimID(index);
            firstCount(frameZPoints);
        }
    }
    return 1;
}

int TXScheme::ReadInDerivedInfo() {
    int32_t flag = 0;
    derivedFlag = txatt::readNumber(baseFileID, NC_GLOBAL, "DerivedFlag", flag) ? flag : 0;
    // The names are read whole: a data file written elsewhere may hold longer
    // ones than this library records.
    if (!txatt::readText(baseFileID, NC_GLOBAL, "DerivedParentDataFileName", parentDataFileName))
        parentDataFileName.clear();
    if (!txatt::readText(baseFileID, NC_GLOBAL, "DerivedParentDatasetName", parentDataSetName))
        parentDataSetName.clear();
    return 1;
}

int TXScheme::WriteDerivedInfo() {
    const int32_t flag = derivedFlag;
    const bool defining = defineState == 1;
    bool written = true;
    if (!defining)
        TXDefineToggle(1, baseFileID);
    written = TXWriteAttribute(baseFileID, NC_GLOBAL, "DerivedFlag", NC_INT, 1, &flag) != -1 &&
              TXWriteAttribute(baseFileID, NC_GLOBAL, "DerivedParentDataFileName", NC_CHAR,
                               static_cast<int>(parentDataFileName.size()) + 1,
                               parentDataFileName.c_str()) != -1 &&
              TXWriteAttribute(baseFileID, NC_GLOBAL, "DerivedParentDatasetName", NC_CHAR,
                               static_cast<int>(parentDataSetName.size()) + 1,
                               parentDataSetName.c_str()) != -1;
    if (!defining)
        TXDefineToggle(0, baseFileID);
    if (written && dataSet != nullptr && dataSet->IsFloating() == 0 && entryID >= 0) {
        std::string file(266, '\0');
        std::string set(TXFixedTextSize, '\0');
        fstr(file.data(), parentDataFileName.c_str(), 0, 266);
        fstr(set.data(), parentDataSetName.c_str(), 0, TXFixedTextSize);
        TXDefineToggle(1, headerFileID);
        written = TXWriteAttribute(headerFileID, entryID, "DerivedFlag", NC_INT, 1, &flag) != -1 &&
                  TXWriteAttribute(headerFileID, entryID, "DerivedParentDataFileName", NC_CHAR, 266,
                                   file.data()) != -1 &&
                  TXWriteAttribute(headerFileID, entryID, "DerivedParentDatasetName", NC_CHAR,
                                   TXFixedTextSize, set.data()) != -1;
        TXDefineToggle(0, headerFileID);
    }
    if (!written)
        return ErrorHandler("Unable to write Attributes", "scheme0", __LINE__, TXGeneralError);
    return 1;
}
