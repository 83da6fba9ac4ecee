#include "file_rights.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace platform {

// The umask is read, not set and set back, which would change it for a moment under every other
// thread; where it cannot be read, the file is its owner's alone.
mode_t NewFileMode() {
    mode_t mask = 077;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

RightsGiven GiveRights(int fd, const struct stat* old) {
    struct stat made {};
    if (old &&
        (::fstat(fd, &made) != 0 || made.st_uid != old->st_uid || made.st_gid != old->st_gid)) {
        // The file is another's, or of a group this user is not in: a new file in its place
        // would take it from them.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0)
            return RightsGiven::OnlyInPlace;
    }
    // A file system without modes of its own (vfat, some network and user-space file systems)
    // refuses to set one: there the file takes the mode the file system gives.
    if (::fchmod(fd, old ? old->st_mode & 07777 : NewFileMode()) != 0 && errno != EPERM &&
        errno != ENOTSUP)
        return RightsGiven::Failed;
    return RightsGiven::Given;
}

} // namespace platform
