#include "platform/staging_folder.h"

#include "file_system_kinds.h"
#include "owned_names.h"
#include "path_resolution.h"
#include "platform/file_replacement.h"
#include "platform/signal_cleanup.h"
#include "proc_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Whether the folder open as `fd` is one this process has just made: a folder of this user's that
// nobody else may enter, still in a folder (not removed), and empty.
bool FreshlyMade(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0 || info.st_nlink == 0)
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

// How long an empty staging folder that no run holds is left alone: the moment between making a
// folder and locking it, in which a live run's folder is not yet held, is short, but a run may be
// stopped in it.
constexpr time_t kEmptyFolderGraceSeconds = 60;

// Whether `name` is that of a staging folder made for `namePart`: "." + namePart + "." + six
// hexadecimal digits (as made: lower-case) + ".saving".
bool StagingNameOf(const std::string& name, const std::string& namePart) {
    const std::string begins = "." + namePart + ".";
    const std::string ends = ".saving";
    if (name.size() != begins.size() + 6 + ends.size() || !name.starts_with(begins) ||
        !name.ends_with(ends))
        return false;
    for (size_t at = begins.size(); at < begins.size() + 6; ++at)
        if (!((name[at] >= '0' && name[at] <= '9') || (name[at] >= 'a' && name[at] <= 'f')))
            return false;
    return true;
}

// Whether the folder open as `fd` was changed after it was made, as the file system tells where
// it keeps the time a file was made: something was put in it, or taken out, since. A run holds its
// folder before it puts anything there, so that such a folder that nobody holds is a gone run's,
// emptied as its output took its place.
bool ChangedSinceMade(int fd) {
    struct statx info {};
    return ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &info) == 0 &&
           (info.stx_mask & (STATX_BTIME | STATX_MTIME)) == (STATX_BTIME | STATX_MTIME) &&
           (info.stx_mtime.tv_sec != info.stx_btime.tv_sec ||
            info.stx_mtime.tv_nsec != info.stx_btime.tv_nsec);
}

// Whether the folder open as `fd` holds anything.
bool HoldsAnything(int fd) {
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0)
            ::close(listed);
        return true; // unreadable: not taken for empty
    }
    bool found = false;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            found = true;
    ::closedir(folder);
    return found;
}

// Removes the staging folders of `namePart` in the folder open as `outer`, but `own`, that no
// live run holds: each run holds a lock on its folder for its whole life, which the kernel lets go
// of as the run ends, however it ends. Only folders of this user's that nobody else may enter are
// looked at, opened without following a link; a folder is emptied and removed through its own
// descriptor while this process holds its lock, and only while its name still holds it. An empty
// one changed less than a minute ago may be a live run's that has not locked it yet, and stays,
// unless it was changed since it was made (a run killed as its output took its place emptied it).
// Whether a folder of such a name stays (a live run's, or one that may be): a run of the same name
// may then be under way.
bool RemoveFoldersOfEndedRuns(int outer, const std::string& namePart, const std::string& own) {
    // Elsewhere a lock on a folder may be this machine's alone, while a run on another machine
    // writes into the same folder.
    struct statfs system {};
    if (::fstatfs(outer, &system) != 0 || !ReachedFromThisMachineOnly(system))
        return true;
    // Where another user may rename names, a folder of this user's put under such a name (a
    // private folder, renamed) could not be told from a run's: nothing is removed.
    if (!WhyOthersMayRenameIn(outer).empty())
        return true;
    std::vector<std::string> names;
    {
        const int listed = ::openat(outer, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!folder) {
            if (listed >= 0)
                ::close(listed);
            return true;
        }
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name != own && StagingNameOf(entry->d_name, namePart))
                names.emplace_back(entry->d_name);
        ::closedir(folder);
    }
    // Whether the folder of the name was removed.
    const auto removed = [&](const std::string& name) {
        Descriptor folder(::openat(outer, name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!folder || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
            return false;
        // Held by a live run, or the lock cannot be taken here: it stays.
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (!HoldsAnything(folder.get()) && !ChangedSinceMade(folder.get()) &&
            info.st_mtim.tv_sec + kEmptyFolderGraceSeconds > now.tv_sec)
            return false;
        struct stat named {};
        if (::fstatat(outer, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != info.st_dev || named.st_ino != info.st_ino)
            return false;
        EmptyFolder(folder.get());
        return ::unlinkat(outer, name.c_str(), AT_REMOVEDIR) == 0;
    };
    bool othersStay = false;
    for (const std::string& name : names) {
        struct stat named {};
        if (!removed(name) && ::fstatat(outer, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(named.st_mode))
            othersStay = true;
    }
    return othersStay;
}

} // namespace

StagingFolder::StagingFolder(const std::string& outerFolder, const std::string& namePart,
                             const std::function<bool(const std::string&)>& placesOf)
    : StagingFolder(HeldFolder(outerFolder), namePart, placesOf) {}

StagingFolder::StagingFolder(const HeldFolder& outer, const std::string& namePart,
                             const std::function<bool(const std::string&)>& placesOf)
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
        // Held by this run for its whole life, so that a later run of the same output tells it
        // from the folder of a run that is gone: a lock no other process takes while this one
        // lives, which the kernel lets go of however it ends. Only this user's processes may open
        // the folder, and another run that looks for such folders holds it for a moment at most;
        // where the file system takes no lock the folder is used all the same, and no other run
        // removes it (see RemoveFoldersOfEndedRuns).
        while (::flock(made.get(), LOCK_EX) != 0 && errno == EINTR) {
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
                return;
            }
        }
        break;
    }
    if (!held_) {
        error_ = "no free name for the staging folder";
        return;
    }
    // What runs of the same output that are gone left (killed by SIGKILL, or by a power loss) goes
    // now, with the signals let through: a large output takes a moment to remove. That is their
    // folders, and the files their placements had beside the places: the empty ones a live run
    // may not hold yet stay while a run of the same output may be under way.
    const bool othersUnderWay = RemoveFoldersOfEndedRuns(outer_.get(), namePart, name_);
    RemoveTemporaryFilesOfEndedSaves(outer_.get(), placesOf, othersUnderWay);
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
