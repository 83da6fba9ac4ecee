#pragma once

// netCDF hands back names of dimensions, variables and attributes whole,
// whatever their length in the file, while every caller has a buffer of
// TXNameSize (NC_MAX_NAME + 1) bytes for them; and it allocates for the counts of a
// header before it finds that the file cannot hold them.  Files whose names
// would not fit, or whose counts the file cannot hold, are refused before
// they are opened.

// True when every name in the header of the classic-format file at path is
// at most NC_MAX_NAME bytes long and every count of entries, dimensions of a
// variable and attribute values fits the bytes left in the file; also true
// for a file that is not in the classic format (netCDF itself then decides
// whether it can be read).  A classic header that ends before its last entry
// is refused too.
bool TXNamesFitBuffers(const char* path);
