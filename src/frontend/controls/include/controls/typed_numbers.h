#pragma once

// Numbers the user types into a dialog, checked before anything is sent: the
// whole text, blanks around it apart, must be one number.

#include <cstdint>
#include <optional>
#include <string>

// A finite number (decimal or with an exponent); none for an empty text, a text with anything
// besides the number, "nan" or "inf", or a value beyond a double.
std::optional<double> ReadTypedNumber(const std::string& text);
// A whole number that an int32_t holds; none otherwise.
std::optional<int32_t> ReadTypedWholeNumber(const std::string& text);
// Whether the text holds nothing but blanks.
bool IsBlankText(const std::string& text);
