/*
 * Exercises the helpers that turn raw Visual Basic and Fortran call arguments into C++ values and
 * write text results back into the caller's buffers. Incoming text goes through TXBindingText,
 * which trims it, applies a null rule and checks its size; numbers go through the txbRead
 * functions. Outgoing text goes through the write functions, which are run on a Field whose marker
 * bytes reveal what was touched. Where a refusal has a message, it is fetched through error()
 * right after the failing call, since the next failure replaces it.
 */
#include "flat/binding_arguments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tolix/tolixc.h"

namespace {

std::string error() {
    return mGetError();
}

TEST(BindingText, TrimsTrailingBlanksOnly) {
    const struct {
        const char* text;
        size_t length;
        // Blanks at the end go before the rule looks at the text. Under NullWhenBlankLed four
        // blanks therefore become an empty string rather than null, while " dir" still starts with
        // a blank and gives null.
        TXTextRule rule;
        const char* expected; // null: passed on as null
    } cases[] = {
        {"name   ", TXBindingNoLength, TXTextRule::Trim, "name"},
        {"  lead  ", TXBindingNoLength, TXTextRule::Trim, "  lead"},
        {"     ", TXBindingNoLength, TXTextRule::Trim, ""},
        {"", TXBindingNoLength, TXTextRule::Trim, ""},
        // Fortran form: the hidden length ends the text, or a NUL before it.
        {"abc       xyz", 10, TXTextRule::Trim, "abc"},
        {"ab\0cd     ", 10, TXTextRule::Trim, "ab"},
        {"anything", 0, TXTextRule::Trim, ""},
        // Texts that stand for no path.
        {"    ", TXBindingNoLength, TXTextRule::NullWhenEmptyOrBlankLed, nullptr},
        {"", TXBindingNoLength, TXTextRule::NullWhenEmptyOrBlankLed, nullptr},
        {" dir", TXBindingNoLength, TXTextRule::NullWhenEmptyOrBlankLed, nullptr},
        {"dir ", TXBindingNoLength, TXTextRule::NullWhenEmptyOrBlankLed, "dir"},
        {"    ", TXBindingNoLength, TXTextRule::NullWhenBlankLed, ""},
        {" dir", 4, TXTextRule::NullWhenBlankLed, nullptr},
    };
    for (const auto& c : cases) {
        TXBindingText text;
        ASSERT_TRUE(text.Load(2, c.text, c.length, 256, c.rule)) << c.text;
        if (c.expected == nullptr)
            EXPECT_EQ(text.Get(), nullptr) << c.text;
        else
            EXPECT_STREQ(text.Get(), c.expected) << c.text;
    }
    // A null address is accepted even with a length of 5, and stays null instead of turning into
    // an empty string.
    TXBindingText none;
    EXPECT_TRUE(none.Load(1, nullptr, 5, 256));
    EXPECT_EQ(none.Get(), nullptr);
}

TEST(BindingText, TextLongerThanItsBufferIsRefusedNotCut) {
    // These are 300 characters, but only 255 remain after trimming, which with the closing NUL
    // exactly fill 256. The size check has to come after the trim for this to load.
    const std::string fits = std::string(255, 'a') + std::string(45, ' ');
    const std::string tooLong(300, 'a');
    TXBindingText text;
    EXPECT_TRUE(text.Load(3, fits.c_str(), fits.size(), 256));
    EXPECT_EQ(std::strlen(text.Get()), 255u);
    EXPECT_FALSE(text.Load(3, tooLong.c_str(), tooLong.size(), 256));
    EXPECT_EQ(error(), "Text argument 3 is longer than 255 characters.");
    EXPECT_FALSE(text.Load(2, tooLong.c_str(), TXBindingNoLength, 256));
    const std::string date(100, '1');
    // A capacity of 100 leaves room for 99 characters, so 100 digits are refused, while the same
    // digits with a stated length of 99 load below.
    EXPECT_FALSE(text.Load(2, date.c_str(), TXBindingNoLength, 100));
    EXPECT_EQ(error(), "Text argument 2 is longer than 99 characters.");
    EXPECT_TRUE(text.Load(2, date.c_str(), 99, 100));
}

TEST(BindingValues, IndexesFromOneAndNullAddresses) {
    const int32_t one = 1;
    int32_t index = 7;
    EXPECT_TRUE(txbReadIndex(2, &one, index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(one, 1);
    // Subtracting one here would overflow a signed integer, so the lowest value is expected back
    // unchanged.
    const int32_t lowest = INT32_MIN;
    EXPECT_TRUE(txbReadIndex(2, &lowest, index));
    EXPECT_EQ(index, INT32_MIN);
    double value = 3.0;
    EXPECT_FALSE(txbRead<double>(4, nullptr, value));
    EXPECT_EQ(error(), "NULL pointer passed for argument 4.");
    // A failed read leaves the output variable as it was.
    EXPECT_EQ(value, 3.0);
}

// A caller's field with guard bytes after it, so that a write past the field
// shows.
struct Field {
    // The guards are '#', the same character as the initial fill, so a stray '#' written past the
    // field would go unnoticed; the texts used here contain none.
    explicit Field(size_t size) : bytes(size + 8, '#'), size(size) {}
    char* data() { return bytes.data(); }
    std::string inside() const { return bytes.substr(0, size); }
    bool guardsKept() const { return bytes.substr(size) == std::string(8, '#'); }

    std::string bytes;
    size_t size;
};

TEST(BindingFields, FormsAtTheirFullWidth) {
    const std::string twenty = "abcdefghijklmnopqrst";
    const struct {
        const char* form;
        int32_t (*write)(int, char*, size_t, int, const char*);
        int width;
        std::string text;
        // Held as std::string because the expected bytes include NULs, at which a C string
        // comparison would stop.
        std::string expected;
    } cases[] = {
        {"NUL-filled", txbNulFilled, 16, twenty, twenty.substr(0, 15) + std::string(1, '\0')},
        {"NUL-filled", txbNulFilled, 16, "Grid", "Grid" + std::string(12, '\0')},
        {"blank-filled", txbBlankFilled, 16, twenty, twenty.substr(0, 15) + std::string(1, '\0')},
        {"blank-filled", txbBlankFilled, 16, "Disc",
         "Disc" + std::string(11, ' ') + std::string(1, '\0')},
        {"blank-padded", txbBlankPadded, 30, "hours", "hours" + std::string(25, ' ')},
    };
    for (const auto& c : cases) {
        // The VB form has no length: the field is as wide as the form.
        Field vb(static_cast<size_t>(c.width));
        // Cutting to the form's own width still counts as success: twenty letters in a width of 16
        // give 15 letters, a NUL and a result of 1.
        EXPECT_EQ(c.write(3, vb.data(), TXBindingNoLength, c.width, c.text.c_str()), 1);
        EXPECT_EQ(vb.inside(), c.expected) << c.form << " " << c.text;
        EXPECT_TRUE(vb.guardsKept()) << c.form;
        // A Fortran field at least as wide gets the same bytes and no more.
        Field fortran(static_cast<size_t>(c.width) + 10);
        EXPECT_EQ(c.write(3, fortran.data(), fortran.size, c.width, c.text.c_str()), 1);
        EXPECT_EQ(fortran.inside().substr(0, static_cast<size_t>(c.width)), c.expected);
        EXPECT_EQ(fortran.inside().substr(static_cast<size_t>(c.width)), std::string(10, '#'));
    }
}

TEST(BindingFields, NarrowFortranFieldIsFilledToItsLengthOnly) {
    const struct {
        int32_t (*write)(int, char*, size_t, int, const char*);
        char fill;
    } forms[] = {{txbNulFilled, '\0'}, {txbBlankFilled, ' '}, {txbBlankPadded, ' '}};
    for (const auto& form : forms) {
        Field fits(8);
        EXPECT_EQ(form.write(3, fits.data(), 8, 256, "Discrete"), 1);
        EXPECT_EQ(fits.inside(), "Discrete");
        EXPECT_TRUE(fits.guardsKept());
        Field roomy(8);
        EXPECT_EQ(form.write(3, roomy.data(), 8, 256, "TIN"), 1);
        EXPECT_EQ(roomy.inside(), "TIN" + std::string(5, form.fill));
        Field cut(4);
        // Here the caller's field is the limit, so the result is -1 with a message, although the
        // first four characters are still written.
        EXPECT_EQ(form.write(3, cut.data(), 4, 256, "Gridded"), -1);
        EXPECT_EQ(cut.inside(), "Grid");
        EXPECT_TRUE(cut.guardsKept());
        EXPECT_EQ(error(), "Argument 3 is too short for a text of 7 characters.");
    }
}

TEST(BindingFields, NoTextLeavesTheFieldUntouched) {
    Field field(16);
    EXPECT_EQ(txbBlankFilled(3, field.data(), TXBindingNoLength, 16, nullptr), -1);
    EXPECT_EQ(field.inside(), std::string(16, '#'));
    EXPECT_EQ(txbNulFilled(2, nullptr, TXBindingNoLength, 16, "text"), -1);
    EXPECT_EQ(error(), "NULL pointer passed for argument 2.");
}

TEST(BindingFields, CopyKeepsTheNulWithinTheField) {
    Field wide(81);
    txbCopy(wide.data(), wide.size, 81, "No Error Reported");
    EXPECT_EQ(wide.inside().substr(0, 18), std::string("No Error Reported") + '\0');
    // Only 17 characters and one NUL are written; unlike the filled forms, the rest of the field
    // keeps its old bytes.
    EXPECT_EQ(wide.inside()[18], '#');
    Field narrow(5);
    txbCopy(narrow.data(), narrow.size, 81, "No Error Reported");
    // With five bytes the text takes them all and no NUL is stored, so the field can't be read as
    // a C string.
    EXPECT_EQ(narrow.inside(), "No Er");
    EXPECT_TRUE(narrow.guardsKept());
}

} // namespace
