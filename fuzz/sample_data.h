#pragma once

#include <string>

namespace quor_fuzz {

// Writes a small data file through the library's writers into folder: a
// gridded scheme with a packed scalar and a vector, a point scheme with
// lines and tags, and a layered mesh, each with two frames, and a grid
// located by a GRIB grid definition with one frame.  Returns the name of the
// header file in folder, or an empty text when a write failed.
std::string WriteSampleDataFile(const std::string& folder);
// Writes the data file of the server's targets into folder: one gridded
// scheme of 5 x 4 x 3 nodes with a temperature and a wind over three frames.
// Returns the header file's name in folder, or an empty text on failure.
std::string WriteSceneDataFile(const std::string& folder);

} // namespace quor_fuzz
