#pragma once

// Files that are read only when they are regular files. A FIFO, a folder, a device or a socket in
// the place of a file is refused as what it is, and never waited on: the file is opened without
// waiting (an open of a FIFO that nobody writes to would wait for good) and then looked at through
// the descriptor that was opened, so that what is looked at is what is read.

#include <cstdio>
#include <string>

#include <sys/types.h>

// What a file of the kind `mode` is, where it is no regular file, as a message says it: "is a
// FIFO", "is a directory", "is a device" or "is a socket", and "is not a regular file" for any
// other kind. A noun names what was wanted in its place: "is a FIFO, not a data file" (the last
// form stays as it is).
std::string ssNotRegularFileText(mode_t mode, const char* noun = nullptr);
// The same for a loop of symbolic links in the file's place: "is a loop of symbolic links".
std::string ssLinkLoopText(const char* noun = nullptr);

// A file opened for reading by ssOpenRegularFile, or why it was not.
struct ssRegularFileOpening {
    // The descriptor, open for reading (closed on exec, its reads waiting as usual), or -1. The
    // caller owns it.
    int descriptor = -1;
    // Why it was not opened: the system's reason (an errno value), or 0 when the file is of
    // another kind than a regular file, which `mode` then gives.
    int error = 0;
    mode_t mode = 0;

    bool Opened() const { return descriptor >= 0; }
    // What stands in the file's place where that is why it was refused, as ssNotRegularFileText
    // and ssLinkLoopText say it; empty when it was opened, or refused for another reason.
    std::string Kind(const char* noun = nullptr) const;
    // Why the file was refused, as a message gives it after the file's name: the system's reason
    // ("No such file or directory"), or "it is a FIFO", "it is a loop of symbolic links" and so
    // on; empty when it was opened.
    std::string Reason() const;
};

// Opens the file of the host path `path` for reading when it is a regular file, without waiting
// on it whatever it is.
ssRegularFileOpening ssOpenRegularFile(const char* path);
// As ssOpenRegularFile, as a stream read as binary, which holds the descriptor: the caller closes
// the stream alone. Null when the file was refused, with `opening` telling why.
std::FILE* ssOpenRegularFileStream(const char* path, ssRegularFileOpening& opening);

// What stands at `path` where it is no regular file, as ssRegularFileOpening::Kind says it; empty
// when a regular file is there, or nothing that can be told (a missing file, a folder that may not
// be searched).
std::string ssPlaceRefusal(const char* path, const char* noun = nullptr);
