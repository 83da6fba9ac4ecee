#pragma once

#include <string>

// The two forms of a path.  Paths are stored (in data files, settings and the
// programs' messages) with backslash separators; the host's file calls take
// slashes.  Each form is made only where a path crosses that boundary.

// The host form of a stored path: backslashes become slashes.  A null path
// gives the empty text.
std::string HostPath(const char* path);

// The stored form of a host path: slashes become backslashes.
std::string StoredPath(std::string path);

// Whether a character separates folders in either form: a slash or a backslash.
bool IsPathSeparator(char c);
