#pragma once

// The rights a saved file keeps. A new file that takes an old one's place gets the old file's
// owner, group, mode, whole access ACL (also a minimal one, which takes away the ACL the new file
// inherited from its folder) and the extended attributes its user may set, as careful editors
// keep them; a file new in its folder gets what any file newly made there gets: the folder's
// default ACL where it has one, else 0666 less the umask. Until then the new file is its user's
// alone. Each call below gives, or takes, rights only where the descriptor leads to a regular
// file: one that leads to a device or a pipe fails (errno EINVAL), and the device keeps its mode,
// owner, ACL and attributes, which every user of the machine shares.

#include <memory>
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
// set-group-ID bits and its file capabilities (security.capability). The kernel takes them from a
// file as another user writes into it, but only once they are there: so a new file gets them
// before anyone but its writer may write into it, and only once it is known to hold the old file's
// place, so that no file of the writer's carries them under another name. Until then the new file
// has the old file's rights without the set-ID bits and without the right of others to write; the
// capabilities, then the whole mode and then the whole ACL follow, in that order.
struct HeldBackRights {
    // The whole mode to set, where something waits; 0 where nothing does.
    mode_t mode = 0;
    // The value of security.capability, where the old file has one.
    std::vector<char> capability;
    // The old file's access ACL, where it names users or groups: set last, as it may let them
    // write.
    std::shared_ptr<void> acl;
};

// The rights of an old file, read for the new file that is to take its place.
struct OldFileRights {
    // The old file's status, and the new file's before any right was given.
    struct stat old {};
    struct stat made {};
    // The old file's access ACL, null where it has none.
    std::shared_ptr<void> acl;
    // The value of security.capability, where the old file has one.
    std::vector<char> capability;
    // Whether the old file has set-ID bits or capabilities.
    bool empowering = false;
};

// Reads the rights of the old file open for reading as `old` for the new file open as `fd`, and
// readies the new file for them while it stays its user's alone: it takes the old file's group and
// the attributes its user may keep, and the ACL and the mode are tried closed to all but its user,
// so that a file system or a user that refuses one refuses now. An old file of another owner than
// this process's user that has set-ID bits or capabilities is written in place (OnlyInPlace): that
// owner could write into the new file from the moment it is theirs, before those rights are given
// (and the capabilities cannot come first, as a change of owner takes them away); so is one of
// another owner where this process may not give a file that owner and then its ACL and mode.
RightsGiven ReadyOldFileRights(int fd, int old, OldFileRights& rights);

// Gives the new file open as `fd`, readied with `rights`, the old file's owner, ACL and mode, but
// for those it holds back in `later`: the last step before the file takes the place, as they let
// others at its content.
RightsGiven GiveOldFileRights(int fd, const OldFileRights& rights, HeldBackRights& later);

// Gives the new file open as `fd`, now in the old file's place, the rights held back; false, with
// errno set, where that fails.
bool GiveHeldBackRights(int fd, const HeldBackRights& later);

// Takes the set-ID bits and the capabilities from the file open as `fd` again (a new file that
// left its place, or got another name, before or as they were given); false, with errno set,
// where that fails.
bool TakeEmpoweringRightsBack(int fd);

// The value of the capabilities of the file open as `fd`, empty where it has none or they cannot
// be read. The kernel takes them from a file as it is written into, whoever writes.
std::vector<char> CapabilityOf(int fd);

// Whether this process may set a file's capabilities (CAP_SETFCAP is in its effective set).
bool MaySetCapabilities();

// Whether a user other than this process's may write into the file open as `fd`: its owner, or
// anyone its mode or ACL lets write. Such a file's capabilities are not set back once it is
// written in place, as that user could have written between the write and the setting back.
bool OthersMayWrite(int fd);

// Sets the capabilities `capability` (a value CapabilityOf read) on the file open as `fd`; false,
// with errno set, where that fails.
bool SetCapability(int fd, const std::vector<char>& capability);

// Gives the new file open as `fd` the rights of a file newly made in the folder open as `folder`
// (a path descriptor will do).
RightsGiven GiveNewFileRights(int fd, int folder);

} // namespace platform
