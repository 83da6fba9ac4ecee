#pragma once

// Functions that entry points call where no single flat function has the
// shape the entry point needs: a result stored in an output, a changed
// argument order, a fill value reported as failure.  They behave as flat
// functions do: 1 or -1, the reason in the error text.

#include <cstddef>
#include <cstdint>

namespace txbind {

// Stores the number of schemes of a data set (-1 for a bad identifier) in
// *count; 1, or -1 when there is no count.
int32_t GetNumDatasets(int32_t dataSetId, int32_t* count);

// Store a path's budget or the space it uses, in KB, in *size; -1 when the
// value is -1.0 (a bad data set or path), else 1.
int32_t GetMaxPathSize(int32_t dataSetId, int32_t pathIndex, float* size);
int32_t GetPathSizeUsed(int32_t dataSetId, int32_t pathIndex, float* size);

// Stores the creation date in seconds since 1970 in *date (when given); 1,
// or -1 for a bad identifier.
int32_t GetDFCreateDate(int32_t dataSetId, double* date);

// The time-base text of a time in seconds (0 when no time is given).
const char* GetNCTimeU(const double* time);
// The time-base text of calendar fields with the unit word last.
const char* GetNCTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      double seconds, int32_t zoneHours, int32_t zoneMinutes, const char* unit);

// Seconds since 1970 of calendar fields (zone hours 999: the machine's
// zone), stored in *time; -1 when they give the missing-time value.
int32_t ConvertTimeU(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     double seconds, int32_t zoneHours, int32_t zoneMinutes, double* time);
// Calendar fields in GMT of seconds since 1970; -1, with the outputs
// untouched, for the missing-time value.
int32_t ConvertUTime(double time, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                     int32_t* minute, double* seconds, int32_t* zoneHours, int32_t* zoneMinutes);

// 1 when the two texts are equal (both arrive without trailing blanks; case
// counts), else -1.
int32_t StringComp(const char* first, const char* second);

// Locations of one axis over the ranges; the other two axes untouched.
int32_t SetXLocations(int32_t schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, float* values);
int32_t SetYLocations(int32_t schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, float* values);
int32_t SetZLocations(int32_t schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, float* values);

// mFormatTagString on a caller's field of `length` bytes (TXBindingNoLength
// when unknown); -1, with a message and the field untouched, when count
// fields of width bytes do not fit it.
int32_t FormatTagString(char* tags, size_t length, int32_t count, int32_t width);

// Stores the number of frames (-1 for a bad identifier) in *count and
// returns it.
int32_t GetNumFrames(int32_t schemeId, int32_t* count);

// The position of a scalar in the scheme's list counted from 1; 0 when it
// has none.
int32_t GetScalarListIDFrom1(int32_t schemeId, const char* name);

// The frame of a time as mGetFrameID gives it, counted from 1 in *frame
// (-1 stays -1, and a failed call changes nothing); the result is
// mGetFrameID's.
int32_t GetFrameIDFrom1(int32_t schemeId, double time, int32_t* frame);
int32_t GetFrameIDUFrom1(int32_t schemeId, int32_t year, int32_t month, int32_t day, int32_t hour,
                         int32_t minute, double seconds, int32_t zoneHours, int32_t zoneMinutes,
                         int32_t* frame);

} // namespace txbind
