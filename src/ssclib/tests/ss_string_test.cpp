/*
 * Checks ssString and its free functions at the edges: strings without a buffer, buffers without
 * text, sources inside the target's own buffer, counts that are negative or too long, and
 * allocations that fail. The tests read strings through TextOf, which turns a missing text into
 * "<null>", so an empty text and no text compare as different. A missing buffer and a buffer
 * without text both convert to a null pointer, so Buffer() is looked at where the two must be told
 * apart. The death tests at the end misuse an object's storage and expect an abort with a given
 * message.
 */
#include "ssclib/ss_error.h"
#include "ssclib/ss_string.h"

#include "alloc_failure.h"
#include "string_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <sstream>
#include <string>

namespace {

using ssclib_test::FailNothrowAllocation;
using ssclib_test::IntegrityDeathTest;

using ssclib_test::TextOf;

TEST(SsString, ConstructionAndAccess) {
    ssString empty;
    EXPECT_EQ(static_cast<const char*>(empty), nullptr);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.Buffer(), nullptr);

    ssString fromNull(nullptr);
    EXPECT_EQ(static_cast<const char*>(fromNull), nullptr);

    const char source[] = "hello";
    ssString text(source);
    EXPECT_EQ(TextOf(text), "hello");
    EXPECT_NE(static_cast<const char*>(text), source) << "the string owns a copy";
    EXPECT_EQ(text.Length(), 5);
    EXPECT_EQ(text.Buffer()->Length(), 5);
    // Indexing gives a pointer into the string's text, hence the dereference; a write through it
    // changes the string in place.
    EXPECT_EQ(*text[1], 'e');
    *text[0] = 'J';
    EXPECT_EQ(TextOf(text), "Jello");

    ssString copy(text);
    EXPECT_EQ(TextOf(copy), "Jello");
    EXPECT_NE(static_cast<const char*>(copy), static_cast<const char*>(text));
    ssString copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.Buffer(), nullptr);
}

// The first three assignments read from the buffer they replace, so the old buffer must outlive
// the copying of the new text.
TEST(SsString, AssignmentKeepsTextThatLiesInOwnBuffer) {
    ssString s("abcdef");
    const ssString& same = s; // assigned itself, through a second name
    s = same;
    EXPECT_EQ(TextOf(s), "abcdef");
    s = static_cast<const char*>(s);
    EXPECT_EQ(TextOf(s), "abcdef");
    // s[2] points at the 'c' of "abcdef", so the source is the tail of the target's own text.
    s = s[2];
    EXPECT_EQ(TextOf(s), "cdef");
    // Assigning a null text drops the buffer, while ssStrCopy with a null text, tested below,
    // leaves a buffer that has no text.
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.Buffer(), nullptr);

    ssString target("old");
    ssString withoutText;
    target = withoutText;
    EXPECT_EQ(target.Buffer(), nullptr);
    ssStrCopy(target, ssString("copied"));
    EXPECT_EQ(TextOf(target), "copied");
}

TEST(SsString, StrCopyOfNullMakesBufferWithoutText) {
    ssString s("abc");
    ssStrCopy(s, static_cast<const char*>(nullptr));
    // An assertion rather than an expectation, because the next lines go through this pointer.
    ASSERT_NE(s.Buffer(), nullptr);
    EXPECT_EQ(s.Buffer()->Text(), nullptr);
    EXPECT_EQ(s.Buffer()->Length(), 0);
    EXPECT_EQ(static_cast<const char*>(s), nullptr);
    EXPECT_EQ(s.Length(), 0);

    // A copy of such a string keeps a buffer without text.
    ssString copy(s);
    ASSERT_NE(copy.Buffer(), nullptr);
    EXPECT_EQ(copy.Buffer()->Text(), nullptr);

    ssStrCopy(s, "xyz");
    EXPECT_EQ(TextOf(s), "xyz");
}

TEST(SsString, StrNCopyFromString) {
    struct Case {
        const char* source;
        int count;
        const char* expected;
        int bufferLength;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc", 3},
        {"abcdef", 6, "abcdef", 6},
        {"abcdef", 10, "abcdef", 6},
        {"abcdef", 0, "", 0},
        // A negative count taken as unsigned is limited to the source.
        {"abcdef", -1, "abcdef", 6},
    };
    for (const Case& c : cases) {
        ssString source(c.source);
        // The old text is longer than any expected result, so a remainder of it would show.
        ssString target("previous");
        ssStrNCopy(target, source, c.count);
        EXPECT_EQ(TextOf(target), c.expected) << c.count;
        // Even a count of 0 leaves a buffer, with an empty text in it; only a source without a
        // buffer, below, takes the target's buffer away.
        ASSERT_NE(target.Buffer(), nullptr);
        EXPECT_EQ(target.Buffer()->Length(), c.bufferLength) << c.count;
    }

    ssString target("previous");
    ssStrNCopy(target, ssString(), 4);
    EXPECT_EQ(target.Buffer(), nullptr);

    // Copying a string into itself reads the text before the old buffer goes.
    ssString self("abcdef");
    ssStrNCopy(self, self, 2);
    EXPECT_EQ(TextOf(self), "ab");
}

TEST(SsString, StrNCopyFromText) {
    ssString s("abcdef");
    ssStrNCopy(s, "xyz123", 3);
    EXPECT_EQ(TextOf(s), "xyz");
    EXPECT_EQ(s.Buffer()->Length(), 3);

    // The count is an upper limit: the buffer is sized by the 2 characters found, not by the 10
    // allowed.
    ssStrNCopy(s, "ab", 10);
    EXPECT_EQ(TextOf(s), "ab");
    EXPECT_EQ(s.Buffer()->Length(), 2);

    // Unlike the overload that takes an ssString, where -1 copies the whole source, a negative
    // count here gives an empty text.
    ssStrNCopy(s, "ab", -4);
    EXPECT_EQ(TextOf(s), "");

    // A null text empties the text but keeps the buffer and its size.
    ssString sized("abcdef");
    ssStrNCopy(sized, nullptr, 3);
    EXPECT_EQ(TextOf(sized), "");
    EXPECT_EQ(sized.Buffer()->Length(), 6);
    ssString none;
    ssStrNCopy(none, nullptr, 3);
    EXPECT_EQ(none.Buffer(), nullptr);

    // A text inside the string's own buffer is copied before it goes.
    ssString own("abcdef");
    // own[3] points at "def" inside the buffer being replaced, and two characters of it make "de".
    ssStrNCopy(own, own[3], 2);
    EXPECT_EQ(TextOf(own), "de");
}

TEST(SsString, CopiesIntoCallerBuffers) {
    char buffer[16];
    // The 'X' filling shows which bytes a call wrote and which it left alone.
    std::memset(buffer, 'X', sizeof buffer);
    ssStrCopy(buffer, ssString("abc"));
    EXPECT_STREQ(buffer, "abc");
    ssStrCopy(buffer, ssString());
    EXPECT_STREQ(buffer, "");

    // Cut text: no terminator after the copied characters.
    std::memset(buffer, 'X', sizeof buffer);
    ssStrNCopy(buffer, ssString("abcdef"), 3);
    EXPECT_EQ(std::string(buffer, 4), "abcX");

    // Shorter text: zero bytes up to the count.
    std::memset(buffer, 'X', sizeof buffer);
    ssStrNCopy(buffer, ssString("ab"), 5);
    // The length 6 is given because the expected bytes contain zeros, at the first of which a
    // plain literal would end.
    EXPECT_EQ(std::string(buffer, 6), std::string("ab\0\0\0X", 6));

    // Without text one empty text; a count of 0 writes nothing.
    std::memset(buffer, 'X', sizeof buffer);
    ssStrNCopy(buffer, ssString(), 5);
    // Only one zero byte is written although the count is 5: there is no padding as for a short
    // text.
    EXPECT_EQ(std::string(buffer, 2), std::string("\0X", 2));
    std::memset(buffer, 'X', sizeof buffer);
    ssStrNCopy(buffer, ssString("abc"), 0);
    EXPECT_EQ(buffer[0], 'X');
}

TEST(SsString, Concatenation) {
    ssString none;
    ssString abc("abc");

    EXPECT_EQ(TextOf(none + "abc"), "abc");
    EXPECT_EQ(TextOf("x" + abc), "xabc");
    EXPECT_EQ(TextOf(abc + "de"), "abcde");
    EXPECT_EQ(TextOf(abc + abc), "abcabc");
    EXPECT_EQ(TextOf(abc + static_cast<const char*>(nullptr)), "abc");

    // Two strings without text join to an empty text, not to no buffer.
    ssString joined = none + none;
    ASSERT_NE(joined.Buffer(), nullptr);
    EXPECT_EQ(TextOf(joined), "");
    EXPECT_EQ(joined.Buffer()->Length(), 0);

    ssString s("ab");
    s += "cd";
    s += ssString("ef");
    // Both operands are the target itself: its 6 characters must be read before its buffer goes,
    // and the result has 12.
    s += s;
    EXPECT_EQ(TextOf(s), "abcdefabcdef");
    EXPECT_EQ(s.Buffer()->Length(), 12);

    ssString target;
    // Each text comes with its length. The first gives 2 characters and the null one gives none,
    // but its length still counts for the buffer: 2 + 5 = 7.
    ssString::AssignConcat(target, "abcdef", 2, nullptr, 5);
    EXPECT_EQ(TextOf(target), "ab");
    EXPECT_EQ(target.Buffer()->Length(), 7) << "made for the sum of the lengths";
}

TEST(SsString, CaseChangesReturnLength) {
    ssString s("Hello, World 1");
    // The length returned counts every character, also those without case such as the comma, the
    // spaces and the digit.
    EXPECT_EQ(s.ToUpper(), 14);
    EXPECT_EQ(TextOf(s), "HELLO, WORLD 1");
    EXPECT_EQ(s.ToLower(), 14);
    EXPECT_EQ(TextOf(s), "hello, world 1");
    ssString none;
    EXPECT_EQ(none.ToUpper(), 0);
}

TEST(SsString, StreamOutput) {
    std::ostringstream out;
    // A string without text must be caught before it reaches the stream, since writing a null char
    // pointer to a standard stream is undefined.
    out << ssString("text") << '|' << ssString();
    EXPECT_EQ(out.str(), "text|(nil)");
}

TEST(SsString, StrCmpOrdersOnUnsignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The results are exactly -1, 0 or 1, and null sorts before the empty text. Byte 0xe9 is 233
    // unsigned and so comes after 'a' (97); as a signed char it would be -23 and come before.
    const Case cases[] = {
        {nullptr, nullptr, 0}, {nullptr, "", -1},  {"", nullptr, 1},
        {"abc", "abc", 0},     {"abc", "abd", -1}, {"b", "a", 1},
        {"ab", "abc", -1},     {"zz", "a", 1},     {"\xe9", "a", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ssStrCmp(c.a, c.b), c.expected)
            << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
    EXPECT_EQ(ssStrCmp(ssString("x"), ssString("x")), 0);
    EXPECT_EQ(ssStrCmp(ssString(), ssString()), 0);
}

TEST(SsString, HashString) {
    struct Case {
        const char* key;
        int buckets;
        int expected;
    };
    // With 13 buckets: "A" gives h = 65 mod 12 + 1 = 6; "AB" then
    // (6 * 66) mod 12 + 1 = 1; byte 255 counts as 255, so 255 mod 12 + 1 = 4.
    const Case cases[] = {
        {nullptr, 13, 0}, {"", 13, 0}, {"A", 13, 6}, {"AB", 13, 1},
        {"\xff", 13, 4},  {"A", 2, 1}, {"A", 1, 0},  {"A", 0, 0},
    };
    // The modulus is one less than the number of buckets: with 2 buckets "A" gives 65 mod 1 + 1 =
    // 1. With 1 bucket it would be 0, a division by zero, so the expected result there is a plain
    // 0.
    for (const Case& c : cases) {
        EXPECT_EQ(ssHashString(ssString(c.key), c.buckets), c.expected)
            << (c.key ? c.key : "null") << " in " << c.buckets;
    }
}

TEST(SsString, AllocationFailureRaisesStringAlloc) {
    try {
        // Declared inside the try block, so that unwinding ends it before the handler runs and
        // reads the error's texts.
        FailNothrowAllocation fail;
        ssString s("abc");
        FAIL() << "no error raised";
    } catch (const ssString_Alloc& error) {
        EXPECT_EQ(error.Area(), 11);
        EXPECT_EQ(error.Code(), 8);
        EXPECT_EQ(TextOf(error.Message()), "Unable to allocate space for ssString");
        EXPECT_EQ(TextOf(error.File()), "ssClib\\ssString");
    }

    // A failed assignment leaves the old text in place.
    ssString s("keep");
    {
        FailNothrowAllocation fail(1);
        EXPECT_THROW(s = "other", ssString_Alloc);
    }
    // This holds only if the new buffer is obtained before the old one is given up.
    EXPECT_EQ(TextOf(s), "keep");
}

using SsStringDeathTest = IntegrityDeathTest;

TEST_F(SsStringDeathTest, UseAfterDestructionAborts) {
    // The object lives in an array of the test's own, so its bytes stay in place after the
    // destructor is called by hand, and no second destructor runs at the end of the scope.
    alignas(ssString) unsigned char storage[sizeof(ssString)];
    ssString* s = new (storage) ssString("abc");
    s->~ssString();
    EXPECT_DEATH(
        {
            const char* text = *s;
            (void)text;
        },
        "ssString: Bad check value \\(7958043\\)");
}

TEST_F(SsStringDeathTest, BitwiseCopyAbortsOnFirstGuardedUse) {
    ssString original("abc");
    alignas(ssString) unsigned char storage[sizeof(ssString)];
    // The copy holds the original's bytes at another address, without a constructor having run
    // there. It is never destroyed either, so the original alone releases the text.
    std::memcpy(storage, static_cast<const void*>(&original), sizeof(ssString));
    ssString* copy = reinterpret_cast<ssString*>(storage);
    EXPECT_DEATH(copy->ToUpper(),
                 "ssString: Inconsistent This value \\(may have been bitwise copied\\)");
}

} // namespace
