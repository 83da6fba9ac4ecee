#include "platform/staging_folder.h"

#include "owned_names.h"
#include "path_resolution.h"
#include "platform/signal_cleanup.h"
#include "proc_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// Whether `path` reaches the very folder open as `fd`.
bool Reaches(const std::string& path, int fd) {
    struct stat reached {};
    struct stat held {};
    return ::stat(path.c_str(), &reached) == 0 && ::fstat(fd, &held) == 0 &&
           reached.st_dev == held.st_dev && reached.st_ino == held.st_ino;
}

// The folders in the folder open as `outer`, but `made`, that may be a folder this process made
// at `since` or later and another user renamed before it was opened: this user's, only its owner
// may look in, changed (made or renamed) since then, without a folder in it.
std::vector<std::string> FoldersLikeOneMade(int outer, const std::string& made,
                                            const struct timespec& since) {
    std::vector<std::string> found;
    const int listed = ::openat(outer, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0)
            ::close(listed);
        return found;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (name == "." || name == ".." || name == made ||
            ::fstatat(outer, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Whole seconds, with a margin for file systems that keep coarser times.
        const bool changedSince = info.st_ctim.tv_sec + 2 >= since.tv_sec;
        if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700 &&
            info.st_nlink == 2 && changedSince)
            found.push_back(name);
    }
    ::closedir(folder);
    return found;
}

} // namespace

StagingFolder::StagingFolder(const std::string& outerFolder, const std::string& namePart)
    : StagingFolder(HeldFolder(outerFolder), namePart) {}

StagingFolder::StagingFolder(const HeldFolder& outer, const std::string& namePart)
    : outerPath_(outer.Path()) {
    // The outer folder is the one held: the folder made goes from there however the outer folder
    // is renamed meanwhile.
    if (!outer.IsOpen()) {
        error_ = outer.Error();
        return;
    }
    outer_.reset(::fcntl(outer.FolderDescriptor(), F_DUPFD_CLOEXEC, 0));
    if (!outer_) {
        error_ = std::strerror(errno);
        return;
    }
    // Without the kernel's /proc (a chroot, a small container, a /proc that is an ordinary folder)
    // the folder is reached by its path: only where nobody else may change where that path leads,
    // from the root down.
    const bool throughProc =
        ProcFolder() >= 0 && Reaches(DescriptorPath(outer_.get()), outer_.get());
    if (!throughProc) {
        const std::string why = WhyOthersMayRedirect(outer_.get(), outerPath_);
        if (!why.empty()) {
            error_ = "the staging folder cannot be held without /proc: " + why;
            return;
        }
    }
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFF));
        const std::string candidate = "." + namePart + "." + suffix + ".saving";
        struct timespec since {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &since);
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
        const int reason = errno;
        struct stat status {};
        if (!made && reason != ELOOP && reason != ENOTDIR && reason != ENOENT) {
            error_ = std::strerror(reason);
            ::unlinkat(outer_.get(), candidate.c_str(), AT_REMOVEDIR); // while still empty
            return;
        }
        if (made && ::fstat(made.get(), &status) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        if (!made || !FreshlyMade(made.get())) {
            TellWhereMadeWent(candidate, since);
            return;
        }
        RemoveFileAtExit(outer_.get(), candidate, status, made.get());
        held_ = std::move(made);
        name_ = candidate;
        path_ = throughProc ? DescriptorPath(held_.get()) : InFolder(outerPath_, name_);
        if (path_.empty()) {
            // /proc no longer leads to the folder made: it is reached by its path, where that is
            // safe, as without /proc.
            const std::string why = WhyOthersMayRedirect(outer_.get(), outerPath_);
            if (why.empty()) {
                path_ = InFolder(outerPath_, name_);
            } else {
                error_ = "the staging folder cannot be held without /proc: " + why;
                RemoveFileNow(outer_.get(), name_);
                held_.reset();
            }
        }
        return;
    }
    error_ = "no free name for the staging folder";
}

void StagingFolder::TellWhereMadeWent(const std::string& made, const struct timespec& since) {
    // Another user who may rename names in the outer folder moved or removed the folder made before
    // it was opened, and may have put another file in its name. The folder made is empty: it goes
    // from where it was moved to where that is found in the outer folder; elsewhere it cannot be
    // told from one removed.
    const std::string path = InFolder(outerPath_, made);
    struct stat there {};
    const bool nameEmpty =
        ::fstatat(outer_.get(), made.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    const std::vector<std::string> found = FoldersLikeOneMade(outer_.get(), made, since);
    std::string where;
    std::string fate;
    if (found.empty()) {
        where = "is gone: it was removed, or moved out of " + outerPath_;
    } else {
        std::string names;
        for (const std::string& name : found)
            names += (names.empty() ? "" : ", ") + InFolder(outerPath_, name);
        where = "was moved to " + std::string(found.size() == 1 ? "" : "one of ") + names;
        fate = found.size() == 1 && ::unlinkat(outer_.get(), found[0].c_str(), AT_REMOVEDIR) == 0
                   ? "was removed from there"
                   : "is left there, empty";
    }
    if (nameEmpty)
        error_ = "The staging folder " + path + " " + where + (found.empty() ? "," : "") +
                 " before it could be opened" + (fate.empty() ? "" : ", and " + fate);
    else
        error_ = "Another file took the name of the staging folder " + path + "; the folder made " +
                 where + (fate.empty() ? "" : " and " + fate);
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
