#pragma once

// The room a file takes on its file system: what the file system tells of its free room (with
// the part ext2, ext3 and ext4 keep for root, where this process may use it), the blocks the file
// holds, the room a save in place takes, and giving back what a refused save took. Also the words
// that tell what a save in place that failed part way left in the file.

#include <cstdint>
#include <string>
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

// The file system's block size, the unit of its room.
off_t BlockSize(const struct statfs& system);

// File systems that write every change to new blocks: overwriting a byte takes room too.
bool CopiesOnWrite(const struct statfs& system);

// The room that writing the first `fillTo` bytes of a file that held `held` (`file` its status
// then) and overwriting the first `overwritten` of its old bytes takes: the blocks of those bytes
// it does not hold and, on a file system that copies on write, the overwritten bytes again; with
// a margin for the file system's own records. 0 when it takes none.
uintmax_t RoomToWrite(const struct stat& file, const HeldBlocks& held, const struct statfs& system,
                      off_t fillTo, off_t overwritten);

// Whether the file system reserves room for the file (fallocate), asked by reserving a block the
// file holds, which takes nothing. True where the file holds no whole block to ask with.
bool ReservesRoom(int fd, const HeldBlocks& held, off_t block);

// The room on the file's file system that this process may fill: what is left to any user, and,
// on ext2, ext3 and ext4, the part kept for the administrator where this process may use it. On a
// file system that copies on write only the room left to users tells the room for file content.
uintmax_t FreeRoom(int fd, const struct statfs& system);

// Whether the free room covers `needed` bytes. Where it seems not to, it is asked again once the
// file system has put what it holds in memory on disk: some (btrfs) free the room of removed
// files only then.
bool HasRoom(int fd, const struct statfs& system, uintmax_t needed);

// What a refused save in place did to a file, for giving it back.
struct SaveTaken {
    // The file's status and blocks before the save.
    const struct stat& old;
    const HeldBlocks& before;
    // The length the save's writes beyond the old end made the file (the old length where it
    // wrote none), and the end of the room it asked to reserve (0 where it reserved none).
    off_t madeLength;
    off_t reservedTo;
    off_t block;
};

// Gives back what a refused save in place took: the bytes it wrote beyond the old end (while
// the file is still the length the save made it), and the blocks it reserved or filled that the
// old file did not hold and that still read as zeros, beyond the old end too. The old file's own
// blocks and bytes another process wrote meanwhile stay. Returns what it could not undo, in words
// for the user; empty when the file is as it was.
std::string GiveBack(int fd, const SaveTaken& taken);

// What a save in place that failed part way left, in words for the user. An overwrite that
// stopped after `newBytes` bytes (the part beyond the old end written before it when `tailNew`),
// in a file now `length` bytes long.
std::string LeftPartlyOverwritten(off_t length, off_t newBytes, off_t oldLength, bool tailNew);
// The new content in full, but the old bytes after it could not be cut off.
std::string LeftUncut(off_t length, off_t newLength, const std::string& reason);
// The new content in full, but the last sync failed.
std::string LeftUnsynced();

} // namespace platform
