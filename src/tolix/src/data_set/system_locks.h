#pragma once

// The operating system's locks under the data library's own: an open file
// description lock on a file lasts while its holder has the file open, and
// goes with the holder however it ends.  Such a lock conflicts with every
// other open of the file, also within one process, and holds over NFS.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// Takes a lock over the whole file open as `fd` without waiting: a write lock
// (the file open for writing), or a read lock when `shared`, which keeps
// writers out as well.  True when taken.
bool txTryLockFile(int fd, bool shared = false);

// The kind of lock that keeps the lock asked for (a write lock, or a read lock
// when `shared`) off the file open as `fd`: F_WRLCK or F_RDLCK, F_UNLCK when
// none does now, -1 when it cannot be told.
int txLockInTheWay(int fd, bool shared = false);

// Who holds a lock on the file open as `fd`, or the file of that status:
// "process 1234 (model)", or "another process" where the holder cannot be
// found (a process of another user, or on another host over NFS).
std::string txLockHolder(int fd);
std::string txLockHolder(const struct stat& file);

// Whether this host's table of locks lists a lock of a process on the file of
// that status, also where this user may not open it.  True where the table
// cannot be read.
bool txLockListed(const struct stat& file);

// What the file of that status is and whose, after its name: "Run.TLX.LOCK is
// a FIFO of user bob" ("of user 1234" where the user has no name).
std::string txDescribeFile(const std::string& name, const struct stat& file);

// Whether user `user` may write the file of status `file` by its mode: as its
// owner, as a member of its group (its primary group or one the group
// database lists), or as anyone; root may.
bool txUserMayWrite(uid_t user, const struct stat& file);

// Whether `path` names the file open as `fd` (the same device and inode).
bool txSameFile(int fd, const std::string& path);
