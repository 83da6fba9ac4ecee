// Removing a scheme: a classic netCDF file cannot drop a variable, so the
// header is rebuilt without the scheme's variables, the schemes behind it
// renumbered, and the rebuilt file swapped in with one atomic rename.
#include <fcntl.h>
#include <netcdf.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "data_set/header_io.h"
#include "data_set/native_path.h"
#include "data_set/scheme_records.h"
#include "errors/checked_count.h"
#include "errors/checked_index.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/handle_tables.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"

namespace {

// The scheme number in a header variable's name, and where its digits lie:
// "Scheme-%d" followed by the end or '-' (format versions 2 and above), or
// "Scheme %d:" (version 1 and below).  -1 for any other name.
int entryNumber(const std::string& name, int version, size_t& digitsAt, size_t& digitsLength) {
    // Both prefixes are seven characters long, so the digits start at index 7 whichever one
    // applies.
    const char* prefix = version <= 1 ? "Scheme " : "Scheme-";
    if (name.rfind(prefix, 0) != 0)
        return -1;
    size_t end = 7;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
        ++end;
    // At least one digit is needed, and five at most: the largest number, 99999, keeps std::stoi
    // well within an int.
    if (end == 7 || end - 7 > 5)
        return -1;
    // With version 1, "Scheme 12:Wind" gives 12 and "Scheme 12" gives -1; with version 2,
    // "Scheme-12" and "Scheme-12-Wind" both give 12, while "Scheme-12a" gives -1.
    if (version <= 1) {
        if (end >= name.size() || name[end] != ':')
            return -1;
    } else if (end < name.size() && name[end] != '-') {
        return -1;
    }
    // The two outputs are set only for a name that matches; after -1 they still hold what the
    // caller put there.
    digitsAt = 7;
    digitsLength = end - 7;
    return std::stoi(name.substr(7, digitsLength));
}

// Swaps the `length` digits at `at` for another number and keeps the rest: "Scheme-10-Wind" with
// at 7, length 2 and number 9 becomes "Scheme-9-Wind".
std::string withNumber(const std::string& name, size_t at, size_t length, int number) {
    return name.substr(0, at) + std::to_string(number) + name.substr(at + length);
}

} // namespace

// Gives `out` the name with its scheme number lowered by one and returns 1. Number 0, a number of
// maxSchemes or more, or a name without a scheme number returns -1, with the unchanged name in
// `out`. A null oldName counts as empty.
int TXDataSet::DecrementName(const char* oldName, char* out) {
    // Working from a copy lets `out` be the same buffer as `oldName`.
    const std::string source = oldName != nullptr ? oldName : "";
    if (out == nullptr)
        return -1;
    std::memmove(out, source.c_str(), source.size() + 1);
    size_t at = 0, length = 0;
    const int number = entryNumber(source, formatVersion, at, length);
    if (number <= 0 || number >= maxSchemes)
        return -1;
    const std::string renamed = withNumber(source, at, length, number - 1);
    std::memcpy(out, renamed.c_str(), renamed.size() + 1); // never longer
    return 1;
}

int TXDataSet::RemoveScheme(const char* schemeName) {
    const int number = FindSchemeByName(schemeName);
    if (number < 0)
        return TX_FAIL(TXNameNotMatched, "Scheme %s", schemeName != nullptr ? schemeName : "");
    return RemoveScheme(number);
}

// Writes a copy of the open header to newPath: first the definitions, then the values, then fresh
// scheme rows. The old header is only read, and headerID and the scheme table stay as they are, so
// the caller can still give up after a failure. On success the new file is complete and closed.
int TXDataSet::RebuildHeaderWithout(int removed, const std::string& newPath) {
    TXQuietNetcdf quiet;
    const int source = headerID;
    const int target = TXCreateFile(txNativePath(newPath).c_str(), NC_CLOBBER);
    if (target == -1)
        return TX_FAIL(TXCannotOpenFile, "Unable to Build New DataSet");
    // Closes and deletes the half-built file before reporting, so that a failed rebuild does not
    // leave it behind.
    const auto abandon = [&](TXErrorCode code, const char* message) {
        TXCloseFile(target);
        ::unlink(txNativePath(newPath).c_str());
        return TX_FAIL(code, "%s", message);
    };

    int ndims = 0, nvars = 0, ngatts = 0, recdim = -1;
    if (TXFileInq(source, &ndims, &nvars, &ngatts, &recdim) == -1)
        return abandon(TXNetCDFReadError, "Unable to Read TOC");

    // Dimensions are defined in the order of the source, so each keeps its id and the variables
    // below can reuse their dimIds unchanged. The lengths, including the current one of the record
    // dimension, size the value copies later.
    std::vector<long> lengths(static_cast<size_t>(ndims));
    for (int d = 0; d < ndims; ++d) {
        char dimName[TXNameSize];
        // The header's own record dimension stays the unlimited one, wherever
        // it stands among the dimensions.
        if (TXDimensionInq(source, d, dimName, &lengths[static_cast<size_t>(d)]) == -1 ||
            TXDimensionDefine(target, dimName,
                              d == recdim ? NC_UNLIMITED : lengths[static_cast<size_t>(d)]) == -1)
            return abandon(TXNetCDFWriteError, "Unable to Build New DataSet");
    }

    // A variable's id in the old header and in the new one. They differ behind a dropped variable:
    // if variable 5 is left out, source variable 6 becomes target variable 5.
    struct Copied {
        int from;
        int to;
        nc_type type;
        std::vector<int> dims;
    };
    std::vector<Copied> copied;
    for (int v = 0; v < nvars; ++v) {
        char varName[TXNameSize];
        nc_type type;
        int varDims = 0, natts = 0;
        int dimIds[NC_MAX_VAR_DIMS];
        if (TXVariableInq(source, v, varName, &type, &varDims, dimIds, &natts) == -1)
            return abandon(TXNetCDFReadError, "Unable to Build New DataSet");
        std::string newName = varName;
        size_t at = 0, length = 0;
        // Names that belong to no scheme give -1, which neither equals nor exceeds `removed`, so
        // those variables are copied under their own names. With `removed` 2, "Scheme-1" stays,
        // "Scheme-2" is dropped and "Scheme-3" becomes "Scheme-2".
        const int number = entryNumber(newName, formatVersion, at, length);
        if (number == removed)
            continue;
        if (number > removed)
            newName = withNumber(newName, at, length, number - 1);
        const int to = TXVariableDefine(target, newName.c_str(), type, varDims, dimIds);
        if (to == -1)
            return abandon(TXNetCDFWriteError, "Unable to Build New DataSet");
        for (int a = 0; a < natts; ++a) {
            char attName[TXNameSize];
            if (TXAttributeName(source, v, a, attName) == -1 ||
                TXAttributeCopy(source, v, attName, target, to) == -1)
                return abandon(TXNetCDFWriteError, "Unable to Build New DataSet");
        }
        copied.push_back({v, to, type, std::vector<int>(dimIds, dimIds + varDims)});
    }
    for (int a = 0; a < ngatts; ++a) {
        char attName[TXNameSize];
        if (TXAttributeName(source, NC_GLOBAL, a, attName) == -1 ||
            TXAttributeCopy(source, NC_GLOBAL, attName, target, NC_GLOBAL) == -1)
            return abandon(TXNetCDFWriteError, "Unable to Build New DataSet");
    }
    // Must follow the attribute loop, which copies the old count along with the other global
    // attributes.
    const short remaining = static_cast<short>(schemeCount - 1);
    if (TXWriteAttribute(target, NC_GLOBAL, "NumberofSchemes", NC_SHORT, 1, &remaining) == -1)
        return abandon(TXNetCDFWriteError, "Write Failure");
    // Definitions end here, since a classic netCDF file takes variable values only outside define
    // mode.
    if (TXDefineToggle(0, target) == -1)
        return abandon(TXNetCDFWriteError, "Unable to Build New DataSet");

    for (const Copied& variable : copied) {
        std::vector<long> start(variable.dims.size(), 0), count(variable.dims.size());
        // The values and their bytes, counted without overflow: a buffer
        // that wrapped to a small one would be overrun by the read.
        std::optional<int64_t> values = 1;
        // A variable without dimensions skips this loop and keeps the product 1, its single value.
        // Once a product overflows, `values` stays empty.
        for (size_t i = 0; i < variable.dims.size(); ++i) {
            count[i] = lengths[static_cast<size_t>(variable.dims[i])];
            if (values)
                values = txCheckedProduct({*values, count[i]});
        }
        // A record variable without records yet has nothing to copy. An overflowed count is empty,
        // not 0, so it goes on to the check below.
        if (values == 0)
            continue;
        // Empty when either product overflows; 1000 x 3 values of an 8-byte type give 24000.
        const std::optional<int64_t> bytes =
            values ? txCheckedProduct({*values, TXTypeSize(variable.type)}) : std::nullopt;
        std::vector<char> buffer;
        // An overflowed size is thrown as bad_alloc so that it ends in the same handler as a
        // failed allocation.
        try {
            if (!bytes)
                throw std::bad_alloc();
            buffer.resize(static_cast<size_t>(*bytes));
        } catch (const std::bad_alloc&) {
            TXCloseFile(target);
            ::unlink(txNativePath(newPath).c_str());
            return TX_FAIL(TXOutOfMemory, "Unable to allocate %s doubles",
                           txCountText(values).c_str());
        }
        if (TXGetVariable(source, variable.from, start.data(), count.data(), buffer.data()) == -1)
            return abandon(TXNetCDFReadError, "Unable to Prepare New DataFile");
        if (TXWriteVariable(target, variable.to, start.data(), count.data(), buffer.data()) == -1)
            return abandon(TXNetCDFWriteError, "Unable to Build New DataSet");
    }

    // The scheme rows of the new header: the remaining schemes in order, then
    // empty rows.
    const int namesVar = TXVariableID(target, "SchemeNames");
    // Looked up by name in the new file, because dropping variables may have shifted the ids.
    const int typesVar = TXVariableID(target, "SchemeTypes");
    if (namesVar == -1 || typesVar == -1)
        return abandon(TXNetCDFReadError, "Unable to re-read DataSet info");
    // `row` counts rows written and `i` old scheme numbers, so behind the removed scheme row is i
    // - 1: with four schemes and `removed` 1, records 0, 2 and 3 go to rows 0, 1 and 2.
    int row = 0;
    for (int i = 0; i < schemeCount && i < static_cast<int>(schemeTable.size()); ++i) {
        if (i == removed)
            continue;
        // A missing record still takes an empty row, which keeps the later rows in step with their
        // scheme numbers.
        const auto& record = schemeTable[static_cast<size_t>(i)];
        txWriteTextRow(target, namesVar, row, maxNameLength + 1,
                       record != nullptr ? record->schemeName.c_str() : "");
        txWriteTextRow(target, typesVar, row, maxNameLength + 1,
                       record != nullptr ? record->typeText.c_str() : "");
        ++row;
    }
    // The value copy above brought the old rows along; in the example of four schemes, row 3 would
    // still name the last scheme.
    for (; row <= maxSchemes; ++row) {
        txWriteTextRow(target, namesVar, row, maxNameLength + 1, "");
        txWriteTextRow(target, typesVar, row, maxNameLength + 1, "");
    }
    // An error that shows only at flush or close counts too, since the caller puts this file in
    // the header's place.
    if (TXFileFlush(target) == -1 || TXCloseFile(target) == -1) {
        ::unlink(txNativePath(newPath).c_str());
        return TX_FAIL(TXNetCDFWriteError, "Unable to Build New DataSet");
    }
    return 1;
}

// Detaches the open scheme, builds the new header beside the old one, swaps it in, reads the ids
// again and then renumbers the table. The table keeps its old numbering until the new header is
// open, so the in-memory numbers change only after the file has.
int TXDataSet::RemoveScheme(int schemeNumber) {
    if (IsFloating())
        return TX_FAIL(TXGeneralError, "Not Available for Floating Schemes");
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    // Looked up under the lock, because the table may change when the lock brings in other
    // processes' entries.
    TXSchemeInfo_c* record = txSchemeRecord(schemeTable, schemeCount, schemeNumber);
    if (record == nullptr)
        return TX_FAIL(TXGeneralError, "SchemeNumber out of range : %s", txBadEntryText().c_str());
    // Nothing is closed or deleted when the header cannot be written.
    if (writeFlag != 1)
        return TX_FAIL(TXGeneralError, "Unable to Remove Scheme (DataSet was loaded Write Only)");

    // The record lets go of the object first, so that its destructor cannot delete the scheme a
    // second time.
    if (record->openScheme != nullptr) {
        const auto [scheme, owned] = txTakeOpenScheme(*record);
        if (owned) {
            // Handles are forgotten while the object still exists, so that none is left pointing
            // at freed memory.
            TXForgetSchemeHandles(scheme);
            delete scheme;
        } else {
            // An object the data set did not build belongs to someone else and lives on; it is
            // only cut loose from the data set and its header entry.
            scheme->dataSet = nullptr;
            scheme->entryID = -1;
        }
    }

    const std::string headerPath = HeaderPath();
    // In the header's own folder, so that the rename stays within one file system, which it needs
    // to be atomic.
    const std::string newPath = headerPath + ".New";
    if (RebuildHeaderWithout(schemeNumber, newPath) != 1)
        return -1;

    // The rebuilt header replaces the old one in one step: the data file
    // always has a complete header under its name.  The new header is held for writing before it
    // takes the header's name, so that no other writer finds the data file free in between.
    TXWriterLock rebuiltLock;
    if (writerLock.Held())
        rebuiltLock.Take(AT_FDCWD, txNativePath(newPath));
    TXFileFlush(headerID);
    TXCloseFile(headerID);
    // Marks that no header is open until one of the opens below sets it again.
    headerID = -1;
    if (::rename(txNativePath(newPath).c_str(), txNativePath(headerPath).c_str()) != 0) {
        ::unlink(txNativePath(newPath).c_str());
        // The old header still has its name, so it is opened again for the data set to go on with.
        headerID = TXOpenFile(txNativePath(headerPath).c_str(), NC_WRITE | NC_SHARE);
        return TX_FAIL(TXCannotOpenFile, "Unable to rename DataSet File");
    }
    // The rename has moved the locked file to the header's name, so this lock now covers the live
    // header and takes over from the one on the replaced file.
    if (rebuiltLock.Held())
        writerLock = std::move(rebuiltLock);
    // A writer's file held goes beside the header's name.
    if (writerLock.Held())
        writerLock.Take(AT_FDCWD, txNativePath(headerPath));
    {
        TXQuietNetcdf quiet;
        headerID = TXOpenFile(txNativePath(headerPath).c_str(), NC_WRITE | NC_SHARE);
    }
    if (headerID == -1)
        return TX_FAIL(TXCannotOpenFile, "Unable to re-open new DataSet");

    TXQuietNetcdf quiet;
    // The stored ids belong to the replaced file, and variable ids shift when variables before
    // them are dropped. AddScheme writes its rows through schemeNamesVar and schemeTypesVar, so
    // stale ids would send them to the wrong variable.
    timeStepsDim = TXDimensionID(headerID, "TimeSteps");
    maxSchemesDim = TXDimensionID(headerID, "MaxSchemes");
    maxPathsDim = TXDimensionID(headerID, "MaxPaths");
    maxVariablesDim = TXDimensionID(headerID, "MaxVariables");
    maxVectorsDim = TXDimensionID(headerID, "MaxVectors");
    maxPathNameDim = TXDimensionID(headerID, "MaxPathName");
    maxNameLengthDim = TXDimensionID(headerID, "MaxNameLength");
    pathsVar = TXVariableID(headerID, "Paths");
    pathSpaceUsedVar = TXVariableID(headerID, "PathSpaceUsed");
    pathSpaceMaxVar = TXVariableID(headerID, "PathSpaceMax");
    schemeTypesVar = TXVariableID(headerID, "SchemeTypes");
    schemeNamesVar = TXVariableID(headerID, "SchemeNames");
    if (schemeTypesVar == -1 || schemeNamesVar == -1)
        return TX_FAIL(TXNetCDFReadError, "Unable to re-read DataSet info");

    // The records and open schemes behind the removed one take their new
    // numbers and entries.
    RemoveDeadSchemeInfo(schemeNumber);
    // The count passed here matches the NumberofSchemes written into the rebuilt header, and the
    // outcome of this step is the result of the whole removal.
    return RebuildSchemeTable(static_cast<short>(schemeCount - 1));
}
