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

// A file opened by ssOpenRegularFile or ssOpenOwnFile, or why it was not.
struct ssRegularFileOpening {
    // The descriptor, open as asked (closed on exec, its reads and writes waiting as usual), or
    // -1. The caller owns it.
    int descriptor = -1;
    // Why it was not opened: the system's reason (an errno value), or 0 when the file is of
    // another kind than a regular file, which `mode` then gives.
    int error = 0;
    mode_t mode = 0;
    // Why ssOpenOwnFile refused what stands at the name, besides its kind: a symbolic link (with
    // `error` ELOOP), a file of another user (`owner`), or one of more names than one (`names`).
    bool link = false;
    bool othersFile = false;
    uid_t owner = 0;
    nlink_t names = 0;

    bool Opened() const { return descriptor >= 0; }
    // What stands in the file's place where that is why it was refused, as ssNotRegularFileText
    // and ssLinkLoopText say it; empty when it was opened, or refused for another reason.
    std::string Kind(const char* noun = nullptr) const;
    // Why the file was refused, as a message gives it after the file's name: the system's reason
    // ("No such file or directory"), or "it is a FIFO", "it is a loop of symbolic links", "it is a
    // symbolic link", "it is another user's file (eve)", "it is a file of 2 names" and so on;
    // empty when it was opened.
    std::string Reason() const;
};

// Opens the file of the host path `path` for reading when it is a regular file, without waiting
// on it whatever it is.
ssRegularFileOpening ssOpenRegularFile(const char* path);
// As ssOpenRegularFile, as a stream read as binary, which holds the descriptor: the caller closes
// the stream alone. Null when the file was refused, with `opening` telling why.
std::FILE* ssOpenRegularFileStream(const char* path, ssRegularFileOpening& opening);

// Opens the file `name` of the folder open as `folder` (AT_FDCWD: the working folder) as `flags`
// asks (O_RDONLY, O_WRONLY or O_RDWR, with O_APPEND, O_CREAT and O_TRUNC as wanted) only where it
// is a regular file of this process's user (its effective user) of one name, found without
// following a symbolic link in its place and without waiting on whatever stands there; with
// O_CREAT, where nothing stands there, a new file is made (`mode` less the umask), never at the
// end of a link. Anything else at the name (a link, another user's file, a second name of a file,
// a FIFO, a device, a folder, a socket) is refused and left as it was: nothing is written into
// it, and a file is emptied (O_TRUNC) only once it is found to be the user's own. So a user who
// may put things in the folder (one shared with a group, or /tmp) can neither lead what the
// process writes into a file of that user's choice, nor read it from a file of theirs, nor hold
// the process on a FIFO.
ssRegularFileOpening ssOpenOwnFile(int folder, const char* name, int flags, mode_t mode = 0666);

// What stands at `path` where it is no regular file, as ssRegularFileOpening::Kind says it; empty
// when a regular file is there, or nothing that can be told (a missing file, a folder that may not
// be searched).
std::string ssPlaceRefusal(const char* path, const char* noun = nullptr);
