// The variable base: construction, copying, accessors, record set-up, sizes,
// write buffers, max/min and attributes.
#include "tolix/variable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

#include "tolix/element.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"

namespace {

// Copies at most size - 1 characters of text into a field and terminates it.
void copyCut(char* field, size_t size, const char* text) {
    // A null text is stored as an empty string, so the setters built on this accept null.
    if (text == nullptr)
        text = "";
    size_t length = std::strlen(text);
    // Room is kept for the terminator: with a field of 8 bytes and a text of 10 characters, 7 are
    // copied and the terminator goes to field[7].
    if (length >= size)
        length = size - 1;
    // memmove allows text to point into the field itself, which a plain memcpy would not.
    std::memmove(field, text, length);
    field[length] = '\0';
}

// Product of the lengths length(i) of dimensions 0 .. numDims - 1; -1 when a
// length is unknown (below 0) or the product does not fit an int32_t.
template <class Length> int32_t lengthProduct(int numDims, Length length) {
    // Starting from 1 makes a variable without dimensions count as one value. A length of 0 makes
    // the product 0, which is not an error here.
    int64_t points = 1;
    for (int i = 0; i < numDims; ++i) {
        const int32_t n = length(i);
        if (n < 0)
            return -1;
        // Both factors are at most INT32_MAX at this point, so the product always fits the 64-bit
        // integer and the range test below sees its true value.
        points *= n;
        if (points > INT32_MAX)
            return -1;
    }
    return static_cast<int32_t>(points);
}

// Makes the index mapper of one number of non-time dimensions; null when
// memory runs out.
template <class Mapper> TXIndex_c* newIndexMapper(TXVar_c* variable) {
    return new (std::nothrow) Mapper(variable);
}

} // namespace

TXVar_c::TXVar_c() {
    TXVar_c::InitializeObject();
}

TXVar_c::~TXVar_c() {
    indexMapper.reset();
    packer.reset();
    pendingAttributes.clear();
    TXVar_c::InitializeObject();
}

// Puts the fields back to "nothing assigned": ids and roles are -1. The name is left as it was.
// The buffer pointer is only set to null, without a call of DeAlloc, so a buffer still held has to
// be released through DeAllocateSpace first.
void TXVar_c::InitializeObject() {
    varID = -1;
    netcdfID = -1;
    maxID = -1;
    minID = -1;
    writeState = 0;
    maskVarID = -1;
    flags = 0;
    bufferAddress = nullptr;
    indexMapper.reset();
    numDims = 0;
    for (int i = 0; i < MaxDims; ++i) {
        dimIDs[i] = -1;
        dimRoles[i] = -1;
    }
    depthCount = 1;
    bufferSize = 0;
    buffered = 0;
    declaredType = 0;
    storageType = 0;
    scheme = nullptr;
    elementID = -1;
    addOffset = 0.0f;
    scaleFactor = 1.0f;
    packingType = 0;
    packer.reset();
    units[0] = '\0';
    comment[0] = '\0';
    longName[0] = '\0';
}

// Copies the description of the variable: name, ids, flags, dimensions, packing and texts. The
// write buffer, the index mapper and the pending attributes stay those of this object. A null
// source or the object itself changes nothing.
void TXVar_c::CopyVar(TXVar_c* source) {
    if (source == nullptr || source == this)
        return;
    copyCut(name, sizeof name, source->name);
    varID = source->varID;
    netcdfID = source->netcdfID;
    maxID = source->maxID;
    minID = source->minID;
    maskVarID = source->maskVarID;
    flags = source->flags;
    numDims = source->numDims;
    depthCount = source->depthCount;
    declaredType = source->declaredType;
    storageType = source->storageType;
    scheme = source->scheme;
    // IsFrameDim reads this object's scheme, numDims and dimIDs, so the scheme and the count have
    // to be copied before this loop, and each id before its test.
    for (int i = 0; i < MaxDims; ++i) {
        dimIDs[i] = source->dimIDs[i];
        dimRoles[i] = source->dimRoles[i];
        if (i < numDims && IsFrameDim(i))
            flags |= TXVarTimeVarying;
    }
    buffered = source->buffered;
    elementID = source->elementID;
    // The source's write marks describe its own values; the copy starts with nothing written or
    // held.
    writeState = 0;
    // The copy gets a packer of its own.
    packer.reset();
    ConfigurePacking(source->packingType, source->addOffset, source->scaleFactor);
    SetComment(source->comment);
    SetUnits(source->units);
    SetLongName(source->longName);
}

// Formats the message into the scheme's own buffer, cut to its size, and returns what ErrorHandler
// returns. Without a scheme there is neither a buffer nor a handler, so the result is a plain -1.
// Arguments must not point into that message buffer, since it is overwritten while they are read.
int TXVar_c::Report(int line, TXErrorCode code, const char* format, ...) {
    if (scheme == nullptr)
        return -1;
    char* message = GetErrorStringPtr();
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, TXErrMessageBufferSize, format, arguments);
    va_end(arguments);
    return scheme->ErrorHandler(message, "mvar", line, code);
}

char* TXVar_c::GetErrorStringPtr() {
    return scheme != nullptr ? scheme->messageText : nullptr;
}

// A name that does not fit with its terminator is refused and the old one kept, unlike the
// comment, units and long name, which are cut. Cutting could make two different names equal.
int TXVar_c::SetVarName(const char* text) {
    if (text == nullptr || std::strlen(text) >= sizeof name)
        return -1;
    copyCut(name, sizeof name, text);
    return 1;
}

// Everything is checked before the first change, so a refused call leaves the dimensions as they
// were. Null arrays are accepted only for n equal to 0. The time-varying flag is not touched here:
// ConfigureVarRecord sets it from these ids.
int TXVar_c::SetDimensions(int n, const int* ids, const int* roles) {
    if (n < 0 || n > MaxDims || (n > 0 && (ids == nullptr || roles == nullptr)))
        return -1;
    numDims = static_cast<short>(n);
    for (int i = 0; i < MaxDims; ++i) {
        dimIDs[i] = i < n ? ids[i] : -1;
        dimRoles[i] = i < n ? roles[i] : -1;
    }
    return 1;
}

// The longest of the forms below adds TXMaxMinNameAffixLength characters to the name.
static_assert(sizeof "Global--max" - 1 == TXMaxMinNameAffixLength);

// The caller's array must hold TXVarMaxMinNameSize characters, here and in the three forms below.
// A variable named T gives "T-max".
void TXVar_c::GetMaxVarName(char* out) const {
    if (out != nullptr)
        std::snprintf(out, TXVarMaxMinNameSize, "%s-max", name);
}
void TXVar_c::GetMinVarName(char* out) const {
    if (out != nullptr)
        std::snprintf(out, TXVarMaxMinNameSize, "%s-min", name);
}
// For a variable named T this gives "Global-T-max", the name of the file attribute that
// GetGlobalMaxMin looks up.
void TXVar_c::GetGlobalMaxVarName(char* out) const {
    if (out != nullptr)
        std::snprintf(out, TXVarMaxMinNameSize, "Global-%s-max", name);
}
void TXVar_c::GetGlobalMinVarName(char* out) const {
    if (out != nullptr)
        std::snprintf(out, TXVarMaxMinNameSize, "Global-%s-min", name);
}

void TXVar_c::SetComment(const char* text) {
    copyCut(comment, sizeof comment, text);
}
void TXVar_c::SetLongName(const char* text) {
    copyCut(longName, sizeof longName, text);
}
void TXVar_c::SetUnits(const char* text) {
    copyCut(units, sizeof units, text);
}

// The test is against numDims and not MaxDims, so places beyond the dimensions in use give -1.
int TXVar_c::GetDimID(int i) const {
    return i >= 0 && i < numDims ? dimIDs[i] : -1;
}
int TXVar_c::GetDimRole(int i) const {
    return i >= 0 && i < numDims ? dimRoles[i] : -1;
}

bool TXVar_c::IsFrameDim(int i) {
    // The test for an id of 0 or more keeps an unset entry of -1 from matching a frame dimension
    // id that is itself negative.
    return scheme != nullptr && i >= 0 && i < numDims && dimIDs[i] >= 0 &&
           dimIDs[i] == scheme->GetFrameDimID();
}

// Every failure, be it a missing scheme, a bad place or a bad id, comes back as -1, which
// lengthProduct takes as an unknown length.
int32_t TXVar_c::DimLength(int i, int32_t frame) {
    if (scheme == nullptr || i < 0 || i >= numDims)
        return -1;
    const int d = dimIDs[i];
    if (d < 0 || d >= scheme->NumDims())
        return -1;
    // The exception for a frame or dimension out of range is turned into -1 here, so the size
    // methods and BufferData need no handler of their own.
    try {
        return scheme->GetDimLength2(d, frame);
    } catch (const std::out_of_range&) {
        return -1;
    }
}

// The frame matters for lengths only if the variable's first dimension is the frame dimension;
// otherwise its lengths are taken at frame 0.
int32_t TXVar_c::LengthFrame(int32_t frame) {
    return IsFrameDim(0) ? frame : 0;
}

const char* TXVar_c::GetDimName(int i) {
    if (scheme == nullptr || i < 0 || i >= numDims)
        return nullptr;
    return scheme->GetDimName(dimIDs[i]);
}

int32_t TXVar_c::GetMaxDimLength(int i) {
    if (scheme == nullptr || i < 0 || i >= numDims)
        return -1;
    const int d = dimIDs[i];
    if (d < 0 || d >= scheme->NumDims())
        return -1;
    return scheme->GetMaxDimLength(d);
}

int32_t TXVar_c::GetWriteDimLength(int i) {
    if (scheme == nullptr || i < 0 || i >= numDims)
        return -1;
    return scheme->GetWriteDimLength(dimIDs[i]);
}

int32_t TXVar_c::GetReadDimLength(int i) {
    if (scheme == nullptr || i < 0 || i >= numDims)
        return -1;
    return scheme->GetReadDimLength(dimIDs[i]);
}

// The last dimension is taken as the depth, whatever its role. The result is 0 without dimensions
// and -1 when that length cannot be found.
int32_t TXVar_c::GetMaxDepth() {
    return numDims == 0 ? 0 : GetMaxDimLength(numDims - 1);
}

int TXVar_c::DoDimensionsVary() {
    if (scheme == nullptr)
        return 0;
    for (int i = 0; i < numDims; ++i)
        if (dimIDs[i] >= 0 && dimIDs[i] < scheme->NumDims() && scheme->IsDimTimeVar(dimIDs[i]) == 1)
            return 1;
    return 0;
}

int TXVar_c::IsFullyPointVar() {
    if (scheme == nullptr)
        return 0;
    // Counts the dimensions that are the scheme's X, Y or Z dimension. On a scheme with two point
    // dimensions a variable over frame, X, Y and one more reaches 2 and passes; one over frame and
    // X reaches 1 and does not.
    int located = 0;
    for (int i = 0; i < numDims; ++i) {
        const int d = dimIDs[i];
        if (d >= 0 &&
            (d == scheme->GetXDimID() || d == scheme->GetYDimID() || d == scheme->GetZDimID()))
            ++located;
    }
    return located == scheme->GetNumDims() ? 1 : 0;
}

// Sizes ------------------------------------------------------------------

// Both sizes leave the frame dimension out: it counts as length 1.
int32_t TXVar_c::GetSizeofVarFramePoints(int32_t frame) {
    return lengthProduct(numDims, [&](int i) { return IsFrameDim(i) ? 1 : DimLength(i, frame); });
}

int32_t TXVar_c::GetSizeofVarFrameBytes(int32_t frame) {
    // An unknown size has to be caught before the multiplication, or -1 would turn into a negative
    // byte count.
    const int32_t points = GetSizeofVarFramePoints(frame);
    if (points < 0)
        return -1;
    // The product is made in 64 bits because the point count alone may come near INT32_MAX:
    // 600,000,000 points of 4 bytes are 2,400,000,000 bytes, which gives -1.
    const int64_t bytes = static_cast<int64_t>(points) * GetSizeOfData();
    return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

// Uses the longest length of each dimension instead of the length at one frame, so no frame is
// needed.
int32_t TXVar_c::GetMaxSizeofVarPoints() {
    return lengthProduct(numDims, [&](int i) { return IsFrameDim(i) ? 1 : GetMaxDimLength(i); });
}

int32_t TXVar_c::CountValues(int recordFlag, const long* count) {
    int entries = numDims;
    // With recordFlag 1 the count array of a time-varying variable has no entry for the frame, so
    // one entry fewer may be read.
    if (recordFlag == 1 && IsTimeVar() == 1)
        --entries;
    int64_t n = 1;
    for (int i = 0; i < entries; ++i) {
        // A count below 1 is taken as 1, so the result is at least 1 unless the limit is passed.
        n *= count[i] < 1 ? 1 : count[i];
        // The limit is 268,435,455 values, which leaves room to multiply the result by an element
        // size of up to 8 bytes within an int32_t.
        if (n > INT32_MAX / 8)
            return -1;
    }
    return static_cast<int32_t>(n);
}

// Record set-up ----------------------------------------------------------

int TXVar_c::MatchingElement() {
    int nonTime[MaxDims];
    int nonTimeCount = 0;
    for (int i = 0; i < numDims; ++i)
        if (!IsFrameDim(i))
            nonTime[nonTimeCount++] = dimIDs[i];
    // The result -1 means that no element type fits, which ConfigureVarRecord accepts; -2 means a
    // null entry in the scheme's element list, which it reports as an error.
    if (scheme == nullptr || nonTimeCount == 0)
        return -1;
    for (int e = 0; e < scheme->GetNumElementTypes(); ++e) {
        const mElement_c* element = scheme->GetElement(e);
        if (element == nullptr)
            return -2;
        // The first non-time dimension must be the element's count dimension and the second, if
        // there is one, its member dimension. Further dimensions are not compared, and with just
        // one the first element type having that count dimension wins.
        if (element->countDimension != nonTime[0])
            continue;
        if (nonTimeCount > 1 && element->memberDimension != nonTime[1])
            continue;
        return e;
    }
    return -1;
}

// Derives flags and element from the dimensions, so scheme, dimensions and declared type have to
// be set before. The order inside matters too: ConfigureVarMaxMin reads the scalar flag that is
// set here.
int TXVar_c::ConfigureVarRecord() {
    if (scheme == nullptr)
        return -1;
    int nonTimeCount = 0;
    for (int i = 0; i < numDims; ++i) {
        if (IsFrameDim(i))
            flags |= TXVarTimeVarying;
        else
            ++nonTimeCount;
    }

    int result = 1;
    // A variable with no dimension but the frame takes element 0 without being added to that
    // element's variables and without becoming a scalar.
    if (nonTimeCount == 0) {
        elementID = 0;
    } else {
        const int element = MatchingElement();
        if (element == -2) {
            Report(__LINE__, TXGeneralError, "Element List Corrupt");
            return -1;
        }
        // A variable that fits no element type keeps its elementID and is not an error. One that
        // fits is a scalar only if it was declared as float.
        if (element >= 0) {
            elementID = element;
            scheme->GetElement(element)->AddVariable(this);
            if (declaredType == NC_FLOAT)
                flags |= TXVarScalar;
        }
    }

    // A packing failure is remembered instead of returned at once, so the max/min set-up still
    // takes place. A packer that already exists is kept.
    if (!packer && ConfigurePacking(packingType, addOffset, scaleFactor) != 1)
        result = -1;
    if (ConfigureVarMaxMin() != 1)
        return -1;
    return result;
}

// Scalars and vectors get global max/min. The record flag is set only for time-varying variables
// on a scheme that can hold max/min, and it is cleared otherwise, so a repeated call does not
// leave an old flag behind.
int TXVar_c::ConfigureVarMaxMin() {
    if ((flags & (TXVarScalar | TXVarVector)) != 0)
        flags |= TXVarGlobalMaxMin;
    if (scheme != nullptr && scheme->CanVarMaxMinsExist() == 1 && IsTimeVar() == 1) {
        flags |= TXVarMaxMinRecord;
        return scheme->ReadMaxMinIDs(this) == -1 ? -1 : 1;
    }
    flags &= ~static_cast<uint32_t>(TXVarMaxMinRecord);
    return 1;
}

// The order of the tests decides: no global max/min first, then static variables that are not
// vectors. Per-point records need both ids and dimensions of constant length; whatever remains has
// global values only.
int TXVar_c::GetMaxMinRecordType() {
    if (HasGlobalMaxMin() == 0)
        return TXMaxMinNone;
    if (IsTimeVar() == 0 && IsVector() == 0)
        return TXMaxMinFromFrame;
    if (maxID >= 0 && minID >= 0 && DoDimensionsVary() != 1)
        return TXMaxMinPerPoint;
    return TXMaxMinGlobalOnly;
}

// Write buffer -----------------------------------------------------------

int TXVar_c::ConfigureIndexing() {
    if (indexMapper)
        return 1;
    // One mapper class for each number of non-time dimensions, 0 to 4.
    static constexpr TXIndex_c* (*makeMapper[])(TXVar_c*) = {
        newIndexMapper<TXIndex0_c>, newIndexMapper<TXIndex1_c>, newIndexMapper<TXIndex2_c>,
        newIndexMapper<TXIndex3_c>, newIndexMapper<TXIndex4_c>};
    // The frame dimension is not mapped: four dimensions including the frame give 3 and so
    // TXIndex3_c. Five non-time dimensions are beyond the table and give -1.
    const int dimensions = numDims - IsTimeVar();
    if (dimensions < 0 || dimensions >= static_cast<int>(std::size(makeMapper)))
        return -1;
    indexMapper.reset(makeMapper[dimensions](this));
    return indexMapper ? 1 : -1;
}

// A buffer that is large enough is used again and never shrinks; a larger need releases the old
// block before taking the new one, so values held in it are lost.
int TXVar_c::AllocateSpace(int32_t n) {
    if (bufferSize < n) {
        DeAllocateSpace();
        void* block = Alloc(n);
        if (block == nullptr)
            return -1;
        bufferAddress = block;
        bufferSize = n;
        if (ConfigureIndexing() != 1)
            return -1;
    }
    // Runs for a buffer used again as well as for a new one.
    ClearBuffer();
    return 1;
}

int TXVar_c::DeAllocateSpace() {
    // DeAlloc has to run while bufferAddress still points to the block. The size of 0 set below
    // makes the next AllocateSpace take a new one.
    DeAlloc();
    bufferAddress = nullptr;
    bufferSize = 0;
    return 1;
}

// Sizes the buffer for the lengths at the given frame. An unknown size and a size of 0 points are
// both failures, and they leave the variable unbuffered.
int TXVar_c::SetWriteBuffer(int32_t frame) {
    const int32_t n = GetSizeofVarFramePoints(frame);
    if (n <= 0) {
        buffered = 0;
        return -1;
    }
    if (AllocateSpace(n) != 1)
        return -1;
    buffered = 1;
    return 1;
}

int TXVar_c::EndWriteBuffer() {
    DeAllocateSpace();
    buffered = 0;
    return 1;
}

// Takes start and count with one entry for each dimension, the frame included, and hands the
// mapper arrays without the frame, packed together by n.
int TXVar_c::BufferData(int32_t frame, const long* start, const long* count, const void* values) {
    int32_t from[MaxDims];
    int32_t to[MaxDims];
    int32_t lengths[MaxDims];
    int n = 0;
    const int32_t lengthFrame = LengthFrame(frame);
    for (int i = 0; i < numDims; ++i) {
        if (IsFrameDim(i))
            continue;
        from[n] = static_cast<int32_t>(start[i]);
        // The upper bound is one past the last index: a start of 2 and a count of 3 give the range
        // from 2 to 5.
        to[n] = static_cast<int32_t>(start[i] + count[i]);
        lengths[n] = DimLength(i, lengthFrame);
        ++n;
    }
    if (indexMapper && indexMapper->Stuff(from, to, lengths, values) == -1)
        return -1;
    // This is the bit WriteBuffers tests before it writes a variable out; without it the held
    // values would be passed over at the frame's end.
    writeState |= 0x2;
    return 1;
}

// Max/min ----------------------------------------------------------------

int TXVar_c::GetGlobalMaxMin(float* max, float* min) {
    if (HasGlobalMaxMin() == 0)
        return Report(__LINE__, TXGeneralError, "Var: %s has no global MaxMins", name);
    if (scheme == nullptr)
        return -1;
    if (scheme->GetMaxMinFileID() < 0)
        return Report(__LINE__, TXGeneralError, "No MaxMin File");
    if (max == nullptr && min == nullptr) {
        std::snprintf(GetErrorStringPtr(), TXErrMessageBufferSize, "Required Parameter is NULL");
        return -1;
    }
    const int ncid = scheme->GetMaxMinFileID();
    char attribute[TXVarMaxMinNameSize];
    // A maximum that cannot be read does not stop the reading of the minimum, so one result may be
    // filled although the call reports a failure.
    int result = 1;
    if (max != nullptr) {
        GetGlobalMaxVarName(attribute);
        if (GlobalValue(ncid, attribute, max) != 1)
            result = Report(__LINE__, TXNetCDFReadError, "Unable to read Global Max for %s:%d",
                            name, ncerr);
    }
    if (min != nullptr) {
        GetGlobalMinVarName(attribute);
        if (GlobalValue(ncid, attribute, min) != 1)
            result = Report(__LINE__, TXNetCDFReadError, "Unable to read Global Mins for %s:%d",
                            name, ncerr);
    }
    return result;
}

int TXVar_c::GlobalValue(int ncid, const char* attribute, float* out) {
    nc_type type;
    int length = 0;
    if (TXAttributeInq(ncid, NC_GLOBAL, attribute, &type, &length) == -1)
        return -1;
    // The type and length are tested before reading because out has room for a single float; a
    // longer attribute would be written past it.
    if (type != NC_FLOAT || length != 1)
        return -1;
    return TXGetAttribute(ncid, NC_GLOBAL, attribute, out) == -1 ? -1 : 1;
}

int TXVar_c::ConfigureMaxMin(int32_t, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                             int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, long* start,
                             long* count) {
    // Both arrays are indexed by a dimension's role: 0 for the frame, 1 to 3 for X, Y and Z, 4 for
    // the further range. The order of the variable's own dimensions therefore does not matter to
    // the caller.
    int32_t from[5] = {0, fromX, fromY, fromZ, from4};
    int32_t to[5] = {0, toX, toY, toZ, to4};
    int k = 0;
    // A leading frame dimension is skipped, while k still starts at 0, so start and count have no
    // entry for the frame.
    for (int i = IsFrameDim(0) ? 1 : 0; i < numDims; ++i, ++k) {
        const int s = dimRoles[i];
        if (s < 0 || s > 4)
            return -1;
        if (from[s] < 0)
            return -1;
        start[k] = from[s];
        // A last index below 0 means up to the end: with a longest length of 10 and a range from 2
        // to -1, the last index becomes 9 and the count 8.
        if (to[s] < 0)
            to[s] = GetMaxDimLength(i) - 1;
        count[k] = static_cast<long>(to[s]) - from[s] + 1;
    }
    return 1;
}

// Attributes -------------------------------------------------------------

int TXVar_c::AddAttribute(const char* attribute, nc_type type, int32_t length, const void* data) {
    if (attribute != nullptr) {
        // A pending attribute of the same name is changed in place, so a name is not queued twice
        // and keeps its position.
        for (auto& pending : pendingAttributes) {
            if (std::strcmp(pending->Name(), attribute) == 0)
                return pending->ChangeAttribute(attribute, type, length, data) == 1
                           ? 1
                           : Report(__LINE__, TXGeneralError, "Unable to Add Attribute to Var");
        }
    }
    std::unique_ptr<TXAttribute_c> added(new (std::nothrow)
                                             TXAttribute_c(attribute, type, length, data));
    if (!added)
        return Report(__LINE__, TXGeneralError, "Unable to Add Attribute to Var");
    try {
        // Growing the list can throw. The attribute is owned by a smart pointer throughout, so it
        // is freed in that case, and the caller gets an error code instead of an exception.
        pendingAttributes.push_back(std::move(added));
    } catch (const std::bad_alloc&) {
        return Report(__LINE__, TXGeneralError, "Unable to Add Attribute to Var");
    }
    return 1;
}

const TXAttribute_c* TXVar_c::GetPendingAttribute(int i) const {
    if (i < 0 || i >= GetNumPendingAttributes())
        return nullptr;
    // The list keeps ownership. The pointer is no longer valid once WriteAttributes has succeeded,
    // since that empties the list.
    return pendingAttributes[static_cast<size_t>(i)].get();
}

// Writes under netcdfID, so the variable must already have its id in the file ncid.
int TXVar_c::WriteAttributes(int ncid) {
    for (auto& pending : pendingAttributes) {
        char attribute[TXAttribute_c::NameSize];
        nc_type type = 0;
        int32_t length = 0;
        void* data = nullptr;
        if (pending->GetAttribute(attribute, &type, &length, &data) != 1)
            return Report(__LINE__, TXGeneralError, "Unable to write attribute");
        if (data == nullptr)
            return Report(__LINE__, TXGeneralError, "Attribute Data NULL-internal error");
        if (TXWriteAttribute(ncid, netcdfID, attribute, type, length, data) == -1)
            return Report(__LINE__, TXGeneralError, "Unable to write attribute");
    }
    // Reached only when all of them were written. After a failure the whole list stays, and the
    // next call begins again with the first attribute.
    pendingAttributes.clear();
    return 1;
}
