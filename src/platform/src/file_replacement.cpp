#include "platform/file_replacement.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `path` to the file they lead to, which need not exist yet. A
// relative link is read from the folder of the link.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0)
            return current;
        target[length] = '\0';
        if (target[0] == '/')
            current = target;
        else
            current = FolderOf(current) + "/" + target;
    }
    return current;
}

// Makes a new file of mode 0666 less the umask beside `target`, under a name no file has.
int MakeTemporary(const std::string& target, std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        name = stem + std::string(suffix, 6) + ".saving";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FileReplacement::FileReplacement(const std::string& target) : resolved_(FollowLinks(target)) {
    struct stat existing {};
    if (::stat(resolved_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) {
            Fail(EISDIR);
            return;
        }
        // A device or a pipe keeps nothing that a failure could damage, and renaming a file
        // over it would take it away: it is written in place.
        const int fd = ::open(resolved_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail(errno);
            return;
        }
        stream_ = ::fdopen(fd, "wb");
        if (!stream_) {
            Fail(errno);
            ::close(fd);
            return;
        }
        direct_ = true;
        temporary_ = resolved_;
        return;
    }
    const int fd = MakeTemporary(resolved_, temporary_);
    if (fd < 0) {
        const int reason = errno;
        temporary_.clear();
        Fail(reason);
        return;
    }
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        const int reason = errno;
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        Fail(reason);
    }
}

FileReplacement::~FileReplacement() {
    Discard();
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
    struct stat old {};
    if (::stat(resolved_.c_str(), &old) == 0) {
        // Keep the old file's permissions, and its owner and group where we may.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not ours to give away: the new file keeps our ownership.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            Fail(errno);
            ::close(fd);
            Discard();
            return false;
        }
    }
    ::close(fd);
    if (::rename(temporary_.c_str(), resolved_.c_str()) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    temporary_.clear();
    // Make the rename itself durable; a folder that cannot be synced does not undo it.
    const int folder = ::open(FolderOf(resolved_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void FileReplacement::Discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty() && !direct_)
        ::unlink(temporary_.c_str());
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
