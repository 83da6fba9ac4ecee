#pragma once

// The kinds of file system whose ways a save must know, told by the magic number statfs gives:
// those that write every change to new blocks, those that keep no Unix modes of their own, and
// those that keep no records of a file's blocks, and those whose files only this machine reaches.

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

// File systems whose folders only this machine's processes reach (ext2 to ext4, XFS, btrfs,
// bcachefs, ZFS, F2FS, tmpfs, ramfs, overlayfs): a lock a process holds on a folder there is seen
// by every process that may use the folder. On a network file system a lock on a folder is this
// machine's alone (NFS keeps a folder's flock locks on the client), and a user-space file system
// may reach another machine's files: none of those is one.
bool ReachedFromThisMachineOnly(const struct statfs& system);

} // namespace platform
