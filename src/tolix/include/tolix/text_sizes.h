#pragma once

// The widths of the library's texts, one name for each meaning.

#include <netcdf.h>

// The longest name or text that a scheme keeps whole, in characters: a variable's name, long
// name and comment; the name of a scheme, a group, a particle source or a mask condition; a
// scheme's source, model and description.  It is netCDF's longest name.
inline constexpr int TXNameLength = NC_MAX_NAME;

// Bytes of a buffer that holds one of them with its terminating zero.  The C interface's text
// outputs receive this many bytes, and every name netCDF hands back fits in it.
inline constexpr int TXNameSize = TXNameLength + 1;
static_assert(TXNameSize == 257, "the C interface's text outputs are 257 bytes");

// The width, in bytes, of the text attributes that the files keep at a fixed length (a scheme's
// name, title, source, model and description, its parent data set's name, a variable's comment,
// a vector's long name and component names, a mask condition's message and comment): the text
// padded with zero bytes.  It belongs to the file layout, and so does not follow netCDF's names.
inline constexpr int TXFixedTextSize = 257;
