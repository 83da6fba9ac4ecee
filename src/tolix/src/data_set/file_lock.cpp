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
    if (::stat(path.c_str(), &status) != 0) {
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

// What a look at the lock file found.
enum class LockState { Free, Held, LookAgain, NotRemovable };

// Looks at the lock file at `path`.  Absent, it is free.  Present, its
// holder keeps the operating system's lock on it: a file that this process
// can lock has no holder any more and is removed at once (the lock held on it
// meanwhile keeps any other process from removing it too, or from removing a
// lock taken since).  A held one is removed only once stale; else, when
// `nameHolder`, `holder` names who holds it.
LockState lookAtLockFile(const std::string& path, bool nameHolder, std::string& holder) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == ENOENT)
        return LockState::Free;
    bool exists = false, stale = false;
    if (fd < 0) {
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
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        holder = "another process";
        return done(LockState::Held);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    const bool writable = flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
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

// Makes the lock file at `path`, already locked, so that no other process
// ever finds it there without its holder's lock: the file is made without a
// name (or under a name of this process's own where the file system cannot),
// locked, and then linked to its name, which fails when the name is taken.
// The descriptor that holds the lock, or -1 with errno (EEXIST: another
// process came first).
int makeLockFile(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "."
                               : cut == 0               ? "/"
                                                        : path.substr(0, cut);
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        if (txTryLockFile(unnamed)) {
            const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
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
    const std::string own = ownName(path, "taking");
    const int fd = ::open(own.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (!txTryLockFile(fd)) {
        const int error = errno;
        ::unlink(own.c_str());
        ::close(fd);
        errno = error;
        return -1;
    }
    const int linked = ::link(own.c_str(), path.c_str());
    const int error = errno;
    ::unlink(own.c_str());
    // Over NFS a link that was made may still be reported as failed: the name
    // then leads to this file.
    if (linked == 0 || txSameFile(fd, path))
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
    const std::string message = "Unable to Lock File: " + lockedName + " is locked by " +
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
    // The wait is a second of the clock, however long each look and pause take.
    const auto deadline = std::chrono::steady_clock::now() + WaitTime;
    for (;;) {
        locked = 1;
        const bool last = std::chrono::steady_clock::now() + WaitPause >= deadline;
        // Who holds it is looked for once, as the wait ends.
        switch (lookAtLockFile(lockFileName, last, holder)) {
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
        const int fd = makeLockFile(lockFileName);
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
        // Not held here: the lock file found is removed all the same.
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

TXWriterLock::~TXWriterLock() {
    Release();
}

TXWriterLock::TXWriterLock(TXWriterLock&& other) noexcept
    : fd(other.fd), created(other.created), holder(std::move(other.holder)) {
    other.fd = -1;
}

TXWriterLock& TXWriterLock::operator=(TXWriterLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd = other.fd;
        created = other.created;
        holder = std::move(other.holder);
        other.fd = -1;
    }
    return *this;
}

void TXWriterLock::Release() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int TXWriterLock::Take(int folder, const std::string& name, bool create) {
    holder.clear();
    created = false;
    const auto names = [&](int open) {
        struct stat opened, named;
        return ::fstat(open, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, 0) == 0 &&
               opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    };
    if (fd >= 0 && names(fd))
        return 1;
    Release();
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
        // A holder that lets the file go while it is looked for leaves it to
        // this one.
        if (!txTryLockFile(open, shared) &&
            ((holder = txLockHolder(open)) != "another process" || !txTryLockFile(open, shared))) {
            ::close(open);
            return 0;
        }
        holder.clear();
        if (names(open)) {
            fd = open;
            return 1;
        }
        ::close(open);
        created = false;
    }
    errno = EAGAIN;
    return -1;
}
