/*
 * Derives the whole traffic of the two-process tests from a seed, so that either end can work out
 * what the other sends without exchanging it. PlanCommands draws the list of commands, and
 * BuildCommand turns one entry into its frame; BuildReply and ReplySize do the same for the
 * answers. The list mixes runs of commands that may merge with single ones, and sizes that steer
 * records towards the end of the ring. A change in the order or number of random draws changes the
 * plan, so both programs must be built from the same code and standard library.
 */
#include "link_traffic.h"

#include "link/shm_link.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace link_traffic {

namespace {

// What a record takes in the ring besides its payload: the four-byte length word and the frame's
// header.
constexpr int32_t kRecordOverhead = 4 + kMsgHeaderSize;

// Scrambles a 64-bit value with the SplitMix64 steps, so that keys differing in one bit give
// unrelated results. It keeps no state, so any byte of the traffic can be computed by itself and
// in any order.
uint64_t Mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// One filler byte, fixed by its four arguments. Stream 1 fills commands and stream 2 answers, so a
// command and an answer of the same number do not share their filling. Offsets below 4096 stay
// clear of the index bits in the key.
unsigned char Noise(uint32_t seed, uint32_t stream, int32_t index, int32_t offset) {
    uint64_t key = (uint64_t{seed} << 32) ^ (uint64_t{stream} << 56) ^
                   (static_cast<uint64_t>(index) << 12) ^ static_cast<uint64_t>(offset);
    return static_cast<unsigned char>(Mix(key) >> 24);
}

// Commands that are never part of a run: everything but the collapsible
// types, the batch end 21 and the quit 57 (type 40 here is never a slice of
// kind 5).
std::vector<int32_t> SingleTypes() {
    // Of the 77 types 13 are left out, which leaves 64. Type 40 stays in because PlanCommands
    // gives a single command no object class or kind, so BuildCommand writes 0 for both.
    std::vector<int32_t> types;
    for (int32_t type = 1; type <= 77; ++type) {
        switch (type) {
        case 21:
        case 25:
        case 27:
        case 38:
        case 57:
        case 58:
        case 59:
        case 60:
        case 61:
        case 63:
        case 64:
        case 72:
        case 73:
            break;
        default:
            types.push_back(type);
        }
    }
    return types;
}

// Payload bytes that a collapsible type needs for its kind fields.
int32_t KeyExtent(int32_t type) {
    // Each value is the end of the last field that BuildCommand sets and that decides the kind:
    // for type 40 the int32 at 272 ends at 276, for 60 the byte at 4 ends at 5. Type 73 stops at
    // 14, since only the int16 at 12 counts for it.
    switch (type) {
    case 25:
        return 4;
    case 40:
        return 276;
    case 60:
    case 61:
        return 5;
    case 63:
    case 64:
    case 72:
        return 18;
    case 73:
        return 14;
    default:
        return 0;
    }
}

} // namespace

bool EndsBatch(int32_t type) {
    return type == 21 || type == 57;
}

// Draws commands until one place is left and fills that with the quit, so a count of 1 or more
// gives exactly that many entries.
std::vector<PlannedCommand> PlanCommands(uint32_t seed, int count, Mode mode) {
    std::mt19937 rng(seed);
    auto uniform = [&rng](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    const std::vector<int32_t> singles = SingleTypes();
    const int32_t runTypes[] = {25, 38, 40, 58, 59, 60, 61, 63, 64, 72, 73};

    std::vector<PlannedCommand> plan;
    int64_t total = 0; // record bytes put into the ring so far
    int32_t batchBytes = 0;
    int batchCount = 0;
    int batchCap = uniform(1, 60);

    // The sequence number is the entry's index, which lets the peer look up plan[seq] for a frame
    // it received.
    auto push = [&](PlannedCommand command) {
        command.seq = static_cast<int32_t>(plan.size());
        plan.push_back(command);
        total += kRecordOverhead + command.size;
        batchBytes += kRecordOverhead + command.size;
        ++batchCount;
    };
    auto closeBatch = [&](int32_t type) {
        PlannedCommand end;
        end.type = type;
        push(end);
        batchBytes = 0;
        batchCount = 0;
        batchCap = uniform(1, 60);
    };
    // Adds a command whose size the function chooses from the ring position;
    // in batch mode a batch that would grow too long is closed first.
    auto add = [&](PlannedCommand command, auto chooseSize) {
        if (static_cast<int>(plan.size()) >= count - 1)
            return;
        command.size = chooseSize();
        // The overhead subtracted from the limit is kept back for the closing command 21, which
        // has no payload. A batch thus stays within kBatchLimit with its end included.
        if (mode == Mode::Batch &&
            (batchCount >= batchCap ||
             batchBytes + kRecordOverhead + command.size > kBatchLimit - kRecordOverhead)) {
            closeBatch(21);
            // The closing command may have taken the last place before the quit, so the room is
            // checked again.
            if (static_cast<int>(plan.size()) >= count - 1)
                return;
            // The size is chosen anew because the closing record has moved the ring position on
            // which it may depend.
            command.size = chooseSize();
        }
        push(command);
    };

    while (static_cast<int>(plan.size()) < count - 1) {
        if (uniform(0, 9) < 3) {
            // A run of one collapsible type; now and then a member of another
            // kind breaks it.
            PlannedCommand base;
            base.type = runTypes[uniform(0, 10)];
            auto newKind = [&](PlannedCommand& command) {
                command.step = uniform(0, 5);
                command.axis = static_cast<unsigned char>("xyz"[uniform(0, 2)]);
                command.k12 = static_cast<int16_t>(uniform(0, 2));
                command.k14 = static_cast<int16_t>(uniform(0, 2));
                command.k16 = static_cast<int16_t>(uniform(0, 2));
                command.objectClass = 4;
                command.objectKind = uniform(0, 3) == 0 ? uniform(0, 6) : 5;
            };
            newKind(base);
            int length = uniform(2, 8);
            for (int i = 0; i < length; ++i) {
                PlannedCommand member = base;
                // One member in four gets a new kind, which becomes the base for those after it.
                // The run so breaks into shorter runs, each of which may still merge, and not into
                // one stray member.
                if (uniform(0, 3) == 0) {
                    newKind(member);
                    base = member;
                }
                // Fields that do not decide the kind of a translation differ freely.
                if (member.type == 73) {
                    member.k14 = static_cast<int16_t>(uniform(0, 2));
                    member.k16 = static_cast<int16_t>(uniform(0, 2));
                }
                int32_t extent = KeyExtent(member.type);
                int32_t extra = uniform(0, 60);
                add(member, [&] { return std::min(extent + extra, kMsgPayloadSize); });
            }
            continue;
        }
        PlannedCommand single;
        single.type = singles[uniform(0, static_cast<int>(singles.size()) - 1)];
        // These draws are made before add is called, not inside the function it may call twice, so
        // the random sequence does not depend on how often a size is chosen.
        int shape = uniform(0, 99);
        int gap = uniform(0, 4);
        int32_t random = uniform(0, kMsgPayloadSize);
        int32_t small = uniform(0, 16);
        add(single, [&] {
            if (shape < 25) {
                // Head for the ring's end: the next record starts 0 to 4
                // bytes before it, splitting its length word or not.
                int32_t position = static_cast<int32_t>(total % kShmRingCapacity);
                // Sized so that this record ends gap bytes before the ring's end. With 100 bytes
                // left after the overhead and a gap of 3 it gets 97. If nothing fits a small size
                // is used, and if the end is too far off the largest payload brings it nearer.
                int32_t want = kShmRingCapacity - position - gap - kRecordOverhead;
                return want < 0 ? small : std::min(want, kMsgPayloadSize);
            }
            if (shape < 35)
                return kMsgPayloadSize;
            if (shape < 50)
                return small;
            return random;
        });
    }
    PlannedCommand quit;
    quit.type = 57;
    push(quit);
    return plan;
}

// Order matters: noise first, the kind fields over it, then the clearing. A type 40 of 10 bytes
// has its fields set at 256 and 272 and cleared again, so nothing remains beyond the size.
MsgFrame_c BuildCommand(uint32_t seed, const PlannedCommand& command) {
    MsgFrame_c frame;
    frame.type = command.type;
    frame.reserved = command.seq;
    for (int32_t i = 0; i < command.size; ++i)
        frame.payload[i] = Noise(seed, 1, command.seq, i);
    switch (command.type) {
    case 25:
        frame.SetInt32(0, command.step);
        break;
    case 40:
        frame.SetInt32(256, command.objectClass);
        frame.SetInt32(272, command.objectKind);
        break;
    case 60:
    case 61:
        frame.SetByte(4, command.axis);
        break;
    case 63:
    case 64:
    case 72:
    case 73:
        frame.SetInt16(12, command.k12);
        frame.SetInt16(14, command.k14);
        frame.SetInt16(16, command.k16);
        break;
    default:
        break;
    }
    std::memset(frame.payload + command.size, 0, kMsgPayloadSize - command.size);
    return frame;
}

// A quarter of the answers are the shortest, 8 bytes for the two int32 values at the front, and a
// quarter are full. The rest lie between: the remainder runs from 0 to kMsgPayloadSize - 8, so
// both ends can occur.
int32_t ReplySize(uint32_t seed, int32_t index) {
    if (index == 0)
        return 0;
    uint64_t h = Mix((uint64_t{seed} << 32) ^ 0xabcdefULL ^ static_cast<uint64_t>(index));
    switch (h % 4) {
    case 0:
        return 8;
    case 1:
        return kMsgPayloadSize;
    default:
        return 8 + static_cast<int32_t>((h >> 8) % (kMsgPayloadSize - 8 + 1));
    }
}

// Number 0 ignores the last two arguments. Later types run from 1 to 47; the different constant in
// the key keeps the type from following the size. Filling starts at byte 8, behind the two values.
MsgFrame_c BuildReply(uint32_t seed, int32_t index, int32_t deliveredSeq, int32_t intact) {
    MsgFrame_c frame;
    frame.reserved = index;
    if (index == 0) {
        frame.type = 35;
        return frame;
    }
    uint64_t h = Mix((uint64_t{seed} << 32) ^ 0x123457ULL ^ static_cast<uint64_t>(index));
    frame.type = 1 + static_cast<int32_t>(h % 47);
    int32_t size = ReplySize(seed, index);
    for (int32_t i = 8; i < size; ++i)
        frame.payload[i] = Noise(seed, 2, index, i);
    frame.SetInt32(0, deliveredSeq);
    frame.SetInt32(4, intact);
    return frame;
}

} // namespace link_traffic
