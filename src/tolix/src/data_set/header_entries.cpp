// Scheme entries in the header: writing a new entry, reading entries into the
// scheme table, naming entries by format version, and keeping the table in
// step with the header and with scheme objects that go away.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "data_set/header_io.h"
#include "data_set/header_snapshot.h"
#include "data_set/native_path.h"
#include "data_set/scheme_records.h"
#include "errors/checked_index.h"
#include "netcdf/discarded_file.h"
#include "netcdf/failed_file.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/handle_tables.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"
#include "tolix/time_base.h"

namespace {

const char* orDefault(const char* text, const char* fallback) {
    return text != nullptr ? text : fallback;
}

} // namespace

// The result points into scratchText, so the next call overwrites it and a caller that keeps the
// name must copy it. A negative version stands for the data set's own format. Index 3 with type
// "Grid" gives "Scheme-3" above version 2, "Scheme-3-Grid" for version 2 and "Scheme 3:Grid" below
// that.
char* TXDataSet::GetSchemePrefix(int index, const char* typeText, int version) {
    if (version < 0)
        version = formatVersion;
    const char* type = typeText != nullptr ? typeText : "";
    if (version > 2)
        std::snprintf(scratchText, sizeof scratchText, "Scheme-%d", index);
    else if (version == 2)
        std::snprintf(scratchText, sizeof scratchText, "Scheme-%d-%s", index, type);
    else
        std::snprintf(scratchText, sizeof scratchText, "Scheme %d:%s", index, type);
    return scratchText;
}

// Adds the scheme to the table first when no entry name is given, then defines the entry variable,
// its attributes and its companion variables in one stay in define mode, and writes the frame data
// after leaving it. Returns the entry's variable id, or -1. The exits taken while defining toggle
// back to data mode before they report.
int TXDataSet::InitializeScheme(
    const char* entryName, const char* schemeName, const char* schemeFileName,
    const char* schemeType, const char* dataClass, const char* source, const char* model,
    const char* schemeDescription, short numDimensions, double timeBase, const char* coordSystem,
    const char* coordUnits, double xBase, double yBase, double zBase, short maxMinPathId,
    short totalFiles, int32_t totalFrames, int32_t lastFrameWritten, short numClocks,
    short numPntAtts, short numGlobals, short numGenerics, short numSubstances, short numScalars,
    short numVectors, short locationFlag, float scalarFill, short recordLock, double lastUpdate,
    const int32_t* xPoints, const int32_t* yPoints, const int32_t* zPoints,
    const double* timeStamps, const int32_t* fileNumbers, const short* internalFrames,
    const short* pathIds) {
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    if (IsFloating())
        return TX_FAIL(TXGeneralError, "Not Available for Floating Schemes");

    std::string entry;
    std::string fileForEntry = orDefault(schemeFileName, "");
    if (entryName != nullptr) {
        entry = entryName;
    } else {
        // AddScheme works on a local copy, so the caller's text stays untouched. The file name is
        // then read back from the new record, so that the header entry and the scheme table agree
        // on it.
        char chosen[TX_FILE_NAME_SIZE];
        std::snprintf(chosen, sizeof chosen, "%s", fileForEntry.c_str());
        const int index =
            AddScheme(schemeName, schemeType, schemeFileName != nullptr ? chosen : nullptr);
        if (index < 0)
            return -1;
        fileForEntry = schemeTable[static_cast<size_t>(index)]->fileName;
        entry = GetSchemePrefix(index, schemeType, -1);
    }

    const int ncid = headerID;
    TXDefineToggle(1, ncid);
    const int entryVar = TXVariableDefine(ncid, entry.c_str(), NC_CHAR, 1, &maxNameLengthDim);
    if (entryVar == -1) {
        TXDefineToggle(0, ncid);
        return TX_FAIL(TXNetCDFWriteError, "Unable to Define Scheme Header");
    }

    const auto text = [&](const char* attribute, const char* value, int length) {
        txWriteFixedTextAttribute(ncid, entryVar, attribute, value, length);
    };
    const auto shortValue = [&](const char* attribute, short value) {
        TXWriteAttribute(ncid, entryVar, attribute, NC_SHORT, 1, &value);
    };
    const auto longValue = [&](const char* attribute, int32_t value) {
        TXWriteAttribute(ncid, entryVar, attribute, NC_INT, 1, &value);
    };
    const auto doubleValue = [&](const char* attribute, double value) {
        TXWriteAttribute(ncid, entryVar, attribute, NC_DOUBLE, 1, &value);
    };
    text("SchemeName", orDefault(schemeName, ""), TXFixedTextSize);
    text("FileName", fileForEntry.c_str(), 267);
    text("SchemeType", orDefault(schemeType, ""), 17);
    text("DataClass", orDefault(dataClass, "Unknown DataClass"), 31);
    text("SchemeSource", orDefault(source, "Unknown Source"), TXFixedTextSize);
    text("SchemeModel", orDefault(model, "Unknown Model"), TXFixedTextSize);
    text("Description", orDefault(schemeDescription, "No Description"), TXFixedTextSize);
    text("TimeBase", GetNCTimeUU("NoOffset", timeBase), 101);
    shortValue("ModelRunning", 0);
    text("CoordSystem", orDefault(coordSystem, "Global Spherical"), 31);
    text("CoordUnits", orDefault(coordUnits, "meters"), 31);
    shortValue("NumberofDimensions", numDimensions);
    doubleValue("XBase", xBase);
    doubleValue("YBase", yBase);
    doubleValue("ZBase", zBase);
    shortValue("MaxMinPathid", maxMinPathId);
    shortValue("TotalFiles", totalFiles);
    longValue("TotalFrames", totalFrames);
    longValue("LastFrameWritten", lastFrameWritten);
    // From version 6 on neither these counts nor the name lists further down are part of an entry;
    // both tests on the version have to stay in step.
    if (formatVersion < 6) {
        shortValue("NumberofVectors", numVectors);
        shortValue("NumberofScalars", numScalars);
        shortValue("NumberofGlobals", numGlobals);
        shortValue("NumberofClocks", numClocks);
        shortValue("NumberofPntAtts", numPntAtts);
        shortValue("NumberofGenerics", numGenerics);
        shortValue("NumberofSubstances", numSubstances);
    }
    shortValue("TimeVarLocFlag", locationFlag);
    TXWriteAttribute(ncid, entryVar, "ScalarFill", NC_FLOAT, 1, &scalarFill);
    shortValue("RecordLock", recordLock);

    const auto companion = [&](const char* suffix, nc_type type, int ndims, const int* dims) {
        return TXVariableDefine(ncid, (entry + suffix).c_str(), type, ndims, dims);
    };
    if (formatVersion < 6) {
        const int vectorDims[2] = {maxVectorsDim, maxNameLengthDim};
        const int listDims[2] = {maxVariablesDim, maxNameLengthDim};
        companion("--VectorList", NC_CHAR, 2, vectorDims);
        for (const char* list : {"--ScalarList", "--GlobalList", "--ClockList", "--PntAttList",
                                 "--GenericList", "--SubstanceList"})
            companion(list, NC_CHAR, 2, listDims);
    }

    ncerr = 0;
    // These four tables, together with the point counts, describe the frames: when each was taken,
    // its file, its place in that file, and the path of each file. An entry without one of them is
    // given up.
    const int timeStampVar = companion("--TimeStamp", NC_DOUBLE, 1, &timeStepsDim);
    const int internalVar = companion("--InternalFrameNo", NC_SHORT, 1, &timeStepsDim);
    const int fileNoVar = companion("--FileNo", NC_INT, 1, &timeStepsDim);
    const int pathListVar = companion("--PathidList", NC_SHORT, 1, &timeStepsDim);
    if (timeStampVar == -1 || internalVar == -1 || fileNoVar == -1 || pathListVar == -1) {
        TXDefineToggle(0, ncid);
        return TX_FAIL(TXNetCDFWriteError, "Unable to Define Scheme Header");
    }
    // One row for each time step and one column for each variable. With a fill value of 0.0, a
    // cell that was not written reads as time zero. The fill value must be set here, while the
    // variable is still without data.
    const int updateDims[2] = {timeStepsDim, maxVariablesDim};
    const int updateVar = companion("--VarUpdateRecord", NC_DOUBLE, 2, updateDims);
    if (updateVar == -1) {
        TXDefineToggle(0, ncid);
        return TX_FAIL(TXNetCDFWriteError, "Unable to Define Scheme Header");
    }
    const double never = 0.0;
    TXWriteAttribute(ncid, updateVar, "_FillValue", NC_DOUBLE, 1, &never);
    const int xVar = companion("--NumXPoints", NC_INT, 1, &timeStepsDim);
    // The Y and Z counts exist just for schemes of two and three dimensions. The -1 kept otherwise
    // tells the checks and writes below that there is no such table, so a one-dimensional scheme
    // may pass null for both arrays.
    const int yVar = numDimensions > 1 ? companion("--NumYPoints", NC_INT, 1, &timeStepsDim) : -1;
    const int zVar = numDimensions > 2 ? companion("--NumZPoints", NC_INT, 1, &timeStepsDim) : -1;

    // The entry carries the scheme's own update time, so that the scheme
    // finds its entry unchanged until a frame or another process changes it.
    const double stamp = lastUpdate > 0.0 && std::isfinite(lastUpdate)
                             ? lastUpdate
                             : static_cast<double>(std::time(nullptr));
    if (TXWriteAttribute(ncid, entryVar, "LastUpdateTime", NC_DOUBLE, 1, &stamp) == -1) {
        TXDefineToggle(0, ncid);
        return TX_FAIL(TXNetCDFWriteError, "Cannot Update Meta File");
    }
    // Variable data can be written in data mode but not in define mode of a classic file, so all
    // definitions have to be complete by this point.
    TXDefineToggle(0, ncid);

    {
        // The buffer has one character more than maxNameLength because fstr counts the closing
        // zero in its length. With a fill of 0, everything after the marker's 34 characters is
        // zero, and the write below sends the whole buffer.
        std::string marker(static_cast<size_t>(maxNameLength) + 1, '\0');
        fstr(marker.data(), "---Variable List and Frame Info---", 0, maxNameLength + 1);
        const long start[1] = {0};
        const long count[1] = {maxNameLength + 1};
        TXWriteVariable(ncid, entryVar, start, count, marker.data());
    }

    // A scheme without frames is complete with its definitions. The frame arrays are not looked
    // at, so they may be null here.
    if (totalFrames < 1) {
        TXFileFlush(ncid);
        return entryVar;
    }
    const long start[1] = {0};
    const long frames[1] = {totalFrames};
    const long files[1] = {totalFiles};
    // An array is required just where its table will be written. One missing array makes this
    // false, and then none of the writes below runs; likewise the first write that fails stops
    // those after it.
    bool written = timeStamps != nullptr && fileNumbers != nullptr && internalFrames != nullptr &&
                   xPoints != nullptr && (yVar < 0 || yPoints != nullptr) &&
                   (zVar < 0 || zPoints != nullptr) && (totalFiles < 1 || pathIds != nullptr);
    written = written && TXWriteVariable(ncid, timeStampVar, start, frames, timeStamps) != -1;
    written = written && TXWriteVariable(ncid, fileNoVar, start, frames, fileNumbers) != -1;
    written = written && TXWriteVariable(ncid, internalVar, start, frames, internalFrames) != -1;
    written = written && TXWriteVariable(ncid, xVar, start, frames, xPoints) != -1;
    if (yVar >= 0)
        written = written && TXWriteVariable(ncid, yVar, start, frames, yPoints) != -1;
    if (zVar >= 0)
        written = written && TXWriteVariable(ncid, zVar, start, frames, zPoints) != -1;
    // Path ids are counted by file, not by frame: 100 frames in 4 files fill the first 4 places of
    // a table that is as long as the time steps dimension.
    if (totalFiles > 0)
        written = written && TXWriteVariable(ncid, pathListVar, start, files, pathIds) != -1;
    if (!written)
        return TX_FAIL(TXGeneralError, "Unable to Write Frame Data to Header");
    TXFileFlush(ncid);
    return entryVar;
}

// Fills in just what the record does not hold yet, so a second call keeps the values already read.
// The order matters: the entry name needs the type row, the entry id needs the entry name, and the
// attributes need the entry id. To have a record read anew, it must be empty first, as
// RebuildSchemeTable arranges.
int TXDataSet::InitializeSchemeInfo(int index) {
    if (index < 0)
        return TX_FAIL(TXInvalidIdOrIndex, "Scheme %d", index);
    TXQuietNetcdf quiet;
    // Slots below the index that did not exist are made as null pointers, which is why the other
    // methods test a record before they use it.
    while (static_cast<int>(schemeTable.size()) <= index)
        schemeTable.emplace_back();
    auto& slot = schemeTable[static_cast<size_t>(index)];
    if (slot == nullptr)
        slot = std::make_unique<TXSchemeInfo_c>();
    TXSchemeInfo_c& record = *slot;
    record.schemeNumber = index;
    const int ncid = headerID;

    // The system's words, then the file and what of it cannot be read.
    const auto incompatible = [this](const char* words, const std::string& what) {
        return UnableToOpen((std::string(words) + ": " + HeaderDamaged(what)).c_str());
    };
    const auto rowOf = [index](const char* table) {
        return "row " + std::to_string(index) + " of its variable " + table +
               " cannot be read as text";
    };
    if (record.schemeName.empty()) {
        std::string row;
        if (!txReadTextRow(ncid, schemeNamesVar, index, maxNameLength, row))
            return incompatible("header incompatible", rowOf("SchemeNames"));
        record.schemeName = txTrimTrailingBlanks(row);
    }

    // From version 5 on no type row is read, and this word fills the type's place if an older form
    // of the entry name is tried, as in "Scheme-2-NULL".
    std::string typeRow = "NULL";
    if (formatVersion < 5) {
        if (!txReadTextRow(ncid, schemeTypesVar, index, maxNameLength + 1, typeRow))
            return incompatible("header incompatible", rowOf("SchemeTypes"));
        typeRow = txTrimTrailingBlanks(typeRow);
    }

    if (record.entryName.empty()) {
        // Entry names of the current form first, then the older forms.
        for (const int version : {TXLibraryFormatVersion, 2, 1}) {
            // For scheme 4 of type "Grid" the older forms tried are "Scheme-4-Grid" and then
            // "Scheme 4:Grid". The first name that exists in the header is kept. If none does, the
            // last one stays in the record and the id lookup below ends the call.
            record.entryName = GetSchemePrefix(index, typeRow.c_str(), version);
            if (TXVariableID(ncid, record.entryName.c_str()) != -1)
                break;
            if (version == 1)
                TX_FAIL(TXNetCDFReadError, "Unable to Find %s in DataSet",
                        record.schemeName.c_str());
        }
    }
    if (record.entryID < 0) {
        record.entryID = TXVariableID(ncid, record.entryName.c_str());
        if (record.entryID == -1)
            return incompatible("header incompatible",
                                "its variable " +
                                    std::string(GetSchemePrefix(index, typeRow.c_str(), -1)) +
                                    ", the entry of scheme " + std::to_string(index) + " ('" +
                                    record.schemeName + "'), is missing");
    }

    if (record.typeText.empty()) {
        std::string type;
        // The entry's own attribute is preferred and the row of the type table is the fallback;
        // the header is refused when neither can be read.
        if (!txReadTextAttribute(ncid, record.entryID, "SchemeType", type) &&
            !txReadTextRow(ncid, schemeTypesVar, index, maxNameLength + 1, type))
            return incompatible("Header Incompatible",
                                txTextAttributeFault(ncid, record.entryID, "SchemeType",
                                                     record.entryName + ":SchemeType") +
                                    ", and " + rowOf("SchemeTypes"));
        record.typeText = txTrimTrailingBlanks(type);
    }
    if (record.typeBits == 0) {
        // Zero means that the type has not been worked out yet. A type text that yields no bits
        // therefore counts as gridded, which also keeps the field from staying zero.
        record.typeBits = TypeBitsOf(record.typeText.c_str());
        if (record.typeBits == 0)
            record.typeBits = TXGriddedBit;
    }

    if (record.fileName.empty()) {
        std::string file;
        if (txReadTextAttribute(ncid, record.entryID, "FileName", file)) {
            record.fileName = txTrimTrailingBlanks(file);
        } else {
            char formed[TX_FILE_NAME_SIZE] = "";
            // An entry without a file name gets the one its scheme would be given. The file number
            // -10 is neither a file nor the max/min mark of -2, so no file part is added: "Ocean"
            // with index 0 in version 6 gives "Ocean.1" as a long name and "Ocean01" as a short
            // one.
            FormatSchemeFileName(formed, fileNameFlags & 1, record.schemeName.c_str(), index, -10,
                                 record.typeText.c_str(), formatVersion);
            record.fileName = txTrimTrailingBlanks(formed);
        }
    }

    // Here -1 means not read yet. A missing attribute is stored as 0, so an ordinary scheme is not
    // asked about again.
    if (record.derivedFlag == -1) {
        int derived = 0;
        if (txReadIntAttribute(ncid, record.entryID, "DerivedFlag", derived))
            record.derivedFlag = derived;
        else
            record.derivedFlag = 0;
        if (record.derivedFlag != 0) {
            // The names of the parent are read just for derived schemes, and one that cannot be
            // read is left empty without failing the call.
            if (!txReadTextAttribute(ncid, record.entryID, "DerivedParentDataFileName",
                                     record.parentDataFileName))
                record.parentDataFileName.clear();
            if (!txReadTextAttribute(ncid, record.entryID, "DerivedParentDatasetName",
                                     record.parentDataSetName))
                record.parentDataSetName.clear();
        }
    }
    return 1;
}

// Compares whole names, upper and lower case being different, and returns the first match if a
// name occurs twice. The search is held within both the count and the table, as the two can differ
// in size.
int TXDataSet::GetSchemeID(const char* schemeName) {
    if (schemeName != nullptr) {
        for (int i = 0; i < schemeCount && i < static_cast<int>(schemeTable.size()); ++i) {
            const auto& record = schemeTable[static_cast<size_t>(i)];
            if (record != nullptr && record->schemeName == schemeName)
                return i;
        }
    }
    return TX_FAIL(TXGeneralError, "Scheme %s not found", schemeName != nullptr ? schemeName : "");
}

int TXDataSet::RemoveDeadSchemeInfo(int index) {
    if (index < 0 || index >= static_cast<int>(schemeTable.size()))
        return TX_FAIL(TXGeneralError, "Invalid Scheme %d : %s", index, txBadEntryText().c_str());
    // Out of the table before it goes, so that a scheme object it deletes
    // finds no record of itself.
    std::unique_ptr<TXSchemeInfo_c> record = std::move(schemeTable[static_cast<size_t>(index)]);
    // Later records move down by one, so an index above this one refers to a different scheme
    // afterwards.
    schemeTable.erase(schemeTable.begin() + index);
    if (record != nullptr && record->openScheme != nullptr) {
        TXScheme* scheme = record->openScheme;
        // A scheme that the record does not own outlives it, so its links to the data set and the
        // entry are cut here. Clearing openScheme leaves the departing record without a pointer to
        // it.
        if (!record->ownsScheme) {
            scheme->dataSet = nullptr;
            scheme->entryID = -1;
            record->openScheme = nullptr;
        } else {
            // The handles must be dropped while the scheme object still exists; it goes with the
            // record when this method returns.
            TXForgetSchemeHandles(scheme);
        }
    }
    return 1;
}

// For a scheme object that is going away by other means: the record stays in the table and forgets
// the object, and nothing is deleted here. Clearing both fields together keeps the record from
// claiming ownership of nothing.
int TXDataSet::MarkDeadScheme(int index, const char*) {
    TXSchemeInfo_c* record = txSchemeRecord(schemeTable, schemeCount, index);
    if (record == nullptr)
        return TX_FAIL(TXInvalidIdOrIndex, "Scheme %d", index);
    record->openScheme = nullptr;
    record->ownsScheme = false;
    return 1;
}

// Searches by pointer, so it works whatever index the scheme now has. The retired list is cleared
// of it too, because a retired scheme no longer has a record that points to it.
void TXDataSet::DetachScheme(TXScheme* scheme) {
    for (auto& record : schemeTable) {
        if (record != nullptr && record->openScheme == scheme) {
            record->openScheme = nullptr;
            record->ownsScheme = false;
        }
    }
    std::erase(retiredSchemes, scheme);
}

void TXDataSet::RetireScheme(TXScheme* scheme) {
    if (scheme == nullptr)
        return;
    // Without an entry id the scheme no longer refers to a header variable, whose id could belong
    // to something else by now. Its dataSet stays set, unlike that of a detached scheme.
    scheme->entryID = -1;
    // A scheme is listed at most once, so retiring it again adds no second pointer to the same
    // object.
    if (std::find(retiredSchemes.begin(), retiredSchemes.end(), scheme) == retiredSchemes.end())
        retiredSchemes.push_back(scheme);
}

// Each open scheme keeps its own copy of the header's file id. The copies are stale as soon as the
// header is reopened, so this has to follow a change of headerID.
void TXDataSet::LendHeaderToSchemes() {
    for (auto& record : schemeTable)
        if (record != nullptr && record->openScheme != nullptr)
            record->openScheme->headerFileID = headerID;
}

// Brings the tables in step with a header that other processes may have changed: paths first, then
// the space booked on them, then the schemes. Data sets that are floating, not open or not open
// for writing are left alone and count as success.
int TXDataSet::RefreshFromHeader() {
    if (headerID < 0 || writeFlag != 1 || IsFloating())
        return 1;
    TXQuietNetcdf quiet;
    const std::string nativePath = txNativePath(HeaderPath());
    // A header that nobody changed since this process released the lock is
    // current as it is open.  Otherwise reopening drops netCDF's cached copy
    // of the header, which another process has changed since, or which a
    // write that failed left unsure.
    if (TXHasFailedWrite(headerID) || headerSnapshot == nullptr ||
        !headerSnapshot->Matches(nativePath)) {
        // Reopening also renews the dimension and variable ids, so it has to come before the reads
        // below.
        if (ReopenHeader() != 1)
            return -1;
    }

    // Paths another process added, and the space every path has booked.
    short paths = pathCount;
    if (txReadShortAttribute(headerID, NC_GLOBAL, "NumberofPaths", paths) && paths > pathCount &&
        paths <= maxPaths + 1) {
        const int known = pathCount;
        // The larger count is set before ReadPaths is asked for the paths from the first unknown
        // one on. If that fails, the count falls back to the records the table really holds.
        pathCount = paths;
        if (ReadPaths(known) != 1)
            pathCount = static_cast<short>(pathTable.size());
    }
    if (formatVersion > 2) {
        for (int i = 0; i < static_cast<int>(pathTable.size()); ++i) {
            float value;
            // A value that cannot be read leaves the last known one in place.
            if (txReadFloatValue(headerID, pathSpaceUsedVar, i, value))
                pathTable[static_cast<size_t>(i)]->spaceUsed = value;
            if (txReadFloatValue(headerID, pathSpaceMaxVar, i, value))
                pathTable[static_cast<size_t>(i)]->maxSpace = value;
        }
    }

    // Schemes another process added or removed.
    // A count that no table of this header can hold is not taken.
    short schemes = schemeCount;
    if (!txReadShortAttribute(headerID, NC_GLOBAL, "NumberofSchemes", schemes) || schemes < 0 ||
        schemes > maxSchemes + 1)
        return 1;
    bool same = schemes == schemeCount;
    std::vector<std::string> rows;
    const int known = std::min(static_cast<int>(schemeCount), static_cast<int>(schemeTable.size()));
    if (same && known > 0)
        same = txReadTextRows(headerID, schemeNamesVar, known, maxNameLength, rows);
    for (int i = 0; same && i < known; ++i) {
        // A row holds at most maxNameLength characters, so the name in memory is cut to that
        // length before the comparison. Otherwise a longer name would look changed at each
        // refresh.
        const auto& record = schemeTable[static_cast<size_t>(i)];
        same = record != nullptr &&
               txTrimTrailingBlanks(rows[static_cast<size_t>(i)]) ==
                   record->schemeName.substr(0, static_cast<size_t>(maxNameLength));
    }
    if (same) {
        // Schemes whose entry is not written yet are left for a later look.
        for (int i = schemeCount; i < schemes; ++i) {
            if (formatVersion > 2 && TXVariableID(headerID, GetSchemePrefix(i, "", -1)) == -1)
                break;
            schemeCount = static_cast<short>(i + 1);
            if (InitializeSchemeInfo(i) != 1)
                return -1;
        }
        return 1;
    }
    // Once names and positions no longer agree, an index says nothing about which scheme it was,
    // so the table is rebuilt and open schemes are matched by name.
    return RebuildSchemeTable(schemes);
}

// Leaves headerID at its old value, which is no longer valid afterwards; the caller has to replace
// it, as ReopenHeader does.
void TXDataSet::LetHeaderGo() {
    // netCDF's copy of a header whose write failed is not written out as the handle goes.
    if (TXHasFailedWrite(headerID))
        TXDiscardFile(headerID);
    else
        TXCloseFile(headerID);
}

// Closes the header, opens it again and renews what was tied to the old handle: the file id held
// by open schemes and the ids of dimensions and variables. The scheme and path tables are not read
// again here; that is left to the caller.
int TXDataSet::ReopenHeader() {
    LetHeaderGo();
    headerID = TXOpenFile(txNativePath(HeaderPath()).c_str(), NC_WRITE | NC_SHARE);
    // Without a header the data set cannot go on, so it is invalidated, and the result of that is
    // what the caller gets.
    if (headerID == -1) {
        TX_FAIL(TXCannotOpenFile, "Unable to ReOpen %s", HeaderPath().c_str());
        return InvalidateDataSet();
    }
    LendHeaderToSchemes();

    // Ids are looked up by name again because the file on disk may have been redefined by another
    // process since it was last opened.
    timeStepsDim = TXDimensionID(headerID, "TimeSteps");
    maxNameLengthDim = TXDimensionID(headerID, "MaxNameLength");
    maxVariablesDim = TXDimensionID(headerID, "MaxVariables");
    maxVectorsDim = TXDimensionID(headerID, "MaxVectors");
    pathsVar = TXVariableID(headerID, "Paths");
    schemeNamesVar = TXVariableID(headerID, "SchemeNames");
    schemeTypesVar = TXVariableID(headerID, "SchemeTypes");
    if (formatVersion > 2) {
        pathSpaceUsedVar = TXVariableID(headerID, "PathSpaceUsed");
        pathSpaceMaxVar = TXVariableID(headerID, "PathSpaceMax");
    }
    return 1;
}

// Reopens just when a write to the header has failed, so that later work starts from what is in
// the file. Unlike RefreshFromHeader it does not compare the tables with the header.
int TXDataSet::RenewHeaderAfterFailedWrite() {
    if (headerID < 0 || writeFlag != 1 || IsFloating() || !TXHasFailedWrite(headerID))
        return 1;
    TXQuietNetcdf quiet;
    return ReopenHeader();
}

// Notes the state of the header file for the next RefreshFromHeader. It has to be taken after this
// process's own changes have reached the file, or they would look like those of another process
// and cause a needless reopening.
void TXDataSet::SnapshotHeader() {
    if (headerID < 0 || writeFlag != 1 || IsFloating())
        return;
    if (headerSnapshot == nullptr)
        headerSnapshot = std::make_unique<TXHeaderSnapshot>();
    headerSnapshot->Take(txNativePath(HeaderPath()));
}

int TXDataSet::RebuildSchemeTable(short schemes) {
    // Records are read anew from the header; open scheme objects follow their
    // scheme by name, and those whose scheme is gone are closed or detached.
    std::vector<std::unique_ptr<TXSchemeInfo_c>> old = std::move(schemeTable);
    // The table must be empty at this point, since InitializeSchemeInfo keeps fields that are
    // already filled and would otherwise hold on to the old names and ids.
    schemeTable.clear();
    schemeCount = schemes;
    int result = 1;
    for (int i = 0; i < schemeCount; ++i) {
        if (InitializeSchemeInfo(i) != 1) {
            result = -1;
            // Keeps the records read so far: a failure at index 3 of 5 leaves schemes 0 to 2. Open
            // schemes are still matched against these before -1 is returned, so none is left tied
            // to an old record.
            schemeCount = static_cast<short>(i);
            schemeTable.resize(static_cast<size_t>(i));
            break;
        }
    }
    for (auto& record : old) {
        if (record == nullptr || record->openScheme == nullptr)
            continue;
        // The old records go away when this method ends, so the open scheme and its ownership have
        // to be taken out of them first.
        const auto [scheme, owned] = txTakeOpenScheme(*record);
        TXSchemeInfo_c* match = nullptr;
        for (auto& candidate : schemeTable) {
            // Name and type must both agree. A record that already has an open scheme is passed
            // over, so two open schemes of the same name and type do not end up sharing one
            // record.
            if (candidate != nullptr && candidate->openScheme == nullptr &&
                candidate->schemeName == record->schemeName &&
                candidate->typeText == record->typeText) {
                match = candidate.get();
                break;
            }
        }
        if (match != nullptr) {
            match->openScheme = scheme;
            match->ownsScheme = owned;
            // The scheme has its own copies of its number, entry id, header id and entry name.
            // They are all renewed together, as its position may have changed, and before the
            // scheme looks up its other ids.
            scheme->schemeNumber = static_cast<short>(match->schemeNumber);
            scheme->entryID = match->entryID;
            scheme->headerFileID = headerID;
            std::snprintf(scheme->entryPrefix, sizeof scheme->entryPrefix, "%s",
                          match->entryName.c_str());
            // Its tables may have new ids as well.
            scheme->RefreshHeaderIDs();
        } else if (owned) {
            // An owned scheme without an entry goes to the retired list, as no record holds its
            // pointer any more. One that is not owned just loses its links to this data set.
            RetireScheme(scheme);
        } else {
            scheme->dataSet = nullptr;
            scheme->entryID = -1;
        }
    }
    return result;
}
