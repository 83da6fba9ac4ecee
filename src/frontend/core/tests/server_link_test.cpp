// The front end's end of the link, with the test playing the server's end:
// nothing goes out before back-message 35, then everything in order; a full
// ring holds frames back without losing or reordering them; a server that ends
// is noticed and nothing more is sent to it; the names go when the link closes.

#include "front_end_fakes.h"

#include "core/messages.h"

#include "link/back_messages.h"
#include "link/link_event.h"
#include "link/shm_link.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <thread>

namespace {

// A link of its own per test (a name suffix), with the server's end attached in this process.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        static int counter = 0;
        suffix_ = "_core_link_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        setenv("QUOR_LINK_SUFFIX", suffix_.c_str(), 1);
        savedFlags_ = DebugFlags;
        DebugFlags = 0;
        CloseCommLink(); // nothing queued by earlier tests
    }
    void TearDown() override {
        server_.Close();
        serverEvent_.Close();
        CloseCommLink();
        EXPECT_FALSE(std::filesystem::exists("/dev/shm" + LinkBlockName()));
        EXPECT_FALSE(std::filesystem::exists("/dev/shm/sem." + LinkEventName().substr(1)));
        unsetenv("QUOR_LINK_SUFFIX");
        DebugFlags = savedFlags_;
    }

    void AttachServer() {
        server_.Open(2);
        ASSERT_EQ(serverEvent_.Open(LinkEventName()), 0);
    }
    void ServerSends(const MsgFrame_c& frame, int32_t size) {
        ASSERT_EQ(PutFrame(server_, frame, size), size + kMsgHeaderSize);
    }
    std::vector<int> ServerReads() {
        std::vector<int> types;
        MsgFrame_c frame;
        while (GetFrame(server_, frame) == 1)
            types.push_back(frame.type);
        return types;
    }

    ShmComm_c server_;
    LinkEvent_c serverEvent_;

private:
    std::string suffix_;
    int32_t savedFlags_ = 0;
};

TEST_F(LinkTest, CommandsWaitForBackMessage35AndThenGoInOrder) {
    FakeControlPanel panel;
    ASSERT_EQ(OpenCommLink(), 1);
    AttachServer();
    EXPECT_FALSE(ServerReady());
    SndMsg(39);
    SndMsg(4, static_cast<short>(3), 0, 0, 0, 0, "");
    SndMsg(52, -1, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, -1.0, 0, 0);
    SndMsg(25, 4);
    SndMsg(19, 9);
    SndMsg(21);
    CommTimerTick();
    EXPECT_TRUE(ServerReads().empty()) << "nothing goes out before the server is ready";
    EXPECT_EQ(serverEvent_.Wait(0), 0);

    ServerSends(ServerReadyMsg{}.ToFrame(), 0);
    DispatchBackMsgs();
    EXPECT_TRUE(ServerReady());
    EXPECT_EQ(ServerReads(), (std::vector<int>{39, 4, 52, 25, 19, 21}));
    EXPECT_EQ(serverEvent_.Wait(0), 1) << "the server was woken once";
    EXPECT_EQ(serverEvent_.Wait(0), 0);

    // Once ready, each command goes at once.
    SndMsg(58);
    EXPECT_EQ(ServerReads(), std::vector<int>{58});
}

TEST_F(LinkTest, AFullRingHoldsFramesBackInOrder) {
    FakeControlPanel panel;
    ASSERT_EQ(OpenCommLink(), 1);
    AttachServer();
    ServerSends(ServerReadyMsg{}.ToFrame(), 0);
    DispatchBackMsgs();
    ASSERT_TRUE(ServerReady());
    // Colour tables of 3096 bytes each: the ring takes ten; the rest wait in the queue.
    std::vector<unsigned char> table(3072, 0);
    for (int i = 0; i < 14; ++i)
        SndMsg(26, MsgBlock{table.data(), 3072}, i, i, 1);
    SndMsg(58);
    std::vector<int> firsts;
    MsgFrame_c frame;
    while (GetFrame(server_, frame) == 1)
        firsts.push_back(frame.type == 26 ? frame.Int32At(3076) : -frame.type);
    ASSERT_LT(firsts.size(), 15u) << "the ring could not hold every frame";
    CommTimerTick(); // the next tick sends what waited
    while (GetFrame(server_, frame) == 1)
        firsts.push_back(frame.type == 26 ? frame.Int32At(3076) : -frame.type);
    std::vector<int> expected;
    for (int i = 0; i < 14; ++i)
        expected.push_back(i);
    expected.push_back(-58);
    EXPECT_EQ(firsts, expected);
}

TEST_F(LinkTest, BackMessagesAreReadUntilTheRingIsEmpty) {
    ASSERT_EQ(OpenCommLink(), 1);
    AttachServer();
    MessageLines lines;
    ServerSends(MessageTextMsg{"first line\n"}.ToFrame(), MessageTextMsg::kPayloadSize);
    ServerSends(MessageTextMsg{"second line\n"}.ToFrame(), MessageTextMsg::kPayloadSize);
    MsgFrame_c unknown = msg::EmptyFrame(49);
    ServerSends(unknown, 0);
    CommTimerTick();
    const std::vector<std::string> expected = {"first line", "second line",
                                               ProgramName + ": Unknown back-message type 49"};
    EXPECT_EQ(lines.Lines(), expected);
    MsgFrame_c frame;
    EXPECT_EQ(GetBackMsg(&frame), -2);
}

TEST_F(LinkTest, NoServerModeStartsNothingAndSendsNothing) {
    DebugFlags = kDebugNoServer;
    CommandWatch watch(false);
    InitChildConn();
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + LinkBlockName()));
    SndMsg(58);
    EXPECT_EQ(watch.Types(), std::vector<int>{58}) << "packed all the same";
    EXPECT_EQ(FlushMsgQueue(), 0);
    MsgFrame_c frame;
    EXPECT_EQ(GetBackMsg(&frame), -2);
    DispatchBackMsgs();
}

TEST_F(LinkTest, AServerThatEndsIsNoticedAndNothingMoreIsSent) {
    // A stand-in server that waits to be ended.
    quor_test::ScratchDir root;
    std::filesystem::create_directories(root.path() / "bin");
    const std::filesystem::path program = root.path() / "bin" / "quorWIN";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nexec sleep 30\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string savedRoot = RootFolder;
    RootFolder = root.path().string();
    FakeControlPanel panel;
    InitChildConn();
    RootFolder = savedRoot;
    AttachServer();
    ServerSends(ServerReadyMsg{}.ToFrame(), 0);
    CommTimerTick();
    ASSERT_TRUE(ServerReady());
    EXPECT_FALSE(ServerLost());

    MessageLines lines;
    ASSERT_GT(ServerProcessId(), 0);
    ASSERT_EQ(::kill(ServerProcessId(), SIGKILL), 0);
    for (int i = 0; i < 100 && !ServerLost(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CommTimerTick();
    }
    ASSERT_TRUE(ServerLost());
    ASSERT_FALSE(lines.Lines().empty());
    EXPECT_NE(lines.Lines()[0].find("The graphics server quorWIN was ended by signal 9"),
              std::string::npos)
        << lines.Lines()[0];
    SndMsg(58);
    CommTimerTick();
    EXPECT_TRUE(ServerReads().empty());
}

} // namespace
