// The front end and the server as two processes on one link: the test is the
// front end, link_peer the server. Thousands of commands of random types and
// lengths go one way, runs of collapsible commands among them and records
// placed on the ring's end; every command the server receives is answered
// with a back-message of random type and length.

#include "../link_test_fixture.h"
#include "link_traffic.h"

#include "link/link_event.h"
#include "link/message_frame.h"
#include "link/message_queue.h"
#include "link/shm_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace link_traffic;
using Clock = std::chrono::steady_clock;

// The long runs get a name of their own, so that the label stress stays
// with them.
#ifdef QUOR_LINK_STRESS
using LinkTrafficStress = LinkTest;
#define LINK_TRAFFIC LinkTrafficStress
constexpr int kCommands = 200000;
constexpr auto kTimeLimit = std::chrono::minutes(20);
#else
using LinkTraffic = LinkTest;
#define LINK_TRAFFIC LinkTraffic
constexpr int kCommands = 10000;
constexpr auto kTimeLimit = std::chrono::minutes(3);
#endif

// The merging rules, stated on the plan rather than on frame bytes.
bool Collapsible(const PlannedCommand& c) {
    switch (c.type) {
    case 25:
    case 38:
    case 58:
    case 59:
    case 60:
    case 61:
    case 63:
    case 64:
    case 72:
    case 73:
        return true;
    case 40:
        return c.objectClass == 4 && c.objectKind == 5;
    default:
        return false;
    }
}

bool Replaces(const PlannedCommand& older, const PlannedCommand& newer) {
    if (!Collapsible(older) || !Collapsible(newer) || older.type != newer.type)
        return false;
    switch (newer.type) {
    case 25:
        return older.step == newer.step;
    case 60:
    case 61:
        return older.axis == newer.axis;
    case 63:
    case 64:
    case 72:
        return older.k12 == newer.k12 && older.k14 == newer.k14 && older.k16 == newer.k16;
    case 73:
        return older.k12 == newer.k12;
    default: // 38, 40, 58, 59
        return true;
    }
}

// The server process; killed if the test ends before it does.
class Peer {
public:
    Peer(Mode mode, int count, uint32_t seed, const std::string& folder) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::string modeText = mode == Mode::Batch ? "batch" : "stream";
        std::string countText = std::to_string(count);
        std::string seedText = std::to_string(seed);
        char* argv[] = {const_cast<char*>(QUOR_LINK_PEER), modeText.data(), countText.data(),
                        seedText.data(), nullptr};
        if (posix_spawn(&pid_, QUOR_LINK_PEER, &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Peer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    // False once the process has ended; its exit status is kept.
    bool Running() {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return true;
        status_ = status;
        pid_ = -1;
        return false;
    }
    // The exit code, -1 when it did not end by itself in time.
    int Finish(Clock::time_point deadline) {
        while (Running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (pid_ > 0)
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// The front end's end: reads and checks the server's answers.
class FrontEnd {
public:
    FrontEnd(ShmComm_c& comm, uint32_t seed) : comm_(comm), seed_(seed) {}

    void ReadAnswers() {
        MsgFrame_c frame;
        while (GetFrame(comm_, frame) == 1) {
            const int32_t index = frame.reserved;
            const int32_t seq = frame.Int32At(0);
            const int32_t intact = frame.Int32At(4);
            MsgFrame_c expected = BuildReply(seed_, index, seq, intact);
            if (index != answers_)
                Fail("answer " + std::to_string(index) + " came in place of " +
                     std::to_string(answers_));
            else if (std::memcmp(&expected, &frame, sizeof frame) != 0)
                Fail("answer " + std::to_string(index) + " is not as sent");
            if (index > 0) {
                delivered.push_back(seq);
                if (intact != 1)
                    Fail("command " + std::to_string(seq) + " reached the server damaged");
            }
            answers_ = index + 1;
        }
    }
    bool Ready() const { return answers_ > 0; }
    int32_t Answers() const { return answers_; }
    int failures = 0;
    std::vector<int32_t> delivered;

private:
    void Fail(const std::string& what) {
        if (++failures <= 5)
            ADD_FAILURE() << what;
    }
    ShmComm_c& comm_;
    uint32_t seed_;
    int32_t answers_ = 0;
};

struct Outcome {
    std::vector<PlannedCommand> plan;
    std::vector<int32_t> delivered;
};

// Runs one exchange; the front end sends the plan and collects which
// commands the server received.
void Exchange(Mode mode, uint32_t seed, const std::string& folder, Outcome& outcome) {
    outcome.plan = PlanCommands(seed, kCommands, mode);
    const std::vector<PlannedCommand>& plan = outcome.plan;
    const auto deadline = Clock::now() + kTimeLimit;

    ShmComm_c comm;
    comm.Open(1);
    LinkEvent_c event;
    CreateCommEvent(event);
    Peer peer(mode, kCommands, seed, folder);
    ASSERT_TRUE(peer.Started());
    FrontEnd front(comm, seed);

    // Between reads of the answers: fails when the server has ended, when
    // the run takes too long, or when no answer has come for a while (a lost
    // command leaves the front end waiting).
    auto lastAnswer = Clock::now();
    int32_t answers = 0;
    auto pause = [&](const char* waiting) {
        if (front.Answers() != answers) {
            answers = front.Answers();
            lastAnswer = Clock::now();
        }
        if (!peer.Running() || Clock::now() > deadline ||
            Clock::now() - lastAnswer > std::chrono::seconds(20)) {
            ADD_FAILURE() << "the server ended or did not answer while " << waiting;
            return false;
        }
        // Between two looks of the loops that call this.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return true;
    };
    // Wait until the server is up, as the front end waits for message 35.
    while (front.ReadAnswers(), !front.Ready())
        if (!pause("starting"))
            return;

    MsgQueue_c queue;
    const int32_t lastSeq = plan.back().seq;
    if (mode == Mode::Batch) {
        size_t next = 0;
        while (next < plan.size()) {
            size_t first = next;
            do {
                queue.Queue(BuildCommand(seed, plan[next]), plan[next].size);
            } while (!EndsBatch(plan[next++].type));
            ASSERT_EQ(queue.Flush(comm), static_cast<int>(next - first)) << "a batch did not fit";
            event.Set();
            const int32_t batchEnd = plan[next - 1].seq;
            while (front.ReadAnswers(),
                   front.delivered.empty() || front.delivered.back() != batchEnd) {
                if (front.failures > 0)
                    return;
                if (!pause("reading a batch"))
                    return;
            }
        }
    } else {
        for (const PlannedCommand& command : plan) {
            queue.Queue(BuildCommand(seed, command), command.size);
            if (queue.Flush(comm) > 0)
                event.Set();
            front.ReadAnswers();
        }
        while (queue.Count() > 0) {
            if (queue.Flush(comm) > 0)
                event.Set();
            front.ReadAnswers();
            if (!peer.Running()) {
                ADD_FAILURE() << "the server ended while commands were waiting";
                return;
            }
        }
        while (front.ReadAnswers(), front.delivered.empty() || front.delivered.back() != lastSeq) {
            if (front.failures > 0)
                return;
            if (!pause("reading the last answers"))
                return;
        }
    }
    EXPECT_EQ(peer.Finish(deadline), 0);
    EXPECT_EQ(front.failures, 0);
    outcome.delivered = front.delivered;
}

// How many records of the plan start 1 to 3 bytes before the ring's end (the
// length word split), exactly at its start after a record that ended on the
// end, and with only the data split.
struct EndCounts {
    int lengthSplit = 0;
    int endedOnEnd = 0;
    int dataSplit = 0;
};

EndCounts CountRecordsAtTheEnd(const std::vector<PlannedCommand>& plan) {
    EndCounts counts;
    int64_t total = 0;
    for (const PlannedCommand& command : plan) {
        const int32_t record = 4 + kMsgHeaderSize + command.size;
        const int32_t left = kShmRingCapacity - static_cast<int32_t>(total % kShmRingCapacity);
        if (left >= 1 && left <= 3)
            ++counts.lengthSplit;
        else if (left < record)
            ++counts.dataSplit;
        total += record;
        if (total % kShmRingCapacity == 0)
            ++counts.endedOnEnd;
    }
    return counts;
}

void ExpectPlanReachesTheEdges(const std::vector<PlannedCommand>& plan) {
    EndCounts counts = CountRecordsAtTheEnd(plan);
    EXPECT_GT(counts.lengthSplit, 10);
    EXPECT_GT(counts.endedOnEnd, 3);
    EXPECT_GT(counts.dataSplit, 10);
    int runs = 0;
    for (size_t i = 0; i + 1 < plan.size(); ++i)
        runs += Replaces(plan[i], plan[i + 1]);
    EXPECT_GT(runs, static_cast<int>(plan.size()) / 50);
}

TEST_F(LINK_TRAFFIC, BatchesArriveOnceInOrderMergedExactlyByTheRules) {
    Outcome outcome;
    Exchange(Mode::Batch, 20240611, scratch_.path().string(), outcome);
    if (HasFailure())
        return;
    const auto& plan = outcome.plan;
    ExpectPlanReachesTheEdges(plan);

    // A batch is whole in the ring before the server reads it, so each
    // command that the next one replaces is merged away, and no other.
    std::vector<int32_t> expected;
    for (size_t i = 0; i < plan.size(); ++i)
        if (!(i + 1 < plan.size() && Replaces(plan[i], plan[i + 1])))
            expected.push_back(plan[i].seq);
    EXPECT_LT(expected.size(), plan.size());
    EXPECT_EQ(outcome.delivered, expected);
}

TEST_F(LINK_TRAFFIC, StreamArrivesOnceInOrderMergingOnlyWhatMayMerge) {
    Outcome outcome;
    Exchange(Mode::Stream, 77031, scratch_.path().string(), outcome);
    if (HasFailure())
        return;
    const auto& plan = outcome.plan;
    ExpectPlanReachesTheEdges(plan);

    // Commands arrive in order, each once; one may be missing only where the
    // command after it replaces it.
    const auto& delivered = outcome.delivered;
    size_t at = 0;
    int merged = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (at < delivered.size() && delivered[at] == plan[i].seq) {
            ++at;
            continue;
        }
        ++merged;
        ASSERT_TRUE(i + 1 < plan.size() && Replaces(plan[i], plan[i + 1]))
            << "command " << i << " (type " << plan[i].type << ") was lost";
    }
    EXPECT_EQ(at, delivered.size()) << "commands out of order or twice";
    RecordProperty("merged", merged);
}

} // namespace
