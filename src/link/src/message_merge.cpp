#include "link/message_merge.h"

#include "link/command_messages.h"
#include "link/object_classes.h"
#include "ssclib/debug_log.h"

#include <array>
#include <utility>

namespace {

// A slice request that sets its plane up at a slider position: the slicer sends one for every
// move of its slider, and only the newest of a run matters.
bool IsSliderSlice(const MsgFrame_c& frame) {
    const CreateObjectCmd command = CreateObjectCmd::From(frame);
    return command.objectClass == ObjectSlice &&
           command.request.requestKind == SliceRequestSetUpBySlider;
}

// The flags a command of three values is told apart by: those of command 72, read where it
// carries them for commands 63 and 64 too.
std::array<int16_t, 3> FlagsOf(const MsgFrame_c& frame) {
    return FlaggedValuesCmd::From(frame).flags;
}

} // namespace

int IsCollapsible(const MsgFrame_c& frame) {
    switch (frame.type) {
    case FrameStepCmd::kType:
    case ReservedPair38Cmd::kType:
    case RedrawCmd::kType:
    case ReservedPair59Cmd::kType:
    case AxisValueCmd::kType:
    case RotateCmd::kType:
    case ThreeValues63Cmd::kType:
    case ThreeValues64Cmd::kType:
    case FlaggedValuesCmd::kType:
    case TranslateCmd::kType:
        return 1;
    case CreateObjectCmd::kType:
        return IsSliderSlice(frame);
    default:
        return 0;
    }
}

int SameKind(const MsgFrame_c& older, const MsgFrame_c& newer) {
    if (older.type != newer.type)
        return 0;
    switch (newer.type) {
    case FrameStepCmd::kType: // a frame step of one kind
        return FrameStepCmd::From(older).kind == FrameStepCmd::From(newer).kind;
    case CreateObjectCmd::kType: // another slider slice request
        return IsSliderSlice(newer);
    case AxisValueCmd::kType: // about the same axis letter
        return AxisValueCmd::From(older).axis == AxisValueCmd::From(newer).axis;
    case RotateCmd::kType:
        return RotateCmd::From(older).axis == RotateCmd::From(newer).axis;
    case ThreeValues63Cmd::kType:
    case ThreeValues64Cmd::kType:
    case FlaggedValuesCmd::kType:
        return FlagsOf(older) == FlagsOf(newer);
    case TranslateCmd::kType: // a translation with the same first axis flag
        return TranslateCmd::From(older).flags[0] == TranslateCmd::From(newer).flags[0];
    case ReservedPair38Cmd::kType:
    case RedrawCmd::kType:
    case ReservedPair59Cmd::kType:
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
