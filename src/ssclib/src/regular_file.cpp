#include "ssclib/regular_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ssNotRegularFileText(mode_t mode, const char* noun) {
    const char* kind = nullptr;
    if (S_ISFIFO(mode))
        kind = "a FIFO";
    else if (S_ISDIR(mode))
        kind = "a directory";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = "a device";
    else if (S_ISSOCK(mode))
        kind = "a socket";
    if (kind == nullptr)
        return "is not a regular file";
    std::string text = std::string("is ") + kind;
    if (noun != nullptr)
        text += std::string(", not ") + noun;
    return text;
}

namespace {

// The user's name as the system's user database gives it, else the number.
std::string UserName(uid_t user) {
    std::vector<char> buffer(4096);
    struct passwd entry = {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return "user " + std::to_string(user);
}

} // namespace

std::string ssLinkLoopText(const char* noun) {
    std::string text = "is a loop of symbolic links";
    if (noun != nullptr)
        text += std::string(", not ") + noun;
    return text;
}

std::string ssRegularFileOpening::Kind(const char* noun) const {
    if (Opened())
        return {};
    std::string text;
    if (link)
        text = "is a symbolic link";
    else if (error == ELOOP)
        return ssLinkLoopText(noun);
    else if (error != 0)
        return {};
    else if (othersFile)
        text = "is another user's file (" + UserName(owner) + ")";
    else if (names > 1)
        text = "is a file of " + std::to_string(names) + " names";
    else
        return ssNotRegularFileText(mode, noun);
    if (noun != nullptr)
        text += std::string(", not ") + noun;
    return text;
}

std::string ssRegularFileOpening::Reason() const {
    if (Opened())
        return {};
    const std::string kind = Kind();
    return kind.empty() ? std::string(std::strerror(error)) : "it " + kind;
}

namespace {

// Whether what stands at a name, of the status `status`, is refused: a kind other than a regular
// file, and, where only the user's own files are taken, a link, another user's file or a file of
// several names. Why is set in `opening`.
bool Refused(ssRegularFileOpening& opening, const struct stat& status, bool ownOnly) {
    if (ownOnly && S_ISLNK(status.st_mode)) {
        opening.link = true;
        opening.error = ELOOP;
    } else if (!S_ISREG(status.st_mode)) {
        opening.mode = status.st_mode;
    } else if (ownOnly && status.st_uid != ::geteuid()) {
        opening.othersFile = true;
        opening.owner = status.st_uid;
    } else if (ownOnly && status.st_nlink > 1) {
        opening.names = status.st_nlink;
    } else {
        return false;
    }
    return true;
}

// Opens the name as `flags` asks without waiting on whatever stands there (an open of a FIFO
// that nobody reads or writes would wait for good), then looks at what it opened through the
// descriptor, so that what is looked at is what is read or written; a regular file is then read
// and written as any other, its reads and writes waiting for the disk as usual. With `ownOnly`
// the last name is not followed, what stands there is looked at before it is opened too (so
// that another user's file or FIFO is not even opened), and a file is emptied only once it is
// known to be the user's own.
ssRegularFileOpening OpenWithoutWaiting(int folder, const char* name, int flags, mode_t mode,
                                        bool ownOnly) {
    ssRegularFileOpening opening;
    if (name == nullptr)
        name = "";
    struct stat status = {};
    // A link is refused by the open itself, which does not follow it, also where one took the
    // name since it was looked at.
    if (ownOnly && ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(status.st_mode) && Refused(opening, status, ownOnly))
        return opening;
    const int opened =
        (flags & ~O_TRUNC) | (ownOnly ? O_NOFOLLOW : 0) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int descriptor = ::openat(folder, name, opened, mode);
    if (descriptor < 0) {
        const int reason = errno;
        // What cannot be opened for what it is is told as that: a socket (which no open takes),
        // and, for the user's own files, a link (not followed), a FIFO nobody reads (written to),
        // another user's file the kernel keeps in a shared folder, or what took the name since
        // it was looked at.
        if ((ownOnly || reason == ENXIO) &&
            ::fstatat(folder, name, &status, ownOnly ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
            Refused(opening, status, ownOnly)) {
            errno = reason;
            return opening;
        }
        opening = ssRegularFileOpening();
        opening.error = reason;
        errno = reason;
        return opening;
    }
    if (::fstat(descriptor, &status) != 0) {
        opening.error = errno;
        ::close(descriptor);
        errno = opening.error;
        return opening;
    }
    if (Refused(opening, status, ownOnly)) {
        ::close(descriptor);
        return opening;
    }
    if ((flags & O_TRUNC) != 0 && ::ftruncate(descriptor, 0) != 0) {
        opening.error = errno;
        ::close(descriptor);
        errno = opening.error;
        return opening;
    }
    const int kept = ::fcntl(descriptor, F_GETFL);
    if (kept >= 0)
        ::fcntl(descriptor, F_SETFL, kept & ~O_NONBLOCK);
    opening.descriptor = descriptor;
    return opening;
}

} // namespace

ssRegularFileOpening ssOpenRegularFile(const char* path) {
    return OpenWithoutWaiting(AT_FDCWD, path, O_RDONLY, 0, false);
}

ssRegularFileOpening ssOpenOwnFile(int folder, const char* name, int flags, mode_t mode) {
    return OpenWithoutWaiting(folder, name, flags, mode, true);
}

std::FILE* ssOpenRegularFileStream(const char* path, ssRegularFileOpening& opening) {
    opening = ssOpenRegularFile(path);
    if (!opening.Opened())
        return nullptr;
    std::FILE* stream = ::fdopen(opening.descriptor, "rb");
    if (stream == nullptr) {
        opening.error = errno;
        ::close(opening.descriptor);
        opening.descriptor = -1;
        errno = opening.error;
    }
    return stream;
}

std::string ssPlaceRefusal(const char* path, const char* noun) {
    if (path == nullptr)
        return {};
    struct stat status = {};
    if (::stat(path, &status) == 0)
        return S_ISREG(status.st_mode) ? std::string() : ssNotRegularFileText(status.st_mode, noun);
    return errno == ELOOP ? ssLinkLoopText(noun) : std::string();
}
