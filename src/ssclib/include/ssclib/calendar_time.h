#pragma once

#include <cstdint>
#include <ctime>

// The calendar of the system: converts between seconds since 1970-01-01
// 00:00:00 GMT (a double, so fractions of a second and dates far from 1970 are
// kept) and calendar fields on the proleptic Gregorian calendar, where the year
// 0 counts as a common year.  An object also carries a time-zone offset of its
// own and answers questions about the machine's zone and daylight time.
class ssCTime {
public:
    // Calendar fields, always in GMT inside an ssCTime.
    struct tm_struct {
        int32_t year = 1970; // may be negative
        int32_t month = 1;   // 1-12
        int32_t day = 1;     // 1-31
        int32_t hour = 0;    // 0-23
        int32_t minute = 0;  // 0-59
        double seconds = 0;  // 0 to below 60
    };

    // Row 0 a common year, row 1 a leap year; column m-1 for month m.
    static const int MonthLengths[2][12];
    static const int32_t MonthSecs[2][12];
    static const int32_t YearSecsAtMonth[2][12];
    static const char* const MonthNames[12];

    // The years the machine's own time functions can handle.
    static constexpr int32_t Max_time_t_Year = 2037;
    static constexpr int32_t Min_time_t_Year = 1970;

    // 1970-01-01 00:00:00 with the given zone offset in seconds (east positive).
    explicit ssCTime(int32_t zone = 0) : zone_(zone) {}

    void SetTimeZone(int32_t zone) { zone_ = zone; }
    int32_t GetTimeZone() const { return zone_; }

    // Seconds since 1970 GMT; a NaN or a time beyond the accepted range gives
    // 1970-01-01 00:00:00.
    void SetTimeGMT(double t);
    // A time given in the object's zone.
    void SetTimeTZO(double t);
    // Fields in GMT, normalised before they are converted.
    void SetTimeGMT(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                    double seconds);
    // Fields local to the object's zone.
    void SetTimeTZO(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                    double seconds);

    double GetTimeGMT() const { return time_; }
    double GetTimeTZO() const { return time_ + zone_; }
    // The fields in GMT or in the object's zone; each pointer may be null.
    void GetTimeGMT(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                    double* seconds) const;
    void GetTimeTZO(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                    double* seconds) const;

    int32_t GetYearGMT() const { return fields_.year; }
    int32_t GetMonthGMT() const { return fields_.month; }
    int32_t GetDayGMT() const { return fields_.day; }
    int32_t GetHourGMT() const { return fields_.hour; }
    int32_t GetMinGMT() const { return fields_.minute; }
    double GetSecGMT() const { return fields_.seconds; }

    int32_t GetYearTZO() const { return localFields().year; }
    int32_t GetMonthTZO() const { return localFields().month; }
    int32_t GetDayTZO() const { return localFields().day; }
    int32_t GetHourTZO() const { return localFields().hour; }
    int32_t GetMinTZO() const { return localFields().minute; }
    double GetSecTZO() const { return localFields().seconds; }

    // Hands out the fields asked for; a null pointer skips its field.
    static void CopyFields(const tm_struct& fields, int32_t* year, int32_t* month, int32_t* day,
                           int32_t* hour, int32_t* minute, double* seconds);

    // The name of month 1 to 12 ("Jan." ... "Dec."); an empty text for any other.
    static const char* GetMonthStr(int32_t month);

    // The machine's current time in whole seconds since 1970.
    static double GetMachineTime();
    // The machine's standard zone offset in seconds, east positive.
    static int32_t GetMachineTimeZoneOffset();
    // 3600 when daylight time is in force on the machine now, else 0.
    static int32_t GetMachineDayLightOffset();
    // 1 when daylight time is in force at the object's fields taken as a
    // local time of the machine (years 1970 to 2036 only), else 0.
    int IsDST() const;
    int32_t GetDayLightOffsetAtTime() const { return IsDST() ? 3600 : 0; }
    // A short code for the machine's zone name, or the name itself.
    const char* GetMachineTimeZoneName() const;

    // Calendar arithmetic, used directly by the graphics server as well.
    static void ConvertFromSeconds(const double& t, tm_struct& fields);
    static void ConvertToSeconds(tm_struct& fields, double& t);
    static void Normalize(tm_struct& fields);
    static void NormalizeMonthDays(int32_t& month, int32_t& day, int32_t& year);
    static void NormalizeIt(int32_t& value, int32_t& carry, int32_t low, int32_t range);
    static void NormalizeIt(double& value, int32_t& carry, int32_t low, int32_t range);
    // The daylight flag (1 or 0) that the C runtime gives for a local time.
    static int GetDayLightOffset(std::tm& local);
    static int32_t GetNumLeapYears(int32_t year);
    static int IsLeapYear(int32_t year);
    static int IsValid(double t);
    static int IsValid(const tm_struct& fields);

private:
    tm_struct localFields() const;

    tm_struct fields_;
    double time_ = 0;
    int32_t zone_ = 0;
};
