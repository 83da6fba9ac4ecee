#include "link/message_records.h"

#include <algorithm>
#include <cfloat>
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

void WriteCutText(MsgFrame_c& frame, int32_t offset, int32_t size, const std::string& text) {
    frame.SetText(offset, size - 1, text.c_str());
    frame.SetByte(offset + size - 1, 0);
}

void WriteFilledText(MsgFrame_c& frame, int32_t offset, int32_t size, const std::string& text) {
    frame.SetText(offset, size, text.c_str());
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
    options.high = {FLT_MAX, FLT_MAX, FLT_MAX};
    options.low = {FLT_MAX, FLT_MAX, FLT_MAX};
    options.interval = {FLT_MAX, FLT_MAX, FLT_MAX};
    options.labelEdge = {0, 0, 1};
    return options;
}

BoundsOptionRecord BoundsOptionRecord::Read(const MsgFrame_c& frame, int32_t offset) {
    BoundsOptionRecord record;
    record.drawBounds = frame.Int32At(offset);
    record.drawTicks = frame.Int32At(offset + 4);
    record.normal = frame.Int32At(offset + 8);
    record.labelSize = frame.FloatAt(offset + 12);
    record.fixedLabels = frame.Int32At(offset + 16);
    record.showUnits = frame.Int32At(offset + 20);
    for (int axis = 0; axis < 3; ++axis) {
        record.high[axis] = frame.FloatAt(offset + 24 + 4 * axis);
        record.low[axis] = frame.FloatAt(offset + 36 + 4 * axis);
        record.interval[axis] = frame.FloatAt(offset + 48 + 4 * axis);
        record.labelEdge[axis] = frame.Int32At(offset + 60 + 4 * axis);
    }
    return record;
}

void BoundsOptionRecord::Write(MsgFrame_c& frame, int32_t offset) const {
    frame.SetInt32(offset, drawBounds);
    frame.SetInt32(offset + 4, drawTicks);
    frame.SetInt32(offset + 8, normal);
    frame.SetFloat(offset + 12, labelSize);
    frame.SetInt32(offset + 16, fixedLabels);
    frame.SetInt32(offset + 20, showUnits);
    for (int axis = 0; axis < 3; ++axis) {
        frame.SetFloat(offset + 24 + 4 * axis, high[axis]);
        frame.SetFloat(offset + 36 + 4 * axis, low[axis]);
        frame.SetFloat(offset + 48 + 4 * axis, interval[axis]);
        frame.SetInt32(offset + 60 + 4 * axis, labelEdge[axis]);
    }
}

ScaleTable ReadScaleTable(const MsgFrame_c& frame, int32_t offset) {
    ScaleTable table;
    for (size_t slot = 0; slot < table.size(); ++slot) {
        const auto at = offset + static_cast<int32_t>(8 * slot);
        table[slot].value = frame.FloatAt(at);
        table[slot].set = frame.Int32At(at + 4);
    }
    return table;
}

void WriteScaleTable(MsgFrame_c& frame, int32_t offset, const ScaleTable& table) {
    for (size_t slot = 0; slot < table.size(); ++slot) {
        const auto at = offset + static_cast<int32_t>(8 * slot);
        frame.SetFloat(at, table[slot].value);
        frame.SetInt32(at + 4, table[slot].set);
    }
}

ColorTable ReadColorTable(const MsgFrame_c& frame, int32_t offset) {
    (void)frame.ByteAt(offset + kColorTableSize - 1);
    ColorTable table;
    std::memcpy(table.data(), frame.payload + offset, kColorTableSize);
    return table;
}

void WriteColorTable(MsgFrame_c& frame, int32_t offset, const ColorTable& table) {
    frame.SetBytes(offset, table.data(), kColorTableSize);
}

SliceRequest SliceRequest::Read(const MsgFrame_c& frame) {
    SliceRequest request;
    request.requestKind = frame.Int32At(272);
    request.reservedFirst = frame.Int32At(276);
    request.axis = frame.Int32At(280);
    request.sliceKind = frame.Int32At(284);
    request.position = frame.DoubleAt(288);
    request.resetPlane = frame.Int32At(296);
    request.latticeX = frame.Int32At(300);
    request.latticeY = frame.Int32At(304);
    request.reservedLast = frame.Int32At(308);
    request.pitch = frame.DoubleAt(312);
    request.yaw = frame.DoubleAt(320);
    return request;
}

void SliceRequest::Write(MsgFrame_c& frame) const {
    frame.SetInt32(272, requestKind);
    frame.SetInt32(276, reservedFirst);
    frame.SetInt32(280, axis);
    frame.SetInt32(284, sliceKind);
    frame.SetDouble(288, position);
    frame.SetInt32(296, resetPlane);
    frame.SetInt32(300, latticeX);
    frame.SetInt32(304, latticeY);
    frame.SetInt32(308, reservedLast);
    frame.SetDouble(312, pitch);
    frame.SetDouble(320, yaw);
}
