#include "server/memory_manager.h"

#include "recording_sink.h"
#include "server_fixture.h"

#include "server/memory_handles.h"
#include "server/server_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

// Requests no allocator can meet are answered with null, as without the
// sanitizer, so that the refusal path can be tested.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using server_test::LinkedServerTest;
using server_test::OutputEvent;
using server_test::RecordingSink;
using server_test::ServerTest;

constexpr uint64_t kMB = 1ull << 20;

// Blocks a test keeps in use until the program ends, reachable from here.
void* keptAtExit[2];

// The machine the limits are computed from in these tests.
MLMemoryStatus machine;
MLMemoryStatus Machine() {
    return machine;
}

class MemoryManager : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        machine = {};
        machine.totalPhysical = 4096 * kMB;
        machine.availablePhysical = 2048 * kMB;
        machine.totalPaging = 8192 * kMB;
        machine.availablePaging = 6144 * kMB;
        MLSetMemoryStatusSource(Machine);
    }

    // The limits apply once the main handle registry exists.
    static void MakeMainRegistry() {
        MLNewHandle(1, nullptr);
        MLEndPass();
        ASSERT_TRUE(MLMainRegistryExists());
    }

    // A committed, unlocked handle of the given size and priority, purgeable
    // after the next MLEndPass.
    static unsigned CachedBlock(size_t size, int priority = MLDefaultPriority) {
        unsigned number = 0;
        MLHandleAlloc(&number, 7, MLfree, size);
        MLSetPurgePriority(number, priority);
        MLCommitHandle(number);
        MLUnlock(number);
        return number;
    }
};

TEST_F(MemoryManager, CountsEveryBlockByItsSizeAndFreesIt) {
    const int64_t before = MLGetAllocated();
    EXPECT_EQ(MLmalloc(0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(MLGetAllocated(), before);

    void* block = MLmalloc(1000, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MLBlockSize(block), 1000u);
    EXPECT_EQ(MLGetAllocated(), before + 1000);
    MLfree(block);
    MLfree(nullptr);
    EXPECT_EQ(MLGetAllocated(), before);
}

TEST_F(MemoryManager, ReallocationRoundsUpToAPowerOfTwoAndKeepsTheContents) {
    const int64_t before = MLGetAllocated();
    auto* block = static_cast<char*>(MLrealloc(nullptr, 10, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abcdefghi", 10);
    EXPECT_EQ(MLBlockSize(block), 10u) << "a first allocation is not rounded";
    block = static_cast<char*>(MLrealloc(block, 100, __FILE__, __LINE__));
    EXPECT_EQ(MLBlockSize(block), 128u);
    EXPECT_STREQ(block, "abcdefghi");
    EXPECT_EQ(MLGetAllocated(), before + 128);
    // Writing all 128 bytes is the caller's right.
    std::memset(block, 'z', 128);
    MLfree(block);
    EXPECT_EQ(MLGetAllocated(), before);
}

TEST_F(MemoryManager, LimitsFollowTheMachineAndTheUserLimit) {
    struct Case {
        uint64_t availablePhysical;
        uint64_t availablePaging;
        int32_t userLimit;
        int64_t soft, hard, threshold;
    };
    const Case cases[] = {
        // No user limit: the free paging space is the hard limit.
        {2048 * kMB, 6144 * kMB, -1, 2048 * kMB, 6144 * kMB, 128 * kMB},
        // A user limit below the free memory is the hard limit, and purging
        // starts at three quarters of it; the full test's threshold follows.
        {2048 * kMB, 6144 * kMB, 300000000, 225000000, 300000000, 14062500},
        {22528 * kMB, 24576 * kMB, 768 * 1048576, 576 * kMB, 768 * kMB, 36 * kMB},
        // A user limit above the paging space gives way to it.
        {100 * kMB, 200 * kMB, 300000000, 100 * kMB, 200 * kMB, 100 * kMB / 16},
        // Without paging space beyond the physical memory the soft limit
        // still lies below the hard one.
        {2048 * kMB, 2048 * kMB, -1, 1536 * kMB, 2048 * kMB, 96 * kMB},
        // Little free memory still gives a soft limit of 500,000.
        {300000, 6144 * kMB, 0, 500000, 6144 * kMB, 31250},
    };
    for (const Case& c : cases) {
        MLResetLimits();
        machine.availablePhysical = c.availablePhysical;
        machine.availablePaging = c.availablePaging;
        SetMemoryLimits(c.userLimit);
        EXPECT_EQ(MLSoftLimit(), c.soft) << c.userLimit;
        EXPECT_EQ(MLHardLimit(), c.hard) << c.userLimit;
        EXPECT_EQ(MLThreshold(), c.threshold) << c.userLimit;
        EXPECT_LT(MLSoftLimit(), MLHardLimit()) << c.userLimit;
    }
}

TEST_F(MemoryManager, SettingTheLimitsIsLoggedAndReported) {
    RecordingSink sink;
    machine.availablePhysical = 1000 * kMB;
    machine.availablePaging = 3000 * kMB;
    SetUserMemoryLimit(104857600);
    const std::vector<OutputEvent> expected = {
        {OutputEvent::Message, 0, "quorWIN: Hard memory maximum set to 104857600 (100MB)\n"},
        {OutputEvent::Message, 0, "quorWIN: Soft memory maximum set to 78643200 (75MB)\n"},
    };
    EXPECT_EQ(sink.events, expected);
    // The memory unit is the source of its log records.
    const std::string log = Log();
    for (const char* line :
         {"Enter SetMemoryLimits", "UserLimit = 6400000", "Available Paging Space = 3000MB",
          "Total Paging Space     = 8192MB", "Total Memory           = 4096MB",
          "Available Memory       = 1000MB", "After MallinfoThreshold"})
        EXPECT_NE(log.find(std::string("): ") + line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("\nmemory("), std::string::npos) << log;

    // The same user limit again changes nothing.
    sink.events.clear();
    SetUserMemoryLimit(104857600);
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(MemoryManager, NoLimitsApplyBeforeTheMainRegistryExists) {
    ASSERT_FALSE(MLMainRegistryExists());
    EXPECT_EQ(MLCheckLimits(1 << 30, 1), MLVerdictFine);
    EXPECT_EQ(MLHardLimit(), -1);
}

TEST_F(MemoryManager, TheFirstFullTestSetsTheLimitsOnce) {
    MakeMainRegistry();
    RecordingSink sink;
    EXPECT_EQ(MLCheckLimits(16, 1), MLVerdictFine);
    EXPECT_EQ(MLHardLimit(), static_cast<int64_t>(6144 * kMB));
    EXPECT_NE(Log().find("Setting MemoryLimits Should only be done once!"), std::string::npos);
}

TEST_F(MemoryManager, SmallAllocationsSkipTheFullTestSixteenTimes) {
    MakeMainRegistry();
    // A soft limit that the total is above: only a full test notices.
    machine.availablePhysical = 0;
    SetMemoryLimits(-1);
    ASSERT_GT(MLGetAllocated(), 0);
    std::vector<void*> keep;
    for (int i = 0; i < 40; ++i)
        keep.push_back(MLmalloc(20000, __FILE__, __LINE__));
    ASSERT_GT(MLGetAllocated(), MLSoftLimit());

    EXPECT_EQ(MLCheckLimits(0, 1), MLVerdictPurge); // a full test
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(MLCheckLimits(8, 0), MLVerdictFine) << i;
    EXPECT_EQ(MLCheckLimits(8, 0), MLVerdictPurge) << "the 17th runs the full test";
    // So does the allocation that brings a sixteenth of the soft limit.
    EXPECT_EQ(MLCheckLimits(MLThreshold(), 0), MLVerdictPurge);
    for (void* block : keep)
        MLfree(block);
}

TEST_F(MemoryManager, AboveTheSoftLimitAllocationsPurgeOldHandlesFirst) {
    MakeMainRegistry();
    machine.availablePhysical = 0; // soft limit 500,000
    SetMemoryLimits(-1);
    std::vector<unsigned> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(CachedBlock(100000));
    MLEndPass();
    ASSERT_GT(MLGetAllocated(), MLSoftLimit());

    // An allocation of a sixteenth of the soft limit runs the full test,
    // which frees one handle, the oldest first; the test after a purge is
    // skipped, so one allocation frees one handle.
    const auto large = static_cast<size_t>(MLThreshold());
    void* block = MLmalloc(large, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MLFindHandle(handles[0]), nullptr);
    EXPECT_NE(MLFindHandle(handles[1]), nullptr);
    EXPECT_EQ(MLMainHandleCount(), 7);
    MLfree(block);
    // Small allocations skip the test 16 times, then purge again.
    std::vector<void*> small;
    for (int i = 0; i < 17; ++i)
        small.push_back(MLmalloc(16, __FILE__, __LINE__));
    EXPECT_EQ(MLFindHandle(handles[1]), nullptr);
    EXPECT_EQ(MLMainHandleCount(), 6);
    for (void* b : small)
        MLfree(b);
}

TEST_F(MemoryManager, ManyPriorityHandlesArePurgedBeforeTheSoftLimitIsReached) {
    MakeMainRegistry();
    machine.availablePhysical = 8 * kMB; // soft limit 8 MB: more than 4 priority handles
    SetMemoryLimits(-1);
    std::vector<unsigned> cheap;
    for (int i = 0; i < 6; ++i)
        cheap.push_back(CachedBlock(400000, MLPurgeFirst));
    const unsigned plain = CachedBlock(400000);
    MLEndPass();
    ASSERT_GT(MLGetAllocated(), MLSoftLimit() / 4);
    ASSERT_LT(MLGetAllocated(), MLSoftLimit());
    EXPECT_EQ(MLCheckLimits(0, 1), MLVerdictPurgePriority);
    ASSERT_EQ(MLPurgeOne(MLVerdictPurgePriority), 1);
    EXPECT_EQ(MLFindHandle(cheap[0]), nullptr);
    ASSERT_EQ(MLPurgeOne(MLVerdictPurgePriority), 1);
    // Four priority handles left: no more than k = 4.
    EXPECT_EQ(MLCheckLimits(0, 1), MLVerdictFine);
    EXPECT_NE(MLFindHandle(plain), nullptr);
}

// Frames read one after another, each cached in a handle of its own and used
// in its own pass, as a user steps through large model output: with a user's
// limit the oldest frames are purged from the soft limit on, and the hard
// limit is neither passed nor warned about.
TEST_F(MemoryManager, AUserLimitIsKeptByPurgingOldFramesFromTheSoftLimitOn) {
    MakeMainRegistry();
    RecordingSink sink;
    const int64_t base = MLGetAllocated();
    const auto limit = static_cast<int32_t>(base + 64 * static_cast<int64_t>(kMB));
    SetMemoryLimits(limit);
    ASSERT_LT(MLSoftLimit(), MLHardLimit());
    sink.events.clear();
    // Frames larger than a tenth of the limit.
    const size_t frame = 8 * kMB;
    std::vector<unsigned> frames;
    int64_t peak = 0;
    for (int f = 0; f < 24; ++f) {
        MLEndPass();
        ASSERT_NO_THROW(frames.push_back(CachedBlock(frame))) << f;
        peak = std::max(peak, MLGetAllocated());
    }
    EXPECT_LE(peak, MLSoftLimit());
    EXPECT_GT(peak, MLSoftLimit() - static_cast<int64_t>(2 * frame)) << "the cache is used";
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(MLGrace(), 0);
    // The oldest frames went, the newest stay.
    EXPECT_EQ(MLFindHandle(frames[0]), nullptr);
    EXPECT_NE(MLFindHandle(frames[22]), nullptr);
    EXPECT_NE(MLFindHandle(frames[23]), nullptr);
}

// A cache filled between the soft and the hard limit within one pass (its
// handles cannot be purged until the pass ends), then one allocation larger
// than the grace: it purges before it is made, and goes on.
TEST_F(MemoryManager, AnAllocationLargerThanTheGracePurgesBeforeItPassesTheHardLimit) {
    MakeMainRegistry();
    RecordingSink sink;
    const int64_t base = MLGetAllocated();
    const auto limit = static_cast<int32_t>(base + 100 * static_cast<int64_t>(kMB));
    SetMemoryLimits(limit);
    sink.events.clear();
    std::vector<unsigned> cached;
    for (int f = 0; f < 9; ++f)
        cached.push_back(CachedBlock(10 * kMB));
    ASSERT_GT(MLGetAllocated(), MLSoftLimit());
    ASSERT_EQ(MLMainHandleCount(), 9) << "nothing was purgeable during the pass";
    MLEndPass();

    const size_t large = 15 * kMB;
    ASSERT_GT(static_cast<int64_t>(large), static_cast<int64_t>(limit * 0.1));
    void* block = nullptr;
    ASSERT_NO_THROW(block = MLmalloc(large, __FILE__, __LINE__));
    EXPECT_LE(MLGetAllocated(), MLHardLimit());
    // As much was purged as the allocation took, the oldest first.
    EXPECT_EQ(MLMainHandleCount(), 7);
    EXPECT_EQ(MLFindHandle(cached[0]), nullptr);
    EXPECT_EQ(MLFindHandle(cached[1]), nullptr);
    EXPECT_NE(MLFindHandle(cached[2]), nullptr);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(MLGrace(), 0);
    MLfree(block);
}

// The skipping of small allocations stops short of the hard limit: an
// allocation that would pass it is tested at once, however small.
TEST_F(MemoryManager, AnAllocationThatWouldPassTheHardLimitIsTestedAtOnce) {
    MakeMainRegistry();
    const auto limit = static_cast<int32_t>(MLGetAllocated() + static_cast<int64_t>(kMB));
    SetMemoryLimits(limit);
    ASSERT_GT(MLThreshold(), static_cast<int64_t>(kMB) / 32);
    EXPECT_EQ(MLCheckLimits(0, 1), MLVerdictFine); // a full test
    EXPECT_EQ(MLCheckLimits(8, 0), MLVerdictFine) << "skipped";
    const auto room = static_cast<size_t>(MLHardLimit() - MLGetAllocated());
    EXPECT_EQ(MLCheckLimits(room + 1, 0), MLVerdictPurge);
    EXPECT_EQ(MLGrace(), 0) << "nothing was allocated past the limit";
}

TEST_F(MemoryManager, TheHardLimitWarnsOnceGrantsGraceAndRaises) {
    MakeMainRegistry();
    RecordingSink sink;
    // A soft limit of 500,000 makes allocations of 31,250 bytes run the full
    // test; the hard limit is a user limit a little above the total now.
    machine.availablePhysical = 0;
    const int32_t hard = static_cast<int32_t>(MLGetAllocated()) + 200000;
    SetMemoryLimits(hard);
    ASSERT_EQ(MLHardLimit(), hard);
    const auto testing = static_cast<size_t>(MLThreshold());
    sink.events.clear();

    void* over = MLmalloc(210000, __FILE__, __LINE__);
    ASSERT_GT(MLGetAllocated(), hard);
    try {
        MLmalloc(testing, "here.cpp", 12);
        ADD_FAILURE() << "no error";
    } catch (const ErrML_Alloc& error) {
        EXPECT_EQ(std::string(error.File()), "here.cpp");
        EXPECT_EQ(error.Line(), 12);
    }
    EXPECT_EQ(MLGrace(), static_cast<int64_t>(hard * 0.1));
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0],
              (OutputEvent{OutputEvent::Popup, 0,
                           "quorWIN has exceeded it's HardMemory limit.  Remove objects before "
                           "proceeding."}));

    // Within the grace the verdict is to purge, and allocations go on
    // without a second warning.
    EXPECT_EQ(MLCheckLimits(0, 1), MLVerdictPurge);
    void* more = MLmalloc(testing, __FILE__, __LINE__);
    EXPECT_NE(more, nullptr);
    EXPECT_EQ(sink.events.size(), 1u);
    MLfree(more);
    MLfree(over);
    EXPECT_LE(MLGetAllocated(), hard);
}

using MemoryManagerDeathTest = MemoryManager;

// The end comes at once, from inside the allocation: no exit handler runs
// (one might wait on the drawing that the allocation interrupted).
TEST_F(MemoryManagerDeathTest, PassingTheHardLimitAndItsGraceEndsTheProgramWith255) {
    MakeMainRegistry();
    machine.availablePhysical = 0;
    EXPECT_EXIT(
        {
            std::atexit([] { std::_Exit(7); });
            const int32_t hard = static_cast<int32_t>(MLGetAllocated()) + 200000;
            SetMemoryLimits(hard);
            const auto testing = static_cast<size_t>(MLThreshold());
            keptAtExit[0] = MLmalloc(210000, __FILE__, __LINE__);
            try {
                MLmalloc(testing, __FILE__, __LINE__);
            } catch (const ErrML_Alloc&) {
                std::fprintf(stderr, "warned\n");
            }
            // Within the grace: allowed.
            keptAtExit[1] = MLmalloc(100000, __FILE__, __LINE__);
            std::fprintf(stderr, "within grace\n");
            // Past the grace: the end.
            MLmalloc(testing, __FILE__, __LINE__);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "warned\nwithin grace\n");
    EXPECT_NE(Log().find("quorWIN has exceeded it's HardMemory limit and is unable to continue.  "
                         "It will abort."),
              std::string::npos)
        << Log();
}

// With cached handles left, allocations past the hard limit purge them; the
// warning comes only once nothing is left to purge, and the end only beyond
// the grace.
TEST_F(MemoryManagerDeathTest, TheEndComesOnlyWithNothingLeftToPurge) {
    MakeMainRegistry();
    machine.availablePhysical = 0;
    EXPECT_EXIT(
        {
            RecordingSink sink;
            const int64_t hard = MLGetAllocated() + 400000;
            SetMemoryLimits(static_cast<int32_t>(hard));
            for (int i = 0; i < 3; ++i)
                CachedBlock(100000);
            MLEndPass();
            sink.events.clear();
            // Allocations that would pass the hard limit purge cached handles
            // (the blocks stay in use to the end).
            int passed = 0;
            for (int n = 0; n < 20 && MLMainHandleCount() > 0; ++n) {
                MLmalloc(90000, __FILE__, __LINE__);
                if (MLGetAllocated() > hard)
                    ++passed;
            }
            std::fprintf(stderr, "purged: %d handles left, %zu pop-ups, %d passes\n",
                         MLMainHandleCount(), sink.events.size(), passed);
            // Nothing purgeable is left: the total passes the hard limit, the
            // next allocation warns and is refused, within the grace they go
            // on, beyond it the program ends. The blocks are smaller than the
            // grace (a tenth of the limit).
            for (int n = 0; n < 100; ++n) {
                try {
                    MLmalloc(30000, __FILE__, __LINE__);
                } catch (const ErrML_Alloc&) {
                    std::fprintf(stderr, "refused after %zu pop-ups\n", sink.events.size());
                }
                if (MLGrace() != 0 && MLGetAllocated() <= hard + MLGrace())
                    std::fprintf(stderr, "within grace\n");
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(255),
        "purged: 0 handles left, 0 pop-ups, 0 passes\nrefused after 1 pop-ups\n(within "
        "grace\n)+$");
    EXPECT_NE(Log().find("quorWIN has exceeded it's HardMemory limit and is unable to continue.  "
                         "It will abort."),
              std::string::npos)
        << Log();
}

// A pass that caches more than the hard limit and its grace (its handles
// cannot be purged until it ends: the limit is passed, the user warned and one
// request refused, and the last block lands beyond the grace). Once the pass
// has ended, the next allocation purges the cached handles and goes on: the
// end is only for a server with nothing left to purge.
TEST_F(MemoryManagerDeathTest, HandlesCachedPastTheGraceArePurgedOnceTheirPassHasEnded) {
    MakeMainRegistry();
    EXPECT_EXIT(
        {
            RecordingSink sink;
            SetMemoryLimits(static_cast<int32_t>(MLGetAllocated() + 4 * static_cast<int64_t>(kMB)));
            const int64_t hard = MLHardLimit();
            sink.events.clear();
            // Up to the hard limit, past it, a refusal that grants the grace,
            // and past the grace.
            CachedBlock(static_cast<size_t>(hard - MLGetAllocated() - 1000));
            CachedBlock(100000);
            try {
                MLmalloc(100000, __FILE__, __LINE__);
            } catch (const ErrML_Alloc&) {
                std::fprintf(stderr, "refused\n");
            }
            CachedBlock(static_cast<size_t>(MLGrace()) + 100000);
            if (MLGetAllocated() > hard + MLGrace())
                std::fprintf(stderr, "past the grace with %d handles\n", MLMainHandleCount());
            MLEndPass();
            void* block = MLmalloc(1000, __FILE__, __LINE__);
            std::fprintf(stderr, "went on: %d handles left, %s the hard limit, %zu pop-ups\n",
                         MLMainHandleCount(), MLGetAllocated() <= hard ? "within" : "past",
                         sink.events.size());
            MLfree(block);
            // Out at once, as the end would be: the cached blocks stay.
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^refused\npast the grace with 3 handles\nwent on: 2 handles left, within the hard limit, "
        "1 pop-ups\n$");
}

TEST_F(MemoryManager, ARefusedReallocationLeavesTheBlockWithTheCaller) {
    MakeMainRegistry();
    RecordingSink sink;
    auto* block = static_cast<char*>(MLmalloc(64, __FILE__, __LINE__));
    std::strcpy(block, "kept");
    const int32_t hard = static_cast<int32_t>(MLGetAllocated()) + 100000;
    SetMemoryLimits(hard);
    void* filler = MLmalloc(150000, __FILE__, __LINE__);
    const int64_t total = MLGetAllocated();
    // A growth of a sixteenth of the soft limit runs the full test at once.
    const auto growth = static_cast<size_t>(MLThreshold()) * 2;
    EXPECT_THROW(MLrealloc(block, growth, __FILE__, __LINE__), ErrML_Alloc);
    EXPECT_EQ(MLGetAllocated(), total);
    EXPECT_STREQ(block, "kept");
    MLfree(filler);
    MLfree(block);
}

TEST_F(MemoryManager, UnsatisfiableRequestsPopUpAndRaise) {
    RecordingSink sink;
    const int64_t before = MLGetAllocated();
    EXPECT_THROW(MLmalloc(SIZE_MAX / 2, __FILE__, __LINE__), ErrML_Alloc);
    void* block = MLmalloc(16, __FILE__, __LINE__);
    EXPECT_THROW(MLrealloc(block, SIZE_MAX / 4, __FILE__, __LINE__), ErrML_Alloc);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].route, OutputEvent::Popup);
    EXPECT_EQ(sink.events[0].text.rfind("quorWIN is unable to allocate ", 0), 0u);
    EXPECT_EQ(sink.events[1].text.rfind("quorWIN is unable to reallocate ", 0), 0u);
    MLfree(block);
    EXPECT_EQ(MLGetAllocated(), before);
}

TEST_F(MemoryManager, OtherThreadsAreCountedWithoutTestingLimits) {
    MakeMainRegistry();
    const int64_t before = MLGetAllocated();
    std::vector<void*> blocks(100);
    std::thread worker([&] {
        for (void*& block : blocks)
            block = MLmalloc(512, __FILE__, __LINE__);
    });
    worker.join();
    EXPECT_GT(MLGetAllocated(), before + 100 * 512 - 1);
    // A block allocated there may be freed here.
    for (void* block : blocks)
        MLfree(block);
    EXPECT_EQ(MLGetAllocated(), before);

    // A failure there raises what the C++ library raises, and touches none
    // of the main thread's output.
    server_test::RecordingSink sink;
    bool badAlloc = false;
    std::thread failing([&] {
        try {
            MLmalloc(SIZE_MAX / 2, __FILE__, __LINE__);
        } catch (const std::bad_alloc&) {
            badAlloc = true;
        }
    });
    failing.join();
    EXPECT_TRUE(badAlloc);
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(MemoryManager, AllocationsWithASourceNameItInTheirError) {
    MakeMainRegistry();
    struct Big : MLAllocated {
        char bytes[40000];
    };
    machine.availablePhysical = 0; // allocations of 31,250 bytes run the full test
    const int32_t hard = static_cast<int32_t>(MLGetAllocated()) + 10;
    SetMemoryLimits(hard);
    void* filler = MLmalloc(1000, __FILE__, __LINE__);
    const int line = __LINE__ + 2;
    try {
        delete new (ML_HERE) Big;
        ADD_FAILURE() << "no error";
    } catch (const ErrML_Alloc& error) {
        EXPECT_EQ(error.Line(), line);
        EXPECT_NE(std::string(error.File()).find("memory_manager_test.cpp"), std::string::npos);
    }
    MLfree(filler);
}

MLMemoryStatus TinyMachine() {
    MLMemoryStatus status;
    status.availablePhysical = 0; // soft limit 500,000
    status.availablePaging = 1ull << 34;
    return status;
}

class MemoryManagerLinked : public LinkedServerTest {};

TEST_F(MemoryManagerLinked, AnAllocationNeverThrowsTheInterruptAndKeepsItForTheCaller) {
    MLSetMemoryStatusSource(TinyMachine);
    MLNewHandle(1, nullptr);
    MLEndPass();
    SetMemoryLimits(-1);
    const auto testing = static_cast<size_t>(MLThreshold());
    // Above the soft limit: the next full test asks for a purge.
    void* filler = MLmalloc(600000, __FILE__, __LINE__);
    EnableHolds(1);
    SendCommand(58);
    // The short way, the way that purges, and a reallocation.
    void* block = nullptr;
    EXPECT_NO_THROW(block = MLmalloc(100, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    MLfree(block);
    EXPECT_NO_THROW(block = MLmalloc(testing, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HoldCount(), 0);
    EXPECT_NE(Log().find("MLmalloc  :  Holding throw to avoid memory leak!"), std::string::npos);
    EXPECT_NO_THROW(block = MLrealloc(block, 1000, __FILE__, __LINE__));
    EXPECT_NE(Log().find("MLrealloc  :  Holding throw to avoid memory leak!"), std::string::npos);
    MLfree(block);
    MLfree(filler);
    // The caller's next outermost release serves the command.
    SigHold hold;
    EXPECT_THROW(SigRelease(hold), Interupt_c);
}

} // namespace
