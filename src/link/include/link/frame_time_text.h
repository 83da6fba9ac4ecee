#pragma once

// The frame time as both programs write it: the picture's date and time
// annotations and the front end's frame dialog show the same texts, and the
// dialog reads its own text back.

#include <cstdint>
#include <string>

// A time in seconds rounded to the hundredth of a second that the clock text
// shows. Rounded before it is split into calendar fields, a moment just before
// a full minute shows that minute rather than 60 seconds.
double FrameTimeShown(double seconds);

// The date as month/day/year with two digits each at least ("06/01/2024").
std::string FrameDateText(int32_t month, int32_t day, int32_t year);

// The time of day: hours and minutes with two digits, the seconds to the
// hundredth with two digits before the point ("06:00:00.00", "05:06:07.50").
std::string FrameClockText(int32_t hour, int32_t minute, double seconds);
