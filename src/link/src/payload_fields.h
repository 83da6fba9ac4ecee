/*
 * Moves arrays of equal fields between message structs and the raw payload, and generates the From
 * and ToFrame pair for the simplest message types. Elements lie packed one after another from the
 * given offset, and each goes through an accessor of MsgFrame_c, which aborts if the field leaves
 * the payload. The two macros expect Name to declare From, ToFrame and kType; the one-field form
 * keeps its member at offset 0 and needs a getter and setter of the same width, or the two
 * directions would disagree.
 */
#pragma once

// Helpers of the message codecs: runs of fields and the members of types
// without a payload or with a single field.

#include "link/message_frame.h"
#include "link/message_records.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace payload_fields {

using msg::EmptyFrame;
using msg::ReadText;
using msg::WriteCutText;
using msg::WriteFilledText;

template <size_t N>
void ReadFloats(const MsgFrame_c& frame, int32_t offset, std::array<float, N>& out) {
    // An element's byte offset is 4 times its index: three floats from offset 8 are read at 8, 12
    // and 16.
    for (size_t i = 0; i < N; ++i)
        out[i] = frame.FloatAt(offset + static_cast<int32_t>(4 * i));
}

template <size_t N>
void WriteFloats(MsgFrame_c& frame, int32_t offset, const std::array<float, N>& in) {
    // Must step exactly as ReadFloats does, since a value is found by its place alone.
    for (size_t i = 0; i < N; ++i)
        frame.SetFloat(offset + static_cast<int32_t>(4 * i), in[i]);
}

// N is deduced from the array, so making a message's array longer changes how many bytes are read,
// and the offsets of the fields behind it must change too.
template <size_t N>
void ReadInts(const MsgFrame_c& frame, int32_t offset, std::array<int32_t, N>& out) {
    for (size_t i = 0; i < N; ++i)
        out[i] = frame.Int32At(offset + static_cast<int32_t>(4 * i));
}

template <size_t N>
void WriteInts(MsgFrame_c& frame, int32_t offset, const std::array<int32_t, N>& in) {
    for (size_t i = 0; i < N; ++i)
        frame.SetInt32(offset + static_cast<int32_t>(4 * i), in[i]);
}

template <size_t N>
void ReadShorts(const MsgFrame_c& frame, int32_t offset, std::array<int16_t, N>& out) {
    // Shorts are two bytes apart: four of them from offset 6 take bytes 6 to 13, and the next
    // field may start at 14.
    for (size_t i = 0; i < N; ++i)
        out[i] = frame.Int16At(offset + static_cast<int32_t>(2 * i));
}

template <size_t N>
void WriteShorts(MsgFrame_c& frame, int32_t offset, const std::array<int16_t, N>& in) {
    for (size_t i = 0; i < N; ++i)
        frame.SetInt16(offset + static_cast<int32_t>(2 * i), in[i]);
}

} // namespace payload_fields

// Decoding and encoding of a type without a payload.
#define QUOR_EMPTY_MESSAGE(Name)                                                                   \
    Name Name::From(const MsgFrame_c&) {                                                           \
        return {};                                                                                 \
    }                                                                                              \
    MsgFrame_c Name::ToFrame() const {                                                             \
        return msg::EmptyFrame(kType);                                                             \
    }

// Decoding and encoding of a type whose payload is one field.
#define QUOR_ONE_FIELD_MESSAGE(Name, member, Getter, Setter)                                       \
    Name Name::From(const MsgFrame_c& frame) {                                                     \
        Name message;                                                                              \
        message.member = frame.Getter(0);                                                          \
        return message;                                                                            \
    }                                                                                              \
    MsgFrame_c Name::ToFrame() const {                                                             \
        MsgFrame_c frame = msg::EmptyFrame(kType);                                                 \
        frame.Setter(0, member);                                                                   \
        return frame;                                                                              \
    }
