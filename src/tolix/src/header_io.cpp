/*
 * Reads and writes header text and small numbers held in netCDF attributes and in rows of
 * character variables. The readers return false and leave the output as it was when the item is
 * missing or of the wrong type, while the writers pass on the status of the netCDF wrapper. Text
 * is read into a buffer one character longer than the stored field, so a field without a
 * terminator still ends properly. The quiet guard changes global netCDF state for as long as it
 * lives.
 */
#include "header_io.h"

#include <netcdf.h>

#include <algorithm>
#include <vector>

#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"

bool txReadTextAttribute(int ncid, int varid, const char* name, std::string& out) {
    nc_type type;
    int length = 0;
    if (TXAttributeInq(ncid, varid, name, &type, &length) == -1 || type != NC_CHAR)
        return false;
    std::vector<char> text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    if (length > 0 && TXGetAttribute(ncid, varid, name, text.data()) == -1)
        return false;
    out.assign(text.data());
    return true;
}

// The terminator is stored too: "abc" takes 4 characters, and an empty text still makes an
// attribute of length 1.
int txWriteTextAttribute(int ncid, int varid, const char* name, const std::string& text) {
    return TXWriteAttribute(ncid, varid, name, NC_CHAR, static_cast<int>(text.size()) + 1,
                            text.c_str());
}

// All length characters are written whatever the text, so the attribute keeps its size and can
// later be overwritten without define mode. The length must not be negative, as it sizes the
// buffer.
int txWriteFixedTextAttribute(int ncid, int varid, const char* name, const char* text, int length) {
    std::vector<char> field(static_cast<size_t>(length), '\0');
    fstr(field.data(), text != nullptr ? text : "", 0, length);
    return TXWriteAttribute(ncid, varid, name, NC_CHAR, length, field.data());
}

bool txReadShortAttribute(int ncid, int varid, const char* name, short& value) {
    nc_type type;
    int length = 0;
    if (TXAttributeInq(ncid, varid, name, &type, &length) == -1 || length < 1 || type == NC_CHAR)
        return false;
    int number = 0;
    if (nc_get_att_int(ncid, varid, name, &number) != NC_NOERR) {
        std::vector<int> numbers(static_cast<size_t>(length));
        if (nc_get_att_int(ncid, varid, name, numbers.data()) != NC_NOERR)
            return false;
        number = numbers[0];
    }
    value = static_cast<short>(number);
    return true;
}

bool txReadTextRow(int ncid, int varid, int row, int width, std::string& out) {
    if (width < 1)
        return false;
    std::vector<char> text(static_cast<size_t>(width) + 1, '\0');
    const long start[2] = {row, 0};
    const long count[2] = {1, width};
    if (TXGetVariable(ncid, varid, start, count, text.data()) == -1)
        return false;
    out.assign(text.data());
    return true;
}

// Writes the full width of the row, so that no tail of a longer earlier text remains.
int txWriteTextRow(int ncid, int varid, int row, int width, const char* text) {
    if (width < 1)
        return -1;
    std::vector<char> field(static_cast<size_t>(width), '\0');
    fstr(field.data(), text != nullptr ? text : "", 0, width);
    const long start[2] = {row, 0};
    const long count[2] = {1, width};
    return TXWriteVariable(ncid, varid, start, count, field.data());
}

std::string txTrimTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// With ncopts at 0 the netCDF library neither prints nor aborts on an error, so callers must check
// return values. Guards may be nested, since each restores what it found.
TXQuietNetcdf::TXQuietNetcdf() : savedOptions(ncopts), savedError(ncerr) {
    ncopts = 0;
}

TXQuietNetcdf::~TXQuietNetcdf() {
    ncopts = savedOptions;
    ncerr = savedError;
}
