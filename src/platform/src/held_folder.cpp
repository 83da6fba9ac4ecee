/*
 * Keeps a folder open by descriptor, so that listing it and looking names up in it start from the
 * folder first opened, not from whatever its path leads to later.
 */
#include "platform/held_folder.h"

#include "path_resolution.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

HeldFolder::HeldFolder(const std::string& path) {
    const Resolution found = ResolveFolder(path.empty() ? "." : path);
    if (found.error != 0) {
        path_ = path.empty() ? "." : path;
        error_ = std::strerror(found.error);
        return;
    }
    folder_.reset(found.folder);
    path_ = found.folderPath;
}

bool HeldFolder::NamesBeginningWith(const std::string& prefix,
                                    std::vector<std::string>& names) const {
    names.clear();
    // Read through a descriptor of its own, opened from the folder held, not by its path.
    const int listed = ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        // Once fdopendir succeeds, closedir closes the descriptor; only its failure leaves that to
        // be done here.
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    // readdir returns null both at the end and on an error; errno, cleared first, tells them
    // apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    // Saved because closedir may change errno. On an error the names read so far stay in `names`.
    const int reason = errno;
    ::closedir(folder);
    errno = reason;
    return reason == 0;
}

bool HeldFolder::LeadsToFileOf(const std::string& name, const std::string& path) const {
    struct stat named {};
    struct stat other {};
    const Resolution found = ResolveIn(folder_.get(), path_, name);
    if (found.folder >= 0)
        ::close(found.folder);
    if (found.error != 0 || !found.exists)
        return false;
    named = found.file;
    // Device and inode together identify a file, so a hard link under another name matches too.
    return ::stat(path.c_str(), &other) == 0 && named.st_dev == other.st_dev &&
           named.st_ino == other.st_ino;
}

} // namespace platform
