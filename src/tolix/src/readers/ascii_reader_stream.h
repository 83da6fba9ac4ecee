#pragma once

// Small helpers shared by the text reader's sources.

#include <cstdint>
#include <ios>
#include <string>

// What the file buffer answers at the end of the file.
inline constexpr int endOfFile = std::char_traits<char>::eof();

// True for a position that the reader's 32-bit results can carry.
inline bool fitsPosition(std::streamoff position) {
    return position >= 0 && position <= INT32_MAX;
}

// The white space that delimits blank-delimited words.
inline bool isBlank(int byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}
