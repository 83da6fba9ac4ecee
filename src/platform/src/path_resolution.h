#pragma once

#include <string>
#include <sys/stat.h>

namespace platform {

// Where a path leads, followed name by name as the kernel follows it: every symbolic link on the
// way (up to its limit, so that a loop is refused), relative ones from the folder of the link,
// the protection of links in shared folders applied whatever the system's setting. The kernel's
// links in /proc (/proc/PID/root, /proc/PID/cwd, /proc/PID/fd/N) lead where their text may not
// (into another mount namespace, to a deleted file): they are followed by opening them.
struct Resolution {
    int folder = -1;        // the folder that holds the file, open as a path
    std::string folderPath; // its path, without a link in it but those of /proc, as given
    std::string name;       // the file's name in the folder
    bool exists = false;
    struct stat file {};
    // The name is a link of /proc that leads to the file itself, which no name of this mount
    // namespace reaches (another namespace's file): the file is opened through the link.
    bool throughLink = false;
    // The target is this process's own open descriptor (/dev/stdout, /dev/fd/N,
    // /proc/self/fd/N): its number, else -1.
    int descriptor = -1;
    int error = 0;
};

Resolution Resolve(const std::string& path);

// Where a path leads, followed as `Resolve` follows it, a relative one from the folder open as
// `from` (a path descriptor will do) rather than the working folder; `fromPath` is that folder's
// path as given, which the resolution's `folderPath` begins with.
Resolution ResolveIn(int from, const std::string& fromPath, const std::string& path);

// Where a path to a folder leads, followed as `Resolve` follows a path: `folder` is the folder
// itself, and `name` is empty.
Resolution ResolveFolder(const std::string& path);

// Why a user other than this process's (and root's) may rename names in the folder open as `fd`:
// it is another user's, or its mode lets a group or all write into it without the sticky bit (an
// ACL's named entries are bounded by the mode's group part). Empty where nobody may. In a sticky
// folder another user may rename only names of that user's: a folder of theirs on the way is
// another user's folder, found as a walk reaches it.
std::string WhyOthersMayRenameIn(int fd);

// Why a user other than this process's (and root's, who may change anything) could make the path
// `folderPath` lead elsewhere than to the folder open as `held`, for a writer that reaches files
// in that folder by their paths (where /proc is not mounted): a folder on its way, from the root
// down (a relative path from the working folder's), in which such a user may rename names, named
// with the reason; or the path no longer leading to that folder. Empty where nobody could.
std::string WhyOthersMayRedirect(int held, const std::string& folderPath);

// The path of `name` in `folder`.
std::string InFolder(const std::string& folder, const std::string& name);

// What the sticky bit of a folder keeps from a user who owns neither the file nor the folder:
// - Opening: following a link of another's, or opening (as with O_CREAT) a regular file or FIFO
//   of another's, in a folder all may write into (/tmp), as the kernel refuses it to root too
//   where fs.protected_symlinks, fs.protected_regular or fs.protected_fifos is set;
// - Renaming: renaming over (or removing) any file of another's in any folder with the sticky
//   bit, which root may.
enum class StickyRule { Opening, Renaming };

// Whether the folder open as `folder` keeps `file`, an entry of it, from this user under `rule`:
// the file is neither the user's own nor the folder owner's.
bool StickyFolderKeeps(int folder, const struct stat& file, StickyRule rule);

} // namespace platform
