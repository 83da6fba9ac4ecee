/*
 * These tests open and release nested SigHold records and check when a waiting command becomes a
 * thrown Interupt_c. Hold count, interrupt-in-progress flag and stop request are shared server
 * state that the tests read and sometimes set by hand. A command usually goes in first, and the
 * release that brings the count to zero then decides whether to throw. The last test runs with
 * holds switched off.
 */
#include "server/interrupt_holds.h"

#include "recording_sink.h"
#include "server_fixture.h"

#include "server/server_errors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using server_test::LinkedServerTest;
using server_test::RecordingSink;
using server_test::ServerTest;

class InterruptHolds : public LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        EnableHolds(1);
    }
};

TEST_F(InterruptHolds, OnlyTheOutermostReleaseInterrupts) {
    auto outer = std::make_unique<SigHold>();
    {
        SigHold middle;
        {
            SigHold inner;
            EXPECT_EQ(HoldCount(), 3);
            // The command arrives at depth 3. Leaving the two inner scopes takes the count to 2
            // and then 1 without a throw.
            SendCommand(58);
        }
        EXPECT_EQ(HoldCount(), 2);
    }
    EXPECT_EQ(HoldCount(), 1);
    EXPECT_THROW(SigRelease(*outer), Interupt_c);
    EXPECT_EQ(HoldCount(), 0);
    EXPECT_EQ(InterruptInProgress(), 1);
    EXPECT_EQ(SignalArrived(), 1);
    // While the interrupt unwinds holds are off: nothing counts or throws.
    EXPECT_EQ(HoldsEnabled(), 0);
    {
        SigHold during;
        EXPECT_EQ(HoldCount(), 0);
    }
    // The command is still in the ring for the dispatcher.
    EXPECT_EQ(MsgPending(), 1);
}

TEST_F(InterruptHolds, ARecordReleasedTwiceDoesNothingTheSecondTime) {
    SigHold outer;
    SigHold record;
    SigRelease(record);
    EXPECT_EQ(HoldCount(), 1);
    // The record remembers that it was released, so the count goes 2, 1, 1 and outer's hold
    // survives. Holding it twice likewise adds only one.
    SigRelease(record);
    EXPECT_EQ(HoldCount(), 1);
    record.Hold();
    record.Hold();
    EXPECT_EQ(HoldCount(), 2);
    SigRelease(record);
    SigRelease(outer);
    EXPECT_EQ(HoldCount(), 0);
}

TEST_F(InterruptHolds, AnErrorLeavesItsHoldWithoutInterruptingAndTheCommandRunsLater) {
    SendCommand(58);
    RecordingSink sink;
    try {
        SigHold hold;
        // The hold's destructor runs while this error unwinds. A second exception escaping there
        // would call std::terminate.
        throw ErrML_NoSpace(__FILE__, __LINE__);
    } catch (const quorErr&) {
        EXPECT_EQ(HoldCount(), 0);
    }
    EXPECT_EQ(InterruptInProgress(), 0);
    // The next outermost release serves the command.
    SigHold next;
    EXPECT_THROW(SigRelease(next), Interupt_c);
}

TEST_F(InterruptHolds, AnyOtherExceptionUnwindsThroughHoldsWithoutTerminating) {
    SendCommand(58);
    EXPECT_THROW(
        {
            SigHold outer;
            SigHold inner;
            throw std::runtime_error("stop");
        },
        std::runtime_error);
    EXPECT_EQ(HoldCount(), 0);
    // Sending alone does not set this, as the worker thread test shows, so the request was noted
    // although nothing was thrown for it.
    EXPECT_EQ(StopRequested(), 1);
    SigHold next;
    EXPECT_THROW(SigRelease(next), Interupt_c);
}

TEST_F(InterruptHolds, AReleaseWithoutACommandFlushesWaitingBackMessages) {
    MsgFrame_c frame;
    frame.type = ServerReadyMsg::kType;
    // The frame only waits in the queue until the hold below goes from 1 back to 0.
    ASSERT_EQ(QueueBackMsg(frame, 0), 1);
    EXPECT_TRUE(BackMessages().empty());
    { SigHold hold; }
    const std::vector<MsgFrame_c> sent = BackMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, ServerReadyMsg::kType);
    EXPECT_EQ(BackMsgQueueCount(), 0);
}

TEST_F(InterruptHolds, AnInterruptInProgressIsNotThrownAgain) {
    // Set by hand to imitate an interrupt still unwinding. The release records the stop request
    // but does not throw.
    SetInterruptInProgress(1);
    SendCommand(58);
    SigHold hold;
    EXPECT_NO_THROW(SigRelease(hold));
    EXPECT_EQ(StopRequested(), 1);
    // Once that interrupt is over, the next outermost release serves the command (and no later
    // test meets the request).
    SetInterruptInProgress(0);
    SigHold next;
    EXPECT_THROW(SigRelease(next), Interupt_c);
}

TEST_F(InterruptHolds, AReleaseBelowZeroIsReportedAndActsAsOutermost) {
    RecordingSink sink;
    SigHold hold;
    // The record still counts itself as held, so its release would take the count to -1.
    SetHoldCount(0);
    SendCommand(58);
    EXPECT_THROW(SigRelease(hold), Interupt_c);
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events[0].text, " quorWIN: SigHolds violation.\n");
    EXPECT_EQ(HoldCount(), 0);
}

TEST_F(InterruptHolds, HoldsOnAnotherThreadNeitherCountNorThrow) {
    SendCommand(58);
    bool threw = false;
    // Starting at -1 shows that the worker really read a count of 0.
    int countSeen = -1;
    std::thread worker([&] {
        try {
            SigHold hold;
            countSeen = HoldCount();
            SigRelease(hold);
        } catch (const Interupt_c&) {
            threw = true;
        }
    });
    worker.join();
    EXPECT_FALSE(threw);
    EXPECT_EQ(countSeen, 0);
    EXPECT_EQ(StopRequested(), 0);
}

TEST_F(InterruptHolds, AQuietHoldNeverThrowsAndLeavesTheCommandForTheNextRelease) {
    SendCommand(58);
    {
        // Declared first, so destroyed last: inner takes the count from 2 to 1, and the quiet hold
        // makes the outermost release.
        SigHoldQuiet quiet;
        SigHold inner;
        EXPECT_EQ(HoldCount(), 2);
    }
    EXPECT_EQ(HoldCount(), 0);
    SigHold next;
    EXPECT_THROW(SigRelease(next), Interupt_c);
}

TEST_F(InterruptHolds, AQuietReleaseInsideOtherHoldsKeepsTheirCount) {
    SigHold outer;
    SigHold second;
    {
        SigHoldQuiet quiet;
        EXPECT_EQ(HoldCount(), 3);
    }
    EXPECT_EQ(HoldCount(), 2);
}

using StandAloneHolds = ServerTest;

TEST_F(StandAloneHolds, NeitherCountNorThrow) {
    ASSERT_EQ(HoldsEnabled(), 0);
    SigHold outer;
    SigHold inner;
    EXPECT_EQ(HoldCount(), 0);
    // A record made while holds are off is not active.
    EXPECT_EQ(outer.Active(), 0);
    EXPECT_NO_THROW(SigRelease(inner));
    EXPECT_NO_THROW(SigRelease(outer));
}

} // namespace
