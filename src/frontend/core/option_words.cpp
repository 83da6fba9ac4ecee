/*
 * Reads numbers from text, formats text in printf style and copies reply bytes into a block of
 * fixed size. Both float readers rest on LeadingNumber: ReadNumber ignores what follows the number
 * and falls back to 0, while ReadWholeNumber refuses any remainder.
 */
#include "core/option_words.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <vector>

OptionReply::OptionReply(const unsigned char* bytes, int32_t size) {
    // Input beyond kBytes is cut off; null or a size of 0 or less copies nothing.
    if (bytes != nullptr && size > 0)
        std::memcpy(bytes_, bytes, static_cast<size_t>(std::min(size, kBytes)));
}

OptionReply OptionReply::FromWords(const int32_t* words, int32_t count) {
    // A word is four bytes; the count is capped first, so that a large one cannot overflow the
    // product.
    return OptionReply(reinterpret_cast<const unsigned char*>(words), std::min(count, kWords) * 4);
}

std::optional<double> LeadingNumber(const std::string& text, size_t* used) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    bool negative = false;
    // from_chars accepts no plus sign, so the sign is read here and applied to the result at the
    // end.
    if (first < last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
        // A second sign cannot continue the number.
        if (first < last && (*first == '+' || *first == '-'))
            return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end == first)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // A magnitude beyond double: as the C library reads it, an infinity or zero.
        std::string digits(first, end);
        value = std::strtod(digits.c_str(), nullptr);
    }
    // Counts skipped blanks and the sign too: "  -2.5kg" gives -2.5 and 6.
    if (used != nullptr)
        *used = static_cast<size_t>(end - text.data());
    return negative ? -value : value;
}

float ReadNumber(const std::string& text) {
    const std::optional<double> value = LeadingNumber(text);
    return value ? static_cast<float>(*value) : 0.0f;
}

std::optional<float> ReadWholeNumber(const std::string& text) {
    size_t used = 0;
    const std::optional<double> value = LeadingNumber(text, &used);
    // The whole text must be the number, which need not be an integer: "2.5" passes, "2.5 " does
    // not.
    if (!value || used != text.size())
        return std::nullopt;
    return static_cast<float>(*value);
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it works on a copy and the writing pass on the
    // original.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One more for the ending null; a failed measurement counts as length 0 and gives an empty
    // string.
    std::vector<char> buffer(static_cast<size_t>(std::max(length, 0)) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return std::string(buffer.data());
}
