#pragma once

// The library's markers, one name for each meaning.  Each is the data files'
// fill value 9.96921e36 (or its negative), as the files and the callers of
// the library have always seen it; the names say what the value stands for
// where it is used.

#include "ssclib/nanq.h"

// A space budget (kilobytes of a storage path, a data file or a scheme's
// files) that sets no limit.
inline constexpr float TXNoLimit = NANQ_c::Fill.f;

// A variable's running or stored extremes before any value has been seen: the
// maximum starts at the low end of ranges and the minimum at the high end, so
// that the first value seen replaces both.
inline constexpr float TXNoMaxYet = -NANQ_c::Fill.f;
inline constexpr float TXNoMinYet = NANQ_c::Fill.f;

// Whether a maximum says that no value has been seen yet: it still lies at or
// below the low end of valid data (its start marker), or is no number.  The
// extremes are set together, so the maximum alone tells.
inline constexpr bool TXNoExtremeSeen(float maximum) {
    return !(static_cast<double>(maximum) > -NANQ_c::ValidLimit);
}

// The valid range of a variable that sets no bounds of its own, in double and
// float form: from minus the fill value to the fill value, so that every value
// the data can hold lies within it.
struct TXValidRangeEnd_t {
    double d;
    float f;
};
inline constexpr TXValidRangeEnd_t TXUnboundedValidMin{-NANQ_c::Fill.d, -NANQ_c::Fill.f};
inline constexpr TXValidRangeEnd_t TXUnboundedValidMax{NANQ_c::Fill.d, NANQ_c::Fill.f};

// A time, in seconds since 1970, that is not there; where a time is written,
// it stands for the machine's current time.
inline constexpr double TXMissingTime = NANQ_c::Fill.d;

// Whether a time is missing: at or above the marker.
inline constexpr bool TXIsMissingTime(double time) {
    return time >= TXMissingTime;
}
