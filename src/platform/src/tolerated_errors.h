#pragma once

// The errors that the file steps of a save take as an answer rather than a failure, each set
// named once.

#include <cerrno>

namespace platform {

// A call that the file system or the kernel does not offer: ENOTSUP (which is EOPNOTSUPP on Linux)
// or ENOSYS.
inline bool NotOffered(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

// A step this user may not take: EACCES or EPERM.
inline bool NotAllowed(int error) {
    return error == EACCES || error == EPERM;
}

// A folder that cannot be synced, as some cannot (one this user may pass but not read, a file
// system that syncs no folders, a read-only one): no failure of the disk.
inline bool FolderNotSynced(int error) {
    return error == EINVAL || error == EROFS || NotOffered(error);
}

} // namespace platform
