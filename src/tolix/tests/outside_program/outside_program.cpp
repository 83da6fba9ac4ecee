// A program outside the build that uses the installed data library: it
// converts a time to a time-base text and back, converts calendar fields, forms
// a file name, shows the special values and an angle the headers give as
// constants, and checks that the library's statics were constructed.  It is
// built with the compiler's own standard and with C++20.
#include <cstdint>
#include <cstdio>
#include <cstring>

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

    static_assert(NANQ_c::IsMissing(NANQ_c::Fill.f), "the fill value is a missing value");
    std::uint32_t bits = 0;
    std::memcpy(&bits, &NANQ_c::NaN.f, sizeof bits);
    std::printf("fill %g, NaN bits %08X, a degree %.17g radians\n", NANQ_c::Fill.d,
                static_cast<unsigned>(bits), kRadiansPerDegree);

    std::printf("library statics constructed: %s\n", ssGlobalStatic_c::Virgin == 0 ? "yes" : "no");
    return 0;
}
