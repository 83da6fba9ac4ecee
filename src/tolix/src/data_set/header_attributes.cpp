// The header's name, date, organization and description attributes, and
// adding paths.
#include <netcdf.h>

#include <cstring>

#include "data_set/header_io.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/time_base.h"

namespace {

// Room for a description, its terminating zero not counted.
constexpr size_t DescriptionRoom = 259;

} // namespace

// Returns the result of the write itself. The toggle back runs whether or not the write succeeded,
// so a failed write still tries to leave define mode.
int TXDataSet::WriteGlobalText(const char* attribute, const std::string& text, bool enterDefine) {
    if (enterDefine && TXDefineToggle(1, headerID) == -1)
        return -1;
    const int written = txWriteTextAttribute(headerID, NC_GLOBAL, attribute, text);
    if (enterDefine)
        TXDefineToggle(0, headerID);
    return written;
}

int TXDataSet::ChangeName(const char* newName) {
    if (newName == nullptr)
        return -1;
    if (IsFloating())
        return TX_FAIL(TXGeneralError, "Not Available for Floating Schemes");
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    // An attribute that does not grow may be rewritten in data mode.
    const bool grows = std::strlen(newName) > name.size();
    // The length test has to come before this assignment, which replaces the text it compares
    // with. From "Ocean" to "Sea" it finds 3 > 5 false and the write stays in data mode; "Oceans"
    // gives 6 > 5 and enters define mode.
    name = newName;
    if (WriteGlobalText("NameOfDataSet", name, grows) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Write Failed");
    return 1;
}

int TXDataSet::ChangeDate(const char* date) {
    if (IsFloating())
        return TX_FAIL(TXGeneralError, "Not Available for Floating Schemes");
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    // Without a date, the text is the one GetNCTimeUU forms for TXMissingTime.
    creationDate = date != nullptr ? date : GetNCTimeUU("NoOffset", TXMissingTime);
    if (WriteGlobalText("CreationDate", creationDate, true) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Cannot ChangeDate");
    return 1;
}

int TXDataSet::ChangeOrganization(const char* newOrganization) {
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    organization = newOrganization != nullptr ? newOrganization : "";
    // Unlike the name and the date, this text can also be changed in a floating data set, where it
    // is stored under another attribute name.
    const char* attribute = IsFloating() ? "Creator" : "OrganizationName";
    if (WriteGlobalText(attribute, organization, true) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Write Failed");
    return 1;
}

double TXDataSet::GetCreateDate() {
    if (creationDate.empty())
        return 0.0;
    return GetTimeNC(creationDate.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
}

int TXDataSet::AddPath(const char* path, int* pathId) {
    // Held across the whole addition, so that two processes never take the
    // same path id.
    TXDataSetLockGuard lock(this);
    if (!IsFloating() && !lock.Held())
        return -1;
    const int n = pathCount;
    // Brings the table to exactly pathCount slots, so that the record pushed next sits at index n,
    // the id handed out.
    pathTable.resize(static_cast<size_t>(n));
    pathTable.push_back(std::make_unique<TXPathInfo_c>());
    pathTable.back()->path = path != nullptr ? path : "";
    pathCount = static_cast<short>(n + 1);
    // The new record must be in the table and counted before ChangePath is called with its id. On
    // failure both steps are undone, so the id is free again.
    if (ChangePath(static_cast<short>(n), path) != 1) {
        pathTable.pop_back();
        pathCount = static_cast<short>(n);
        return -1;
    }
    if (!IsFloating()) {
        // The count goes out after the path itself, because RefreshFromHeader in another process
        // takes a larger count as the sign that there are new paths to read.
        const short count = pathCount;
        if (TXWriteAttribute(headerID, NC_GLOBAL, "NumberofPaths", NC_SHORT, 1, &count) == -1)
            return TX_FAIL(TXNetCDFWriteError, "Write Failed");
        TXFileFlush(headerID);
    }
    if (pathId != nullptr)
        *pathId = n;
    return n;
}

int TXDataSet::AddPath(const char* path, float maxKB, int* pathId) {
    int id = -1;
    if (AddPath(path, &id) < 0)
        return -1;
    if (pathId != nullptr)
        *pathId = id;
    // The result here is that of setting the size; the new id reaches the caller through pathId.
    return SetMaxPathSize(id, maxKB);
}

int TXDataSet::AddPath(const char* path) {
    return AddPath(path, nullptr);
}

int TXDataSet::Describe(const char* text, int append) {
    const std::string addition = text != nullptr ? text : "";
    // Appending puts one blank between the texts, even after an empty description. An old text of
    // 200 characters leaves room for 58 more: 200 + 1 + 58 = 259 fits, one more is refused.
    std::string next = append == 1 ? description + " " + addition : addition;
    // A description longer than its room is refused, not cut.
    if (next.size() > DescriptionRoom)
        return TX_FAIL(TXMaximumExceeded, "Description too long (%zu characters, at most %zu)",
                       next.size(), DescriptionRoom);
    description = next;
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    if (TXDefineToggle(1, headerID) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Write Failed");
    if (txWriteTextAttribute(headerID, NC_GLOBAL, "Description", description) == -1) {
        TXDefineToggle(0, headerID);
        return TX_FAIL(TXNetCDFWriteError, "Write Failed");
    }
    TXDefineToggle(0, headerID);
    return 1;
}
