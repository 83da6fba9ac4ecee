// The time-base text of Tolix data files: its writer, its reader and the
// conversions between calendar fields with a zone offset and seconds since
// 1970 GMT.
#include "tolix/time_base.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

#include "ssclib/calendar_time.h"
#include "tolix/markers.h"

namespace {

constexpr const char* timeBaseFormat = "%s since %04d-%02d-%02d %02d:%02d:%lf %02d:%02d";
constexpr size_t timeTextSize = 104;

// The texts are part of the file format, so they are written and read with
// the C locale's decimal point whatever locale the program has chosen.
class CLocaleScope {
public:
    CLocaleScope() {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (cLocale != static_cast<locale_t>(0))
            previous_ = uselocale(cLocale);
    }
    ~CLocaleScope() {
        if (previous_ != static_cast<locale_t>(0))
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

char timeText[timeTextSize] = "";

} // namespace

extern "C" void ConvertTimeU(int year, int month, int day, int hour, int minute, double seconds,
                             int zoneHours, int zoneMinutes, double* result) {
    // Each part of the offset keeps its own sign; a double holds any sum.
    double offset;
    if (zoneHours == TX_MACHINE_ZONE)
        offset = ssCTime::GetMachineTimeZoneOffset() + ssCTime::GetMachineDayLightOffset();
    else
        offset = zoneHours * 3600.0 + zoneMinutes * 60.0;
    ssCTime time;
    time.SetTimeGMT(year, month, day, hour, minute, seconds - offset);
    if (result)
        *result = time.GetTimeGMT();
}

extern "C" void ConvertUTime(double time, int* year, int* month, int* day, int* hour, int* minute,
                             double* seconds, int* zoneHours, int* zoneMinutes) {
    ssCTime calendar;
    calendar.SetTimeGMT(time);
    calendar.GetTimeGMT(year, month, day, hour, minute, seconds);
    if (zoneHours)
        *zoneHours = 0;
    if (zoneMinutes)
        *zoneMinutes = 0;
}

extern "C" char* GetNCTime(const char* unit, int year, int month, int day, int hour, int minute,
                           double seconds, int zoneHours, int zoneMinutes) {
    const CLocaleScope cLocale;
    std::string unitWord = unit != nullptr ? unit : "seconds";
    unitWord.erase(unitWord.find_last_not_of(' ') + 1);

    // Everything after the unit word; the unit is cut when the whole text
    // would not fit, so that the date stays readable.
    const int tailLength = std::snprintf(nullptr, 0, timeBaseFormat, "", year, month, day, hour,
                                         minute, seconds, zoneHours, zoneMinutes);
    const size_t room = timeTextSize - 1;
    if (tailLength >= 0 && unitWord.size() + static_cast<size_t>(tailLength) > room)
        unitWord.resize(static_cast<size_t>(tailLength) < room ? room - tailLength : 0);

    std::snprintf(timeText, sizeof timeText, timeBaseFormat, unitWord.c_str(), year, month, day,
                  hour, minute, seconds, zoneHours, zoneMinutes);
    return timeText;
}

extern "C" char* GetNCTimeUU(const char* unit, double time) {
    if (TXIsMissingTime(time))
        time = ssCTime::GetMachineTime();
    int year, month, day, hour, minute;
    double seconds;
    ConvertUTime(time, &year, &month, &day, &hour, &minute, &seconds, nullptr, nullptr);
    return GetNCTime(unit, year, month, day, hour, minute, seconds, 0, 0);
}

extern "C" char* GetNCTimeU(double time) {
    return GetNCTimeUU(nullptr, time);
}

extern "C" double GetTimeNC(const char* text, int* year, int* month, int* day, int* hour,
                            int* minute, double* seconds, int* zoneHours, int* zoneMinutes) {
    if (text == nullptr)
        return ssCTime::GetMachineTime();

    // The unit word gets room for 35 characters: a longer word leaves the rest
    // of it where "since" is expected, and the text is refused.
    char unitWord[36];
    int fields[7] = {0, 0, 0, 0, 0, 0, 0}; // year .. minute, zone hours, zone minutes
    double secondsRead = 0;
    int items;
    {
        const CLocaleScope cLocale;
        items = std::sscanf(text, "%35s since %4d-%2d-%2d %2d:%2d:%lf %2d:%2d", unitWord,
                            &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
                            &secondsRead, &fields[5], &fields[6]);
    }
    if (items < 4)
        return -1.0;

    double result = 0;
    ConvertTimeU(fields[0], fields[1], fields[2], fields[3], fields[4], secondsRead, fields[5],
                 fields[6], &result);
    const ssCTime::tm_struct read{fields[0], fields[1], fields[2],
                                  fields[3], fields[4], secondsRead};
    ssCTime::CopyFields(read, year, month, day, hour, minute, seconds);
    if (zoneHours)
        *zoneHours = fields[5];
    if (zoneMinutes)
        *zoneMinutes = fields[6];
    return result;
}
