// Derived data sets: making a new scheme derived from a parent scheme, the
// stored link to the parent, and finding the parent among the live schemes.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ssclib/path_forms.h"
#include "tolix/data_set.h"
#include "tolix/element.h"
#include "tolix/handle_tables.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

namespace {

constexpr const char* unit = "scheme3";
// Longest parent data-file and scheme names the header entry holds whole.
constexpr size_t maxParentFileName = 265;
// One character of the fixed field is left for the terminator.
constexpr size_t maxParentName = TXFixedTextSize - 1;

// The part of a path after its last separator.
const char* fileNamePart(const char* path) {
    // Starting from the whole path returns a name without separators unchanged. "a/b.nc" gives
    // "b.nc", and a path that ends in a separator gives an empty name. The result points into the
    // caller's string.
    const char* part = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (TXScheme::IsPathSep(*c) == 1)
            part = c + 1;
    return part;
}

// Null counts as an empty string, so null and "" are equal.
bool equalIgnoringCase(const char* a, const char* b) {
    return strcasecmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// A text attribute of a file, whole; empty when it is missing.
std::string textAttribute(int ncid, int varId, const char* attribute) {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    nc_type valueType = 0;
    int length = 0;
    // The file id is tested first, so that a file that is not open never reaches the library.
    if (ncid < 0 || TXAttributeInq(ncid, varId, attribute, &valueType, &length) == -1 ||
        valueType != NC_CHAR || length < 0)
        return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    if (TXGetAttribute(ncid, varId, attribute, text.data()) == -1)
        return "";
    // Building the result from the C string ends it at the first null character and drops any
    // padding stored after it.
    return text.c_str();
}

} // namespace

// This scheme becomes the parent; the set passed in, which may be another file, creates and
// returns the derived scheme. Null is returned when the set is missing or not open for writing.
TXScheme* TXScheme::CreateDerivedDataset(TXDataSet* set, const char* derivedName, int ownFile) {
    if (set == nullptr) {
        ErrorHandler("You must pass in a datafile for the derived set", unit, __LINE__,
                     TXGeneralError);
        return nullptr;
    }
    if (set->GetWriteFlag() != 1) {
        ErrorHandler("Datafile must be opened for WRITE to add a dataset", unit, __LINE__,
                     TXGeneralError);
        return nullptr;
    }
    return set->CreateDerivedDataset(derivedName, this, ownFile, TXDerivedVariables);
}

// Kind 1 and kind 2 take the same path through ConfigureAsDerived. They differ later:
// GetParentDatasetPointer searches the live schemes for a missing parent with kind 1 alone.
int TXScheme::ConfigureDatasetAsDerivedVariables(TXScheme* parent) {
    return ConfigureAsDerived(parent, 1);
}

int TXScheme::ConfigureDatasetAsDerivedOffBaseGrid(TXScheme* parent) {
    return ConfigureAsDerived(parent, 2);
}

// Records the link to the parent, then takes over its coordinate system, units, origin and time
// base, and last frees the location slots. It has to run while the scheme is still being defined
// and before its first frame.
int TXScheme::ConfigureAsDerived(TXScheme* parent, int kind) {
    if (defineState != 1 || totalFrames > 0)
        return ErrorHandler("May not make a previously created dataset a Derived Dataset", unit,
                            __LINE__, TXGeneralError);
    if (parent == nullptr)
        return ErrorHandler("Parent Dataset may not be NULL", unit, __LINE__, TXGeneralError);
    // The header entry keeps the link in fields of fixed length: a name that
    // would not fit whole is refused rather than cut.
    const std::string parentFile = parent->GetFullDFFileName();
    // A file name of 265 characters is still accepted and one of 266 is refused. The test comes
    // before any member is changed, so a refusal leaves the scheme as it was.
    if (parentFile.size() > maxParentFileName || std::strlen(parent->GetName()) > maxParentName) {
        std::snprintf(messageText, sizeof messageText,
                      "Parent name too long to record (%d and %d characters, at most %d and %d)",
                      static_cast<int>(parentFile.size()),
                      static_cast<int>(std::strlen(parent->GetName())),
                      static_cast<int>(maxParentFileName), static_cast<int>(maxParentName));
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    // The link is stored in the members before WriteDerivedInfo is called, as that call is given
    // no arguments.
    parentScheme = parent;
    parentDataSetName = parent->GetName();
    parentDataFileName = parentFile;
    derivedFlag = kind;

    // The parent's coordinate system, units and location configuration.
    const std::string units = textAttribute(parent->baseFileID, NC_GLOBAL, "CoordUnits");
    const int system = parent->GetCoordSystem();
    const int locations = parent->GetLocConfig();
    WriteDerivedInfo();
    // Without location variables of its own: the configuration records the
    // system, the units and whether the parent's points move.
    ConfigureLocations(locations, system, units.c_str());

    // With the same origin and time base, positions and times in the derived set mean the same as
    // in the parent.
    double bases[3] = {};
    if (parent->GetXYZBase(&bases[0], &bases[1], &bases[2]) == -1 ||
        SetXYZBase(bases[0], bases[1], bases[2]) == -1)
        return -1;
    char timeUnit[40] = {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, zoneHours = 0, zoneMinutes = 0;
    double second = 0.0;
    if (parent->GetTimeBase(timeUnit, &year, &month, &day, &hour, &minute, &second, &zoneHours,
                            &zoneMinutes) == -1 ||
        SetTimeBase(timeUnit, year, month, day, hour, minute, second, zoneHours, zoneMinutes) == -1)
        return -1;

    ReleaseLocationEntries();
    return 1;
}

// Removes the three leading slots kept for location variables when they are all empty, which
// lowers the id of each later variable by 3. The ids held elsewhere are corrected in the same
// pass; a new field that stores a variable id needs the same treatment here.
void TXScheme::ReleaseLocationEntries() {
    if (variables.size() < 3)
        return;
    for (int id = 0; id < 3; ++id)
        if (variables[static_cast<size_t>(id)])
            return; // a location is defined: the entries are not free
    variables.erase(variables.begin(), variables.begin() + 3);
    // Id 3 becomes 0 and 7 becomes 4, while ids 0 to 2, whose slots are gone, become -1.
    auto moved = [](int id) { return id >= 3 ? id - 3 : -1; };
    for (size_t id = 0; id < variables.size(); ++id) {
        TXVar_c* record = variables[id].get();
        if (record == nullptr)
            continue;
        // A record's id has to equal its position in the list, which the erase has just changed.
        record->SetVarID(static_cast<int>(id));
        if (record->GetMaskVarID() >= 0)
            record->SetMaskVarID(moved(record->GetMaskVarID()));
    }
    for (int& id : scalarList)
        id = moved(id);
    for (int& id : vectorList)
        id = moved(id);
    for (auto& element : elements) {
        if (!element)
            continue;
        if (element->memberVariableID >= 0)
            element->memberVariableID = moved(element->memberVariableID);
        for (int32_t& id : element->variables)
            id = moved(id);
    }
    if (gribGDSVarID >= 0)
        gribGDSVarID = moved(gribGDSVarID);
    if (substanceVarID >= 0)
        substanceVarID = moved(substanceVarID);
    xLocID = yLocID = zLocID = -1;
}

// Changes the name used for the search and nothing else: a parent pointer already found stays in
// use.
int TXScheme::SetParentDatasetName(const char* parentName) {
    if (parentName == nullptr)
        return ErrorHandler("Parent Name may not be NULL", unit, __LINE__, TXGeneralError);
    parentDataSetName = parentName;
    return 1;
}

int TXScheme::SetParentDatafileFileName(const char* parentFile) {
    if (parentFile == nullptr)
        return ErrorHandler("Parent Filename may not be NULL", unit, __LINE__, TXGeneralError);
    parentDataFileName = parentFile;
    return 1;
}

// The search runs on first need and its result is kept. While no parent is live, each call
// searches again, so a parent opened later is still found.
TXScheme* TXScheme::GetParentDatasetPointer() {
    if (parentScheme == nullptr && derivedFlag == 1)
        parentScheme = FindParentDataset();
    return parentScheme;
}

// The first match in the table of live schemes wins. The scheme itself is passed over, so it can
// never become its own parent.
TXScheme* TXScheme::FindParentDataset() {
    for (TXScheme* live : TXLiveSchemes())
        if (live != nullptr && live != this && IsThisMyParentDataset(live) == 1)
            return live;
    return nullptr;
}

// The directory is left out of the comparison, so the link survives when the files are moved:
// "/data/Run.nc" matches "/tmp/run.nc". The scheme type and name must match as well, also without
// regard to case.
int TXScheme::IsThisMyParentDataset(TXScheme* candidate) {
    if (candidate == nullptr || candidate->dataSet == nullptr)
        return 0;
    const std::string candidateFile = candidate->GetFullDFFileName();
    return equalIgnoringCase(fileNamePart(candidateFile.c_str()),
                             fileNamePart(parentDataFileName.c_str())) &&
                   equalIgnoringCase(candidate->GetType(), type) &&
                   equalIgnoringCase(candidate->GetName(), parentDataSetName.c_str())
               ? 1
               : 0;
}

// The pointer leads into parentDataFileName and is valid until that string changes.
// GetParentDatafileDir relies on this when it subtracts the two addresses.
const char* TXScheme::GetParentDatafileFileName() const {
    return fileNamePart(parentDataFileName.c_str());
}

int TXScheme::IsPathSep(char c) {
    return IsPathSeparator(c) ? 1 : 0;
}

// Copies the directory with its final separator: "/a/b.nc" gives "/a/", which needs a size of at
// least 4. A buffer that is too small gets an empty string and the call returns -1, so no cut path
// is handed out.
int TXScheme::GetParentDatafileDir(char* out, size_t size) const {
    if (out == nullptr || size == 0)
        return -1;
    const size_t length =
        static_cast<size_t>(GetParentDatafileFileName() - parentDataFileName.c_str());
    if (length >= size) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, parentDataFileName.data(), length);
    out[length] = '\0';
    return 1;
}

// Asks the data set for its present path on each call and keeps it in a member, which the next
// call overwrites. Without a data set the last known path is returned.
const char* TXScheme::GetFullDFFileName() {
    if (dataSet == nullptr)
        return fullDataFileName.c_str();
    char path[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    dataSet->GetFullCurrentPath(path);
    fullDataFileName = path;
    return fullDataFileName.c_str();
}

int TXScheme::IsEmptyDerivedDataset() {
    return derivedFlag != 0 && totalFrames == 0 && GetNumScalars() == GetNumVectors() ? 1 : 0;
}
