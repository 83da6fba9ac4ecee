#pragma once

// What every option dialog reads and writes: the reply block of back-message 21
// read only within its length (the kinds' records and their "not set" marker
// are the link's, link/operator_options.h), and edit-line texts read as
// numbers (the colour editors read and write their edit lines with these too).

#include "link/back_messages.h"
#include "link/operator_options.h"
#include "link/record_layout.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

inline int32_t FloatWord(float value) {
    int32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
inline float WordFloat(int32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The option words of back-message 21 after its four request words. A reply shorter than that
// reads as zero beyond its end; nothing is read outside the block.
class OptionReply {
public:
    static constexpr int32_t kWords = static_cast<int32_t>(kOptionReplyWords);
    static constexpr int32_t kBytes = kWords * 4;

    OptionReply() = default;
    // From the option bytes of a reply (those after its request words), at most kBytes of them.
    OptionReply(const unsigned char* bytes, int32_t size);
    // From whole words, for replies built by hand.
    static OptionReply FromWords(const int32_t* words, int32_t count);

    // The answer record of an operator's kind (link/operator_options.h), from the block's start.
    template <OptionWordsRecord Record> Record Read() const {
        static_assert(Record::kSize <= kBytes);
        return record_layout::Read<Record>(std::span<const unsigned char>(bytes_), 0);
    }

private:
    unsigned char bytes_[kBytes] = {};
};

// An edit-line text read as a decimal number: leading blanks are skipped, reading stops at the
// first character that cannot continue the number, and a text without a number gives 0.
float ReadNumber(const std::string& text);
// The number a text holds as a whole: leading blanks are allowed, nothing may follow it. None
// when the text is anything else.
std::optional<float> ReadWholeNumber(const std::string& text);
// The number at the start of a text (after blanks), or none when it starts with none.
std::optional<double> LeadingNumber(const std::string& text, size_t* used = nullptr);
// Whether the text holds only blanks (or nothing).
bool IsBlank(const std::string& text);
// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
