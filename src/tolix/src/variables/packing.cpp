// Byte and short packing of float values.
#include "tolix/packing.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ssclib/nanq.h"
#include "tolix/markers.h"
#include "tolix/scheme.h"
#include "tolix/variable.h"

namespace {

// Code layout of one packed type.
template <class Code> struct CodeLayout;
template <> struct CodeLayout<uint8_t> {
    // Codes 0 to 253 carry values. Packing never produces 254, and unpacking treats it as missing,
    // like 255.
    static constexpr double highestValueCode = 253;
    static constexpr uint8_t missingCode = 255;
};
template <> struct CodeLayout<uint16_t> {
    // Same layout as for bytes: 0 to 65533 carry values, and 65534 also unpacks as missing.
    static constexpr double highestValueCode = 65533;
    static constexpr uint16_t missingCode = 65535;
};

enum class PackResult { Packed, OutOfRange };

// The code of one value: missing data and values outside the codes' range
// give the missing code, the latter reported as out of range.
template <class Code> PackResult packValue(float value, float offset, float scale, Code* code) {
    using Layout = CodeLayout<Code>;
    // Missing data is tested before the arithmetic and counts as packed, so it never raises a
    // range error.
    if (NANQ_c::IsMissing(value)) {
        *code = Layout::missingCode;
        return PackResult::Packed;
    }
    // Truncation toward zero: a value less than one step below the offset
    // still packs to 0.  A non-finite quotient (scale 0) is out of range.
    const double q = std::trunc((static_cast<double>(value) - offset) / scale);
    // With offset 10 and scale 0.5, 12.3 gives 4.6 and packs to 4, 9.6 gives -0.8 and packs to 0,
    // and 9.5 gives -1 and is refused. The negated test also catches NaN, for which both
    // comparisons are false. code is left untouched here; the callers choose between an error and
    // the missing code.
    if (!(q >= 0.0 && q <= Layout::highestValueCode))
        return PackResult::OutOfRange;
    *code = static_cast<Code>(q);
    return PackResult::Packed;
}

template <class Code> float unpackCode(Code code, float offset, float scale) {
    // Codes above the highest value code become the fill value. Otherwise code 4 with scale 0.5
    // and offset 10 gives 12, so a packed 12.3 comes back as 12: truncation can lose almost one
    // step.
    if (code > CodeLayout<Code>::highestValueCode)
        return NANQ_c::Fill.f;
    return static_cast<float>(static_cast<double>(code) * scale + offset);
}

// Pushes the range error of a value on the variable's scheme.
int rangeError(TXVar_c* variable, float value) {
    // The error goes through the scheme's ErrorHandler, so without a variable or scheme only -1
    // can be returned.
    TXScheme* scheme = variable != nullptr ? variable->GetScheme() : nullptr;
    if (scheme == nullptr)
        return -1;
    char message[TXErrMessageBufferSize];
    std::snprintf(message, sizeof message, "Value: %f out of range for var: %s",
                  static_cast<double>(value), variable->GetVarName());
    return scheme->ErrorHandler(message, "mvar", __LINE__, TXGeneralError);
}

// Without a scheme the answer is false, and out-of-range values then turn into missing codes
// without a message.
bool reportsRangeErrors(TXVar_c* variable) {
    TXScheme* scheme = variable != nullptr ? variable->GetScheme() : nullptr;
    return scheme != nullptr && scheme->ShouldReportRangeError() != 0;
}

template <class Code>
int squishOne(TXVar_c* variable, float offset, float scale, float value, void* out) {
    if (out == nullptr)
        return -1;
    Code code = 0;
    const bool missing = NANQ_c::IsMissing(value);
    // A scale of 0 is refused at once, unless the value is missing and needs no scale. squishMany
    // has no such test; there the division gives a non-finite quotient and each value counts as
    // out of range.
    if (!missing && scale == 0.0f)
        return -1;
    if (packValue(value, offset, scale, &code) == PackResult::OutOfRange) {
        if (reportsRangeErrors(variable))
            return rangeError(variable, value);
        code = CodeLayout<Code>::missingCode;
    }
    // Copying bytes puts no alignment demand on out, which matters for the two-byte code.
    std::memcpy(out, &code, sizeof code);
    return 1;
}

template <class Code>
int squishMany(TXVar_c* variable, float offset, float scale, int32_t n, const void* values,
               void* codes) {
    // Null arrays are accepted when n is 0 or less, and the result is then 1.
    if (n > 0 && (values == nullptr || codes == nullptr))
        return -1;
    // Asked once, so the whole array is handled under the same setting.
    const bool report = reportsRangeErrors(variable);
    const float* in = static_cast<const float*>(values);
    unsigned char* out = static_cast<unsigned char*>(codes);
    for (int32_t i = 0; i < n; ++i) {
        Code code = 0;
        if (packValue(in[i], offset, scale, &code) == PackResult::OutOfRange) {
            // With reporting on, the first bad value ends the call, and the codes stored before it
            // stay in the output. With reporting off, it becomes the missing code and packing goes
            // on.
            if (report)
                return rangeError(variable, in[i]);
            code = CodeLayout<Code>::missingCode;
        }
        std::memcpy(out + static_cast<size_t>(i) * sizeof code, &code, sizeof code);
    }
    return 1;
}

template <class Code>
int unsquishMany(float offset, float scale, int32_t n, const void* codes, float* values) {
    // Unlike squishMany, this refuses null arrays even when n is 0.
    if (codes == nullptr || values == nullptr)
        return -1;
    const unsigned char* in = static_cast<const unsigned char*>(codes);
    for (int32_t i = 0; i < n; ++i) {
        Code code;
        std::memcpy(&code, in + static_cast<size_t>(i) * sizeof code, sizeof code);
        values[i] = unpackCode(code, offset, scale);
    }
    return 1;
}

} // namespace

// The owner is kept as a plain pointer and not deleted by this class; the packing code uses it
// only to report range errors.
TXBasePacking_c::TXBasePacking_c(TXVar_c* owner, float packingOffset, float packingScale)
    : variable(owner), offset(packingOffset), scale(packingScale) {}

TXBasePacking_c::~TXBasePacking_c() {
    offset = 0.0f;
    scale = 1.0f;
}

// The conversions of the base class report success without touching the output. The byte and short
// classes supply the real ones.
int TXBasePacking_c::SquishOneVal(float, void*) {
    return 1;
}
int TXBasePacking_c::UnSquishOneVal(const void*, float*) {
    return 1;
}
int TXBasePacking_c::Squish(int32_t, const void*, void*) {
    return 1;
}
int TXBasePacking_c::UnSquish(int32_t, const void*, float*) {
    return 1;
}
float TXBasePacking_c::GetHighValue() {
    return TXUnboundedValidMax.f;
}
float TXBasePacking_c::GetLowValue() {
    return TXUnboundedValidMin.f;
}

int TXBytePacking_c::SquishOneVal(float value, void* code) {
    return squishOne<uint8_t>(variable, offset, scale, value, code);
}
int TXBytePacking_c::UnSquishOneVal(const void* code, float* value) {
    // A single code runs through the array form with n = 1, so both follow the same rules for
    // missing codes.
    return unsquishMany<uint8_t>(offset, scale, 1, code, value);
}
int TXBytePacking_c::Squish(int32_t n, const void* values, void* codes) {
    return squishMany<uint8_t>(variable, offset, scale, n, values, codes);
}
int TXBytePacking_c::UnSquish(int32_t n, const void* codes, float* values) {
    return unsquishMany<uint8_t>(offset, scale, n, codes, values);
}
// The value that the highest value code unpacks to: scale 0.5 and offset 10 give 253 * 0.5 + 10 =
// 136.5.
float TXBytePacking_c::GetHighValue() {
    return scale * 253.0f + offset;
}

int TXShortPacking_c::SquishOneVal(float value, void* code) {
    return squishOne<uint16_t>(variable, offset, scale, value, code);
}
int TXShortPacking_c::UnSquishOneVal(const void* code, float* value) {
    return unsquishMany<uint16_t>(offset, scale, 1, code, value);
}
int TXShortPacking_c::Squish(int32_t n, const void* values, void* codes) {
    return squishMany<uint16_t>(variable, offset, scale, n, values, codes);
}
int TXShortPacking_c::UnSquish(int32_t n, const void* codes, float* values) {
    return unsquishMany<uint16_t>(offset, scale, n, codes, values);
}
float TXShortPacking_c::GetHighValue() {
    // For shorts, scale 0.5 and offset 10 give 65533 * 0.5 + 10 = 32776.5.
    return scale * 65533.0f + offset;
}
