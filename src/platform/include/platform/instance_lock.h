#pragma once

#include "platform/descriptor.h"

#include <string>

namespace platform {

// A lock that a program holds for its whole life, so that a second copy its user starts on the
// same machine finds it held: an exclusive flock on a lock file of the user's own, in a folder of
// the user's own that no other user may write into. That folder is $XDG_RUNTIME_DIR where it is
// such a folder (the file "<name>.lock"), else the folder ".quor" in the user's home ($HOME),
// made for the user alone (mode 0700) where it is missing (the file "<name>-<host>.lock": a home
// may be shared by several machines, whose copies never meet). The lock file is made (mode 0600)
// where it is missing and opened without following a link in its place; it stays. The kernel lets
// go of the lock however its holder ends, killed too, and the lock's descriptor is closed in a
// program the holder starts. Another user can neither take the lock nor keep it from its user: no
// other user may put anything in its folder, and a folder that another user could write into
// (/tmp, /dev/shm, another user's folder named by the variables) is never used.
class InstanceLock {
public:
    enum class State {
        NotTaken,      // Take was not called
        Held,          // this process holds it
        HeldElsewhere, // another process holds it: another copy of the program, of this user's
        NoPlace,       // no folder or no lock file as above could be had: `Error` says why
    };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock named `name` without waiting for it (once held, it stays held).
    State Take(const std::string& name);

    State Current() const { return state_; }
    // The lock file's path, where a folder for it was found.
    const std::string& Path() const { return path_; }
    // Why the lock could not be had (NoPlace), or why $XDG_RUNTIME_DIR was passed over for the
    // home's folder; empty where neither.
    const std::string& Error() const { return error_; }

private:
    Descriptor file_;
    State state_ = State::NotTaken;
    std::string path_;
    std::string error_;
};

} // namespace platform
