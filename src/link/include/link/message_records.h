#pragma once

// Records that travel inside more than one message payload, and what every
// message struct has: its type, its payload size and its field list (see
// record_layout.h), from which it is decoded and encoded.

#include "link/colour_record.h"
#include "link/message_frame.h"
#include "link/record_layout.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>

namespace msg {

// A text field of size bytes at offset, read up to its first zero byte or to
// the end of the field: a text that fills its field comes back whole and
// terminated.
std::string ReadText(const MsgFrame_c& frame, int32_t offset, int32_t size);

// A cleared frame of the given type.
MsgFrame_c EmptyFrame(int32_t type);

// A message decoded from its frame's payload (texts bounded and terminated).
template <class Message> Message Decode(const MsgFrame_c& frame) {
    return record_layout::Read<Message>(std::span<const unsigned char>(frame.payload), 0);
}

// A fresh frame of the message as its sender packs it: fields it does not set stay zero.
template <class Message> MsgFrame_c Encode(const Message& message) {
    MsgFrame_c frame = EmptyFrame(Message::kType);
    record_layout::Write(message, std::span<unsigned char>(frame.payload), 0);
    return frame;
}

// A message's payload size: the end of its furthest field, or, with `fixed`, the size the link's
// layout gives a payload that runs on past its last field (bytes that stay zero or are never
// set). It is read from the field list once the record is complete, which a record's own
// constants cannot do while it is declared, and converts to int32_t wherever a size is used. A
// payload larger than a frame's, or a fixed size that is no longer than the fields, does not
// compile.
inline constexpr int32_t kPayloadOfFields = -1;
template <class Message, int32_t fixed = kPayloadOfFields> struct PayloadSize {
    constexpr operator int32_t() const {
        constexpr int32_t fieldsEnd = record_layout::FieldsEnd<Message>();
        if constexpr (fixed == kPayloadOfFields) {
            static_assert(fieldsEnd <= kMsgPayloadSize, "a payload larger than a frame's");
            return fieldsEnd;
        } else {
            static_assert(fixed > fieldsEnd,
                          "a payload that ends with its last field: let its size follow from the "
                          "fields (QUOR_MESSAGE)");
            static_assert(fixed <= kMsgPayloadSize, "a payload larger than a frame's");
            return fixed;
        }
    }
};

} // namespace msg

// The members every message struct has: its type and payload size, decoding
// from a frame, encoding into a fresh frame, and comparison. Its field list
// (QUOR_FIELDS) follows its members, and its payload ends with its furthest
// field; QUOR_MESSAGE_SIZED gives the size of a payload that the link's
// layout lets run on past its last field.
#define QUOR_MESSAGE(Name, type) QUOR_MESSAGE_MEMBERS(Name, type, msg::PayloadSize<Name>)
#define QUOR_MESSAGE_SIZED(Name, type, size)                                                       \
    QUOR_MESSAGE_MEMBERS(Name, type, msg::PayloadSize<Name, size>)

#define QUOR_MESSAGE_MEMBERS(Name, type, ...)                                                      \
    using Self = Name;                                                                             \
    static constexpr int32_t kType = type;                                                         \
    static constexpr __VA_ARGS__ kPayloadSize{};                                                   \
    static Name From(const MsgFrame_c& frame) {                                                    \
        return msg::Decode<Name>(frame);                                                           \
    }                                                                                              \
    MsgFrame_c ToFrame() const {                                                                   \
        return msg::Encode(*this);                                                                 \
    }                                                                                              \
    bool operator==(const Name&) const = default

// Options of one data bounds box: command 6 and back-message 2.
struct BoundsOptionRecord {
    QUOR_RECORD(BoundsOptionRecord, 72);
    int32_t drawBounds = 0;
    int32_t drawTicks = 0;
    int32_t normal = 0;
    float labelSize = 0.0f;
    int32_t fixedLabels = 0;
    int32_t showUnits = 0;
    std::array<float, 3> high{};     // high tick value of x, y, z
    std::array<float, 3> low{};      // first tick of x, y, z
    std::array<float, 3> interval{}; // tick interval of x, y, z
    std::array<int32_t, 3> labelEdge{}; // edge 0-3 of the axis that carries its labels; 4 none
    QUOR_FIELDS(QUOR_FIELD(drawBounds, 0), QUOR_FIELD(drawTicks, 4), QUOR_FIELD(normal, 8),
                QUOR_FIELD(labelSize, 12).In(field_range::Between(0, 1000)),
                QUOR_FIELD(fixedLabels, 16), QUOR_FIELD(showUnits, 20), QUOR_FIELD(high, 24),
                QUOR_FIELD(low, 36), QUOR_FIELD(interval, 48),
                QUOR_FIELD(labelEdge, 60).In(field_range::Between(0, 4)))
};

// The options a bounds box starts from: box, ticks, normal ticks, fixed labels and units on,
// label size 1, automatic tick values (kUnsetFloat: the box chooses round ones) and the labelled
// edges 0, 0 and 1 of x, y and z.
BoundsOptionRecord DefaultBoundsOptions();

// One slot of a parameter's value scale: a value and whether the slot is set.
struct ScaleEntry {
    QUOR_RECORD(ScaleEntry, 8);
    float value = 0.0f;
    int32_t set = 0;
    QUOR_FIELDS(QUOR_FIELD(value, 0), QUOR_FIELD(set, 4))
};

// A slot of a value scale that holds no value.
inline constexpr ScaleEntry kEmptyScaleEntry{-kUnsetFloat, 0};

// The 50 slots of a value scale: command 12 and back-message 5.
using ScaleTable = std::array<ScaleEntry, 50>;
inline constexpr int32_t kScaleTableSize = record_layout::WidthOf<ScaleTable>();

// The 256 colour records of the colour table: command 26 and
// back-message 14.
using ColorTable = std::array<ColorRecord, 256>;
inline constexpr int32_t kColorTableSize = record_layout::WidthOf<ColorTable>();

// What the slicer asks of the server in a slice request.
enum SliceRequestKind : int32_t {
    SliceRequestDiscard = 1,
    SliceRequestBuild = 2,
    SliceRequestRefresh = 3,
    SliceRequestQueue = 4,
    SliceRequestSetUpBySlider = 5, // the plane set up at a slider position
    SliceRequestSetUpByValue = 6,  // the plane set up at a value typed
};

// The kinds of slice a request asks for.
enum SliceKind : int32_t {
    SliceKindFlat = 1,       // the whole of a flat data set
    SliceKindIndex = 2,      // plane at a fractional grid index (or mesh layer)
    SliceKindCoordinate = 3, // plane at a coordinate value (or mesh height)
    SliceKindArbitrary = 4,  // freely rotated plane
};

// The planes of a slice request, by the axis across them (x or I, y or J, z or K), and the plane
// turned by the slicer's dials. Back-message 38 names the plane it reads out the same way.
enum SlicePlane : int32_t {
    SlicePlaneYZ = 0,
    SlicePlaneXZ = 1,
    SlicePlaneXY = 2,
    SlicePlaneTurned = 3,
};

// The slicer's request at the tail of command 40. The word before it carries nothing and stays
// zero; the request's two reserved words mean nothing here and are passed on as they were given.
struct SliceRequest {
    QUOR_RECORD(SliceRequest, 56);
    // Where the request lies in command 40's payload.
    static constexpr int32_t kOffset = 272;

    int32_t requestKind = 0; // a SliceRequestKind
    int32_t reservedFirst = 0;
    int32_t axis = 0; // a SlicePlane
    int32_t sliceKind = 0;
    double position = 0.0; // slider position 500 .. -500, or a value
    int32_t resetPlane = 0;
    int32_t latticeX = 0;
    int32_t latticeY = 0;
    int32_t reservedLast = 0;
    double pitch = 0.0; // radians
    double yaw = 0.0;   // radians
    // The plane's turns, in radians.
    static constexpr field_range::Range kTurns =
        field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor);
    QUOR_FIELDS(
        QUOR_FIELD(requestKind, 0), QUOR_FIELD(reservedFirst, 4),
        QUOR_FIELD(axis, 8).In(field_range::Between(SlicePlaneYZ, SlicePlaneTurned)),
        QUOR_FIELD(sliceKind, 12).In(field_range::Between(SliceKindFlat, SliceKindArbitrary)),
        QUOR_FIELD(position, 16).In(field_range::Distance()), QUOR_FIELD(resetPlane, 24),
        QUOR_FIELD(latticeX, 28).In(field_range::AtLeast(0)),
        QUOR_FIELD(latticeY, 32).In(field_range::AtLeast(0)), QUOR_FIELD(reservedLast, 36),
        QUOR_FIELD(pitch, 40).In(kTurns), QUOR_FIELD(yaw, 48).In(kTurns))

    // The request of a command 40 frame.
    static SliceRequest Read(const MsgFrame_c& frame) {
        return record_layout::Read<SliceRequest>(std::span<const unsigned char>(frame.payload),
                                                 kOffset);
    }
};

// Whether a record type is one of a list of records (a std::tuple of them): the lists of the
// commands and of the back-messages that the typed sends take.
template <class Record, class List> struct RecordListHolds;
template <class Record, class... Records>
struct RecordListHolds<Record, std::tuple<Records...>>
    : std::bool_constant<(std::is_same_v<std::remove_cvref_t<Record>, Records> || ...)> {};

// The payload size of every type from 0 to `last` of a list of message records; -1 for a type
// the list has no record of. Two records of one type, or a type beyond `last`, do not compile.
template <int32_t last, class... Records>
consteval std::array<int32_t, last + 1> PayloadSizes(const std::tuple<Records...>*) {
    std::array<int32_t, last + 1> sizes{};
    sizes.fill(-1);
    const auto enter = [&sizes](int32_t type, int32_t size) {
        if (sizes.at(static_cast<size_t>(type)) != -1)
            throw "two records of one type";
        sizes.at(static_cast<size_t>(type)) = size;
    };
    (enter(Records::kType, Records::kPayloadSize), ...);
    return sizes;
}

// A colour-table message: command 26 (front end to server) and back-message 14
// have one layout. Records first..last are meant; the records travel only
// while the flag is 1.
template <int32_t Type> struct ColorTableMessage {
    QUOR_MESSAGE(ColorTableMessage, Type);
    int32_t present = 0;  // flag, 1 when the table is present
    ColorTable records{}; // only with the flag 1
    int32_t first = 0;
    int32_t last = 0;
    int32_t blockId = 0; // -1 for the reserved colours
    QUOR_FIELDS(QUOR_FIELD(present, 0), QUOR_FIELD(records, 4).When(&Self::present, 1),
                QUOR_FIELD(first, 3076), QUOR_FIELD(last, 3080), QUOR_FIELD(blockId, 3084))
};
