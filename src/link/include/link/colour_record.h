#pragma once

#include <cstdint>

// The colour manager's 12-byte colour record: red, green and blue (0-255) in
// the third, fourth and fifth of its six int16 fields; the others are carried
// along untouched.
struct ColorRecord {
    int16_t unused0;
    int16_t unused1;
    int16_t red;
    int16_t green;
    int16_t blue;
    int16_t unused5;

    bool operator==(const ColorRecord&) const = default;
};
static_assert(sizeof(ColorRecord) == 12, "colour records travel in messages as 12 bytes");
