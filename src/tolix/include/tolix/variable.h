#pragma once

// TXVar_c: one variable of a scheme as the library keeps it in memory: name
// and ids, kind flags, dimensions, caller and storage types, text attributes,
// packing, the one-frame write buffer, pending attributes and the ids of its
// max/min records.  It turns a frame and four inclusive index pairs into
// netCDF start and count vectors, checks them against the scheme's dimension
// table and moves values between callers and the scheme's files.
//
// Bounds ("eight bounds") are from X, to X, from Y, to Y, from Z, to Z, from
// 4, to 4; each dimension takes the pair of its role, and a negative upper
// index means the last index.  Failures push an entry on the owning scheme's
// error stack (source "mvar") and return -1.

#include <netcdf.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tolix/attribute.h"
#include "tolix/error_stack.h"
#include "tolix/index_mappers.h"
#include "tolix/packing.h"
#include "tolix/text_sizes.h"

class TXScheme;

// Kind flags of a variable (several may be set together).
enum : uint32_t {
    TXVarTimeVarying = 0x1,
    TXVarMaxMinRecord = 0x2,
    TXVarPointVar = 0x4,
    TXVarScalar = 0x8,
    TXVarVector = 0x10,
    TXVarStaticOther = 0x20,
    TXVarFrameOther = 0x40,
    TXVarStaticPoint = 0x80,
    TXVarFramePoint = 0x100,
    TXVarSubstanceList = 0x200,
    TXVarGlobalMaxMin = 0x400,
    TXVarParticleSource = 0x800,
    TXVarPointIdentifier = 0x1000,
    TXVarSourceLocation = 0x2000,
    TXVarGroupFound = 0x4000,
    TXVarMaskCondition = 0x20000,
    TXVarMaskValues = 0x40000,
    TXVarPlain = 0x80000
};

// Max/min record types of GetMaxMinRecordType.
enum { TXMaxMinNone = 1, TXMaxMinFromFrame = 2, TXMaxMinGlobalOnly = 4, TXMaxMinPerPoint = 8 };

class TXVar_c {
public:
    // Fixed text fields with their terminators (name, comment and long name: TXNameSize).
    static constexpr int UnitsSize = 31;
    static constexpr int MaxDims = 5;

    TXVar_c();
    virtual ~TXVar_c();
    // A variable owns its packer, index mapper and pending attributes; it is
    // duplicated with CopyVar, never copied member by member.
    TXVar_c(const TXVar_c&) = delete;
    TXVar_c& operator=(const TXVar_c&) = delete;

    virtual void InitializeObject();

    // Packing (values = code * scale_factor + add_offset).
    virtual int ConfigurePacking();
    int ConfigurePacking(float low, float high, nc_type type);
    int ConfigurePacking(nc_type type, float offset, float scale);
    int GetPackingConfig(float* low, float* high, float* offset, float* scale, nc_type* type);
    int HasScaleOffset() const;
    float GetLowVal() const;
    float GetHighVal() const;
    float GetAddOffset() const { return addOffset; }
    float GetScaleFactor() const { return scaleFactor; }
    virtual int ConvertFloatToPackedVal(float value, void* code);
    virtual int ConvertPackedValToFloat(const void* code, float* value);

    virtual nc_type GetStorageType() { return storageType; }
    nc_type GetTargetVarType() const { return declaredType; }
    virtual int AssignStorageTypeMax(void* out);
    virtual int AssignStorageTypeMin(void* out);

    // Reading values of a frame from an open file, or of the scheme's
    // current read frame.
    virtual int GetValues(int32_t frame, int fileId, int32_t fromX, int32_t toX, int32_t fromY,
                          int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4,
                          void* values);
    virtual int GetValues(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                          int32_t toZ, int32_t from4, int32_t to4, void* values);
    virtual int WriteData(int32_t frame, int fileId, int32_t fromX, int32_t toX, int32_t fromY,
                          int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4,
                          const void* values);
    // recordFlag 1: the vectors have the max/min record shape (no time entry).
    virtual int NetCDFWriteVar(int fileId, int netcdfId, int recordFlag, const long* start,
                               const long* count, const void* values);
    virtual int ReadMaxMin(int max, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                           int32_t fromZ, int32_t toZ, float* values);
    virtual int NetCDFReadVar(int fileId, int netcdfId, int recordFlag, const long* start,
                              const long* count, void* values);
    virtual int NetCDFReadVarF(int32_t frame, int recordFlag, const long* start, const long* count,
                               void* values);

    virtual int GetElementID() { return elementID; }
    // 1 when the value (one value of the class's type) is valid, else 0.
    virtual int IsValueValid(const void* value) = 0;
    // Takes over the definition of `source` (a deep copy of what it owns).
    virtual void CopyVar(TXVar_c* source);
    virtual void ClearBuffer() = 0;
    virtual void Set(int32_t index, const void* value) = 0;
    virtual int AddAttribute(const char* name, nc_type type, int32_t length, const void* data);
    virtual int WriteAttributes(int ncid);
    virtual void* Alloc(int32_t n) = 0;
    virtual void DeAlloc() = 0;
    virtual int32_t GetSizeofVarFramePoints(int32_t frame);
    virtual int32_t GetSizeofVarFrameBytes(int32_t frame);
    virtual int GetSizeOfData() = 0;
    virtual int32_t GetMaxSizeofVarPoints();
    virtual int ConfigureMaxMin(int32_t frame, int32_t fromX, int32_t toX, int32_t fromY,
                                int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4,
                                long* start, long* count);
    virtual void AssignFill(void* out) = 0;
    virtual int SetFillValue(const void* in) = 0;
    virtual int WriteFillValue(const void* value);
    virtual int ReWriteFillValue();
    virtual int SetDefaultFillValue() = 0;
    virtual void SetValidMax(const void* in) = 0;
    virtual void SetValidMin(const void* in) = 0;
    virtual int ShouldDoRuntimeMaxMins() { return 0; }
    virtual int DoDimensionsVary();
    virtual int IsTimeVar() { return (flags & TXVarTimeVarying) != 0 ? 1 : 0; }
    virtual int IsFullyPointVar();
    virtual int GetGlobalMaxMin(float* max, float* min);
    virtual int GetMaxMinRecordType();
    virtual int HasGlobalMaxMin() { return (flags & TXVarGlobalMaxMin) != 0 ? 1 : 0; }
    virtual int HasMaxMinRecord() { return (flags & TXVarMaxMinRecord) != 0 ? 1 : 0; }

    // Names and ids.
    const char* GetVarName() const { return name; }
    int GetVarID() const { return varID; }
    int GetnetCDFVarID() const { return netcdfID; }
    int GetMaxID() const { return maxID; }
    int GetMinID() const { return minID; }
    int GetMaskVarID() const { return maskVarID; }
    // "%s-max", "%s-min", "Global-%s-max", "Global-%s-min" of the name, into
    // out of TXVarMaxMinNameSize bytes.
    void GetMaxVarName(char* out) const;
    void GetMinVarName(char* out) const;
    void GetGlobalMaxVarName(char* out) const;
    void GetGlobalMinVarName(char* out) const;

    uint32_t GetVarFlags() const { return flags; }
    int IsScalar() const { return static_cast<int>(flags & TXVarScalar); }
    int IsVector() const { return (flags & TXVarVector) != 0 ? 1 : 0; }
    int ShouldHaveMaxMins() const { return (flags & (TXVarScalar | TXVarVector)) != 0 ? 1 : 0; }
    int GetWriteState() const { return writeState; }
    void ClearWriteState() { writeState = 0; }
    void MarkWritten() { writeState |= 1; }

    // Dimensions (indexes of the scheme's dimension table).
    int GetNumDims() const { return numDims; }
    int GetNumMaxMinDims() { return numDims - IsTimeVar(); }
    int GetDimID(int i) const;
    int GetDimRole(int i) const;
    int32_t GetDepthCount() const { return depthCount; }
    const char* GetDimName(int i);
    int32_t GetMaxDimLength(int i);
    int32_t GetWriteDimLength(int i);
    int32_t GetReadDimLength(int i);
    int32_t GetMaxDepth();

    // Texts, cut to their fields.
    const char* GetComment() const { return comment; }
    const char* GetLongName() const { return longName; }
    const char* GetUnits() const { return units; }
    void SetComment(const char* text);
    void SetLongName(const char* text);
    void SetUnits(const char* text);

    // Write buffer of one frame.
    int32_t GetBufferSize() const { return bufferSize; }
    short IsBuffered() const { return buffered; }
    void ToggleBufferFlagON() { buffered = 1; }
    void ToggleBufferFlagOFF() { buffered = 0; }
    void* GetBufferAddress() const { return bufferAddress; }
    int SetWriteBuffer(int32_t frame);
    int EndWriteBuffer();
    int AllocateSpace(int32_t n);
    int DeAllocateSpace();
    int BufferData(int32_t frame, const long* start, const long* count, const void* values);
    int ConfigureIndexing();

    // Setting up the record once its definition fields are set.  A float variable whose
    // dimensions other than the frame are an element's becomes one of the scheme's scalars.
    int ConfigureVarRecord();
    // The scheme's element whose count (and member) dimensions are the variable's dimensions
    // other than the frame: its index, -1 when there is none, -2 when the element list is
    // damaged.
    int MatchingElement();
    int ConfigureVarMaxMin();

    // Coordinates: bounds to start and count vectors.  A negative upper index
    // is replaced, in the caller's `to`, by the last index.  -1 for a
    // dimension whose role has no pair of bounds.
    int ConfigureWrite(int32_t frame, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                       int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, long* start,
                       long* count);
    int ConfigureWrite(int32_t frame, int32_t* from, int32_t* to, long* start, long* count);
    // Writes the failing dimension into message (TXErrMessageBufferSize bytes)
    // and returns -1 when a range lies outside a dimension, else 1.
    int CheckBounds(int32_t frame, const long* start, const long* count, char* message);

    // Fill values.
    int AssignStorageTypeFill(void* out);
    int GetFillValue(void* out);
    int ReadFillValue(void* value);

    // The pending attributes (written by WriteAttributes).
    int GetNumPendingAttributes() const { return static_cast<int>(pendingAttributes.size()); }
    const TXAttribute_c* GetPendingAttribute(int i) const;

    // The owning scheme's message buffer.
    char* GetErrorStringPtr();
    TXScheme* GetScheme() const { return scheme; }

    // Definition fields, set by the scheme when it defines a variable or reads
    // one from a scheme file, before ConfigureVarRecord.  A name longer than
    // TXNameSize - 1 characters is refused (-1).
    int SetVarName(const char* text);
    void SetVarID(int id) { varID = id; }
    void SetnetCDFVarID(int id) { netcdfID = id; }
    void SetMaxMinIDs(int max, int min) {
        maxID = max;
        minID = min;
    }
    void SetMaskVarID(int id) { maskVarID = id; }
    void SetVarFlags(uint32_t value) { flags = value; }
    void SetTypes(nc_type declared, nc_type storage) {
        declaredType = declared;
        storageType = storage;
    }
    void SetScheme(TXScheme* owner) { scheme = owner; }
    void SetDepthCount(int32_t n) { depthCount = n; }
    // Up to MaxDims dimensions with their roles; -1 for more.
    int SetDimensions(int n, const int* ids, const int* roles);

protected:
    // Pushes a formatted message on the scheme's stack; -1.
    int Report(int line, TXErrorCode code, const char* format, ...);
    // Length of dimension i in a frame; -1 for an id outside the table.
    int32_t DimLength(int i, int32_t frame);
    // The frame whose lengths apply: the given one for a time-varying first
    // dimension, else frame 0.
    int32_t LengthFrame(int32_t frame);
    bool IsFrameDim(int i);
    // Number of values described by count (entries below 1 count as 1), or
    // -1 when it does not fit.
    int32_t CountValues(int recordFlag, const long* count);
    // One float global attribute of a file; 1, or -1 when missing or not a
    // single float.
    int GlobalValue(int ncid, const char* attribute, float* out);

    char name[TXNameSize] = {};
    int varID = -1;
    int netcdfID = -1;
    int maxID = -1;
    int minID = -1;
    int writeState = 0;
    int maskVarID = -1;
    uint32_t flags = 0;
    void* bufferAddress = nullptr;
    std::unique_ptr<TXIndex_c> indexMapper;
    short numDims = 0;
    int dimIDs[MaxDims] = {-1, -1, -1, -1, -1};
    int dimRoles[MaxDims] = {-1, -1, -1, -1, -1};
    int32_t depthCount = 1;
    int32_t bufferSize = 0;
    short buffered = 0;
    std::vector<std::unique_ptr<TXAttribute_c>> pendingAttributes;
    nc_type declaredType = 0;
    nc_type storageType = 0;
    TXScheme* scheme = nullptr;
    int elementID = -1;
    float addOffset = 0.0f;
    float scaleFactor = 1.0f;
    nc_type packingType = 0;
    std::unique_ptr<TXBasePacking_c> packer;
    char units[UnitsSize] = {};
    char comment[TXNameSize] = {};
    char longName[TXNameSize] = {};
};
