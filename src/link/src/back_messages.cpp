#include "link/back_messages.h"

#include <span>

namespace {

constexpr auto kBackMessageSizes =
    PayloadSizes<kLastBackMessageType>(static_cast<const BackMessageLayouts*>(nullptr));
static_assert(std::tuple_size_v<BackMessageLayouts> == kLastBackMessageType,
              "every back-message type has a layout");
static_assert(record_layout::AllLayoutsSound(static_cast<const BackMessageLayouts*>(nullptr)));

// A tool result read from, or written over, the body of a tool's message: through a frame of the
// whole message, so that the result's offsets are those of the payload.
template <class Result> Result ReadResult(const ToolExecutedMsg& message) {
    const MsgFrame_c frame = message.ToFrame();
    return record_layout::Read<Result>(std::span<const unsigned char>(frame.payload), 0);
}

template <class Result>
MsgFrame_c WriteResult(const Result& result, const ToolExecutedMsg& message) {
    MsgFrame_c frame = message.ToFrame();
    record_layout::Write(result, std::span<unsigned char>(frame.payload), 0);
    return frame;
}

} // namespace

int32_t BackMessagePayloadSize(int32_t type) {
    if (type < kFirstBackMessageType || type > kLastBackMessageType)
        return -1;
    return kBackMessageSizes[static_cast<size_t>(type)];
}

ToolSoundingResult ToolSoundingResult::Read(const ToolExecutedMsg& message) {
    return ReadResult<ToolSoundingResult>(message);
}

void ToolSoundingResult::Write(ToolExecutedMsg& message) const {
    message = ToolExecutedMsg::From(WriteResult(*this, message));
}

ToolLocationResult ToolLocationResult::Read(const ToolExecutedMsg& message) {
    return ReadResult<ToolLocationResult>(message);
}

void ToolLocationResult::Write(ToolExecutedMsg& message) const {
    ToolLocationResult written = *this;
    written.cleared = 0;
    written.unitsEnd = '\0';
    message = ToolExecutedMsg::From(WriteResult(written, message));
}

ToolPickResult ToolPickResult::Read(const ToolExecutedMsg& message) {
    return ReadResult<ToolPickResult>(message);
}

void ToolPickResult::Write(ToolExecutedMsg& message) const {
    message = ToolExecutedMsg::From(WriteResult(*this, message));
}
