#pragma once

#include <cstddef>
#include <cstdint>

// The server's accounted allocator. Every block the server allocates is
// counted by its size, kept with the block; before memory is handed
// out the running total is compared with a soft limit (the physical memory
// free when the limits were set, at most three quarters of the hard limit)
// and a hard limit (the user's maximum or the free paging space), and
// purgeable cached data (memory handles) is freed while the total is too
// high. An allocation that would pass the hard limit purges first; only when
// nothing purgeable is left is the user warned, once, and granted a tenth of
// the limit as grace; beyond that the program ends with kExitHardMemoryLimit.
//
// The limits are tested and cached data is purged only on the main thread
// (the one that owns the interrupt holds); other threads' allocations are
// only counted, and a failed one raises std::bad_alloc.

// A size of 0 gives null. Raises ErrML_Alloc (with file and line) when the
// hard limit is passed for the first time and nothing can be purged, or when
// the C library has no memory left and nothing can be purged.
void* MLmalloc(size_t size, const char* file, int line);
// Grows or shrinks a block to the smallest power of two at least size bytes;
// a null block is MLmalloc. The limits are tested before the block moves, so
// a raised ErrML_Alloc leaves the caller's block and the total as they were.
void* MLrealloc(void* block, size_t size, const char* file, int line);
// Null does nothing; every other block must come from this allocator.
void MLfree(void* block);
// The bytes a block counts for: the size asked for, or the rounded size of a
// reallocation.
size_t MLBlockSize(void* block);
// Bytes currently handed out.
int64_t MLGetAllocated();

// Verdicts of MLCheckLimits.
enum MLVerdict {
    MLVerdictFine = 0,
    MLVerdictPurgePriority = 1, // purge a handle of purge priority 1
    MLVerdictPurge = 2,         // purge any purgeable handle
    MLVerdictHardLimit = 3,     // the hard limit was passed, first time
};

// The verdict for an allocation of size bytes. Mode 0 runs the full test
// only once the bytes asked for since the last one reach a sixteenth of the
// soft limit, after 16 skipped allocations, or when the allocation would take
// the total past the hard limit; other modes always run it. While the total
// with the allocation would pass the hard limit and anything is purgeable,
// the verdict is to purge (2). With nothing left to purge and the total
// itself past the hard limit, the first time warns and grants the grace
// (verdict 3), within the grace the verdict is 2, and beyond it the program
// ends (exit code 255). Below the hard limit, a total with the allocation
// above the soft limit gives 2. Takes the memory lock.
int MLCheckLimits(size_t size, int mode);

// Sets the limits from the machine's memory status and a user limit in bytes
// (above 0 and below the free paging space, it becomes the hard limit; the
// soft limit is the free physical memory, at most three quarters of the hard
// limit, and the full test's threshold a sixteenth of it). A repeated call
// with the same user limit changes nothing.
void SetMemoryLimits(int32_t userLimit);
// The same inside an interrupt hold; the front end's initial settings call it.
void SetUserMemoryLimit(int32_t userLimit);

// The limits in force (-1 while unset), the full-test threshold and the grace
// granted beyond the hard limit (0 when none).
int64_t MLHardLimit();
int64_t MLSoftLimit();
int64_t MLThreshold();
int64_t MLGrace();

// The machine's memory, in bytes.
struct MLMemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalPaging = 0;
    uint64_t availablePaging = 0;
};
// Reads the machine's memory status; the default reads the system's.
using MLMemoryStatusSource = MLMemoryStatus (*)();
// Installs another source (null: the system's) and returns the one before.
MLMemoryStatusSource MLSetMemoryStatusSource(MLMemoryStatusSource source);
// The system's memory status: physical memory and what is available of it
// (reclaimable cache counted as available), paging space as physical memory
// and swap together.
MLMemoryStatus MLSystemMemoryStatus();

// Has the allocator keep up to 4 MiB of freed memory at the top of its heap for
// the next allocations instead of giving it back to the system at each free:
// the renderer frees and takes its drawing's buffers again every frame. Blocks
// of 128 KiB or more still go back to the system as soon as they are freed, so
// a large picture's memory goes back when the picture shrinks.
void MLKeepFreedMemoryForReuse();

// Forgets the limits, the grace and the skip counters, as at start-up; the
// total stays. For tests.
void MLResetLimits();

// The memory handles tell when their main registry comes and goes: the limits
// are tested only while it exists.
void MLNoteMainRegistry(bool exists);

// The memory lock: one re-entrant lock over the accounting, the memory-handle
// registries and the list of finished derived-variable jobs.
void MLEnterLock();
void MLLeaveLock();
class MLLockGuard {
public:
    MLLockGuard() { MLEnterLock(); }
    ~MLLockGuard() { MLLeaveLock(); }
    MLLockGuard(const MLLockGuard&) = delete;
    MLLockGuard& operator=(const MLLockGuard&) = delete;
};

// Where an allocation was asked for. `new (ML_HERE) T(...)` allocates through
// MLmalloc with the source file and line, so that a failure names the place.
struct MLAllocSource {
    const char* file;
    int line;
};
#define ML_HERE (MLAllocSource{__FILE__, __LINE__})

// A base for classes whose objects are always allocated through the memory
// manager, whatever the program's global allocation operators are.
class MLAllocated {
public:
    static void* operator new(size_t size);
    static void* operator new(size_t size, MLAllocSource source);
    static void operator delete(void* block);
    static void operator delete(void* block, MLAllocSource source);
};

void* operator new(size_t size, MLAllocSource source);
void* operator new[](size_t size, MLAllocSource source);
// Called only when a constructor throws after an allocation with a source.
void operator delete(void* block, MLAllocSource source) noexcept;
void operator delete[](void* block, MLAllocSource source) noexcept;
