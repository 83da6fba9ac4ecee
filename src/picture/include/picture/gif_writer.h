#pragma once

#include <cstdint>
#include <string>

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
// bytes that are skipped; the file holds them top row first, at the width and
// height given.
//
// The file is written beside the path and takes its place only when whole, so a
// failure leaves an older file of that name as it was.  Returns 0 once the
// whole file is in place, else nonzero: a failed stream state, with the
// system's text for the failure in reason when given ("No space left on
// device"), or a failed state without any file when the arguments describe no
// image a GIF can hold.
int GIFWrite(const char* path, const GIFColor* colours, int ncolours, const uint8_t* pixels,
             int width, int height, int extra, std::string* reason = nullptr);
