#include "platform/file_replacement.h"

#include "direct_stream.h"
#include "file_rights.h"
#include "in_place_copy.h"
#include "owned_names.h"
#include "path_resolution.h"
#include "platform/signal_cleanup.h"
#include "temporary_folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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

// The attributes of the file `name` in `folder` (of the folder itself where `name` is empty) that
// statx tells, among `wanted`; 0 where it cannot tell them.
uint64_t AttributesOf(int folder, const std::string& name, uint64_t wanted) {
    struct statx info {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name.c_str(), flags, STATX_TYPE, &info) != 0)
        return 0;
    return info.stx_attributes & info.stx_attributes_mask & wanted;
}

// Closes the descriptor and answers -1, with errno as it was before the close.
int CloseFailing(int fd) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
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
    if (found.descriptor >= 0) {
        OpenDescriptor(found.descriptor);
        return;
    }
    throughLink_ = found.throughLink;
    const struct stat& existing = found.file;
    if (found.exists && S_ISDIR(existing.st_mode)) {
        Fail(EISDIR);
        return;
    }
    if (found.exists && StickyFolderKeeps(folder_, existing, StickyRule::Opening)) {
        // Another's file or FIFO in a shared folder, as may be put where a save will land, is not
        // written into: its owner would read what the user saved.
        Fail(EACCES);
        return;
    }
    if (found.exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe keeps nothing that a failure could damage, and renaming a file
        // over it would take it away: it is written in place.
        OpenDirect(existing);
        return;
    }
    if (found.exists) {
        const uint64_t attributes = AttributesOf(
            folder_, name_, STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND | STATX_ATTR_MOUNT_ROOT);
        // Asked as the effective user, as an open would be: root may still write. An immutable or
        // append-only file refuses every writer, root too.
        if ((::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) ||
            (attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) {
            error_ = kReadOnly;
            return;
        }
        // A name of /proc that leads to the file itself is no name to rename over, nor is a file
        // that is a mount point. In a sticky folder only the owner of the file or of the folder
        // may rename over it.
        if (existing.st_nlink > 1 || throughLink_ ||
            StickyFolderKeeps(folder_, existing, StickyRule::Renaming) ||
            (attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
            OpenInPlace(&existing);
            return;
        }
    }
    // A folder that only takes new names keeps every temporary name made in it: the old file is
    // written in place, a new one made only once its content is whole.
    if (AttributesOf(folder_, "", STATX_ATTR_APPEND) != 0) {
        OpenInPlace(found.exists ? &existing : nullptr);
        return;
    }
    if (!MakeTemporary(folder_, found.folderPath)) {
        const int reason = errno;
        temporary_.clear();
        if (found.exists && (reason == EACCES || reason == EPERM)) {
            // The folder takes no new file, but the file itself may be written.
            OpenInPlace(&existing);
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
    OpenStream();
}

int FileReplacement::OpenChecked(const struct stat& checked) {
    if (StickyFolderKeeps(folder_, checked, StickyRule::Opening)) {
        errno = EACCES; // another's, in a shared folder: not even opened
        return -1;
    }
    // The last name is not followed (but a link of /proc to the file itself): the file opened is
    // the one that was checked, or none. All but a device is opened without waiting, so that a
    // pipe without a reader (or one put in the name meanwhile) fails (ENXIO) rather than waits
    // for one; its writes then wait as usual.
    const bool device = S_ISCHR(checked.st_mode) || S_ISBLK(checked.st_mode);
    const int fd = ::openat(folder_, name_.c_str(),
                            O_WRONLY | (throughLink_ ? 0 : O_NOFOLLOW) | O_CLOEXEC |
                                (device ? 0 : O_NONBLOCK));
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        return CloseFailing(fd);
    if (opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
        // Another file took the name meanwhile.
        errno = EAGAIN;
        return CloseFailing(fd);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (!device && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        return CloseFailing(fd);
    return fd;
}

int FileReplacement::OpenOld(struct stat& old) {
    // Not followed, and without waiting: what is no regular file (a link or a pipe put in the
    // name meanwhile) is no old file to take rights from, and the new file replaces it as a new
    // one.
    if (::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (StickyFolderKeeps(folder_, old, StickyRule::Opening)) {
        // Another's file or FIFO, put in the name in a shared folder since the check: neither
        // its rights nor its bytes are the new content's (nor is it opened to write: OpenChecked).
        errno = EACCES;
        return -1;
    }
    const int fd = S_ISREG(old.st_mode) ? ::openat(folder_, name_.c_str(),
                                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                        : -1;
    if (fd >= 0 && ::fstat(fd, &old) == 0 && S_ISREG(old.st_mode))
        return fd;
    const int reason = fd >= 0 || !S_ISREG(old.st_mode) || errno == ELOOP ? ENOENT : errno;
    if (fd >= 0)
        ::close(fd);
    errno = reason;
    return -1;
}

void FileReplacement::OpenDirect(const struct stat& checked) {
    const int fd = OpenChecked(checked);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    WriteDirectlyTo(fd);
}

void FileReplacement::OpenDescriptor(int descriptor) {
    // A copy writes where the descriptor writes: at its offset, or at the end of a file opened to
    // append, after what the program printed there so far.
    if (descriptor == STDOUT_FILENO)
        std::fflush(stdout);
    else if (descriptor == STDERR_FILENO)
        std::fflush(stderr);
    const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    struct stat info {};
    const int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
    int reason = 0;
    if (flags < 0 || ::fstat(fd, &info) != 0)
        reason = errno;
    else if (S_ISDIR(info.st_mode))
        reason = EISDIR;
    else if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH) != 0)
        reason = EBADF;
    if (reason != 0) {
        if (fd >= 0)
            ::close(fd);
        Fail(reason);
        return;
    }
    WriteDirectlyTo(fd);
}

void FileReplacement::WriteDirectlyTo(int fd) {
    // A stream that keeps a broken pipe from ending the process.
    stream_ = OpenDirectStream(fd);
    if (!stream_) {
        Fail(errno);
        ::close(fd);
        return;
    }
    direct_ = true;
    temporary_ = resolved_;
}

void FileReplacement::OpenInPlace(const struct stat* checked) {
    // Opened now, neither truncated nor made anew, so that a file that cannot be written is
    // refused before anything is gathered; the file, its links, owner and mode stay. A new file
    // is made at the commit.
    if (checked) {
        target_ = OpenChecked(*checked);
        if (target_ < 0) {
            Fail(errno);
            return;
        }
    } else {
        makeAtCommit_ = true;
    }
    // Readable by this user alone: it holds the user's file in a folder all may see.
    const std::string folderPath = TemporaryFolder();
    const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool made = folder >= 0 && MakeTemporary(folder, folderPath);
    const int reason = errno;
    if (folder >= 0)
        ::close(folder);
    if (!made) {
        temporary_.clear();
        if (target_ >= 0)
            ::close(target_);
        target_ = -1;
        Fail(reason);
        return;
    }
    inPlace_ = true;
    OpenStream();
}

void FileReplacement::OpenStream() {
    // Through a copy of the descriptor, which the stream closes: the replacement keeps its own.
    const int fd = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
    stream_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!stream_) {
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        Discard();
        Fail(reason);
    }
}

bool FileReplacement::MakeTemporary(int folder, const std::string& folderPath) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr size_t kAdded = sizeof "..123456.saving" - 1;
    const std::string stem = "." + FittingName(folder, name_, kAdded) + ".";
    const int kept = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (kept < 0)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        const std::string name = stem + std::string(suffix, 6) + ".saving";
        const SignalsHeld held;
        const int fd = ::openat(kept, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        struct stat made {};
        if (fd >= 0 && ::fstat(fd, &made) == 0) {
            file_ = fd;
            temporaryFolder_ = kept;
            temporaryName_ = name;
            maker_ = ::getpid();
            temporary_ = InFolder(folderPath, name);
            RemoveFileAtExit(kept, name, made);
            return true;
        }
        if (fd >= 0) {
            const int reason = errno;
            ::unlinkat(kept, name.c_str(), 0);
            ::close(fd);
            errno = reason;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    const int reason = errno;
    ::close(kept);
    errno = reason;
    return false;
}

bool FileReplacement::HoldsOwnFile(int folder, const std::string& name) const {
    struct stat made {};
    struct stat named {};
    return ::fstat(file_, &made) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == made.st_dev && named.st_ino == made.st_ino;
}

bool FileReplacement::TemporaryNameHoldsOwnFile() {
    // A writer by name may have written into the file under its name, but another file put
    // there (by a user who may rename names in its folder) is none of the save's.
    if (HoldsOwnFile(temporaryFolder_, temporaryName_))
        return true;
    if (error_.empty())
        error_ = "Another file took the name of the save's temporary file " + temporary_;
    return false;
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

bool FileReplacement::TakeFinishedFile(const std::string& path) {
    if (!stream_)
        return false;
    const int finished = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (finished < 0 || ::fstat(finished, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || info.st_nlink != 1) {
        Fail(finished < 0 ? errno : EINVAL);
        if (finished >= 0)
            ::close(finished);
        return false;
    }
    if (!direct_ && !inPlace_ && std::ftell(stream_) == 0) {
        // The finished file takes the temporary name, and from here it is the file this save
        // made: what stands under the name must be it at the commit. Nothing more is written.
        // Out of the caller's folder it is this user's alone until the commit gives it rights.
        if (::fchmod(finished, S_IRUSR | S_IWUSR) != 0) {
            Fail(errno);
            ::close(finished);
            return false;
        }
        // Renamed and handed to the cleanup in one step.
        const SignalsHeld held;
        if (::renameat(AT_FDCWD, path.c_str(), temporaryFolder_, temporaryName_.c_str()) == 0) {
            std::fclose(stream_);
            stream_ = nullptr;
            ::close(file_);
            file_ = finished;
            ForgetFile(temporaryFolder_, temporaryName_);
            RemoveFileAtExit(temporaryFolder_, temporaryName_, info);
            return true;
        }
        if (errno != EXDEV) {
            Fail(errno);
            ::close(finished);
            return false;
        }
    }
    // Written as any content is, where the commit copies it into the file or the finished file
    // lies on another file system.
    char block[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(finished, block, sizeof block, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(errno);
        if (got <= 0 || !Write(block, static_cast<size_t>(got))) {
            ::close(finished);
            return got == 0;
        }
        at += got;
    }
}

bool FileReplacement::Commit() {
    if (temporary_.empty() || !error_.empty()) {
        if (error_.empty())
            Fail(EBADF);
        Discard();
        return false;
    }
    const bool closed = CloseStream();
    if (direct_) {
        temporary_.clear();
        return closed;
    }
    if (!closed || !TemporaryNameHoldsOwnFile()) {
        Discard();
        return false;
    }
    if (inPlace_) {
        struct stat made {};
        if (makeAtCommit_ && !MakeTarget(made)) {
            Discard();
            return false;
        }
        const bool copied = FinishInPlace();
        if (!copied && makeAtCommit_)
            RemoveMadeTarget(made);
        return copied;
    }
    // The file synced and given rights is the one this save made, through its own descriptor:
    // never what stands under its name.
    if (::fsync(file_) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    // Only now does the new content get the rights that let others at it: the old file's, read
    // from the file itself (its attributes are read from a descriptor open for reading), or a
    // new file's. Set-ID bits and capabilities wait until the file is in the place.
    struct stat old {};
    const int oldFile = OpenOld(old);
    const int oldError = errno;
    RightsGiven rights = RightsGiven::Failed;
    HeldBackRights later;
    if (oldFile >= 0)
        rights = GiveOldFileRights(file_, oldFile, later);
    else if (oldError == ENOENT)
        rights = GiveNewFileRights(file_, folder_);
    else if (oldError == EACCES || oldError == EPERM)
        rights = RightsGiven::OnlyInPlace; // a file this user may write but not read
    else
        errno = oldError;
    const int rightsError = errno;
    const bool hadOld = oldFile >= 0;
    if (oldFile >= 0)
        ::close(oldFile);
    if (rights == RightsGiven::OnlyInPlace)
        return WriteOldInPlace(old);
    if (rights == RightsGiven::Failed) {
        Fail(rightsError);
        Discard();
        return false;
    }
    int renameError = 0;
    {
        // Renamed and no longer the cleanup's in one step: a signal never removes what took the
        // target's place.
        const SignalsHeld held;
        if (::renameat(temporaryFolder_, temporaryName_.c_str(), folder_, name_.c_str()) == 0) {
            ForgetFile(temporaryFolder_, temporaryName_);
            CloseTemporaryFolder();
        } else {
            renameError = errno;
        }
    }
    // A file that is a mount point, found only now, is written in place.
    if (renameError == EBUSY && hadOld)
        return WriteOldInPlace(old);
    // Where another file took the temporary name, the rename may be refused for it (a user may
    // not rename another's file out of a sticky folder): that is what is told.
    if (renameError != 0) {
        if (TemporaryNameHoldsOwnFile())
            Fail(renameError);
        Discard();
        return false;
    }
    // The rename went by name: another file put under the temporary name since the check went
    // in its stead. Such a file is the other user's, with that user's rights; the save failed.
    if (!HoldsOwnFile(folder_, name_)) {
        error_ = "Another file took the name of the save's temporary file and was renamed into "
                 "the place of " +
                 resolved_;
        CloseFile();
        return false;
    }
    const bool given = GiveHeldBackRights(file_, later);
    const int givenError = errno;
    CloseFile();
    if (!given) {
        Fail(givenError);
        error_ += "; the file holds the new content, but not the old file's set-ID bits or "
                  "capabilities";
        SyncFolder();
        return false;
    }
    return SyncFolder();
}

bool FileReplacement::WriteOldInPlace(const struct stat& old) {
    // The old file's own bytes are overwritten, with the room made first, so that it keeps its
    // rights and its place.
    target_ = OpenChecked(old);
    if (target_ < 0) {
        Fail(errno);
        Discard();
        return false;
    }
    return FinishInPlace();
}

bool FileReplacement::SyncFolder() {
    // Makes the rename durable. A folder that cannot be synced (one this user may pass but not
    // read, a file system that syncs no folders) does not undo it; a disk that fails to is told:
    // the save stands, but may not outlast a crash.
    const int folder = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return true;
    const int synced = ::fsync(folder);
    const int reason = errno;
    ::close(folder);
    if (synced == 0 || reason == EINVAL || reason == EROFS || reason == ENOTSUP || reason == ENOSYS)
        return true;
    Fail(reason);
    error_ += "; the file holds the new content, but its new name may not be on disk";
    return false;
}

bool FileReplacement::MakeTarget(struct stat& made) {
    // Made as any new file in the folder is (0666 less the umask, or the folder's default ACL,
    // given by the kernel), and empty until the content is copied in.
    target_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0666);
    if (target_ < 0 || ::fstat(target_, &made) != 0) {
        Fail(errno);
        return false;
    }
    return true;
}

void FileReplacement::RemoveMadeTarget(const struct stat& made) {
    // Only the file this save made, and only while nothing else was written into it.
    struct stat now {};
    if (::fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != made.st_dev || now.st_ino != made.st_ino || now.st_size != 0)
        return;
    if (::unlinkat(folder_, name_.c_str(), 0) != 0)
        error_ += "; an empty file of the name is left (the folder keeps every name made in it)";
}

bool FileReplacement::CloseStream() {
    if (!stream_)
        return true;
    errno = 0;
    const bool flushed = std::fflush(stream_) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(stream_) == 0;
    const int closeError = errno;
    stream_ = nullptr;
    if (flushed && closed)
        return true;
    Fail(!flushed ? flushError : closeError);
    return false;
}

bool FileReplacement::FinishInPlace() {
    const bool copied = CopyInPlace();
    Discard();
    return copied;
}

bool FileReplacement::CopyInPlace() {
    // The content is what the save's own file holds now, written through the stream or by name.
    const int target = target_;
    target_ = -1;
    std::string left;
    // The kernel takes the file's capabilities away as it is written into: where this process may
    // set them, they are set back, also after a refused save, whose room taken wrote too.
    const std::vector<char> capability = CapabilityOf(target);
    int failure = CopyIntoPlace(file_, target, left);
    if (!capability.empty() && CapabilityOf(target).empty() && MaySetCapabilities() &&
        !SetCapability(target, capability)) {
        const int reason = errno;
        if (failure == 0)
            failure = reason;
        left += std::string(left.empty() ? "" : "; ") + "its capabilities could not be set back (" +
                std::strerror(reason) + ")";
    }
    if (::close(target) != 0 && failure == 0)
        failure = errno;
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
    if (!temporaryName_.empty() && !direct_) {
        // Removed and forgotten in one step: a signal finds it either still there or gone. It is
        // removed from the folder it was made in, also where that folder was renamed meanwhile,
        // and not in a process forked from this one. Another file put under its name is not the
        // save's to remove.
        const SignalsHeld held;
        ForgetFile(temporaryFolder_, temporaryName_);
        if (::getpid() == maker_ && HoldsOwnFile(temporaryFolder_, temporaryName_) &&
            ::unlinkat(temporaryFolder_, temporaryName_.c_str(), 0) != 0)
            TellTemporaryLeft(errno);
    }
    CloseTemporaryFolder();
    CloseFile();
}

void FileReplacement::TellTemporaryLeft(int reason) {
    // The user finds the name in the folder and may remove it: it is told with what it failed.
    const std::string left =
        "temporary file " + temporary_ + " could not be removed (" + std::strerror(reason) + ")";
    error_ = error_.empty() ? "The " + left : error_ + "; the " + left;
}

void FileReplacement::CloseFile() {
    if (file_ >= 0)
        ::close(file_);
    file_ = -1;
}

void FileReplacement::CloseTemporaryFolder() {
    if (temporaryFolder_ >= 0)
        ::close(temporaryFolder_);
    temporaryFolder_ = -1;
    temporaryName_.clear();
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
