// Variable coordinates, packing entry points, fill values, and the moving of
// values between callers and the scheme's files.
#include <cstdio>
#include <cstring>
#include <string>

#include "maxmin/maxmin_store.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

namespace {

// Writes one end of a storage type's range: the highest value code or code 0
// for bytes and shorts, plus or minus the fill value for floats and doubles.
// Other types leave out as it is.
void assignRangeEnd(nc_type type, bool highest, void* out) {
    // The byte range ends at 253 and the short range at 0xFFFD, which is 65533. These are the
    // divisors ConfigurePacking uses, so the highest code matches the top of a packed range. The
    // room behind the pointer must fit the type, and memcpy avoids any demand on its alignment.
    switch (type) {
    case NC_BYTE:
    case NC_CHAR:
        *static_cast<unsigned char*>(out) = highest ? 253 : 0;
        break;
    case NC_SHORT: {
        const uint16_t code = highest ? 0xFFFD : 0;
        std::memcpy(out, &code, sizeof code);
        break;
    }
    case NC_FLOAT: {
        const float end = highest ? TXUnboundedValidMax.f : TXUnboundedValidMin.f;
        std::memcpy(out, &end, sizeof end);
        break;
    }
    case NC_DOUBLE: {
        const double end = highest ? TXUnboundedValidMax.d : TXUnboundedValidMin.d;
        std::memcpy(out, &end, sizeof end);
        break;
    }
    default:
        break;
    }
}

// For a read of record `record` of a record variable that lies past the records its file
// holds (a record count cut or zeroed): ": its record count is <n>, where record <record> is
// read"; empty otherwise.
std::string pastRecordCount(int file, int variable, long record) {
    // Each condition below rules out one other cause, and a failed inquiry gives the empty text as
    // well. With 5 records held, reading record 7 gives the explanation, while record 4 gives
    // nothing.
    SuppressOptions_c quiet(&ncopts, &ncerr);
    int recordDimension = -1;
    int dimensionCount = 0;
    int dimensions[NC_MAX_VAR_DIMS] = {};
    long held = 0;
    if (TXFileInq(file, nullptr, nullptr, nullptr, &recordDimension) == -1 || recordDimension < 0 ||
        TXVariableInq(file, variable, nullptr, nullptr, &dimensionCount, dimensions, nullptr) ==
            -1 ||
        dimensionCount < 1 || dimensions[0] != recordDimension ||
        TXDimensionInq(file, recordDimension, nullptr, &held) == -1 || record < held)
        return {};
    return ": its record count is " + std::to_string(held) + ", where record " +
           std::to_string(record) + " is read";
}

} // namespace

// Packing ----------------------------------------------------------------

int TXVar_c::ConfigurePacking() {
    // Builds the packer again from the type, offset and scale the variable already has. The
    // argument order selects the overload that takes the type first, not the one that takes a
    // range.
    return ConfigurePacking(packingType, addOffset, scaleFactor);
}

// Turns a value range into offset and scale. The low end becomes the offset, and the scale is the
// range divided by the highest code. For bytes from -50 to 76.5 the scale is 126.5 / 253 = 0.5, so
// code 0 stands for -50 and code 253 for 76.5.
int TXVar_c::ConfigurePacking(float low, float high, nc_type type) {
    // Written as a negation so that a NaN at either end is refused too, since any comparison with
    // NaN is false.
    if (!(low < high))
        return Report(__LINE__, TXGeneralError, "LowVal (%f) must be < HighVal (%f)",
                      static_cast<double>(low), static_cast<double>(high));
    // A range can be set once. A second one would change the meaning of codes under a type that is
    // already chosen.
    if (packingType != 0)
        return Report(__LINE__, TXGeneralError, "Packing Type already specified");
    const double divisor = type == NC_BYTE ? 253.0 : type == NC_SHORT ? 65533.0 : 1.0;
    // The subtraction is done in double, so a very wide range does not overflow float before it is
    // divided.
    const float scale = static_cast<float>((static_cast<double>(high) - low) / divisor);
    return ConfigurePacking(type, low, scale);
}

// Stores the settings and replaces the packer to match. Type 0 leaves the storage type as it is,
// while another type becomes the storage type.
int TXVar_c::ConfigurePacking(nc_type type, float offset, float scale) {
    addOffset = offset;
    scaleFactor = scale;
    packingType = type;
    if (type != 0)
        storageType = type;
    // The old packer goes first. If the allocation fails, HasScaleOffset then answers 0 and does
    // not rely on outdated settings.
    packer.reset();
    if (type == NC_BYTE || type == NC_SHORT) {
        if (type == NC_BYTE)
            packer.reset(new (std::nothrow) TXBytePacking_c(this, offset, scale));
        else
            packer.reset(new (std::nothrow) TXShortPacking_c(this, offset, scale));
        if (!packer)
            return Report(__LINE__, TXGeneralError, "Unable to allocate object");
        // In define mode the fill attribute can still change, so it is written again as a code of
        // the new packed type.
        if (scheme != nullptr && scheme->IsDefineMode() == 1)
            ReWriteFillValue();
        return 1;
    }
    packer.reset(new (std::nothrow) TXBasePacking_c(this, offset, scale));
    if (!packer)
        return Report(__LINE__, TXGeneralError, "Unable to allocate object");
    // Without byte or short packing the values are stored as they are, so just offset 0 and scale
    // 1 are accepted.
    if (offset != 0.0f || scale != 1.0f)
        return Report(__LINE__, TXGeneralError, "Invalid Packing Type: %d", type);
    return 1;
}

int TXVar_c::GetPackingConfig(float* low, float* high, float* offset, float* scale, nc_type* type) {
    if (low != nullptr)
        *low = GetLowVal();
    if (high != nullptr)
        *high = GetHighVal();
    if (offset != nullptr)
        *offset = addOffset;
    if (scale != nullptr)
        *scale = scaleFactor;
    // An unpacked variable reports its declared type here, not the packing type, which may be 0.
    // Null outputs are skipped throughout.
    if (type != nullptr)
        *type = HasScaleOffset() != 0 ? packingType : declaredType;
    return 1;
}

int TXVar_c::HasScaleOffset() const {
    // A variable without a packer counts as unpacked. The two range getters below follow the same
    // rule and then give the unbounded limits.
    return packer ? packer->HasScaleOffset() : 0;
}
float TXVar_c::GetLowVal() const {
    return packer ? packer->GetLowValue() : TXUnboundedValidMin.f;
}
float TXVar_c::GetHighVal() const {
    return packer ? packer->GetHighValue() : TXUnboundedValidMax.f;
}

// Serves float variables only. An unpacked value is copied as it is, so the target needs room for
// a whole float. A packed one is replaced by its byte or short code.
int TXVar_c::ConvertFloatToPackedVal(float value, void* code) {
    if (code == nullptr || declaredType != NC_FLOAT)
        return -1;
    if (HasScaleOffset() == 0) {
        std::memcpy(code, &value, sizeof value);
        return 1;
    }
    return packer->SquishOneVal(value, code) == -1 ? -1 : 1;
}

// The reverse of ConvertFloatToPackedVal, with the same split: a plain copy when unpacked,
// decoding by the packer otherwise.
int TXVar_c::ConvertPackedValToFloat(const void* code, float* value) {
    if (code == nullptr || value == nullptr || declaredType != NC_FLOAT)
        return -1;
    if (HasScaleOffset() == 0) {
        std::memcpy(value, code, sizeof *value);
        return 1;
    }
    return packer->UnSquishOneVal(code, value) == -1 ? -1 : 1;
}

// Fill values ------------------------------------------------------------

int TXVar_c::GetFillValue(void* out) {
    AssignFill(out);
    return 1;
}

// Gives the fill value as the file stores it, where GetFillValue gives it unpacked. The buffer
// must hold a whole float even if the code takes one byte, because the float is placed there
// first.
int TXVar_c::AssignStorageTypeFill(void* out) {
    AssignFill(out);
    if (HasScaleOffset() != 0) {
        float fill;
        // The float is copied out before converting, since the code is written over the same
        // bytes.
        std::memcpy(&fill, out, sizeof fill);
        if (ConvertFloatToPackedVal(fill, out) != 1)
            return -1;
    }
    return 1;
}

// Reads the fill value from the base file, unpacks it if needed, gives it to the caller and makes
// it the record's own fill. On a failure the record keeps its former fill.
int TXVar_c::ReadFillValue(void* value) {
    if (scheme == nullptr || value == nullptr)
        return -1;
    // The attribute must be one value of the storage type, so that it fits.
    nc_type type = 0;
    int length = 0;
    int found = -1;
    {
        const int savedOptions = ncopts;
        // With ncopts at 0, a missing attribute neither prints a message nor ends the program, as
        // the old netCDF interface may do otherwise. The former setting returns right after the
        // inquiry.
        ncopts = 0;
        found = TXAttributeInq(scheme->GetBaseFileID(), netcdfID, "_FillValue", &type, &length);
        ncopts = savedOptions;
    }
    // This check also guards the buffer below, which has room for one value of up to 8 bytes. An
    // attribute of another type or of several values is refused.
    if (found == -1 || type != storageType || length != 1 || TXTypeSize(type) == 0)
        return -1;
    unsigned char stored[8] = {};
    if (scheme->GetAttribute(name, "_FillValue", stored, 0) != 1)
        return -1;
    if (HasScaleOffset() != 0) {
        if (ConvertPackedValToFloat(stored, static_cast<float*>(value)) != 1)
            return -1;
    } else {
        std::memcpy(value, stored, static_cast<size_t>(TXTypeSize(type)));
    }
    SetFillValue(value);
    return 1;
}

// For a packed variable the value is read as a float and stored as its code. For others it must
// already be in the storage type, because its bytes are copied unchanged.
int TXVar_c::WriteFillValue(const void* value) {
    if (scheme == nullptr || value == nullptr)
        return -1;
    const int n = TXTypeSize(storageType);
    if (n == 0)
        return -1;
    unsigned char stored[8] = {};
    if (HasScaleOffset() != 0) {
        float fill;
        std::memcpy(&fill, value, sizeof fill);
        if (ConvertFloatToPackedVal(fill, stored) != 1)
            return -1;
    } else {
        std::memcpy(stored, value, static_cast<size_t>(n));
    }
    return scheme->SetAttribute(name, "_FillValue", storageType, 1, stored);
}

int TXVar_c::ReWriteFillValue() {
    // An unpacked variable, or one without a scheme, has nothing to restate, and that counts as
    // success.
    if (HasScaleOffset() == 0 || scheme == nullptr)
        return 1;
    unsigned char fill[8] = {};
    AssignFill(fill);
    return WriteFillValue(fill);
}

// Goes by the storage type, not the declared one. A float packed into bytes gives code 253 here
// and code 0 from AssignStorageTypeMin.
int TXVar_c::AssignStorageTypeMax(void* out) {
    if (out == nullptr)
        return -1;
    assignRangeEnd(GetStorageType(), true, out);
    return 1;
}

int TXVar_c::AssignStorageTypeMin(void* out) {
    if (out == nullptr)
        return -1;
    assignRangeEnd(GetStorageType(), false, out);
    return 1;
}

// Coordinates ------------------------------------------------------------

int TXVar_c::ConfigureWrite(int32_t frame, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                            int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, long* start,
                            long* count) {
    // Frames above 0 are translated to their record number within the file that holds them, and
    // others use record 0. The arrays below are ordered by dimension role: record, x, y, z,
    // fourth.
    int32_t record = 0;
    if (scheme != nullptr && frame > 0)
        record = scheme->GetInternalFrameNo(frame);
    int32_t from[5] = {record, fromX, fromY, fromZ, from4};
    int32_t to[5] = {record, toX, toY, toZ, to4};
    return ConfigureWrite(frame, from, to, start, count);
}

// The from and to arrays are indexed by role, start and count by the variable's dimension order. A
// negative last index means the end of the dimension, and the resolved value is written back into
// the to array, where GetValues later uses it for masking.
int TXVar_c::ConfigureWrite(int32_t frame, int32_t* from, int32_t* to, long* start, long* count) {
    const int32_t lengthFrame = LengthFrame(frame);
    for (int i = 0; i < numDims; ++i) {
        const int s = dimRoles[i];
        if (s < 0 || s > 4)
            return -1;
        // A start before the dimension's first index addresses nothing; it
        // would also make a last index below 0 (the dimension's end) reach
        // one value further than the dimension holds.
        if (from[s] < 0)
            return -1;
        start[i] = from[s];
        // Both ends are inclusive. For a dimension of 10, from 2 to -1 becomes 2 to 9, and the
        // count is 9 - 2 + 1 = 8.
        if (to[s] < 0)
            to[s] = DimLength(i, lengthFrame) - 1;
        count[i] = static_cast<long>(to[s]) - from[s] + 1;
    }
    return 1;
}

// Returns 1 when the ranges fit and -1 otherwise. It goes on after a range error, so with several
// bad dimensions the message describes the last one. The message buffer may be null.
int TXVar_c::CheckBounds(int32_t frame, const long* start, const long* count, char* message) {
    if (scheme == nullptr)
        return -1;
    const int32_t lengthFrame = LengthFrame(frame);
    int result = 1;
    for (int i = 0; i < numDims; ++i) {
        // The frame dimension is left out because its number of records is not a fixed length to
        // check against.
        if (IsFrameDim(i))
            continue;
        const int d = dimIDs[i];
        if (d < 0 || d >= scheme->NumDims()) {
            if (message != nullptr)
                std::snprintf(message, TXErrMessageBufferSize,
                              "DimensionID: %d is invalid for var: %s.", d, name);
            return -1;
        }
        const int32_t length = DimLength(i, lengthFrame);
        // Start and count are tested singly before their sum, which keeps the sum small enough not
        // to overflow. With length 10, start 8 and count 3 are refused, since 8 + 3 is 11.
        if (start[i] < 0 || count[i] <= 0 || start[i] > length || count[i] > length ||
            start[i] + count[i] > length) {
            if (message != nullptr)
                std::snprintf(message, TXErrMessageBufferSize,
                              "From: %ld To:%ld Out of Range for Dim:%s (%d)", start[i],
                              start[i] + count[i] - 1, scheme->GetDimName(d), length);
            result = -1;
        }
    }
    return result;
}

// Writing ----------------------------------------------------------------

int TXVar_c::WriteData(int32_t frame, int fileId, int32_t fromX, int32_t toX, int32_t fromY,
                       int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4,
                       const void* values) {
    long start[MaxDims] = {};
    long count[MaxDims] = {};
    if (ConfigureWrite(frame, fromX, toX, fromY, toY, fromZ, toZ, from4, to4, start, count) != 1)
        return Report(__LINE__, TXGeneralError, "Unable to address var: %s", name);
    // An unbuffered write goes straight to the file and sets bit 0x1. A buffered one goes to
    // BufferData and sets 0x3, so the state tells the two apart.
    if (buffered == 0) {
        if (NetCDFWriteVar(fileId, netcdfID, 0, start, count, values) == -1)
            return -1;
        writeState |= 0x1;
        // Values written outside a frame (locations, a scalar that does not vary in time) are in
        // the file when the write returns: a write of a frame that fails later takes back what
        // netCDF holds of the file.
        if (scheme != nullptr && scheme->writeFrame < 0 && TXFileFlush(fileId) == -1) {
            Report(__LINE__, TXGeneralError, "Write Failed for Var:%s", name);
            scheme->ReOpenFailedFile(fileId);
            return -1;
        }
        return 1;
    }
    if (scheme == nullptr)
        return -1;
    // The bounds are checked here because nothing reaches netCDF yet that could refuse them. The
    // direct path checks them only after a failed write.
    if (CheckBounds(frame, start, count, GetErrorStringPtr()) == -1)
        return scheme->ErrorHandler(GetErrorStringPtr(), "mvar", __LINE__, TXGeneralError);
    const int result = BufferData(frame, start, count, values);
    writeState |= 0x3;
    return result;
}

// Packs the values if needed and writes them. A record flag of 0 marks the variable's own values,
// which count towards its max/min. A flag of 1 marks a max/min record, which does not.
int TXVar_c::NetCDFWriteVar(int fileId, int netcdfId, int recordFlag, const long* start,
                            const long* count, const void* values) {
    if (scheme == nullptr)
        return -1;
    const void* stored = values;
    // The lender must live until the write is done, because the packed codes lie in the buffer it
    // lent.
    UseBuffer_c lender(scheme);
    if (HasScaleOffset() != 0) {
        const int32_t n = CountValues(recordFlag, count);
        Buffer_c* buffer = n < 0 ? nullptr : lender.GetBuf();
        // Four bytes per value is more than a byte or short code needs, and the extra byte keeps
        // the request above zero when there are no values.
        void* codes = buffer != nullptr ? buffer->Allocate(4 * n + 1) : nullptr;
        if (codes == nullptr)
            return -1;
        if (packer->Squish(n, values, codes) == -1)
            return -1;
        stored = codes;
    }
    // The max/min store gets the caller's unpacked values, not the codes. If the write then fails,
    // it is called again with file id -1 for the same values.
    if (netcdfId == netcdfID && recordFlag == 0)
        scheme->MaxMins().FoldWrittenValues(this, fileId, start, count, values);
    if (TXWriteVariable(fileId, netcdfId, start, count, stored) == -1) {
        if (netcdfId == netcdfID && recordFlag == 0)
            scheme->MaxMins().FoldWrittenValues(this, -1, start, count, values);
        char* message = GetErrorStringPtr();
        // Tells two causes apart. If the coordinates are within bounds, the file itself failed,
        // and it is noted and reopened. Otherwise the caller gets the message about the range, and
        // the file is left alone.
        if (recordFlag == 1 || CheckBounds(start[0], start, count, message) == 1) {
            Report(__LINE__, TXGeneralError, "Write Failed for Var:%s", name);
            // Values within the frame's extent that the file refused: the
            // frame does not hold what its writer gave it.
            if (recordFlag == 0)
                scheme->NoteFailedFrameWrite(fileId);
            scheme->ReOpenFailedFile(fileId);
            return -1;
        }
        return scheme->ErrorHandler(message, "mvar", __LINE__, TXGeneralError);
    }
    return 1;
}

// Reading ----------------------------------------------------------------

int TXVar_c::NetCDFReadVar(int fileId, int netcdfId, int recordFlag, const long* start,
                           const long* count, void* values) {
    if (scheme == nullptr)
        return -1;
    void* target = values;
    int32_t n = 0;
    UseBuffer_c lender(scheme);
    if (HasScaleOffset() != 0) {
        n = CountValues(recordFlag, count);
        Buffer_c* buffer = lender.GetBuf();
        if (buffer == nullptr)
            return -1;
        const int size = TXTypeSize(storageType);
        // The size is tested for 0 before it divides, and the limit keeps n * size + 1 within 32
        // bits. With 2-byte codes, n may reach 1073741822, which asks for 2147483645 bytes.
        target = n < 0 || size == 0 || n > INT32_MAX / size - 1 ? nullptr
                                                                : buffer->Allocate(n * size + 1);
        if (target == nullptr)
            return Report(__LINE__, TXGeneralError, "Unable to allocate memory");
    }
    int read = 0;
    {
        // A failure is told below, with the file's name: netCDF's own line is not printed.
        SuppressOptions_c quiet(&ncopts, nullptr);
        read = TXGetVariable(fileId, netcdfId, start, count, target);
    }
    if (read == -1) {
        // netCDF 4 reports a count past a dimension's end as an edge error.
        const int error = ncerr;
        // The error code is already saved at this point, since later netCDF calls can change
        // ncerr.
        const std::string file = scheme->FileNameOfId(fileId);
        const char* in = file.empty() ? "" : " in ";
        if (error != NC_EINVALCOORDS && error != NC_EINVAL && error != NC_EEDGE)
            return Report(__LINE__, TXNetCDFReadError, "NetCDF Read Failed%s%s", in, file.c_str());
        if (recordFlag == 1)
            return Report(__LINE__, TXNetCDFReadError, "Coordinates out of range%s%s", in,
                          file.c_str());
        char* message = GetErrorStringPtr();
        // CheckBounds does not look at the frame dimension. If it finds nothing wrong, the record
        // number is the likely cause, and pastRecordCount adds the detail when that holds.
        if (CheckBounds(start[0], start, count, message) == -1)
            return scheme->ErrorHandler(message, "mvar", __LINE__, TXGeneralError);
        const std::string past = pastRecordCount(fileId, netcdfId, start[0]);
        return Report(__LINE__, TXNetCDFReadError, "Coordinates out of range%s%s%s", in,
                      file.c_str(), past.c_str());
    }
    // The target holds raw codes for a packed variable, and they are unpacked into the caller's
    // floats. For an unpacked variable the read went straight into the caller's memory.
    if (HasScaleOffset() != 0 && packer->UnSquish(n, target, static_cast<float*>(values)) == -1)
        return Report(__LINE__, TXGeneralError, "Unable to unpack data");
    return 1;
}

int TXVar_c::NetCDFReadVarF(int32_t frame, int recordFlag, const long* start, const long* count,
                            void* values) {
    if (scheme == nullptr)
        return -1;
    // A variable that does not vary in time is read from the file for frame 0, whatever frame was
    // asked for.
    const int fileId = scheme->GetFileIDForFrame(IsTimeVar() == 1 ? frame : 0);
    return NetCDFReadVar(fileId, netcdfID, recordFlag, start, count, values);
}

int TXVar_c::GetValues(int32_t frame, int fileId, int32_t fromX, int32_t toX, int32_t fromY,
                       int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4,
                       void* values) {
    long start[MaxDims] = {};
    long count[MaxDims] = {};
    int32_t record = 0;
    if (scheme != nullptr && frame > 0)
        record = scheme->GetInternalFrameNo(frame);
    // The arrays are built here and not in the longer ConfigureWrite, because the masking at the
    // end needs the resolved x range.
    int32_t from[5] = {record, fromX, fromY, fromZ, from4};
    int32_t to[5] = {record, toX, toY, toZ, to4};
    if (ConfigureWrite(frame, from, to, start, count) != 1)
        return Report(__LINE__, TXGeneralError, "Unable to address var: %s", name);
    // Without a file to read from, the frame's file is gone or does not hold the frame: the
    // reason is told again.  Values without the record dimension belong to no frame: a data file
    // that holds them whole gives them.
    if (fileId < 0 && scheme != nullptr) {
        if (IsTimeVar() == 0) {
            fileId = scheme->StaticValuesFileID();
            if (fileId < 0)
                return -1;
        } else if (scheme->TellUnreadableFrame(frame) == -1) {
            return -1;
        }
    }
    if (fileId < 0)
        return Report(__LINE__, TXGeneralError, "fileid < 0");
    // A missing scheme also ends here with -1, so the masking below can use the pointer without
    // its own test.
    if (NetCDFReadVar(fileId, netcdfID, 0, start, count, values) == -1)
        return -1;
    // The mask goes over the values just read. Index 1 is the x or point range, and its end is the
    // real last index even if the caller passed a negative one.
    if (scheme->IsAutomaticVarMaskingOn() == 1 && IsScalar() != 0 && maskVarID >= 0)
        return scheme->MaskVar(varID, from[1], to[1], static_cast<float*>(values));
    return 1;
}

int TXVar_c::GetValues(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                       int32_t toZ, int32_t from4, int32_t to4, void* values) {
    if (scheme == nullptr)
        return -1;
    // If no frame is being read yet, frame 0 is opened first, so that a read frame and its file
    // exist for the call below.
    if (scheme->GetCurrentReadFrame() < 0 && scheme->ReadFrame(0, 2) == -1)
        return -1;
    return GetValues(scheme->GetCurrentReadFrame(), scheme->GetReadFileID(), fromX, toX, fromY, toY,
                     fromZ, toZ, from4, to4, values);
}

// Reads from the variable's maximum or minimum record in the max/min file. A negative id means
// there is no such record. The record flag of 1 makes out-of-range coordinates give a general
// message, since the variable's own dimensions do not describe this record.
int TXVar_c::ReadMaxMin(int max, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                        int32_t fromZ, int32_t toZ, float* values) {
    if (scheme == nullptr)
        return -1;
    const int record = max != 0 ? maxID : minID;
    if (record < 0)
        return Report(__LINE__, TXGeneralError, "Var %s has no maxmin record", name);
    long start[MaxDims] = {};
    long count[MaxDims] = {};
    if (ConfigureMaxMin(0, fromX, toX, fromY, toY, fromZ, toZ, 0, 0, start, count) != 1)
        return Report(__LINE__, TXGeneralError, "Unable to address var: %s", name);
    return NetCDFReadVar(scheme->GetMaxMinFileID(), record, 1, start, count, values);
}
