#pragma once

// The values a number field may hold, declared beside the field: in the field lists of the link's
// records (record_layout.h) and in the layouts of configuration blocks. A float or double is never
// NaN or infinite; a range bounds a field further, may take the link's "not set" markers as well,
// and may hold a value above its upper end at that end, where the setting's own rule says so (the
// longest animation interval), instead of refusing it.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

// The largest finite float: a value not set (an option's level, interval or upper limit, a
// bounds box's automatic tick); minus it, a lower limit not set or a value scale's empty slot.
inline constexpr float kUnsetFloat = 3.4028235e38f;
// An int value not set (a contour line width).
inline constexpr int32_t kUnsetInt = 2147483647;

namespace field_range {

// The widest line, in pixels, that a field of a line width asks for.
inline constexpr double kWidestLine = 100.0;
// The largest factor a size, length or multiplier of a drawing takes: the geometry it makes stays
// well within what a float holds.
inline constexpr double kLargestFactor = 1.0e6;
// The largest distance, in the data's units, of an offset, a height or a level: more than any
// place on (or off) the Earth in metres.
inline constexpr double kFarthest = 1.0e15;
// The farthest pixel from a window's corner that a place on the screen takes: far beyond the
// widest window the drawing layer makes (16384), and far from what an int holds.
inline constexpr double kFarthestPixel = 1048576.0;

struct Range {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool lowOpen = false;  // the low end itself is outside
    bool unset = false;    // the "not set" markers are taken too
    bool heldHigh = false; // a value above `high` is taken as `high`

    // The range that takes the "not set" markers too: kUnsetInt for an int, kUnsetFloat and its
    // negative for a float.
    constexpr Range OrUnset() const {
        Range range = *this;
        range.unset = true;
        return range;
    }
    // The range that takes a value above its upper end as that end.
    constexpr Range HeldAtHigh() const {
        Range range = *this;
        range.heldHigh = true;
        return range;
    }
};

// Any value of the field's type; for a float or double, any finite one.
constexpr Range Any() {
    return {};
}
// From low to high, both ends taken.
constexpr Range Between(double low, double high) {
    return {low, high};
}
// Above low (low itself outside) up to high.
constexpr Range Above(double low, double high) {
    return {low, high, true};
}
// Up to high.
constexpr Range AtMost(double high) {
    return {-std::numeric_limits<double>::infinity(), high};
}
// From low up.
constexpr Range AtLeast(double low) {
    return {low};
}
// A distance or place in the data's units, either way.
constexpr Range Distance() {
    return Between(-kFarthest, kFarthest);
}
// A place in a window's pixels, either way from its corner.
constexpr Range Pixels() {
    return Between(-kFarthestPixel, kFarthestPixel);
}

// What a range makes of a value: taken as it is, held at the range's end, or refused.
enum class Verdict { Taken, Held, Refused };

template <class T> constexpr bool IsUnsetMarker(T value) {
    if constexpr (std::is_floating_point_v<T>)
        return value == static_cast<T>(kUnsetFloat) || value == -static_cast<T>(kUnsetFloat);
    else
        return static_cast<long long>(value) == kUnsetInt;
}

template <class T> Verdict Judge(const Range& range, T value) {
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            return Verdict::Refused;
    }
    if (range.unset && IsUnsetMarker(value))
        return Verdict::Taken;
    const double v = static_cast<double>(value);
    if (v < range.low || (range.lowOpen && v == range.low))
        return Verdict::Refused;
    if (v > range.high)
        return range.heldHigh ? Verdict::Held : Verdict::Refused;
    return Verdict::Taken;
}

// The words for what a range takes, for a whole number or not: "a number from 0 to 60", "a whole
// number from 1 to 17 (more is taken as 17)", "a number above 0 up to 1e+06, or the value not set
// (3.40282e+38)".
std::string Describe(const Range& range, bool whole);

// A value as a message shows it: "nan", "inf", "-2147483648", "3.4e+38".
std::string ValueText(double value, bool whole);

template <class T> std::string ValueText(T value) {
    return ValueText(static_cast<double>(value), !std::is_floating_point_v<T>);
}
template <class T> std::string Describe(const Range& range) {
    return Describe(range, !std::is_floating_point_v<T>);
}

} // namespace field_range
