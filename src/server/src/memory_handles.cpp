/*
 * Maps numbers to records that own a data block or an object, so cached memory can be dropped
 * under pressure and built again. A number starts in the pending registry, is filled there, and
 * moves to the main registry on commit; locking, freeing and purging work on the main registry.
 * Reusing a number takes its record back to pending with its contents released. The end of a pass
 * drops whatever is still pending and makes records of earlier passes purgeable once unlocked. The
 * registries are changed under the memory lock, which its holder may take again, so these
 * functions can call one another.
 */
#include "server/memory_handles.h"

#include "server/interrupt_holds.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"

#include "ssclib/assoc_array.h"
#include "ssclib/inf_array.h"
#include "ssclib/ref_ptr.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace {

constexpr int kTableBuckets = 512;
constexpr int kAllStep = 20;
constexpr int kPriorityStep = 10;

// Kind 0: a data block and the function that releases it.
class MLDataHandle : public MLHandle {
public:
    MLDataHandle(unsigned number, MLReleaseFunction release)
        : MLHandle(DataBlock, number), release_(release) {}

    void* GetContents() const override { return block_; }
    // The pointer is cleared before the release function runs, so a nested call for the same
    // record finds null and the block is released once.
    void ReleaseContents() override {
        void* block = block_;
        block_ = nullptr;
        if (block != nullptr && release_ != nullptr)
            release_(block);
    }
    // Overwrites the pointer without releasing the old block; a caller that wants the old block
    // gone calls ReleaseContents first.
    void SetContents(void* contents) override { block_ = contents; }
    void SetReleaseFunction(MLReleaseFunction release) override { release_ = release; }
    void Dump(std::FILE* stream) const override {
        DumpFields(stream);
        std::fprintf(stream, "0x%lx %ld\n", reinterpret_cast<unsigned long>(release_),
                     reinterpret_cast<long>(block_));
    }

private:
    MLReleaseFunction release_;
    void* block_ = nullptr;
};

// Kind 1: an object that knows the handle holding it.
class MLObjectHandle : public MLHandle {
public:
    explicit MLObjectHandle(unsigned number) : MLHandle(Object, number) {}

    void* GetContents() const override { return object_; }
    void ReleaseContents() override {
        MLObject_c* object = object_;
        object_ = nullptr;
        if (object != nullptr) {
            // Detached first, so that the object's destructor does not call back into the registry
            // for this handle.
            object->SetOwnerHandle(0);
            delete object;
        }
    }
    // The previous object is only detached, not deleted. The new object's owner number is set by
    // MLSetHandleObject, not here.
    void SetContents(void* contents) override {
        if (object_ != nullptr)
            object_->SetOwnerHandle(0);
        object_ = static_cast<MLObject_c*>(contents);
    }
    // Objects are deleted rather than released through a function, so there is nothing to store.
    // The record stays kind 1 even when it is reused with a release function.
    void SetReleaseFunction(MLReleaseFunction) override {}
    void Dump(std::FILE* stream) const override {
        DumpFields(stream);
        std::fprintf(stream, "0x%lx\n", reinterpret_cast<unsigned long>(object_));
    }

private:
    MLObject_c* object_ = nullptr;
};

using HandleRef = ssRefPtr<MLHandle>;

// A registry: number -> record, the records in order of addition, and the
// records of purge priority 1. The table owns the records.
struct MLRegistry : MLAllocated {
    ssAssocArray<unsigned, HandleRef> table{kTableBuckets};
    ssInfArray<MLHandle*> all{kAllStep};
    ssInfArray<MLHandle*> priority{kPriorityStep};

    MLHandle* Find(unsigned number) {
        auto* entry = table.FindEntry(number);
        return entry ? entry->value.Get() : nullptr;
    }

    // 0 for number 0 or a number already present.
    int Add(const HandleRef& record) {
        const unsigned number = record->Number();
        if (number == 0 || table.FindEntry(number) != nullptr)
            return 0;
        // The lists hold bare pointers and the table holds the owning reference. Each failure
        // below undoes the earlier appends, so no list keeps a pointer to a record that the table
        // does not own.
        all.Append(record.Get());
        if (record->priority == MLPurgeFirst) {
            try {
                priority.Append(record.Get());
            } catch (...) {
                all.RemoveAt(all.Count() - 1);
                throw;
            }
        }
        try {
            table[number] = record;
        } catch (...) {
            RemoveFromLists(record.Get());
            throw;
        }
        return 1;
    }

    void RemoveFromLists(const MLHandle* record) {
        for (int i = 0; i < all.Count(); ++i) {
            if (all[i] == record) {
                all.RemoveAt(i);
                break;
            }
        }
        for (int i = 0; i < priority.Count(); ++i) {
            if (priority[i] == record) {
                priority.RemoveAt(i);
                break;
            }
        }
    }

    // Takes the number out; the record dies with its last reference.
    void Remove(unsigned number) {
        MLHandle* record = Find(number);
        if (record == nullptr)
            return;
        // The lists go first: removing the table entry may destroy the record, and the list search
        // still needs its address.
        RemoveFromLists(record);
        table.Remove(number);
    }

    // A reference to the record of a number, empty when absent.
    HandleRef Reference(unsigned number) {
        // The copied reference lets a caller go on using the record after it has left this
        // registry.
        auto* entry = table.FindEntry(number);
        return entry ? entry->value : HandleRef();
    }

    // Releases the contents of every record.
    void ReleaseAll() {
        for (int i = 0; i < all.Count(); ++i)
            all[i]->ReleaseContents();
    }
};

// Registries live until the process ends; they are made on first use.
MLRegistry* mainRegistry = nullptr;
// Deleted by MLEndPass and made again by the next request for a handle.
MLRegistry* pendingRegistry = nullptr;
// The last number given out. MLResetHandles leaves it alone, so a number from before a reset is
// not handed out again right after it.
unsigned handleCounter = 0;
int currentPass = 0;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

MLRegistry* MakeRegistry() {
    return new (ML_HERE) MLRegistry;
}

MLRegistry& Pending() {
    if (pendingRegistry == nullptr)
        pendingRegistry = MakeRegistry();
    return *pendingRegistry;
}

MLRegistry& Main() {
    if (mainRegistry == nullptr) {
        // The registry is allocated before the limits are switched on, so its own allocation is
        // not tested against them.
        mainRegistry = MakeRegistry();
        MLNoteMainRegistry(true);
    }
    return *mainRegistry;
}

MLHandle* FindEither(unsigned number) {
    MLHandle* record = mainRegistry ? mainRegistry->Find(number) : nullptr;
    if (record == nullptr && pendingRegistry != nullptr)
        record = pendingRegistry->Find(number);
    return record;
}

// Used when filling a handle, because the record being built is the pending one.
MLHandle* FindPendingFirst(unsigned number) {
    MLHandle* record = pendingRegistry ? pendingRegistry->Find(number) : nullptr;
    if (record == nullptr && mainRegistry != nullptr)
        record = mainRegistry->Find(number);
    return record;
}

// A fresh record: kind 0 with a release function, else kind 1; locked,
// priority 2, stamped with the current pass and time.
HandleRef MakeRecord(unsigned number, int tag, MLReleaseFunction release) {
    MLHandle* record = nullptr;
    if (release != nullptr)
        record = new (ML_HERE) MLDataHandle(number, release);
    else
        record = new (ML_HERE) MLObjectHandle(number);
    record->tag = tag;
    record->pass = currentPass;
    record->time = std::time(nullptr);
    return HandleRef(record);
}

void ChangePriorityIn(MLRegistry& registry, MLHandle* record, int priority) {
    // The append comes before the field changes: if it throws, the record's priority still agrees
    // with the list. Setting priority 1 twice adds no second entry.
    if (priority == MLPurgeFirst && record->priority != MLPurgeFirst) {
        registry.priority.Append(record);
    } else if (priority != MLPurgeFirst && record->priority == MLPurgeFirst) {
        for (int i = 0; i < registry.priority.Count(); ++i) {
            if (registry.priority[i] == record) {
                registry.priority.RemoveAt(i);
                break;
            }
        }
    }
    record->priority = priority;
}

// MakeRecord and MLLock stamp the pass, so a handle locked in pass 7 and then unlocked can be
// purged from pass 8 on, not earlier.
bool Candidate(const MLHandle* record) {
    return record->locked == 0 && record->pass != currentPass;
}

} // namespace

// An object deleted directly clears its handle's pointer, so the handle does not delete it a
// second time.
MLObject_c::~MLObject_c() {
    SigHold hold;
    if (owner_ != 0) {
        const unsigned owner = owner_;
        owner_ = 0;
        MLSetHandleData(owner, nullptr);
    }
}

void MLHandle::DumpFields(std::FILE* stream) const {
    std::fprintf(stream, "  %d   %3u    %2d    %d     %d  %ld    %d     %2d      %d\n", kind_,
                 number_, priority, tag, 0, static_cast<long>(time), locked, pass, lockTag);
}

unsigned MLNewHandle(int tag, MLReleaseFunction release) {
    // The hold is declared before the lock, so the lock is left first and an interrupt thrown by
    // the hold's release does not leave it taken. The functions below that use both keep this
    // order.
    SigHold hold;
    MLLockGuard lock;
    MLRegistry& pending = Pending();
    const unsigned number = handleCounter + 1;
    HandleRef record;
    try {
        record = MakeRecord(number, tag, release);
        if (!pending.Add(record))
            return 0;
    } catch (const ssError&) {
        return 0;
    }
    // The counter moves only on success: at 41, a failed attempt returns 0 and the next one tries
    // 42 again. If the increment wraps to 0, Add refuses the number and the counter stays where it
    // is.
    handleCounter = number;
    return number;
}

// A record in main moves to pending, a pending one is emptied in place, and an unknown number gets
// a new record without touching the counter. If the move fails, the record stays in main, already
// emptied.
int MLReuseHandle(unsigned number, int tag, MLReleaseFunction release) {
    SigHold hold;
    MLLockGuard lock;
    MLRegistry& pending = Pending();
    bool inMain = false;
    HandleRef record = mainRegistry ? mainRegistry->Reference(number) : HandleRef();
    if (record.Get() != nullptr) {
        inMain = true;
    } else {
        record = pending.Reference(number);
    }
    const bool inPending = !inMain && record.Get() != nullptr;
    try {
        if (record.Get() != nullptr) {
            // The old contents must go before the new release function is set, since they need the
            // function they came with.
            record->ReleaseContents();
            record->SetReleaseFunction(release);
        } else {
            record = MakeRecord(number, tag, release);
        }
        record->time = std::time(nullptr);
        if (!inPending && !pending.Add(record))
            return 0;
    } catch (const ssError&) {
        return 0;
    }
    if (inMain)
        mainRegistry->Remove(number);
    return 1;
}

void MLPrepareHandle(unsigned* number, int tag, MLReleaseFunction release) {
    if (*number == 0) {
        // The caller's number is written only after success, so a failure leaves it at 0.
        const unsigned fresh = MLNewHandle(tag, release);
        if (fresh == 0)
            throw ErrML_NoSpace(__FILE__, __LINE__);
        *number = fresh;
    } else if (!MLReuseHandle(*number, tag, release)) {
        throw ErrML_NoReUse(__FILE__, __LINE__);
    }
}

void* MLHandleAlloc(unsigned* number, int tag, MLReleaseFunction release, size_t size) {
    // This hold spans all three calls, so no interrupt can fall between getting the block and
    // storing it in the handle.
    SigHold hold;
    MLPrepareHandle(number, tag, release);
    // The purging this allocation may cause takes handles from main only, so the pending handle
    // prepared above survives it. If the allocation throws, the handle stays pending and empty
    // until the pass ends.
    void* block = MLmalloc(size, __FILE__, __LINE__);
    MLSetHandleData(*number, block);
    return block;
}

void MLSetHandleData(unsigned number, void* contents) {
    SigHold hold;
    MLLockGuard lock;
    MLHandle* record = FindPendingFirst(number);
    if (record == nullptr)
        return;
    // A block is no object: a kind 1 handle only takes null from here.
    if (record->Kind() == MLHandle::Object && contents != nullptr)
        return;
    record->time = std::time(nullptr);
    record->SetContents(contents);
}

// When the number is unknown or belongs to a data block, the object is not taken and remains the
// caller's.
void MLSetHandleObject(unsigned number, MLObject_c* object) {
    SigHold hold;
    MLLockGuard lock;
    MLHandle* record = FindPendingFirst(number);
    if (record == nullptr)
        return;
    if (record->Kind() != MLHandle::Object)
        return;
    record->time = std::time(nullptr);
    record->SetContents(object);
    if (object != nullptr)
        object->SetOwnerHandle(number);
}

void MLCommitHandle(unsigned number) {
    SigHold hold;
    MLLockGuard lock;
    if (pendingRegistry == nullptr)
        return;
    MLRegistry& main = Main();
    HandleRef record = pendingRegistry->Reference(number);
    if (record.Get() == nullptr)
        return;
    // A refused record stays pending, where a later commit can still succeed once it has contents;
    // otherwise the end of the pass drops it.
    if (record->GetContents() == nullptr) {
        msgprintf(0, 0, "%s: Illegal memory space - NULL base pointer\n", Name());
        return;
    }
    record->time = std::time(nullptr);
    if (record->Number() != 0 && main.Find(record->Number()) == nullptr)
        main.Add(record);
    pendingRegistry->Remove(number);
}

// Returns null for a number that was purged or is still pending, which tells the caller to build
// the contents again. The lock is a flag, not a count: after two locks, one unlock makes the
// handle unlocked.
void* MLLock(int tag, unsigned number) {
    SigHold hold;
    MLHandle* record = nullptr;
    {
        MLLockGuard lock;
        record = mainRegistry ? mainRegistry->Find(number) : nullptr;
        if (record == nullptr)
            return nullptr;
        record->locked = 1;
        record->pass = currentPass;
        record->lockTag = tag;
        record->time = std::time(nullptr);
    }
    // Locked, the record cannot be purged: its contents stay.
    return record->GetContents();
}

void MLUnlock(unsigned number) {
    // Unlocking is what cleanup does on every way out, destructors among
    // them: it never throws the interrupt; a waiting command is served by
    // the next outermost release.
    SigHoldQuiet hold;
    MLLockGuard lock;
    // Both registries are searched because new records start locked and may be unlocked before
    // they are committed.
    MLHandle* record = FindEither(number);
    if (record == nullptr)
        return;
    record->locked = 0;
    record->lockTag = -1;
    record->time = std::time(nullptr);
}

void MLFreeHandle(unsigned number) {
    SigHold hold;
    MLLockGuard lock;
    if (mainRegistry == nullptr)
        return;
    // This reference keeps the record alive even if releasing its contents leads to the same
    // number being freed. The lock flag is not checked here; PurgeChoice does that for purges.
    HandleRef record = mainRegistry->Reference(number);
    if (record.Get() == nullptr)
        return;
    record->ReleaseContents();
    mainRegistry->Remove(number);
}

// The change is made in the registry that holds the record, because each has its own priority
// list. A pending record enters main's list at commit, from its priority field.
void MLSetPurgePriority(unsigned number, int priority) {
    SigHold hold;
    MLLockGuard lock;
    if (mainRegistry != nullptr) {
        if (MLHandle* record = mainRegistry->Find(number)) {
            ChangePriorityIn(*mainRegistry, record, priority);
            return;
        }
    }
    if (pendingRegistry != nullptr) {
        if (MLHandle* record = pendingRegistry->Find(number))
            ChangePriorityIn(*pendingRegistry, record, priority);
    }
}

namespace {

// The handle MLPurgeOne frees at a level, or null; under the memory lock.
const MLHandle* PurgeChoice(int level) {
    if (mainRegistry == nullptr)
        return nullptr;
    const MLHandle* chosen = nullptr;
    if (level == MLVerdictPurgePriority) {
        const ssInfArray<MLHandle*>& list = mainRegistry->priority;
        for (int i = 0; i < list.Count(); ++i) {
            const MLHandle* record = list[i];
            if (Candidate(record) && (chosen == nullptr || record->time < chosen->time))
                chosen = record;
        }
    } else if (level == MLVerdictPurge || level == MLVerdictHardLimit) {
        const ssInfArray<MLHandle*>& list = mainRegistry->all;
        for (int i = 0; i < list.Count(); ++i) {
            const MLHandle* record = list[i];
            // The lowest priority number goes first, then the oldest time: among priority 2 at
            // time 100, priority 1 at 300 and priority 1 at 200, the last is chosen. On a full tie
            // the record added earlier wins.
            if (record->priority > MLHighestPurgeable || !Candidate(record))
                continue;
            if (chosen == nullptr || record->priority < chosen->priority ||
                (record->priority == chosen->priority && record->time < chosen->time))
                chosen = record;
        }
    }
    return chosen;
}

} // namespace

// Frees a single handle, so that the allocator can test its limits again between purges; 0 tells
// it that nothing is left at this level.
int MLPurgeOne(int level) {
    SigHold hold;
    MLLockGuard lock;
    const MLHandle* chosen = PurgeChoice(level);
    if (chosen == nullptr)
        return 0;
    MLFreeHandle(chosen->Number());
    return 1;
}

// Uses the same choice as MLPurgeOne, so the limit test does not ask for a purge that would find
// nothing.
int MLCanPurge(int level) {
    MLLockGuard lock;
    return PurgeChoice(level) != nullptr ? 1 : 0;
}

void MLEndPass() {
    // Advanced even when nothing is pending, since this is what makes the handles used in the
    // finished pass purgeable.
    ++currentPass;
    SigHold hold;
    MLLockGuard lock;
    if (pendingRegistry == nullptr)
        return;
    // Making the main registry here starts the limit tests even if nothing was committed.
    Main();
    // What was made or refilled and never committed is dropped with its
    // contents, so an interrupted build leaves no accounted memory behind.
    MLRegistry* dropped = pendingRegistry;
    // Cleared before the contents are released, so a release that calls back in cannot reach the
    // registry being torn down.
    pendingRegistry = nullptr;
    dropped->ReleaseAll();
    delete dropped;
}

int MLMainRegistryExists() {
    return mainRegistry != nullptr;
}

// The limit test compares this with one handle per 8 MB of the soft limit, at least 4: at 64 MB
// the ninth handle allows an early purge, once the total exceeds a quarter of that limit.
int MLMainPriorityCount() {
    return mainRegistry ? mainRegistry->priority.Count() : 0;
}

int MLMainHandleCount() {
    return mainRegistry ? mainRegistry->all.Count() : 0;
}

int MLPendingHandleCount() {
    return pendingRegistry ? pendingRegistry->all.Count() : 0;
}

int MLCurrentPass() {
    return currentPass;
}

// The lock is left on return, so the pointer holds only as long as the record stays in a registry.
const MLHandle* MLFindHandle(unsigned number) {
    MLLockGuard lock;
    return FindEither(number);
}

void MLDumpHandles(std::FILE* stream) {
    MLLockGuard lock;
    if (mainRegistry == nullptr)
        return;
    for (int i = 0; i < mainRegistry->all.Count(); ++i)
        mainRegistry->all[i]->Dump(stream);
}

void MLResetHandles() {
    SigHold hold;
    MLLockGuard lock;
    // The limit tests are switched off first, so allocations made during the teardown do not start
    // a purge.
    MLNoteMainRegistry(false);
    for (MLRegistry** registry : {&pendingRegistry, &mainRegistry}) {
        if (*registry == nullptr)
            continue;
        MLRegistry* doomed = *registry;
        *registry = nullptr;
        doomed->ReleaseAll();
        delete doomed;
    }
}
