// Calendar arithmetic of ssCTime and its questions to the machine's clock and
// time zone.
#include "ssclib/calendar_time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// Beyond this many seconds (2147483647 years of 365 days) a time is refused.
constexpr double maxSeconds = 6.7723044291792e16;
// Years beyond these lose their seconds, and then their minutes, when a time
// is split into fields.
constexpr double yearWithoutSeconds = 3170979.1983764586;
// This is 6e15 seconds expressed in years of 365 days; the limit above it is 1e14 seconds in the
// same unit.
constexpr double yearWithoutMinutes = 190258751.90258753;
// Year values that mark fields as invalid.
constexpr int32_t invalidHighYear = 2147483647;
// The low mark is the negated high one, not the smallest int32_t; IsValid also refuses the one
// value below it.
constexpr int32_t invalidLowYear = -2147483647;

// Wide intermediate fields saturate here, far beyond any valid date, so that
// no sum can overflow.
constexpr int64_t wideLimit = INT64_C(1) << 62;

int64_t clampWide(int64_t value) {
    return std::clamp(value, -wideLimit, wideLimit);
}

// The limits are tested before the cast because converting a double outside the int64_t range is
// undefined. NaN would pass both tests, so callers must bring a number.
int64_t clampWide(double value) {
    if (value >= static_cast<double>(wideLimit))
        return wideLimit;
    if (value <= -static_cast<double>(wideLimit))
        return -wideLimit;
    return static_cast<int64_t>(value);
}

// Year 0 counts as a common year, while negative multiples such as -4 can be leap: 1900 gives
// false, 2000 and -4 give true.
bool isLeap(int64_t year) {
    return year != 0 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Leap days counted by y/4 - y/100 + y/400 with division toward zero.
int64_t leapCount(int64_t year) {
    return year / 4 - year / 100 + year / 400;
}

// Days from 1970-01-01 to the first day of the year.
int64_t yearStartDays(int64_t year) {
    // 477 is leapCount(1970), 492 - 19 + 4, so that 1970 starts at day 0.
    int64_t days = leapCount(year) - 477;
    // A positive leap year is already in leapCount, but its leap day still lies ahead on 1
    // January. 1972 gives 478 - 477 - 1 + 730 = 730. For a negative leap year the day lies between
    // its start and 1970, so the count stands as it is.
    if (year > 0 && isLeap(year))
        days -= 1;
    return days + (year - 1970) * 365;
}

// Keeps value within low .. low + range - 1, moving whole ranges into carry.
void normalizeWide(int64_t& value, int64_t& carry, int64_t low, int64_t range) {
    // Value and carry together keep the same total. With low 1 and range 12, month 25 becomes
    // month 1 and adds 2 years.
    if (value >= low + range) {
        carry = clampWide(carry + (value - low) / range);
        value = low + (value - low) % range;
    } else if (value < low) {
        const int64_t d = low - value;
        // An exact multiple must land on low and not one past the end, hence the two cases. For
        // months, 0 becomes 12 with 1 year borrowed, and -11 becomes 1, also with 1 year borrowed.
        if (d % range != 0) {
            carry = clampWide(carry - (d / range + 1));
            value = low + range - d % range;
        } else {
            carry = clampWide(carry - d / range);
            value = low;
        }
    }
}

// The double form: the fraction is made 0 or positive by borrowing from the
// whole part, the whole part is kept within the range, and the fraction is
// added back.  The value must be finite.
void normalizeWide(double& value, int64_t& carry, int64_t low, int64_t range) {
    // Rounding down makes the fraction non-negative: -0.25 seconds splits into -1 and 0.75, and
    // the borrow below turns that into 59.75 with one minute less.
    double whole = std::floor(value);
    const double fraction = value - whole;
    const double lowD = static_cast<double>(low);
    const double rangeD = static_cast<double>(range);
    if (whole >= lowD + rangeD) {
        // The quotient is added as a double and clamped afterwards, since a huge value could give
        // a carry that no int64_t holds.
        carry = clampWide(static_cast<double>(carry) + std::trunc((whole - lowD) / rangeD));
        whole = lowD + std::fmod(whole - lowD, rangeD);
    } else if (whole < lowD) {
        const double d = lowD - whole;
        const double rest = std::fmod(d, rangeD);
        if (rest != 0) {
            carry = clampWide(static_cast<double>(carry) - (std::trunc(d / rangeD) + 1));
            whole = lowD + rangeD - rest;
        } else {
            carry = clampWide(static_cast<double>(carry) - std::trunc(d / rangeD));
            whole = lowD;
        }
    }
    value = whole + fraction;
    // A fraction just short of one, borrowed from a tiny negative value, can
    // round the sum up to the end of the range: that is the next whole unit.
    if (value >= lowD + rangeD) {
        // For -1e-20 seconds the borrow gives 59 + 1.0 = 60; the value becomes 0 and the borrowed
        // minute is given back.
        value = lowD;
        carry = clampWide(carry + 1);
    }
}

// The year, month and day of a day number counted from 1970-01-01.
void fieldsFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day) {
    // The mean Gregorian year gives an estimate that the two loops correct to the exact year. Day
    // 365 is estimated as 1970, and the second loop moves it to 1971, whose first day it is.
    year = 1970 + static_cast<int64_t>(std::floor(static_cast<double>(days) / 365.2425));
    while (yearStartDays(year) > days)
        --year;
    while (yearStartDays(year + 1) <= days)
        ++year;
    int64_t rest = days - yearStartDays(year);
    const int leap = isLeap(year) ? 1 : 0;
    month = 1;
    // rest is the zero-based day of the year. Day number -1 has rest 364 in 1969; eleven months
    // take away 334, which leaves 30 and so 31 December.
    while (month < 12 && rest >= ssCTime::MonthLengths[leap][month - 1]) {
        rest -= ssCTime::MonthLengths[leap][month - 1];
        ++month;
    }
    day = rest + 1;
}

// The year alone carries the mark that IsValid looks for; the other fields fall back to their
// defaults.
void markInvalid(ssCTime::tm_struct& fields, bool high) {
    fields = ssCTime::tm_struct{};
    fields.year = high ? invalidHighYear : invalidLowYear;
}

} // namespace

// The first index is 1 for a leap year, the second the month less one: MonthLengths[1][1] is the
// 29 days of a leap February.
const int ssCTime::MonthLengths[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// Month lengths in seconds, indexed like MonthLengths: 28 * 86400 = 2419200 for a common February.
const int32_t ssCTime::MonthSecs[2][12] = {
    {2678400, 2419200, 2678400, 2592000, 2678400, 2592000, 2678400, 2678400, 2592000, 2678400,
     2592000, 2678400},
    {2678400, 2505600, 2678400, 2592000, 2678400, 2592000, 2678400, 2678400, 2592000, 2678400,
     2592000, 2678400},
};

// Seconds from the start of the year to the first of the month, indexed like MonthLengths. March
// starts after 59 days, 5097600, or in a leap year after 60 days, 5184000. Every entry is a whole
// number of days, so Normalize can divide it by 86400 without loss.
const int32_t ssCTime::YearSecsAtMonth[2][12] = {
    {0, 2678400, 5097600, 7776000, 10368000, 13046400, 15638400, 18316800, 20995200, 23587200,
     26265600, 28857600},
    {0, 2678400, 5184000, 7862400, 10454400, 13132800, 15724800, 18403200, 21081600, 23673600,
     26352000, 28944000},
};

const char* const ssCTime::MonthNames[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May",  "June",
                                             "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

// A refused time, NaN included, becomes 0, which is the start of 1970. The fields are derived from
// time_ at once so that both describe the same moment.
void ssCTime::SetTimeGMT(double t) {
    time_ = IsValid(t) ? t : 0.0;
    ConvertFromSeconds(time_, fields_);
}

// zone_ holds the seconds to add to GMT for local time, so it is taken off here: with a zone of
// 3600, local 3600 is GMT 0.
void ssCTime::SetTimeTZO(double t) {
    SetTimeGMT(t - zone_);
}

void ssCTime::SetTimeGMT(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         double seconds) {
    fields_ = tm_struct{year, month, day, hour, minute, seconds};
    // Normalising comes first because ConvertToSeconds accepts a day beyond the month's end and
    // leaves it in the fields. 31 February 2023 is stored as 3 March. A date out of range ends as
    // time 0 with default fields.
    Normalize(fields_);
    ConvertToSeconds(fields_, time_);
}

void ssCTime::SetTimeTZO(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         double seconds) {
    // The zone goes through the seconds, and Normalize carries it upward: 00:30 in a zone of 3600
    // becomes 23:30 of the day before.
    SetTimeGMT(year, month, day, hour, minute, seconds - zone_);
}

// A null pointer skips that field, so callers can ask for just the parts they need.
void ssCTime::CopyFields(const tm_struct& fields, int32_t* year, int32_t* month, int32_t* day,
                         int32_t* hour, int32_t* minute, double* seconds) {
    if (year)
        *year = fields.year;
    if (month)
        *month = fields.month;
    if (day)
        *day = fields.day;
    if (hour)
        *hour = fields.hour;
    if (minute)
        *minute = fields.minute;
    if (seconds)
        *seconds = fields.seconds;
}

void ssCTime::GetTimeGMT(int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                         int32_t* minute, double* seconds) const {
    CopyFields(fields_, year, month, day, hour, minute, seconds);
}

void ssCTime::GetTimeTZO(int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                         int32_t* minute, double* seconds) const {
    CopyFields(localFields(), year, month, day, hour, minute, seconds);
}

ssCTime::tm_struct ssCTime::localFields() const {
    tm_struct local = fields_;
    if (zone_ != 0) {
        // The shift is made on a copy, so the stored fields stay in GMT. Normalize must follow, as
        // the sum can leave the range of a minute and change even the date.
        local.seconds += zone_;
        Normalize(local);
    }
    return local;
}

const char* ssCTime::GetMonthStr(int32_t month) {
    if (month < 1 || month > 12)
        return "";
    return MonthNames[month - 1];
}

double ssCTime::GetMachineTime() {
    return static_cast<double>(std::time(nullptr));
}

int32_t ssCTime::GetMachineTimeZoneOffset() {
    // tzset must run first, since it is what sets timezone from the environment. One hour east of
    // GMT, timezone is -3600 and the result 3600; daylight saving time is not part of it.
    tzset();
    // The C runtime counts the zone west of GMT.
    return static_cast<int32_t>(-timezone);
}

int32_t ssCTime::GetMachineDayLightOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    tzset();
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    // The answer is a flag, turned here into a fixed offset of one hour.
    return GetDayLightOffset(local) ? 3600 : 0;
}

int ssCTime::IsDST() const {
    // Years the runtime is not asked about count as having no daylight saving time; the upper
    // limit itself is excluded.
    if (fields_.year < Min_time_t_Year || fields_.year >= Max_time_t_Year)
        return 0;
    std::tm local{};
    // The runtime's structure counts years from 1900 and months from 0.
    local.tm_year = fields_.year - 1900;
    local.tm_mon = fields_.month - 1;
    local.tm_mday = fields_.day;
    local.tm_hour = fields_.hour;
    local.tm_min = fields_.minute;
    local.tm_sec = static_cast<int>(fields_.seconds);
    return GetDayLightOffset(local);
}

// Gives 1 or 0, not a number of seconds. mktime normalises its argument in place, so the caller's
// structure may come back changed.
int ssCTime::GetDayLightOffset(std::tm& local) {
    const int year = local.tm_year + 1900;
    if (year < Min_time_t_Year || year >= Max_time_t_Year)
        return 0;
    local.tm_isdst = -1; // the runtime decides
    tzset();
    // -1 is also the valid time one second before 1970, so it counts as a failure only when
    // tm_isdst was left undecided too.
    if (std::mktime(&local) == static_cast<std::time_t>(-1) && local.tm_isdst < 0)
        return 0;
    return local.tm_isdst > 0 ? 1 : 0;
}

const char* ssCTime::GetMachineTimeZoneName() const {
    static const struct {
        const char* longName;
        const char* code;
    } zoneCodes[] = {
        {"W. Europe Standard Time", "WES"},
        {"W. Europe Daylight Time", "WED"},
        {"Romance Standard Time", "RST"},
        {"Romance Daylight Time", "RDT"},
        {"GMT", "GMT"},
        {"British Summer Time", "BST"},
        {"Newfoundland Standard Time", "NST"},
        {"Newfoundland Daylight Time", "NDT"},
        {"Atlantic Standard Time", "AST"},
        {"Atlantic Daylight Time", "ADT"},
        {"US Eastern Standard Time", "USE"},
        {"Eastern Standard Time", "EST"},
        {"Eastern Daylight Time", "EDT"},
        {"Canada Central Standard Time", "CSS"},
        {"Central Standard Time", "CST"},
        {"Central Daylight Time", "CDT"},
        {"US Mountain Standard Time", "USM"},
        {"Mountain Standard Time", "MST"},
        {"Mountain Daylight Time", "MDT"},
        {"Pacific Standard Time", "PST"},
        {"Pacific Daylight Time", "PDT"},
        {"Alaskan Standard Time", "ALS"},
        {"Alaskan Daylight Time", "ALD"},
        {"Hawaiian Standard Time", "HST"},
        {"Samoa Standard Time", "SST"},
    };
    // The name follows the object's own time, not the present moment: index 1 of tzname is the
    // daylight name.
    const int daylight = IsDST();
    tzset();
    const char* name = tzname[daylight ? 1 : 0];
    if (name == nullptr)
        return "";
    for (const auto& zone : zoneCodes)
        if (std::strcmp(name, zone.longName) == 0)
            return zone.code;
    // A name outside the table goes back as the runtime gave it. That text belongs to the runtime,
    // and a later tzset can change it.
    return name;
}

void ssCTime::ConvertFromSeconds(const double& t, tm_struct& fields) {
    fields = tm_struct{};
    if (!IsValid(t))
        return;

    // Truncation gives the fraction the sign of t. -1.5 splits into -1 and -0.5; the whole part
    // becomes second 86399 of the day before, and the result is 23:59:58.5 on 31 December 1969.
    const double wholeSeconds = std::trunc(t);
    const double fraction = t - wholeSeconds;
    const auto whole = static_cast<int64_t>(wholeSeconds);
    // Floor division, so that the time of day is never negative.
    int64_t days = whole / 86400;
    int64_t ofDay = whole % 86400;
    if (ofDay < 0) {
        ofDay += 86400;
        days -= 1;
    }
    int64_t year, month, day;
    fieldsFromDays(days, year, month, day);

    // The cast fits: IsValid limits the time to 2147483647 years of 365 days, which is about 2146
    // million calendar years.
    fields.year = static_cast<int32_t>(year);
    fields.month = static_cast<int32_t>(month);
    fields.day = static_cast<int32_t>(day);
    fields.hour = static_cast<int32_t>(ofDay / 3600);
    fields.minute = static_cast<int32_t>(ofDay % 3600 / 60);
    // The fraction keeps the sign of the time, so a negative time just short
    // of a whole minute gives negative seconds.
    fields.seconds = static_cast<double>(ofDay % 60) + fraction;
    // Cutting starts with year 3170980 for the seconds and year 190258752 for the minutes.
    if (fields.year > yearWithoutSeconds)
        fields.seconds = 0;
    if (fields.year >= yearWithoutMinutes)
        fields.minute = 0;
}

void ssCTime::ConvertToSeconds(tm_struct& fields, double& t) {
    // The month indexes the tables and the seconds are split into a whole
    // part: fields that would break either are normalised first.
    if (fields.month < 1 || fields.month > 12 || !std::isfinite(fields.seconds) ||
        std::fabs(fields.seconds) >= 1e15)
        Normalize(fields);
    // Infinite or NaN seconds arrive here already marked invalid by Normalize. Fields and time are
    // reset together so that they still agree.
    if (!IsValid(fields)) {
        fields = tm_struct{};
        t = 0;
        return;
    }
    const int64_t year = fields.year;
    const double wholeSeconds = std::trunc(fields.seconds);
    const double fraction = fields.seconds - wholeSeconds;
    // The sum is linear, so days, hours and minutes outside their usual range still count
    // correctly: 32 January gives the same seconds as 1 February. It is done in whole numbers, and
    // the fraction joins at the end to limit rounding.
    const int64_t whole =
        yearStartDays(year) * 86400 + YearSecsAtMonth[isLeap(year) ? 1 : 0][fields.month - 1] +
        (static_cast<int64_t>(fields.day) - 1) * 86400 + static_cast<int64_t>(fields.hour) * 3600 +
        static_cast<int64_t>(fields.minute) * 60 + static_cast<int64_t>(wholeSeconds);
    t = static_cast<double>(whole) + fraction;
}

void ssCTime::Normalize(tm_struct& fields) {
    if (!std::isfinite(fields.seconds)) {
        // NaN fails the comparison and is marked high like positive infinity; negative infinity is
        // marked low.
        markInvalid(fields, !(fields.seconds < 0));
        return;
    }
    double seconds = fields.seconds;
    int64_t minute = fields.minute, hour = fields.hour, day = fields.day;
    int64_t month = fields.month, year = fields.year;

    // The order matters: each unit must have received the carry from the smaller one before it is
    // normalised itself. Months go into years before the days are counted, because the day tables
    // need a month from 1 to 12 and the final year.
    normalizeWide(seconds, minute, 0, 60);
    normalizeWide(minute, hour, 0, 60);
    normalizeWide(hour, day, 0, 24);
    normalizeWide(month, year, 1, 12);

    // Days into months: stepping month by month is the same as counting the
    // days from the first of the month, which also serves huge day counts.
    constexpr int64_t yearRoom = INT64_C(1) << 40;
    // Within these limits a day number stays below 2^53, so fieldsFromDays can turn it into a
    // double exactly and no product overflows.
    constexpr int64_t dayRoom = INT64_C(1) << 50;
    if (year > yearRoom || year < -yearRoom || day > dayRoom || day < -dayRoom) {
        markInvalid(fields, year > 0 || (year == 0 && day > 0));
        return;
    }
    // 31 February 2023 gives the start of 2023 plus 31 plus 30 days; taking off January and
    // February leaves 2, which is 3 March.
    const int64_t dayNumber =
        yearStartDays(year) + YearSecsAtMonth[isLeap(year) ? 1 : 0][month - 1] / 86400 + (day - 1);
    fieldsFromDays(dayNumber, year, month, day);

    // The two marker years are refused as real results, which also makes the narrowing casts below
    // fit.
    if (year >= invalidHighYear || year <= invalidLowYear) {
        markInvalid(fields, year > 0);
        return;
    }
    fields.year = static_cast<int32_t>(year);
    fields.month = static_cast<int32_t>(month);
    fields.day = static_cast<int32_t>(day);
    fields.hour = static_cast<int32_t>(hour);
    fields.minute = static_cast<int32_t>(minute);
    fields.seconds = seconds;
}

// The date is taken at midnight. 30 February 2024 becomes 1 March 2024; a date out of range leaves
// a marker year in year, which IsValid recognises.
void ssCTime::NormalizeMonthDays(int32_t& month, int32_t& day, int32_t& year) {
    tm_struct fields{year, month, day, 0, 0, 0.0};
    Normalize(fields);
    year = fields.year;
    month = fields.month;
    day = fields.day;
}

void ssCTime::NormalizeIt(int32_t& value, int32_t& carry, int32_t low, int32_t range) {
    // A range of 0 would divide by zero, so nothing is changed for it or for a negative one.
    if (range <= 0)
        return;
    int64_t wideValue = value, wideCarry = carry;
    normalizeWide(wideValue, wideCarry, low, range);
    value = static_cast<int32_t>(wideValue);
    // The carry stops at the ends instead of wrapping round. In the usual case, value 125 with
    // carry 3, low 0 and range 60 gives value 5 and carry 5.
    carry = static_cast<int32_t>(std::clamp<int64_t>(wideCarry, invalidLowYear, invalidHighYear));
}

void ssCTime::NormalizeIt(double& value, int32_t& carry, int32_t low, int32_t range) {
    // Infinity and NaN have no whole part to carry, so value and carry stay as they came.
    if (range <= 0 || !std::isfinite(value))
        return;
    int64_t wideCarry = carry;
    normalizeWide(value, wideCarry, low, range);
    carry = static_cast<int32_t>(std::clamp<int64_t>(wideCarry, invalidLowYear, invalidHighYear));
}

// The given year is included: 2000 gives 5 + 500 - 20 = 485. Division toward zero makes the count
// negative before year 0, so -4 gives -1.
int32_t ssCTime::GetNumLeapYears(int32_t year) {
    return year / 400 + year / 4 - year / 100;
}

int ssCTime::IsLeapYear(int32_t year) {
    return isLeap(year) ? 1 : 0;
}

int ssCTime::IsValid(double t) {
    if (std::isnan(t))
        return 0;
    return t >= -maxSeconds && t <= maxSeconds ? 1 : 0;
}

int ssCTime::IsValid(const tm_struct& fields) {
    // Just the year is looked at: fields with month 13 pass, which is why ConvertToSeconds tests
    // the month itself before using it as an index.
    return fields.year == invalidHighYear || fields.year <= invalidLowYear ? 0 : 1;
}
