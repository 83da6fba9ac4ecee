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

// The longest name a data set made without limits of its caller's own keeps in its lists (of
// schemes, variables, paths): its variables' names are no longer than this.
inline constexpr int TXDefaultNameLength = 64;

// The longest path such a data set keeps in its list of paths.
inline constexpr int TXDefaultPathLength = 128;

// The library derives names of its own from a name it is given, and each of them must be a netCDF
// name too, so the name given leaves room for what is added to it:
// - a scalar's or a vector's max/min: the attributes "Global-<name>-max" and "Global-<name>-min"
//   and the variables "<name>-max" and "<name>-min" of the max/min file, 11 characters more at
//   most, so that such a variable's name has 245 characters at most;
// - a variable of several values a point: its dimension "<name>-len";
// - a particle source: its location variables "<source>-Xloc", "-Yloc" and "-Zloc";
// - a group of a discrete scheme: its dimension and variable "Group-<group>".
inline constexpr int TXMaxMinNameAffixLength = 11;
inline constexpr int TXMaxMinVarNameLength = TXNameLength - TXMaxMinNameAffixLength;
inline constexpr int TXLengthDimAffixLength = 4;
inline constexpr int TXSourceNameLength = TXNameLength - 5;
inline constexpr int TXGroupNameLength = TXNameLength - 6;

// Bytes of a buffer for a max/min name (of any name netCDF hands back, so that it is never cut),
// and for any other name derived from one: the longest is "Group-<group>-NumGroups", the group
// dimension of a discrete scheme of an older data file.
inline constexpr int TXVarMaxMinNameSize = TXNameSize + TXMaxMinNameAffixLength;
inline constexpr int TXDerivedNameSize = TXNameSize + 16;

// The width, in bytes, of the text attributes that the files keep at a fixed length (a scheme's
// name, title, source, model and description, its parent data set's name, a variable's comment,
// a vector's long name and component names, a mask condition's message and comment): the text
// padded with zero bytes.  It belongs to the file layout, and so does not follow netCDF's names.
inline constexpr int TXFixedTextSize = 257;
