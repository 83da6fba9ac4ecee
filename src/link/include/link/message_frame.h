#pragma once

#include <cstdint>

class ShmComm_c;

// Every message between the front end and the graphics server is one frame:
// the type, four reserved bytes, then a payload whose layout is fixed per type.
// On a ring a frame travels as a record of its first payload size + 8 bytes.
inline constexpr int32_t kMsgFrameSize = 3096;
inline constexpr int32_t kMsgHeaderSize = 8;
inline constexpr int32_t kMsgPayloadSize = 3088;

struct MsgFrame_c {
    int32_t type = 0;
    int32_t reserved = 0;
    unsigned char payload[kMsgPayloadSize] = {};

    // Fields at payload offsets, in the machine's byte order. A field that
    // does not lie inside the payload is a programming error and aborts.
    int32_t Int32At(int32_t offset) const;
    int16_t Int16At(int32_t offset) const;
    unsigned char ByteAt(int32_t offset) const;
    float FloatAt(int32_t offset) const;
    double DoubleAt(int32_t offset) const;

    void SetInt32(int32_t offset, int32_t value);
    void SetInt16(int32_t offset, int16_t value);
    void SetByte(int32_t offset, unsigned char value);
    void SetFloat(int32_t offset, float value);
    void SetDouble(int32_t offset, double value);
    void SetBytes(int32_t offset, const void* data, int32_t size);
    // Copies at most size bytes of the text into the field; a shorter text is
    // followed by zero bytes up to the field's size, a longer one fills the
    // field without a terminator, and a null text is sent as an empty one.
    void SetText(int32_t offset, int32_t size, const char* text);
};

static_assert(sizeof(MsgFrame_c) == kMsgFrameSize, "a frame is 3096 bytes");

// Puts the frame's type, reserved word and first payloadSize payload bytes
// into the write ring. Returns what the ring's Put returned: payloadSize + 8
// when all went in, -1 when the ring stayed full or the size is not one of a
// payload.
int PutFrame(ShmComm_c& comm, const MsgFrame_c& frame, int32_t payloadSize);
// Takes the next frame from the read ring: 1 when one was read, -2 when none
// is waiting. The bytes beyond the record are cleared, so that nothing of an
// earlier frame shows through. A record too short for a frame is logged and
// passed over.
int GetFrame(ShmComm_c& comm, MsgFrame_c& frame);
