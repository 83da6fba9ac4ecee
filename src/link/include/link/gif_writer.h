#pragma once

#include <cstdint>

// One entry of the colour table handed to the GIF writer, in the order of a
// bitmap's colour table.
struct GIFColor {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};

// Writes an 8-bit palette image as a GIF87a file with a 256-entry global colour
// table: the ncolours given colours, then black.  The pixel rows are one
// colour index a byte, bottom row first, each of width bytes followed by extra
// bytes that are skipped; the file holds them top row first, the width rounded
// up to a multiple of 4 with the added columns colour 0.
//
// Returns 0 once the whole file is written and closed, else nonzero: the output
// stream's error state as soon as a write or the close fails (a partly written
// file is left as it is), or a failed state without any file when the
// arguments describe no image a GIF can hold.
int GIFWrite(const char* path, const GIFColor* colours, int ncolours, const uint8_t* pixels,
             int width, int height, int extra);
