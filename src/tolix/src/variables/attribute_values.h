#pragma once

// Reading one attribute value of a netCDF file as the library's scheme code
// needs it: a number in the caller's type whatever numeric type the file
// stores, or a text cut to the caller's field.  Each returns true when the
// attribute exists and could be read; nothing is written otherwise.  netCDF
// is kept quiet during the read.

#include <netcdf.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "tolix/netcdf_io.h"
#include "tolix/suppress_options.h"

namespace txatt {

inline bool numeric(int ncid, int varid, const char* name, nc_type* type, int* length) {
    const int savedOptions = ncopts;
    ncopts = 0;
    const int found = TXAttributeInq(ncid, varid, name, type, length);
    ncopts = savedOptions;
    return found != -1 && *type != NC_CHAR && *length >= 1;
}

// Whether a stored value converts to T without leaving T's range: integers
// take finite values whose whole part fits (NaN never does); float takes
// every value up to its largest, infinities and NaN included.
template <class T> bool fitsIn(double value) {
    if constexpr (std::is_integral_v<T>) {
        if (!std::isfinite(value))
            return false;
        const double whole = std::trunc(value);
        const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double lowest = std::is_signed_v<T> ? -limit : 0.0;
        return whole >= lowest && whole < limit;
    } else if constexpr (sizeof(T) < sizeof(double)) {
        return !std::isfinite(value) || std::fabs(value) <= FLT_MAX;
    } else {
        return true;
    }
}

// Whether the attribute exists as a number, whatever its value.
inline bool hasNumber(int ncid, int varid, const char* name) {
    nc_type type;
    int length;
    return ncid >= 0 && numeric(ncid, varid, name, &type, &length);
}

// A value outside T's range is refused like a missing attribute: callers that
// must have the value tell the two apart with hasNumber.
template <class T> bool readNumber(int ncid, int varid, const char* name, T& out) {
    nc_type type;
    int length;
    if (ncid < 0 || !numeric(ncid, varid, name, &type, &length))
        return false;
    std::string block(static_cast<size_t>(length) * 8, '\0');
    if (nc_get_att_double(ncid, varid, name, reinterpret_cast<double*>(block.data())) != NC_NOERR)
        return false;
    double first;
    std::memcpy(&first, block.data(), sizeof first);
    if (!fitsIn<T>(first))
        return false;
    out = static_cast<T>(first);
    return true;
}

inline bool readDouble(int ncid, int varid, const char* name, double& out) {
    return readNumber<double>(ncid, varid, name, out);
}

// A text attribute whole, without trailing zero bytes and blanks.
inline bool readText(int ncid, int varid, const char* name, std::string& out) {
    if (ncid < 0)
        return false;
    const int savedOptions = ncopts;
    ncopts = 0;
    nc_type type;
    int length = 0;
    const int found = TXAttributeInq(ncid, varid, name, &type, &length);
    ncopts = savedOptions;
    if (found == -1 || type != NC_CHAR)
        return false;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    if (length > 0 && nc_get_att_text(ncid, varid, name, text.data()) != NC_NOERR)
        return false;
    size_t n = std::strlen(text.c_str());
    while (n > 0 && text[n - 1] == ' ')
        --n;
    out.assign(text.data(), n);
    return true;
}

// The same text cut to size - 1 characters.
inline bool readText(int ncid, int varid, const char* name, char* out, size_t size) {
    if (out == nullptr || size == 0)
        return false;
    std::string text;
    if (!readText(ncid, varid, name, text))
        return false;
    const size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return true;
}

// An attribute that holds exactly `count` values of `type`, copied to `out`,
// which holds that many values of that type.  A missing attribute, one of
// another type or another length is refused and nothing is written.
inline bool readExactly(int ncid, int varid, const char* name, nc_type type, size_t count,
                        void* out) {
    if (ncid < 0 || out == nullptr || count == 0 || TXTypeSize(type) <= 0)
        return false;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    nc_type stored;
    int length = 0;
    return TXAttributeInq(ncid, varid, name, &stored, &length) != -1 && stored == type &&
           length >= 0 && static_cast<size_t>(length) == count &&
           TXGetAttribute(ncid, varid, name, out) != -1;
}

} // namespace txatt
