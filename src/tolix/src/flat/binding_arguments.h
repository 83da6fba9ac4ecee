#pragma once

// How the VB-callable and Fortran-callable entry points take their arguments
// and fill their output texts.  Every argument arrives by reference; a text
// arrives either NUL-terminated (the VB form) or as an address with the
// hidden length that gfortran appends after all arguments (the Fortran form).
// A position counts the entry point's visible arguments from 1 and names the
// argument in messages.

#include <cstddef>
#include <cstdint>

// Hidden length of a text in the VB form, which has none: the text ends at
// its NUL, and an output field is exactly as wide as its width.
inline constexpr size_t TXBindingNoLength = static_cast<size_t>(-1);

// The bytes of the widest input text an entry point takes, its NUL included: a
// character value is passed on as a field of this many characters.
inline constexpr size_t TXBindingTextSize = 256;

// What an input text becomes after its trailing blanks are dropped.
enum class TXTextRule {
    Trim,                    // the trimmed text
    NullWhenEmptyOrBlankLed, // null when empty or when it begins with a blank
    NullWhenBlankLed,        // null when it begins with a blank
};

// One input text, trimmed into a buffer of the entry point.  A text that does
// not fit the buffer after trimming is refused: it is never cut.
class TXBindingText {
public:
    // room: the buffer's bytes, its NUL included (TXBindingTextSize, 100 or 32).  A null
    // text stays null.  False, with a message in the error text, when the
    // text is too long.
    bool Load(int position, const char* text, size_t length, size_t room,
              TXTextRule rule = TXTextRule::Trim);
    const char* Get() const { return value_; }

    // For a character value: keeps at most `count` characters of the loaded
    // text and makes the rest of the buffer NUL, so that the whole buffer can
    // be passed as a value of TXBindingTextSize characters.  False, with a message,
    // for a null text or a count outside 0..255.
    bool CutAt(int position, int32_t count);
    const char* Field() const { return buffer_; }

private:
    char buffer_[TXBindingTextSize] = {};
    const char* value_ = nullptr;
};

// A buffer into which a target writes an output text, finished into the
// caller's field afterwards; larger than any text the library writes.
class TXBindingOutput {
public:
    char* Buffer() { return buffer_; }
    // The text written, cut at the buffer's end should it have no NUL.
    const char* Get() {
        buffer_[sizeof buffer_ - 1] = '\0';
        return buffer_;
    }

private:
    char buffer_[1024] = {};
};

// Reads an input value; false, with a message, for a null address.
template <class T> bool txbRead(int position, const T* from, T& to);
// Reads an index counted from 1 and gives it counted from 0.
bool txbReadIndex(int position, const int32_t* from, int32_t& to);
bool txbReadIndex(int position, const int16_t* from, int16_t& to);
// Sets a new identifier's output to -1 before anything can fail.
void txbClearIdentifier(int32_t* id);
// Stores an entry point's result in its status argument.
void txbStore(int32_t* status, int32_t result);

// Output texts.  Each writes the text a target returned into the caller's
// field of `width` bytes, or of its hidden length when that is smaller, and
// never past either.  A null text leaves the field untouched and gives -1;
// so does a null field, with a message.  A field narrower than the width
// takes the text and the fill up to its own length; a text that does not fit
// it is cut there and gives -1 with a message.  Otherwise 1.
//
// NUL-filled: the text's first width-1 characters, then NUL bytes.
int32_t txbNulFilled(int position, char* field, size_t length, int width, const char* text);
// Blank-filled: the text's first width-1 characters, blanks up to byte
// width-1 and a NUL in the last byte.
int32_t txbBlankFilled(int position, char* field, size_t length, int width, const char* text);
// Blank-padded: the text, then blanks up to the width, without a NUL.
int32_t txbBlankPadded(int position, char* field, size_t length, int width, const char* text);
// Direct: the text with its NUL, the rest of the field untouched; a text
// that does not fit with its NUL is cut to leave room for the NUL and gives
// -1 with a message.
int32_t txbDirect(int position, char* field, size_t length, int width, const char* text);
// The text with its NUL, not padded; cut at the field's end when longer.
void txbCopy(char* field, size_t length, int width, const char* text);

extern template bool txbRead<int32_t>(int, const int32_t*, int32_t&);
extern template bool txbRead<int16_t>(int, const int16_t*, int16_t&);
extern template bool txbRead<float>(int, const float*, float&);
extern template bool txbRead<double>(int, const double*, double&);
