#include "platform/file_replacement.h"

#include "file_rights.h"
#include "file_room.h"
#include "owned_names.h"
#include "path_resolution.h"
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
#include <linux/falloc.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The name the cleanup at exit and on signals removes the temporary file `name` by, whatever the
// working folder is by then: its whole path, or, where that is longer than the system takes, its
// name in the folder's open descriptor as the kernel lists it.
std::string CleanupName(int folder, const std::string& folderPath, const std::string& name) {
    std::string whole = InFolder(folderPath, name);
    if (whole[0] != '/') {
        char current[PATH_MAX];
        whole = ::getcwd(current, sizeof current) ? std::string(current) + "/" + whole : "";
    }
    if (!whole.empty() && whole.size() < PATH_MAX)
        return whole;
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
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

// Writes all the bytes at the offset, through short writes and interruptions. Returns how many
// went; fewer than `size`, with errno set, when the rest failed.
size_t WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written =
            ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return done;
        }
        if (written == 0) {
            errno = EIO;
            return done;
        }
        done += static_cast<size_t>(written);
    }
    return done;
}

// Copies the bytes from `from` up to `to` of one file into the same place of another. Returns
// where the copy got to: `to`, or, with errno set, the first byte that did not go.
off_t CopyRange(int source, int target, off_t from, off_t to) {
    char block[65536];
    while (from < to) {
        const size_t want = static_cast<size_t>(std::min<off_t>(to - from, sizeof block));
        const ssize_t got = ::pread(source, block, want, from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return from;
        }
        const size_t written = WriteAllAt(target, block, static_cast<size_t>(got), from);
        from += static_cast<off_t>(written);
        if (written != static_cast<size_t>(got))
            return from;
    }
    return from;
}

// The length of the open file, or -1.
off_t LengthOf(int fd) {
    struct stat file {};
    return ::fstat(fd, &file) == 0 ? file.st_size : -1;
}

// What making room for a save in place did: why it refused (0 where it did not), and what it
// took, for giving it back.
struct RoomMade {
    int failure = 0;
    // The length its writes beyond the old end made the file, and the end of the room it asked
    // to reserve (0 where it reserved none).
    off_t madeLength = 0;
    off_t reservedTo = 0;
};

// Makes room for the `newSize` bytes of `source` in `target`, which held `before` (`old` its
// status), before its first old byte is overwritten, so that a full disk refuses while the old
// file is whole.
RoomMade MakeRoom(int source, int target, const struct stat& old, const HeldBlocks& before,
                  const struct statfs& system, off_t newSize) {
    const off_t oldSize = old.st_size;
    const off_t overwritten = std::min(newSize, oldSize);
    RoomMade made;
    made.madeLength = oldSize;
    // A file system that reserves room is refused before it takes any: a reservation refused
    // part way may keep records (ext4's tree of extents) that giving back cannot free. One that
    // cannot reserve finds its room by writing, below.
    bool reserves = true;
    if (!HasRoom(target, system, RoomToWrite(old, before, system, newSize, overwritten))) {
        reserves = ReservesRoom(target, before, BlockSize(system));
        if (reserves) {
            made.failure = ENOSPC;
            return made;
        }
    }
    if (reserves && newSize > 0) {
        if (::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, newSize) == 0) {
            made.reservedTo = newSize;
        } else if (errno == EOPNOTSUPP || errno == ENOSYS) {
            reserves = false;
        } else {
            made.failure = errno;
            made.reservedTo = newSize;
            return made;
        }
    }
    // What lies beyond the old end goes first, and is synced: it takes the new blocks that a file
    // system which cannot reserve finds only by writing. The old bytes are still whole, and the
    // file is cut back to them if that fails.
    if (newSize > oldSize) {
        made.madeLength = CopyRange(source, target, oldSize, newSize);
        if (made.madeLength != newSize || ::fsync(target) != 0) {
            made.failure = errno;
            return made;
        }
    }
    // Overwriting the old bytes takes no room on a file system that writes in place, unless the
    // old file has holes that no reservation filled; on one that copies on write it takes as
    // much room again.
    if (!HasRoom(target, system,
                 RoomToWrite(old, before, system, reserves ? 0 : overwritten, overwritten)))
        made.failure = ENOSPC;
    return made;
}

// Overwrites the old bytes of `target` with the start of `source`'s `newSize` bytes (the rest
// went beyond the old end before), cuts the file to the new length and syncs it. Only a failing
// disk stops it: 0, or the error with what the file was left with in `left`.
int OverwriteOldBytes(int source, int target, off_t oldSize, off_t newSize, std::string& left) {
    const off_t overwritten = std::min(newSize, oldSize);
    const off_t reached = CopyRange(source, target, 0, overwritten);
    int failure = 0;
    if (reached != overwritten) {
        failure = errno;
        left = LeftPartlyOverwritten(LengthOf(target), reached, oldSize, newSize > oldSize);
    } else if (newSize < oldSize && ::ftruncate(target, newSize) != 0) {
        failure = errno;
        left = LeftUncut(LengthOf(target), newSize, std::strerror(failure));
    } else if (::fsync(target) != 0) {
        failure = errno;
        left = LeftUnsynced();
    }
    return failure;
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
        // Asked as the effective user, as an open would be: root may still write.
        if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
            error_ = kReadOnly;
            return;
        }
        // A name of /proc that leads to the file itself is no name to rename over. In a sticky
        // folder only the owner of the file or of the folder may rename over it.
        if (existing.st_nlink > 1 || throughLink_ ||
            StickyFolderKeeps(folder_, existing, StickyRule::Renaming)) {
            OpenInPlace(existing);
            return;
        }
    }
    const int fd = MakeTemporary(folder_, found.folderPath);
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
    const int fd = folder < 0 ? -1 : MakeTemporary(folder, folderPath);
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

int FileReplacement::MakeTemporary(int folder, const std::string& folderPath) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr size_t kAdded = sizeof "..123456.saving" - 1;
    const std::string stem = "." + FittingName(folder, name_, kAdded) + ".";
    const int kept = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (kept < 0)
        return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        const std::string name = stem + std::string(suffix, 6) + ".saving";
        const SignalsHeld held;
        const int fd = ::openat(kept, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temporaryFolder_ = kept;
            temporaryName_ = name;
            temporary_ = InFolder(folderPath, name);
            registered_ = CleanupName(kept, folderPath, name);
            RemoveAtExit(::unlink, registered_);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    const int reason = errno;
    ::close(kept);
    errno = reason;
    return -1;
}

int FileReplacement::OpenTemporary() const {
    return ::openat(temporaryFolder_, temporaryName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
    const bool closed = CloseStream();
    if (direct_) {
        temporary_.clear();
        return closed;
    }
    if (!closed) {
        Discard();
        return false;
    }
    if (inPlace_)
        return FinishInPlace();
    // The writer may have written by name rather than through the stream: sync the file as it
    // now stands under the temporary name.
    const int fd = OpenTemporary();
    if (fd < 0 || ::fsync(fd) != 0) {
        Fail(errno);
        if (fd >= 0)
            ::close(fd);
        Discard();
        return false;
    }
    // Only now does the new content get the rights that let others at it: the old file's, read
    // from the file itself (its attributes are read from a descriptor open for reading), or a
    // new file's.
    struct stat old {};
    const int oldFile = OpenOld(old);
    const int oldError = errno;
    RightsGiven rights = RightsGiven::Failed;
    if (oldFile >= 0)
        rights = GiveOldFileRights(fd, oldFile);
    else if (oldError == ENOENT)
        rights = GiveNewFileRights(fd, folder_);
    else if (oldError == EACCES || oldError == EPERM)
        rights = RightsGiven::OnlyInPlace; // a file this user may write but not read
    else
        errno = oldError;
    const int rightsError = errno;
    if (oldFile >= 0)
        ::close(oldFile);
    ::close(fd);
    if (rights == RightsGiven::OnlyInPlace) {
        // The old file's own bytes are overwritten instead, with the room made first, so that
        // it keeps its rights.
        target_ = OpenChecked(old);
        if (target_ < 0) {
            Fail(errno);
            Discard();
            return false;
        }
        return FinishInPlace();
    }
    if (rights == RightsGiven::Failed) {
        Fail(rightsError);
        Discard();
        return false;
    }
    {
        // Renamed and no longer the cleanup's in one step: a signal never removes what took the
        // target's place.
        const SignalsHeld held;
        if (::renameat(temporaryFolder_, temporaryName_.c_str(), folder_, name_.c_str()) != 0) {
            Fail(errno);
            Discard();
            return false;
        }
        ForgetName(::unlink, registered_);
        CloseTemporaryFolder();
    }
    // Make the rename itself durable; a folder that cannot be synced does not undo it.
    const int folder = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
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
    // The writer may have written by name: the content is what the file holds now.
    const int source = OpenTemporary();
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
    int failure = 0;
    std::string left;
    {
        // From here no signal cuts the save: one that comes waits until the copy is done, or the
        // file is as it was.
        const SignalsHeld held;
        // What the old file holds is read before anything is taken, so that a refusal gives back
        // only what the save took: the file keeps its old bytes, length and room.
        const HeldBlocks before = BlocksHeld(target);
        const RoomMade room = MakeRoom(source, target, old, before, system, staged.st_size);
        failure = room.failure;
        if (failure != 0 && (room.reservedTo > 0 || room.madeLength > old.st_size))
            left = GiveBack(target,
                            {old, before, room.madeLength, room.reservedTo, BlockSize(system)});
        else if (failure == 0)
            failure = OverwriteOldBytes(source, target, old.st_size, staged.st_size, left);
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
    CloseTemporaryFolder();
}

void FileReplacement::CloseTemporaryFolder() {
    if (temporaryFolder_ >= 0)
        ::close(temporaryFolder_);
    temporaryFolder_ = -1;
    temporaryName_.clear();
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
