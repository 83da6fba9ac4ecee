// The discrete scheme kind: creation, definitions, groups, lines and tags.
#include "tolix/discrete.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "tolix/data_set.h"
#include "tolix/element.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

// Sets the count and the dimension ids to -1, which marks them as not yet known.
void TXGrouping_c::Reset() {
    std::memset(name, 0, sizeof name);
    numDims = -1;
    for (int& id : dimIDs)
        id = -1;
}

// Names too long for the field are cut, and the count is held between 0 and MaxDims. With null ids
// the stored ids stay as they were; DefineGroup uses this to name a group before its dimension
// exists.
void TXGrouping_c::Set(const char* groupName, int n, const int* ids) {
    std::snprintf(name, sizeof name, "%s", groupName != nullptr ? groupName : "");
    if (n > MaxDims)
        n = MaxDims;
    numDims = n < 0 ? 0 : n;
    for (int i = 0; i < numDims && ids != nullptr; ++i)
        dimIDs[i] = ids[i];
}

TXDiscrete::TXDiscrete() {
    // IsThisMyParentDataset compares this text when it looks for a parent, so it must stay the
    // same for all schemes of this kind.
    std::snprintf(type, sizeof type, "%s", "Discrete");
    numberOfDimensions = 1;
}

TXDiscrete::TXDiscrete(const char* schemeName, const char* file, int32_t points)
    : TXScheme(schemeName, file) {
    std::snprintf(type, sizeof type, "%s", "Discrete");
    numberOfDimensions = 1;
    // Entry 0 is the point count of the first frame; Create hands it on to CreateDiscrete.
    frameXPoints.at(0) = points;
}

TXDiscrete::~TXDiscrete() {
    // A scheme that was closed explicitly is not cleaned up a second time.
    if (!closed)
        CleanupSchemeforClose();
}

int TXDiscrete::Create(int headerId, int number, TXDataSet* set, char* dataClass, char* source,
                       char* model) {
    return CreateDiscrete(name, fileName, headerId, number, frameXPoints.at(0), dataClass, source,
                          model, set);
}

int TXDiscrete::Create(int headerId, int number, TXDataSet* set) {
    return Create(headerId, number, set, nullptr, nullptr, nullptr);
}

// Mode 1 opens for writing and any other value for reading. The groups, lines and tags are found
// among the variables, so OpenScheme has to succeed before ReadInDiscreteInfo runs. A failure in
// either step invalidates the scheme.
int TXDiscrete::Open(char* schemeName, int headerId, int number, char* directory, int mode,
                     TXDataSet* set) {
    openedForWriting = mode == 1 ? 1 : 0;
    if (OpenScheme(schemeName, headerId, number, directory, set) == -1)
        return InvalidateScheme();
    if (ReadInDiscreteInfo() == -1)
        return InvalidateScheme();
    return 1;
}

// Picks a path with enough room, registers the scheme in the data set, creates its base file and
// adds the group list to the header. The path is chosen first because the base file is created in
// the folder it yields.
int TXDiscrete::CreateDiscrete(const char* schemeName, const char* file, int headerId, int number,
                               int32_t points, const char* dataClass, const char* source,
                               const char* model, TXDataSet* set) {
    if (set == nullptr)
        return ErrorHandler("Internal Error: Address NULL", "mdisc0", __LINE__, TXGeneralError);
    dataSet = set;
    int maxVariables = 0, maxVectors = 0, maxNameLength = 0;
    set->GetDataSetParameters(nullptr, nullptr, &maxVariables, &maxVectors, nullptr,
                              &maxNameLength);
    // The room asked for covers names and fixed overhead, not point data, whose final size is
    // unknown here. With names of 32 characters, 100 variables and 10 vectors it is 19200 + 320 +
    // 2048 = 21568. Working in float keeps the products from overflowing an int.
    const float estimate = 6.0f * maxNameLength * maxVariables +
                           static_cast<float>(maxNameLength) * maxVectors + 2048.0f;
    short path = -1;
    char folder[ScratchSize] = {};
    if (FindFreeSpace(static_cast<short>(set->GetBasePathID(number)), estimate, &path, folder) == 0)
        return InvalidateScheme();
    // The scheme begins with one file, the base file; its id stays -1 until that file has been
    // created.
    filePaths.assign(1, path);
    fileIDs.assign(1, -1);
    maxMinPath = path;
    frameXPoints.at(0) = points;
    if (CreateScheme(schemeName, file, headerId, static_cast<short>(number), dataClass, source,
                     model, set, 1) == -1)
        return -1;
    const int ncid = CreateKindBaseFile(folder, source, dataClass, "Discrete", "mdisc0");
    if (ncid < 0)
        return -1;
    // One file serves as base file and as the file being written until another is opened.
    fileIDs[0] = ncid;
    baseFileID = ncid;
    writeFileID = ncid;
    // Until a frame is read, the point count is that of the first frame.
    readXPoints = frameXPoints.at(0);
    // The point count may change from frame to frame, but the points keep
    // their per-point max/min records for as long as it does not.
    if (xDimension >= 0)
        dimensions.SetTimeVarFlag(xDimension, TXFileDimensions_c::MayVary);

    // The header entry gets the group-name list and the group count.
    DefineHeaderList("GroupList", "NumberofGroups", &numGroups, &groupListVarID);
    return Define();
}

// Adds a character table for names and a count attribute to the scheme's header entry. Nothing is
// added for a floating data set. When either header dimension is missing the table is left out and
// listVarID keeps its value, but the count is still written.
void TXDiscrete::DefineHeaderList(const char* suffix, const char* countAttribute,
                                  const short* count, int* listVarID) {
    const int header = dataSet->GetTxkaID();
    if (dataSet->IsFloating() != 0 || TXDefineToggle(1, header) == -1)
        return;
    int dims[2] = {-1, -1};
    {
        // The inner block ends the quiet period after the two lookups, so that errors in the
        // definitions below are reported again.
        SuppressOptions_c quiet(&ncopts, &ncerr);
        dims[0] = TXDimensionID(header, "MaxVariables");
        dims[1] = TXDimensionID(header, "MaxNameLength");
    }
    // The 16 extra characters hold the two dashes, the suffix and the terminator: "--GroupList"
    // needs 12 of them.
    char listName[EntryPrefixSize + 16];
    std::snprintf(listName, sizeof listName, "%s--%s", entryPrefix, suffix);
    if (dims[0] >= 0 && dims[1] >= 0)
        *listVarID = TXVariableDefine(header, listName, NC_CHAR, 2, dims);
    TXWriteAttribute(header, entryID, countAttribute, NC_SHORT, 1, count);
    TXDefineToggle(0, header);
}

// Looks the list up by name again, after the base class has renewed its own ids. A scheme that had
// no list, or whose data set is floating, is left alone.
void TXDiscrete::RefreshHeaderIDs() {
    TXScheme::RefreshHeaderIDs();
    if (groupListVarID >= 0 && dataSet != nullptr && dataSet->IsFloating() == 0)
        groupListVarID = HeaderListID("GroupList");
}

// Builds the name just as DefineHeaderList does; the two formats must stay equal or the list is
// not found. A missing list is not reported here and shows as a negative id.
int TXDiscrete::HeaderListID(const char* suffix) {
    char listName[EntryPrefixSize + 16];
    std::snprintf(listName, sizeof listName, "%s--%s", entryPrefix, suffix);
    SuppressOptions_c quiet(&ncopts, &ncerr);
    return TXVariableID(dataSet->GetTxkaID(), listName);
}

bool TXDiscrete::WriteHeaderCount(const char* countAttribute, const short* count) {
    const int header = dataSet->GetTxkaID();
    bool written;
    {
        // Only the first attempt is silent. It succeeds when the attribute already exists with
        // this size; otherwise define mode is needed, and errors there are reported.
        SuppressOptions_c quiet(&ncopts, &ncerr);
        written = TXWriteAttribute(header, entryID, countAttribute, NC_SHORT, 1, count) != -1;
    }
    return written ||
           (TXDefineToggle(1, header) != -1 &&
            TXWriteAttribute(header, entryID, countAttribute, NC_SHORT, 1, count) != -1 &&
            TXDefineToggle(0, header) != -1);
}

// Brings the header entry up to date with the groups: first the count, then one row of the list
// per group. A floating data set has no entry to update, so the basic checks suffice.
int TXDiscrete::Definitions() {
    if (CheckBasicDefinitions() != 1)
        return -1;
    if (dataSet == nullptr || dataSet->IsFloating() != 0)
        return 1;
    if (!WriteHeaderCount("NumberofGroups", &numGroups))
        return ErrorHandler("Write Failed", "mdisc0", __LINE__, TXGeneralError);
    const int header = dataSet->GetTxkaID();
    for (int g = 0; g < numGroups && groupListVarID >= 0; ++g) {
        const char* groupName = groups[static_cast<size_t>(g)]->GetName();
        const long start[2] = {g, 0};
        // The name is written without a terminator, as many characters as it has: "north" takes 5.
        // An empty name would ask for a write of zero characters and is skipped.
        const long count[2] = {1, static_cast<long>(std::strlen(groupName))};
        if (count[1] > 0)
            TXWriteVariable(header, groupListVarID, start, count, groupName);
    }
    return 1;
}

// A variable belongs to the points themselves when its element is the node element, rather than
// lines or tags.
int TXDiscrete::IsNodeVar(TXVar_c* variable) {
    return variable != nullptr && variable->GetElementID() == GetNodeElementID() ? 1 : 0;
}

// Accepts a group name with or without the prefix: "north" and "Group-north" both give
// "Group-north". The result lies in the shared buffer scratchText, so it must be used before that
// buffer is filled again.
const char* TXDiscrete::GroupVariableName(const char* group) {
    const char* text = group != nullptr ? group : "";
    if (std::strncmp(text, "Group-", 6) == 0)
        std::snprintf(scratchText, sizeof scratchText, "%s", text);
    else
        std::snprintf(scratchText, sizeof scratchText, "Group-%s", text);
    return scratchText;
}

// Creates a dimension and an integer variable, both called "Group-" plus the name, and records the
// group. The entries are the length of the dimension, and the depth is the number of ids each
// entry can hold. The return value is the file's dimension id, not the group number that
// DefineGroupVar and GroupInq expect.
int TXDiscrete::DefineGroup(const char* groupName, int entries, int depth, const char* comment) {
    if (Define() == -1)
        return -1;
    std::unique_ptr<TXGrouping_c> record(new (std::nothrow) TXGrouping_c());
    if (!record)
        return ErrorHandler("Alloc Failed", "mdisc0", __LINE__, TXGeneralError);
    char trimmed[TXNameSize] = {};
    std::snprintf(trimmed, sizeof trimmed, "%s", groupName != nullptr ? groupName : "");
    cstr(trimmed, trimmed);
    char dimName[TXDerivedNameSize];
    std::snprintf(dimName, sizeof dimName, "Group-%s", trimmed);
    // Checked before the file or the group list is touched, so a refused name leaves nothing to
    // undo.
    if (CheckVariableName(dimName) == -1)
        return -1;
    const int ncid = OpenFile(0);
    if (ncid < 0)
        return -1;
    // The list takes over ownership below, but the object itself stays in place, so this pointer
    // remains good until dropGroup removes the group.
    TXGrouping_c* raw = record.get();
    raw->Set(trimmed, 0, nullptr);
    groups.push_back(std::move(record));
    ++numGroups;
    // A group whose dimension or variable cannot be defined is dropped
    // again, so that the group numbers, the count and the header's name
    // list hold only groups the file has.
    auto dropGroup = [&]() {
        groups.pop_back();
        --numGroups;
    };
    const int dimId = TXDimensionDefine(ncid, dimName, entries);
    // Two numbers are in play: dimId is the dimension's id in the file, and index is its place in
    // the scheme's own dimension table. The group record and the variable definition use the
    // index.
    const int index = dimId < 0 ? -1 : dimensions.Add(dimName, 0, entries, dimId);
    if (index < 0) {
        dropGroup();
        return ErrorHandler("Dimension Define Error", "mdisc0", __LINE__, TXNetCDFWriteError);
    }
    raw->Set(trimmed, 1, &index);
    if (TXVarDefn(ncid, dimName, nullptr, NC_INT, depth, 0, 0, 0, 0, nullptr, comment,
                  TXVarPointIdentifier, index, nullptr) < 0) {
        dropGroup();
        return -1;
    }
    if (dataSet != nullptr && dataSet->IsFloating() == 0) {
        const int header = dataSet->GetTxkaID();
        if (TXDefineToggle(1, header) == -1)
            return ErrorHandler("Failed to Start Define", "mdisc0", __LINE__, TXGeneralError);
        const int written =
            TXWriteAttribute(header, entryID, "NumberofGroups", NC_SHORT, 1, &numGroups);
        // Define mode is left before the result of the write is looked at, so that a failed write
        // does not leave the header in define mode.
        const int left = TXDefineToggle(0, header);
        if (left == -1)
            return ErrorHandler("Failed to End Definition", "mdisc0", __LINE__, TXGeneralError);
        if (written == -1)
            return ErrorHandler("Write Failed", "mdisc0", __LINE__, TXGeneralError);
    }
    return dimId;
}

// Defines a further variable along the group's dimension, one value or row per entry. The group
// number is the position in the list, from 0 to numGroups - 1. The third argument is ignored.
int TXDiscrete::DefineGroupVar(int group, const char* varName, const char*, nc_type valueType,
                               int depth, int timeVarying, const char* comment) {
    if (group < 0) {
        std::snprintf(messageText, sizeof messageText, "Invalid Group# %d : %s", group,
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, "mdisc0", __LINE__, TXGeneralError);
    }
    if (group >= numGroups || static_cast<size_t>(group) >= groups.size())
        return ErrorHandler("Invalid Group ID", "mdisc0", __LINE__, TXGeneralError);
    const int groupDim = groups[static_cast<size_t>(group)]->GetDimIDs()[0];
    return TXVarDefn(baseFileID, varName, nullptr, valueType, depth, timeVarying, 0, 0, 0, nullptr,
                     comment, 0, groupDim, nullptr);
}

// Finds the number of the group by exact name and passes on to the overload above. Group names are
// kept without the "Group-" prefix, so a group defined as "north" is found as "north" and not as
// "Group-north".
int TXDiscrete::DefineGroupVar(const char* group, const char* varName, const char* text,
                               nc_type valueType, int depth, int timeVarying, const char* comment) {
    const char* wanted = group != nullptr ? group : "";
    for (int g = 0; g < numGroups && static_cast<size_t>(g) < groups.size(); ++g)
        if (std::strcmp(groups[static_cast<size_t>(g)]->GetName(), wanted) == 0)
            return DefineGroupVar(g, varName, text, valueType, depth, timeVarying, comment);
    std::snprintf(messageText, sizeof messageText, "%s is not a Group", wanted);
    return ErrorHandler(messageText, "mdisc0", __LINE__, TXNameNotMatched);
}

// Takes the sizes from the variable in the file rather than from the group record. Any output
// pointer may be null, and the result is the file id of the dimension that counts the entries. The
// name buffer must hold the whole name with its terminator.
int TXDiscrete::GroupInq(int group, char* groupName, int* entries, int* depth, int32_t* fill) {
    const int ncid = OpenFile(0);
    if (ncid < 0)
        return -1;
    if (group < 0 || group >= numGroups || static_cast<size_t>(group) >= groups.size()) {
        std::snprintf(messageText, sizeof messageText, "Group index %d ", group);
        return ErrorHandler(messageText, "mdisc0", __LINE__, TXInvalidIdOrIndex);
    }
    const TXGrouping_c& record = *groups[static_cast<size_t>(group)];
    char varName[TXDerivedNameSize];
    std::snprintf(varName, sizeof varName, "Group-%s", record.GetName());
    int varId;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        varId = TXVariableID(ncid, varName);
    }
    if (varId < 0) {
        std::snprintf(messageText, sizeof messageText, "Inquiry for group %d failed ", group);
        return ErrorHandler(messageText, "mdisc0", __LINE__, TXNetCDFReadError);
    }
    int numDims = 0;
    int dims[NC_MAX_VAR_DIMS];
    if (TXVariableInq(ncid, varId, nullptr, nullptr, &numDims, dims, nullptr) == -1) {
        std::snprintf(messageText, sizeof messageText, "Inquiry for (%d) %s failed ", group,
                      varName);
        return ErrorHandler(messageText, "mdisc0", __LINE__, TXNetCDFReadError);
    }
    long lengths[NC_MAX_VAR_DIMS] = {};
    int f = 0;
    // f becomes the position of the entry dimension. With dimensions frame, entry, depth it is 1,
    // so the entries are lengths[1] and the depth lengths[2]; without a frame dimension it is 0. A
    // variable with no dimension after the entries reports depth 0.
    for (int i = 0; i < numDims; ++i) {
        TXDimensionInq(ncid, dims[i], nullptr, &lengths[i]);
        if (dims[i] == dimensions.GetFileDimID(frameDimension, 0))
            ++f;
    }
    // A variable without a readable fill value of its own reports -1.
    if (fill != nullptr) {
        int32_t value = -1;
        *fill = txatt::readExactly(ncid, varId, "_FillValue", NC_INT, 1, &value) ? value : -1;
    }
    if (entries != nullptr)
        *entries = static_cast<int>(lengths[f]);
    if (depth != nullptr)
        *depth = f + 1 < numDims ? static_cast<int>(lengths[f + 1]) : 0;
    if (groupName != nullptr)
        std::strcpy(groupName, record.GetName());
    return dims[f];
}

int TXDiscrete::GroupInq(const char* group, int* entries, int* depth, int32_t* fill) {
    const char* wanted = group != nullptr ? group : "";
    for (int g = 0; g < numGroups && static_cast<size_t>(g) < groups.size(); ++g)
        if (std::strcmp(groups[static_cast<size_t>(g)]->GetName(), wanted) == 0)
            return GroupInq(g, nullptr, entries, depth, fill);
    std::snprintf(messageText, sizeof messageText, "Group: %s not found", wanted);
    return ErrorHandler(messageText, "mdisc0", __LINE__, TXGeneralError);
}

// Rebuilds the group list from the variables whose names begin with "Group-", so the variable
// records must be loaded first. The old list is cleared, which lets the call be repeated without
// doubling groups. Group numbers follow the order of the variables.
int TXDiscrete::ReadInDiscreteInfo() {
    numGroups = 0;
    groups.clear();
    // From file version 5 on, the dimension has the same name as the variable. In older files the
    // dimension of "Group-north" is called "Group-north-NumGroups". A scheme without a data set
    // uses the newer form.
    const bool newNames = dataSet == nullptr || dataSet->GetFileVersionNumber() >= 5;
    for (auto& record : variables) {
        if (!record || std::strncmp(record->GetVarName(), "Group-", 6) != 0)
            continue;
        record->SetVarFlags(record->GetVarFlags() | TXVarGroupFound);
        std::unique_ptr<TXGrouping_c> group(new (std::nothrow) TXGrouping_c());
        if (!group)
            return ErrorHandler("Alloc Failed", "mdisc0", __LINE__, TXGeneralError);
        // Skips the 6 characters of "Group-", so that the record holds the bare name, as
        // DefineGroup stores it.
        const char* groupName = record->GetVarName() + 6;
        char dimName[TXDerivedNameSize];
        std::snprintf(dimName, sizeof dimName, newNames ? "Group-%s" : "Group-%s-NumGroups",
                      groupName);
        const int dimId = GetDimID(dimName);
        group->Set(groupName, 1, &dimId);
        try {
            groups.push_back(std::move(group));
        } catch (const std::bad_alloc&) {
            return ErrorHandler("Alloc Failed", "mdisc0", __LINE__, TXGeneralError);
        }
        ++numGroups;
    }
    // Lines and tags are optional. When they are absent their ids become negative and later calls
    // report them as not configured, so opening does not fail.
    ReadInLineInfo();
    ReadInTagInfo();
    return 1;
}

// Reads the ids at positions first to last of a single entry. The entry is given as both ends of
// the first range, since ranges include both ends. The name must be the bare one, without prefix.
int TXDiscrete::GetGroupEntry(const char* group, int entry, int first, int last, int32_t* values) {
    const char* wanted = group != nullptr ? group : "";
    for (int g = 0; g < numGroups && static_cast<size_t>(g) < groups.size(); ++g) {
        if (std::strcmp(groups[static_cast<size_t>(g)]->GetName(), wanted) != 0)
            continue;
        char varName[TXDerivedNameSize];
        std::snprintf(varName, sizeof varName, "Group-%s", wanted);
        return TXScheme::GetVar(varName, entry, entry, first, last, 0, 0, 0, 0, values);
    }
    std::snprintf(messageText, sizeof messageText, "%s is not a Group", wanted);
    return ErrorHandler(messageText, "mdisc0", __LINE__, TXNameNotMatched);
}

// Points here form a plain list, so one range is enough and the ranges for the other two
// directions are passed as 0.
int TXDiscrete::GetSubstance(int32_t first, int32_t last, short* ids) {
    if (substanceVarID < 0)
        return ErrorHandler("No Substances in Scheme", "mdisc0", __LINE__, TXNotDefined);
    return TXScheme::GetVar(substanceVarID, first, last, 0, 0, 0, 0, 0, 0, ids);
}

int TXDiscrete::WriteSubstance(int32_t first, int32_t last, const short* ids) {
    if (substanceVarID < 0)
        return ErrorHandler("No Substances in Scheme", "mdisc0", __LINE__, TXNotDefined);
    return TXScheme::WriteVarArray(substanceVarID, first, last, 0, 0, 0, 0, 0, 0, ids);
}

// Writes part of one entry; the overload below does the same for a run of entries. Both accept the
// group name with or without its prefix, unlike GetGroupEntry.
int TXDiscrete::WriteGroup(const char* group, int entry, int first, int last,
                           const int32_t* values) {
    return TXScheme::WriteVarArray(GroupVariableName(group), entry, entry, first, last, 0, 0, 0, 0,
                                   values);
}

int TXDiscrete::WriteGroup(const char* group, int firstEntry, int lastEntry, int first, int last,
                           const int32_t* values) {
    return TXScheme::WriteVarArray(GroupVariableName(group), firstEntry, lastEntry, first, last, 0,
                                   0, 0, 0, values);
}

// Lines -------------------------------------------------------------------

int TXDiscrete::PrepareNodeElement(int elementId, const char* already, const char* what,
                                   int32_t count) {
    // The checks shared by ConfigureLines and ConfigureTags: the element must not exist yet, the
    // node element must, and the count must be at least 1. Define mode is entered last, so a
    // refused call does not cause the switch. The result is the node element's id, or -1.
    if (elementId >= 0)
        return ErrorHandler(already, "mdisc0", __LINE__, TXGeneralError);
    const int node = GetNodeElementID();
    if (node < 0)
        return ErrorHandler("Node ID bad, internal error", "mdisc0", __LINE__, TXGeneralError);
    if (count < 1) {
        std::snprintf(messageText, sizeof messageText, "%s: %d invalid", what,
                      static_cast<int>(count));
        return ErrorHandler(messageText, "mdisc0", __LINE__, TXGeneralError);
    }
    if (Define() == -1)
        return -1;
    return node;
}

// Reports the given message and returns null while the element is not configured. Its callers turn
// that null into -1, so an unconfigured element and a failed call look alike to their users.
mElement_c* TXDiscrete::ConfiguredElement(int elementId, const char* missing) {
    if (elementId < 0) {
        ErrorHandler(missing, "mdisc0", __LINE__, TXGeneralError);
        return nullptr;
    }
    return GetElement(elementId);
}

int TXDiscrete::SetConfiguredCount(int elementId, const char* missing, int32_t count,
                                   int32_t frame) {
    if (elementId < 0)
        return ErrorHandler(missing, "mdisc0", __LINE__, TXGeneralError);
    return SetNumElements(elementId, count, frame);
}

int TXDiscrete::ConfigureLines(int32_t lines, int timeVarying) {
    const int node =
        PrepareNodeElement(lineElementID, "Lines already configured", "Num Lines", lines);
    if (node < 0)
        return -1;
    // A line is an element with 2 members, its two end points.
    const int id = DefineElement("Lines", node, lines, 2, timeVarying, nullptr);
    // The id is kept only on success; otherwise a second call would be refused as already
    // configured.
    if (id >= 0)
        lineElementID = id;
    return id;
}

// Finds the element by the name under which ConfigureLines defined it; the two texts must stay
// equal. A file without lines leaves a negative id.
int TXDiscrete::ReadInLineInfo() {
    lineElementID = GetElementID("Lines");
    return 1;
}

int TXDiscrete::SetNumLinesforFrame(int32_t lines, int32_t frame) {
    return SetConfiguredCount(lineElementID, "Lines not configured", lines, frame);
}

int TXDiscrete::WriteLineNodeIDs(int32_t first, int32_t last, const int32_t* ids) {
    mElement_c* element = GetLineElement();
    return element == nullptr ? -1 : element->WriteElement(first, last, 0, 1, ids);
}

int TXDiscrete::GetLineNodeIDs(int32_t first, int32_t last, int32_t* ids) {
    mElement_c* element = GetLineElement();
    return element == nullptr ? -1 : element->GetMembers(first, last, 0, 1, ids);
}

int TXDiscrete::GetNumLineVars() {
    mElement_c* element = GetLineElement();
    return element == nullptr ? -1 : element->GetNumVariables();
}

// The list must have room for as many ids as GetNumLineVars returns.
int TXDiscrete::GetLineVarIDs(int* ids) {
    mElement_c* element = GetLineElement();
    if (element == nullptr)
        return -1;
    if (ids == nullptr)
        return ErrorHandler("VarIDList passed as NULL", "mdisc0", __LINE__, TXGeneralError);
    return element->GetVarIDs(ids);
}

// A frame of -1 is handed on as -5 and other frame numbers unchanged. GetNumTags maps it the same
// way, so the two should be changed together.
int32_t TXDiscrete::GetNumLines(int32_t frame) {
    mElement_c* element = GetLineElement();
    return element == nullptr ? -1 : element->GetNumElements(frame == -1 ? -5 : frame);
}

// The result can also be -1 when there are no lines, so a plain test for nonzero would take that
// case for time-varying.
int TXDiscrete::AreLinesTimeVariable() {
    mElement_c* element = GetLineElement();
    return element == nullptr ? -1 : element->IsTimeVar();
}

mElement_c* TXDiscrete::GetLineElement() {
    return ConfiguredElement(lineElementID, "Lines not configured");
}

// Tags --------------------------------------------------------------------

int TXDiscrete::ConfigureTags(const char* longName, int32_t tags, int idsTimeVarying,
                              int textsTimeVarying, int maxLength) {
    // Tags consist of two parts: an element that ties each tag to one point, and a character
    // variable on that element with the texts. The two have separate time flags, so the texts can
    // change while the points stay, or the other way round.
    const int node =
        PrepareNodeElement(tagElementID, "Tags already configured", "Initial Num Tags", tags);
    if (node < 0)
        return -1;
    const int element = DefineElement("Tags", node, tags, 1, idsTimeVarying, nullptr);
    if (element < 0)
        return -1;
    tagElementID = element;
    // One character is added for the terminator: a maxLength of 15 gives a text dimension of 16.
    const int id =
        DefineVariable("Tag-Strings", longName, NC_CHAR, nullptr, "String-tags for points",
                       textsTimeVarying, maxLength + 1, 0, element, nullptr);
    if (id >= 0)
        tagVarID = id;
    return id;
}

// Tags count as present only when both the element and its text variable are found. With the
// variable missing the element id is reset to -1, so that later calls report tags as not
// configured.
int TXDiscrete::ReadInTagInfo() {
    tagElementID = GetElementID("Tags");
    if (tagElementID < 0)
        return 1;
    // A missing text variable is an ordinary case here, so the lowest report flag is cleared for
    // the lookup alone and the caller's setting is put back straight after.
    const int savedFlags = errorReportFlags;
    errorReportFlags &= ~1;
    tagVarID = GetVarID("Tag-Strings", ~0u);
    errorReportFlags = savedFlags;
    if (tagVarID < 0)
        tagElementID = -1;
    return 1;
}

mElement_c* TXDiscrete::GetTagElement() {
    return ConfiguredElement(tagElementID, "Tags not configured");
}

// The text variable has an id of its own, so this check is separate from the one in GetTagElement.
TXVar_c* TXDiscrete::GetTagVarRec() {
    if (tagVarID < 0) {
        ErrorHandler("No Tag variable", "mdisc0", __LINE__, TXGeneralError);
        return nullptr;
    }
    return GetVarRec(tagVarID);
}

int TXDiscrete::SetNumTagsforFrame(int32_t tags, int32_t frame) {
    return SetConfiguredCount(tagElementID, "Tags not configured", tags, frame);
}

// A tag has the single member 0, so tags 0 to 9 take 10 ids, against 20 for as many lines.
int TXDiscrete::WriteTagNodeIDs(int32_t first, int32_t last, const int32_t* ids) {
    mElement_c* element = GetTagElement();
    return element == nullptr ? -1 : element->WriteElement(first, last, 0, 0, ids);
}

int TXDiscrete::GetTagNodeIDs(int32_t first, int32_t last, int32_t* ids) {
    mElement_c* element = GetTagElement();
    return element == nullptr ? -1 : element->GetMembers(first, last, 0, 0, ids);
}

int32_t TXDiscrete::GetNumTags(int32_t frame) {
    mElement_c* element = GetTagElement();
    return element == nullptr ? -1 : element->GetNumElements(frame == -1 ? -5 : frame);
}

int TXDiscrete::AreTagNodeIDsTimeVariable() {
    mElement_c* element = GetTagElement();
    return element == nullptr ? -1 : element->IsTimeVar();
}

// Answers for the texts, while AreTagNodeIDsTimeVariable answers for the points they belong to.
// Here too -1 means that there is no such variable.
int TXDiscrete::AreTagValuesTimeVariable() {
    TXVar_c* record = GetTagVarRec();
    return record == nullptr ? -1 : record->IsTimeVar();
}

// The characters run along the last dimension, whose length is returned. It includes the extra
// character from ConfigureTags: tags configured with 15 report 16, the room one text needs with
// its terminator.
int32_t TXDiscrete::GetMaxTagLength() {
    TXVar_c* record = GetTagVarRec();
    // A record without dimensions would otherwise ask for dimension number -1 below.
    if (record == nullptr || record->GetNumDims() < 1)
        return -1;
    return GetDimLength(record->GetDimID(record->GetNumDims() - 1), 0);
}
