/*
 * Checks when a model sync check asks a data set to synchronise and when it answers 1 to hold the
 * animation. Each fake is registered as both frame list and data file, with its in-use flag, time
 * state and running flag fixed at construction. ModelSyncCheck then reads those answers through
 * the registration, and the fake counts the calls that reach it. Registry and switch are shared by
 * the whole process, so TearDown restores both.
 */
#include "server/model_sync.h"

#include "recording_sink.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using server_test::ServerTest;

// A data set's frame list and data file in one, recording what it is asked.
class FakeDataSet : public ModelSyncFrameList, public ModelSyncDataFile {
public:
    FakeDataSet(int inUse, int timeState, int running)
        : inUse_(inUse), timeState_(timeState), running_(running) {}

    int IsInUseNow() override { return inUse_; }
    int GetTimeState() override { return timeState_; }
    void SyncDataSet(DataSet*) override { ++syncs; }
    int IsModelRunning(DataSet*) override {
        // Counted so that a test can prove the question was not put at all, whatever the answer
        // would be.
        ++runningAsked;
        return running_;
    }

    int syncs = 0;
    int runningAsked = 0;

private:
    int inUse_;
    int timeState_;
    int running_;
};

// Registrations live across tests of one process: each test removes its own.
class ModelSync : public ServerTest {
protected:
    void TearDown() override {
        // The fakes are locals of the test body and already destroyed here, so no check may run
        // before their registrations go.
        registrations_.clear();
        SetModelSync(0);
        ServerTest::TearDown();
    }

    MSregisterModelData& Register(FakeDataSet& data) {
        // The null data set is enough because the fake ignores the DataSet argument of its calls.
        registrations_.push_back(std::make_unique<MSregisterModelData>(&data, &data, nullptr));
        return *registrations_.back();
    }

    // Held by pointer so that a reference returned by Register stays valid when the vector grows.
    std::vector<std::unique_ptr<MSregisterModelData>> registrations_;
};

TEST_F(ModelSync, IdsCountUpAndRemovalKeepsTheOrderAndTheCapacity) {
    FakeDataSet a(1, 5, 0), b(1, 5, 0), c(1, 5, 0);
    const int countBefore = ModelSyncCount();
    const uint32_t first = Register(a).Id();
    const uint32_t second = Register(b).Id();
    Register(c);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(ModelSyncCount(), countBefore + 3);
    const int capacity = ModelSyncCapacity();

    // Destroying the middle registration takes its entry out; the ids on either side must still
    // ascend.
    registrations_.erase(registrations_.begin() + 1);
    EXPECT_EQ(ModelSyncCount(), countBefore + 2);
    EXPECT_EQ(ModelSyncCapacity(), capacity);
    EXPECT_EQ(FindModelData(second), nullptr);
    ASSERT_NE(FindModelData(first), nullptr);
    for (int i = 1; i < ModelSyncCount(); ++i)
        EXPECT_LT(ModelSyncEntries()[i - 1].id, ModelSyncEntries()[i].id);
    // A removed id is not given again.
    EXPECT_GT(Register(b).Id(), second + 1);
}

TEST_F(ModelSync, AnEmptyRegistryAnswersZero) {
    for (int step : {0, 1, 2})
        EXPECT_EQ(ModelSyncCheck(step), 0);
}

TEST_F(ModelSync, WithTheSwitchOffDataSetsAtTheEdgeAreSyncedAndNothingHolds) {
    struct Case {
        int timeState;
        int stepKind;
        int syncs;
    };
    // State 1 syncs on forward and jump, 0 on backward and jump, 2 on all three; step kind 7 syncs
    // neither state tried with it.
    const Case cases[] = {
        {1, ModelSyncForward, 1},
        {1, ModelSyncBackward, 0},
        {1, ModelSyncJump, 1},
        {0, ModelSyncForward, 0},
        {0, ModelSyncBackward, 1},
        {0, ModelSyncJump, 1},
        {2, ModelSyncForward, 1},
        {2, ModelSyncBackward, 1},
        {2, ModelSyncJump, 1},
        {2, 7, 0},
        {5, ModelSyncForward, 0},
        {5, ModelSyncJump, 0},
        {1, 7, 0},
    };
    for (const Case& c : cases) {
        FakeDataSet data(1, c.timeState, 1);
        Register(data);
        EXPECT_EQ(ModelSyncCheck(c.stepKind), 0);
        EXPECT_EQ(data.syncs, c.syncs) << c.timeState << " / " << c.stepKind;
        EXPECT_EQ(data.runningAsked, 0) << "not asked with the switch off";
        // The fake dies with this iteration, and a leftover entry would be checked again in the
        // next case.
        registrations_.clear();
    }
}

TEST_F(ModelSync, WithTheSwitchOnARunningModelHoldsTheAnimationAtItsEdge) {
    SetModelSync(1);
    FakeDataSet atLast(1, 1, 1);
    FakeDataSet inMiddle(1, 4, 1);
    Register(atLast);
    Register(inMiddle);
    EXPECT_EQ(ModelSyncCheck(ModelSyncForward), 1);
    EXPECT_EQ(atLast.syncs, 1);
    EXPECT_EQ(inMiddle.syncs, 0);
    EXPECT_EQ(ModelSyncCheck(ModelSyncBackward), 0);
    EXPECT_EQ(atLast.syncs, 1);
    EXPECT_EQ(inMiddle.syncs, 0);

    FakeDataSet stopped(1, 1, 0);
    // The running set at its last frame would otherwise still make the forward check answer 1.
    registrations_.clear();
    Register(stopped);
    EXPECT_EQ(ModelSyncCheck(ModelSyncForward), 0);
    EXPECT_EQ(stopped.syncs, 1);
}

// A data set loaded with one frame is followed as one at either end of its frames: its only frame
// is its first and its last.
TEST_F(ModelSync, ASingleFrameIsSyncedBeforeEveryStepAndNeverHolds) {
    for (int running : {0, 1}) {
        FakeDataSet single(1, 2, running);
        Register(single);
        for (int step : {0, 1, 2})
            EXPECT_EQ(ModelSyncCheck(step), 0);
        EXPECT_EQ(single.syncs, 3) << running;
        // With the switch on a running model's data set is synced before any check; a
        // single frame still never holds the animation.
        SetModelSync(1);
        for (int step : {0, 1, 2, 9})
            EXPECT_EQ(ModelSyncCheck(step), 0);
        // Three syncs came with the switch off. Running adds four, step 9 included, giving 7;
        // stopped adds three, giving 6.
        EXPECT_EQ(single.syncs, running ? 7 : 6) << running;
        SetModelSync(0);
        registrations_.clear();
    }
}

TEST_F(ModelSync, ADataSetNotInUseIsNeverTouched) {
    SetModelSync(1);
    // Running at its last frame, it would be synced and hold a forward step if it were in use.
    FakeDataSet idle(0, 1, 1);
    Register(idle);
    for (int step : {0, 1, 2})
        EXPECT_EQ(ModelSyncCheck(step), 0);
    EXPECT_EQ(idle.syncs, 0);
    EXPECT_EQ(idle.runningAsked, 0);
}

} // namespace
