#pragma once

// The rights a saved file keeps: the old file's owner, group and mode given to the new file that
// takes its place, or, for a new file, the rights a file newly made in its folder gets.

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// The mode a new file takes: 0666 less the umask.
mode_t NewFileMode();

// What giving a new file the rights it must have came to.
enum class RightsGiven {
    // The file has them.
    Given,
    // They cannot be given to a new file (the old file is another's, or of a group this user is
    // not in): the old file must be written in place, which keeps them.
    OnlyInPlace,
    // Giving them failed; errno tells why.
    Failed,
};

// Gives the new file open as `fd` the rights of the old file `old` replaces, or, with no old
// file, those of a new file.
RightsGiven GiveRights(int fd, const struct stat* old);

} // namespace platform
