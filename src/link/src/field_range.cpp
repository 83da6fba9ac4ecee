/*
 * Puts a range of accepted numbers into words. Describe starts from the ends that are finite, then
 * adds how larger values are taken and which value means not set.
 */
#include "link/field_range.h"

#include <cstdio>

namespace field_range {

namespace {

std::string Number(double value, bool whole) {
    char text[64];
    // With %g a whole 1000000 would read "1e+06".
    if (whole && std::isfinite(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

std::string Describe(const Range& range, bool whole) {
    const std::string kind = whole ? "a whole number" : "a number";
    const bool low = std::isfinite(range.low);
    const bool high = std::isfinite(range.high);
    std::string text;
    // Whole ends 0 and 10 give "a whole number from 0 to 10", and with lowOpen "a whole number
    // above 0 up to 10".
    if (low && high)
        text = kind + (range.lowOpen ? " above " : " from ") + Number(range.low, whole) +
               (range.lowOpen ? " up to " : " to ") + Number(range.high, whole);
    else if (low)
        text = kind + (range.lowOpen ? " above " : " from ") + Number(range.low, whole) +
               (range.lowOpen ? "" : " up");
    else if (high)
        text = kind + " up to " + Number(range.high, whole);
    else
        text = whole ? kind : "a finite number";
    if (range.heldHigh && high)
        text += " (more is taken as " + Number(range.high, whole) + ")";
    if (range.unset)
        text += ", or the value not set (" +
                (whole ? Number(kUnsetInt, true) : Number(kUnsetFloat, false)) + ")";
    return text;
}

std::string ValueText(double value, bool whole) {
    return Number(value, whole);
}

} // namespace field_range
