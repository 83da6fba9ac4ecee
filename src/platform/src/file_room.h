#pragma once

// The room a file takes on its file system: what the file system tells of its free room (with
// the part ext2, ext3 and ext4 keep for root, where this process may use it), the file's holes,
// the room an overwrite in place takes, and giving back what a refused save took.

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// A stretch of a file: its first byte and the byte after its last.
struct Span {
    off_t from;
    off_t to;
};

// File systems that write every change to new blocks: overwriting a byte takes room too.
bool CopiesOnWrite(const struct statfs& system);

// The holes among the first `length` bytes of the file, as the file system shows them.
std::vector<Span> Holes(int fd, off_t length);

// The room that overwriting the first `length` bytes of the old file takes: all of them on a file
// system that copies on write, its holes where no reservation filled them, else none; with a
// margin for the file system's own records.
uintmax_t RoomForOverwrite(const struct stat& file, const std::vector<Span>& holes,
                           const struct statfs& system, off_t length, bool reserved);

// The room on the file's file system that this process may fill: what is left to any user, and,
// on ext2, ext3 and ext4, the part kept for the administrator where this process may use it. On a
// file system that copies on write only the room left to users tells the room for file content.
uintmax_t FreeRoom(int fd, const struct statfs& system);

// Gives back what a refused save in place took: the bytes written beyond the old end and the
// blocks reserved, beyond it and in the old file's holes (which hold zeros either way). Returns
// what it could not undo, in words for the user; empty when the file is as it was.
std::string GiveBack(int fd, const struct stat& old, const std::vector<Span>& filledHoles);

} // namespace platform
