// The data set's storage paths: their texts and space budgets, and the count
// of file locks this process holds on the data set.
#include <netcdf.h>

#include <cstring>
#include <string>
#include <utility>

#include "data_set/header_io.h"
#include "errors/checked_index.h"
#include "ssclib/path_forms.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"

namespace {

// Every comparison with NaN is false, so NaN is refused here together with the negative numbers.
bool isNumberAtLeastZero(float value) {
    return value >= 0.0f;
}

} // namespace

// Answers from the path table in memory without taking the lock. The value comes back as it
// stands, even one that UpdatePathSizeUsed would count as zero, so a negative result is not by
// itself proof of a bad id.
float TXDataSet::GetPathSizeUsed(int pathId) {
    if (pathId < 0 || pathId >= static_cast<int>(pathTable.size())) {
        TX_FAIL(TXGeneralError, "Invalid Pathid %d : %s", pathId, txBadEntryText().c_str());
        return -1.0f;
    }
    return pathTable[static_cast<size_t>(pathId)]->spaceUsed;
}

// Like GetPathSizeUsed, this reads only the table in memory and takes no lock. A path without a
// budget answers TXNoLimit when SetMaxPathSize has set it so.
float TXDataSet::GetMaxPathSize(int pathId) {
    if (pathId < 0 || pathId >= static_cast<int>(pathTable.size())) {
        TX_FAIL(TXGeneralError, "Invalid Pathid %d : %s", pathId, txBadEntryText().c_str());
        return -1.0f;
    }
    return pathTable[static_cast<size_t>(pathId)]->maxSpace;
}

int TXDataSet::SetMaxPathSize(int pathId, float maxKB) {
    // A negative or NaN budget means that the path has no limit.
    if (!isNumberAtLeastZero(maxKB))
        maxKB = TXNoLimit;
    if (pathId < 0 || pathId >= static_cast<int>(pathTable.size()))
        return TX_FAIL(TXGeneralError, "Invalid Pathid %d : %s", pathId, txBadEntryText().c_str());
    // Without a header variable for budgets the value lives in memory alone, so neither the lock
    // nor a write is needed.
    if (pathSpaceMaxVar < 0) {
        pathTable[static_cast<size_t>(pathId)]->maxSpace = maxKB;
        return 1;
    }
    // The budget is set once the lock is taken: taking it reads every
    // budget anew from the header.
    TXDataSetLockGuard lock(this);
    // The id is tested a second time because taking the lock can read the table anew, and the
    // earlier test says nothing about its new size.
    if (pathId >= static_cast<int>(pathTable.size()))
        return TX_FAIL(TXGeneralError, "Invalid Pathid %d : %s", pathId, txBadEntryText().c_str());
    pathTable[static_cast<size_t>(pathId)]->maxSpace = maxKB;
    // The table already holds the new budget at this point, so a return of -1 for want of the lock
    // means that the header was not written, not that memory is unchanged.
    if (!lock.Held())
        return -1;
    if (IsFloating())
        return 1;
    const long index[1] = {pathId};
    if (TXWriteVariable1(headerID, pathSpaceMaxVar, index, &maxKB) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Unable to Update Path Space Max");
    return 1;
}

// Adds addKB to the space booked on a path and writes the new total, not the addition, to the
// header. The id must lie below pathCount as well as within the table, which is stricter than in
// the two getters.
int TXDataSet::UpdatePathSizeUsed(int pathId, float addKB) {
    if (pathId < 0 || pathId >= pathCount || pathId >= static_cast<int>(pathTable.size()))
        return TX_FAIL(TXInvalidIdOrIndex, "Path # %d", pathId);
    if (pathSpaceUsedVar < 0) {
        TXPathInfo_c& path = *pathTable[static_cast<size_t>(pathId)];
        // A negative or NaN figure counts as nothing booked. With -1 in the table, adding 250
        // gives 250 and not 249.
        if (!isNumberAtLeastZero(path.spaceUsed))
            path.spaceUsed = 0.0f;
        path.spaceUsed += addKB;
        return 1;
    }
    // Under the lock the budget is read afresh first, so that space booked by
    // another process is not lost.
    TXDataSetLockGuard lock(this);
    if (pathId >= static_cast<int>(pathTable.size()))
        return TX_FAIL(TXInvalidIdOrIndex, "Path # %d", pathId);
    // The entry is looked up only after the lock is taken, so that the sum starts from the figure
    // just read and not from an older one.
    TXPathInfo_c& path = *pathTable[static_cast<size_t>(pathId)];
    if (!isNumberAtLeastZero(path.spaceUsed))
        path.spaceUsed = 0.0f;
    path.spaceUsed += addKB;
    if (!lock.Held())
        return -1;
    if (IsFloating())
        return 1;
    const long index[1] = {pathId};
    // The guard holds the lock until the function returns, so reading, adding and writing form one
    // step for other processes that take the lock.
    if (TXWriteVariable1(headerID, pathSpaceUsedVar, index, &path.spaceUsed) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Unable to Update Path Space Used");
    return 1;
}

// Replaces the text of one path in the table and, unless the data set is floating, in the header.
// The new text is brought to stored form with a closing backslash and its folder is checked before
// anything is changed.
int TXDataSet::ChangePath(short pathId, const char* newPath) {
    std::string copy = newPath != nullptr ? newPath : "";
    if (pathId < 0 || pathId >= pathCount || pathId >= static_cast<int>(pathTable.size()))
        return TX_FAIL(TXInvalidIdOrIndex, "Path # %d", pathId);
    // This leaves room for the backslash that may be added below. With a maxPathName of 80, a text
    // of 79 characters passes and may grow to 80, while one of 80 is refused even if it already
    // ends in a backslash.
    if (static_cast<int>(copy.size()) >= maxPathName)
        return TX_FAIL(TXInvalidParameter, "Path Length > Max Path Length");
    copy = StoredPath(std::move(copy));
    if (copy.empty() || copy.back() != '\\')
        copy += '\\';
    if (static_cast<int>(copy.size()) > maxPathName)
        return TX_FAIL(TXInvalidParameter, "Path Length > Max Path Length");

    // The folder is a separate copy used only for the check. IsPathAbsolute writes into the text
    // it is given, and a relative path is joined to the data file's directory here, whereas the
    // table and header keep the path relative.
    std::string folder = copy;
    if (IsPathAbsolute(folder.data()) == 0 && std::strcmp(directory, ".\\") != 0)
        folder = std::string(directory) + copy;
    if (ReadLinkParts(folder.c_str(), TXLinkFolder, 1, nullptr, nullptr) != 1)
        return -1;

    pathTable[static_cast<size_t>(pathId)]->path = copy;
    if (IsFloating())
        return 1;

    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    // The row is one character wider than the longest path let through above, so the text fits
    // with one place to spare.
    if (txWriteTextRow(headerID, pathsVar, pathId, maxPathName + 1, copy.c_str()) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Write Failed");
    TXFileFlush(headerID);
    return 1;
}

// The comparison is exact, including case and the closing backslash. A path set through ChangePath
// as "run1" is stored as "run1\" and is found only under that text.
int TXDataSet::ChangePath(const char* oldPath, const char* newPath) {
    const char* old = oldPath != nullptr ? oldPath : "";
    for (int i = 0; i < pathCount && i < static_cast<int>(pathTable.size()); ++i)
        if (pathTable[static_cast<size_t>(i)]->path == old)
            return ChangePath(static_cast<short>(i), newPath);
    return TX_FAIL(TXNameNotMatched, "%s not in PathList", old);
}

// The pointer returned leads into the data set's own storage, either the table entry or
// composedPath. A composed path is overwritten by the next call that composes one, so a caller
// that needs two paths at once must copy the first.
char* TXDataSet::GetPath(int pathId) {
    if (pathId < 0 || pathId >= static_cast<int>(pathTable.size())) {
        TX_FAIL(TXInvalidIdOrIndex, "Path %d : %s", pathId, txBadEntryText().c_str());
        return nullptr;
    }
    std::string& text = pathTable[static_cast<size_t>(pathId)]->path;
    // The table entry itself is rewritten in stored form, not just the text handed out.
    text = StoredPath(std::move(text));
    if (IsPathAbsolute(text.data()) == 1 || std::strcmp(directory, ".\\") == 0)
        return text.data();
    // A relative path is the data file's folder and the path, whole however long.
    composedPath = std::string(directory) + text;
    return composedPath.data();
}

int TXDataSet::IsPathAbsolute(char* path) {
    if (path == nullptr)
        return 0;
    // The caller's text takes the stored form as it is asked about.
    const std::string stored = StoredPath(path);
    // std::string::copy writes no terminating null, so the caller's own terminator goes on ending
    // the text.
    stored.copy(path, stored.size());
    if (stored[0] == '\\')
        return 1;
    // The test for empty comes first because index 1 lies beyond the end of an empty string. For a
    // single character, index 1 is the null that std::string guarantees, so "C" is relative and
    // "C:" absolute.
    return !stored.empty() && stored[1] == ':' ? 1 : 0;
}

int TXDataSet::GetBasePathID(int schemeNumber) {
    if (schemeNumber < 0 || schemeNumber >= static_cast<int>(schemeTable.size()) ||
        schemeTable[static_cast<size_t>(schemeNumber)] == nullptr)
        return TX_FAIL(TXGeneralError, "SchemeNumber %d invalid", schemeNumber);
    return schemeTable[static_cast<size_t>(schemeNumber)]->basePathID;
}

// Only the count goes down here; no file is unlocked. It is kept from falling below zero, and a
// call without a matching lock is reported.
void TXDataSet::UnlockThisProcess() {
    if (processLockCount <= 0) {
        processLockCount = 0;
        TX_FAIL(TXGeneralError, "File not locked by this process");
        return;
    }
    --processLockCount;
}
