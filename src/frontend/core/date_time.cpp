#include "core/date_time.h"

#include "core/front_end_settings.h"
#include "core/front_end_windows.h"

#include "link/command_messages.h"
#include "link/frame_time_text.h"
#include "link/time_zone.h"

#include <cstdint>
#include <cstdio>

namespace {

// The zone offset in seconds for the calendar fields of `local`, taken as a time in the zone
// the front end shows: the machine's zone with its daylight time then, or the named zone.
int32_t ZoneOffsetAt(const ssCTime::tm_struct& local) {
    if (TimeZoneSetting.kind == kTimeZoneOfMachine) {
        ssCTime at;
        at.SetTimeGMT(local.year, local.month, local.day, local.hour, local.minute, local.seconds);
        return ssCTime::GetMachineTimeZoneOffset() + at.GetDayLightOffsetAtTime();
    }
    int offset = 0;
    ParseTimeZone(TimeZoneSetting.text.c_str(), nullptr, &offset);
    return offset;
}

} // namespace

void ReadDateTimeFields(const char* date, const char* time, ssCTime::tm_struct& fields) {
    std::sscanf(date ? date : "", " %d / %d / %d ", &fields.month, &fields.day, &fields.year);
    std::sscanf(time ? time : "", " %d : %d : %lf ", &fields.hour, &fields.minute, &fields.seconds);
    if (fields.year < 100)
        fields.year += 1900;
}

void ParseDateTime(const char* date, const char* time, double* seconds) {
    // A field that the texts do not give is 0.
    ssCTime::tm_struct fields;
    fields.year = 0;
    fields.month = 0;
    fields.day = 0;
    ReadDateTimeFields(date, time, fields);
    ssCTime::Normalize(fields);
    const int32_t offset = ZoneOffsetAt(fields);
    fields.seconds -= offset;
    ssCTime::Normalize(fields);
    double result = 0.0;
    ssCTime::ConvertToSeconds(fields, result);
    if (seconds)
        *seconds = result;
}

void FormatDateTime(double seconds, char* date, int dateLength, char* time, int timeLength) {
    ssCTime::tm_struct fields;
    ssCTime::ConvertFromSeconds(FrameTimeShown(seconds), fields);
    // The daylight time of the machine's zone is looked up at the local standard time.
    ssCTime::tm_struct standard = fields;
    if (TimeZoneSetting.kind == kTimeZoneOfMachine) {
        standard.seconds += ssCTime::GetMachineTimeZoneOffset();
        ssCTime::Normalize(standard);
    }
    fields.seconds += ZoneOffsetAt(standard);
    ssCTime::Normalize(fields);
    // The texts of the picture's date and time annotations.
    if (date && dateLength > 0)
        std::snprintf(date, static_cast<size_t>(dateLength), "%s",
                      FrameDateText(fields.month, fields.day, fields.year).c_str());
    if (time && timeLength > 0)
        std::snprintf(time, static_cast<size_t>(timeLength), "%s",
                      FrameClockText(fields.hour, fields.minute, fields.seconds).c_str());
}

ssCTime GetFrameTime() {
    if (ControlPanelWindow* panel = ControlPanel())
        return panel->FrameTime();
    return ssCTime(0);
}
