/*
 * Checks the queue that keeps outgoing frames until the link can take them. Frames go in with
 * their payload size, and a flush offers them oldest first until one is refused; that frame and
 * those behind it stay for the next flush. One case uses a scripted sender, another a real ring
 * that is too small for the whole load.
 */
#include "link_test_fixture.h"

#include "link/message_frame.h"
#include "link/message_queue.h"
#include "link/shm_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using MessageQueue = LinkTest;

// The first payload word is three times the id, so a frame whose header and payload were mixed up
// would show.
MsgFrame_c Numbered(int32_t id, int32_t type = 17) {
    MsgFrame_c frame;
    frame.type = type;
    frame.reserved = id;
    frame.SetInt32(0, id * 3);
    return frame;
}

TEST(MessageQueueOrder, SendsOldestFirstAndKeepsWhatIsRefused) {
    MsgQueue_c queue;
    for (int32_t id = 1; id <= 5; ++id)
        EXPECT_EQ(queue.Queue(Numbered(id), 4 * id), 1);
    EXPECT_EQ(queue.Count(), 5);

    std::vector<int32_t> sent;
    std::vector<int32_t> sizes;
    int budget = 2;
    // Captures by reference, so raising budget between flushes lets the same sender take more
    // frames: 1 and 2 first, then 3, then 4 to 6.
    auto send = [&](const MsgFrame_c& frame, int32_t size) {
        if (budget == 0)
            return 0;
        --budget;
        sent.push_back(frame.reserved);
        sizes.push_back(size);
        return 1;
    };
    EXPECT_EQ(queue.Flush(send), 2);
    EXPECT_EQ(queue.Count(), 3);
    // Queued later, sent after those waiting.
    queue.Queue(Numbered(6), 0);
    budget = 1;
    EXPECT_EQ(queue.Flush(send), 1);
    budget = 100;
    EXPECT_EQ(queue.Flush(send), 3);
    EXPECT_EQ(queue.Flush(send), 0);
    EXPECT_EQ(sent, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(sizes, (std::vector<int32_t>{4, 8, 12, 16, 20, 0}));
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(MessageQueue, FramesHeldBackByAFullRingGoLaterInOrder) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    MsgQueue_c queue;
    const int total = 40;
    // About 117,000 payload bytes in all, more than the ring takes at once.
    for (int32_t id = 0; id < total; ++id)
        queue.Queue(Numbered(id, 1 + id % 47), 2900 + id);

    int sent = queue.Flush(front);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, total);
    EXPECT_EQ(queue.Count(), total - sent);

    std::vector<int32_t> received;
    MsgFrame_c frame;
    // Pending is checked as well, because the last flush can empty the queue while its frames
    // still lie in the ring.
    while (queue.Count() > 0 || server.Pending()) {
        while (GetFrame(server, frame) == 1) {
            received.push_back(frame.reserved);
            EXPECT_EQ(frame.type, 1 + frame.reserved % 47);
            EXPECT_EQ(frame.Int32At(0), frame.reserved * 3);
        }
        queue.Flush(front);
    }
    std::vector<int32_t> expected;
    for (int32_t id = 0; id < total; ++id)
        expected.push_back(id);
    EXPECT_EQ(received, expected);
}

// Sizes just outside both ends of the allowed range give 0, leave the queue empty and are logged.
TEST_F(MessageQueue, FrameOfNoPayloadSizeIsRefused) {
    MsgQueue_c queue;
    EXPECT_EQ(queue.Queue(Numbered(1), -1), 0);
    EXPECT_EQ(queue.Queue(Numbered(2), kMsgPayloadSize + 1), 0);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_NE(Log().find("Message of type 17 with a payload of -1 bytes not queued"),
              std::string::npos)
        << Log();
}

} // namespace
