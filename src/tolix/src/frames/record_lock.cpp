// The record lock with which a writing model holds readers back while it
// commits frames, and the substances: named categories of points.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "tolix/data_set.h"
#include "tolix/deferred_writes.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"
#include "tolix/virtual_variables.h"
#include "variables/attribute_values.h"

namespace {

// Writes the lock value on the entry, entering define mode when needed.
bool writeLock(int header, int entry, short value) {
    // The first attempt is expected to fail at times: netCDF cannot add a new attribute outside
    // define mode. That failure is kept quiet, since the second attempt below decides the result.
    SuppressOptions_c quiet(&ncopts, &ncerr);
    // Overwriting an existing attribute of the same size is allowed in data mode, so once
    // RecordLock exists the costlier switch to define mode is skipped.
    if (TXWriteAttribute(header, entry, "RecordLock", NC_SHORT, 1, &value) != -1)
        return true;
    if (TXDefineToggle(1, header) == -1)
        return false;
    // The outcome is kept rather than returned at once, because define mode has to be left even
    // when the write fails. For the same reason the toggle stands before the test of written in
    // the return below.
    const bool written = TXWriteAttribute(header, entry, "RecordLock", NC_SHORT, 1, &value) != -1;
    return TXDefineToggle(0, header) != -1 && written;
}

} // namespace

// Adds n to the count stored in the header, which is read again first so that the sum starts from
// the file and not from an older member value. With 1 stored, n = 1 gives 2 and n = -1 gives 0.
int TXScheme::SetRecLock(short n) {
    txatt::readNumber(headerFileID, entryID, "RecordLock", recordLock);
    recordLock = static_cast<short>(recordLock + n);
    if (!writeLock(headerFileID, entryID, recordLock))
        return ErrorHandler("Unable to Set Record Lock", "scheme1", __LINE__, TXNetCDFWriteError);
    // The lock holds other processes back only once they can read it, so the header is flushed at
    // once.
    TXFileFlush(headerFileID);
    return 1;
}

// Releases one level of the lock. A count of zero or less is left as it is and reported as
// success, so a surplus release writes nothing and cannot push the count below zero.
int TXScheme::DecrementRecLock() {
    txatt::readNumber(headerFileID, entryID, "RecordLock", recordLock);
    if (recordLock <= 0)
        return 1;
    recordLock = static_cast<short>(recordLock - 1);
    if (!writeLock(headerFileID, entryID, recordLock))
        return ErrorHandler("Unable to Decrement Record Lock", "scheme1", __LINE__,
                            TXNetCDFWriteError);
    return 1;
}

// Returns 0 when reading may go on and 5 while a writer holds the lock. Data sets of file version
// 4 or lower, and schemes with no data set, count as unlocked whatever the attribute says.
int TXScheme::CheckRecLock() {
    const double now = static_cast<double>(std::time(nullptr));
    // Cleared first, so that a count kept from an earlier call cannot pass for the stored one when
    // the read yields nothing.
    recordLock = 0;
    txatt::readNumber(headerFileID, entryID, "RecordLock", recordLock);
    if (dataSet == nullptr || dataSet->GetFileVersionNumber() <= 4)
        return 0;
    if (recordLock <= 0)
        return 0;
    double stamp = 0.0;
    if (!txatt::readDouble(headerFileID, entryID, "LastUpdateTime", stamp)) {
        // The age of the lock is not known: it is honoured.
        ErrorHandler("Unable To Read LastUpdateTime", "scheme1", __LINE__, TXNetCDFReadError);
        return 5;
    }
    // A lock is honoured for 300 seconds after the last update. With a stamp of 1000 it still
    // holds at 1300 and has lapsed at 1301; a stamp later than the present time gives a negative
    // age and holds too.
    if (now - stamp <= 300.0)
        return 5;
    // A lapsed lock is dropped in memory in every case, but in the file only when the data set is
    // open for writing. The result of that write is not needed: reading may go on either way.
    recordLock = 0;
    if (dataSet->GetWriteFlag() == 1)
        writeLock(headerFileID, entryID, 0);
    return 0;
}

int TXScheme::ConfigureSubstances(int timeFlag) {
    if (substanceVarID >= 0)
        return ErrorHandler("Substances already defined", "scheme1", __LINE__,
                            TXDefinitionAfterFirstFrame);
    const int id =
        DefineVariable("SubstanceID", nullptr, NC_SHORT, 1, timeFlag, 1, TXVarPointIdentifier);
    if (id < 0)
        return -1;
    // Stored only after the definition succeeded, so that a failed call leaves the scheme
    // unconfigured and can be repeated.
    substanceVarID = id;
    return 1;
}

// Makes a substance a variable of its own, marked with TXVarSubstanceList, whose single value is
// the substance's index. ConfigureSubstances has to come first.
int TXScheme::DefineSubstance(const char* substanceName, const char* longName, const char* comment,
                              short* index) {
    if (Define() == -1)
        return -1;
    if (substanceVarID < 0) {
        if (index != nullptr)
            *index = -1;
        return ErrorHandler("Substance must be configured before defined", "scheme1", __LINE__,
                            TXNotConfigured);
    }
    // Counted before the new variable is added, so the first substance gets index 0 and the third
    // gets 2.
    const short next = static_cast<short>(GetNumSubstances());
    const int id = DefineVariable(substanceName, longName, NC_SHORT, 1, 0, 0, TXVarSubstanceList);
    if (id < 0)
        return -1;
    // A classic netCDF file takes no variable data while in define mode, so the index value is
    // queued with the pending definitions instead of being written here.
    if (pendingDefinitions == nullptr ||
        pendingDefinitions->AddWriteVar(baseFileID, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, &next,
                                        sizeof next) == -1)
        return ErrorHandler("Alloc Failed", "scheme1", __LINE__, TXGeneralError);
    if (comment != nullptr && substanceName != nullptr)
        SetComment(substanceName, comment);
    if (index != nullptr)
        *index = next;
    return 1;
}

// The number is counted from the variable flags on each call, so there is no separate counter to
// keep in step. Empty slots in the list are passed over.
int TXScheme::GetNumSubstances() {
    int n = 0;
    for (auto& record : variables)
        if (record && (record->GetVarFlags() & TXVarSubstanceList) != 0)
            ++n;
    return n;
}

int TXScheme::GetSubstanceConfig(int* flags) {
    if (substanceVarID < 0)
        return ErrorHandler("No Substances Defined", "scheme1", __LINE__, TXNotDefined);
    TXVar_c* record = GetVarRec(substanceVarID);
    if (record == nullptr)
        return -1;
    if (flags != nullptr)
        *flags = record->IsTimeVar();
    return 1;
}

// The index counts substances alone, in the order of the variable list: with T, A, P, B, where A
// and B are substances, index 1 finds B. This matches the index given by DefineSubstance as long
// as that order is kept. The name buffer must hold the whole name and its terminator.
short TXScheme::SubstanceInq(short index, char* substanceName, char* units, char* comment) {
    short seen = 0;
    for (auto& record : variables) {
        if (!record || (record->GetVarFlags() & TXVarSubstanceList) == 0)
            continue;
        // The counter moves on for each substance met, whether or not it is the one wanted.
        if (seen++ != index)
            continue;
        if (substanceName != nullptr)
            std::strcpy(substanceName, record->GetVarName());
        return SubstanceInq(record->GetVarName(), units, comment);
    }
    std::snprintf(messageText, sizeof messageText, "Invalid SubstanceIndex # %d", index);
    return static_cast<short>(ErrorHandler(messageText, "scheme1", __LINE__, TXGeneralError));
}

short TXScheme::SubstanceInq(const char* substanceName, char* units, char* comment) {
    return static_cast<short>(TXGetVarToc(substanceName, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, units, comment, nullptr, nullptr));
}

int TXScheme::GetSubstance(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                           int32_t toZ, short* ids) {
    if (substanceVarID < 0)
        return ErrorHandler("No Substances in Scheme", "scheme1", __LINE__, TXNotDefined);
    return GetVar(substanceVarID, fromX, toX, fromY, toY, fromZ, toZ, 0, 0, ids);
}

int TXScheme::WriteSubstance(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                             int32_t toZ, const short* ids) {
    if (substanceVarID < 0)
        return ErrorHandler("No Substances in Scheme", "scheme1", __LINE__, TXNotDefined);
    return WriteVarArray(substanceVarID, fromX, toX, fromY, toY, fromZ, toZ, 0, 0, ids);
}

// Offers the substance ids as a scalar named SubstanceField, a virtual variable built on the
// record of the id variable. Having no substances is not an error.
int TXScheme::AddSubstancesToScalarList() {
    if (substanceVarID < 0)
        return 1;
    TXVar_c* source = GetVarRec(substanceVarID);
    if (source == nullptr)
        return -1;
    std::unique_ptr<TXVirtualScalar_c> field(new (std::nothrow) TXVirtualScalar_c());
    if (!field)
        return -1;
    // The copy comes first because it supplies the starting values that the setters below then
    // replace or extend.
    field->CopyVar(source);
    field->SetVarName("SubstanceField");
    field->SetVarFlags(field->GetVarFlags() | TXVarScalar);
    field->SetTypes(NC_FLOAT, NC_SHORT);
    field->ConfigurePacking(NC_SHORT, 0.0f, 1.0f);
    // The record is appended to the list, so its id is the number of variables before it.
    const int id = GetNumVars();
    field->SetVarID(id);
    try {
        variables.push_back(std::move(field));
        scalarList.push_back(id);
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Unable to setup VarList : Unable to allocate space for ssInfArray",
                            "scheme1", __LINE__, TXGeneralError);
    }
    return 1;
}
