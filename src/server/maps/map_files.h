#pragma once

// The files a map is read from: why one cannot be opened, and the lines of a
// map list ("maplist" first, then one map file per line). Main thread only.

#include "server/server_errors.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace map_files {

// The longest path a map object keeps or a configuration block names.
inline constexpr size_t kPathLength = 255;

// Why a map file that could not be opened cannot be: the system's reason, or what the file is
// in place of a regular file; empty when neither is known.
std::string OpenRefusal(const char* fileName);

// The error of a map file that cannot be opened, with the reason where one is known.
ErrMap_NoOpen OpenError(const char* file, int line, const char* fileName,
                        const std::string& reason);

// Whether a list file's first line starts with "maplist" (in any case).
bool StartsWithMapList(const std::string& line);

// A line of a list file, at most 80 characters kept, without its line end.
bool ReadListLine(std::FILE* in, std::string& line);

// A file a map list names, where it is: a relative name is the list's folder's before it is the
// working folder's, so that a folder of another map's files of the same names is never read in
// its place. Found nowhere, the file in the list's folder is named.
std::string ListedMapFile(const char* listPath, const std::string& listed);

} // namespace map_files
