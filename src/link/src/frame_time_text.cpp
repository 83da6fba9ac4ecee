/*
 * Writes a frame's date and clock time as text, and rounds its seconds to hundredths.
 */
#include "link/frame_time_text.h"

#include <cmath>
#include <cstdio>

double FrameTimeShown(double seconds) {
    return std::round(seconds * 100.0) / 100.0;
}

std::string FrameDateText(int32_t month, int32_t day, int32_t year) {
    char text[48];
    std::snprintf(text, sizeof text, "%2.2d/%2.2d/%2.2d", month, day, year);
    return text;
}

std::string FrameClockText(int32_t hour, int32_t minute, double seconds) {
    char text[64];
    // The seconds fill five places with leading zeros: 7.5 becomes "07.50".
    std::snprintf(text, sizeof text, "%2.2d:%2.2d:%05.2f", hour, minute, seconds);
    return text;
}
