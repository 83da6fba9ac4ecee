/*
 * Reads and writes typed fields at byte offsets in a message's payload, and moves whole messages
 * through a shared memory link. The field accessors check their range before touching memory, so a
 * field that leaves the payload ends the process. PutFrame sends just the header and the used part
 * of the payload, and GetFrame fills whatever was not sent with zeros.
 */
#include "link/message_frame.h"

#include "link/shm_link.h"

#include "ssclib/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bounds a field access; aborts on a field outside the payload.
void CheckField(int32_t offset, int32_t size) {
    // Subtracting size from the limit, rather than adding it to offset, keeps the test free of
    // integer overflow; size is already known not to be negative here.
    if (offset < 0 || size < 0 || offset > kMsgPayloadSize - size) {
        std::fprintf(stderr,
                     "MsgFrame_c: field of %d bytes at payload offset %d is outside the frame\n",
                     size, offset);
        std::abort();
    }
}

template <class T> T Load(const unsigned char* payload, int32_t offset) {
    CheckField(offset, sizeof(T));
    T value;
    // memcpy lets a field lie at an offset that does not suit its type's alignment.
    std::memcpy(&value, payload + offset, sizeof value);
    return value;
}

template <class T> void Store(unsigned char* payload, int32_t offset, T value) {
    CheckField(offset, sizeof(T));
    std::memcpy(payload + offset, &value, sizeof value);
}

} // namespace

int32_t MsgFrame_c::Int32At(int32_t offset) const {
    return Load<int32_t>(payload, offset);
}

int16_t MsgFrame_c::Int16At(int32_t offset) const {
    return Load<int16_t>(payload, offset);
}

unsigned char MsgFrame_c::ByteAt(int32_t offset) const {
    return Load<unsigned char>(payload, offset);
}

float MsgFrame_c::FloatAt(int32_t offset) const {
    return Load<float>(payload, offset);
}

double MsgFrame_c::DoubleAt(int32_t offset) const {
    return Load<double>(payload, offset);
}

void MsgFrame_c::SetInt32(int32_t offset, int32_t value) {
    Store(payload, offset, value);
}

void MsgFrame_c::SetInt16(int32_t offset, int16_t value) {
    Store(payload, offset, value);
}

void MsgFrame_c::SetByte(int32_t offset, unsigned char value) {
    Store(payload, offset, value);
}

void MsgFrame_c::SetFloat(int32_t offset, float value) {
    Store(payload, offset, value);
}

void MsgFrame_c::SetDouble(int32_t offset, double value) {
    Store(payload, offset, value);
}

void MsgFrame_c::SetBytes(int32_t offset, const void* data, int32_t size) {
    CheckField(offset, size);
    if (size > 0)
        std::memmove(payload + offset, data, size);
}

// Text is cut at size bytes and the rest of the field is zeroed: in a field of 4, "ab" becomes a,
// b, 0, 0, while "abcdef" becomes abcd with no terminator. A null text clears the field.
void MsgFrame_c::SetText(int32_t offset, int32_t size, const char* text) {
    CheckField(offset, size);
    unsigned char* field = payload + offset;
    int32_t length = 0;
    if (text != nullptr)
        while (length < size && text[length] != '\0')
            ++length;
    if (length > 0)
        std::memmove(field, text, length);
    std::memset(field + length, 0, size - length);
}

int PutFrame(ShmComm_c& comm, const MsgFrame_c& frame, int32_t payloadSize) {
    if (payloadSize < 0 || payloadSize > kMsgPayloadSize)
        return -1;
    return comm.Put(&frame, payloadSize + kMsgHeaderSize);
}

int GetFrame(ShmComm_c& comm, MsgFrame_c& frame) {
    auto* bytes = reinterpret_cast<unsigned char*>(&frame);
    for (;;) {
        int length = comm.Get(bytes, kMsgFrameSize);
        if (length <= 0)
            return -2;
        // Clears the part the record did not fill, so a reused frame shows nothing of the message
        // before it.
        std::memset(bytes + length, 0, kMsgFrameSize - length);
        if (length >= kMsgHeaderSize)
            return 1;
        ssDebugPrintf("Link: a record of %d bytes is too short for a message and is passed over",
                      length);
    }
}
