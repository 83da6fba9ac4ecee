#pragma once

#include "server/interrupt_holds.h"
#include "server/memory_manager.h"

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

// Memory handles: numbered, purgeable holders of data the server can compute
// again (frames read from files, interpolated values, projected geometry).
// A user keeps only the handle's number. To use the contents it locks the
// handle; when the lock finds nothing (purged, dropped or never filled) the
// user builds the contents again into the same number, commits and unlocks:
//
//   void* data = number ? MLLock(tag, number) : nullptr;
//   if (!data) { data = build(); MLPrepareHandle(&number, tag, release);
//                MLSetHandleData(number, data); }
//   use(data); MLCommitHandle(number); MLUnlock(number);
//
// When memory runs short the memory manager frees the contents of one
// unlocked handle that was not locked during the current pass, by purge
// priority and age. A pass is one redraw with the work that follows it;
// MLEndPass starts the next. New and refilled handles wait in a pending
// registry until they are committed; MLEndPass drops the pending ones and
// releases their contents.
//
// Every operation runs inside an interrupt hold and under the memory lock.

// Releases a data block held by a handle; users pass one that calls MLfree.
using MLReleaseFunction = void (*)(void* block);

// Priority values: 1 purge first, 2 at creation, above 4 never purged.
inline constexpr int MLPurgeFirst = 1;
inline constexpr int MLDefaultPriority = 2;
inline constexpr int MLHighestPurgeable = 4;

// An object kept in a handle. It knows the number of the handle that holds
// it (0 while none), and deleting it empties that handle first. Objects are
// allocated through the memory manager.
class MLObject_c : public MLAllocated {
public:
    MLObject_c() = default;
    virtual ~MLObject_c();
    MLObject_c(const MLObject_c&) = delete;
    MLObject_c& operator=(const MLObject_c&) = delete;

    unsigned OwnerHandle() const { return owner_; }
    void SetOwnerHandle(unsigned number) { owner_ = number; }

private:
    unsigned owner_ = 0;
};

// A handle record. Kind 0 holds a data block with its release function,
// kind 1 an object. Dropping a record does not release its contents.
class MLHandle : public MLAllocated {
public:
    enum Kind { DataBlock = 0, Object = 1 };

    virtual ~MLHandle() = default;

    virtual void* GetContents() const = 0;
    // Kind 0: the release function on a non-null block; kind 1: the object's
    // owner cleared and the object deleted. The contents become null.
    virtual void ReleaseContents() = 0;
    // Kind 1 takes an MLObject_c, and clears the owner of an object it held.
    virtual void SetContents(void* contents) = 0;
    virtual void SetReleaseFunction(MLReleaseFunction release) = 0;
    // Two lines: the fields, then the release function and block (kind 0) or
    // the object (kind 1).
    virtual void Dump(std::FILE* stream) const = 0;

    int Kind() const { return kind_; }
    unsigned Number() const { return number_; }
    int priority = MLDefaultPriority;
    int tag = 0;
    std::time_t time = 0;
    int locked = 1;
    int pass = 0;
    int lockTag = -1;

protected:
    MLHandle(int kind, unsigned number) : kind_(kind), number_(number) {}
    void DumpFields(std::FILE* stream) const;

private:
    int kind_;
    unsigned number_;
};

// New handle, pending and locked, without contents: kind 0 with a release
// function, else kind 1. Returns its number, 0 when it cannot be made.
unsigned MLNewHandle(int tag, MLReleaseFunction release);
// Prepares an existing number for new contents: its old contents are
// released and it moves to (or is made anew in) the pending registry.
// 1 on success, else 0.
int MLReuseHandle(unsigned number, int tag, MLReleaseFunction release);
// Prepares *number for contents built by the caller: 0 becomes a new handle
// (ErrML_NoSpace when none can be made), any other number is reused
// (ErrML_NoReUse when it cannot be).
void MLPrepareHandle(unsigned* number, int tag, MLReleaseFunction release);
// Prepares *number and gives it a block of size bytes from MLmalloc as
// contents; returns the block.
void* MLHandleAlloc(unsigned* number, int tag, MLReleaseFunction release, size_t size);
// Sets a handle's contents (pending registry first, then main); a number in
// neither changes nothing. Blocks go to kind 0 handles through
// MLSetHandleData; objects to kind 1 handles through MLSetHandleObject, which
// also tells the object its owner. Null empties a handle of either kind
// without releasing what it held.
void MLSetHandleData(unsigned number, void* contents);
void MLSetHandleObject(unsigned number, MLObject_c* object);
// Moves a filled handle from the pending registry to the main one; one
// without contents is logged and stays pending.
void MLCommitHandle(unsigned number);
// Locks a committed handle and returns its contents; null when the number is
// not committed.
void* MLLock(int tag, unsigned number);
template <class T> T* MLLockObject(int tag, unsigned number) {
    return static_cast<T*>(static_cast<MLObject_c*>(MLLock(tag, number)));
}
void MLUnlock(unsigned number);
// Unlocks the handle it holds (0: none) when it goes out of scope.
struct MLHandleUnlock {
    unsigned number = 0;
    ~MLHandleUnlock() {
        if (number != 0)
            MLUnlock(number);
    }
};
// Locks the object kept in the handle *number; when the handle holds none
// (never filled, purged or dropped) a new T, made from the arguments, goes
// into it, pending until the caller commits it. Either way the handle stays
// locked until `unlock` goes out of scope.
template <class T, class... Args>
T* MLLockOrMakeObject(int tag, unsigned* number, MLHandleUnlock& unlock, Args&&... args) {
    if (T* object = *number != 0 ? MLLockObject<T>(tag, *number) : nullptr) {
        unlock.number = *number;
        return object;
    }
    auto made = std::make_unique<T>(std::forward<Args>(args)...);
    SigHold hold;
    MLPrepareHandle(number, tag, nullptr);
    T* object = made.get();
    MLSetHandleObject(*number, made.release());
    unlock.number = *number;
    return object;
}
// Releases a committed handle's contents and takes its number out of the
// main registry; the number stays usable. Pending handles are left alone.
void MLFreeHandle(unsigned number);
void MLSetPurgePriority(unsigned number, int priority);
// Frees one purgeable handle chosen for the level (1 priority handles only,
// 2 and 3 any handle of priority up to 4); 1 when one was freed.
int MLPurgeOne(int level);
// 1 when MLPurgeOne would free a handle at the level, else 0; frees nothing.
int MLCanPurge(int level);
// Ends the pass: the pass number rises, and handles still pending lose their
// records and contents.
void MLEndPass();

// Queries used by the memory manager and by tests.
int MLMainRegistryExists();
// Handles of priority 1 in the main registry.
int MLMainPriorityCount();
// Handles in the main and pending registries.
int MLMainHandleCount();
int MLPendingHandleCount();
int MLCurrentPass();
// The record of a number (main registry first), or null; for inspection.
const MLHandle* MLFindHandle(unsigned number);
// Writes every committed record to the stream, two lines each.
void MLDumpHandles(std::FILE* stream);
// Drops both registries and their contents, as at start-up; the number
// counter keeps counting. For tests.
void MLResetHandles();
