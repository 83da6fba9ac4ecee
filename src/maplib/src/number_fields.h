#pragma once

// Numbers out of record text, read the way a stream extraction reads them:
// white space skipped, then the longest number that starts there. A field
// with no number, or a number out of range, is a failure.

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace maplib_detail {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips blanks from pos; true when a number may start there.
inline bool NumberStart(const char* text, size_t length, size_t& pos) {
    while (pos < length && IsBlank(text[pos]))
        ++pos;
    if (pos < length && text[pos] == '+' && pos + 1 < length && text[pos + 1] != '-')
        ++pos;
    if (pos >= length)
        return false;
    const char c = text[pos];
    if (IsDigit(c) || c == '.')
        return true;
    return c == '-' && pos + 1 < length && (IsDigit(text[pos + 1]) || text[pos + 1] == '.');
}

// A double from pos; pos moves past it on success.
inline bool ParseDouble(const char* text, size_t length, size_t& pos, double& value) {
    size_t at = pos;
    if (!NumberStart(text, length, at))
        return false;
    double parsed = 0.0;
    const auto result = std::from_chars(text + at, text + length, parsed);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    pos = static_cast<size_t>(result.ptr - text);
    return true;
}

// A decimal int32 from pos; pos moves past it on success.
inline bool ParseInt(const char* text, size_t length, size_t& pos, int32_t& value) {
    size_t at = pos;
    if (!NumberStart(text, length, at))
        return false;
    int32_t parsed = 0;
    const auto result = std::from_chars(text + at, text + length, parsed, 10);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    pos = static_cast<size_t>(result.ptr - text);
    return true;
}

// The magnitude of an int64 value, within int32.
inline int32_t ClampedMagnitude(int64_t value) {
    if (value < 0)
        value = -value;
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

} // namespace maplib_detail
