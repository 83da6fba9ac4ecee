#pragma once

// A stream that writes straight into a pipe or a device, where a reader that went away fails the
// write ("Broken pipe") rather than ends the process by SIGPIPE.

#include <cstdio>

namespace platform {

// A stream that writes whole blocks through the descriptor `fd` and closes it with the stream;
// nullptr, with errno set and `fd` still open, where it cannot be made.
std::FILE* OpenDirectStream(int fd);

} // namespace platform
