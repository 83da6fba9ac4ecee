#pragma once

// The kinds of file system whose ways a save must know, told by the magic number statfs gives:
// those that write every change to new blocks, those that keep no Unix modes of their own, and
// those that keep no records of a file's blocks.

#include <sys/statfs.h>

namespace platform {

// File systems that write every change to new blocks (btrfs, bcachefs, ZFS): overwriting a byte
// takes room too.
bool CopiesOnWrite(const struct statfs& system);

// File systems that keep no Unix modes of their own, so that they refuse to set one whoever asks:
// FAT and exFAT, NTFS and SMB shares. (A user-space file system may have modes or not: it is
// none of these kinds, whatever it holds.)
bool KeepsNoModes(const struct statfs& system);

// File systems that keep a file's content in pages of memory, with no records of its blocks
// (tmpfs, ramfs): the room a content takes there is its pages, and nothing more.
bool KeepsNoBlockRecords(const struct statfs& system);

} // namespace platform
