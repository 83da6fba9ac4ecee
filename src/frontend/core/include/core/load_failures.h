#pragma once

// A data file that the server could not load is told in a pop-up that names the file and gives
// the server's reason, which comes with the server's answer to the load, each line of it once. A
// failure that the server has shown in a pop-up of its own is not told twice.

#include "link/back_messages.h"

#include <string>

// The server's answer to a load (back-message 11) of the file at `path` (empty when the data
// tree does not know it): a file not loaded is told, unless the server has told it already.
void LoadAnswered(const FileLoadedMsg& answer, const std::string& path);
