#pragma once

// Giving back what a save in place took of a file before it was refused, with the words that tell
// what it could not give back.

#include "held_blocks.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// What a save in place took of a file before overwriting its old bytes: made when it starts, and
// given back when it is refused.
struct SaveTaken {
    // The file's status and blocks before the save, and its file system's block size.
    const struct stat& old;
    const HeldBlocks& before;
    off_t block;
    // The length the save's writes beyond the old end made the file (the old length where it
    // wrote none), and the end of the room it asked to reserve (0 where it reserved none).
    off_t madeLength;
    off_t reservedTo;
};

// Gives back what a refused save in place took: the bytes it wrote beyond the old end (while
// the file is still the length the save made it), and the blocks it reserved or filled that the
// old file did not hold and that still read as zeros, beyond the old end too. The old file's own
// blocks and bytes another process wrote meanwhile stay: where the file system cannot tell room
// reserved and not written from holes (tmpfs) and the old file held such room, no block is taken
// back. Returns what it could not undo, in words for the user; empty when the file is as it was.
std::string GiveBack(int fd, const SaveTaken& taken);

} // namespace platform
