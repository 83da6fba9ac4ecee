#pragma once

// What the Tolix data file's parts share: a library text that may be null as
// a text, and the latest entry of an error stack. Main thread only.

#include "tolix/error_stack.h"

#include <string>

namespace tolix_data_file_shared {

// The text, or an empty one for null.
const char* Text(const char* text);
// The latest entry of an error stack; empty when it holds none.
std::string LatestEntry(const TXErr& errors);

} // namespace tolix_data_file_shared
