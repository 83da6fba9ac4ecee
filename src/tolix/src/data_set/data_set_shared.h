#pragma once

// What the files of the data set object share.

#include <string>

namespace txdataset {

// Splits a stored path at its last separator; a bare name has the directory
// ".\".
void splitPath(const std::string& path, std::string& dir, std::string& file);

} // namespace txdataset
