/*
 * Turns typed text into a number, or gives an empty optional when the text is not one number from
 * end to end. Both readers trim white space around the text, check its characters before the C
 * library converts it, and then require that the conversion used all of it. A value out of range
 * is refused, not clamped.
 */
#include "controls/typed_numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

std::string Trimmed(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// Digits, a sign, a decimal point and an exponent only: strtod alone would also take "nan",
// "inf" and hexadecimal forms.
bool HasOnlyNumberCharacters(const std::string& text) {
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' &&
            c != 'e' && c != 'E')
            return false;
    return true;
}

} // namespace

bool IsBlankText(const std::string& text) {
    return Trimmed(text).empty();
}

std::optional<double> ReadTypedNumber(const std::string& text) {
    const std::string number = Trimmed(text);
    if (number.empty() || !HasOnlyNumberCharacters(number))
        return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success, so an ERANGE left from
    // earlier would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // Texts such as "1e" or "1-2" pass the character check, but strtod stops after the 1 and end
    // falls short.
    if (end != number.c_str() + number.size() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int32_t> ReadTypedWholeNumber(const std::string& text) {
    const std::string number = Trimmed(text);
    if (number.empty())
        return std::nullopt;
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(i == 0 && (c == '+' || c == '-')))
            return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    // A lone sign passes the loop, but strtoll then converts nothing and leaves end at the start.
    // The wider type lets 2147483648 convert in full and be refused here instead of wrapping.
    if (end != number.c_str() + number.size() || errno == ERANGE ||
        value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}
