#pragma once

// The colour messages of the server, as the colour tests send them: through the dispatch, to the
// colour controls and to the operator rows that keep a block.

#include "front_end_fixture.h"

namespace colour_test {

inline void BlockMessage(int32_t subKind, int32_t block, int32_t kind = 0, int32_t first = 0,
                         int32_t last = 0, int32_t op = 0, int32_t object = 0) {
    ColorBlockMsg message;
    message.subKind = subKind;
    message.blockId = block;
    message.kind = kind;
    message.first = first;
    message.last = last;
    message.operatorId = op;
    message.objectId = object;
    DispatchBackMsg(message.ToFrame());
}

// Back-message 14 with records first..last of the table coloured by `colour(i)`.
template <class Colour>
void NewColours(int32_t subKind, int32_t first, int32_t last, int32_t block, Colour colour) {
    ColorTableMsg message;
    message.present = subKind;
    message.records = GetColorTable();
    for (int32_t i = first; i <= last; ++i) {
        const auto [r, g, b] = colour(i);
        message.records[static_cast<size_t>(i)].red = static_cast<int16_t>(r);
        message.records[static_cast<size_t>(i)].green = static_cast<int16_t>(g);
        message.records[static_cast<size_t>(i)].blue = static_cast<int16_t>(b);
    }
    message.first = first;
    message.last = last;
    message.blockId = block;
    const MsgFrame_c frame = message.ToFrame();
    NewColorTableEntries(ColorTableMsg::From(frame));
}

// A control of the block with a range, made as the server's messages make one.
inline ColorControl_c* MakeControl(int32_t block, int32_t first, int32_t last, int32_t kind = 1) {
    BlockMessage(1, block, kind);
    BlockMessage(3, block, 0, first, last);
    return FindColorControl(block);
}

struct Rgb {
    int32_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << c.r << ',' << c.g << ',' << c.b << ')';
}
inline std::vector<Rgb> Colours(const ColorControl_c& control) {
    std::vector<Rgb> colours;
    for (const ColorEntry& e : control.Entries())
        colours.push_back({e.red, e.green, e.blue});
    return colours;
}

} // namespace colour_test
