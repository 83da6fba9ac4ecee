#pragma once

// The free room on a file's file system that this process may fill: what the file system tells of
// it, with the part ext2, ext3 and ext4 keep for root where this process may use it.

#include <cstdint>
#include <sys/statfs.h>

namespace platform {

// The room on the file's file system that this process may fill: what is left to any user, and,
// on ext2, ext3 and ext4, the part kept for the administrator where this process may use it. On a
// file system that copies on write only the room left to users tells the room for file content.
uintmax_t FreeRoom(int fd, const struct statfs& system);

// Whether the free room covers `needed` bytes. Where it seems not to, it is asked again once the
// file system has put what it holds in memory on disk: some (btrfs) free the room of removed
// files only then.
bool HasRoom(int fd, const struct statfs& system, uintmax_t needed);

} // namespace platform
