#pragma once

#include "link/message_frame.h"

#include "ssclib/ss_list.h"

#include <cstdint>
#include <functional>

// One waiting message: the frame, its payload size and alignment.
struct MsgQueueEntry {
    MsgFrame_c frame;
    int32_t size = 0;
    int32_t align = 0;
};

static_assert(sizeof(MsgQueueEntry) == 3104, "a queue entry is 3104 bytes");

// A program's send queue. New entries go in at the front of the list and are
// sent from its last node, so the ring gets them in the order they were
// queued.
class MsgQueue_c {
public:
    // Sends one frame; nonzero when the ring took it whole.
    using Sender = std::function<int(const MsgFrame_c& frame, int32_t size)>;

    // Appends a copy of the frame with its payload size. A size that is not
    // one of a payload could never be sent and would hold up every later
    // frame: such a frame is logged and refused (0); else 1.
    int Queue(const MsgFrame_c& frame, int32_t size);
    // Sends the oldest entries while the sender takes them; the first one it
    // refuses stays the oldest. Returns the number sent.
    int Flush(const Sender& send);
    // Flush through a ring.
    int Flush(ShmComm_c& comm);

    int Count() const { return list_.Count(); }
    void Clear() { list_.Clear(); }

private:
    ssList<MsgQueueEntry> list_;
};
