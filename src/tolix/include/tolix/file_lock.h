#pragma once

// TXFileLock: the lock file that a process holds while it changes a data
// file.  The lock file is empty and lies beside the header file; its presence
// means that some process is changing the data file, and one 200 seconds old
// or more is stale and may be removed by anyone.  Within a process the data
// set counts the locks it holds, so nested locks create and remove the file
// once.

#include <string>

class TXDataSet;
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

    // Path of the lock file.
    const std::string& LockFileName() const { return lockFileName; }

private:
    int Fail(const char* message, int code);
    bool IsDataSetLock() const { return scheme == nullptr; }

    int locked = 1;
    int taken = -1;
    TXDataSet* dataSet = nullptr;
    TXScheme* scheme = nullptr;
    std::string lockFileName;
};

// Takes a data set's lock for one operation and releases it at the end of the
// scope.  A lock that this process already holds is nested rather than
// refused.
class TXDataSetLockGuard {
public:
    explicit TXDataSetLockGuard(TXDataSet* dataSet);
    // True when the lock is held by this operation.
    bool Held() const { return held; }

private:
    TXFileLock lock;
    bool held = false;
};
