/*
 * Moves short texts and numbers between memory and an open netCDF file, through attributes or
 * through single rows and values of variables. Readers first ask for the type and length or shape,
 * size a buffer from that, and hand the result over only once the library call succeeded, so a
 * failed attribute or single-row read leaves the caller's output alone. Two functions turn the
 * same checks into message text, where an empty string means no fault. A scope guard saves and
 * restores netCDF's process-wide error settings around calls that are allowed to fail.
 */
#include "data_set/header_io.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "netcdf/hdf5_messages.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"

bool txReadTextAttribute(int ncid, int varid, const char* name, std::string& out) {
    nc_type type;
    int length = 0;
    if (TXAttributeInq(ncid, varid, name, &type, &length) == -1 || type != NC_CHAR)
        return false;
    // The extra zero byte ends a text stored without one: 3 stored characters get a buffer of 4.
    // An attribute of length 0 skips the read and counts as a present, empty text.
    std::vector<char> text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    if (length > 0 && TXGetAttribute(ncid, varid, name, text.data()) == -1)
        return false;
    out.assign(text.data());
    return true;
}

int txWriteTextAttribute(int ncid, int varid, const char* name, const std::string& text) {
    // The terminating zero is counted, so "abc" is stored with length 4 and an empty text with
    // length 1.
    return TXWriteAttribute(ncid, varid, name, NC_CHAR, static_cast<int>(text.size()) + 1,
                            text.c_str());
}

int txWriteFixedTextAttribute(int ncid, int varid, const char* name, const char* text, int length) {
    std::vector<char> field(static_cast<size_t>(length), '\0');
    fstr(field.data(), text != nullptr ? text : "", 0, length);
    // All `length` characters are written however short the text is, so the attribute's size does
    // not depend on its content.
    return TXWriteAttribute(ncid, varid, name, NC_CHAR, length, field.data());
}

bool txReadIntAttribute(int ncid, int varid, const char* name, int& value) {
    nc_type type;
    int length = 0;
    if (TXAttributeInq(ncid, varid, name, &type, &length) == -1 || length < 1 || type == NC_CHAR)
        return false;
    // netCDF fills every value of the attribute, so room is made for all of
    // them even though only the first is used.
    std::vector<int> numbers(static_cast<size_t>(length));
    // The library converts to int, so a stored 2.7 arrives as 2. A value outside int's range fails
    // the call even when it is not the first one.
    if (nc_get_att_int(ncid, varid, name, numbers.data()) != NC_NOERR)
        return false;
    value = numbers[0];
    return true;
}

std::string txTextAttributeFault(int ncid, int varid, const char* name,
                                 const std::string& shownAs) {
    nc_type type;
    int length = 0;
    const std::string item = "its attribute " + (shownAs.empty() ? std::string(name) : shownAs);
    if (TXAttributeInq(ncid, varid, name, &type, &length) == -1)
        return item + " is missing";
    return type == NC_CHAR ? std::string() : item + " is a number, not a text";
}

std::string txCountAttributeFault(int ncid, int varid, const char* name, long lowest, long highest,
                                  const char* wanted) {
    nc_type type;
    int length = 0;
    const std::string item = std::string("its attribute ") + name;
    if (TXAttributeInq(ncid, varid, name, &type, &length) == -1)
        return item + " is missing";
    if (type == NC_CHAR)
        return item + " is text, not a number";
    // Read as doubles so that a fraction or a number too large for an int can still be judged and
    // shown in the message.
    std::vector<double> values(static_cast<size_t>(std::max(length, 1)), 0.0);
    if (length < 1 || nc_get_att_double(ncid, varid, name, values.data()) != NC_NOERR)
        return item + " holds no number";
    const double value = values[0];
    // With a range of 1 to 10, 2.5 passes both bounds but differs from its floor, 2, and is
    // refused. NaN fails every comparison and is refused too.
    if (value >= static_cast<double>(lowest) && value <= static_cast<double>(highest) &&
        value == std::floor(value))
        return {};
    // The number as ncdump writes it, so that the user finds it in the file's dump.
    char shown[32] = "NaN";
    // Infinities are spelled out because printf would write "inf"; NaN keeps the initial text.
    if (std::isinf(value))
        std::snprintf(shown, sizeof shown, "%s", value > 0 ? "Infinity" : "-Infinity");
    else if (!std::isnan(value))
        std::snprintf(shown, sizeof shown, "%.9g", value);
    return item + " is " + shown + ", not " + wanted + " (" + std::to_string(lowest) + " to " +
           std::to_string(highest) + ")";
}

bool txReadShortAttribute(int ncid, int varid, const char* name, short& value) {
    int number = 0;
    if (!txReadIntAttribute(ncid, varid, name, number))
        return false;
    value = static_cast<short>(number);
    return true;
}

bool txReadTextRow(int ncid, int varid, int row, int width, std::string& out) {
    TXQuietHDF5();
    if (width < 1 || row < 0)
        return false;
    // Only a two-dimensional text variable fits the row buffer and the start
    // and count given here.
    nc_type type;
    int ndims = 0;
    if (nc_inq_vartype(ncid, varid, &type) != NC_NOERR || type != NC_CHAR ||
        nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 2)
        return false;
    std::vector<char> text(static_cast<size_t>(width) + 1, '\0');
    // Row 3 of width 16 is read as 16 characters starting at {3, 0}.
    const long start[2] = {row, 0};
    const long count[2] = {1, width};
    if (TXGetVariable(ncid, varid, start, count, text.data()) == -1)
        return false;
    out.assign(text.data());
    return true;
}

bool txReadTextRows(int ncid, int varid, int rows, int width, std::vector<std::string>& out) {
    TXQuietHDF5();
    // Cleared before any check, so a failed call leaves an empty list and not earlier rows.
    out.clear();
    if (width < 1 || rows < 0)
        return false;
    // No rows is a success, decided before the variable's type and shape are looked at.
    if (rows == 0)
        return true;
    nc_type type;
    int ndims = 0;
    if (nc_inq_vartype(ncid, varid, &type) != NC_NOERR || type != NC_CHAR ||
        nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 2)
        return false;
    const size_t w = static_cast<size_t>(width);
    std::vector<char> text(static_cast<size_t>(rows) * w + 1, '\0');
    const long start[2] = {0, 0};
    const long count[2] = {rows, width};
    if (TXGetVariable(ncid, varid, start, count, text.data()) == -1)
        return false;
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r) {
        const char* row = text.data() + r * w;
        size_t length = 0;
        // The bound w matters for a row without a zero byte: with w = 4, row 2 starts at byte 8
        // and stops before byte 12 instead of running into row 3.
        while (length < w && row[length] != '\0')
            ++length;
        out.emplace_back(row, length);
    }
    return true;
}

bool txReadFloatValue(int ncid, int varid, int index, float& value) {
    TXQuietHDF5();
    int ndims = 0;
    if (varid < 0 || index < 0 || nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 1)
        return false;
    const size_t at[1] = {static_cast<size_t>(index)};
    float read = 0.0f;
    // An index past the end or a text variable fails here, and `value` keeps what it had.
    if (nc_get_var1_float(ncid, varid, at, &read) != NC_NOERR)
        return false;
    value = read;
    return true;
}

int txWriteTextRow(int ncid, int varid, int row, int width, const char* text) {
    if (width < 1)
        return -1;
    // The whole width is written, so nothing of a longer earlier text remains in the row.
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

TXQuietNetcdf::TXQuietNetcdf() : savedOptions(ncopts), savedError(ncerr) {
    // Zero clears both the flag that prints messages and the one that ends the program on an
    // error.
    ncopts = 0;
}

TXQuietNetcdf::~TXQuietNetcdf() {
    ncopts = savedOptions;
    // An error raised inside the scope is no longer in ncerr afterwards, so read it before the
    // guard goes.
    ncerr = savedError;
}
