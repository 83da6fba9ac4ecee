// A program outside the build that uses the installed data library: it
// converts a time to a time-base text and back, converts calendar fields, forms
// a file name and checks that the library's statics were constructed.
#include <cstdio>

#include "ssclib/calendar_time.h"
#include "ssclib/global_static.h"
#include "tolix/tolix.h"

int main() {
    const char* text = GetNCTimeUU("hours", 86400.5);
    std::printf("%s\n", text);

    int year, month, day, hour, minute, zoneHours, zoneMinutes;
    double seconds;
    const double time =
        GetTimeNC(text, &year, &month, &day, &hour, &minute, &seconds, &zoneHours, &zoneMinutes);
    std::printf("%.6f %04d-%02d-%02d %02d:%02d:%09.6f %02d:%02d\n", time, year, month, day, hour,
                minute, seconds, zoneHours, zoneMinutes);

    ssCTime leapDay;
    leapDay.SetTimeGMT(2000, 2, 29, 12, 0, 0.0);
    std::printf("%.1f %s\n", leapDay.GetTimeGMT(), ssCTime::GetMonthStr(leapDay.GetMonthGMT()));

    char name[TX_HEADER_NAME_SIZE];
    if (FormatTolixFileName(name, 0, "C:\\data\\longername", TOLIX_FILE_FORMAT_VERSION) != 1)
        return 1;
    std::printf("%s\n", name);

    std::printf("library statics constructed: %s\n", ssGlobalStatic_c::Virgin == 0 ? "yes" : "no");
    return 0;
}
