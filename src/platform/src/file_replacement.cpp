#include "platform/file_replacement.h"

#include "owned_names.h"
#include "platform/signal_cleanup.h"
#include "temporary_folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <pthread.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// As many links as the kernel follows in one path before it gives up on a loop.
constexpr int kMaxLinks = 40;

// The whole path of a name, so that the cleanup on a signal finds it whatever the working folder
// is by then.
std::string WholePath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr)
        return path;
    return std::string(folder) + "/" + path;
}

// The names of a path, first to last; a path that ends with a slash names a folder.
std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t start = 0; start < path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/')
        parts.push_back(".");
    return parts;
}

// Whether the kernel, protecting links in shared folders, would follow a link of `link`'s owner
// found in `folder`: in a folder with the sticky bit that all may write into, only a link of the
// follower's own or of the folder's owner is followed, so that one user cannot lead another's
// save into a file of the victim's.
bool MayFollow(int folder, const struct stat& link) {
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return false;
    if ((info.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

// Where a path leads, followed name by name as the kernel follows it: every symbolic link on the
// way (up to its limit, so that a loop is refused), relative ones from the folder of the link,
// the protection of links in shared folders applied whatever the system's setting.
struct Resolution {
    int folder = -1;        // the folder that holds the file, open as a path
    std::string folderPath; // its path, without a link in it
    std::string name;       // the file's name in the folder
    bool exists = false;
    struct stat file {};
    int error = 0;
};

Resolution Resolve(const std::string& path) {
    Resolution found;
    std::vector<std::string> toGo = PathParts(path);
    if (toGo.empty()) {
        found.error = ENOENT;
        return found;
    }
    std::reverse(toGo.begin(), toGo.end());
    bool fromRoot = path[0] == '/';
    std::vector<std::string> walked;
    found.folder = ::open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto enter = [&](int next) {
        if (next < 0)
            found.error = errno;
        ::close(found.folder);
        found.folder = next;
    };
    int links = 0;
    while (found.folder >= 0 && !toGo.empty()) {
        const std::string part = std::move(toGo.back());
        toGo.pop_back();
        const bool last = toGo.empty();
        if (part == "." || part == "..") {
            if (last) {
                found.error = EISDIR;
                break;
            }
            if (part == ".")
                continue;
            enter(::openat(found.folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!walked.empty() && walked.back() != "..")
                walked.pop_back();
            else if (!fromRoot)
                walked.push_back("..");
            continue;
        }
        struct stat info {};
        if (::fstatat(found.folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last)
                found.name = part;
            else
                found.error = errno;
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMaxLinks) {
                found.error = ELOOP;
                break;
            }
            if (!MayFollow(found.folder, info)) {
                found.error = EACCES;
                break;
            }
            char text[PATH_MAX];
            const ssize_t length = ::readlinkat(found.folder, part.c_str(), text, sizeof text);
            if (length <= 0 || length >= static_cast<ssize_t>(sizeof text)) {
                found.error = length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG;
                break;
            }
            const std::string target(text, static_cast<size_t>(length));
            const std::vector<std::string> parts = PathParts(target);
            toGo.insert(toGo.end(), parts.rbegin(), parts.rend());
            if (target[0] == '/') {
                enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                walked.clear();
                fromRoot = true;
            }
            continue;
        }
        if (last) {
            found.name = part;
            found.exists = true;
            found.file = info;
            break;
        }
        if (!S_ISDIR(info.st_mode)) {
            found.error = ENOTDIR;
            break;
        }
        enter(::openat(found.folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        walked.push_back(part);
    }
    if (found.folder < 0 && found.error == 0)
        found.error = errno; // the first folder could not be opened
    if (found.error != 0) {
        if (found.folder >= 0)
            ::close(found.folder);
        found.folder = -1;
        return found;
    }
    std::string folderPath = fromRoot ? "/" : "";
    for (const std::string& part : walked)
        folderPath += (folderPath.empty() || folderPath.back() == '/' ? "" : "/") + part;
    found.folderPath = folderPath.empty() ? "." : folderPath;
    return found;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The start of `name` that fits into a name of the folder with `extra` more bytes, cut where no
// character of several bytes is split.
std::string FittingName(int folder, const std::string& name, size_t extra) {
    long limit = ::fpathconf(folder, _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    const size_t room = static_cast<size_t>(limit) > extra ? static_cast<size_t>(limit) - extra : 0;
    if (name.size() <= room)
        return name;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// Makes a new file, readable and writable by this user alone, in the folder open as `folder`
// (whose path is `folderPath`), under a name made from `target`'s that no file has and that the
// folder accepts however long the target's name is. The file is handed to the cleanup at exit and
// on the signals in the same step as it is made, so that no signal leaves it behind. `path` is
// its path, `whole` the one the cleanup holds.
int MakeTemporary(int folder, const std::string& folderPath, const std::string& target,
                  std::string& path, std::string& whole) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr size_t kAdded = sizeof "..123456.saving" - 1;
    const std::string stem = "." + FittingName(folder, target, kAdded) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        const std::string name = stem + std::string(suffix, 6) + ".saving";
        const SignalsHeld held;
        const int fd =
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = InFolder(folderPath, name);
            whole = WholePath(path);
            RemoveAtExit(::unlink, whole);
        }
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The mode a new file takes: 0666 less the umask. The umask is read, not set and set back, which
// would change it for a moment under every other thread; where it cannot be read, the file is
// its owner's alone.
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

// Whether the file may not be renamed over by this user: in a folder with the sticky bit (a
// shared folder like /tmp) only the owner of the file or of the folder may.
bool StickyFolderKeepsTheName(int folder, const struct stat& file) {
    struct stat info {};
    if (::fstat(folder, &info) != 0 || (info.st_mode & S_ISVTX) == 0)
        return false;
    const uid_t user = ::geteuid();
    return user != 0 && file.st_uid != user && info.st_uid != user;
}

// Writes all the bytes at the offset, through short writes and interruptions.
bool WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

// Copies the bytes from `from` up to `to` of one file into the same place of another; false,
// with errno set, when not all went.
bool CopyRange(int source, int target, off_t from, off_t to) {
    char block[65536];
    while (from < to) {
        const size_t want = static_cast<size_t>(std::min<off_t>(to - from, sizeof block));
        const ssize_t got = ::pread(source, block, want, from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        if (!WriteAllAt(target, block, static_cast<size_t>(got), from))
            return false;
        from += got;
    }
    return true;
}

// File systems that write every change to new blocks: overwriting a byte takes room too.
bool CopiesOnWrite(const struct statfs& system) {
    constexpr long kBcachefs = 0xca451a4e;
    constexpr long kZfs = 0x2fc12fc1;
    const long type = static_cast<long>(system.f_type);
    return type == static_cast<long>(BTRFS_SUPER_MAGIC) || type == kBcachefs || type == kZfs;
}

// A stretch of a file: its first byte and the byte after its last.
struct Span {
    off_t from;
    off_t to;
};

// The holes among the first `length` bytes of the file, as the file system shows them.
std::vector<Span> Holes(int fd, off_t length) {
    std::vector<Span> holes;
    for (off_t at = 0; at < length;) {
        const off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= length)
            break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 || data > length)
            data = length;
        holes.push_back({hole, data});
        at = data;
    }
    return holes;
}

// The bytes of holes among the first `length` bytes of the file, which an overwrite fills with
// new blocks: those the file system shows, and at least what the file lacks of blocks for them
// (where the file system cannot show its holes).
uintmax_t HoleBytes(const struct stat& file, const std::vector<Span>& holes, off_t length) {
    const uintmax_t held = static_cast<uintmax_t>(file.st_blocks) * 512;
    const uintmax_t lacking =
        static_cast<uintmax_t>(length) > held ? static_cast<uintmax_t>(length) - held : 0;
    uintmax_t bytes = 0;
    for (const Span& hole : holes)
        bytes += static_cast<uintmax_t>(std::min(hole.to, length) - hole.from);
    return std::max(bytes, lacking);
}

// The room that overwriting the first `length` bytes of the old file takes: all of them on a file
// system that copies on write, its holes where no reservation filled them, else none; with a
// margin for the file system's own records.
uintmax_t RoomForOverwrite(const struct stat& file, const std::vector<Span>& holes,
                           const struct statfs& system, off_t length, bool reserved) {
    uintmax_t bytes = 0;
    if (CopiesOnWrite(system))
        bytes = static_cast<uintmax_t>(length);
    else if (!reserved)
        bytes = HoleBytes(file, holes, length);
    if (bytes == 0)
        return 0;
    const uintmax_t block = system.f_bsize > 0 ? static_cast<uintmax_t>(system.f_bsize) : 4096;
    bytes = (bytes + block - 1) / block * block;
    return bytes + bytes / 64 + 2 * block;
}

// Whether this process lives in the first user namespace, whose ids and rights are the ones that
// a file system compares with its own.
bool InFirstUserNamespace() {
    // The inode number the kernel gives the first user namespace.
    constexpr ino_t kFirstNamespace = 0xEFFFFFFDU;
    struct stat info {};
    return ::stat("/proc/self/ns/user", &info) == 0 && info.st_ino == kFirstNamespace;
}

bool MayUseResourceLimits() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, rights) != 0)
        return false;
    return ((rights[CAP_SYS_RESOURCE / 32].effective >> (CAP_SYS_RESOURCE % 32)) & 1u) != 0;
}

bool InGroup(gid_t group) {
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 &&
           std::find(groups.begin(), groups.begin() + listed, group) != groups.begin() + listed;
}

// The type and the options of the mounted file system on `device`, as /proc/self/mountinfo
// shows them; empty where it is not found.
struct Mount {
    std::string type;
    std::string options;
};

Mount MountOf(dev_t device) {
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, found;
        fields >> id >> parent >> found;
        const size_t separator = line.find(" - ");
        if (found != numbers || separator == std::string::npos)
            continue;
        std::istringstream rest(line.substr(separator + 3));
        Mount mount;
        std::string source;
        rest >> mount.type >> source >> mount.options;
        return mount;
    }
    return {};
}

// The number given to `name=` among options separated by commas, else `absent`.
unsigned long OptionNumber(const std::string& options, const std::string& name,
                           unsigned long absent) {
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');)
        if (option.rfind(name + "=", 0) == 0)
            return std::strtoul(option.c_str() + name.size() + 1, nullptr, 10);
    return absent;
}

// The blocks that the ext4 driver keeps free for its own records on `device`, which no user may
// fill (it tells them in clusters, taken here as blocks: clusters of several blocks are rare);
// none under the ext2 driver, and -1 where it cannot be told.
long long DriverReserve(dev_t device, const std::string& type) {
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char link[PATH_MAX];
    const ssize_t length = ::readlink(("/sys/dev/block/" + numbers).c_str(), link, sizeof link - 1);
    if (length <= 0)
        return -1;
    const std::string path(link, static_cast<size_t>(length));
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::ifstream reserve("/sys/fs/ext4/" + name + "/reserved_clusters");
    if (!reserve)
        return type == "ext2" ? 0 : -1;
    long long clusters = -1;
    reserve >> clusters;
    return reserve ? clusters : -1;
}

// The blocks that this process may fill on the ext2, ext3 or ext4 file system of the file, counting
// the part kept for its administrator: the kernel lets the reserve be used by the user and the
// group the file system names (root and no group unless mounted otherwise), and by a process with
// CAP_SYS_RESOURCE; ids and rights count only in the first user namespace. 0 where the reserve
// is not this process's, or its size cannot be told.
uintmax_t BlocksWithReserve(int fd, const struct statvfs& room) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !InFirstUserNamespace())
        return 0;
    const Mount mount = MountOf(file.st_dev);
    if (mount.type != "ext2" && mount.type != "ext3" && mount.type != "ext4")
        return 0;
    const auto reserveUser = static_cast<uid_t>(OptionNumber(mount.options, "resuid", 0));
    const auto reserveGroup = static_cast<gid_t>(OptionNumber(mount.options, "resgid", 0));
    if (!MayUseResourceLimits() && ::geteuid() != reserveUser &&
        (reserveGroup == 0 || !InGroup(reserveGroup)))
        return 0;
    const long long driver = DriverReserve(file.st_dev, mount.type);
    if (driver < 0 || static_cast<uintmax_t>(driver) > room.f_bfree)
        return 0;
    return room.f_bfree - static_cast<uintmax_t>(driver);
}

// The room on the file's file system that this process may fill: what is left to any user, and,
// on ext2, ext3 and ext4, the part kept for the administrator where this process may use it. On a
// file system that copies on write only the room left to users tells the room for file content.
uintmax_t FreeRoom(int fd, const struct statfs& system) {
    struct statvfs room {};
    if (::fstatvfs(fd, &room) != 0)
        return 0;
    uintmax_t blocks = room.f_bavail;
    if (static_cast<long>(system.f_type) == static_cast<long>(EXT4_SUPER_MAGIC) &&
        !CopiesOnWrite(system))
        blocks = std::max(blocks, BlocksWithReserve(fd, room));
    return blocks * room.f_frsize;
}

// Gives back what a refused save in place took: the bytes written beyond the old end and the
// blocks reserved, beyond it and in the old file's holes (which hold zeros either way). Returns
// what it could not undo, in words for the user; empty when the file is as it was.
std::string GiveBack(int fd, const struct stat& old, const std::vector<Span>& filledHoles) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size == old.st_size && now.st_blocks <= old.st_blocks)
        return {};
    for (const Span& hole : filledHoles)
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, hole.from, hole.to - hole.from);
    const bool grew = now.st_size != old.st_size;
    const std::string oldLength = std::to_string(old.st_size);
    // The length is set even where it did not change: that gives back the blocks beyond the end.
    if (::ftruncate(fd, old.st_size) != 0) {
        const std::string reason = std::strerror(errno);
        struct stat left {};
        if (::fstat(fd, &left) == 0 && left.st_size != old.st_size)
            return "the file is left " + std::to_string(left.st_size) +
                   " bytes long, with new bytes after its old " + oldLength +
                   " (cutting it back failed: " + reason + ")";
        return "the room reserved for it could not be given back (" + reason + ")";
    }
    if (::fsync(fd) != 0 && grew)
        return "the file was cut back to its old " + oldLength +
               " bytes, but that may not be on disk (" + std::strerror(errno) + ")";
    return {};
}

// Writes a whole block to a pipe or a device. A pipe whose reader went away fails the write with
// EPIPE and raises SIGPIPE at the writing thread, whose default action ends the process: the
// signal is held off this thread during the write, and taken back when the write raised it, so
// that a broken pipe fails the save like any other failure. How the rest of the process treats
// SIGPIPE does not change.
ssize_t WriteDirect(void* cookie, const char* data, size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    sigset_t pending;
    const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    int failure = 0;
    for (size_t done = 0; done < size && failure == 0;) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written > 0)
            done += static_cast<size_t>(written);
        else if (written == 0)
            failure = EIO;
        else if (errno != EINTR)
            failure = errno;
    }
    if (failure == EPIPE && !pendingBefore) {
        const timespec now{};
        while (sigtimedwait(&brokenPipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failure != 0) {
        errno = failure;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

int CloseDirect(void* cookie) {
    return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

} // namespace

FileReplacement::FileReplacement(const std::string& target) {
    Resolution found = Resolve(target);
    if (found.error != 0) {
        resolved_ = target;
        Fail(found.error);
        return;
    }
    folder_ = found.folder;
    name_ = found.name;
    resolved_ = InFolder(found.folderPath, found.name);
    const struct stat& existing = found.file;
    if (found.exists && S_ISDIR(existing.st_mode)) {
        Fail(EISDIR);
        return;
    }
    if (found.exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe keeps nothing that a failure could damage, and renaming a file
        // over it would take it away: it is written in place.
        OpenDirect(existing);
        return;
    }
    if (found.exists) {
        // Asked as the effective user, as an open would be: root may still write.
        if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
            error_ = kReadOnly;
            return;
        }
        if (existing.st_nlink > 1 || StickyFolderKeepsTheName(folder_, existing)) {
            OpenInPlace(existing);
            return;
        }
    }
    const int fd = MakeTemporary(folder_, found.folderPath, name_, temporary_, registered_);
    if (fd < 0) {
        const int reason = errno;
        temporary_.clear();
        if (found.exists && (reason == EACCES || reason == EPERM)) {
            // The folder takes no new file, but the file itself may be written.
            OpenInPlace(existing);
            return;
        }
        struct stat still {};
        if (found.exists && reason == ENOENT &&
            ::fstatat(folder_, name_.c_str(), &still, AT_SYMLINK_NOFOLLOW) == 0) {
            // The folder is there and so is the file, yet the folder takes no new name (the
            // kernel's own files, /proc): the kernel denies it, whatever its word for that.
            Fail(EACCES);
            return;
        }
        Fail(reason);
        return;
    }
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        const int reason = errno;
        ::close(fd);
        Discard();
        Fail(reason);
    }
}

int FileReplacement::OpenChecked(const struct stat& checked) {
    // The last name is not followed: the file opened is the one that was checked, or none. All
    // but a device is opened without waiting, so that a pipe without a reader (or one put in the
    // name meanwhile) fails (ENXIO) rather than waits for one; its writes then wait as usual.
    const bool device = S_ISCHR(checked.st_mode) || S_ISBLK(checked.st_mode);
    const int fd = ::openat(folder_, name_.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (device ? 0 : O_NONBLOCK));
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    if (opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
        // Another file took the name meanwhile.
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (!device && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

void FileReplacement::OpenDirect(const struct stat& checked) {
    const int fd = OpenChecked(checked);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    // Written through WriteDirect, which keeps a broken pipe from ending the process.
    cookie_io_functions_t direct{};
    direct.write = WriteDirect;
    direct.close = CloseDirect;
    stream_ = ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "wb", direct);
    if (!stream_) {
        Fail(errno);
        ::close(fd);
        return;
    }
    direct_ = true;
    temporary_ = resolved_;
}

void FileReplacement::OpenInPlace(const struct stat& checked) {
    // Opened now, neither truncated nor made anew, so that a file that cannot be written is
    // refused before anything is gathered; the file, its links, owner and mode stay.
    target_ = OpenChecked(checked);
    if (target_ < 0) {
        Fail(errno);
        return;
    }
    // Readable by this user alone: it holds the user's file in a folder all may see.
    const std::string folderPath = TemporaryFolder();
    const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd =
        folder < 0 ? -1 : MakeTemporary(folder, folderPath, name_, temporary_, registered_);
    const int reason = errno;
    if (folder >= 0)
        ::close(folder);
    if (fd < 0) {
        temporary_.clear();
        ::close(target_);
        target_ = -1;
        Fail(reason);
        return;
    }
    inPlace_ = true;
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        const int reason = errno;
        ::close(fd);
        Discard();
        Fail(reason);
    }
}

FileReplacement::~FileReplacement() {
    Discard();
    if (folder_ >= 0)
        ::close(folder_);
}

void FileReplacement::Fail(int errorNumber) {
    if (error_.empty())
        error_ = std::strerror(errorNumber);
}

bool FileReplacement::Write(const void* data, size_t size) {
    if (!stream_)
        return false;
    if (size != 0 && std::fwrite(data, 1, size, stream_) != size) {
        Fail(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool FileReplacement::Commit() {
    if (temporary_.empty() || !error_.empty()) {
        if (error_.empty())
            Fail(EBADF);
        Discard();
        return false;
    }
    if (direct_) {
        errno = 0;
        const bool flushed = !stream_ || std::fflush(stream_) == 0;
        const int flushError = errno;
        const bool closed = !stream_ || std::fclose(stream_) == 0;
        const int closeError = errno;
        stream_ = nullptr;
        temporary_.clear();
        if (!flushed || !closed) {
            Fail(!flushed ? flushError : closeError);
            return false;
        }
        return true;
    }
    if (stream_) {
        errno = 0;
        const bool flushed = std::fflush(stream_) == 0;
        const int flushError = errno;
        const bool closed = std::fclose(stream_) == 0;
        const int closeError = errno;
        stream_ = nullptr;
        if (!flushed || !closed) {
            Fail(!flushed ? flushError : closeError);
            Discard();
            return false;
        }
    }
    if (inPlace_) {
        const bool copied = CopyInPlace();
        Discard();
        return copied;
    }
    // The writer may have written by name rather than through the stream: sync the file as it
    // now stands under the temporary name.
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        Fail(errno);
        if (fd >= 0)
            ::close(fd);
        Discard();
        return false;
    }
    // Only now does the new content get the mode that lets others read it: the old file's, with
    // its owner and group; a new file's mode from the umask.
    struct stat old {};
    struct stat made {};
    const bool replaces =
        ::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    if (replaces &&
        (::fstat(fd, &made) != 0 || made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // The file is another's, or of a group this user is not in: a new file in its place
            // would take it from them. Its own bytes are overwritten instead, with the room made
            // first, so that its owner, group and mode stay.
            ::close(fd);
            target_ = OpenChecked(old);
            if (target_ < 0) {
                Fail(errno);
                Discard();
                return false;
            }
            const bool copied = CopyInPlace();
            Discard();
            return copied;
        }
    }
    // A file system without modes of its own (vfat, some network and user-space file systems)
    // refuses to set one: there the file takes the mode the file system gives.
    if (::fchmod(fd, replaces ? old.st_mode & 07777 : NewFileMode()) != 0 && errno != EPERM &&
        errno != ENOTSUP) {
        Fail(errno);
        ::close(fd);
        Discard();
        return false;
    }
    ::close(fd);
    {
        // Renamed and no longer the cleanup's in one step: a signal never removes what took the
        // target's place.
        const SignalsHeld held;
        const std::string name = temporary_.substr(temporary_.find_last_of('/') + 1);
        if (::renameat(folder_, name.c_str(), folder_, name_.c_str()) != 0) {
            Fail(errno);
            Discard();
            return false;
        }
        ForgetName(::unlink, registered_);
        temporary_.clear();
        registered_.clear();
    }
    // Make the rename itself durable; a folder that cannot be synced does not undo it.
    const int folder = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool FileReplacement::CopyInPlace() {
    // The writer may have written by name: the content is what the file holds now.
    const int source = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    const int target = target_;
    target_ = -1;
    struct stat staged {};
    struct stat old {};
    struct statfs system {};
    if (source < 0 || ::fstat(source, &staged) != 0 || ::fstat(target, &old) != 0 ||
        ::fstatfs(target, &system) != 0) {
        Fail(errno);
        if (source >= 0)
            ::close(source);
        ::close(target);
        return false;
    }
    const off_t size = staged.st_size;
    const off_t oldSize = old.st_size;
    const off_t kept = std::min(size, oldSize);
    int failure = 0;
    std::string left;
    {
        // From here no signal cuts the save: one that comes waits until the copy is done, or the
        // file is as it was.
        const SignalsHeld held;
        // Room for the whole content before the first old byte is overwritten, so that a full
        // disk refuses while the old file is whole. Some file systems cannot reserve room.
        const std::vector<Span> holes = Holes(target, kept);
        const bool reserved = size == 0 || ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) == 0;
        // Whether the file system reserves room: a reservation refused part way may have filled
        // some of the old file's holes.
        const bool reserves = reserved || (errno != EOPNOTSUPP && errno != ENOSYS);
        if (!reserved && reserves)
            failure = errno;
        // What lies beyond the old end goes first, and is synced: it takes the new blocks that
        // a file system which cannot reserve finds only by writing. The old bytes are still
        // whole, and the file is cut back to them if that fails.
        if (failure == 0 && size > oldSize &&
            (!CopyRange(source, target, oldSize, size) || ::fsync(target) != 0))
            failure = errno;
        // Overwriting the old bytes takes no room on a file system that writes in place, unless
        // the old file has holes; on one that copies on write it takes as much room again.
        const uintmax_t needed = RoomForOverwrite(old, holes, system, kept, reserved);
        if (failure == 0 && needed > 0 && needed > FreeRoom(target, system))
            failure = ENOSPC;
        if (failure != 0) {
            // A refusal gives back all it took: the file keeps its old bytes, length and room.
            left = GiveBack(target, old, reserves ? holes : std::vector<Span>{});
        } else if (!CopyRange(source, target, 0, kept) || ::ftruncate(target, size) != 0 ||
                   ::fsync(target) != 0) {
            failure = errno;
        }
    }
    if (::close(target) != 0 && failure == 0)
        failure = errno;
    ::close(source);
    if (failure != 0) {
        Fail(failure);
        if (!left.empty())
            error_ += "; " + left;
    }
    return failure == 0;
}

void FileReplacement::Discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (target_ >= 0) {
        ::close(target_);
        target_ = -1;
    }
    if (!registered_.empty() && !direct_) {
        // Removed and forgotten in one step: a signal finds it either still there or gone.
        const SignalsHeld held;
        RemoveNow(::unlink, registered_);
    }
    registered_.clear();
    temporary_.clear();
}

bool ReplaceFileContents(const std::string& path, std::string_view contents, std::string* error) {
    FileReplacement file(path);
    const bool written = file.IsOpen() && file.Write(contents) && file.Commit();
    if (!written && error)
        *error = file.Error();
    return written;
}

} // namespace platform
