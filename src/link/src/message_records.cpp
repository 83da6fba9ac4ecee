#include "link/message_records.h"
#include "link/record_codec.h"

#include <cstring>

namespace msg {

std::string ReadText(const MsgFrame_c& frame, int32_t offset, int32_t size) {
    // Bounds the whole field first, so a field outside the payload aborts.
    (void)frame.ByteAt(offset);
    (void)frame.ByteAt(offset + size - 1);
    const auto* field = reinterpret_cast<const char*>(frame.payload + offset);
    const auto* end = static_cast<const char*>(std::memchr(field, 0, size));
    return std::string(field, end != nullptr ? end : field + size);
}

MsgFrame_c EmptyFrame(int32_t type) {
    MsgFrame_c frame;
    frame.type = type;
    return frame;
}

} // namespace msg

BoundsOptionRecord DefaultBoundsOptions() {
    BoundsOptionRecord options;
    options.drawBounds = 1;
    options.drawTicks = 1;
    options.normal = 1;
    options.labelSize = 1.0f;
    options.fixedLabels = 1;
    options.showUnits = 1;
    options.high = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    options.low = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    options.interval = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    options.labelEdge = {0, 0, 1};
    return options;
}

// The codec of the records that travel inside several messages, compiled here once.
QUOR_RECORD_CODEC(BoundsOptionRecord);
QUOR_RECORD_CODEC(ScaleEntry);
QUOR_RECORD_CODEC(SliceRequest);
QUOR_RECORD_CODEC(ColorRecord);
