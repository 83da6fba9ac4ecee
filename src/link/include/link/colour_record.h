#pragma once

#include "link/record_layout.h"

#include <cstdint>

// The colour manager's 12-byte colour record: red, green and blue (0-255) in
// the third, fourth and fifth of its six int16 fields; the others are carried
// along untouched.
struct ColorRecord {
    QUOR_RECORD(ColorRecord, 12);
    int16_t unused0;
    int16_t unused1;
    int16_t red;
    int16_t green;
    int16_t blue;
    int16_t unused5;
    QUOR_FIELDS(QUOR_FIELD(unused0, 0), QUOR_FIELD(unused1, 2),
                QUOR_FIELD(red, 4).In(field_range::Between(0, 255)),
                QUOR_FIELD(green, 6).In(field_range::Between(0, 255)),
                QUOR_FIELD(blue, 8).In(field_range::Between(0, 255)), QUOR_FIELD(unused5, 10))
};
static_assert(sizeof(ColorRecord) == ColorRecord::kSize,
              "colour records travel in messages as 12 bytes");
