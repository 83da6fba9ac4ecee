#pragma once

// Paths at the boundary to the operating system.  Data files store paths
// with '\' separators; the file system gets '/' separators, and a stored name
// that differs from the file on disk only in case still finds that file.

#include <string>

// The file-system form of a stored path: '\' becomes '/', ".\" a plain
// relative path, and each component that does not exist as written is
// replaced by the one entry of its folder that matches it without regard to
// case (the first in folder order when there are several).
std::string txNativePath(const std::string& stored);
