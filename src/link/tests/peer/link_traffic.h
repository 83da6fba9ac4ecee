#pragma once

// The traffic that the two-process link tests send: a plan of commands that
// both ends rebuild from one seed, and the back-messages with which the peer
// answers each command it receives.

#include "link/message_frame.h"

#include <cstdint>
#include <vector>

namespace link_traffic {

enum class Mode {
    // Commands go in batches that each fit the ring, and each batch ends with
    // command 21 (or the final 57); the peer reads only after the link event,
    // so every run it merges is known in advance.
    Batch,
    // Commands go as fast as the ring takes them; the peer reads whenever it
    // finds them.
    Stream,
};

// Bytes of commands (records included) in one batch at most.
inline constexpr int32_t kBatchLimit = 30000;

// One command of the plan: its type, payload size, sequence number (carried
// in the frame's reserved word) and the fields that decide merging.
struct PlannedCommand {
    int32_t type = 0;
    int32_t size = 0;
    int32_t seq = 0;
    int32_t step = 0;       // int32 at payload 0 (type 25)
    unsigned char axis = 0; // byte at payload 4 (types 60, 61)
    int16_t k12 = 0;        // int16 at payload 12, 14, 16 (types 63, 64, 72, 73)
    int16_t k14 = 0;
    int16_t k16 = 0;
    int32_t objectClass = 0; // int32 at payload 256 (type 40)
    int32_t objectKind = 0;  // int32 at payload 272 (type 40)
};

std::vector<PlannedCommand> PlanCommands(uint32_t seed, int count, Mode mode);
// The frame of a planned command, cleared beyond its payload size.
MsgFrame_c BuildCommand(uint32_t seed, const PlannedCommand& command);

// The peer's back-message number index: number 0 is 35 (server ready) with no
// payload; every later one answers a received command with {its sequence
// number, 1 when it arrived intact} and a random type, length and filling.
int32_t ReplySize(uint32_t seed, int32_t index);
MsgFrame_c BuildReply(uint32_t seed, int32_t index, int32_t deliveredSeq, int32_t intact);

bool EndsBatch(int32_t type);

} // namespace link_traffic
