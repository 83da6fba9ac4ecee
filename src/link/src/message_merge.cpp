#include "link/message_merge.h"

#include "ssclib/debug_log.h"

#include <utility>

namespace {

// Payload offsets of the fields that tell one kind of command from another.
constexpr int32_t kObjectClassOffset = 256;
constexpr int32_t kObjectKindOffset = 272;

bool IsKindFiveSlice(const MsgFrame_c& frame) {
    return frame.Int32At(kObjectClassOffset) == 4 && frame.Int32At(kObjectKindOffset) == 5;
}

} // namespace

int IsCollapsible(const MsgFrame_c& frame) {
    switch (frame.type) {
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
        return 1;
    case 40:
        return IsKindFiveSlice(frame);
    default:
        return 0;
    }
}

int SameKind(const MsgFrame_c& older, const MsgFrame_c& newer) {
    if (older.type != newer.type)
        return 0;
    switch (newer.type) {
    case 25: // animation step of one step kind
        return older.Int32At(0) == newer.Int32At(0);
    case 40: // another slice request of kind 5
        return IsKindFiveSlice(newer);
    case 60:
    case 61: // about the same axis letter
        return older.ByteAt(4) == newer.ByteAt(4);
    case 63:
    case 64:
    case 72:
        return older.Int16At(12) == newer.Int16At(12) && older.Int16At(14) == newer.Int16At(14) &&
               older.Int16At(16) == newer.Int16At(16);
    case 73: // translation with the same first axis flag
        return older.Int16At(12) == newer.Int16At(12);
    case 38:
    case 58:
    case 59:
        return 1;
    default:
        return 0;
    }
}

MsgReceiver_c::MsgReceiver_c(Source source, Reporter report)
    : source_(std::move(source)), report_(std::move(report)) {}

int MsgReceiver_c::Receive(MsgFrame_c& destination) {
    if (heldOver_) {
        heldOver_ = 0;
        current_ = held_;
    } else {
        int result = source_(current_);
        if (result != 1)
            return result;
    }
    if (IsCollapsible(current_)) {
        for (;;) {
            int result = source_(next_);
            if (result == -1) {
                const char* text = "Message receive error\n";
                if (report_)
                    report_(text);
                else
                    ssDebugPrintf("%s", text);
                return -1;
            }
            if (result != 1)
                break;
            if (!SameKind(current_, next_)) {
                held_ = next_;
                heldOver_ = 1;
                break;
            }
            std::swap(current_, next_);
        }
    }
    destination = current_;
    return 1;
}
