/*
 * Runs both ends of the link in one process and checks what crosses it. Output calls such as
 * msgprintf and SetStatusText become back-messages, which a test drains on the front end's side
 * with BackMessages and decodes by type. Commands go the other way: SendCommand writes a frame and
 * sets the link event, and ReceiveMsg takes it out.
 */
#include "server/server_link.h"

#include "message_samples.h"
#include "recording_sink.h"
#include "server_fixture.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include <gtest/gtest.h>

namespace {

using server_test::LinkedServerTest;
using server_test::ServerTest;

class ServerOutput : public LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        // Set after the base SetUp, whose ResetProcessState puts the sink back to null.
        SetMessageOutputSink(&BackMessageOutputSink());
    }
};

TEST_F(ServerOutput, TheStatusGoesOutOnlyWhenItChanges) {
    struct Case {
        std::vector<const char*> texts;
        std::vector<std::string> sent;
    };
    const std::string longText = "Loading a very long status text";
    // A text is kept cut to 20 characters, and a new one is compared with that cut form. The
    // 31-character text thus differs each time and goes out twice, while a repeated "Ready" goes
    // out once.
    const Case cases[] = {
        {{"Ready", "Ready"}, {"Ready"}},
        {{"Rendering", "Ready", "Rendering"}, {"Rendering", "Ready", "Rendering"}},
        {{longText.c_str(), longText.c_str()}, {longText.substr(0, 20), longText.substr(0, 20)}},
    };
    for (const Case& c : cases) {
        ResetStatusText();
        for (const char* text : c.texts)
            SetStatusText(text);
        std::vector<std::string> sent;
        for (const MsgFrame_c& frame : BackMessages()) {
            EXPECT_EQ(frame.type, StatusTextMsg::kType);
            EXPECT_EQ(frame.ByteAt(20), 0);
            sent.push_back(StatusTextMsg::From(frame).text);
        }
        EXPECT_EQ(sent, c.sent) << c.texts.front();
    }
    EXPECT_STREQ(CurrentStatusText(), longText.substr(0, 20).c_str());
}

TEST_F(ServerOutput, MessagesAndPopUpsGoToTheFrontEndAndTheLog) {
    const std::string text(258, 'm');
    // Of the 258 characters 256 travel, with the closing zero at byte 256; the log keeps all of
    // them.
    msgprintf(0, 0, "%s", text.c_str());
    puprintf(0, 0, 3, "Unable to open font file %s", "x.fnt");
    const std::vector<MsgFrame_c> sent = BackMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(MessageTextMsg::From(sent[0]).text, text.substr(0, 256));
    EXPECT_EQ(sent[0].ByteAt(256), 0);
    const PopupMsg popup = PopupMsg::From(sent[1]);
    EXPECT_EQ(popup.kind, kServerPopupProblem);
    EXPECT_EQ(popup.text, "Unable to open font file x.fnt");
    EXPECT_NE(Log().find("msgprintf(41): " + text + "\n"), std::string::npos);
}

TEST_F(ServerOutput, BackMessagesThatFindTheRingFullWaitAndKeepTheirOrder) {
    // Pop-ups of 1,040 bytes each: the ring holds 31 of them.
    const int total = 45;
    // The kind carries the loop index, as a sequence number for the order check. With 31 in the
    // ring, the other 14 wait in the queue.
    for (int i = 0; i < total; ++i)
        puprintf(0, 0, i, "pop-up %d", i);
    EXPECT_GT(BackMsgQueueCount(), 0);
    std::vector<int32_t> kinds;
    // Each round empties the ring, then FlushBackMsgs refills it from the queue. The limit of five
    // rounds ends the loop if the queue stops moving.
    for (int round = 0; round < 5 && static_cast<int>(kinds.size()) < total; ++round) {
        for (const MsgFrame_c& frame : BackMessages())
            kinds.push_back(PopupMsg::From(frame).kind);
        FlushBackMsgs();
    }
    ASSERT_EQ(static_cast<int>(kinds.size()), total);
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(kinds[static_cast<size_t>(i)], i);
    EXPECT_EQ(BackMsgQueueCount(), 0);
}

TEST_F(ServerOutput, EveryBackMessageTravelsAsItsSenderPackedIt) {
    std::vector<MessageSample> samples = BackMessageSamples();
    ASSERT_EQ(samples.size(), 47u);
    for (const MessageSample& sample : samples) {
        EXPECT_EQ(SndBackMsg(sample.encode(), sample.payloadSize), 0);
        const std::vector<MsgFrame_c> sent = BackMessages();
        ASSERT_EQ(sent.size(), 1u) << sample.name;
        EXPECT_EQ(sent[0].type, sample.type);
        EXPECT_TRUE(sample.decodesToSample(sent[0])) << sample.name;
    }
}

TEST_F(ServerOutput, AnUnknownBackMessageIsReportedAndNotSent) {
    server_test::RecordingSink sink;
    for (int32_t type : {0, 48, -1}) {
        MsgFrame_c frame;
        frame.type = type;
        // The result is 0 as for a message that is sent, so only the sink and the empty ring show
        // the refusal.
        EXPECT_EQ(SndBackMsg(frame, 0), 0);
    }
    EXPECT_TRUE(BackMessages().empty());
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[1].text, "quorWIN: SndBackMsg: Unknown message type 48\n");
}

TEST_F(ServerOutput, StandAloneRunsSendNothingAndTellOnlyTheLog) {
    SetStandAloneMode(1);
    msgprintf(0, 0, "%s", "only logged\n");
    SetStatusText("Ready");
    // 1 instead of 0: the message is dropped, neither sent nor queued.
    EXPECT_EQ(SndBackMsg(ServerReadyMsg{}), 1);
    EXPECT_TRUE(BackMessages().empty());
    EXPECT_EQ(BackMsgQueueCount(), 0);
    EXPECT_NE(Log().find("msgprintf(41): only logged"), std::string::npos);
    EXPECT_STREQ(CurrentStatusText(), "Ready");
}

TEST_F(ServerOutput, CommandsAreReadWithMergingAndAWaitSeesThem) {
    MsgFrame_c step = FrameStepCmd{}.ToFrame();
    // Two equal steps in a row are read as one, so the second ReceiveMsg already returns the
    // acknowledge request.
    SendCommand(step, FrameStepCmd::kPayloadSize);
    SendCommand(step, FrameStepCmd::kPayloadSize);
    SendCommand(AcknowledgeRequestCmd{}.ToFrame(), 0);
    EXPECT_EQ(MsgPending(), 1);
    EXPECT_EQ(LinkWait(), 0) << "the link event was set";
    MsgFrame_c frame;
    ASSERT_EQ(ReceiveMsg(frame), 1);
    EXPECT_EQ(frame.type, FrameStepCmd::kType);
    ASSERT_EQ(ReceiveMsg(frame), 1);
    EXPECT_EQ(frame.type, AcknowledgeRequestCmd::kType);
    // -2 means linked with nothing to read; without a link the result is -1.
    EXPECT_EQ(ReceiveMsg(frame), -2);
    EXPECT_EQ(MsgPending(), 0);
    EXPECT_EQ(LinkWait(), -1);
}

using UnlinkedServer = ServerTest;

// The plain fixture never calls LinkOpen. Reading fails, but a back-message is accepted with 0 and
// stays queued, unlike in a stand-alone run.
TEST_F(UnlinkedServer, ReadsNothingAndKeepsBackMessagesWaiting) {
    MsgFrame_c frame;
    EXPECT_EQ(GetMsg(frame), -1);
    EXPECT_EQ(ReceiveMsg(frame), -1);
    EXPECT_EQ(MsgPending(), 0);
    EXPECT_EQ(SndBackMsg(ServerReadyMsg{}), 0);
    EXPECT_EQ(BackMsgQueueCount(), 1);
}

} // namespace
