// The server end of the two-process link tests: attaches to the block and the
// link event that the test made, announces itself with back-message 35, then
// reads commands with merging and answers each one it receives, until it gets
// command 57.
//
//   link_peer batch|stream <count> <seed>

#include "link_traffic.h"

#include "link/link_event.h"
#include "link/message_merge.h"
#include "link/message_queue.h"
#include "link/shm_link.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace link_traffic;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: link_peer batch|stream <count> <seed>\n");
        return 2;
    }
    const Mode mode = std::strcmp(argv[1], "batch") == 0 ? Mode::Batch : Mode::Stream;
    const int count = std::atoi(argv[2]);
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const std::vector<PlannedCommand> plan = PlanCommands(seed, count, mode);

    ShmComm_c comm;
    comm.Open(2);
    CommEvent_c events;

    MsgQueue_c outgoing;
    int32_t replies = 0;
    auto answer = [&](int32_t seq, int32_t intact) {
        outgoing.Queue(BuildReply(seed, replies, seq, intact), ReplySize(seed, replies));
        ++replies;
        outgoing.Flush(comm);
    };
    answer(0, 0); // server ready

    MsgReceiver_c receiver([&comm](MsgFrame_c& frame) { return GetFrame(comm, frame); },
                           [](const char* text) { std::fprintf(stderr, "link_peer: %s", text); });
    int failures = 0;
    int32_t last = -1;
    bool quit = false;
    while (!quit) {
        int fired = events.Wait();
        // In batch mode a batch is read only once it is whole in the ring.
        if (mode == Mode::Batch && fired != 0) {
            outgoing.Flush(comm);
            continue;
        }
        MsgFrame_c frame;
        int result = 0;
        while (!quit && (result = receiver.Receive(frame)) == 1) {
            const int32_t seq = frame.reserved;
            int32_t intact = 0;
            if (seq > last && seq < static_cast<int32_t>(plan.size())) {
                MsgFrame_c expected = BuildCommand(seed, plan[seq]);
                intact = std::memcmp(&expected, &frame, sizeof frame) == 0;
            }
            if (!intact) {
                ++failures;
                std::fprintf(stderr, "link_peer: command %d (type %d) after %d is not as sent\n",
                             seq, frame.type, last);
            }
            last = seq;
            answer(seq, intact);
            quit = frame.type == 57;
            // A batch ends here: the next one is read only after its event,
            // once it is whole in the ring.
            if (mode == Mode::Batch && EndsBatch(frame.type))
                break;
        }
        if (!quit && result == -1) {
            std::fprintf(stderr, "link_peer: the link failed\n");
            return 3;
        }
        outgoing.Flush(comm);
    }
    // The front end reads on until it has every answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (outgoing.Count() > 0 && std::chrono::steady_clock::now() < deadline) {
        if (outgoing.Flush(comm) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (outgoing.Count() > 0) {
        std::fprintf(stderr, "link_peer: %d answers could not be sent\n", outgoing.Count());
        return 4;
    }
    return failures == 0 ? 0 : 5;
}
