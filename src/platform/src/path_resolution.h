#pragma once

#include <string>
#include <sys/stat.h>

namespace platform {

// Where a path leads, followed name by name as the kernel follows it: every symbolic link on the
// way (up to its limit, so that a loop is refused), relative ones from the folder of the link,
// the protection of links in shared folders applied whatever the system's setting.
struct Resolution {
    int folder = -1;        // the folder that holds the file, open as a path
    std::string folderPath; // its path, without a link in it
    std::string name;       // the file's name in the folder
    bool exists = false;
    struct stat file {};
    // The target is this process's own open descriptor (/dev/stdout, /dev/fd/N,
    // /proc/self/fd/N): its number, else -1.
    int descriptor = -1;
    int error = 0;
};

Resolution Resolve(const std::string& path);

// The path of `name` in `folder`.
std::string InFolder(const std::string& folder, const std::string& name);

} // namespace platform
