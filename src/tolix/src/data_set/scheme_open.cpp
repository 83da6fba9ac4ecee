// Opening a data set's schemes, and renaming a scheme or its file name in the
// scheme table and header.
#include <netcdf.h>

#include <cstring>
#include <string>

#include "data_set/header_io.h"
#include "data_set/scheme_records.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"

// Finds the first scheme with exactly this name, case included. A null name is searched for as the
// empty one. A miss gives -1 without reporting an error, which is left to the callers because each
// words its own message.
int TXDataSet::FindSchemeByName(const char* schemeName) {
    const char* wanted = schemeName != nullptr ? schemeName : "";
    for (int i = 0; i < schemeCount && i < static_cast<int>(schemeTable.size()); ++i) {
        const auto& record = schemeTable[static_cast<size_t>(i)];
        if (record != nullptr && record->schemeName == wanted)
            return i;
    }
    return -1;
}

// Opens a scheme into an object that the caller supplies, and returns what the object's own Open
// returns. An object that the data set made earlier for this scheme is retired first, unless it is
// the very one passed in.
int TXDataSet::OpenScheme(int schemeNumber, TXScheme* scheme, int mode) {
    TXSchemeInfo_c* record = GetSchemeInfo(schemeNumber);
    if (record == nullptr)
        return -1;
    if (scheme == nullptr)
        return TX_FAIL(TXNullPointer, "Passed NULL pointer for requested value");
    // The caller's object is recorded but stays the caller's: the data set
    // never deletes it.  An object recorded before is not deleted either.
    if (record->openScheme != nullptr && record->openScheme != scheme && record->ownsScheme)
        RetireScheme(txTakeOpenScheme(*record).scheme);
    record->openScheme = scheme;
    // This flag is what keeps a later OpenScheme with another object from retiring this one.
    record->ownsScheme = false;
    // A mode of -1 stands for the data set's own write flag.
    if (mode == -1)
        mode = writeFlag;
    return scheme->Open(record->schemeName.data(), headerID, schemeNumber, directory, mode, this);
}

int TXDataSet::OpenScheme(const char* schemeName, TXScheme* scheme, int mode) {
    // Null arguments return -1 without an error report, while an unknown name is reported.
    if (schemeName == nullptr || scheme == nullptr)
        return -1;
    const int number = FindSchemeByName(schemeName);
    if (number < 0)
        return TX_FAIL(TXNameNotMatched, "%s is not a SchemeName", schemeName);
    return OpenScheme(number, scheme, mode);
}

// Opens a scheme into an object made by the data set, which then owns it. The type bits choose the
// maker, the object is recorded, and its Open does the reading. Null means that no usable scheme
// resulted.
TXScheme* TXDataSet::OpenScheme(int schemeNumber, int mode) {
    if (mode == -1)
        mode = writeFlag;
    TXSchemeInfo_c* record = txSchemeRecord(schemeTable, schemeCount, schemeNumber);
    if (record == nullptr) {
        TX_FAIL(TXInvalidIdOrIndex, "SchemeNumber %d", schemeNumber);
        return nullptr;
    }
    // An object already recorded is returned as it is, even if a caller supplied it, and the
    // requested mode has no effect on it.
    if (record->openScheme != nullptr)
        return record->openScheme;

    // The order decides when a record carries several type bits: the first match wins, so one
    // marked both gridded and particle opens as gridded.
    static const int order[] = {TXDiscreteBit, TXGriddedBit, TXParticleBit, TXMeshBit, TXTINBit};
    int bit = 0;
    for (const int candidate : order) {
        if ((record->typeBits & candidate) != 0) {
            bit = candidate;
            break;
        }
    }
    // A record with no known bit and a kind with no registered maker both end in the same error
    // below.
    const TXSchemeMaker maker = bit != 0 ? TXGetSchemeMaker(bit) : nullptr;
    if (maker == nullptr) {
        TX_FAIL(TXConstructorFailed, "Unknown Scheme Type: %s (see Tolix Prog Guide)",
                record->typeText.c_str());
        return nullptr;
    }
    // The makers get the smallest size in each direction. The library's own gridded maker answers
    // 1 by 1 by 1 with a TXGrid2.
    TXScheme* scheme = maker(1, 1, 1);
    if (scheme == nullptr) {
        TX_FAIL(TXGeneralError, "A call to allocate memory has failed");
        return nullptr;
    }
    // The object is recorded as owned before it is opened, so the record already names it while
    // Open runs.
    record->openScheme = scheme;
    record->ownsScheme = true;
    scheme->Open(record->schemeName.data(), headerID, schemeNumber, directory, mode, this);
    // The result of Open is not looked at; txKeepIfValid decides what the caller gets. Use its
    // answer and not the local pointer from here on.
    return txKeepIfValid(*record, scheme);
}

TXScheme* TXDataSet::OpenScheme(const char* schemeName, int mode) {
    if (schemeName == nullptr)
        return nullptr;
    const int number = FindSchemeByName(schemeName);
    if (number < 0) {
        TX_FAIL(TXNameNotMatched, "%s is not a SchemeName", schemeName);
        return nullptr;
    }
    return OpenScheme(number, mode);
}

// The four openers by kind differ only in the word used in their error message. Each passes -1 as
// the mode, so the data set's write flag applies, and a null name is looked up as an empty one.
TXScheme* TXDataSet::OpenDiscrete(const char* schemeName) {
    const int number = FindSchemeByName(schemeName);
    if (number < 0) {
        TX_FAIL(TXNameNotMatched, "Discrete %s", schemeName != nullptr ? schemeName : "");
        return nullptr;
    }
    return OpenScheme(number, -1); // the kind is not checked
}

TXScheme* TXDataSet::OpenGrid(const char* schemeName) {
    const int number = FindSchemeByName(schemeName);
    if (number < 0) {
        TX_FAIL(TXNameNotMatched, "Grid %s", schemeName != nullptr ? schemeName : "");
        return nullptr;
    }
    return OpenScheme(number, -1); // the kind is not checked
}

TXScheme* TXDataSet::OpenMesh(const char* schemeName) {
    const int number = FindSchemeByName(schemeName);
    if (number < 0) {
        TX_FAIL(TXNameNotMatched, "Mesh %s", schemeName != nullptr ? schemeName : "");
        return nullptr;
    }
    return OpenScheme(number, -1); // the kind is not checked
}

TXScheme* TXDataSet::OpenParticle(const char* schemeName) {
    const int number = FindSchemeByName(schemeName);
    if (number < 0) {
        TX_FAIL(TXNameNotMatched, "Particle %s", schemeName != nullptr ? schemeName : "");
        return nullptr;
    }
    return OpenScheme(number, -1); // the kind is not checked
}

// Renames a scheme in the table and in its header row. The lock is taken before the record is
// looked up and held until the return, so that between the test for duplicates and the write no
// other process that uses the lock can claim the name.
int TXDataSet::ChangeSchemeName(short schemeNumber, const char* newName) {
    if (IsFloating())
        return TX_FAIL(TXGeneralError, "Not Available for Floating Schemes");
    if (newName == nullptr)
        return TX_FAIL(TXGeneralError, "Invalid NULL parameter");
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    TXSchemeInfo_c* record = txSchemeRecord(schemeTable, schemeCount, schemeNumber);
    if (record == nullptr)
        return TX_FAIL(TXInvalidIdOrIndex, "SchemNum %d", schemeNumber);
    // An unchanged name succeeds at once, without a write or a flush.
    if (record->schemeName == newName)
        return 1;
    // Names that agree in the characters the header row keeps are one name
    // once the file is read again.
    const size_t kept = static_cast<size_t>(maxNameLength > 0 ? maxNameLength : 0);
    // With a maxNameLength of 8, "Velocity1" and "Velocity2" are both cut to "Velocity", so the
    // second is refused although the full names differ.
    const std::string wanted = std::string(newName).substr(0, kept);
    for (int i = 0; i < schemeCount && i < static_cast<int>(schemeTable.size()); ++i) {
        const auto& other = schemeTable[static_cast<size_t>(i)];
        // The scheme itself is left out of the comparison, so it may take a name that shares its
        // own first characters.
        if (i != schemeNumber && other != nullptr &&
            (other->schemeName == newName || other->schemeName.substr(0, kept) == wanted))
            return TX_FAIL(TXSchemeExists, "SchemeName %s", newName);
    }
    // The table keeps the whole name, even where it is longer than the part the header row holds.
    record->schemeName = newName;
    if (txWriteTextRow(headerID, schemeNamesVar, schemeNumber, maxNameLength + 1, newName) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Unable to ChangeSchemeName");
    TXFileFlush(headerID);
    return 1;
}

// The number is found before the lock is taken; the overload called here tests its range again
// under the lock.
int TXDataSet::ChangeSchemeName(const char* oldName, const char* newName) {
    const int number = FindSchemeByName(oldName);
    if (number < 0)
        return TX_FAIL(TXNameNotMatched, "Scheme %s", oldName != nullptr ? oldName : "");
    return ChangeSchemeName(static_cast<short>(number), newName);
}

// Tests whether a file name is free among the schemes and, when record is 1, enters it in the
// table. Neither the lock nor the header is involved, so the change stays in memory, and floating
// data sets may use it too.
int TXDataSet::ChangeSchemeFileName(short schemeNumber, const char* newFileName, int record) {
    if (newFileName == nullptr)
        return TX_FAIL(TXGeneralError, "Invalid NULL parameter");
    if (schemeNumber < 0 || schemeNumber >= schemeCount)
        return TX_FAIL(TXInvalidIdOrIndex, "SchemNum %d", schemeNumber);
    if (schemeNumber >= static_cast<int>(schemeTable.size()) ||
        schemeTable[static_cast<size_t>(schemeNumber)] == nullptr)
        return TX_FAIL(TXGeneralError, "Scheme has not been opened");
    TXSchemeInfo_c& entry = *schemeTable[static_cast<size_t>(schemeNumber)];
    if (entry.fileName == newFileName)
        return 1;
    // Names are compared exactly, so two that differ only in case count as different files here.
    for (int i = 0; i < schemeCount && i < static_cast<int>(schemeTable.size()); ++i) {
        const auto& other = schemeTable[static_cast<size_t>(i)];
        if (i != schemeNumber && other != nullptr && other->fileName == newFileName)
            return TX_FAIL(TXSchemeExists, "SchemeFileName %s", newFileName);
    }
    // For any other value of record the call is only a test: 1 means that no other scheme in the
    // table uses the name, and nothing is changed.
    if (record != 1)
        return 1;
    entry.fileName = newFileName;
    return 1;
}
