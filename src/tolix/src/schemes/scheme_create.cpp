// Creating a scheme: the scheme's entry in the header file, its variable ids,
// define mode, and the locations offered as scalars.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "tolix/data_set.h"
#include "tolix/deferred_writes.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/time_base.h"
#include "tolix/variable.h"

// Creates a scheme in memory and in the data set's header file, then prepares its base file for
// definitions. CreateScheme fills the names, frame tables and entry prefix, which NewCreateTolix
// hands to the data set to write the entry; the ids of the header's tables are then looked up by
// that prefix. Define comes later and needs a base file that can be opened and no frame written
// yet. The flag timeBaseToSet carries over from creation to the first Define, so that only a new
// scheme gets the default time base.
int TXScheme::CreateScheme(const char* schemeName, const char* file, int headerId, short number,
                           const char* dataClass, const char* source, const char* model,
                           TXDataSet* set, int dims) {
    if (set == nullptr)
        return InvalidateScheme();
    openedForWriting = 1;
    // The comparison is of addresses: CreateGenericScheme passes the member itself, and copying it
    // onto itself is avoided.
    if (schemeName != nullptr && schemeName != name)
        cstr(name, schemeName);
    // The file name comes from `file` in the scheme's name form.
    char formatted[TX_FILE_NAME_SIZE];
    // The name is built in a separate buffer because `file` may be fileName itself. If it cannot
    // be formatted, the given name is used as it stands, and a null one leaves fileName unchanged.
    if (FormatSchemeFileName(formatted, fileNameFlags & 1, file != nullptr ? file : "", -10, -10,
                             nullptr, schemeFormatVersion) == 1)
        std::snprintf(fileName, sizeof fileName, "%s", formatted);
    else if (file != nullptr)
        std::snprintf(fileName, sizeof fileName, "%s", file);
    dataSet = set;

    // Frame 0 of the tables is present before the header entry is written.
    if (frameInternalNumbers.empty())
        frameInternalNumbers.push_back(-1);
    frameInternalNumbers[0] = 0;
    if (timeStamps.empty())
        timeStamps.push_back(-1.0);
    if (frameFileNumbers.empty())
        frameFileNumbers.push_back(-1);

    headerFileID = headerId;
    schemeNumber = number;
    numberOfDimensions = static_cast<short>(dims);
    recordLock = 0;
    // The prefix has to be ready before the entry is created, since the entry and the names of its
    // tables are built from it.
    std::snprintf(entryPrefix, sizeof entryPrefix, "%s", set->GetSchemePrefix(number, type, -1));

    if (CreateTolixScheme(dataClass, source, model) == -1)
        return -1;
    if (set->InitializeSchemeInfo(number) != 1)
        return InvalidateScheme();
    schemeFormatVersion = 2307;
    InitializeVarList();
    // Tells the first Define to write the default time base.
    timeBaseToSet = 1;
    return 1;
}

int TXScheme::CreateTolixScheme(const char* dataClass, const char* source, const char* model) {
    return NewCreateTolix(dataClass, source, model);
}

// Every list must hold at least one element before its data() is passed on, because an empty
// vector offers nothing to read. Tables already seeded by CreateScheme keep their values; the
// point counts start at 1. Each failure after that goes through InvalidateScheme.
int TXScheme::NewCreateTolix(const char* dataClass, const char* source, const char* model) {
    lastUpdateTime = static_cast<double>(std::time(nullptr));
    if (filePaths.empty())
        filePaths.push_back(0);
    if (frameInternalNumbers.empty())
        frameInternalNumbers.push_back(0);
    if (frameFileNumbers.empty())
        frameFileNumbers.push_back(0);
    if (timeStamps.empty())
        timeStamps.push_back(-1.0);
    for (auto* list : {&frameXPoints, &frameYPoints, &frameZPoints})
        if (list->empty())
            list->push_back(1);

    const int id = dataSet->InitializeScheme(
        entryPrefix, name, fileName, type, dataClass, source, model, nullptr, numberOfDimensions,
        timeBaseOffset, nullptr, nullptr, 0.0, 0.0, 0.0, maxMinPath, totalFiles, totalFrames,
        lastFrameWritten, 0, 0, 0, 0, 0, 0, 0, 0, scalarFill, recordLock, lastUpdateTime,
        frameXPoints.data(), frameYPoints.data(), frameZPoints.data(), timeStamps.data(),
        frameFileNumbers.data(), frameInternalNumbers.data(), filePaths.data());
    if (id < 0)
        return InvalidateScheme();
    entryID = id;
    // The data set's own id replaces the one given to CreateScheme, and must be set before the
    // lookup, which searches in headerFileID.
    headerFileID = dataSet->GetTxkaID();

    LookUpHeaderTables();
    // The path table stands for the whole entry: if it cannot be found, the entry is taken as not
    // defined.
    if (headerTableIDs[0] < 0) {
        ErrorHandler("Unable to Define Scheme Header", "scheme0", __LINE__, TXNetCDFWriteError);
        return InvalidateScheme();
    }
    if (updateRecordID < 0) {
        ErrorHandler("Unable to Read Scheme Header", "scheme0", __LINE__, TXNetCDFWriteError);
        return InvalidateScheme();
    }
    return 1;
}

// Looks up each table by prefix and suffix; with the prefix "P" the file numbers are sought as
// "P--FileNo". Errors are silenced because a table may rightly be absent.
void TXScheme::LookUpHeaderTables() {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    const int header = headerFileID;
    auto lookUp = [&](const char* suffix) {
        char tableName[EntryPrefixSize + 32];
        std::snprintf(tableName, sizeof tableName, "%s%s", entryPrefix, suffix);
        return TXVariableID(header, tableName);
    };
    headerTableIDs[0] = lookUp("--PathidList");
    headerTableIDs[1] = lookUp("--TimeStamp");
    headerTableIDs[2] = lookUp("--FileNo");
    headerTableIDs[3] = lookUp("--InternalFrameNo");
    // Only header files of a version below 6 are searched for the two lists; otherwise their ids
    // are -1.
    const bool lists = dataSet != nullptr && dataSet->GetFileVersionNumber() < 6;
    headerTableIDs[4] = lists ? lookUp("--VectorList") : -1;
    headerTableIDs[5] = lists ? lookUp("--ScalarList") : -1;
    updateRecordID = lookUp("--VarUpdateRecord");
    headerPointIDs[0] = lookUp("--NumXPoints");
    // Axes beyond the scheme's dimensions are not searched: a scheme of two dimensions has ids for
    // X and Y, and -1 for Z.
    headerPointIDs[1] = numberOfDimensions >= 2 ? lookUp("--NumYPoints") : -1;
    headerPointIDs[2] = numberOfDimensions >= 3 ? lookUp("--NumZPoints") : -1;
}

// Variable ids belong to one open file, so they are all looked up again along with the header's
// current id.
void TXScheme::RefreshHeaderIDs() {
    if (dataSet == nullptr || dataSet->IsFloating() == 1)
        return;
    headerFileID = dataSet->GetTxkaID();
    LookUpHeaderTables();
}

// Drops all variable records and leaves three empty slots, so code that walks the list must test
// for null.
int TXScheme::InitializeVarList() {
    variables.clear();
    variables.resize(3);
    return 1;
}

int TXScheme::CreateGenericScheme(int headerId, int number, TXDataSet* set) {
    CreateScheme(name, fileName, headerId, static_cast<short>(number), nullptr, nullptr, nullptr,
                 set, numberOfDimensions);
    return 1;
}

int TXScheme::Define() {
    // A repeated call while definitions are open changes nothing, so pending definitions are not
    // lost. The state -11 is final: definitions cannot be opened again.
    if (defineState == 1)
        return 1;
    if (defineState == -11)
        return ErrorHandler("Defines Finished, no new definitions allowed (check call order)",
                            "scheme0", __LINE__, TXGeneralError);
    if (baseFileID < 0 && OpenFile(0) < 0)
        return -1;
    if (totalFrames > 0)
        return ErrorHandler("Definitions may not be changed after first frame", "scheme0", __LINE__,
                            TXGeneralError);
    // A new scheme's base file is still in netCDF define mode; one opened
    // again is not, and must be put back before anything is defined in it.
    if (openedForWriting != 1)
        return ErrorHandler("File was opened Read Only.", "scheme0", __LINE__, TXGeneralError);
    {
        // Null as the second argument lets the error code outlive the silence. It is needed in the
        // next test, where "already in define mode" counts as success.
        SuppressOptions_c quiet(&ncopts, nullptr);
        if (TXDefineToggle(1, baseFileID) == -1 && ncerr != NC_EINDEFINE)
            return ErrorHandler("Write Err", "scheme0", __LINE__, TXNetCDFWriteError);
    }
    // Clears the code that a tolerated NC_EINDEFINE may have left, so that a later report does not
    // pick it up.
    ncerr = 0;
    pendingDefinitions.reset(new (std::nothrow) TXSchemeDefinition_c(this));
    if (!pendingDefinitions)
        return ErrorHandler("Alloc Failed", "scheme0", __LINE__, TXGeneralError);
    defineState = 1;
    // A new scheme counts its times in seconds from time 0.  A scheme opened
    // again keeps the time base its writer gave it.
    if (timeBaseToSet == 1) {
        if (SetTimeBase(GetNCTimeU(0.0)) == -1)
            return -1;
        // Cleared only after the time base was set, which makes this a step done once.
        timeBaseToSet = 0;
    }
    writeFileID = baseFileID;
    return 1;
}

int TXScheme::GetNumPendingWrites() const {
    return pendingDefinitions ? pendingDefinitions->NumWrites() : 0;
}

// Bit 0 of VarListFlags says whether the locations are offered as scalars; the other bits are
// kept. Stored flags of 6 become 7 when switched on, and 7 becomes 6 when switched off. A file
// opened for reading is not written, but its scalarList in memory is still extended.
int TXScheme::AddLocationstoScalarList(int on) {
    int32_t flags = 0;
    bool read = false;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        nc_type valueType = 0;
        int length = 0;
        // The length is checked first because flags has room for a single number.
        read = TXAttributeInq(baseFileID, NC_GLOBAL, "VarListFlags", &valueType, &length) != -1 &&
               length == 1 && TXGetAttribute(baseFileID, NC_GLOBAL, "VarListFlags", &flags) != -1;
        if (!read && openedForWriting == 1) {
            const int32_t zero = 0;
            // Define mode is entered and left only if definitions are not open, so a Define in
            // progress is not ended here.
            const bool defining = defineState == 1;
            if ((!defining && TXDefineToggle(1, baseFileID) == -1) ||
                TXWriteAttribute(baseFileID, NC_GLOBAL, "VarListFlags", NC_INT, 1, &zero) == -1 ||
                (!defining && TXDefineToggle(0, baseFileID) == -1)) {
                // The code is copied and passed explicitly, since the guard of this block restores
                // ncerr when it ends.
                const int code = ncerr;
                err.AddErr("Write Failed", "scheme0", __LINE__, TXNetCDFWriteError, code);
                return -1;
            }
        }
        if (!read)
            flags = 0;
    }
    if (on != 0)
        flags |= 1;
    else
        flags &= ~1;
    if (openedForWriting == 1) {
        const bool defining = defineState == 1;
        if ((!defining && TXDefineToggle(1, baseFileID) == -1) ||
            TXWriteAttribute(baseFileID, NC_GLOBAL, "VarListFlags", NC_INT, 1, &flags) == -1 ||
            (!defining && TXDefineToggle(0, baseFileID) == -1))
            return ErrorHandler("Write Failed", "scheme0", __LINE__, TXNetCDFWriteError);
    }
    if ((flags & 1) == 0)
        return 1;
    for (int id : {xLocID, yLocID, zLocID}) {
        // Locations not defined yet are skipped, as are those already listed, so a second call
        // adds no duplicates.
        if (id < 0 || GetScalarIDfromTXVarID(id) >= 0)
            continue;
        scalarList.push_back(id);
    }
    return 1;
}

// A derived scheme needs no locations of its own; any other must have all three.
int TXScheme::CheckBasicDefinitions() {
    if (derivedFlag == 1 || (xLocID >= 0 && yLocID >= 0 && zLocID >= 0))
        return 1;
    return ErrorHandler("Locations not configured for dataset", "scheme0", __LINE__,
                        TXGeneralError);
}

void TXScheme::SyncLongFileNameFlag() {
    // Only bit 0, the long-name form, is taken from the data set: flags of 6 become 7 if it uses
    // long names.
    if (dataSet != nullptr)
        fileNameFlags = (fileNameFlags & ~1) | (dataSet->IsLongFileName() & 1);
}

// Uses the same name form and format version as the scheme itself, with n as the file number.
int TXScheme::FormatDataFileName(char* out, int n) {
    return FormatSchemeFileName(out, fileNameFlags & 1, fileName, -10, n, nullptr,
                                schemeFormatVersion);
}

int TXScheme::WriteModeError(const char* file, int32_t line) {
    return ErrorHandler("Scheme Opened for Read Only", file, line, TXGeneralError);
}

int TXScheme::UnableToRead(int origin) {
    return ErrorHandler("Unable to Read Tolix File", origin, TXNetCDFReadError);
}
