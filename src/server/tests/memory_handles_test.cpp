/*
 * The tests drive server memory handles through building, committing, locking, purging and
 * freeing, and check the results through lookups, counts and the allocation total. A handle starts
 * pending, where MLLock does not find it; MLCommitHandle moves it to the main registry, and
 * MLEndPass drops what is still pending and makes handles used in that pass open to purging. Leak
 * checks take MLGetAllocated first and compare it again once the blocks should be gone. The later
 * fixture adds a linked client, so that a command can interrupt work between building and commit.
 */
#include "server/memory_handles.h"

#include "recording_sink.h"
#include "server_fixture.h"

#include "server/server_errors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using server_test::LinkedServerTest;
using server_test::OutputEvent;
using server_test::RecordingSink;
using server_test::ServerTest;

// Both registries come and go with the passes; the accounting in these tests
// is compared at the end of a pass, with the main registry made beforehand.
void MakeMainRegistry() {
    // The handle made here is not committed, so MLEndPass drops it again and the main registry
    // starts out empty.
    MLNewHandle(1, nullptr);
    MLEndPass();
}

class MemoryHandles : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        MakeMainRegistry();
        // With limits set here, the first full limit test has no need to set them itself in the
        // middle of a test. -1 means no user limit.
        SetMemoryLimits(-1);
    }

    // A committed, unlocked data handle holding a block of size bytes.
    static unsigned Committed(size_t size = 64, int priority = MLDefaultPriority) {
        // Zero asks MLHandleAlloc for a new number, which it writes back; a number already given
        // is filled again instead.
        unsigned number = 0;
        MLHandleAlloc(&number, 3, MLfree, size);
        MLSetPurgePriority(number, priority);
        MLCommitHandle(number);
        // A locked handle is no candidate for purging, so without this the purge tests would find
        // nothing to free.
        MLUnlock(number);
        return number;
    }
};

// An object that says when it goes.
class Tracked : public MLObject_c {
public:
    explicit Tracked(int* destroyed) : destroyed_(destroyed) {}
    ~Tracked() override { ++*destroyed_; }

private:
    // Points to a counter in the test, which must outlive the object; that way the count can still
    // be read after the object is deleted.
    int* destroyed_;
};

TEST_F(MemoryHandles, TheUsualSequenceBuildsCommitsAndFindsTheContentsAgain) {
    unsigned number = 0;
    ASSERT_EQ(MLLock(1, number), nullptr);
    auto* data = static_cast<char*>(MLHandleAlloc(&number, 5, MLfree, 32));
    ASSERT_NE(number, 0u);
    std::strcpy(data, "frame 3");
    // Until it is committed nobody finds it.
    EXPECT_EQ(MLLock(1, number), nullptr);
    EXPECT_EQ(MLPendingHandleCount(), 1);
    MLCommitHandle(number);
    MLUnlock(number);
    EXPECT_EQ(MLPendingHandleCount(), 0);
    EXPECT_EQ(MLMainHandleCount(), 1);

    // The same address comes back: committing moves the record between registries and leaves the
    // contents where they are.
    EXPECT_EQ(MLLock(9, number), data);
    const MLHandle* record = MLFindHandle(number);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->locked, 1);
    // The lock's tag (9) is kept apart from the tag given at creation (5), and the last unlock
    // sets it back to -1.
    EXPECT_EQ(record->lockTag, 9);
    EXPECT_EQ(record->tag, 5);
    EXPECT_EQ(record->Kind(), MLHandle::DataBlock);
    MLUnlock(number);
    EXPECT_EQ(record->locked, 0);
    EXPECT_EQ(record->lockTag, -1);
}

TEST_F(MemoryHandles, NumbersCountUpAndAreNeverGivenTwice) {
    // The release function decides the kind: MLfree makes a data block, null makes an object
    // handle.
    const unsigned first = MLNewHandle(1, MLfree);
    const unsigned second = MLNewHandle(1, nullptr);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(MLFindHandle(second)->Kind(), MLHandle::Object);
    MLEndPass();
    // The pass end dropped both pending handles, yet the count goes on: after n and n + 1 comes n
    // + 2.
    EXPECT_EQ(MLNewHandle(1, MLfree), second + 1);
}

TEST_F(MemoryHandles, PurgingChoosesByPriorityThenAgeAndSparesHighPriorities) {
    const unsigned three = Committed(64, 3);
    const unsigned two = Committed(64, 2);
    const unsigned five = Committed(64, 5);
    MLEndPass();
    // Lower priorities go first, so the handle with 2 is taken before the older one with 3.
    EXPECT_EQ(MLPurgeOne(MLVerdictPurge), 1);
    EXPECT_EQ(MLFindHandle(two), nullptr);
    EXPECT_EQ(MLPurgeOne(MLVerdictHardLimit), 1);
    EXPECT_EQ(MLFindHandle(three), nullptr);
    // The remaining handle is unlocked and its pass has ended, so only its priority of 5 keeps it
    // from being chosen.
    EXPECT_EQ(MLPurgeOne(MLVerdictPurge), 0);
    EXPECT_NE(MLFindHandle(five), nullptr);
    // Unknown levels choose nothing.
    EXPECT_EQ(MLPurgeOne(7), 0);
}

TEST_F(MemoryHandles, PriorityPurgingTakesOnlyPriorityOneHandles) {
    const unsigned plain = Committed();
    MLEndPass();
    // The plain handle is old enough for an ordinary purge, but this level looks only at priority
    // 1 and frees nothing.
    EXPECT_EQ(MLPurgeOne(MLVerdictPurgePriority), 0);
    const unsigned cheap = Committed();
    // The priority is changed after the commit here, so the list of priority handles has to follow
    // changes to handles already in the main registry.
    MLSetPurgePriority(cheap, MLPurgeFirst);
    EXPECT_EQ(MLMainPriorityCount(), 1);
    MLEndPass();
    EXPECT_EQ(MLPurgeOne(MLVerdictPurgePriority), 1);
    EXPECT_EQ(MLFindHandle(cheap), nullptr);
    EXPECT_NE(MLFindHandle(plain), nullptr);
    EXPECT_EQ(MLMainPriorityCount(), 0);
    // Leaving priority 1 takes a handle off the list.
    const unsigned again = Committed(64, MLPurgeFirst);
    MLSetPurgePriority(again, 3);
    EXPECT_EQ(MLMainPriorityCount(), 0);
}

TEST_F(MemoryHandles, AHandleUsedInThisPassIsSparedUntilThePassEnds) {
    const unsigned number = Committed();
    // Committed in this pass: not yet a candidate. Asking whether a purge
    // could free one frees nothing and agrees with the purge.
    EXPECT_EQ(MLCanPurge(MLVerdictPurge), 0);
    EXPECT_EQ(MLPurgeOne(MLVerdictPurge), 0);
    MLEndPass();
    // The lock marks the handle as used in the new pass. Unlocking does not undo that; only the
    // next MLEndPass makes it a candidate again.
    ASSERT_NE(MLLock(1, number), nullptr);
    EXPECT_EQ(MLCanPurge(MLVerdictPurge), 0) << "locked";
    EXPECT_EQ(MLPurgeOne(MLVerdictPurge), 0) << "locked";
    MLUnlock(number);
    EXPECT_EQ(MLPurgeOne(MLVerdictPurge), 0) << "locked during this pass";
    MLEndPass();
    EXPECT_EQ(MLCanPurge(MLVerdictPurge), 1);
    EXPECT_EQ(MLCanPurge(MLVerdictPurgePriority), 0) << "not a priority handle";
    EXPECT_NE(MLFindHandle(number), nullptr);
    EXPECT_EQ(MLPurgeOne(MLVerdictPurge), 1);
    EXPECT_EQ(MLLock(1, number), nullptr);
    EXPECT_EQ(MLCanPurge(MLVerdictPurge), 0);
}

TEST_F(MemoryHandles, APurgedNumberIsBuiltAgainUnderTheSameNumber) {
    const int64_t before = MLGetAllocated();
    unsigned number = Committed(1000);
    MLEndPass();
    ASSERT_EQ(MLPurgeOne(MLVerdictPurge), 1);
    EXPECT_EQ(MLGetAllocated(), before) << "the contents went with the purge";
    const unsigned kept = number;
    // The purge removed the record, so the old number must be brought back before it can be
    // filled. MLHandleAlloc then gets a number other than zero and keeps it.
    EXPECT_EQ(MLReuseHandle(number, 4, MLfree), 1);
    MLHandleAlloc(&number, 4, MLfree, 1000);
    EXPECT_EQ(number, kept);
    MLCommitHandle(number);
    EXPECT_NE(MLLock(1, number), nullptr);
    MLUnlock(number);
    MLFreeHandle(number);
    MLEndPass();
    EXPECT_EQ(MLGetAllocated(), before);
}

TEST_F(MemoryHandles, RefillingACommittedHandleReleasesItsOldContents) {
    const int64_t before = MLGetAllocated();
    unsigned number = Committed(5000);
    // Filling a committed handle takes it out of the main registry until the next commit. If the
    // first block were not released here, the final total would be 5000 bytes too high.
    MLHandleAlloc(&number, 3, MLfree, 100);
    EXPECT_EQ(MLMainHandleCount(), 0) << "it is pending again";
    EXPECT_EQ(MLPendingHandleCount(), 1);
    MLCommitHandle(number);
    MLFreeHandle(number);
    MLEndPass();
    EXPECT_EQ(MLGetAllocated(), before);
}

TEST_F(MemoryHandles, FreeingAPendingHandleDoesNothing) {
    unsigned number = 0;
    MLHandleAlloc(&number, 3, MLfree, 64);
    // Freeing acts on committed handles only; a pending one is left to the pass end.
    MLFreeHandle(number);
    EXPECT_EQ(MLPendingHandleCount(), 1);
    EXPECT_NE(MLFindHandle(number), nullptr);
}

TEST_F(MemoryHandles, CommittingWithoutContentsIsLoggedAndTheHandleDroppedAtThePassEnd) {
    RecordingSink sink;
    const unsigned number = MLNewHandle(3, MLfree);
    // A commit that fails this way leaves the handle pending, so the caller may still look it up
    // until MLEndPass removes it.
    MLCommitHandle(number);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0], (OutputEvent{OutputEvent::Message, 0,
                                           "quorWIN: Illegal memory space - NULL base pointer\n"}));
    EXPECT_EQ(MLPendingHandleCount(), 1);
    MLEndPass();
    EXPECT_EQ(MLPendingHandleCount(), 0);
    EXPECT_EQ(MLFindHandle(number), nullptr);
}

TEST_F(MemoryHandles, ThePassEndReleasesWhatWasNeverCommitted) {
    const int64_t before = MLGetAllocated();
    unsigned fresh = 0;
    MLHandleAlloc(&fresh, 3, MLfree, 20000);
    unsigned refilled = Committed(64);
    // This handle was committed once, but the refill made it pending. The pass end drops it whole,
    // and the earlier contents do not come back.
    MLHandleAlloc(&refilled, 3, MLfree, 30000);
    int destroyed = 0;
    unsigned objectHandle = 0;
    MLPrepareHandle(&objectHandle, 3, nullptr);
    MLSetHandleObject(objectHandle, new Tracked(&destroyed));
    // The two uncommitted blocks alone make 20000 + 30000 = 50000 bytes.
    ASSERT_GT(MLGetAllocated(), before + 50000);
    MLEndPass();
    EXPECT_EQ(MLGetAllocated(), before);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(MLLock(1, fresh), nullptr);
    EXPECT_EQ(MLLock(1, refilled), nullptr);
}

TEST_F(MemoryHandles, AnObjectAndItsHandleLetGoOfEachOther) {
    int destroyed = 0;
    unsigned number = 0;
    MLPrepareHandle(&number, 2, nullptr);
    auto* object = new Tracked(&destroyed);
    MLSetHandleObject(number, object);
    EXPECT_EQ(object->OwnerHandle(), number);
    MLCommitHandle(number);
    EXPECT_EQ(MLLockObject<Tracked>(1, number), object);
    MLUnlock(number);

    // Deleting the object empties its handle.
    delete object;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(MLLock(1, number), nullptr) << "the record stays, without contents";
    MLUnlock(number);

    // Freeing the handle deletes the object it holds.
    auto* second = new Tracked(&destroyed);
    // The variable still holds the emptied handle's number, so the second object goes into an
    // existing record.
    MLPrepareHandle(&number, 2, nullptr);
    MLSetHandleObject(number, second);
    MLCommitHandle(number);
    MLFreeHandle(number);
    EXPECT_EQ(destroyed, 2);

    // A block is not an object: a kind 1 handle refuses one.
    MLPrepareHandle(&number, 2, nullptr);
    int block = 0;
    MLSetHandleData(number, &block);
    EXPECT_EQ(MLFindHandle(number)->GetContents(), nullptr);
}

TEST_F(MemoryHandles, TheDumpWritesTwoLinesPerHandle) {
    const unsigned number = Committed(16);
    scratch_.path();
    const std::string path = scratch_.file("dump.txt");
    std::FILE* stream = std::fopen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    MLDumpHandles(stream);
    // Closing flushes the stream; the lines are read back through a second stream on the same
    // file.
    std::fclose(stream);
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    char expected[64];
    std::snprintf(expected, sizeof expected, "  0   %3u     2    3     0  ", number);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the line may vary.
    EXPECT_EQ(first.rfind(expected, 0), 0u) << first;
    EXPECT_EQ(second.rfind("0x", 0), 0u) << second;
}

class MemoryHandlesInterrupted : public LinkedServerTest {
protected:
    // Runs the work; when it throws the interrupt, does as the main loop
    // does: re-enables holds and reads the waiting command. Whether it threw.
    template <class Work> bool Interrupted(Work&& work) {
        try {
            work();
        } catch (const Interupt_c&) {
            SetInterruptInProgress(0);
            EnableHolds(1);
            MsgFrame_c command;
            EXPECT_EQ(ReceiveMsg(command), 1);
            return true;
        }
        return false;
    }
};

TEST_F(MemoryHandlesInterrupted, AnInterruptBetweenCreationAndCommitLeaksNothing) {
    // The linked fixture does not make the registry itself, so it is made before the total is
    // taken; otherwise it would count as a leak.
    MakeMainRegistry();
    EnableHolds(1);
    const int64_t before = MLGetAllocated();
    unsigned number = 0;
    const bool interrupted = Interrupted([&] {
        SigHold work;
        MLHandleAlloc(&number, 3, MLfree, 100000);
        // A command arrives while the contents are being computed; the next
        // outermost release cuts the work short before the commit.
        SendCommand(58);
        // This is the outermost release, so it throws and the commit below is not reached. The
        // block stays with the pending handle.
        SigRelease(work);
        MLCommitHandle(number);
    });
    ASSERT_TRUE(interrupted);
    // Unwinding has not freed the block: number is a plain integer with no destructor. The pass
    // end is what releases it.
    EXPECT_GT(MLGetAllocated(), before);
    // The next redraw starts a new pass.
    MLEndPass();
    EXPECT_EQ(MLGetAllocated(), before);
    EXPECT_EQ(MLLock(1, number), nullptr);
}

// Cleanup unlocks, in destructors too: a command that arrives while a block
// is locked is served by the next outermost release, never by the unlock.
TEST_F(MemoryHandlesInterrupted, UnlockingNeverThrowsTheInterrupt) {
    MakeMainRegistry();
    EnableHolds(1);
    unsigned number = 0;
    MLHandleAlloc(&number, 3, MLfree, 1000);
    MLCommitHandle(number);
    ASSERT_NE(MLLock(3, number), nullptr);
    SendCommand(58);
    struct UnlockOnLeaving {
        unsigned number;
        // Destructors are noexcept by default, so a throw from MLUnlock here would end the program
        // instead of reaching a handler.
        ~UnlockOnLeaving() { MLUnlock(number); }
    };
    EXPECT_NO_THROW({ UnlockOnLeaving unlock{number}; });
    const bool interrupted = Interrupted([] {
        // An empty hold and release is enough to serve the waiting command, which shows that the
        // unlock left it in place.
        SigHold next;
        SigRelease(next);
    });
    EXPECT_TRUE(interrupted);
}

// Counts the objects made through the lock-or-make step.
class Made : public MLObject_c {
public:
    Made() { ++count; }
    // Shared by all objects of the class and kept between tests, so a test that reads it sets it
    // to zero first.
    static inline int count = 0;
};

TEST_F(MemoryHandles, LockOrMakeFillsAnEmptyHandleOnceAndUnlocksOnLeaving) {
    Made::count = 0;
    unsigned slot = 0;
    Made* first = nullptr;
    {
        MLHandleUnlock unlock;
        // The call also stores the number in the guard, whose destructor unlocks at the closing
        // brace. A new object comes back locked but pending, so the commit has to follow inside
        // the block.
        first = MLLockOrMakeObject<Made>(3, &slot, unlock);
        ASSERT_NE(slot, 0u);
        EXPECT_EQ(unlock.number, slot);
        EXPECT_EQ(first->OwnerHandle(), slot);
        EXPECT_EQ(MLFindHandle(slot)->locked, 1);
        MLCommitHandle(slot);
    }
    EXPECT_EQ(MLFindHandle(slot)->locked, 0);

    // A committed object is locked again, not made again.
    {
        MLHandleUnlock unlock;
        EXPECT_EQ(MLLockOrMakeObject<Made>(3, &slot, unlock), first);
        EXPECT_EQ(MLFindHandle(slot)->locked, 1);
    }
    EXPECT_EQ(Made::count, 1);
    EXPECT_EQ(MLFindHandle(slot)->locked, 0);

    // Once the contents are gone a new object goes into the same number.
    const unsigned number = slot;
    // Freeing empties the handle but leaves the slot's number alone, so the next call makes a
    // second object under that number and the count goes from 1 to 2.
    MLFreeHandle(slot);
    {
        MLHandleUnlock unlock;
        Made* again = MLLockOrMakeObject<Made>(3, &slot, unlock);
        EXPECT_EQ(slot, number);
        EXPECT_EQ(again->OwnerHandle(), number);
        MLCommitHandle(slot);
    }
    EXPECT_EQ(Made::count, 2);
    MLFreeHandle(slot);
}

} // namespace
