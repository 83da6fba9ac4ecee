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
// TXWriterLock: a process that writes a data file holds an operating-system
// lock on its header file for as long as it has the data set open for
// writing, so that one process at a time writes a data file.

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
// writing, else a read lock, which keeps writers out all the same.  The lock
// goes when the object releases it or is destroyed, and when the process
// ends.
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
    // kept; one held on another file is released first.  1 when held; 0 when
    // another holds a lock on the file (`Holder` names it); -1 when the file
    // cannot be opened (missing, no regular file, not to be read).
    int Take(int folder, const std::string& name, bool create = false);
    void Release();
    bool Held() const { return fd >= 0; }
    // Who holds the file after Take gave 0: "process 1234 (model)", or
    // "another process".
    const std::string& Holder() const { return holder; }
    // Whether Take made the file.
    bool Created() const { return created; }

private:
    int fd = -1;
    bool created = false;
    std::string holder;
};
