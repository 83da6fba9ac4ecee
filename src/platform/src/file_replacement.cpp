#include "platform/file_replacement.h"

#include "temporary_folder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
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

// The start of `name` that fits into a name of the folder with `extra` more bytes, cut where no
// character of several bytes is split.
std::string FittingName(const std::string& folder, const std::string& name, size_t extra) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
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

// Makes a new file of the mode less the umask in `folder`, under a name made from `target`'s
// that no file has and that the folder accepts however long the target's name is.
int MakeTemporary(const std::string& folder, const std::string& target, mode_t mode,
                  std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr size_t kAdded = sizeof "..123456.saving" - 1;
    const std::string stem = folder + "/." + FittingName(folder, NameOf(target), kAdded) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        name = stem + std::string(suffix, 6) + ".saving";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether the file may not be renamed over by this user: in a folder with the sticky bit (a
// shared folder like /tmp) only the owner of the file or of the folder may.
bool StickyFolderKeepsTheName(const std::string& folder, const struct stat& file) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_ISVTX) == 0)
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

} // namespace

FileReplacement::FileReplacement(const std::string& target) : resolved_(FollowLinks(target)) {
    struct stat existing {};
    const bool exists = ::stat(resolved_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        Fail(EISDIR);
        return;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe keeps nothing that a failure could damage, and renaming a file
        // over it would take it away: it is written in place.
        OpenDirect();
        return;
    }
    if (exists) {
        // Asked as the effective user, as an open would be: root may still write.
        if (::faccessat(AT_FDCWD, resolved_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
            error_ = kReadOnly;
            return;
        }
        if (existing.st_nlink > 1 || StickyFolderKeepsTheName(FolderOf(resolved_), existing)) {
            OpenInPlace();
            return;
        }
    }
    const int fd = MakeTemporary(FolderOf(resolved_), resolved_, 0666, temporary_);
    if (fd < 0) {
        const int reason = errno;
        temporary_.clear();
        if (exists && (reason == EACCES || reason == EPERM)) {
            // The folder takes no new file, but the file itself may be written.
            OpenInPlace();
            return;
        }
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

void FileReplacement::OpenDirect() {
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
}

void FileReplacement::OpenInPlace() {
    // Opened now, neither truncated nor made anew, so that a file that cannot be written is
    // refused before anything is gathered; the file, its links, owner and mode stay.
    target_ = ::open(resolved_.c_str(), O_WRONLY | O_CLOEXEC);
    if (target_ < 0) {
        Fail(errno);
        return;
    }
    // Readable by this user alone: it holds the user's file in a folder all may see.
    const int fd = MakeTemporary(TemporaryFolder(), resolved_, 0600, temporary_);
    if (fd < 0) {
        const int reason = errno;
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

bool FileReplacement::CopyInPlace() {
    // The writer may have written by name: the content is what the file holds now.
    const int source = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat staged {};
    if (source < 0 || ::fstat(source, &staged) != 0) {
        Fail(errno);
        if (source >= 0)
            ::close(source);
        return false;
    }
    const int target = target_;
    target_ = -1;
    const off_t size = staged.st_size;
    // Room for the whole content before the first old byte is overwritten, so that a full disk
    // refuses while the old file is whole. Some file systems cannot reserve: they are written
    // all the same.
    if (size > 0 && ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        Fail(errno);
        ::close(target);
        ::close(source);
        return false;
    }
    char block[65536];
    off_t offset = 0;
    bool written = true;
    while (written && offset < size) {
        const ssize_t got = ::read(source, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            Fail(got < 0 ? errno : EIO);
            written = false;
            break;
        }
        if (!WriteAllAt(target, block, static_cast<size_t>(got), offset)) {
            Fail(errno);
            written = false;
        }
        offset += got;
    }
    if (written && (::ftruncate(target, size) != 0 || ::fsync(target) != 0)) {
        Fail(errno);
        written = false;
    }
    if (::close(target) != 0 && written) {
        Fail(errno);
        written = false;
    }
    ::close(source);
    return written;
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
