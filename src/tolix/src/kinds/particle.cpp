// The particle scheme kind: creation, sources, the per-particle source and
// particle-id variables, and the source list of the header.
#include "tolix/particle.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

namespace {

// Passed with __LINE__ to ErrorHandler, so that a report can be traced to this source.
constexpr const char* unit = "mpart";

// Copies text without its trailing blanks.
std::string trimmed(const char* text) {
    std::string value = text != nullptr ? text : "";
    // Blanks are removed from the end alone: "stack 1  " becomes "stack 1". Tabs and inner blanks
    // stay, and text made up of blanks becomes empty. The empty test must come first, since back()
    // on an empty string is undefined.
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return value;
}

void setKind(char* type, size_t size) {
    std::snprintf(type, size, "%s", "Particle");
}

} // namespace

TXParticle::TXParticle() {
    setKind(type, sizeof type);
}

TXParticle::TXParticle(const char* schemeName, const char* file, int32_t points)
    : TXDiscrete(schemeName, file, points) {
    setKind(type, sizeof type);
}

TXParticle::~TXParticle() {
    // Definitions still open are written while the object is a particle
    // scheme, so that the source list reaches the header.
    CleanupSchemeforClose();
    closed = true;
}

// Name, file name and point count are those already held by the object, so they must be set before
// this call, for example by the constructor that takes them.
int TXParticle::Create(int headerId, int number, TXDataSet* set, char* dataClass, char* source,
                       char* model) {
    return CreateParticle(name, fileName, headerId, number, frameXPoints.at(0), dataClass, source,
                          model, set);
}

int TXParticle::Create(int headerId, int number, TXDataSet* set) {
    return Create(headerId, number, set, nullptr, nullptr, nullptr);
}

// Builds a discrete scheme first and then turns it into a particle one. The order matters: the
// steps after CreateDiscrete need the base file, the header entry and the point dimension it sets
// up. Sources start at zero and are added later through ConfigureParticles and DefineSource.
int TXParticle::CreateParticle(const char* schemeName, const char* file, int headerId, int number,
                               int32_t points, const char* dataClass, const char* source,
                               const char* model, TXDataSet* set) {
    if (CreateDiscrete(schemeName, file, headerId, number, points, dataClass, source, model, set) ==
        -1)
        return -1;
    numSources = 0;
    sources.clear();

    // The header entry gets the source-name list and the source count.
    DefineHeaderList("SourceList", "NumberofSources", &numSources, &sourceListVarID);

    // The base file was made as a discrete one: it is in define mode still.
    char field[TypeSize] = {};
    fstr(field, "Particle", 0, sizeof field);
    // The full width of the field is written, not just the letters of the name, so the attribute
    // has a fixed length of TypeSize.
    TXWriteAttribute(baseFileID, NC_GLOBAL, "SchemeType", NC_CHAR, sizeof field, field);
    // The number of particles changes from frame to frame.
    if (xDimension >= 0)
        SetDimTimeVarFlag(xDimension, 1);
    return Define();
}

int TXParticle::Open(char* schemeName, int headerId, int number, char* directory, int mode,
                     TXDataSet* set) {
    if (TXDiscrete::Open(schemeName, headerId, number, directory, mode, set) == -1)
        return -1;
    // Source details are read after the discrete open because they depend on the data set, the
    // entry and the variables it has found. A failure here invalidates the scheme instead of
    // leaving it half open.
    if (ReadInParticleInfo() == -1)
        return InvalidateScheme();
    return 1;
}

int TXParticle::ReadInParticleInfo() {
    numSources = 0;
    sources.clear();
    // A scheme with no data set is treated like one in a floating set: there is no header to read,
    // header stays -1 and the source count stays 0, so the list below is skipped.
    const bool floating = dataSet == nullptr || dataSet->IsFloating() != 0;
    const int header = floating ? -1 : dataSet->GetTxkaID();
    if (!floating) {
        short count = 0;
        bool present;
        bool found;
        {
            SuppressOptions_c quiet(&ncopts, &ncerr);
            nc_type valueType = 0;
            int length = 0;
            // Type and length are checked before the value is fetched, because count has room for
            // one short. An attribute with two values, or one of type NC_INT, would write past it.
            // The separate present flag lets the message tell a missing attribute from a malformed
            // one.
            present = TXAttributeInq(header, entryID, "NumberofSources", &valueType, &length) != -1;
            found = present && valueType == NC_SHORT && length == 1 &&
                    TXGetAttribute(header, entryID, "NumberofSources", &count) != -1;
        }
        if (!found) {
            // Named with the entry and its type: a scheme of another kind whose type was made
            // "Particle" has no count of sources.
            const std::string text = "Unable to find Source Information: Scheme '" +
                                     std::string(name) + "' of " + ShownHeaderPath() + ": " +
                                     EntryItemName("NumberofSources") +
                                     (present ? " is not one short number" : " is missing") +
                                     ", which the entry of a scheme of type \"Particle\" (" +
                                     EntryItemName("SchemeType") + ") holds";
            // The result is not returned: reading goes on with numSources at 0.
            ErrorHandler(text.c_str(), unit, __LINE__, TXNetCDFReadError);
        } else
            numSources = count < 0 ? 0 : count;
    }
    if (numSources > 0) {
        // The suffix "--SourceList" takes 12 characters and the terminator one more, so 16 beyond
        // the prefix size is enough.
        char listName[EntryPrefixSize + 16];
        std::snprintf(listName, sizeof listName, "%s--SourceList", entryPrefix);
        {
            SuppressOptions_c quiet(&ncopts, &ncerr);
            sourceListVarID = TXVariableID(header, listName);
        }
        if (sourceListVarID < 0)
            return ErrorHandler("No SourceList Found", unit, __LINE__, TXNetCDFReadError);
        const int width = dataSet->GetMaxEntryLength() + 1;
        // One character longer than the stored width, so a row filled to its end is still
        // terminated. With a maximum entry length of 31, width is 32 and the buffer holds 33.
        std::string row(static_cast<size_t>(width) + 1, '\0');
        for (short i = 0; i < numSources; ++i) {
            // Row i of the two-dimensional list is read in full. Its position becomes the index in
            // sources, which is the number callers use for that source.
            const long start[2] = {i, 0};
            const long count[2] = {1, width};
            std::fill(row.begin(), row.end(), '\0');
            if (TXGetVariable(header, sourceListVarID, start, count, row.data()) == -1)
                return ErrorHandler("No SourceList Found", unit, __LINE__, TXNetCDFReadError);
            try {
                sources.emplace_back(row.c_str());
            } catch (const std::bad_alloc&) {
                return ErrorHandler("A call to allocate memory has failed", unit, __LINE__,
                                    TXGeneralError);
            }
        }
    }

    const int savedFlags = errorReportFlags;
    // Either field may be absent in a valid scheme, so bit 0 of the report flags is cleared for
    // the two lookups. The saved value must be put back before any return, or later errors would
    // be handled under the changed flags.
    errorReportFlags &= ~1;
    particleIDVarID = GetVarID("ParticleID", ~0u);
    sourceIDVarID = GetVarID("SourceID", ~0u);
    errorReportFlags = savedFlags;
    particleIDConfig = particleIDVarID >= 0 ? 1 : 0;
    // A scheme without sources may lack SourceID. One whose header lists sources may not, as the
    // particles could not then be tied to them.
    if (sourceIDVarID < 0 && numSources > 0)
        return ErrorHandler("SourceID field not found", unit, __LINE__, TXNotDefined);
    return 1;
}

// The list id is looked up again only if the scheme had one and its data set has a header. An id
// of -1 is left alone, so a scheme without a list does not gain one here.
void TXParticle::RefreshHeaderIDs() {
    TXDiscrete::RefreshHeaderIDs();
    if (sourceListVarID >= 0 && dataSet != nullptr && dataSet->IsFloating() == 0)
        sourceListVarID = HeaderListID("SourceList");
}

int TXParticle::WriteDefinitions() {
    TXDiscrete::Definitions();
    return Definitions();
}

// Rebuilds the source names from the variables that carry the TXVarParticleSource flag and writes
// them to the header as a count and a block of fixed-width rows. Rows follow the order of the
// variables list, so that order must keep matching the source numbers given out by DefineSource.
// The discrete definitions come last and supply the result.
int TXParticle::Definitions() {
    if (CheckBasicDefinitions() != 1)
        return -1;
    const bool floating = dataSet == nullptr || dataSet->IsFloating() != 0;
    const int width = dataSet != nullptr ? dataSet->GetMaxEntryLength() + 1 : 1;
    const int rows = numSources > 0 ? numSources : 0;
    std::string names;
    try {
        names.assign(static_cast<size_t>(rows) * static_cast<size_t>(width), '\0');
    } catch (const std::bad_alloc&) {
        return ErrorHandler("A call to allocate memory has failed", unit, __LINE__, TXGeneralError);
    }
    int filled = 0;
    for (const auto& record : variables) {
        if (!record || (record->GetVarFlags() & TXVarParticleSource) == 0)
            continue;
        // The block has exactly rows entries, so a further flagged variable must stop here. With 2
        // rows of width 32 the block is 64 bytes, and a third name would start at byte 64, just
        // past its end.
        if (filled >= rows)
            return ErrorHandler("Error in VarList- memory corrupt", unit, __LINE__, TXGeneralError);
        fstr(names.data() + static_cast<size_t>(filled) * static_cast<size_t>(width),
             record->GetVarName(), 0, width);
        ++filled;
    }
    // With no sources, or without a header, nothing is written and the method goes straight on to
    // the discrete definitions.
    if (filled > 0 && !floating) {
        const short count = static_cast<short>(filled);
        if (!WriteHeaderCount("NumberofSources", &count))
            return ErrorHandler("Unable to Write Particle Definitions", unit, __LINE__,
                                TXNetCDFWriteError);
        const int header = dataSet->GetTxkaID();
        const long start[2] = {0, 0};
        // Covers just the rows filled in this pass; later rows of the header list are not touched.
        const long count2[2] = {filled, width};
        if (sourceListVarID < 0 ||
            TXWriteVariable(header, sourceListVarID, start, count2, names.data()) == -1)
            return ErrorHandler("Unable to Write Particle Definitions", unit, __LINE__,
                                TXNetCDFWriteError);
    }
    return TXDiscrete::Definitions();
}

// Adds the per-particle variables on request. Both arguments count as requests when above zero;
// sourceCount does not reserve or limit sources, whose number grows with each DefineSource. Both
// lookups are done first, with bit 0 of the report flags cleared, since not finding the fields is
// the normal case here.
int TXParticle::ConfigureParticles(int particleIDs, int sourceCount) {
    const int savedFlags = errorReportFlags;
    errorReportFlags &= ~1;
    const bool haveSources = GetVarID("SourceID", ~0u) >= 0;
    const bool haveIDs = GetVarID("ParticleID", ~0u) >= 0;
    errorReportFlags = savedFlags;
    if (sourceCount > 0) {
        if (haveSources)
            return ErrorHandler("Particle Sources Already Defined", unit, __LINE__,
                                TXAlreadyDefined);
        const int id = DefineVariable("SourceID", nullptr, NC_SHORT, 1, 1, 1, TXVarPointIdentifier);
        if (id < 0)
            return -1;
        sourceIDVarID = id;
        numSources = 0;
        sources.clear();
    }
    if (particleIDs <= 0)
        return 1;
    if (haveIDs)
        return ErrorHandler("Particle ID's", unit, __LINE__, TXAlreadyDefined);
    particleIDConfig = particleIDs;
    const int id = DefineVariable("ParticleID", nullptr, NC_INT, 1, 1, 1, TXVarPointIdentifier);
    if (id < 0)
        return -1;
    particleIDVarID = id;
    return 1;
}

// A source is stored as four variables: a short named after the source that holds its number, and
// three floats for its location. ConfigureParticles must have created SourceID first, unless
// opening the scheme found it. An error part way returns -1 without removing the variables already
// defined.
int TXParticle::DefineSource(const char* sourceName, const char* longName, const char* comment,
                             int moving, float x, float y, float z, const char* locationComment,
                             short* number) {
    // New variables are added below, so the scheme has to be back in define mode first.
    if (Define() == -1)
        return -1;
    if (sourceIDVarID < 0)
        return ErrorHandler("Must Configure Particles First", unit, __LINE__, TXNotConfigured);
    const std::string wanted = sourceName != nullptr ? sourceName : "";
    // Numbers run from 0 in order of definition. With two sources present the new one gets 2: that
    // value is written to its variable and returned through number, and numSources becomes 3.
    const short index = numSources < 0 ? 0 : numSources;

    const int id = DefineVariable(wanted.c_str(), longName, NC_SHORT, 1, 0, 0, TXVarParticleSource);
    if (id < 0)
        return -1;
    if (TXVar_c* record = GetVarRec(id); record != nullptr && comment != nullptr)
        record->SetComment(comment);
    if (WriteVarArray(id, 0, 0, 0, 0, 0, 0, 0, 0, &index) == -1)
        return -1;

    // The locations take the scheme's coordinate units.
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        nc_type valueType = 0;
        int length = 0;
        if (TXAttributeInq(baseFileID, NC_GLOBAL, "CoordUnits", &valueType, &length) == -1 ||
            valueType != NC_CHAR)
            return ErrorHandler("Attribute CoordUnits Not Found", unit, __LINE__,
                                TXNetCDFReadError);
    }
    static const char* const forms[3] = {"%s-Xloc", "%s-Yloc", "%s-Zloc"};
    const float values[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        char locationName[TXDerivedNameSize];
        std::snprintf(locationName, sizeof locationName, forms[axis], wanted.c_str());
        // The moving flag decides whether the location is a time variable; SourceInq later
        // recovers it through IsTimeVar. All three axes get the same setting.
        const int locationId = DefineVariable(locationName, nullptr, NC_FLOAT, 1,
                                              moving != 0 ? 1 : 0, 0, TXVarSourceLocation);
        if (locationId < 0)
            return -1;
        // The comment is stored on the X location alone, and SourceInq reads it back from there.
        // Moving it to another axis would need a change in both places.
        if (axis == 0 && locationComment != nullptr)
            if (TXVar_c* record = GetVarRec(locationId))
                record->SetComment(trimmed(locationComment).c_str());
        if (WriteVarArray(locationId, 0, 0, 0, 0, 0, 0, 0, 0, &values[axis]) == -1)
            return -1;
    }
    try {
        // The name is appended before numSources grows, so a failed allocation leaves the count
        // unchanged. The new name's index then equals the number given out.
        sources.push_back(wanted);
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Alloc Failed", unit, __LINE__, TXGeneralError);
    }
    if (number != nullptr)
        *number = index;
    numSources = static_cast<short>(index + 1);
    return 1;
}

// Answers from the variables themselves, not from the stored ids, with bit 0 of the report flags
// cleared because absence is a normal answer. Null outputs are skipped.
int TXParticle::GetParticleConfig(int* hasParticleIDs, int* hasSources) {
    const int savedFlags = errorReportFlags;
    errorReportFlags &= ~1;
    if (hasParticleIDs != nullptr)
        *hasParticleIDs = GetVarID("ParticleID", ~0u) >= 0 ? 1 : 0;
    if (hasSources != nullptr)
        *hasSources = GetVarID("SourceID", ~0u) >= 0 ? 1 : 0;
    errorReportFlags = savedFlags;
    return 1;
}

// Returns the number of the first source whose name matches exactly, case included, or -1 without
// a report. A null name is compared as empty text. The loop is bounded by the list size as well as
// by numSources, so the index stays valid if the two differ.
int TXParticle::FindSource(const char* sourceName) const {
    const std::string wanted = sourceName != nullptr ? sourceName : "";
    for (short i = 0; i < numSources && static_cast<size_t>(i) < sources.size(); ++i)
        if (sources[static_cast<size_t>(i)] == wanted)
            return i;
    return -1;
}

int TXParticle::SourceInq(short number, char* sourceName, char* comment, int* moving,
                          char* locationComment) {
    // With two sources, 0 and 1 pass and 2 is refused as "SourceIndex 2". The size test guards the
    // vector access should the list be shorter than the count.
    if (number < 0 || number >= numSources || static_cast<size_t>(number) >= sources.size()) {
        std::snprintf(messageText, sizeof messageText, "SourceIndex %d", number);
        return ErrorHandler(messageText, unit, __LINE__, TXInvalidIdOrIndex);
    }
    const std::string& entry = sources[static_cast<size_t>(number)];
    if (sourceName != nullptr)
        std::snprintf(sourceName, TXNameSize, "%s", entry.c_str());
    return SourceInq(entry.c_str(), comment, moving, locationComment);
}

// Returns the source number, which may be 0, so callers must test for -1 and not for zero. Null
// outputs are skipped; the text buffers must hold TXNameSize characters, and longer text is cut to
// fit.
int TXParticle::SourceInq(const char* sourceName, char* comment, int* moving,
                          char* locationComment) {
    if (numSources <= 0)
        return ErrorHandler("No Sources Defined For Scheme", unit, __LINE__, TXNotDefined);
    const int number = FindSource(sourceName);
    if (number < 0)
        return -1;
    const std::string wanted = trimmed(sourceName);
    TXVar_c* record = GetVarRec(wanted.c_str(), ~0u);
    if (record == nullptr)
        return -1;
    if (comment != nullptr)
        std::snprintf(comment, TXNameSize, "%s", record->GetComment());
    char locationName[TXDerivedNameSize];
    // The X location stands for all three, since DefineSource gives the axes the same moving
    // setting and puts the comment here.
    std::snprintf(locationName, sizeof locationName, "%s-Xloc", wanted.c_str());
    TXVar_c* location = GetVarRec(locationName, ~0u);
    if (location == nullptr)
        return -1;
    if (moving != nullptr)
        *moving = location->IsTimeVar();
    if (locationComment != nullptr)
        std::snprintf(locationComment, TXNameSize, "%s", location->GetComment());
    return number;
}

int TXParticle::WriteSourceLoc(short number, float x, float y, float z) {
    if (number < 0 || number >= numSources || static_cast<size_t>(number) >= sources.size()) {
        std::snprintf(messageText, sizeof messageText, "SourceIndex %d", number);
        return ErrorHandler(messageText, unit, __LINE__, TXInvalidIdOrIndex);
    }
    return WriteSourceLoc(sources[static_cast<size_t>(number)].c_str(), x, y, z);
}

// Writes the axes one after another under the names DefineSource built, such as "stack1-Xloc" for
// the source "stack1". A failure on Y returns at once, with X already written.
int TXParticle::WriteSourceLoc(const char* sourceName, float x, float y, float z) {
    const std::string wanted = trimmed(sourceName);
    static const char* const forms[3] = {"%s-Xloc", "%s-Yloc", "%s-Zloc"};
    const float values[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        char locationName[TXDerivedNameSize];
        std::snprintf(locationName, sizeof locationName, forms[axis], wanted.c_str());
        if (TXScheme::WriteVarArray(locationName, 0, 0, 0, 0, 0, 0, 0, 0, &values[axis]) == -1)
            return -1;
    }
    return 1;
}

int TXParticle::GetSourceLoc(short number, float* x, float* y, float* z) {
    if (number < 0 || number >= numSources || static_cast<size_t>(number) >= sources.size()) {
        std::snprintf(messageText, sizeof messageText, "SourceIndex %d", number);
        return ErrorHandler(messageText, unit, __LINE__, TXInvalidIdOrIndex);
    }
    return GetSourceLoc(sources[static_cast<size_t>(number)].c_str(), x, y, z);
}

int TXParticle::GetSourceLoc(const char* sourceName, float* x, float* y, float* z) {
    if (numSources <= 0)
        return ErrorHandler("No Sources Defined For Scheme", unit, __LINE__, TXNotDefined);
    const std::string wanted = trimmed(sourceName);
    static const char* const forms[3] = {"%s-Xloc", "%s-Yloc", "%s-Zloc"};
    float* outputs[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        // A null pointer means the caller does not want that axis, so its variable is not read.
        if (outputs[axis] == nullptr)
            continue;
        char locationName[TXDerivedNameSize];
        std::snprintf(locationName, sizeof locationName, forms[axis], wanted.c_str());
        if (TXScheme::GetVar(locationName, 0, 0, 0, 0, 0, 0, 0, 0, outputs[axis]) == -1)
            return -1;
    }
    return 1;
}

// One particle is a range whose first and last point are the same, which shows that last is
// included. The addresses of the arguments are good for the length of the call.
int TXParticle::WriteParticle(int32_t point, short substance, short source, int32_t particleID) {
    return WriteParticle(point, point, &substance, &source, &particleID);
}

// Writes up to three values per particle, in the order substance, source, id. Substance and source
// are skipped without error when the array is null or the scheme lacks the variable. The first
// failed write returns -1 and leaves the earlier ones in place.
int TXParticle::WriteParticle(int32_t first, int32_t last, const short* substances,
                              const short* sourceNumbers, const int32_t* particleIDs) {
    if (substances != nullptr && substanceVarID >= 0 &&
        TXDiscrete::WriteSubstance(first, last, substances) == -1)
        return -1;
    if (sourceNumbers != nullptr && sourceIDVarID >= 0 &&
        TXScheme::WriteVarArray(sourceIDVarID, first, last, 0, 0, 0, 0, 0, 0, sourceNumbers) == -1)
        return -1;
    // Without configured ids the id array is ignored and the call succeeds, which lets the
    // single-particle form pass an id in every case.
    if (particleIDConfig <= 0)
        return 1;
    // Once ids are configured their variable must exist, even if the caller passed a null array.
    if (particleIDVarID < 0)
        return ErrorHandler("No ParticleIDs in Scheme", unit, __LINE__, TXNotDefined);
    if (particleIDs != nullptr &&
        TXScheme::WriteVarArray(particleIDVarID, first, last, 0, 0, 0, 0, 0, 0, particleIDs) == -1)
        return -1;
    return 1;
}

int TXParticle::WriteSource(int32_t first, int32_t last, const short* sourceNumbers) {
    if (sourceIDVarID < 0)
        return ErrorHandler("No Sources in Scheme", unit, __LINE__, TXNotDefined);
    return TXScheme::WriteVarArray(sourceIDVarID, first, last, 0, 0, 0, 0, 0, 0, sourceNumbers);
}

// Unlike WriteParticle, which passes over ids that are not configured, this call reports them as
// an error, because writing ids is its whole purpose.
int TXParticle::WriteParticleID(int32_t first, int32_t last, const int32_t* ids) {
    if (particleIDConfig <= 0 || particleIDVarID < 0)
        return ErrorHandler("No ParticleIDs in Scheme", unit, __LINE__, TXNotDefined);
    return TXScheme::WriteVarArray(particleIDVarID, first, last, 0, 0, 0, 0, 0, 0, ids);
}

int TXParticle::GetSource(int32_t first, int32_t last, short* sourceNumbers) {
    // Reading asks for at least one defined source as well as the SourceID variable, whereas
    // WriteSource needs just the variable.
    if (numSources <= 0 || sourceIDVarID < 0)
        return ErrorHandler("No Sources in Scheme", unit, __LINE__, TXNotDefined);
    return TXScheme::GetVar(sourceIDVarID, first, last, 0, 0, 0, 0, 0, 0, sourceNumbers);
}

// Needs both the configuration flag and the variable id, which ReadInParticleInfo sets on opening
// and ConfigureParticles sets on definition. The ids array must have room for last - first + 1
// values: points 5 to 9 need five.
int TXParticle::GetPartID(int32_t first, int32_t last, int32_t* ids) {
    if (particleIDConfig <= 0 || particleIDVarID < 0)
        return ErrorHandler("No ParticleIDs in Scheme", unit, __LINE__, TXNotDefined);
    return TXScheme::GetVar(particleIDVarID, first, last, 0, 0, 0, 0, 0, 0, ids);
}
