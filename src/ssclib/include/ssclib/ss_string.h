#pragma once

#include <iosfwd>
#include <memory>

// Check value of a live ssString or ssRefPtr, and the marker left by its
// destructor.
inline constexpr int ssLiveCheckValue = 50965;
inline constexpr int ssDeadCheckValue = 7958043;

// The text buffer of one ssString: an owned NUL-terminated text (or none) and
// the number of characters it was made for.
class ssStringBuf {
public:
    // A copy of the text (length = its length); null gives a buffer without
    // text and length 0. Null when the copy cannot be allocated.
    static std::unique_ptr<ssStringBuf> FromText(const char* text);
    // Room for n characters holding an empty text. Null when it cannot be
    // allocated.
    static std::unique_ptr<ssStringBuf> WithRoom(int n);

    char* Text() const { return text_.get(); }
    int Length() const { return length_; }

private:
    ssStringBuf() = default;

    std::unique_ptr<char[]> text_;
    int length_ = 0;
};

// The system's string. Every object carries a check value and its own
// address; every guarded operation verifies both and aborts the program when
// the object was destroyed or copied bitwise.
class ssString {
public:
    ssString();
    ssString(const char* text);
    ssString(const ssString& other);
    ~ssString();

    ssString& operator=(const char* text);
    ssString& operator=(const ssString& other);

    ssString& operator+=(const ssString& other);
    ssString& operator+=(const char* text);

    // The text, or null when the string has none.
    operator const char*() const;
    // Address of the character at index; the index must lie within the text
    // (terminator included).
    char* operator[](int index);
    // Characters before the terminator; 0 without text. Not guarded.
    int Length() const;

    // Change every letter in place; both return the length.
    int ToLower();
    int ToUpper();

    // Joins the first text (length1 characters) and the second into a new
    // buffer made for length1 + length2 characters and installs it in target.
    // A null text counts as empty. Runs no check.
    static void AssignConcat(ssString& target, const char* text1, int length1, const char* text2,
                             int length2);

    // Verifies the check value and the self address; aborts with a message on
    // the standard error stream when either is wrong.
    void Check() const;

    // The owned buffer, null when the string has no buffer.
    const ssStringBuf* Buffer() const { return buf_.get(); }

private:
    friend ssString& ssStrCopy(ssString& target, const char* text);
    friend ssString& ssStrNCopy(ssString& target, const ssString& source, int count);
    friend ssString& ssStrNCopy(ssString& target, const char* text, int count);

    void Install(std::unique_ptr<ssStringBuf> buffer);
    const char* TextOrNull() const;

    int check_;
    const ssString* self_;
    std::unique_ptr<ssStringBuf> buf_;
};

// Same as assignment; returns the target.
ssString& ssStrCopy(ssString& target, const ssString& source);
// Always makes a new buffer: a copy of the text, or for null a buffer without
// text and length 0.
ssString& ssStrCopy(ssString& target, const char* text);
// At most count characters of the source (count taken as unsigned and limited
// to the source buffer's length) into a new buffer with room for that many.
// Runs no check on either string.
ssString& ssStrNCopy(ssString& target, const ssString& source, int count);
// The first count characters of the text (fewer when it ends first) into a
// new buffer; a null text empties the existing text.
ssString& ssStrNCopy(ssString& target, const char* text, int count);

// Copies the text with its terminator into the caller's buffer, which must be
// large enough; an empty text when the string has none.
char* ssStrCopy(char* destination, const ssString& source);
// Copies at most count characters with strncpy's rules (no terminator when
// the text is cut, zero bytes after a shorter one); without text one empty
// text. A count of 0 or less writes nothing.
char* ssStrNCopy(char* destination, const ssString& source, int count);

ssString operator+(const ssString& left, const char* right);
ssString operator+(const char* left, const ssString& right);
ssString operator+(const ssString& left, const ssString& right);

// Orders like strcmp on unsigned bytes and answers -1, 0 or 1; two null texts
// are equal and null sorts before any text.
int ssStrCmp(const char* a, const char* b);

// Bucket of a string key in a table of bucketCount buckets: 0 for a key
// without text; otherwise h = 1 and h = (h * c) mod (n - 1) + 1 for every
// character c, and the bucket is h mod n. Tables of fewer than two buckets
// put every key in bucket 0.
int ssHashString(const ssString& key, int bucketCount);

// Writes the text, or "(nil)" for a string without text.
std::ostream& operator<<(std::ostream& stream, const ssString& text);
