#pragma once

// The rights a saved file keeps. A new file that takes an old one's place gets the old file's
// owner, group, mode, whole access ACL (also a minimal one, which takes away the ACL the new file
// inherited from its folder) and the extended attributes its user may set, as careful editors
// keep them; a file new in its folder gets what any file newly made there gets: the folder's
// default ACL where it has one, else 0666 less the umask. Until then the new file is its user's
// alone.

#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// The mode a new file takes in a folder without a default ACL: 0666 less the umask (as /proc tells
// it, else as the process started).
mode_t NewFileMode();

// What giving a new file the rights it must have came to.
enum class RightsGiven {
    // The file has them.
    Given,
    // They cannot all be given to a new file (the old file is another's or of a group this user
    // is not in, its mode or an attribute cannot be set, or the old file cannot be read for
    // them): the old file must be written in place, which keeps them all.
    OnlyInPlace,
    // Giving them failed; errno tells why.
    Failed,
};

// The rights of an old file that give a program more power than its user's: its set-user-ID and
// set-group-ID bits and its file capabilities (security.capability). A new file gets them only
// once it is known to hold the old file's place, so that no file of the writer's carries them
// under another name.
struct HeldBackRights {
    // The whole mode to set, where it has set-ID bits; 0 where nothing waits.
    mode_t mode = 0;
    // The value of security.capability, where the old file has one.
    std::vector<char> capability;
};

// Gives the new file open as `fd` the rights of the old file open for reading as `old`, but for
// those it holds back in `later`.
RightsGiven GiveOldFileRights(int fd, int old, HeldBackRights& later);

// Gives the new file open as `fd`, now in the old file's place, the rights held back; false, with
// errno set, where that fails.
bool GiveHeldBackRights(int fd, const HeldBackRights& later);

// The value of the capabilities of the file open as `fd`, empty where it has none or they cannot
// be read. The kernel takes them from a file as it is written into, whoever writes.
std::vector<char> CapabilityOf(int fd);

// Whether this process may set a file's capabilities (CAP_SETFCAP is in its effective set).
bool MaySetCapabilities();

// Sets the capabilities `capability` (a value CapabilityOf read) on the file open as `fd`; false,
// with errno set, where that fails.
bool SetCapability(int fd, const std::vector<char>& capability);

// Gives the new file open as `fd` the rights of a file newly made in the folder open as `folder`
// (a path descriptor will do).
RightsGiven GiveNewFileRights(int fd, int folder);

} // namespace platform
