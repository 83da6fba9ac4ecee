#pragma once

// Records that travel inside more than one message payload, with the texts'
// packing rules. Every record is read from and written to a frame at a payload
// offset, little-endian, with the layout the link fixes.

#include "link/colour_record.h"
#include "link/message_frame.h"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

namespace msg {

// A text field of size bytes at offset, read up to its first zero byte or to
// the end of the field: a text that fills its field comes back whole and
// terminated.
std::string ReadText(const MsgFrame_c& frame, int32_t offset, int32_t size);
// Writes at most size - 1 characters and a terminator (the front end's
// packing, and the server's where a field keeps its last byte zero).
void WriteCutText(MsgFrame_c& frame, int32_t offset, int32_t size, const std::string& text);
// Writes at most size characters; a shorter text is followed by zero bytes, a
// longer one fills the field without a terminator.
void WriteFilledText(MsgFrame_c& frame, int32_t offset, int32_t size, const std::string& text);

// A cleared frame of the given type.
MsgFrame_c EmptyFrame(int32_t type);

} // namespace msg

// Options of one data bounds box (18 words, 72 bytes): command 6 and
// back-message 2.
struct BoundsOptionRecord {
    static constexpr int32_t kSize = 72;

    int32_t drawBounds = 0;
    int32_t drawTicks = 0;
    int32_t normal = 0;
    float labelSize = 0.0f;
    int32_t fixedLabels = 0;
    int32_t showUnits = 0;
    std::array<float, 3> high{};     // high tick value of x, y, z
    std::array<float, 3> low{};      // first tick of x, y, z
    std::array<float, 3> interval{}; // tick interval of x, y, z
    std::array<int32_t, 3> labelEdge{};

    static BoundsOptionRecord Read(const MsgFrame_c& frame, int32_t offset);
    void Write(MsgFrame_c& frame, int32_t offset) const;
    bool operator==(const BoundsOptionRecord&) const = default;
};

// The options a bounds box starts from: box, ticks, normal ticks, fixed labels and units on,
// label size 1, automatic tick values (FLT_MAX: the box chooses round ones) and the labelled edges
// 0, 0 and 1 of x, y and z.
BoundsOptionRecord DefaultBoundsOptions();

// One slot of a parameter's value scale: a value and whether the slot is set.
struct ScaleEntry {
    float value = 0.0f;
    int32_t set = 0;
    bool operator==(const ScaleEntry&) const = default;
};

// The 50 slots of a value scale (400 bytes): command 12 and back-message 5.
using ScaleTable = std::array<ScaleEntry, 50>;
inline constexpr int32_t kScaleTableSize = 400;
ScaleTable ReadScaleTable(const MsgFrame_c& frame, int32_t offset);
void WriteScaleTable(MsgFrame_c& frame, int32_t offset, const ScaleTable& table);

// The 256 colour records of the colour table (3,072 bytes): command 26 and
// back-message 14.
using ColorTable = std::array<ColorRecord, 256>;
inline constexpr int32_t kColorTableSize = 3072;
ColorTable ReadColorTable(const MsgFrame_c& frame, int32_t offset);
void WriteColorTable(MsgFrame_c& frame, int32_t offset, const ColorTable& table);

// The slicer's request at the tail of command 40 (payload 272-327). The word
// at 268 carries nothing and stays zero; the request's two reserved words (276
// and 308) mean nothing here and are passed on as they were given.
struct SliceRequest {
    static constexpr int32_t kOffset = 272;

    int32_t requestKind = 0;   // 272: 1 discard ... 6 set up by value
    int32_t reservedFirst = 0; // 276
    int32_t axis = 0;          // 280: plane 0 YZ, 1 XZ, 2 XY, 3 turned by the dials
    int32_t sliceKind = 0;     // 284
    double position = 0.0;     // 288: slider position 500 .. -500, or a value
    int32_t resetPlane = 0;    // 296
    int32_t latticeX = 0;      // 300
    int32_t latticeY = 0;      // 304
    int32_t reservedLast = 0;  // 308
    double pitch = 0.0;        // 312: radians
    double yaw = 0.0;          // 320: radians

    static SliceRequest Read(const MsgFrame_c& frame);
    void Write(MsgFrame_c& frame) const;
    bool operator==(const SliceRequest&) const = default;
};

// Whether a record type is one of a list of records (a std::tuple of them): the lists of the
// commands and of the back-messages that the typed sends take.
template <class Record, class List> struct RecordListHolds;
template <class Record, class... Records>
struct RecordListHolds<Record, std::tuple<Records...>>
    : std::bool_constant<(std::is_same_v<std::remove_cvref_t<Record>, Records> || ...)> {};

// The members every message struct has: its type and payload size, decoding
// from a frame (texts bounded and terminated), encoding into a fresh frame as
// its sender packs it (fields a type does not set stay zero), and comparison.
#define QUOR_MESSAGE(Name, type, size)                                                             \
    static constexpr int32_t kType = type;                                                         \
    static constexpr int32_t kPayloadSize = size;                                                  \
    static Name From(const MsgFrame_c& frame);                                                     \
    MsgFrame_c ToFrame() const;                                                                    \
    bool operator==(const Name&) const = default

// A colour-table message: command 26 (front end to server) and back-message 14
// have one layout. Records first..last are meant; the records travel only
// while the flag is 1.
template <int32_t Type> struct ColorTableMessage {
    QUOR_MESSAGE(ColorTableMessage, Type, 3088);
    int32_t present = 0;  // 0: flag, 1 when the table is present
    ColorTable records{}; // 4
    int32_t first = 0;    // 3076
    int32_t last = 0;     // 3080
    int32_t blockId = 0;  // 3084: -1 for the reserved colours
};
