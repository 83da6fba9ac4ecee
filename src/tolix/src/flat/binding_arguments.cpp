// Arguments and output texts of the VB-callable and Fortran-callable entry
// points.
#include "flat/binding_arguments.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "errors/global_error_text.h"

namespace {

bool refuseNull(int position) {
    txEnsureGlobalErrorString(81);
    txFormatGlobalError(126, "NULL pointer passed for argument %d.", position);
    return false;
}

int clampedLength(size_t length) {
    return static_cast<int>(std::min<size_t>(length, INT_MAX));
}

// Bytes of the caller's field that may be written: the width, or the hidden
// length when that is smaller.
size_t fieldRoom(size_t length, int width) {
    const size_t wanted = width > 0 ? static_cast<size_t>(width) : 0;
    return length == TXBindingNoLength ? wanted : std::min(wanted, length);
}

// Reports a text that did not fit the caller's field; -1.
int32_t refuseCutText(int position, size_t textLength) {
    txEnsureGlobalErrorString(81);
    txFormatGlobalError(126, "Argument %d is too short for a text of %d characters.", position,
                        clampedLength(textLength));
    return -1;
}

// A text, a width of at least 1 and a field to write to; a missing field is
// reported, the other two fail silently.
bool fieldUsable(int position, const char* field, int width, const char* text) {
    if (text == nullptr || width < 1)
        return false;
    if (field == nullptr)
        return refuseNull(position);
    return true;
}

// Writes the text and the fill into a field narrower than its width; -1 with
// a message when the text had to be cut.
int32_t fillNarrowField(int position, char* field, size_t room, char fill, const char* text) {
    const size_t length = std::strlen(text);
    const size_t kept = std::min(length, room);
    std::memcpy(field, text, kept);
    std::memset(field + kept, fill, room - kept);
    if (kept < length)
        return refuseCutText(position, length);
    return 1;
}

// The common part of the three field forms: a null text or field, and a
// field narrower than the width.  Returns 0 when the caller writes the full
// form itself.
int32_t writeField(int position, char* field, size_t length, int width, const char* text,
                   char fill) {
    if (!fieldUsable(position, field, width, text))
        return -1;
    const size_t room = fieldRoom(length, width);
    if (room < static_cast<size_t>(width))
        return fillNarrowField(position, field, room, fill, text);
    return 0;
}

} // namespace

bool TXBindingText::Load(int position, const char* text, size_t length, size_t room,
                         TXTextRule rule) {
    value_ = nullptr;
    if (text == nullptr)
        return true;
    if (room > sizeof buffer_)
        room = sizeof buffer_;
    // The text ends at its hidden length or at a NUL before it.
    size_t end = length == TXBindingNoLength ? std::strlen(text) : strnlen(text, length);
    while (end > 0 && text[end - 1] == ' ')
        --end;
    if (end >= room) {
        txEnsureGlobalErrorString(81);
        txFormatGlobalError(126, "Text argument %d is longer than %d characters.", position,
                            static_cast<int>(room) - 1);
        return false;
    }
    std::memcpy(buffer_, text, end);
    buffer_[end] = '\0';
    value_ = buffer_;
    const bool blankLed = buffer_[0] == ' ';
    if ((rule == TXTextRule::NullWhenEmptyOrBlankLed && (end == 0 || blankLed)) ||
        (rule == TXTextRule::NullWhenBlankLed && blankLed))
        value_ = nullptr;
    return true;
}

bool TXBindingText::CutAt(int position, int32_t count) {
    if (value_ == nullptr)
        return refuseNull(position);
    if (count < 0 || count >= static_cast<int32_t>(sizeof buffer_)) {
        txEnsureGlobalErrorString(81);
        txFormatGlobalError(126, "Character count %d of argument %d is not in 0..%d.",
                            static_cast<int>(count), position,
                            static_cast<int>(sizeof buffer_) - 1);
        return false;
    }
    const size_t kept = strnlen(buffer_, static_cast<size_t>(count));
    std::memset(buffer_ + kept, '\0', sizeof buffer_ - kept);
    return true;
}

template <class T> bool txbRead(int position, const T* from, T& to) {
    if (from == nullptr)
        return refuseNull(position);
    to = *from;
    return true;
}

template bool txbRead<int32_t>(int, const int32_t*, int32_t&);
template bool txbRead<int16_t>(int, const int16_t*, int16_t&);
template bool txbRead<float>(int, const float*, float&);
template bool txbRead<double>(int, const double*, double&);

namespace {

// Reads a 1-based index as 0-based.  The smallest value has no predecessor;
// it stays an invalid index.
template <class T> bool readIndex(int position, const T* from, T& to) {
    if (!txbRead(position, from, to))
        return false;
    if (to != std::numeric_limits<T>::min())
        --to;
    return true;
}

} // namespace

bool txbReadIndex(int position, const int32_t* from, int32_t& to) {
    return readIndex(position, from, to);
}

bool txbReadIndex(int position, const int16_t* from, int16_t& to) {
    return readIndex(position, from, to);
}

void txbClearIdentifier(int32_t* id) {
    if (id != nullptr)
        *id = -1;
}

void txbStore(int32_t* status, int32_t result) {
    if (status != nullptr)
        *status = result;
}

int32_t txbNulFilled(int position, char* field, size_t length, int width, const char* text) {
    if (const int32_t narrow = writeField(position, field, length, width, text, '\0'))
        return narrow;
    const size_t room = static_cast<size_t>(width);
    const size_t kept = strnlen(text, room - 1);
    std::memcpy(field, text, kept);
    std::memset(field + kept, '\0', room - kept);
    return 1;
}

int32_t txbBlankFilled(int position, char* field, size_t length, int width, const char* text) {
    if (const int32_t narrow = writeField(position, field, length, width, text, ' '))
        return narrow;
    const size_t room = static_cast<size_t>(width);
    const size_t kept = strnlen(text, room - 1);
    std::memcpy(field, text, kept);
    std::memset(field + kept, ' ', room - 1 - kept);
    field[room - 1] = '\0';
    return 1;
}

int32_t txbBlankPadded(int position, char* field, size_t length, int width, const char* text) {
    if (const int32_t narrow = writeField(position, field, length, width, text, ' '))
        return narrow;
    const size_t room = static_cast<size_t>(width);
    const size_t kept = strnlen(text, room);
    std::memcpy(field, text, kept);
    std::memset(field + kept, ' ', room - kept);
    return 1;
}

int32_t txbDirect(int position, char* field, size_t length, int width, const char* text) {
    if (!fieldUsable(position, field, width, text))
        return -1;
    const size_t room = fieldRoom(length, width);
    const size_t textLength = std::strlen(text);
    if (textLength < room) {
        std::memcpy(field, text, textLength + 1);
        return 1;
    }
    if (room > 0) {
        std::memcpy(field, text, room - 1);
        field[room - 1] = '\0';
    }
    return refuseCutText(position, textLength);
}

void txbCopy(char* field, size_t length, int width, const char* text) {
    if (field == nullptr || text == nullptr)
        return;
    const size_t room = fieldRoom(length, width);
    const size_t bytes = std::min(std::strlen(text) + 1, room);
    std::memcpy(field, text, bytes);
}
