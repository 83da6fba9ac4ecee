/*
 * Implements a string that owns its text through one buffer object and can tell "no text" from an
 * empty text. Changes that need new storage build a fresh buffer first and hand it to Install
 * last, so a failed allocation leaves the old text in place and a source may lie inside the
 * target. Check guards the public operations against destroyed or bitwise copied objects and
 * aborts on either. Failed allocations reach the caller as ssString_Alloc through RaiseAlloc.
 */
#include "ssclib/ss_string.h"

#include "ssclib/ss_error.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace {

constexpr const char* kSource = "ssClib\\ssString";

// Raised when a buffer or its text cannot be allocated. Building the error
// itself needs memory; should that fail too, the nested failure becomes a
// plain bad_alloc instead of recursing without end.
thread_local bool raisingAllocError = false;

// The error's constructor makes strings itself, so it can come back here; the flag then selects
// bad_alloc.
[[noreturn]] void RaiseAlloc(int line) {
    if (raisingAllocError)
        throw std::bad_alloc();
    raisingAllocError = true;
    // The destructor runs as the throw leaves this function, after the error is built, so the next
    // failure gets a full error again.
    struct Reset {
        ~Reset() { raisingAllocError = false; }
    } reset;
    throw ssString_Alloc(kSource, line);
}

// Characters of a text up to its terminator or limit, whichever comes first.
int BoundedLength(const char* text, int limit) {
    if (text == nullptr || limit <= 0)
        return 0;
    return static_cast<int>(strnlen(text, static_cast<size_t>(limit)));
}

// Maps every character of the string's text in place with a <cctype> case
// function; the string's length, 0 without text.
int mapCase(ssString& string, int (*map)(int)) {
    string.Check();
    const ssStringBuf* buffer = string.Buffer();
    char* text = buffer ? buffer->Text() : nullptr;
    if (text == nullptr)
        return 0;
    // The cast to unsigned char matters: the <cctype> functions have undefined behaviour for
    // negative values other than EOF, which a signed char above 127 would give.
    for (char* c = text; *c; ++c)
        *c = static_cast<char>(map(static_cast<unsigned char>(*c)));
    return string.Length();
}

} // namespace

// Null means that an allocation failed. A null text is no failure: it gives a buffer that holds no
// text.
std::unique_ptr<ssStringBuf> ssStringBuf::FromText(const char* text) {
    std::unique_ptr<ssStringBuf> buffer(new (std::nothrow) ssStringBuf);
    if (!buffer)
        return nullptr;
    if (text == nullptr)
        return buffer;
    const size_t length = std::strlen(text);
    buffer->text_.reset(new (std::nothrow) char[length + 1]);
    if (!buffer->text_)
        return nullptr;
    std::memcpy(buffer->text_.get(), text, length + 1);
    buffer->length_ = static_cast<int>(length);
    return buffer;
}

// Makes an empty text with room for n characters and the terminator. The recorded length is the
// room asked for, not the length of the text written later; a negative n counts as 0.
std::unique_ptr<ssStringBuf> ssStringBuf::WithRoom(int n) {
    if (n < 0)
        n = 0;
    std::unique_ptr<ssStringBuf> buffer(new (std::nothrow) ssStringBuf);
    if (!buffer)
        return nullptr;
    buffer->text_.reset(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
    if (!buffer->text_)
        return nullptr;
    buffer->text_[0] = '\0';
    buffer->length_ = n;
    return buffer;
}

// Both tests run before the abort, so stderr shows each reason that applies. A bitwise copy keeps
// the address of its source in self_ and fails the second test.
void ssString::Check() const {
    bool failed = false;
    if (check_ != ssLiveCheckValue) {
        std::fprintf(stderr, "ssString: Bad check value (%d)\n", check_);
        failed = true;
    }
    if (self_ != this) {
        std::fprintf(stderr, "ssString: Inconsistent This value (may have been bitwise copied)\n");
        failed = true;
    }
    if (failed)
        std::abort();
}

ssString::ssString() : check_(ssLiveCheckValue), self_(this) {}

ssString::ssString(const char* text) : check_(ssLiveCheckValue), self_(this) {
    if (text == nullptr)
        return;
    buf_ = ssStringBuf::FromText(text);
    if (!buf_)
        RaiseAlloc(__LINE__);
}

// Copies only up to the terminator, so spare room in the other buffer is not carried over.
ssString::ssString(const ssString& other) {
    other.Check();
    check_ = ssLiveCheckValue;
    self_ = this;
    if (other.buf_) {
        buf_ = ssStringBuf::FromText(other.buf_->Text());
        if (!buf_)
            RaiseAlloc(__LINE__);
    }
}

// Checking first means that a string destroyed twice is reported while the dead marker is still in
// its storage.
ssString::~ssString() {
    Check();
    // A volatile store: the dead marker must survive optimisation so that a
    // later use of this storage is caught.
    *static_cast<volatile int*>(&check_) = ssDeadCheckValue;
    buf_.reset();
}

void ssString::Install(std::unique_ptr<ssStringBuf> buffer) {
    buf_ = std::move(buffer);
}

const char* ssString::TextOrNull() const {
    return buf_ ? buf_->Text() : nullptr;
}

ssString& ssString::operator=(const char* text) {
    Check();
    // The copy is made before the old buffer goes, so a text that lies inside
    // this string's own buffer survives.
    std::unique_ptr<ssStringBuf> fresh;
    if (text != nullptr) {
        fresh = ssStringBuf::FromText(text);
        if (!fresh)
            RaiseAlloc(__LINE__);
    }
    Install(std::move(fresh));
    return *this;
}

ssString& ssString::operator=(const ssString& other) {
    Check();
    other.Check();
    if (&other == this)
        return *this;
    std::unique_ptr<ssStringBuf> fresh;
    if (other.buf_) {
        fresh = ssStringBuf::FromText(other.buf_->Text());
        if (!fresh)
            RaiseAlloc(__LINE__);
    }
    Install(std::move(fresh));
    return *this;
}

// Room is made for the stated lengths, while the copy follows the real ones: "ab" stated as 5 plus
// "c" stated as 1 gets room for 6 and holds "abc". Null texts count as empty, so the result always
// has a text. Both inputs may point into the target, whose old buffer lives until Install.
void ssString::AssignConcat(ssString& target, const char* text1, int length1, const char* text2,
                            int length2) {
    // Copy no more than each text holds, even when a length overstates it.
    const int n1 = BoundedLength(text1, length1);
    const int n2 = BoundedLength(text2, length2);
    std::unique_ptr<ssStringBuf> fresh =
        ssStringBuf::WithRoom((length1 > 0 ? length1 : 0) + (length2 > 0 ? length2 : 0));
    if (!fresh)
        RaiseAlloc(__LINE__);
    char* out = fresh->Text();
    if (n1 > 0)
        std::memcpy(out, text1, static_cast<size_t>(n1));
    if (n2 > 0)
        std::memcpy(out + n1, text2, static_cast<size_t>(n2));
    out[n1 + n2] = '\0';
    target.Install(std::move(fresh));
}

// Appending a string to itself works, since both pointers stay valid until the new buffer is
// filled.
ssString& ssString::operator+=(const ssString& other) {
    Check();
    const char* mine = TextOrNull();
    const char* theirs = other;
    AssignConcat(*this, mine, Length(), theirs, other.Length());
    return *this;
}

ssString& ssString::operator+=(const char* text) {
    Check();
    AssignConcat(*this, TextOrNull(), Length(), text,
                 text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
}

ssString::operator const char*() const {
    Check();
    return TextOrNull();
}

char* ssString::operator[](int index) {
    Check();
    return buf_->Text() + index;
}

// Counts up to the terminator and ignores the length recorded in the buffer, which may be larger.
int ssString::Length() const {
    const char* text = TextOrNull();
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

int ssString::ToLower() {
    return mapCase(*this, [](int c) { return std::tolower(c); });
}

int ssString::ToUpper() {
    return mapCase(*this, [](int c) { return std::toupper(c); });
}

ssString& ssStrCopy(ssString& target, const ssString& source) {
    return target = source;
}

// A null text installs a buffer without text here, whereas assignment from a null pointer drops
// the buffer; either way the string then reads as null.
ssString& ssStrCopy(ssString& target, const char* text) {
    target.Check();
    std::unique_ptr<ssStringBuf> fresh = ssStringBuf::FromText(text);
    if (!fresh)
        RaiseAlloc(__LINE__);
    target.Install(std::move(fresh));
    return target;
}

ssString& ssStrNCopy(ssString& target, const ssString& source, int count) {
    // The new buffer is made before the target's old one goes, so copying a
    // string into itself reads live text.
    std::unique_ptr<ssStringBuf> fresh;
    if (source.buf_) {
        // As an unsigned number a negative count becomes huge and is then capped, so -1 copies the
        // whole source.
        unsigned limit = static_cast<unsigned>(count);
        const unsigned sourceLength = static_cast<unsigned>(source.buf_->Length());
        if (limit > sourceLength)
            limit = sourceLength;
        fresh = ssStringBuf::WithRoom(static_cast<int>(limit));
        if (!fresh)
            RaiseAlloc(__LINE__);
        const int n = BoundedLength(source.buf_->Text(), static_cast<int>(limit));
        if (n > 0)
            std::memcpy(fresh->Text(), source.buf_->Text(), static_cast<size_t>(n));
        fresh->Text()[n] = '\0';
    }
    target.Install(std::move(fresh));
    return target;
}

ssString& ssStrNCopy(ssString& target, const char* text, int count) {
    target.Check();
    // A null text empties the target in place and keeps its buffer; a target without text stays
    // without one.
    if (text == nullptr) {
        if (target.buf_ && target.buf_->Text())
            target.buf_->Text()[0] = '\0';
        return target;
    }
    // Here a count of 0 or less gives an empty text, unlike the overload above, where a negative
    // count copies everything.
    const int n = BoundedLength(text, count);
    std::unique_ptr<ssStringBuf> fresh = ssStringBuf::WithRoom(n);
    if (!fresh)
        RaiseAlloc(__LINE__);
    if (n > 0)
        std::memcpy(fresh->Text(), text, static_cast<size_t>(n));
    fresh->Text()[n] = '\0';
    target.Install(std::move(fresh));
    return target;
}

char* ssStrCopy(char* destination, const ssString& source) {
    const char* text = source;
    std::strcpy(destination, text ? text : "");
    return destination;
}

char* ssStrNCopy(char* destination, const ssString& source, int count) {
    const char* text = source;
    // Leaves the destination untouched, even when the source has no text.
    if (count <= 0)
        return destination;
    if (text == nullptr) {
        destination[0] = '\0';
        return destination;
    }
    std::strncpy(destination, text, static_cast<size_t>(count));
    return destination;
}

ssString operator+(const ssString& left, const char* right) {
    ssString result;
    const char* l = left;
    ssString::AssignConcat(result, l, left.Length(), right,
                           right ? static_cast<int>(std::strlen(right)) : 0);
    return result;
}

ssString operator+(const char* left, const ssString& right) {
    ssString result;
    const char* r = right;
    ssString::AssignConcat(result, left, left ? static_cast<int>(std::strlen(left)) : 0, r,
                           right.Length());
    return result;
}

ssString operator+(const ssString& left, const ssString& right) {
    ssString result;
    const char* l = left;
    const char* r = right;
    ssString::AssignConcat(result, l, left.Length(), r, right.Length());
    return result;
}

// Null sorts before every text and equals only null. The result is brought to exactly -1, 0 or 1,
// as strcmp promises no more than the sign.
int ssStrCmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        if (a == b)
            return 0;
        return a == nullptr ? -1 : 1;
    }
    // strcmp compares as unsigned char.
    const int result = std::strcmp(a, b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The remainder plus 1 keeps h between 1 and bucketCount - 1, so texts that are not empty never
// land in bucket 0 and h never sticks at zero. For "ab" and 13 buckets: 97 % 12 + 1 = 2, then 2 *
// 98 % 12 + 1 = 5, bucket 5. Fewer than two buckets must leave early, as the modulus would be 0.
int ssHashString(const ssString& key, int bucketCount) {
    const char* text = key;
    if (text == nullptr || *text == '\0' || bucketCount < 2)
        return 0;
    const unsigned long long modulus = static_cast<unsigned long long>(bucketCount) - 1;
    unsigned long long h = 1;
    for (const char* c = text; *c; ++c)
        h = (h * static_cast<unsigned char>(*c)) % modulus + 1;
    return static_cast<int>(h % static_cast<unsigned long long>(bucketCount));
}

// Prints "(nil)" for a string without text, which keeps it apart from an empty one.
std::ostream& operator<<(std::ostream& stream, const ssString& text) {
    const char* value = text;
    return stream << (value ? value : "(nil)");
}
