// The operating system's locks on data files and lock files, and who holds
// one.
#include "data_set/system_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The lines of /proc/locks name a file as "major:minor:inode", the device's
// numbers in hexadecimal.
std::string lockedFileKey(const struct stat& file) {
    char key[64];
    std::snprintf(key, sizeof key, "%02x:%02x:%" PRIuMAX, major(file.st_dev), minor(file.st_dev),
                  static_cast<uintmax_t>(file.st_ino));
    return key;
}

// Whether this host's table of locks lists a lock of a process (not a flock)
// on the file: without one, no process here holds it.
bool listedHere(const struct stat& file) {
    std::ifstream locks("/proc/locks");
    if (!locks)
        return true; // no table: look at the processes all the same
    const std::string key = " " + lockedFileKey(file) + " ";
    std::string line;
    while (std::getline(locks, line))
        if (line.find(key) != std::string::npos && line.find("FLOCK") == std::string::npos)
            return true;
    return false;
}

bool isNumber(const char* text) {
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (std::isdigit(static_cast<unsigned char>(*text)) == 0)
            return false;
    return true;
}

// Whether the open file description of descriptor `fd` of process `pid`
// holds a lock of a process on its file (its fdinfo lists it).
bool descriptorHoldsLock(const std::string& pid, const char* fd) {
    std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("lock:", 0) == 0 &&
            (line.find("OFDLCK") != std::string::npos || line.find("POSIX") != std::string::npos))
            return true;
    return false;
}

// The process, of those this user may look into, one of whose descriptors
// holds a lock on the file; empty when none.
std::string holdingProcess(const struct stat& file) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return {};
    std::string found;
    while (found.empty()) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr)
            break;
        if (!isNumber(process->d_name))
            continue;
        const std::string pid = process->d_name;
        const std::string fds = "/proc/" + pid + "/fd";
        DIR* descriptors = ::opendir(fds.c_str());
        if (descriptors == nullptr)
            continue; // gone, or another user's
        while (const dirent* descriptor = ::readdir(descriptors)) {
            if (!isNumber(descriptor->d_name))
                continue;
            struct stat target;
            if (::stat((fds + "/" + descriptor->d_name).c_str(), &target) != 0 ||
                target.st_dev != file.st_dev || target.st_ino != file.st_ino)
                continue;
            if (descriptorHoldsLock(pid, descriptor->d_name)) {
                found = pid;
                break;
            }
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found;
}

// A lock of the whole file, shared (a reader's) or not.
struct flock wholeFileLock(bool shared) {
    struct flock lock = {};
    lock.l_type = shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

bool txTryLockFile(int fd, bool shared) {
    struct flock lock = wholeFileLock(shared);
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

int txLockInTheWay(int fd, bool shared) {
    struct flock lock = wholeFileLock(shared);
    int result;
    do {
        result = ::fcntl(fd, F_OFD_GETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? lock.l_type : -1;
}

bool txLockListed(const struct stat& file) {
    return listedHere(file);
}

std::string txLockHolder(int fd) {
    struct stat file;
    if (::fstat(fd, &file) != 0)
        return "another process";
    return txLockHolder(file);
}

std::string txLockHolder(const struct stat& file) {
    if (!listedHere(file))
        return "another process";
    const std::string pid = holdingProcess(file);
    if (pid.empty())
        return "another process";
    std::string name;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::getline(comm, name);
    return name.empty() ? "process " + pid : "process " + pid + " (" + name + ")";
}

bool txSameFile(int fd, const std::string& path) {
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

namespace {

// The name of a user, or "user 1234" where the user database has none.
std::string userName(uid_t user) {
    std::vector<char> buffer(16384);
    struct passwd entry, *found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return std::string("user ") + found->pw_name;
    return "user " + std::to_string(user);
}

const char* kindOfFile(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "a file";
    case S_IFDIR:
        return "a folder";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    default:
        return "something";
    }
}

// Whether the group database makes `user` a member of `group`.
bool memberOf(uid_t user, gid_t group) {
    std::vector<char> buffer(16384);
    struct passwd entry, *found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (found->pw_gid == group)
        return true;
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == group)
            return true;
    return false;
}

} // namespace

std::string txDescribeFile(const std::string& name, const struct stat& file) {
    return name + " is " + kindOfFile(file.st_mode) + " of " + userName(file.st_uid);
}

bool txUserMayWrite(uid_t user, const struct stat& file) {
    if (user == 0)
        return true;
    if (user == file.st_uid)
        return (file.st_mode & S_IWUSR) != 0;
    // The process's own groups count for itself, the group database's for another user.
    bool member = false;
    if (user == ::geteuid()) {
        member = ::getegid() == file.st_gid;
        std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
        const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
        for (int i = 0; i < count && !member; ++i)
            member = groups[static_cast<size_t>(i)] == file.st_gid;
    } else {
        member = memberOf(user, file.st_gid);
    }
    if (member)
        return (file.st_mode & S_IWGRP) != 0;
    return (file.st_mode & S_IWOTH) != 0;
}
