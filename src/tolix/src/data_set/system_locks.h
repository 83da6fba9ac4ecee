#pragma once

// The operating system's locks under the data library's own: an open file
// description lock on a file lasts while its holder has the file open, and
// goes with the holder however it ends.  Such a lock conflicts with every
// other open of the file, also within one process, and holds over NFS.

#include <sys/types.h>

#include <string>

// Takes a lock over the whole file open as `fd` without waiting: a write lock
// (the file open for writing), or a read lock when `shared`, which keeps
// writers out as well.  True when taken.
bool txTryLockFile(int fd, bool shared = false);

// Who holds a lock on the file open as `fd`: "process 1234 (model)", or
// "another process" where the holder cannot be found (a process of another
// user, or on another host over NFS).
std::string txLockHolder(int fd);

// Whether `path` names the file open as `fd` (the same device and inode).
bool txSameFile(int fd, const std::string& path);
