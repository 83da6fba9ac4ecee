#pragma once

// TXDiscrete: the scheme kind of scattered points, each frame a list of
// points with one value per point for every variable; optionally groups
// (named lists of entries), lines (pairs of points), tags (a text per tagged
// point) and substances.

#include <memory>
#include <vector>

#include "tolix/scheme.h"

class mElement_c;

// One group of a discrete scheme: its name (without "Group-") and the
// dimension ids of its entries.
class TXGrouping_c {
public:
    static constexpr int MaxDims = 7;

    TXGrouping_c() { Reset(); }
    virtual ~TXGrouping_c() { Reset(); }
    TXGrouping_c(const TXGrouping_c&) = default;
    TXGrouping_c& operator=(const TXGrouping_c&) = default;

    const char* GetName() const { return name; }
    int GetNumDims() const { return numDims; }
    const int* GetDimIDs() const { return dimIDs; }
    // Copies the name and the first n ids (at most 7).
    void Set(const char* groupName, int n, const int* ids);

private:
    void Reset();

    char name[TXNameSize];
    int numDims;
    int dimIDs[MaxDims];
};

class TXDiscrete : public TXScheme {
public:
    TXDiscrete();
    TXDiscrete(const char* name, const char* file, int32_t points);
    ~TXDiscrete() override;

    int Create(int headerId, int schemeNumber, TXDataSet* set, char* dataClass, char* source,
               char* model) override;
    int Create(int headerId, int schemeNumber, TXDataSet* set) override;
    int Open(char* name, int headerId, int schemeNumber, char* directory, int mode,
             TXDataSet* set) override;
    int WriteDefinitions() override { return Definitions(); }
    int Definitions();
    void RefreshHeaderIDs() override;
    int EndFrame() override { return 1; }
    int FrameAlloc() override { return 1; }
    int GetNodeElementID() override { return GetElementID("NumberofPoints"); }
    int IsNodeVar(TXVar_c* variable) override;

    // Groups.
    int DefineGroup(const char* groupName, int entries, int depth, const char* comment);
    int DefineGroupVar(int group, const char* varName, const char* text, nc_type valueType,
                       int depth, int timeVarying, const char* comment);
    int DefineGroupVar(const char* group, const char* varName, const char* text, nc_type valueType,
                       int depth, int timeVarying, const char* comment);
    int GetNumGroups() const { return numGroups; }
    int GroupInq(int group, char* groupName, int* entries, int* depth, int32_t* fill);
    int GroupInq(const char* group, int* entries, int* depth, int32_t* fill);
    int WriteGroup(const char* group, int entry, int first, int last, const int32_t* values);
    int WriteGroup(const char* group, int firstEntry, int lastEntry, int first, int last,
                   const int32_t* values);
    // Members first..last of one entry, from the current read frame; the name
    // is the group's own (without "Group-").
    int GetGroupEntry(const char* group, int entry, int first, int last, int32_t* values);

    // Substance ids of a point range: of the current read frame, or written
    // into the current write frame.
    int GetSubstance(int32_t first, int32_t last, short* ids);
    int WriteSubstance(int32_t first, int32_t last, const short* ids);
    using TXScheme::GetSubstance;
    using TXScheme::WriteSubstance;

    // Lines.
    virtual int ConfigureLines(int32_t lines, int timeVarying);
    virtual int ReadInLineInfo();
    // Number of lines of a frame to be written (-1: the next one).
    virtual int SetNumLinesforFrame(int32_t lines, int32_t frame);
    virtual int WriteLineNodeIDs(int32_t first, int32_t last, const int32_t* ids);
    virtual int GetLineNodeIDs(int32_t first, int32_t last, int32_t* ids);
    virtual int GetNumLineVars();
    virtual int GetLineVarIDs(int* ids);
    virtual int32_t GetNumLines(int32_t frame);
    int DoLinesExist() override { return lineElementID >= 0 ? 1 : 0; }
    int GetLineElementID() override { return lineElementID; }
    int AreLinesTimeVariable();
    mElement_c* GetLineElement();

    // Tags.
    int ConfigureTags(const char* longName, int32_t tags, int idsTimeVarying, int textsTimeVarying,
                      int maxLength);
    int ReadInTagInfo();
    // Number of tags of a frame to be written (-1: the next one).
    int SetNumTagsforFrame(int32_t tags, int32_t frame);
    int WriteTagNodeIDs(int32_t first, int32_t last, const int32_t* ids);
    int GetTagNodeIDs(int32_t first, int32_t last, int32_t* ids);
    int32_t GetNumTags(int32_t frame);
    int DoTagsExist() override { return tagElementID >= 0 && tagVarID >= 0 ? 1 : 0; }
    int GetTagElementID() override { return tagElementID; }
    int GetTagVarID() const { return tagVarID; }
    int AreTagNodeIDsTimeVariable();
    int AreTagValuesTimeVariable();
    int32_t GetMaxTagLength();
    TXVar_c* GetTagVarRec();
    mElement_c* GetTagElement();

    // Point counts: of a frame, or of the current read frame; -1 on failure.
    int32_t GetNumPoints(int32_t frame) {
        int32_t n = 0;
        return TXScheme::GetNumPoints(frame, &n, nullptr, nullptr) == -1 ? -1 : n;
    }
    int32_t GetNumPoints() {
        int32_t n = 0;
        return TXScheme::GetNumPoints(&n, nullptr, nullptr) == -1 ? -1 : n;
    }
    using TXScheme::GetNumPoints;

    // One point index in place of the i, j, k ranges.
    virtual int SetXYZLocation(int32_t point, float x, float y, float z) {
        return TXScheme::SetXYZLocation(point, 0, 0, x, y, z);
    }
    virtual int SetXYZLocation(int32_t point, const float* xyz) {
        return TXScheme::SetXYZLocation(point, 0, 0, xyz);
    }
    virtual int SetXYZLocations(int32_t first, int32_t last, float* x, float* y, float* z) {
        return TXScheme::SetXYZLocations(first, last, 0, 0, 0, 0, x, y, z);
    }
    virtual int SetXYZLocations(int32_t first, int32_t last, const float* xyz) {
        return TXScheme::SetXYZLocations(first, last, 0, 0, 0, 0, xyz);
    }
    using TXScheme::SetXYZLocation;
    using TXScheme::SetXYZLocations;
    // A count below 1 is refused: a last element below 0 would mean them all.
    int WriteVarPoint(const char* varName, int32_t point, int n, const void* values) {
        if (n < 1)
            return ErrorHandler("Invalid Parameter ", "scheme2", __LINE__, TXGeneralError);
        return WriteVarArray(varName, point, point, 0, n - 1, 0, 0, 0, 0, values);
    }
    int WriteVarPoint(int varId, int32_t point, int n, const void* values) {
        if (n < 1)
            return ErrorHandler("Invalid Parameter ", "scheme2", __LINE__, TXGeneralError);
        return WriteVarArray(varId, point, point, 0, n - 1, 0, 0, 0, 0, values);
    }
    int WriteVarCell(const char* varName, int32_t point, int cell, const void* value) {
        return WriteVarArray(varName, point, point, cell, cell, 0, 0, 0, 0, value);
    }
    int WriteVarCell(int varId, int32_t point, int cell, const void* value) {
        return WriteVarArray(varId, point, point, cell, cell, 0, 0, 0, 0, value);
    }
    int WriteVarArray(const char* varName, int32_t first, int32_t last, int c0, int c1,
                      const void* values) {
        return TXScheme::WriteVarArray(varName, first, last, c0, c1, 0, 0, 0, 0, values);
    }
    int WriteVarArray(int varId, int32_t first, int32_t last, int c0, int c1, const void* values) {
        return TXScheme::WriteVarArray(varId, first, last, c0, c1, 0, 0, 0, 0, values);
    }
    using TXScheme::WriteVarArray;
    using TXScheme::WriteVarPoint;
    int WriteScalarPoint(const char* varName, int32_t point, float value) {
        return TXScheme::WriteScalarPoint(varName, point, 0, 0, value);
    }
    int WriteScalarPoint(int varId, int32_t point, float value) {
        return TXScheme::WriteScalarPoint(varId, point, 0, 0, value);
    }
    int WriteScalarArray(const char* varName, int32_t first, int32_t last, const float* values) {
        return TXScheme::WriteScalarArray(varName, first, last, 0, 0, 0, 0, values);
    }
    int WriteScalarArray(int varId, int32_t first, int32_t last, const float* values) {
        return TXScheme::WriteScalarArray(varId, first, last, 0, 0, 0, 0, values);
    }
    using TXScheme::WriteScalarArray;
    using TXScheme::WriteScalarPoint;

    // Largest and smallest point counts over all frames.
    int GetNumPointsMaxMin(int32_t* most, int32_t* fewest) {
        return TXScheme::GetNumPointsMaxMin(most, fewest, nullptr, nullptr, nullptr, nullptr);
    }
    using TXScheme::GetNumPointsMaxMin;
    // Locations of points of the current read frame (last TXLastIndex: the
    // last point).  The single-point forms go through the scheme's location
    // reads, so that a kind may supply locations its own way.
    virtual int GetPointLocation(int32_t point, float* x, float* y, float* z) {
        return GetXYZLocations(point, point, 0, 0, 0, 0, x, y, z);
    }
    virtual int GetPointLocation(int32_t point, float* xyz) {
        return GetXYZLocation(point, 0, 0, xyz, xyz + 1, xyz + 2);
    }
    virtual int GetPointLocations(int32_t first, int32_t last, float* x, float* y, float* z) {
        return TXScheme::GetXYZLocations(first, last, 0, 0, 0, 0, x, y, z);
    }
    virtual int GetPointLocations(int32_t first, int32_t last, float* xyz) {
        return TXScheme::GetXYZLocations(first, last, 0, 0, 0, 0, xyz);
    }
    // Values of a point range of the current read frame.
    virtual int GetScalar(const char* varName, int32_t first, int32_t last, float* values) {
        return GetScalar(varName, first, last, 0, 0, 0, 0, values);
    }
    using TXScheme::GetScalar;
    // Per-point extremes over all frames of a point range.
    int GetScalarMax(int n, int32_t first, int32_t last, float* values) {
        return TXScheme::GetScalarMax(n, first, last, 0, 0, 0, 0, values);
    }
    int GetScalarMax(const char* varName, int32_t first, int32_t last, float* values) {
        return TXScheme::GetScalarMax(varName, first, last, 0, 0, 0, 0, values);
    }
    int GetScalarMin(int n, int32_t first, int32_t last, float* values) {
        return TXScheme::GetScalarMin(n, first, last, 0, 0, 0, 0, values);
    }
    int GetScalarMin(const char* varName, int32_t first, int32_t last, float* values) {
        return TXScheme::GetScalarMin(varName, first, last, 0, 0, 0, 0, values);
    }
    int GetVectorMax(int n, int32_t first, int32_t last, float* values) {
        return TXScheme::GetVectorMax(n, first, last, 0, 0, 0, 0, values);
    }
    int GetVectorMax(const char* varName, int32_t first, int32_t last, float* values) {
        return TXScheme::GetVectorMax(varName, first, last, 0, 0, 0, 0, values);
    }
    int GetVectorMin(int n, int32_t first, int32_t last, float* values) {
        return TXScheme::GetVectorMin(n, first, last, 0, 0, 0, 0, values);
    }
    int GetVectorMin(const char* varName, int32_t first, int32_t last, float* values) {
        return TXScheme::GetVectorMin(varName, first, last, 0, 0, 0, 0, values);
    }
    using TXScheme::GetScalarMax;
    using TXScheme::GetScalarMin;
    using TXScheme::GetVectorMax;
    using TXScheme::GetVectorMin;
    // A block of any variable of the current read frame: a point range and a
    // range along the variable's second dimension.
    int GetVar(const char* varName, int32_t first, int32_t last, int32_t firstCell,
               int32_t lastCell, void* values) {
        return TXScheme::GetVar(varName, first, last, firstCell, lastCell, 0, 0, 0, 0, values);
    }
    int GetVar(int varId, int32_t first, int32_t last, int32_t firstCell, int32_t lastCell,
               void* values) {
        return TXScheme::GetVar(varId, first, last, firstCell, lastCell, 0, 0, 0, 0, values);
    }
    using TXScheme::GetVar;

protected:
    int UpdateData(int32_t, short, int) override { return 1; }
    // The discrete part of opening, after the scheme's own: the groups found
    // among the variables, the lines and the tags.
    int ReadInDiscreteInfo();
    int CreateDiscrete(const char* name, const char* file, int headerId, int schemeNumber,
                       int32_t points, const char* dataClass, const char* source, const char* model,
                       TXDataSet* set);
    // The group's variable name "Group-%s" in the scheme's scratch text.
    const char* GroupVariableName(const char* group);
    // On a data set with a header file: defines the entry's name list
    // "<entry>--<suffix>" (rows of MaxVariables by MaxNameLength, when the
    // header has those dimensions) into listVarID, and writes the count
    // attribute.
    void DefineHeaderList(const char* suffix, const char* countAttribute, const short* count,
                          int* listVarID);
    // Writes a count attribute of the header entry, entering define mode
    // when the header needs it; false when it could not be written.
    bool WriteHeaderCount(const char* countAttribute, const short* count);
    // The header id of the entry's name list "<entry>--<suffix>", or -1.
    int HeaderListID(const char* suffix);

    short numGroups = 0;
    std::vector<std::unique_ptr<TXGrouping_c>> groups;
    int groupListVarID = -1;
    int tagElementID = -1;
    int tagVarID = -1;
    int lineElementID = -1;
    // Set by a kind's destructor once it has closed the scheme itself.
    bool closed = false;

private:
    // The checks before the line or tag element is defined: not defined yet
    // (else `already`), a node element, a count of at least 1 (else "<what>:
    // %d invalid"), define mode.  The node element's id, or -1.
    int PrepareNodeElement(int elementId, const char* already, const char* what, int32_t count);
    // The line or tag element; null after `missing` when it is not configured.
    mElement_c* ConfiguredElement(int elementId, const char* missing);
    // Sets the element count of a frame of a configured line or tag element.
    int SetConfiguredCount(int elementId, const char* missing, int32_t count, int32_t frame);
};
