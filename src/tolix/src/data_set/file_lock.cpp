// Lock files of data sets and schemes, and the writer's lock on a header.
#include "tolix/file_lock.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "data_set/native_path.h"
#include "data_set/system_locks.h"
#include "errors/global_error_text.h"
#include "ssclib/small_utilities.h"
#include "tolix/data_set.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"

namespace {

// A lock file this old or older has been left behind and may be removed.
constexpr std::time_t StaleSeconds = 200;
// How long a process waits while another one holds the lock, and the pause between two looks:
// short, so that a reader goes on soon after a writer's change ends.
constexpr std::chrono::seconds WaitTime{1};
constexpr std::chrono::milliseconds WaitPause{10};

std::atomic<unsigned> namesMade{0};

// A name beside `path` that no other process or call makes.
std::string ownName(const std::string& path, const char* purpose) {
    return path + "." + purpose + "." + std::to_string(::getpid()) + "." +
           std::to_string(namesMade.fetch_add(1));
}

bool lockFileAge(const std::string& path, bool& exists, bool& stale) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        exists = false;
        stale = false;
        return errno == ENOENT;
    }
    exists = true;
    stale = std::time(nullptr) >= status.st_mtime + StaleSeconds;
    return true;
}

// Removes a lock file without ever removing a lock that another process has
// just taken in its place: the file is first moved aside under a name of this
// process's own, and only the file meant (`isMeant` of the file moved) is
// deleted.  Any other (another process broke the lock and took it in
// between) is put back.  1 when the lock file meant is gone, 0 when the lock
// is held afresh or was gone already, -1 when the file may not be moved.
template <class IsMeant> int breakLock(const std::string& path, IsMeant isMeant) {
    const std::string aside = ownName(path, "stale");
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return errno == EACCES || errno == EPERM ? -1 : 0;
    if (isMeant(aside)) {
        ::unlink(aside.c_str());
        return 1;
    }
    // The lock belongs to another process again: it goes back under its name
    // (never over a lock taken since).
    if (::link(aside.c_str(), path.c_str()) != 0 && errno != EEXIST)
        ::rename(aside.c_str(), path.c_str());
    ::unlink(aside.c_str());
    return 0;
}

// Removes a stale lock file (see breakLock): only a file still stale where it
// was moved is deleted.
int breakStaleLock(const std::string& path) {
    return breakLock(path, [](const std::string& aside) {
        bool exists = false, stale = false;
        lockFileAge(aside, exists, stale);
        return stale || !exists;
    });
}

// The last part of a path.
std::string lastPart(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes what was seen (`seen`) at `name` in the folder open as `folder`
// (AT_FDCWD: `name` is a path), something no process of the library made: it
// is moved aside under a name of this process's own and removed there (a
// folder only when empty), so that nothing put under the name since is
// touched; anything else found there goes back.  1 when gone; 0 when another
// file stands at the name now, or none; -1 when this process may not remove it.
int clearAway(int folder, const std::string& name, const struct stat& seen) {
    const std::string aside = ownName(name, "aside");
    if (::renameat(folder, name.c_str(), folder, aside.c_str()) != 0)
        return errno == ENOENT ? 0 : -1;
    struct stat moved;
    const bool meant =
        ::fstatat(folder, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(moved, seen);
    if (meant && ::unlinkat(folder, aside.c_str(), S_ISDIR(moved.st_mode) ? AT_REMOVEDIR : 0) == 0)
        return 1;
    const int error = errno;
    // Back under its name, never over what came there since.
    if (::renameat2(folder, aside.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0 &&
        !S_ISDIR(moved.st_mode) && ::linkat(folder, aside.c_str(), folder, name.c_str(), 0) == 0)
        ::unlinkat(folder, aside.c_str(), 0);
    if (!meant)
        return 0;
    errno = error;
    return -1;
}

// What a look at the lock file found.
enum class LockState { Free, Held, LookAgain, NotRemovable, NotALockFile };

// Looks at the lock file at `path`.  Absent, it is free.  Something there
// that is no regular file (a FIFO, a device, a link, a folder) is no lock file
// of the library's: it is removed, or, where it may not be, `obstacle` says
// what it is and whose; it is never opened.  A lock file's holder keeps the
// operating system's lock on it: a file that this process can lock has no
// holder any more and is removed at once (the lock held on it meanwhile keeps
// any other process from removing it too, or from removing a lock taken
// since).  A held one is removed only once stale; else, when `nameHolder`,
// `holder` names who holds it.
LockState lookAtLockFile(const std::string& path, bool nameHolder, std::string& holder,
                         std::string& obstacle) {
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0)
        return errno == ENOENT ? LockState::Free : LockState::LookAgain;
    if (!S_ISREG(named.st_mode)) {
        const int cleared = clearAway(AT_FDCWD, path, named);
        if (cleared == 1)
            return LockState::Free;
        if (cleared == 0)
            return LockState::LookAgain;
        obstacle = txDescribeFile(lastPart(path), named) + ", not a lock file";
        return LockState::NotALockFile;
    }
    const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    int fd = ::open(path.c_str(), O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == ENOENT)
        return LockState::Free;
    bool exists = false, stale = false;
    if (fd < 0) {
        if (errno != EACCES && errno != EPERM)
            return LockState::LookAgain; // another kind of file took the name meanwhile
        // A lock file that cannot be looked into is judged by its age alone.
        lockFileAge(path, exists, stale);
        if (!exists)
            return LockState::LookAgain;
        holder = "another process";
        if (!stale)
            return LockState::Held;
        const int broken = breakStaleLock(path);
        return broken == 1    ? LockState::Free
               : broken == -1 ? LockState::NotRemovable
                              : LockState::LookAgain;
    }
    const auto done = [&](LockState state) {
        ::close(fd);
        return state;
    };
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameFile(opened, named))
        return done(LockState::LookAgain);
    const int mode = ::fcntl(fd, F_GETFL);
    const bool writable = mode >= 0 && (mode & O_ACCMODE) == O_RDWR;
    if (!txTryLockFile(fd, !writable)) {
        lockFileAge(path, exists, stale);
        if (!exists)
            return done(LockState::LookAgain);
        if (!stale) {
            if (nameHolder)
                holder = txLockHolder(fd);
            return done(LockState::Held);
        }
        const int broken = breakStaleLock(path);
        return done(broken == 1    ? LockState::Free
                    : broken == -1 ? LockState::NotRemovable
                                   : LockState::LookAgain);
    }
    // No process holds it.  It is this very file that is removed: the name may
    // have been released and taken afresh since it was opened.
    if (!txSameFile(fd, path))
        return done(LockState::LookAgain);
    const int broken =
        breakLock(path, [&](const std::string& aside) { return txSameFile(fd, aside); });
    return done(broken == 1    ? LockState::Free
                : broken == -1 ? LockState::NotRemovable
                               : LockState::LookAgain);
}

// Makes the lock file `name` in the folder open as `folder` (AT_FDCWD: `name`
// is a path), already locked, so that no other process ever finds it there
// without its holder's lock: the file is made without a name (or under a name
// of this process's own where the file system cannot), given `mode` (and the
// group `group`, where not -1), locked, and then linked to its name, which
// fails when the name is taken.  The descriptor that holds the lock, or -1
// with errno (EEXIST: another process came first).
int makeLockFile(int folder, const std::string& name, mode_t mode = 0666,
                 gid_t group = static_cast<gid_t>(-1)) {
    const size_t cut = name.find_last_of('/');
    const std::string within = cut == std::string::npos ? "."
                               : cut == 0               ? "/"
                                                        : name.substr(0, cut);
    // The mode a writer's file is given is exact, whatever the umask; a
    // group that cannot be given takes the group's rights away.
    const auto dress = [&](int fd) {
        if (mode == 0666)
            return true;
        mode_t given = mode;
        struct stat made;
        if (group != static_cast<gid_t>(-1) && ::fstat(fd, &made) == 0 && made.st_gid != group &&
            ::fchown(fd, static_cast<uid_t>(-1), group) != 0)
            given &= ~static_cast<mode_t>(S_IRWXG);
        return ::fchmod(fd, given) == 0;
    };
    const int unnamed = ::openat(folder, within.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (unnamed >= 0) {
        if (dress(unnamed) && txTryLockFile(unnamed)) {
            const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
            if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return unnamed;
            if (errno == EEXIST) {
                ::close(unnamed);
                errno = EEXIST;
                return -1;
            }
        }
        ::close(unnamed);
    }
    // A named file of this process's own, locked, then linked to the lock
    // file's name.
    const std::string own = ownName(name, "taking");
    const int fd = ::openat(folder, own.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    if (!dress(fd) || !txTryLockFile(fd)) {
        const int error = errno;
        ::unlinkat(folder, own.c_str(), 0);
        ::close(fd);
        errno = error;
        return -1;
    }
    const int linked = ::linkat(folder, own.c_str(), folder, name.c_str(), 0);
    const int error = errno;
    ::unlinkat(folder, own.c_str(), 0);
    // Over NFS a link that was made may still be reported as failed: the name
    // then leads to this file.
    struct stat open, named;
    if (linked == 0 || (::fstat(fd, &open) == 0 &&
                        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                        sameFile(open, named)))
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

TXFileLock::TXFileLock(TXDataSet* owner, TXScheme* schemeToLock, int mode) : dataSet(owner) {
    if (mode == 2) {
        if (dataSet == nullptr) {
            std::printf("%s:%d Fatal error in TXFileLock().  myDataSet = NULL\n", __FILE__,
                        __LINE__);
            return;
        }
    } else {
        if (schemeToLock == nullptr) {
            std::printf("%s:%d Fatal error in TXFileLock().  myScheme = NULL\n", __FILE__,
                        __LINE__);
            return;
        }
        scheme = schemeToLock;
        // Both kinds of lock count on the data set.
        if (dataSet == nullptr)
            dataSet = scheme->GetDataSet();
        if (dataSet == nullptr) {
            std::printf("%s:%d Fatal error in TXFileLock().  myDataSet = NULL\n", __FILE__,
                        __LINE__);
            return;
        }
    }
    // The lock file lies beside the header file.
    const char* base = IsDataSetLock() ? dataSet->fileName : scheme->GetFileName();
    const int longNames = IsDataSetLock() ? dataSet->fileNameFlags & 1 : scheme->fileNameFlags & 1;
    char lockName[524];
    std::snprintf(lockName, sizeof lockName, longNames != 0 ? "%s.LOCK" : "%6s.LCK", base);
    lockedName = base != nullptr ? base : "";
    lockFileName = txNativePath(std::string(dataSet->directory) + lockName);
    CheckFileLock();
}

TXFileLock::~TXFileLock() {
    if (taken == 1)
        UnlockFile();
}

int TXFileLock::Fail(const char* message, TXErrorCode code) {
    if (IsDataSetLock())
        return dataSet->ErrorHandler(message, TXFileLock_Unlock, code);
    scheme->err.AddErr(message, TXFileLock_Unlock, code, ncerr);
    return -1;
}

int TXFileLock::RefuseLock() {
    if (dataSet == nullptr || lockFileName.empty())
        return -1;
    // Something at the lock file's name that is none is said as what it is, whole.
    const std::string message = !obstacle.empty()
                                    ? obstacle
                                    : "Unable to Lock File: " + lockedName + " is locked by " +
                                          (holder.empty() ? "another process" : holder);
    Fail(message.c_str(), TXFileLocked);
    // The latest error text of the process (at most 80 characters) is the
    // refusal itself: the code's text before it would leave no room for who
    // holds the lock.
    txFormatGlobalError(80, "%s", message.c_str());
    return -1;
}

bool TXFileLock::PassOnRefusal(const TXErr& from, int before, TXErr& to) {
    char message[TXErrMessageBufferSize] = {};
    int code = 0;
    if (from.Is_Err() <= before || from.GetErr(message, nullptr, &code, nullptr, -1) != 1 ||
        code != TXFileLocked)
        return false;
    to.AddErr(message, TXFileLock_Unlock, TXFileLocked, 0);
    txFormatGlobalError(80, "%s", message);
    return true;
}

int TXFileLock::CheckFileLock() {
    if (dataSet == nullptr || lockFileName.empty())
        return -1;
    if (dataSet->IsLockedByThisProcess() > 0)
        return 1;
    holder.clear();
    obstacle.clear();
    // The wait is a second of the clock, however long each look and pause take.
    const auto deadline = std::chrono::steady_clock::now() + WaitTime;
    for (;;) {
        locked = 1;
        const bool last = std::chrono::steady_clock::now() + WaitPause >= deadline;
        // Who holds it is looked for once, as the wait ends.
        switch (lookAtLockFile(lockFileName, last, holder, obstacle)) {
        case LockState::NotALockFile:
            // Nothing to wait for: it stays until its owner removes it.
            return -1;
        case LockState::Free:
            locked = 0;
            holder.clear();
            return 1;
        case LockState::LookAgain:
            if (!last)
                continue; // gone, or a fresh lock: look again at once
            break;
        case LockState::NotRemovable:
            if (last)
                Fail(IsDataSetLock() ? "Cannot Remove FileLock - File Permissions"
                                     : "Cannot Remove FileLock- File Permission",
                     TXCannotUnlock);
            break;
        case LockState::Held:
            break;
        }
        if (last)
            return -1;
        SleepMicroseconds(static_cast<unsigned long>(
            std::chrono::duration_cast<std::chrono::microseconds>(WaitPause).count()));
    }
}

int TXFileLock::LockFile() {
    if (dataSet == nullptr || lockFileName.empty())
        return -1;
    for (int round = 0; round < 3; ++round) {
        CheckFileLock();
        if (dataSet->IsLockedByThisProcess() > 0) {
            dataSet->LockThisProcess();
            taken = 1;
            locked = 1;
            return 1;
        }
        if (locked == 1)
            return RefuseLock();

        // Made only when absent, so two processes never both take it.
        const int fd = makeLockFile(AT_FDCWD, lockFileName);
        if (fd < 0) {
            if (errno == EEXIST)
                continue; // another process came first: wait for it
            return -1;
        }
        dataSet->heldLockFile = fd;
        dataSet->heldLockFileName = lockFileName;
        dataSet->LockThisProcess();
        taken = 1;
        locked = 1;
        if (IsDataSetLock() && dataSet->RefreshFromHeader() != 1) {
            UnlockFile();
            return -1;
        }
        return 1;
    }
    return RefuseLock();
}

int TXFileLock::UnlockFile() {
    if (dataSet == nullptr || lockFileName.empty())
        return -1;
    if (dataSet->IsLockedByThisProcess() > 1) {
        dataSet->UnlockThisProcess();
        locked = 0;
        taken = -1;
        return 1;
    }
    // What was changed under the lock reaches the file before the lock goes; a header whose
    // write failed under it is opened anew instead, so that netCDF's unsure copy of it is
    // neither written nor read.
    if (dataSet->IsLockedByThisProcess() == 1 && dataSet->headerID >= 0 &&
        dataSet->writeFlag == 1) {
        const int savedOptions = ncopts;
        ncopts = 0;
        if (dataSet->RenewHeaderAfterFailedWrite() == 1 && dataSet->headerID >= 0)
            TXFileFlush(dataSet->headerID);
        ncopts = savedOptions;
        dataSet->SnapshotHeader();
    }
    if (dataSet->IsLockedByThisProcess() == 1 && dataSet->heldLockFile >= 0) {
        // The lock file made goes, and only then its lock, so that no other
        // process finds it without its holder; a file another process put
        // under its name meanwhile is not this process's to remove.
        const std::string& held = dataSet->heldLockFileName;
        locked = 1;
        if (txSameFile(dataSet->heldLockFile, held) && ::unlink(held.c_str()) != 0 &&
            (errno == EACCES || errno == EPERM))
            return Fail(IsDataSetLock() ? "Cannot Remove FileLock - File Permissions"
                                        : "Cannot Remove FileLock- File Permission",
                        TXCannotUnlock);
        dataSet->ReleaseLockFile();
    } else if (dataSet->IsLockedByThisProcess() == 0) {
        // Not held here: the lock file found is removed all the same; what is no lock file
        // was removed already where it could be.
        if (!obstacle.empty())
            return RefuseLock();
        bool exists = false, stale = false;
        lockFileAge(lockFileName, exists, stale);
        if (exists) {
            locked = 1;
            if (::unlink(lockFileName.c_str()) != 0 && (errno == EACCES || errno == EPERM))
                return Fail(IsDataSetLock() ? "Cannot Remove FileLock - File Permissions"
                                            : "Cannot Remove FileLock- File Permission",
                            TXCannotUnlock);
        }
    }
    if (dataSet->IsLockedByThisProcess() > 0)
        dataSet->UnlockThisProcess();
    locked = 0;
    taken = -1;
    return 1;
}

TXDataSetLockGuard::TXDataSetLockGuard(TXDataSet* owner) : lock(owner, nullptr, 2) {
    if (owner == nullptr)
        return;
    if (lock.IsLocked() == 1 && owner->IsLockedByThisProcess() == 0) {
        lock.RefuseLock();
        return;
    }
    held = lock.LockFile() == 1;
}

// ---- The writer's lock ------------------------------------------------------

namespace {

constexpr const char* WriterFileEnding = ".WRITER";

// The rights of a writer's file: reading and writing for each class of users
// that may write the header, none for the others.
mode_t writerFileMode(const struct stat& header) {
    return ((header.st_mode & S_IWUSR) != 0 ? S_IRUSR | S_IWUSR : 0) |
           ((header.st_mode & S_IWGRP) != 0 ? S_IRGRP | S_IWGRP : 0) |
           ((header.st_mode & S_IWOTH) != 0 ? S_IROTH | S_IWOTH : 0);
}

// Whether the file seen at the writer's file's name is one a writer of the
// header could have made: a regular file of a user who may write the header,
// open to nobody who may not.
bool mayBeWriterFile(const struct stat& seen, const struct stat& header) {
    if (!S_ISREG(seen.st_mode) || !txUserMayWrite(seen.st_uid, header))
        return false;
    const mode_t rights = seen.st_mode & 07777;
    if ((rights & ~writerFileMode(header)) != 0)
        return false;
    return (rights & S_IRWXG) == 0 || seen.st_gid == header.st_gid;
}

// The folder part of `name` (in the folder open as `folder`), opened to act
// in, and the last part.
int openFolderOf(int folder, const std::string& name, std::string& last) {
    const size_t cut = name.find_last_of('/');
    last = cut == std::string::npos ? name : name.substr(cut + 1);
    const std::string within = cut == std::string::npos ? "."
                               : cut == 0               ? "/"
                                                        : name.substr(0, cut);
    return ::openat(folder, within.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

TXWriterLock::~TXWriterLock() {
    Release();
}

TXWriterLock::TXWriterLock(TXWriterLock&& other) noexcept
    : fd(other.fd), headerLocked(other.headerLocked), writerFile(other.writerFile),
      writerFolder(other.writerFolder), writerName(std::move(other.writerName)),
      created(other.created), holder(std::move(other.holder)), obstacle(std::move(other.obstacle)) {
    other.fd = other.writerFile = other.writerFolder = -1;
    other.headerLocked = false;
}

TXWriterLock& TXWriterLock::operator=(TXWriterLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd = other.fd;
        headerLocked = other.headerLocked;
        writerFile = other.writerFile;
        writerFolder = other.writerFolder;
        writerName = std::move(other.writerName);
        created = other.created;
        holder = std::move(other.holder);
        obstacle = std::move(other.obstacle);
        other.fd = other.writerFile = other.writerFolder = -1;
        other.headerLocked = false;
    }
    return *this;
}

void TXWriterLock::Release() {
    if (writerFile >= 0) {
        // The writer's file goes while it is still locked, so that no other
        // process finds it without its holder; one put in its place is left.
        struct stat held, named;
        if (::fstat(writerFile, &held) == 0 &&
            ::fstatat(writerFolder, writerName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(held, named))
            ::unlinkat(writerFolder, writerName.c_str(), 0);
        ::close(writerFile);
    }
    if (writerFolder >= 0)
        ::close(writerFolder);
    if (fd >= 0)
        ::close(fd);
    fd = writerFile = writerFolder = -1;
    headerLocked = false;
    writerName.clear();
}

bool TXWriterLock::HoldsWriterFileOf(int folder, const std::string& name) const {
    struct stat held, named;
    return writerFile >= 0 && ::fstat(writerFile, &held) == 0 &&
           ::fstatat(folder, (name + WriterFileEnding).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(held, named);
}

int TXWriterLock::Take(int folder, const std::string& name, bool create) {
    holder.clear();
    obstacle.clear();
    created = false;
    struct stat opened, named;
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, 0) == 0 &&
        sameFile(opened, named) && (headerLocked || HoldsWriterFileOf(folder, name)))
        return 1;
    // The name leads to another file, or the writer's file held lies beside
    // another name: the new hold is taken while the old one still keeps other
    // writers out, and then the old one goes.
    TXWriterLock next;
    const int taken = next.TakeAnew(folder, name, create, *this);
    holder = next.holder;
    obstacle = next.obstacle;
    const bool made = next.created;
    if (taken == 1)
        *this = std::move(next);
    else if (taken == -1)
        Release();
    created = made;
    return taken;
}

int TXWriterLock::TakeAnew(int folder, const std::string& name, bool create, TXWriterLock& kept) {
    const auto names = [&](int open) {
        struct stat opened, named;
        return ::fstat(open, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, 0) == 0 &&
               sameFile(opened, named);
    };
    // The name is opened and locked again when it no longer leads to the file
    // locked: a file put in its place meanwhile is the one to hold.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
        int open = ::openat(folder, name.c_str(), O_RDWR | flags);
        if (open < 0 && errno == ENOENT && create) {
            open = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0666);
            created = open >= 0;
            if (open < 0 && errno == EEXIST)
                continue;
        }
        bool shared = false;
        if (open < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
            open = ::openat(folder, name.c_str(), O_RDONLY | flags);
            shared = true;
        }
        if (open < 0)
            return -1;
        struct stat opened;
        if (::fstat(open, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(open);
            errno = EINVAL;
            return -1;
        }
        fd = open;
        if (txTryLockFile(fd, shared)) {
            headerLocked = true;
            if (!names(fd)) {
                Release();
                created = false;
                continue;
            }
            // A writer that came while readers kept the header from being
            // locked holds the writer's file instead.
            if (WriterFileFree(folder, name, kept) == 1)
                return 1;
            Release();
            return 0;
        }
        const int inTheWay = txLockInTheWay(fd, shared);
        if (inTheWay == F_UNLCK) {
            // Let go while it was looked at: the lock is taken afresh.
            Release();
            created = false;
            continue;
        }
        if (shared || inTheWay != F_RDLCK) {
            holder = txLockHolder(fd);
            Release();
            return 0;
        }
        // Only readers' locks keep the header: any user who may read it may
        // take one, so the writer holds the writer's file beside it instead.
        if (!names(fd)) {
            Release();
            created = false;
            continue;
        }
        // A header of several names would have a writer's file beside each:
        // none would keep out a writer through another name.
        if (::fstat(fd, &opened) != 0 || opened.st_nlink != 1) {
            holder = txLockHolder(fd);
            Release();
            return 0;
        }
        const int held = TakeWriterFile(folder, name, kept);
        if (held != 1) {
            if (held == -1 && holder.empty() && obstacle.empty())
                holder = txLockHolder(fd);
            Release();
            return 0;
        }
        // A writer that locked the header meanwhile, through another of its
        // names, keeps it; one that comes later finds the writer's file held.
        if (txTryLockFile(fd, false)) {
            headerLocked = true;
            return 1;
        }
        if (txLockInTheWay(fd, false) == F_WRLCK) {
            holder = txLockHolder(fd);
            Release();
            return 0;
        }
        return 1;
    }
    errno = EAGAIN;
    return -1;
}

// 1 when no writer holds the writer's file beside `name` (none is there, or
// what is there is none a writer could have made, or its holder is gone: it
// is removed then), 0 when one does (`holder` names it).  The writer's file
// that `kept` holds is this process's own.
int TXWriterLock::WriterFileFree(int folder, const std::string& name, const TXWriterLock& kept) {
    const std::string file = name + WriterFileEnding;
    struct stat seen, header;
    if (::fstatat(folder, file.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(fd, &header) != 0 || !mayBeWriterFile(seen, header))
        return 1;
    struct stat own;
    if (kept.writerFile >= 0 && ::fstat(kept.writerFile, &own) == 0 && sameFile(own, seen))
        return 1;
    const int open =
        ::openat(folder, file.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (open < 0) {
        if (!txLockListed(seen))
            return 1;
        holder = txLockHolder(seen);
        return 0;
    }
    struct stat opened;
    if (::fstat(open, &opened) != 0 || !sameFile(opened, seen)) {
        ::close(open);
        return 1;
    }
    if (!txTryLockFile(open)) {
        holder = txLockHolder(open);
        ::close(open);
        return 0;
    }
    // Left by a writer that ended without removing it.
    struct stat now;
    if (::fstatat(folder, file.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, opened))
        ::unlinkat(folder, file.c_str(), 0);
    ::close(open);
    return 1;
}

// Makes and holds the writer's file beside `name`, or takes over one whose
// holder is gone: 1 when held; 0 when a writer holds it (`holder`) or a file
// that no writer could have made stands there and may not be removed
// (`obstacle`); -1 when it cannot be made.
int TXWriterLock::TakeWriterFile(int folder, const std::string& name, TXWriterLock& kept) {
    struct stat header;
    if (::fstat(fd, &header) != 0)
        return -1;
    std::string last;
    writerFolder = openFolderOf(folder, name, last);
    if (writerFolder < 0)
        return -1;
    writerName = last + WriterFileEnding;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int made =
            makeLockFile(writerFolder, writerName, writerFileMode(header), header.st_gid);
        if (made >= 0) {
            writerFile = made;
            return 1;
        }
        if (errno != EEXIST)
            return -1;
        struct stat seen;
        if (::fstatat(writerFolder, writerName.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        struct stat own;
        if (kept.writerFile >= 0 && ::fstat(kept.writerFile, &own) == 0 && sameFile(own, seen)) {
            // This process's own, held for this header under its name already.
            writerFile = kept.writerFile;
            kept.writerFile = -1;
            return 1;
        }
        if (!mayBeWriterFile(seen, header)) {
            const int cleared = clearAway(writerFolder, writerName, seen);
            if (cleared == -1) {
                obstacle = txDescribeFile(writerName, seen) + ", not a lock file";
                return 0;
            }
            continue;
        }
        const int open = ::openat(writerFolder, writerName.c_str(),
                                  O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
        if (open < 0) {
            // One this user may not open is held, or left behind by a writer that ended.
            if (txLockListed(seen)) {
                holder = txLockHolder(seen);
                return 0;
            }
            if (clearAway(writerFolder, writerName, seen) == -1) {
                obstacle =
                    txDescribeFile(writerName, seen) + ", left by a writer, may not be removed";
                return 0;
            }
            continue;
        }
        struct stat opened;
        if (::fstat(open, &opened) != 0 || !sameFile(opened, seen)) {
            ::close(open);
            continue;
        }
        if (!txTryLockFile(open)) {
            holder = txLockHolder(open);
            ::close(open);
            return 0;
        }
        // Left by a writer that ended: this one holds it now, while the name
        // still leads to it.
        struct stat now;
        if (::fstatat(writerFolder, writerName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(now, opened)) {
            writerFile = open;
            return 1;
        }
        ::close(open);
    }
    holder = "another process";
    return 0;
}
