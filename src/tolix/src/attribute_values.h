#pragma once

// Reading one attribute value of a netCDF file as the library's scheme code
// needs it: a number in the caller's type whatever numeric type the file
// stores, or a text cut to the caller's field.  Each returns true when the
// attribute exists and could be read; nothing is written otherwise.  netCDF
// is kept quiet during the read.

#include <netcdf.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tolix/netcdf_io.h"

namespace txatt {

inline bool numeric(int ncid, int varid, const char* name, nc_type* type, int* length) {
    const int savedOptions = ncopts;
    ncopts = 0;
    const int found = TXAttributeInq(ncid, varid, name, type, length);
    ncopts = savedOptions;
    return found != -1 && *type != NC_CHAR && *length >= 1;
}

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

} // namespace txatt
