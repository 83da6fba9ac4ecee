#pragma once

// TXFileLock: the lock file that a process holds while it changes a data
// file.  The lock file is empty and lies beside the header file; its presence
// means that some process is changing the data file, and one 200 seconds old
// or more is stale and may be removed by anyone.  Its holder also keeps an
// operating-system lock on it for as long as it holds it, so that a lock file
// whose holder no longer runs (killed, or ended without releasing it) is told
// apart at once and taken over.  Within a process the data set counts the
// locks it holds, so nested locks create and remove the file once.
//
// Something at the lock file's name that no process of the library made (a
// FIFO, a device, a symbolic link, a folder) holds no lock: it is removed where
// the process may, or the lock is refused at once saying what is there.
//
// TXWriterLock: a process that writes a data file holds an operating-system
// lock on its header file for as long as it has the data set open for
// writing, so that one process at a time writes a data file.  Where readers'
// locks keep the header from being locked (any user who may read it may take
// one), the writer holds a file beside the header instead ("Run.TLX.WRITER"),
// which only those who may write the header may open.

#include <string>

#include "tolix/error_stack.h"

class TXDataSet;
class TXErr;
class TXScheme;

class TXFileLock {
public:
    // mode 2: the data set's lock, named after its header file; any other
    // mode: the scheme's lock, named after its base name.  Runs CheckFileLock.
    TXFileLock(TXDataSet* dataSet, TXScheme* scheme, int mode);
    ~TXFileLock();
    TXFileLock(const TXFileLock&) = default;
    TXFileLock& operator=(const TXFileLock&) = default;

    // 1 while the lock is present or held by this process, 0 when free.
    int IsLocked() const { return locked; }
    // 1 when the lock is free or held by this process, -1 when another
    // process kept it for the whole wait.
    int CheckFileLock();
    // 1 when the lock is taken, -1 otherwise.
    int LockFile();
    // 1 when released, -1 when the lock file cannot be removed.
    int UnlockFile();
    // Tells, on the error stack, that another process holds the lock
    // ("Unable to Lock File: run.TLX is locked by process 1234 (model)");
    // -1.
    int RefuseLock();

    // Path of the lock file.
    const std::string& LockFileName() const { return lockFileName; }
    // What stands at the lock file's name in place of a lock file, where it
    // could not be removed ("run.TLX.LOCK is a FIFO of user bob, not a lock
    // file"); empty otherwise.
    const std::string& Obstacle() const { return obstacle; }

    // When the latest entry on `from`, pushed since it held `before` entries,
    // is such a refusal, pushes it on `to` too, the latest error text again,
    // and gives true: an operation that failed for a lock another process
    // keeps says so, and who keeps it, rather than what it could not do.
    static bool PassOnRefusal(const TXErr& from, int before, TXErr& to);

private:
    int Fail(const char* message, TXErrorCode code);
    bool IsDataSetLock() const { return scheme == nullptr; }

    int locked = 1;
    int taken = -1;
    TXDataSet* dataSet = nullptr;
    TXScheme* scheme = nullptr;
    std::string lockFileName;
    // The name the lock file is named after, and who held it when it was
    // last found held.
    std::string lockedName;
    std::string holder;
    std::string obstacle;
};

// Takes a data set's lock for one operation and releases it at the end of the
// scope.  A lock that this process already holds is nested rather than
// refused; one that another process keeps is told on the data set's error
// stack.
class TXDataSetLockGuard {
public:
    explicit TXDataSetLockGuard(TXDataSet* dataSet);
    // True when the lock is held by this operation.
    bool Held() const { return held; }

private:
    TXFileLock lock;
    bool held = false;
};

// An operating-system lock held on a data file's header file (or on any file)
// while the object holds it: a write lock where the file can be opened for
// writing, else a read lock, which keeps writers out all the same.  Where only
// readers' locks keep the write lock off, the writer's file beside the header
// (its name and ".WRITER") is held instead: made empty by the writer, locked
// before it takes its name, open to the classes of users who may write the
// header and to no other, and removed as the lock goes.  The lock goes when the
// object releases it or is destroyed, and when the process ends.
class TXWriterLock {
public:
    TXWriterLock() = default;
    ~TXWriterLock();
    TXWriterLock(const TXWriterLock&) = delete;
    TXWriterLock& operator=(const TXWriterLock&) = delete;
    TXWriterLock(TXWriterLock&& other) noexcept;
    TXWriterLock& operator=(TXWriterLock&& other) noexcept;

    // Takes the lock on the file `name` in the folder open as `folder`
    // (AT_FDCWD: `name` is a path), made empty first when missing and
    // `create` is set.  A lock already held on the file that `name` names is
    // kept; one held on another file is let go once the new one is held.  1
    // when held; 0 when another writer holds it (`Holder` names it), or a file
    // at the writer's file's name keeps it (`Obstacle` says what); -1 when the
    // file cannot be opened (missing, no regular file, not to be read).
    int Take(int folder, const std::string& name, bool create = false);
    void Release();
    bool Held() const { return fd >= 0; }
    // Who holds the file after Take gave 0: "process 1234 (model)", or
    // "another process".
    const std::string& Holder() const { return holder; }
    // What keeps the writer's file from being made after Take gave 0, where no
    // writer holds it: "Run.TLX.WRITER is a FIFO of user bob, not a lock file".
    const std::string& Obstacle() const { return obstacle; }
    // Whether Take made the file.
    bool Created() const { return created; }

private:
    int TakeAnew(int folder, const std::string& name, bool create, TXWriterLock& kept);
    int WriterFileFree(int folder, const std::string& name, const TXWriterLock& kept);
    int TakeWriterFile(int folder, const std::string& name, TXWriterLock& kept);
    bool HoldsWriterFileOf(int folder, const std::string& name) const;

    // The header, open (and locked unless the writer's file is held).
    int fd = -1;
    bool headerLocked = false;
    // The writer's file, held, and the folder it lies in with its name there.
    int writerFile = -1;
    int writerFolder = -1;
    std::string writerName;
    bool created = false;
    std::string holder;
    std::string obstacle;
};
