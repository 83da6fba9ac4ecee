#include "path_resolution.h"

#include "platform/descriptor.h"
#include "proc_folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// As many links as the kernel follows in one path before it gives up on a loop.
constexpr int kMaxLinks = 40;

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

// Whether the open folder is the kernel's process file system (/proc).
bool InProcFileSystem(int folder) {
    struct statfs system {};
    return ::fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// Whether the text of the link `name` in `folder`, followed by the kernel, leads to the very file
// `reached` that following the link itself reached.
bool TextLeadsTo(int folder, const std::string& name, const struct stat& reached) {
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, name.c_str(), text, sizeof text - 1);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof text - 1))
        return false;
    text[length] = '\0';
    const int led = ::openat(folder, text, O_PATH | O_CLOEXEC);
    struct stat info {};
    const bool same = led >= 0 && ::fstat(led, &info) == 0 && info.st_dev == reached.st_dev &&
                      info.st_ino == reached.st_ino;
    if (led >= 0)
        ::close(led);
    return same;
}

// The number of this process's own open descriptor that `name` stands for in `folder`, when the
// folder is the kernel's list of this process's descriptors (/proc/self/fd, which /dev/fd and
// /dev/stdout lead to); else -1.
int OwnDescriptor(int folder, const std::string& name) {
    if (name.empty() || name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    struct stat info {};
    const int proc = ProcFolder();
    if (proc < 0 || !InProcFileSystem(folder) || ::fstat(folder, &info) != 0)
        return -1;
    bool own = false;
    for (const char* list : {"self/fd", "thread-self/fd"}) {
        struct stat listed {};
        own = own || (::fstatat(proc, list, &listed, 0) == 0 && listed.st_dev == info.st_dev &&
                      listed.st_ino == info.st_ino);
    }
    return own ? std::stoi(name) : -1;
}

} // namespace

namespace {

// Follows the path, a relative one from the folder open as `from` whose path is `fromPath` (the
// working folder where `from` is AT_FDCWD); where `folderItself`, its last name is a folder to
// enter, not a file in it.
Resolution ResolvePath(int from, const std::string& fromPath, const std::string& path,
                       bool folderItself) {
    Resolution found;
    std::vector<std::string> toGo = PathParts(path);
    if (folderItself)
        toGo.push_back(".");
    if (toGo.empty()) {
        found.error = ENOENT;
        return found;
    }
    std::reverse(toGo.begin(), toGo.end());
    bool fromRoot = path[0] == '/';
    std::vector<std::string> walked;
    // How many of the walked names lead through links of /proc: ".." cannot take them back.
    size_t throughProc = 0;
    found.folder = fromRoot ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                            : ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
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
            if (last && !folderItself) {
                found.error = EISDIR;
                break;
            }
            if (part == ".")
                continue;
            enter(::openat(found.folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (walked.size() > throughProc && walked.back() != "..")
                walked.pop_back();
            else if (!fromRoot || !walked.empty())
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
        if (S_ISLNK(info.st_mode) && last && OwnDescriptor(found.folder, part) >= 0) {
            // What the link's text names may not be what the descriptor holds (a pipe, a file
            // since renamed or opened to append): the descriptor itself is the target.
            found.name = part;
            found.descriptor = OwnDescriptor(found.folder, part);
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMaxLinks) {
                found.error = ELOOP;
                break;
            }
            if (StickyFolderKeeps(found.folder, info, StickyRule::Opening)) {
                found.error = EACCES;
                break;
            }
            if (InProcFileSystem(found.folder)) {
                if (!last) {
                    // A folder on the way is entered as the kernel enters it, through the link
                    // itself; its path keeps the link, which the kernel follows the same way.
                    enter(::openat(found.folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                    walked.push_back(part);
                    throughProc = walked.size();
                    continue;
                }
                const int object = ::openat(found.folder, part.c_str(), O_PATH | O_CLOEXEC);
                struct stat reached {};
                if (object < 0 || ::fstat(object, &reached) != 0) {
                    found.error = errno;
                    if (object >= 0)
                        ::close(object);
                    break;
                }
                ::close(object);
                if (reached.st_nlink == 0) {
                    // A deleted file has no name to save under, and its link's text names
                    // none ("victim.txt (deleted)").
                    found.error = ENOENT;
                    break;
                }
                if (S_ISDIR(reached.st_mode) || !TextLeadsTo(found.folder, part, reached)) {
                    // A folder (refused as such), or a file that no name of this namespace
                    // leads to (another namespace's): it is reached through the link.
                    found.name = part;
                    found.exists = true;
                    found.file = reached;
                    found.throughLink = true;
                    break;
                }
                // The text names the file here too: followed as any link's, to the file's
                // own folder and name.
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
                throughProc = 0;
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
    std::string folderPath = fromRoot ? "/" : from == AT_FDCWD ? "" : fromPath;
    for (const std::string& part : walked)
        folderPath += (folderPath.empty() || folderPath.back() == '/' ? "" : "/") + part;
    found.folderPath = folderPath.empty() ? "." : folderPath;
    return found;
}

} // namespace

Resolution Resolve(const std::string& path) {
    return ResolvePath(AT_FDCWD, "", path, false);
}

Resolution ResolveIn(int from, const std::string& fromPath, const std::string& path) {
    return ResolvePath(from, fromPath, path, false);
}

Resolution ResolveFolder(const std::string& path) {
    return ResolvePath(AT_FDCWD, "", path, true);
}

std::string WhyOthersMayRenameIn(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::string("its rights cannot be read (") + std::strerror(errno) + ")";
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return "it is another user's";
    if ((info.st_mode & S_ISVTX) != 0)
        return "";
    if ((info.st_mode & S_IWOTH) != 0)
        return "all may write into it";
    if ((info.st_mode & S_IWGRP) != 0)
        return "its group may write into it";
    return "";
}

namespace {

// The working folder's path, as the kernel tells it; empty, with errno set, where it cannot.
std::string WorkingFolder() {
    std::vector<char> path(PATH_MAX);
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE)
            return "";
        path.resize(path.size() * 2);
    }
    return path.data();
}

} // namespace

std::string WhyOthersMayRedirect(int held, const std::string& folderPath) {
    std::string path = folderPath;
    if (path.empty() || path[0] != '/') {
        const std::string here = WorkingFolder();
        if (here.empty() || here[0] != '/')
            return std::string("the working folder's path cannot be told (") +
                   (here.empty() ? std::strerror(errno) : "it is out of reach") + ")";
        path = here + "/" + path;
    }
    // Walked from the root as the kernel walks the path: each folder is checked before a name
    // is looked up in it, the last one too (names are made in it).
    Descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked = "/";
    for (const std::string& part : PathParts(path)) {
        if (!at)
            break;
        const std::string why = WhyOthersMayRenameIn(at.get());
        if (!why.empty())
            return "another user may rename names in " + walked + " (" + why + ")";
        // Folders only, and no link: the path is one without links.
        at.reset(::openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        walked = part == "." ? walked : InFolder(walked, part);
    }
    if (!at)
        return walked + " cannot be reached by its path (" + std::strerror(errno) + ")";
    const std::string why = WhyOthersMayRenameIn(at.get());
    if (!why.empty())
        return "another user may rename names in " + walked + " (" + why + ")";
    struct stat reached {};
    struct stat wanted {};
    if (::fstat(at.get(), &reached) != 0 || ::fstat(held, &wanted) != 0 ||
        reached.st_dev != wanted.st_dev || reached.st_ino != wanted.st_ino)
        return walked + " no longer leads to the folder";
    return "";
}

bool StickyFolderKeeps(int folder, const struct stat& file, StickyRule rule) {
    if (rule == StickyRule::Opening && !S_ISLNK(file.st_mode) && !S_ISREG(file.st_mode) &&
        !S_ISFIFO(file.st_mode))
        return false;
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return true;
    const mode_t shared = rule == StickyRule::Opening ? S_ISVTX | S_IWOTH : S_ISVTX;
    if ((info.st_mode & shared) != shared)
        return false;
    const uid_t user = ::geteuid();
    if (rule == StickyRule::Renaming && user == 0)
        return false;
    return file.st_uid != user && file.st_uid != info.st_uid;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace platform
