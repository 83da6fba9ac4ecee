#include "platform/staging_folder.h"

#include "descriptor_path.h"
#include "owned_names.h"
#include "path_resolution.h"
#include "platform/signal_cleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Whether the folder open as `fd` is one this process has just made: a folder of this user's that
// nobody else may enter, and empty.
bool FreshlyMade(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return false;
    const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            empty = false;
    ::closedir(folder);
    return empty;
}

// Whether a user other than this process's may rename names in the folder open as `fd`: its
// owner, or anyone its mode lets write where it has no sticky bit (an ACL's named entries are
// bounded by the mode's group part).
bool OthersMayRenameIn(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())
        return true;
    return (info.st_mode & S_ISVTX) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

StagingFolder::StagingFolder(const std::string& outerFolder, const std::string& namePart)
    : outerPath_(outerFolder.empty() ? "." : outerFolder) {
    // The outer folder is reached as a save reaches a file's folder, and held: the folder made
    // goes from there however the outer folder is renamed meanwhile.
    const Resolution outer = ResolveFolder(outerPath_);
    if (outer.error != 0) {
        error_ = std::strerror(outer.error);
        return;
    }
    outer_.reset(outer.folder);
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFF));
        const std::string candidate = "." + namePart + "." + suffix + ".saving";
        // Made, opened and handed to the signals' cleanup in one step.
        const SignalsHeld held;
        if (::mkdirat(outer_.get(), candidate.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            error_ = std::strerror(errno);
            return;
        }
        // Opened right away, not through a link, and checked to be the folder just made: one put
        // in its name meanwhile is another's, or not empty.
        Descriptor made(::openat(outer_.get(), candidate.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!made || ::fstat(made.get(), &status) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        if (!FreshlyMade(made.get())) {
            error_ = "Another folder took the name of the staging folder " + candidate;
            return;
        }
        RemoveFileAtExit(outer_.get(), candidate, status, made.get());
        held_ = std::move(made);
        name_ = candidate;
        path_ = DescriptorPath(held_.get());
        struct stat reached {};
        if (::stat(path_.c_str(), &reached) == 0 && reached.st_dev == status.st_dev &&
            reached.st_ino == status.st_ino)
            return;
        // Without /proc (a chroot, a small container) the folder is reached by its name: only
        // where nobody else may rename names in the outer folder.
        if (OthersMayRenameIn(outer_.get())) {
            error_ = "the staging folder cannot be held in a folder others may change without "
                     "/proc";
            RemoveFileNow(outer_.get(), name_);
            held_.reset();
            return;
        }
        path_ = InFolder(outer.folderPath, name_);
        return;
    }
    error_ = "no free name for the staging folder";
}

StagingFolder::~StagingFolder() {
    if (held_)
        RemoveFileNow(outer_.get(), name_);
}

bool StagingFolder::List(std::vector<std::string>& names) {
    names.clear();
    const int listed = ::fcntl(held_.get(), F_DUPFD_CLOEXEC, 0);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        error_ = std::strerror(errno);
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    // The copy shares the offset of the folder's own descriptor: read from the start.
    ::rewinddir(folder);
    errno = 0;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    const int reason = errno;
    ::closedir(folder);
    if (reason != 0) {
        error_ = std::strerror(reason);
        return false;
    }
    return true;
}

} // namespace platform
