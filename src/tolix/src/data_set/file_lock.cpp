// Lock files of data sets and schemes.
#include "tolix/file_lock.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "data_set/native_path.h"
#include "ssclib/small_utilities.h"
#include "tolix/data_set.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"

namespace {

// A lock file this old or older has been left behind and may be removed.
constexpr std::time_t StaleSeconds = 200;
// Tries and the pause between them while another process holds the lock.
constexpr int WaitTries = 10;
constexpr unsigned long WaitMicroseconds = 100000;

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

// Removes a stale lock file without ever removing a lock that another process
// has just taken in its place: the file is first moved aside under a name of
// this process's own, and only a file that is still stale there is deleted.
// A fresh one (another process broke the stale lock and took the lock in
// between) is put back.  1 when the stale lock is gone, 0 when the lock is
// held afresh or was gone already, -1 when the file may not be moved.
int breakStaleLock(const std::string& path) {
    static std::atomic<unsigned> breaks{0};
    const std::string aside =
        path + ".stale." + std::to_string(::getpid()) + "." + std::to_string(breaks.fetch_add(1));
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return errno == EACCES || errno == EPERM ? -1 : 0;
    bool exists = false, stale = false;
    lockFileAge(aside, exists, stale);
    if (stale || !exists) {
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
    lockFileName = txNativePath(std::string(dataSet->directory) + lockName);
    CheckFileLock();
}

TXFileLock::~TXFileLock() {
    if (taken == 1)
        UnlockFile();
}

int TXFileLock::Fail(const char* message, int code) {
    if (IsDataSetLock())
        return dataSet->ErrorHandler(message, TXFileLock_Unlock, code);
    scheme->err.AddErr(message, TXFileLock_Unlock, code, ncerr);
    return -1;
}

int TXFileLock::CheckFileLock() {
    if (dataSet == nullptr || lockFileName.empty())
        return -1;
    if (dataSet->IsLockedByThisProcess() > 0)
        return 1;
    for (int attempt = 0; attempt < WaitTries; ++attempt) {
        locked = 1;
        bool exists = false, stale = false;
        lockFileAge(lockFileName, exists, stale);
        if (!exists) {
            locked = 0;
            return 1;
        }
        if (stale) {
            const int broken = breakStaleLock(lockFileName);
            if (broken == 1) {
                locked = 0;
                return 1;
            }
            if (broken == -1)
                Fail(IsDataSetLock() ? "Cannot Remove FileLock - File Permissions"
                                     : "Cannot Remove FileLock- File Permission",
                     27);
            else
                continue; // look again at once: gone, or a fresh lock
        }
        SleepMicroseconds(WaitMicroseconds);
    }
    return -1;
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
            return Fail("Unable to Lock File", 26);

        // Created only when absent, so two processes never both take it.
        const int fd = ::open(lockFileName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue; // another process came first: wait for it
            return -1;
        }
        ::close(fd);
        dataSet->LockThisProcess();
        taken = 1;
        locked = 1;
        if (IsDataSetLock() && dataSet->RefreshFromHeader() != 1) {
            UnlockFile();
            return -1;
        }
        return 1;
    }
    return Fail("Unable to Lock File", 26);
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
    // What was changed under the lock reaches the file before the lock goes.
    if (dataSet->IsLockedByThisProcess() == 1 && dataSet->headerID >= 0 &&
        dataSet->writeFlag == 1) {
        const int savedOptions = ncopts;
        ncopts = 0;
        TXFileFlush(dataSet->headerID);
        ncopts = savedOptions;
        dataSet->SnapshotHeader();
    }
    bool exists = false, stale = false;
    lockFileAge(lockFileName, exists, stale);
    if (exists) {
        locked = 1;
        if (::unlink(lockFileName.c_str()) != 0 && (errno == EACCES || errno == EPERM))
            return Fail(IsDataSetLock() ? "Cannot Remove FileLock - File Permissions"
                                        : "Cannot Remove FileLock- File Permission",
                        27);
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
    if (lock.IsLocked() == 1 && owner->IsLockedByThisProcess() == 0)
        return;
    held = lock.LockFile() == 1;
}
