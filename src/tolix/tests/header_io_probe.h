#pragma once

// Reads a text attribute of a header variable straight from netCDF, for
// checks that must not go through the library.

#include <netcdf.h>

#include <string>
#include <vector>

inline std::string entryText(int ncid, const std::string& variable, const char* attribute) {
    int varid;
    if (nc_inq_varid(ncid, variable.c_str(), &varid) != NC_NOERR)
        return "<no variable>";
    size_t length = 0;
    if (nc_inq_attlen(ncid, varid, attribute, &length) != NC_NOERR)
        return "<no attribute>";
    std::vector<char> text(length + 1, '\0');
    nc_get_att_text(ncid, varid, attribute, text.data());
    return text.data();
}
