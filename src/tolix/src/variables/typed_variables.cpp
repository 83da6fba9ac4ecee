// Fill values, valid ranges and validity tests of the typed variables.
#include "tolix/typed_variables.h"

#include <limits>

#include <netcdf.h>

#include "tolix/markers.h"

// Gives each numeric variable type its starting fill value and valid range, and decides whether a
// single value counts as data. The constructors pass fill, maximum and minimum to the shared
// template, in that order. The validity tests then compare against those members, with both range
// ends included, and return 0 for a null pointer. Resetting the default fill goes through
// SetFillValue with the same constant the constructor used.
TXFloatVar_c::TXFloatVar_c()
    : TXTypedVar_c<float>(NANQ_c::Fill.f, TXUnboundedValidMax.f, TXUnboundedValidMin.f) {}

int TXFloatVar_c::IsValueValid(const void* value) {
    if (value == nullptr)
        return 0;
    const float v = ValueOf(value);
    // Missing by the library's rule (NaN, or at or beyond the limit of valid data), outside the
    // declared range, or a declared fill value other than the library's.
    return !NANQ_c::IsMissing(v) && validMin <= v && v <= validMax && v != fill ? 1 : 0;
}

int TXFloatVar_c::SetDefaultFillValue() {
    const float value = NANQ_c::Fill.f;
    return SetFillValue(&value);
}

TXDoubleVar_c::TXDoubleVar_c()
    : TXTypedVar_c<double>(NANQ_c::Fill.d, TXUnboundedValidMax.d, TXUnboundedValidMin.d) {}

int TXDoubleVar_c::IsValueValid(const void* value) {
    if (value == nullptr)
        return 0;
    const double v = ValueOf(value);
    return !NANQ_c::IsMissing(v) && validMin <= v && v <= validMax && v != fill ? 1 : 0;
}

int TXDoubleVar_c::SetDefaultFillValue() {
    const double value = NANQ_c::Fill.d;
    return SetFillValue(&value);
}

// The minimum equals the fill value, -2147483647, so by default the fill test rejects that number
// and the smallest valid value is -2147483646.
TXLongVar_c::TXLongVar_c()
    : TXTypedVar_c<int32_t>(NC_FILL_INT, std::numeric_limits<int32_t>::max(), NC_FILL_INT) {}

int TXLongVar_c::IsValueValid(const void* value) {
    if (value == nullptr)
        return 0;
    const int32_t v = ValueOf(value);
    return validMin <= v && v <= validMax && v != fill ? 1 : 0;
}

int TXLongVar_c::SetDefaultFillValue() {
    const int32_t value = NC_FILL_INT;
    return SetFillValue(&value);
}

// The range begins one below the fill value: by default -32768 is valid while -32767 is missing.
TXShortVar_c::TXShortVar_c() : TXTypedVar_c<int16_t>(-32767, 32767, -32768) {}

int TXShortVar_c::IsValueValid(const void* value) {
    if (value == nullptr)
        return 0;
    const int16_t v = ValueOf(value);
    return validMin <= v && v <= validMax && v != fill ? 1 : 0;
}

int TXShortVar_c::SetDefaultFillValue() {
    const int16_t value = -32767;
    return SetFillValue(&value);
}

TXByteVar_c::TXByteVar_c() : TXTypedVar_c<signed char>(0, 127, -128) {}

int TXByteVar_c::IsValueValid(const void* value) {
    if (value == nullptr)
        return 0;
    const signed char v = ValueOf(value);
    // Unlike the other types, bytes are not compared with the fill value: the default fill, 0,
    // lies within the default range and passes as data.
    return validMin <= v && v <= validMax ? 1 : 0;
}

int TXByteVar_c::SetDefaultFillValue() {
    const signed char value = 0;
    return SetFillValue(&value);
}
