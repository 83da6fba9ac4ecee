#pragma once

// netCDF hands back names of dimensions, variables and attributes whole,
// whatever their length in the file, while every caller has a buffer of
// NC_MAX_NAME + 1 bytes for them.  Files whose names would not fit are
// refused before they are opened.

// True when every name in the header of the classic-format file at path is
// at most NC_MAX_NAME bytes long; also true for a file that is not in the
// classic format (netCDF itself then decides whether it can be read) and for
// one that cannot be read here (netCDF's open reports that).
bool TXNamesFitBuffers(const char* path);
