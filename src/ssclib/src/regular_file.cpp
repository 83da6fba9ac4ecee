#include "ssclib/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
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

std::string ssLinkLoopText(const char* noun) {
    std::string text = "is a loop of symbolic links";
    if (noun != nullptr)
        text += std::string(", not ") + noun;
    return text;
}

std::string ssRegularFileOpening::Kind(const char* noun) const {
    if (Opened())
        return {};
    if (error == ELOOP)
        return ssLinkLoopText(noun);
    return error != 0 ? std::string() : ssNotRegularFileText(mode, noun);
}

std::string ssRegularFileOpening::Reason() const {
    if (Opened())
        return {};
    const std::string kind = Kind();
    return kind.empty() ? std::string(std::strerror(error)) : "it " + kind;
}

ssRegularFileOpening ssOpenRegularFile(const char* path) {
    ssRegularFileOpening opening;
    if (path == nullptr)
        path = "";
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status = {};
    if (descriptor < 0) {
        const int reason = errno;
        // A socket cannot be opened at all: it is told as what it is.
        if (reason == ENXIO && ::stat(path, &status) == 0 && !S_ISREG(status.st_mode))
            opening.mode = status.st_mode;
        else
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
    if (!S_ISREG(status.st_mode)) {
        opening.mode = status.st_mode;
        ::close(descriptor);
        return opening;
    }
    // A regular file is read as any other: its reads wait for the disk as usual.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    opening.descriptor = descriptor;
    return opening;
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
