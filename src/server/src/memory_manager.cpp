#include "server/memory_manager.h"

#include "server/exit_codes.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "ssclib/debug_log.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

constexpr int64_t kMegabyte = 1 << 20;
constexpr int kSkipLimit = 16;
constexpr int64_t kMinimumSoftLimit = 500000;
constexpr int64_t kPriorityStep = 8388608;
// The soft limit lies at three quarters of the hard limit at most, so that
// cached data is purged well before the hard limit: the quarter between them
// holds more than five of the full test's intervals (a sixteenth of the soft
// limit each), and the data the current drawing keeps locked can grow there
// while older frames go.
constexpr int64_t kSoftShareNumerator = 3;
constexpr int64_t kSoftShareDenominator = 4;

// One lock, re-entrant for its holder, usable before any constructor runs.
pthread_mutex_t memoryLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// The total is kept in two parts: what the main thread has counted, written
// only by the main thread (plain loads and stores, no locked instruction on
// the hot path), and what the other threads have counted.
std::atomic<int64_t> mainTotal{0};
std::atomic<int64_t> otherTotal{0};

// Limits and the full-test state: written under the memory lock; the skip
// counters only on the main thread.
int64_t hardLimit = -1;
int64_t softLimit = -1;
int64_t threshold = -1;
int64_t lastUserLimit = -1;
int64_t accumulated = 0;
int skipped = 0;
int64_t grace = 0;

MLMemoryStatusSource statusSource = nullptr;

// Whether the limits are tested: not before the main handle registry exists,
// and not once the program ends past its hard limit (the farewell pop-up
// allocates too).
enum LimitState { LimitsInactive = 0, LimitsActive = 1, LimitsEnding = 2 };
std::atomic<int> limitState{LimitsInactive};
// Set while a thread reports that the C library gave nothing, so that the
// report's own allocations do not report again.
thread_local bool reportingFailure = false;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void Count(int64_t bytes, bool onMain) {
    if (onMain)
        mainTotal.store(mainTotal.load(std::memory_order_relaxed) + bytes,
                        std::memory_order_relaxed);
    else
        otherTotal.fetch_add(bytes, std::memory_order_relaxed);
}

// Every block carries its size in front of it, in a header that keeps the
// C library's alignment: the count is the bytes asked for (a reallocation's
// rounded size), read back at the free without asking the C library.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    size_t size;
};
constexpr size_t kHeader = sizeof(BlockHeader);

BlockHeader* HeaderOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeader);
}

int64_t BlockSize(void* block) {
    return static_cast<int64_t>(HeaderOf(block)->size);
}

// Room for the header and the block, or null when the size cannot be had.
void* RawAllocate(size_t size) {
    if (size > SIZE_MAX - kHeader)
        return nullptr;
    void* raw = std::malloc(size + kHeader);
    if (raw == nullptr)
        return nullptr;
    static_cast<BlockHeader*>(raw)->size = size;
    return static_cast<char*>(raw) + kHeader;
}

void* RawReallocate(void* block, size_t size) {
    if (size > SIZE_MAX - kHeader)
        return nullptr;
    void* raw = std::realloc(HeaderOf(block), size + kHeader);
    if (raw == nullptr)
        return nullptr;
    static_cast<BlockHeader*>(raw)->size = size;
    return static_cast<char*>(raw) + kHeader;
}

int ClampToInt(size_t size) {
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

// The memory unit's records in the debug log name it as their source.
#define ML_LOG(...)                                                                                \
    do {                                                                                           \
        ssDebugSetSource("memory", __LINE__);                                                      \
        ssDebugPrintf(__VA_ARGS__);                                                                \
    } while (0)

// Pops up that the C library gave nothing; the pop-up's own allocations do
// not report again.
void ReportFailure(const char* format, size_t size) {
    if (reportingFailure)
        return;
    struct Guard {
        Guard() { reportingFailure = true; }
        ~Guard() { reportingFailure = false; }
    } guard;
    puprintf(0, 0, kServerPopupFailure, format, Name(), ClampToInt(size));
}

// Whether size more bytes would take the total past the hard limit (always
// while the limits are unset).
bool PassesHardLimit(size_t size) {
    return static_cast<int64_t>(size) > hardLimit - MLGetAllocated();
}

// Counts an allocation of size bytes towards the next full limit test and
// tells whether that test is due: once the bytes asked for since the last
// test reach the threshold, after 16 skipped allocations, or when this one
// would take the total past the hard limit. The counters belong to the main
// thread; the threshold is -1 until the limits are set.
bool FullTestDue(size_t size) {
    if (limitState.load(std::memory_order_relaxed) != LimitsActive)
        return false;
    accumulated += static_cast<int64_t>(size);
    if (accumulated < threshold && skipped < kSkipLimit && !PassesHardLimit(size)) {
        ++skipped;
        return false;
    }
    return true;
}

int FullTest(size_t size);

// How many priority handles the main registry may hold before they are
// purged early: one per 8 MB of the soft limit, at least 4.
int64_t PriorityHandleLimit() {
    const int64_t k = softLimit / kPriorityStep;
    return k < 4 ? 4 : k;
}

// Purges for an allocation of size bytes while the limits ask for it,
// starting from the verdict of a full test. Above the soft limit an
// allocation frees about as much as it takes (at least one handle), so that
// the total does not climb while cached data is left; while the allocation
// would pass the hard limit every purge is followed by a full test, so that
// handles go until it fits or nothing purgeable is left. Returns false when
// the hard limit would be passed for the first time and nothing could be
// purged (the caller raises the allocation error). Main thread only.
bool PurgeWhileAsked(int verdict, size_t size) {
    int64_t freed = 0;
    while (verdict != MLVerdictFine) {
        const int64_t before = MLGetAllocated();
        if (MLPurgeOne(verdict)) {
            freed += before - MLGetAllocated();
            const bool aboveSoft = static_cast<int64_t>(size) > softLimit - MLGetAllocated();
            if (PassesHardLimit(size) ||
                (verdict == MLVerdictPurge && aboveSoft && freed < static_cast<int64_t>(size)))
                verdict = FullTest(size);
            else
                verdict = MLCheckLimits(0, 0);
            continue;
        }
        return verdict != MLVerdictHardLimit;
    }
    return true;
}

// Releases an allocation's hold without throwing: the block would be lost on
// the way to the caller. A command that waits is served by the caller's next
// outermost release.
void ReleaseAllocationHold(SigHold& hold, const char* logText) {
    if (hold.Active() && HoldCount() <= 1 && HoldsCommandWaiting()) {
        ML_LOG("%s", logText);
    }
    SigReleaseWithoutInterrupt(hold);
}

// The allocation whose limit test asked for purging, or that found the C
// library empty-handed: inside a hold, so that nothing the purging does can
// be interrupted. Main thread unless the C library failed on another thread.
__attribute__((noinline)) void* CarefulMalloc(size_t size, const char* file, int line, int verdict,
                                              bool onMain) {
    SigHold hold;
    if (!PurgeWhileAsked(verdict, size)) {
        SigReleaseWithoutInterrupt(hold);
        throw ErrML_Alloc(file, line, ClampToInt(size));
    }
    void* block = nullptr;
    for (;;) {
        block = RawAllocate(size);
        if (block != nullptr)
            break;
        if (onMain && MLPurgeOne(MLVerdictPurge))
            continue;
        // The pop-up and the server's error belong to the main thread;
        // another thread learns of the failure as the C++ library tells it.
        if (!onMain)
            throw std::bad_alloc();
        ReportFailure("%s is unable to allocate %d bytes of memory.", size);
        SigReleaseWithoutInterrupt(hold);
        throw ErrML_Alloc(file, line, ClampToInt(size));
    }
    Count(static_cast<int64_t>(size), onMain);
    ReleaseAllocationHold(hold, "MLmalloc  :  Holding throw to avoid memory leak!");
    return block;
}

// An allocation on the main thread whose full limit test is due.
__attribute__((noinline)) void* TestedMalloc(size_t size, const char* file, int line) {
    const int verdict = FullTest(size);
    if (verdict != MLVerdictFine)
        return CarefulMalloc(size, file, line, verdict, true);
    if (void* block = RawAllocate(size)) {
        Count(static_cast<int64_t>(size), true);
        return block;
    }
    return CarefulMalloc(size, file, line, MLVerdictFine, true);
}

} // namespace

void MLNoteMainRegistry(bool exists) {
    int expected = exists ? LimitsInactive : LimitsActive;
    limitState.compare_exchange_strong(expected, exists ? LimitsActive : LimitsInactive);
}

void MLEnterLock() {
    pthread_mutex_lock(&memoryLock);
}

void MLLeaveLock() {
    pthread_mutex_unlock(&memoryLock);
}

// Most allocations take the short way: the limits are fine (and usually
// not even tested), and the C library has the memory. Nothing on it can be
// interrupted, so it takes no hold; the other ways are out of line.
void* MLmalloc(size_t size, const char* file, int line) {
    if (size == 0 || size > SIZE_MAX - kHeader) [[unlikely]]
        return size == 0 ? nullptr : CarefulMalloc(size, file, line, MLVerdictFine, true);
    const bool onMain = OnHoldsMainThread();
    if (onMain && FullTestDue(size)) [[unlikely]]
        return TestedMalloc(size, file, line);
    void* raw = std::malloc(size + kHeader);
    if (raw == nullptr) [[unlikely]]
        return CarefulMalloc(size, file, line, MLVerdictFine, onMain);
    static_cast<BlockHeader*>(raw)->size = size;
    Count(static_cast<int64_t>(size), onMain);
    return static_cast<char*>(raw) + kHeader;
}

void* MLrealloc(void* block, size_t size, const char* file, int line) {
    if (block == nullptr)
        return MLmalloc(size, file, line);
    const bool onMain = OnHoldsMainThread();
    SigHold hold;
    size_t rounded = 1;
    while (rounded < size && rounded <= SIZE_MAX / 2)
        rounded <<= 1;
    const int64_t oldSize = BlockSize(block);
    // The limits are tested while the old block is still the caller's, so a
    // refusal loses nothing.
    const size_t growth =
        static_cast<int64_t>(rounded) > oldSize ? rounded - static_cast<size_t>(oldSize) : 0;
    if (onMain && FullTestDue(growth) && !PurgeWhileAsked(FullTest(growth), growth)) {
        SigReleaseWithoutInterrupt(hold);
        throw ErrML_Alloc(file, line, ClampToInt(size));
    }
    void* moved = nullptr;
    for (;;) {
        // A failed realloc leaves the block as it was.
        moved = RawReallocate(block, rounded);
        if (moved != nullptr)
            break;
        if (onMain && MLPurgeOne(MLVerdictPurge))
            continue;
        // The pop-up and the server's error belong to the main thread;
        // another thread learns of the failure as the C++ library tells it.
        if (!onMain)
            throw std::bad_alloc();
        ReportFailure("%s is unable to reallocate %d bytes of memory.", size);
        SigReleaseWithoutInterrupt(hold);
        throw ErrML_Alloc(file, line, ClampToInt(size));
    }
    Count(static_cast<int64_t>(rounded) - oldSize, onMain);
    ReleaseAllocationHold(hold, "MLrealloc  :  Holding throw to avoid memory leak!");
    return moved;
}

void MLfree(void* block) {
    if (block == nullptr)
        return;
    Count(-BlockSize(block), OnHoldsMainThread());
    std::free(HeaderOf(block));
}

int64_t MLGetAllocated() {
    return mainTotal.load(std::memory_order_relaxed) + otherTotal.load(std::memory_order_relaxed);
}

int MLCheckLimits(size_t size, int mode) {
    if (limitState.load(std::memory_order_relaxed) != LimitsActive)
        return MLVerdictFine;
    if (mode == 0 && !FullTestDue(size))
        return MLVerdictFine;
    return FullTest(size);
}

namespace {

// The full limit test, for an allocation of size bytes. The limits, the
// grace and the counters it reads and writes belong to the main thread, the
// only one that tests; the first test sets the limits under the lock.
//
// Cached data goes first: while the total with this allocation would pass
// the hard limit and anything is left to purge, the verdict is to purge. Only
// with nothing left to purge does the total itself decide: past the hard
// limit the user is warned once and the allocation refused (the grace is
// granted), within the grace it goes on, and beyond the grace the program
// ends with exit code 255. Below the hard limit a total with this allocation
// above the soft limit asks for a purge.
int FullTest(size_t size) {
    if (hardLimit < 0 || softLimit < 0) {
        ML_LOG("Setting MemoryLimits Should only be done once!");
        SetMemoryLimits(-1);
    }
    skipped = 0;
    accumulated = 0;
    const int64_t total = MLGetAllocated();
    const int64_t after = static_cast<int64_t>(size) > INT64_MAX - total
                              ? INT64_MAX
                              : total + static_cast<int64_t>(size);
    if (after > hardLimit && MLCanPurge(MLVerdictPurge))
        return MLVerdictPurge;
    if (total > hardLimit) {
        if (grace != 0) {
            if (total <= hardLimit + grace)
                return MLVerdictPurge;
            limitState.store(LimitsEnding);
            puprintf(0, 0, kServerPopupFailure,
                     "%s has exceeded it's HardMemory limit and is unable to continue.  It will "
                     "abort.",
                     Name());
            // The end comes from inside an allocation, perhaps in the middle
            // of a drawing: the exit handlers could wait on what it
            // interrupted. The pop-up and the log are out; nothing else runs.
            FlushBackMsgs();
            ssDebugAlwaysFlush(1);
            std::fflush(nullptr);
            _exit(kExitHardMemoryLimit);
        }
        grace = static_cast<int64_t>(static_cast<double>(hardLimit) * 0.1);
        puprintf(0, 0, kServerPopupFailure,
                 "%s has exceeded it's HardMemory limit.  Remove objects before proceeding.",
                 Name());
        return MLVerdictHardLimit;
    }
    if (after > softLimit) {
        grace = 0;
        return MLVerdictPurge;
    }
    if (total > softLimit / 4 && MLMainPriorityCount() > PriorityHandleLimit()) {
        grace = 0;
        return MLVerdictPurgePriority;
    }
    return MLVerdictFine;
}

} // namespace

void SetMemoryLimits(int32_t userLimit) {
    MLLockGuard lock;
    ML_LOG("Enter SetMemoryLimits");
    if (userLimit == lastUserLimit && hardLimit > 0)
        return;
    ML_LOG("UserLimit = %x", static_cast<unsigned>(userLimit));
    lastUserLimit = userLimit;

    const MLMemoryStatus status = statusSource ? statusSource() : MLSystemMemoryStatus();
    const auto inMegabytes = [](uint64_t bytes) {
        return static_cast<long long>(bytes / static_cast<uint64_t>(kMegabyte));
    };
    ML_LOG("Available Paging Space = %lldMB", inMegabytes(status.availablePaging));
    ML_LOG("Total Paging Space     = %lldMB", inMegabytes(status.totalPaging));
    ML_LOG("Total Memory           = %lldMB", inMegabytes(status.totalPhysical));
    ML_LOG("Available Memory       = %lldMB", inMegabytes(status.availablePhysical));

    const auto clamp = [](uint64_t bytes) {
        return bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
    };
    softLimit = clamp(status.availablePhysical);
    if (softLimit < kMinimumSoftLimit)
        softLimit = kMinimumSoftLimit;
    const int64_t paging = clamp(status.availablePaging);
    hardLimit = (userLimit > 0 && userLimit <= paging) ? userLimit : paging;
    const int64_t belowHard = hardLimit / kSoftShareDenominator * kSoftShareNumerator;
    if (softLimit > belowHard)
        softLimit = belowHard;
    threshold = static_cast<int64_t>(static_cast<double>(softLimit) * 0.0625);
    accumulated = 0;
    skipped = 0;

    ML_LOG("After MallinfoThreshold");
    msgprintf(0, 0, "%s: Hard memory maximum set to %lld (%lldMB)\n", Name(),
              static_cast<long long>(hardLimit), static_cast<long long>(hardLimit / kMegabyte));
    msgprintf(0, 0, "%s: Soft memory maximum set to %lld (%lldMB)\n", Name(),
              static_cast<long long>(softLimit), static_cast<long long>(softLimit / kMegabyte));
}

void SetUserMemoryLimit(int32_t userLimit) {
    SigHold hold;
    SetMemoryLimits(userLimit);
}

int64_t MLHardLimit() {
    return hardLimit;
}

int64_t MLSoftLimit() {
    return softLimit;
}

int64_t MLThreshold() {
    return threshold;
}

int64_t MLGrace() {
    return grace;
}

MLMemoryStatusSource MLSetMemoryStatusSource(MLMemoryStatusSource source) {
    MLMemoryStatusSource previous = statusSource;
    statusSource = source;
    return previous;
}

void MLKeepFreedMemoryForReuse() {
    // Setting the trim threshold also fixes the size from which blocks are mapped on their own at
    // its default, 128 KiB, instead of letting glibc raise it as large blocks are freed.
    constexpr int kFreedBytesKeptAtHeapTop = 4 << 20;
    mallopt(M_TRIM_THRESHOLD, kFreedBytesKeptAtHeapTop);
}

MLMemoryStatus MLSystemMemoryStatus() {
    MLMemoryStatus status;
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return status;
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    status.totalPhysical = static_cast<uint64_t>(info.totalram) * unit;
    status.availablePhysical = (static_cast<uint64_t>(info.freeram) + info.bufferram) * unit;
    // The page cache that the system gives back on demand counts as free.
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, meminfo) != nullptr) {
            unsigned long long kilobytes = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
                status.availablePhysical = kilobytes * 1024ull;
                break;
            }
        }
        std::fclose(meminfo);
    }
    status.totalPaging = status.totalPhysical + static_cast<uint64_t>(info.totalswap) * unit;
    status.availablePaging = status.availablePhysical + static_cast<uint64_t>(info.freeswap) * unit;
    return status;
}

void MLResetLimits() {
    MLLockGuard lock;
    hardLimit = softLimit = threshold = lastUserLimit = -1;
    accumulated = 0;
    skipped = 0;
    grace = 0;
}

void* operator new(size_t size, MLAllocSource source) {
    return MLmalloc(size ? size : 1, source.file, source.line);
}

void* operator new[](size_t size, MLAllocSource source) {
    return MLmalloc(size ? size : 1, source.file, source.line);
}

void operator delete(void* block, MLAllocSource) noexcept {
    MLfree(block);
}

void operator delete[](void* block, MLAllocSource) noexcept {
    MLfree(block);
}

void* MLAllocated::operator new(size_t size) {
    return MLmalloc(size ? size : 1, nullptr, -1);
}

void* MLAllocated::operator new(size_t size, MLAllocSource source) {
    return MLmalloc(size ? size : 1, source.file, source.line);
}

void MLAllocated::operator delete(void* block) {
    MLfree(block);
}

void MLAllocated::operator delete(void* block, MLAllocSource) {
    MLfree(block);
}

size_t MLBlockSize(void* block) {
    return block ? static_cast<size_t>(BlockSize(block)) : 0;
}
