#pragma once

// The blocks a file holds on its file system, as FIEMAP tells them, or, where the file system
// cannot tell them (tmpfs), as SEEK_DATA finds its data; and the stretches of a file they leave.

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// A stretch of a file that holds blocks: written, or reserved and not yet written (unwritten,
// read as zeros).
struct Extent {
    off_t from;
    off_t to;
    bool unwritten;
    // Whether it is made of whole blocks of its own (not data kept inside the file system's
    // records, as btrfs keeps small files).
    bool wholeBlocks;
};

// The blocks a file holds, in order, beyond its end too.
struct HeldBlocks {
    std::vector<Extent> extents;
    // Whether the file system told them (FIEMAP). Where it cannot (tmpfs), they are the data
    // that SEEK_DATA finds within the file's length: room reserved and not yet written cannot be
    // told from a hole there, and counts as not held.
    bool told = false;
};

// The blocks the file holds now, with what is still being written put on disk first so that
// room the file system has only promised shows too.
HeldBlocks BlocksHeld(int fd);

// Whether the file (`file` its status) may hold room that `held` does not show: where the blocks
// are not told, it holds more than the data found, room reserved and not written within its
// length or past its end, which cannot be told from holes.
bool HoldsUnseenRoom(const struct stat& file, const HeldBlocks& held);

// The file system's block size, the unit of its room.
off_t BlockSize(const struct statfs& system);

inline off_t RoundDown(off_t offset, off_t block) {
    return offset / block * block;
}

inline off_t RoundUp(off_t offset, off_t block) {
    return (offset + block - 1) / block * block;
}

// A stretch of a file: its first byte and the byte after its last.
struct Span {
    off_t from;
    off_t to;
};

// The stretches of [from, to) that no extent of `held` covers.
std::vector<Span> NotHeld(const HeldBlocks& held, off_t from, off_t to);

} // namespace platform
