#pragma once

// Dates and times as the front end reads and shows them, in the zone it shows times in
// (TimeZoneSetting), and the time of the frame shown.

#include "ssclib/calendar_time.h"

// The moment, in seconds since 1970 GMT, of a typed date and time in the zone shown.
void ParseDateTime(const char* date, const char* time, double* seconds);
// Reads a typed date, "month / day / year", and time, "hours : minutes : seconds", into the
// calendar fields, unnormalised. Each text is read up to the first field it does not give, and
// the fields it does not give keep the values they came with; a null text gives none. A year
// below 100 is of the 1900s.
void ReadDateTimeFields(const char* date, const char* time, ssCTime::tm_struct& fields);
// The moment's date and time in the zone shown, as the picture's date and time annotations show
// them, each cut to its buffer.
void FormatDateTime(double seconds, char* date, int dateLength, char* time, int timeLength);
// The control panel's frame time; 1970-01-01 00:00:00 without the panel.
ssCTime GetFrameTime();
