#pragma once

// What stands in a data file's place when it is no regular file: a FIFO, a folder, a device, a
// socket or a loop of symbolic links is told as what it is, never as a file that is not there.

#include <sys/types.h>

#include <string>

// " is a FIFO, not a data file" and the like, for a file of that mode that is not regular.
const char* txKindRefusal(mode_t mode);
// The same for a loop of symbolic links.
extern const char* const txLinkLoopRefusal;

// Why the file at the native path is no data file (one of the texts above), or empty when it is a
// regular file or nothing is there to tell.
std::string txPlaceRefusal(const std::string& native);
