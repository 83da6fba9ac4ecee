#pragma once

/* Time-base texts of Tolix data files and the conversions between a calendar
 * date with a zone offset and seconds since 1970-01-01 00:00:00 GMT.  A
 * time-base text reads like "seconds since 1970-01-01 00:00:0.000000 00:00":
 * a unit word, "since", the date, the time of day and the zone offset (hours
 * and minutes ahead of GMT).  All functions have C linkage; every pointer
 * output may be null. */

#ifdef __cplusplus
extern "C" {
#endif

/* Zone hours that select the machine's own zone offset, with the daylight
 * offset in force at the moment of the call. */
#define TX_MACHINE_ZONE 999

/* Seconds since 1970 GMT of a local calendar time.  Out-of-range fields are
 * carried (minute 75 is 1 hour 15 minutes, month 13 January of the next year,
 * day 0 the last day of the month before). */
void ConvertTimeU(int year, int month, int day, int hour, int minute, double seconds, int zoneHours,
                  int zoneMinutes, double* result);

/* GMT calendar fields of seconds since 1970; the zone fields become 0. */
void ConvertUTime(double time, int* year, int* month, int* day, int* hour, int* minute,
                  double* seconds, int* zoneHours, int* zoneMinutes);

/* The time-base text of the fields; a null unit gives "seconds", and the
 * unit's trailing blanks are dropped.  The text lies in one static buffer of
 * 104 bytes that the next call of any of the three writers overwrites; a unit
 * too long for the text is cut. */
char* GetNCTime(const char* unit, int year, int month, int day, int hour, int minute,
                double seconds, int zoneHours, int zoneMinutes);
/* The time-base text of a time in GMT (zone 00:00); a time at or above the
 * float fill value 9.96921e36 (NANQ_c::Fill in C++), which stands for a missing
 * time, is replaced by the machine's current time. */
char* GetNCTimeUU(const char* unit, double time);
/* GetNCTimeUU with the unit "seconds". */
char* GetNCTimeU(double time);

/* Seconds since 1970 GMT of a time-base text, and its fields as read.  The
 * unit word (at most 35 characters; a longer one is refused) is read and
 * dropped.  -1.0 when the text does not hold at least the unit, the year, the
 * month and the day; a null text gives the machine's current time. */
double GetTimeNC(const char* text, int* year, int* month, int* day, int* hour, int* minute,
                 double* seconds, int* zoneHours, int* zoneMinutes);

#ifdef __cplusplus
}
#endif
