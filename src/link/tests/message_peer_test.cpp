#include "link_test_fixture.h"
#include "message_samples.h"

#include "link/link_event.h"
#include "link/message_frame.h"
#include "link/shm_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

using MessagePeer = LinkTest;

// The Python front end of frames_peer.py, read line by line.
class PythonFrontEnd {
public:
    explicit PythonFrontEnd(int rounds) {
        const std::string command = quor_test::python() +
                                    " -B " QUOR_SOURCE_DIR "/src/link/tests/peer/frames_peer.py " +
                                    std::to_string(rounds) + " 30 2>&1";
        pipe_ = popen(command.c_str(), "r");
    }
    ~PythonFrontEnd() {
        if (pipe_ != nullptr)
            Finish();
    }

    bool Started() const { return pipe_ != nullptr; }

    std::string ReadLine() {
        char line[4096];
        if (std::fgets(line, sizeof line, pipe_) == nullptr)
            return "";
        return line;
    }

    // The rest of what it printed, and its exit status.
    std::string Finish() {
        std::string rest;
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            rest += line;
        status_ = pclose(pipe_);
        pipe_ = nullptr;
        return rest;
    }
    int Status() const { return status_; }

private:
    FILE* pipe_ = nullptr;
    int status_ = -1;
};

// The Python front end packs every sample command from the link's tables; the
// server side decodes each with its struct and expects the same fields and
// bytes. Then the server side sends every sample back-message, which the
// Python side unpacks and checks. Several rounds make both rings wrap.
TEST_F(MessagePeer, BothEndsPackAndReadEveryPayloadAlike) {
    constexpr int kRounds = 4;
    PythonFrontEnd frontEnd(kRounds);
    ASSERT_TRUE(frontEnd.Started());
    const std::string first = frontEnd.ReadLine();
    ASSERT_EQ(first, "ready\n") << first << frontEnd.Finish();

    ShmComm_c server;
    server.Open(2);
    LinkEvent_c event;
    ASSERT_EQ(event.Open(LinkEventName()), 0);

    const auto commands = CommandSamples();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The front end sets the link event after its commands, as the server's idle
    // wait expects.
    ASSERT_EQ(event.Wait(10000), 1) << "the front end never set the link event";
    for (int round = 0; round < kRounds; ++round) {
        for (const MessageSample& sample : commands) {
            SCOPED_TRACE("command " + sample.name + " (" + std::to_string(sample.type) +
                         ") of round " + std::to_string(round));
            MsgFrame_c frame;
            std::memset(frame.payload, 0xA5, sizeof frame.payload);
            int got = GetFrame(server, frame);
            while (got != 1 && std::chrono::steady_clock::now() < deadline) {
                event.Wait(20);
                got = GetFrame(server, frame);
            }
            ASSERT_EQ(got, 1) << frontEnd.Finish();
            ASSERT_EQ(frame.type, sample.type);
            EXPECT_EQ(frame.reserved, round);
            EXPECT_TRUE(sample.decodesToSample(frame));
            const MsgFrame_c own = sample.encode();
            EXPECT_EQ(0, std::memcmp(frame.payload, own.payload, sample.payloadSize))
                << "the bytes differ from what the struct packs";
        }
    }

    for (int round = 0; round < kRounds; ++round) {
        for (const MessageSample& sample : BackMessageSamples()) {
            MsgFrame_c frame = sample.encode();
            frame.reserved = round;
            int put = PutFrame(server, frame, sample.payloadSize);
            while (put < 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                put = PutFrame(server, frame, sample.payloadSize);
            }
            ASSERT_EQ(put, sample.payloadSize + kMsgHeaderSize) << sample.name;
        }
    }

    const std::string report = frontEnd.Finish();
    EXPECT_TRUE(WIFEXITED(frontEnd.Status()) && WEXITSTATUS(frontEnd.Status()) == 0) << report;
    EXPECT_NE(report.find("done 0"), std::string::npos) << report;
    server.Close();
}

} // namespace
