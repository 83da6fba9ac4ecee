#include "platform/instance_lock.h"

#include "path_resolution.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The folder in the user's home that holds the lock where $XDG_RUNTIME_DIR cannot.
constexpr const char* kHomeFolder = ".quor";

// The variable's value where it names an absolute path; empty otherwise.
std::string AbsolutePath(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? value : "";
}

// Why the folder open as `fd` may not hold a lock of this user's: empty where it is a folder of
// this user's into which no other user may write (an ACL's named entries show in the mode's
// group part).
std::string WhyNotPrivate(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return "it is not a folder";
    if (status.st_uid != ::geteuid())
        return "it is another user's";
    if ((status.st_mode & S_IWOTH) != 0)
        return "all may write into it";
    if ((status.st_mode & S_IWGRP) != 0)
        return "its group may write into it";
    return "";
}

// Why an open of the name `name` in the folder open as `folder`, without following a link in its
// place, failed with `error`, as a message gives it.
std::string OpenFailure(int folder, const char* name, int error) {
    struct stat status {};
    if ((error == ELOOP || error == ENOTDIR) &&
        ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return "it is a symbolic link";
    return std::strerror(error);
}

// This machine's name, as a file name may hold it.
std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string host(name);
    std::replace(host.begin(), host.end(), '/', '_');
    return host;
}

} // namespace

InstanceLock::State InstanceLock::Take(const std::string& name) {
    if (state_ == State::Held)
        return state_;
    path_.clear();
    error_.clear();
    const auto noPlace = [this](const std::string& why) {
        error_ += (error_.empty() ? "" : "; ") + why;
        state_ = State::NoPlace;
        return state_;
    };

    Descriptor folder;
    std::string file;
    // The runtime folder, where it is the user's alone: it is this machine's and this login's.
    if (const std::string runtime = AbsolutePath("XDG_RUNTIME_DIR"); !runtime.empty()) {
        Descriptor opened(::open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::string why = opened ? WhyNotPrivate(opened.get()) : std::strerror(errno);
        if (why.empty()) {
            folder = std::move(opened);
            file = name + ".lock";
            path_ = InFolder(runtime, file);
        } else {
            error_ = "$XDG_RUNTIME_DIR (" + runtime + ") is passed over: " + why;
        }
    }
    // Else a folder of the user's alone in the home, made where it is missing.
    if (!folder) {
        const std::string home = AbsolutePath("HOME");
        if (home.empty())
            return noPlace("$HOME does not name a folder");
        const std::string path = InFolder(home, kHomeFolder);
        file = name + "-" + HostName() + ".lock";
        path_ = InFolder(path, file);
        Descriptor homeFolder(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!homeFolder) {
            const int error = errno;
            return noPlace(home + ": " + std::strerror(error));
        }
        const bool made = ::mkdirat(homeFolder.get(), kHomeFolder, 0700) == 0;
        if (!made && errno != EEXIST) {
            const int error = errno;
            return noPlace(path + ": " + std::strerror(error));
        }
        folder.reset(::openat(homeFolder.get(), kHomeFolder,
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            const int error = errno;
            return noPlace(path + ": " + OpenFailure(homeFolder.get(), kHomeFolder, error));
        }
        // Whatever the umask took away, the folder made is its user's to use.
        if (made)
            ::fchmod(folder.get(), 0700);
        if (const std::string why = WhyNotPrivate(folder.get()); !why.empty())
            return noPlace(path + ": " + why);
    }

    // Read-only will do for a lock; a FIFO is not waited on, nor a link followed.
    Descriptor lock(::openat(folder.get(), file.c_str(),
                             O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                             0600));
    struct stat status {};
    if (!lock || ::fstat(lock.get(), &status) != 0) {
        const int error = errno;
        return noPlace(path_ + ": " + OpenFailure(folder.get(), file.c_str(), error));
    }
    if (!S_ISREG(status.st_mode))
        return noPlace(path_ + ": it is not a regular file");
    if (status.st_uid != ::geteuid())
        return noPlace(path_ + ": it is another user's");
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            state_ = State::HeldElsewhere;
            return state_;
        }
        return noPlace(path_ + ": " + std::strerror(error));
    }
    file_ = std::move(lock);
    state_ = State::Held;
    return state_;
}

} // namespace platform
