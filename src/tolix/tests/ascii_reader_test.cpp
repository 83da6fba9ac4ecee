// The text data-file readers: navigation by line, column, value and byte,
// value reads, blocks, scans, back-ups, and files that are empty, cut short
// or have very long lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tolix/ascii_reader.h"

namespace {

// Checks the text data-file readers and their line-position cache by comparing returned byte
// offsets, values and exact message texts with expectations. A typical test writes a small file
// through the fixture, opens a reader on it, moves to a line, column, value or byte, and reads
// from there. Reads and moves change the reader's position, so the order of calls within a test
// matters. Calls that may print go through quietly, which hands the captured text back for
// comparison. Messages contain the file's path, rebuilt from the last name written, so it must be
// taken before another file is opened.
class AsciiReader : public testing::Test {
protected:
    // Writes a file of exactly these bytes under a new name (kept in
    // lastName_) and returns its path.
    std::string write(const std::string& text) {
        // The counter gives data1.txt, data2.txt and so on, so a second reader in one test does
        // not overwrite the file of the first.
        lastName_ = "data" + std::to_string(++files_) + ".txt";
        const std::string path = dir_.file(lastName_);
        // Binary mode keeps line feeds as single bytes on every platform, which the expected
        // offsets depend on. The stream is closed when the function returns, before a reader opens
        // the path.
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

    // A reader of a file holding text, opened quietly.
    template <class Reader = AsciiFile_c> std::unique_ptr<Reader> open(const std::string& text) {
        const std::string path = write(text);
        testing::internal::CaptureStdout();
        auto reader = std::make_unique<Reader>("tag", path.c_str());
        const std::string said = testing::internal::GetCapturedStdout();
        // ASSERT macros need a function returning void, so these are EXPECTs: after a failed open
        // the test still receives the reader and goes on.
        EXPECT_EQ(said, "");
        EXPECT_EQ(reader->Is_Valid(), 1);
        return reader;
    }

    quor_test::ScratchDir dir_;
    std::string lastName_;
    int files_ = 0;
};

// Runs f with the standard output and error captured (expectations belong
// outside: a failure's text would be captured too) and returns its result.
template <class F> auto quietly(F f, std::string* out = nullptr, std::string* err = nullptr) {
    // Googletest allows one capture per stream at a time, so calls of quietly must not be nested,
    // and f must not call the fixture's open.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // f must return a value; a lambda returning void would not compile here.
    auto result = f();
    const std::string e = testing::internal::GetCapturedStderr();
    const std::string o = testing::internal::GetCapturedStdout();
    // The caller's string is replaced, not extended, so one variable can serve several calls.
    // Without a pointer the captured text is dropped.
    if (out != nullptr)
        *out = o;
    if (err != nullptr)
        *err = e;
    return result;
}

std::string readText(AsciiFile_c& reader) {
    char value[AsciiFile_c::MaxValueLength + 1] = "unread";
    if (reader.ReadValue(2, value) != 1)
        return "<none>";
    return value;
}

TEST_F(AsciiReader, ValuesColumnsAndLinesOfASmallTable) {
    auto reader = open("a b,c\n1\t2\n");
    EXPECT_EQ(reader->GetKind(), 20);
    EXPECT_STREQ(reader->GetTag(), "tag");
    ASSERT_EQ(reader->GoToLine(0), 0);
    // Values count from 0 and the result is a byte offset: a is at 0, b at 2 and c at 4, since the
    // space and the comma both end a value.
    EXPECT_EQ(reader->GoToValue(2, 1), 4);
    EXPECT_EQ(readText(*reader), "c");
    int32_t x = 0;
    // The arguments are line, column and type, so this reads the 2 behind the tab on the second
    // line.
    EXPECT_EQ(reader->GetVal(1, 1, 4, &x), 1);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(reader->CountLinesinFile(), 2);
}

TEST_F(AsciiReader, GoToLineBeyondTheEndFailsAndKeepsTheLine) {
    auto reader = open("zero\none\ntwo\n");
    ASSERT_EQ(reader->GoToLine(1), 5);
    std::string out;
    int32_t result = 0;
    result = quietly([&] { return reader->GoToLine(5); }, &out);
    EXPECT_EQ(result, -1);
    const std::string name = dir_.file(lastName_);
    // Two messages arrive in a row, and the second has no line feed at its end.
    EXPECT_EQ(out, "File: " + name + " -- Unable to reach line 5 -- End of File\n" +
                       "Unable to reach Line:5 in " + name);
    // Still on line 1: one line on is line 2.
    EXPECT_EQ(reader->SkipLines(1), 9);
    EXPECT_EQ(readText(*reader), "two");
    // The empty line after the last line feed exists.
    EXPECT_EQ(reader->GoToLine(3), 13);
    EXPECT_EQ(quietly([&] { return reader->GoToLine(-1); }, &out, nullptr), -1);
}

TEST_F(AsciiReader, ColumnsAreSplitByRunsOfSeparators) {
    struct Case {
        const char* line;
        int32_t column;
        int32_t offset;
        const char* expected;
    };
    // The column and the offset add up: (1, 1) reaches z, as (2, 0) does further down. A run of
    // tabs counts as one break, and a space does not split columns in the default mode.
    const Case cases[] = {
        {"x\ty\tz\n", 1, 0, "y"},
        {"x\ty\tz\n", 1, 1, "z"},
        {"x\t\t\ty\tz\n", 1, 0, "y"},
        // A leading separator gives an empty column 0.
        {"\tx\ty\n", 1, 0, "x"},
        {"x y\tz\n", 1, 0, "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto reader = open(c.line);
        // A value ends at a value separator only: the tab ends it here too.
        reader->AddSeparator('\t');
        ASSERT_NE(reader->GoToColumn(c.column, c.offset), -1);
        EXPECT_EQ(readText(*reader), c.expected);
    }

    auto reader = open("x\ty\tz\n");
    reader->AddSeparator('\t');
    // The offsets are x at 0, y at 2 and z at 4. Going back to column 0 after z has been read
    // shows that columns are counted from the start of the line, not from the read position.
    EXPECT_EQ(reader->GoToColumn(1, 0), 2);
    EXPECT_EQ(reader->GoToColumn(2, 0), 4);
    EXPECT_EQ(readText(*reader), "z");
    EXPECT_EQ(reader->GoToColumn(0, 0), 0);
    EXPECT_EQ(readText(*reader), "x");

    // In mode 2 the value separators split columns.
    auto spaced = open("a b,c\n");
    // The tab loses its role in this mode because it is not among the default value separators.
    spaced->SetColSep(2);
    EXPECT_EQ(spaced->GoToColumn(2, 0), 4);
    EXPECT_EQ(spaced->IsColSeparator(','), 1);
    EXPECT_EQ(spaced->IsColSeparator('\t'), 0);
}

TEST_F(AsciiReader, MissingColumnsAreReportedOnTheStandardError) {
    auto reader = open("x\ty\nlast\tline");
    const std::string name = dir_.file(lastName_);
    std::string err;
    EXPECT_EQ(quietly([&] { return reader->GoToColumn(3, 0); }, nullptr, &err), -1);
    EXPECT_EQ(err, " File  " + name + "  Line : 0  Unable to reach column: 3");
    // The column state is kept: column 1 is still reachable.
    EXPECT_EQ(reader->GoToColumn(1, 0), 2);

    ASSERT_EQ(reader->GoToLine(1), 4);
    EXPECT_EQ(quietly([&] { return reader->GoToColumn(2, 0); }, nullptr, &err), -1);
    EXPECT_EQ(err, "File  " + name + "  Line : 1  Unable to reach column: 2");
}

TEST_F(AsciiReader, SkipLinesMovesBothWays) {
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "line" + std::to_string(i) + "\n";
    auto reader = open(text);
    ASSERT_EQ(reader->GoToLine(10), 60);
    EXPECT_EQ(reader->SkipLines(-3), 42);
    EXPECT_EQ(readText(*reader), "line7");
    EXPECT_EQ(reader->SkipLines(2), 54);
    EXPECT_EQ(readText(*reader), "line9");
    EXPECT_EQ(reader->SkipLines(-20), 0);
    EXPECT_EQ(reader->GoToRow(3, 2), 30);
    EXPECT_EQ(readText(*reader), "line5");

    std::string out;
    EXPECT_EQ(quietly([&] { return reader->SkipLines(20); }, &out, nullptr), -1);
    EXPECT_EQ(out, "File: " + dir_.file(lastName_) + " -- Unable to reach value -- End of File\n");
    EXPECT_EQ(reader->SkipLines(0), 30); // still on line 5
}

TEST_F(AsciiReader, SkipLinesSplitsOverlongLines) {
    const std::string longLine(2500, 'q');
    auto reader = open(longLine + "\nnext\n");
    std::string out;
    int32_t position = 0;
    position = quietly([&] { return reader->SkipLines(1); }, &out);
    // The first 1000 characters are taken as a line of their own, so the next "line" starts in the
    // middle of the text.
    EXPECT_EQ(position, 1000);
    EXPECT_EQ(out, "File: " + dir_.file(lastName_) + " -- Line 0 too long (MAX: 1000)\n");

    // GoToLine counts line feeds whatever the lengths.
    EXPECT_EQ(reader->GoToLine(1), 2501);
    EXPECT_EQ(readText(*reader), "next");

    // A line of exactly the limit is one line.
    auto exact = open(std::string(1000, 'w') + "\nnext\n");
    // The 1000 characters and their line feed put the next line at 1001, with no message.
    EXPECT_EQ(quietly([&] { return exact->SkipLines(1); }, &out, nullptr), 1001);
    EXPECT_EQ(out, "");
}

TEST_F(AsciiReader, ValuesRunAcrossLinesUnlessStopped) {
    auto reader = open("a b\n  c, d\n");
    // With 0 as the second argument the count runs on past the line feed: a is at 0, b at 2, c at
    // 6 and d at 9.
    EXPECT_EQ(reader->GoToValue(2, 0), 6);
    EXPECT_EQ(readText(*reader), "c");
    EXPECT_EQ(reader->GoToValue(3, 0), 9);
    EXPECT_EQ(readText(*reader), "d");
    // Back to an earlier value: from the line's start again.
    EXPECT_EQ(reader->GoToValue(1, 1), 2);

    std::string out;
    // With 1 the search stays on the line, which holds just the values 0 and 1. Running out of
    // line is answered with -1 and no message.
    EXPECT_EQ(quietly([&] { return reader->GoToValue(2, 1); }, &out, nullptr), -1);
    EXPECT_EQ(out, "");

    const std::string name = dir_.file(lastName_);
    EXPECT_EQ(quietly([&] { return reader->GoToValue(9, 0); }, &out, nullptr), -1);
    // Reaching the end of the file does print, once for the end itself and once for the value that
    // was not found.
    EXPECT_EQ(out, "File: " + name + " -- Unable to reach value # 9 on line 0 -- End of File\n" +
                       "File: " + name + " -- Unable to reach value # 9 on line 0");
}

TEST_F(AsciiReader, OverlongValuesAreCutWhileNavigating) {
    const std::string word(300, 'v');
    auto reader = open(word + " next\n");
    std::string out;
    int32_t position = 0;
    position = quietly([&] { return reader->GoToValue(1, 1); }, &out);
    // The 300-character word is cut after 256, and what is left of it counts as value 1, so "next"
    // is not the value reached.
    EXPECT_EQ(position, 256);
    EXPECT_EQ(out, "File: " + dir_.file(lastName_) +
                       " -- Line 0  Value 0 -- Value Too Long (FilePosition 256)");
}

TEST_F(AsciiReader, WordSeparatorsOfTheTextKinds) {
    // Letters and digits together form a word here, while the hyphen separates.
    auto numbers = open<TextNNums_c>("abc123 d-e\n");
    EXPECT_EQ(readText(*numbers), "abc123");
    EXPECT_EQ(readText(*numbers), "d");
    EXPECT_EQ(readText(*numbers), "e");

    // Digits separate in this kind, and the run "123" leaves no empty value between its
    // neighbours. The backquote belongs to a word.
    auto letters = open<TextOnly_c>("abc123def `x\n");
    EXPECT_EQ(readText(*letters), "abc");
    EXPECT_EQ(readText(*letters), "def");
    EXPECT_EQ(readText(*letters), "`x");
    EXPECT_EQ(letters->IsSeparator('A'), 0);
    // The bracket directly follows 'Z' in ASCII, so it tests the edge of the letters; 0xe9 lies
    // beyond ASCII altogether.
    EXPECT_EQ(letters->IsSeparator('['), 1);
    EXPECT_EQ(letters->IsSeparator(0xe9), 1);
}

TEST_F(AsciiReader, ReadValueConvertsAndStopsAfterTheSeparator) {
    auto reader = open("   42,7");
    int16_t value = 0;
    EXPECT_EQ(reader->ReadValue(3, &value), 1);
    EXPECT_EQ(value, 42);
    // The leading spaces are skipped and the comma is consumed: 42 stands at bytes 3 and 4, the
    // comma at 5, and the next read starts at 6.
    EXPECT_EQ(reader->GetPosition(), 6);
    // The end of the file ends a value just as a separator does.
    EXPECT_EQ(reader->ReadValue(3, &value), 1);
    EXPECT_EQ(value, 7);
    // Only the end of the file is left.
    EXPECT_EQ(reader->ReadValue(3, &value), -1);

    auto typed = open("1.5 2.25e3 -12 7 x\n");
    float f = 0;
    double d = 0;
    int32_t l = 0;
    signed char b = 0;
    char text[AsciiFile_c::MaxValueLength + 1];
    // The first argument must fit the variable behind the pointer: 5 for float, 6 for double, 4
    // for int32_t, 3 for int16_t, 1 for signed char and 2 for text.
    EXPECT_EQ(typed->ReadValue(5, &f), 1);
    EXPECT_EQ(typed->ReadValue(6, &d), 1);
    EXPECT_EQ(typed->ReadValue(4, &l), 1);
    EXPECT_EQ(typed->ReadValue(1, &b), 1);
    EXPECT_EQ(typed->ReadValue(2, text), 1);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_DOUBLE_EQ(d, 2250.0);
    EXPECT_EQ(l, -12);
    // A byte receives the number 7, not the character '7'.
    EXPECT_EQ(b, 7);
    EXPECT_STREQ(text, "x");
}

TEST_F(AsciiReader, ReadValueRefusesWhatItCannotHold) {
    // 255 characters is the longest text that is read whole; the word of 300 after it is refused.
    const std::string longest(255, 'k');
    auto reader = open(longest + " " + std::string(300, 'm') + " 5\n");
    EXPECT_EQ(readText(*reader), longest);
    std::string out;
    char text[AsciiFile_c::MaxValueLength + 1];
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(quietly([&] { return reader->ReadValue(2, text); }, &out, nullptr), -1);
    // The second word starts at 256, after 255 characters and a space, and reading gives up 256
    // characters later, at 512.
    EXPECT_EQ(out, "File: " + dir_.file(lastName_) + " -- Word to long (postion 512).\n");
    EXPECT_EQ(text[AsciiFile_c::MaxValueLength], 'z'); // nothing written

    int32_t value = 99;
    EXPECT_EQ(quietly([&] { return reader->ReadValue(9, &value); }, &out, nullptr), -1);
    EXPECT_EQ(out, "Type not recognized\n");
    // With an unknown type the target keeps its old contents.
    EXPECT_EQ(value, 99);
}

TEST_F(AsciiReader, HyperSlabsZeroTheCellsThatCannotBeRead) {
    auto reader = open("1\t2\t3\n4\t5\n7\t8\t9\n");
    int32_t values[9];
    // The fill pattern is not zero, so a 0 in the result must have been written by the call.
    std::memset(values, 0x55, sizeof values);
    std::string err;
    EXPECT_EQ(quietly([&] { return reader->GetHyperSlab(0, 2, 0, 2, 4, values); }, nullptr, &err),
              -1);
    EXPECT_EQ(std::vector<int32_t>(values, values + 9),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 0, 7, 8, 9}));

    float block[4];
    EXPECT_EQ(reader->GetHyperSlab2(1, 2, 0, 0, 5, block), 1);
    EXPECT_EQ(reader->GetHyperSlab(2, 2, 0, 1, 5, block + 2), 1);
    EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{2, 3, 7, 8}));

    double d = 0;
    EXPECT_EQ(reader->GetDouble(2, 2, &d), 1);
    EXPECT_EQ(d, 9.0);
    int16_t s = 0;
    EXPECT_EQ(reader->GetShort(1, 0, &s), 1);
    EXPECT_EQ(s, 4);
}

// In an array a text value is one character: a longer one is refused rather
// than written over the next slots.
TEST_F(AsciiReader, TextSlabsHoldOneCharacterPerValue) {
    auto reader = open("a\tb\nc\tlong\n");
    // The tab must end values here; by default it splits columns but stays inside a value, so the
    // first cell would read as more than one character.
    reader->AddSeparator('\t');
    char cells[5] = {'#', '#', '#', '#', '#'};
    std::string out;
    EXPECT_EQ(quietly([&] { return reader->GetHyperSlab(0, 1, 0, 1, 2, cells); }, &out, nullptr),
              -1);
    // The refused cell holds a zero byte and the '#' behind the block is untouched. The explicit
    // length keeps the comparison from stopping at that zero byte.
    EXPECT_EQ(std::string(cells, 5), std::string("abc\0#", 5));
    EXPECT_NE(out.find("'long' does not fit a one-character slot"), std::string::npos) << out;

    char text[AsciiFile_c::MaxValueLength + 1];
    // A single text read has room for the whole word, so the cell refused above is returned in
    // full.
    EXPECT_EQ(reader->GetString(1, 1, text), 1);
    EXPECT_STREQ(text, "long");
}

TEST_F(AsciiReader, CountingColumnsAndLines) {
    struct Case {
        const char* line;
        // The count must stay below this limit: three columns pass with 10 and fail with 3.
        int maximum;
        int32_t expected;
    };
    // Separators at either end of a line add no column to the count, although GoToColumn treats a
    // leading one as closing an empty column 0.
    const Case cases[] = {
        {"a\tb\tc\n", 10, 3}, {"a\tb\tc\n", 3, -1}, {"a\tb\tc\n", 0, -1}, {"\t\ta\tb\t\t\n", 10, 2},
        {"\n", 10, 0},        {"a\t\t\tb", 10, 2},  {"single\n", 2, 1},   {"", 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.line << "\" maximum " << c.maximum);
        auto reader = open(c.line);
        EXPECT_EQ(reader->CountColumnsinLine(c.maximum), c.expected);
        if (c.expected >= 0) {
            // A successful count puts the reader back where it started.
            EXPECT_EQ(reader->GetPosition(), 0);
        }
    }

    auto table = open("1\t2\t3\n4\t5\t6\n7\t8\n9\t10\t11\n");
    EXPECT_EQ(quietly([&] { return table->CountLinesInColumn(2, 0, 4); }), 2);
    EXPECT_EQ(table->CountLinesInColumn(1, 0, 4), 4);
    EXPECT_EQ(table->CountLinesInColumn(1, 1, 3), 2);
    std::string out;
    EXPECT_EQ(quietly([&] { return table->CountLinesInColumn(0, 2, 9); }, &out, nullptr), 3);

    // Counting lines leaves the reader where it stands.
    ASSERT_EQ(table->GoToLine(1), 6);
    EXPECT_EQ(table->GoToValue(0, 1), 6);
    EXPECT_EQ(table->CountLinesinFile(), 4);
    EXPECT_EQ(table->GetPosition(), 6);
    // The tab is not a value separator by default, so the whole line reads as one value.
    EXPECT_EQ(readText(*table), "4\t5\t6");
}

TEST_F(AsciiReader, RawAndStridedBinaryReads) {
    auto reader = open("0123456789");
    char bytes[12] = {};
    // Three items of 2 bytes are six bytes, which leaves four in the file and makes the five-byte
    // read below fail.
    EXPECT_EQ(reader->Read(2, 3, bytes), 1);
    EXPECT_EQ(std::string(bytes, 6), "012345");
    std::string out;
    EXPECT_EQ(quietly([&] { return reader->Read(1, 5, bytes); }, &out, nullptr), -1);
    EXPECT_EQ(out, "Hit EOF in " + dir_.file(lastName_) + " at byte: 10");

    ASSERT_EQ(reader->GoToByte(0), 0);
    // The arguments are count, item size and step: two items of 2 bytes, taking every second one,
    // are bytes 0-1 and 4-5.
    EXPECT_EQ(reader->ReadEverySoOftenBinary(2, 2, 2, bytes), 1);
    EXPECT_EQ(std::string(bytes, 4), "0145");
    ASSERT_EQ(reader->GoToByte(1), 1);
    // From byte 1 the items are bytes 1-2, 5-6 and 9-10, and the last one passes the end of the
    // ten-byte file.
    EXPECT_EQ(
        quietly([&] { return reader->ReadEverySoOftenBinary(3, 2, 2, bytes); }, &out, nullptr), -1);
    EXPECT_EQ(out, "File: " + dir_.file(lastName_) + " -- End of File\n");
    ASSERT_EQ(reader->GoToByte(4), 4);
    // A step of 1 leaves no gaps, so two items of 3 bytes cover bytes 4 to 9.
    EXPECT_EQ(reader->ReadEverySoOftenBinary(2, 3, 1, bytes), 1);
    EXPECT_EQ(std::string(bytes, 6), "456789");
}

TEST_F(AsciiReader, WordReadsEverySoOftenAndInBunches) {
    auto reader = open("1 2 3\n4\t5 6\n");
    int32_t values[4] = {};
    // These reads split words at tabs too, unlike ReadValue by default. The words are 1 to 6, and
    // every second one gives 1, 3 and 5.
    EXPECT_EQ(reader->ReadEverySoOftenAscii(3, 2, 4, values), 1);
    EXPECT_EQ(std::vector<int32_t>(values, values + 3), (std::vector<int32_t>{1, 3, 5}));
    ASSERT_EQ(reader->GoToByte(0), 0);
    std::string out;
    // Four words with a step of 2 would need word 6, but the file holds words 0 to 5.
    EXPECT_EQ(
        quietly([&] { return reader->ReadEverySoOftenAscii(4, 2, 4, values); }, &out, nullptr), -1);
    EXPECT_EQ(out, "File: " + dir_.file(lastName_) + " -- End of File\n");

    auto bunch = open("1.5 2.5 3.5\n123456 789012\n");
    float floats[2] = {};
    // The output follows the order of this list, not the order in the file.
    const int32_t which[] = {2, 0};
    EXPECT_EQ(bunch->ReadThisBunchAscii(2, which, 5, floats), 1);
    EXPECT_EQ(floats[0], 3.5f);
    EXPECT_EQ(floats[1], 1.5f);
    // The first line has the words 0 to 2. Index 3 is refused here, although ReadNoSpaceBunchAscii
    // accepts it below and takes it from the next line.
    const int32_t beyond[] = {3};
    EXPECT_EQ(bunch->ReadThisBunchAscii(1, beyond, 5, floats), -1);

    // Values run on into the next line; each keeps its first characters.
    int32_t cut[2] = {};
    const int32_t indexes[] = {3, 4};
    const int32_t lengths[] = {2, 3};
    EXPECT_EQ(bunch->ReadNoSpaceBunchAscii(2, indexes, lengths, 4, cut), 1);
    // Word 3 is 123456, cut to 2 characters; word 4 is 789012, cut to 3.
    EXPECT_EQ(cut[0], 12);
    EXPECT_EQ(cut[1], 789);
}

TEST_F(AsciiReader, GrabToEndOfLineStaysWithinTheBuffer) {
    auto reader = open("abcdef\nxy\n");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    std::string out;
    EXPECT_EQ(quietly([&] { return reader->GrabToEndOfLine(4, buffer); }, &out, nullptr), -1);
    EXPECT_EQ(out, "File: " + dir_.file(lastName_) + " -- Line to long (postion 4).\n");
    // The size includes the terminating zero, so a size of 4 leaves room for three characters, and
    // buffer[4] must stay untouched.
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');

    ASSERT_EQ(reader->GoToByte(0), 0);
    EXPECT_EQ(reader->GrabToEndOfLine(8, buffer), 1);
    EXPECT_STREQ(buffer, "abcdef");
    // The previous call consumed its line feed, so this one starts at "xy", which with its
    // terminator exactly fills a size of 3.
    EXPECT_EQ(reader->GrabToEndOfLine(3, buffer), 1);
    EXPECT_STREQ(buffer, "xy");
    EXPECT_EQ(reader->GrabToEndOfLine(3, buffer), -1);

    std::string err;
    EXPECT_EQ(quietly([&] { return reader->GrabToEndOfLine(3, nullptr); }, nullptr, &err), -1);
    EXPECT_EQ(err, "Return String NULL\n");
}

TEST_F(AsciiReader, ScanningForwardForWordsAndBytes) {
    auto reader = open("header: alpha, beta\ndata 1 2\n");
    // The result is the position after the word and its separator: "beta" covers 15 to 18, the
    // line feed is at 19, and reading goes on at 20.
    EXPECT_EQ(reader->ScanToString("beta", 1), 20);
    EXPECT_EQ(readText(*reader), "data");
    std::string out;
    // For ScanToString the second argument turns the failure message on or off.
    EXPECT_EQ(quietly([&] { return reader->ScanToString("gamma", 0); }, &out, nullptr), -1);
    EXPECT_EQ(out, "");
    // Scans start at the current position, so the reader is rewound to let the next one cover the
    // whole text.
    ASSERT_EQ(reader->GoToByte(0), 0);
    EXPECT_EQ(quietly([&] { return reader->ScanToString("gamma", 1); }, &out, nullptr), -1);
    EXPECT_EQ(out, "ScanString: gamma not found.\n");

    ASSERT_EQ(reader->GoToByte(0), 0);
    // For ScanToChar the second argument confines the search to the current line. The result is
    // the byte after the character found: the colon is at 6.
    EXPECT_EQ(reader->ScanToChar(':', 1), 7);
    EXPECT_EQ(quietly([&] { return reader->ScanToChar('2', 1); }, &out, nullptr), -1);
    EXPECT_EQ(out, "ScanChar: 2 not found on line.\n");
    // The failed search within the line did not go past the '2' at byte 27, so the wider search
    // still finds it.
    EXPECT_EQ(reader->ScanToChar('2', 0), 28);
    EXPECT_EQ(quietly([&] { return reader->ScanToChar('#', 0); }, &out, nullptr), -1);
    EXPECT_EQ(out, "ScanChar: # not found.\n");
}

TEST_F(AsciiReader, BackingUpOverWords) {
    auto reader = open("alpha beta,gamma beta\ndelta");
    ASSERT_EQ(reader->SkipToEnd(), 27);
    // The result is where the word starts, while the reader is left just behind its end, at 17 + 4
    // = 21.
    EXPECT_EQ(reader->BackUpToWord("beta"), 17);
    EXPECT_EQ(reader->GetPosition(), 21);
    // From just after a word the search finds that word again.
    EXPECT_EQ(reader->BackUpToWord("beta"), 17);
    // To reach an earlier occurrence the reader must first go to the start of the one just found.
    ASSERT_EQ(reader->GoToByte(17), 17);
    EXPECT_EQ(reader->BackUpToWord("beta"), 6);
    EXPECT_EQ(reader->BackUpToWord("gamma"), -1);
    // A failed search leaves the reader where the last success put it, behind the "beta" at 6.
    EXPECT_EQ(reader->GetPosition(), 10);
    EXPECT_EQ(reader->BackUpToWord("alpha"), 0);

    auto words = open("aa bb cc");
    ASSERT_EQ(words->SkipToEnd(), 8);
    EXPECT_EQ(words->BackUpWord(2), 1);
    // The reader stops on the separator before "bb", which the next read skips. The first word has
    // none before it, so backing up three words ends at 0.
    EXPECT_EQ(words->GetPosition(), 2);
    EXPECT_EQ(readText(*words), "bb");
    ASSERT_EQ(words->SkipToEnd(), 8);
    EXPECT_EQ(words->BackUpWord(3), 1);
    EXPECT_EQ(words->GetPosition(), 0);
    ASSERT_EQ(words->SkipToEnd(), 8);
    EXPECT_EQ(words->BackUpWord(4), -1);
    // Four words back is more than the file holds, and the position stays at the end.
    EXPECT_EQ(words->GetPosition(), 8);
}

// Backing up walks a long way through a large file without rereading it for
// every byte, and finds a word across block boundaries.
TEST_F(AsciiReader, BackingUpAcrossALargeFile) {
    std::string text = "target ";
    for (int i = 0; i < 20000; ++i)
        text += "filler ";
    auto reader = open(text);
    ASSERT_EQ(reader->SkipToEnd(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(reader->BackUpToWord("target"), 0);
    ASSERT_EQ(reader->SkipToEnd(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(reader->BackUpWord(20000), 1);
    // "target" takes bytes 0 to 5, so the separator before the first "filler" is at 6.
    EXPECT_EQ(reader->GetPosition(), 6);
    EXPECT_EQ(readText(*reader), "filler");
}

TEST_F(AsciiReader, SeparatorSets) {
    auto reader = open("1;2 3\n");
    // Removing a separator that is not in the set answers -1, but adding one that is already there
    // counts as success.
    EXPECT_EQ(reader->RemoveSeparator(';'), -1);
    EXPECT_EQ(reader->AddSeparator(';'), 1);
    EXPECT_EQ(reader->AddSeparator(';'), 1);
    EXPECT_EQ(readText(*reader), "1");
    EXPECT_EQ(readText(*reader), "2");
    EXPECT_EQ(reader->RemoveSeparator(' '), 1);
    EXPECT_EQ(reader->IsSeparator(' '), 0);
    EXPECT_EQ(reader->IsSeparator(','), 1);
    EXPECT_EQ(reader->IsSeparator(';'), 1);
    // Column separators form a set of their own, which holds the tab from the start.
    EXPECT_EQ(reader->RemoveColSeparator('\t'), 1);
    EXPECT_EQ(reader->RemoveColSeparator('\t'), -1);
    EXPECT_EQ(reader->AddColSeparator('|'), 1);
    EXPECT_EQ(reader->IsColSeparator('|'), 1);
    EXPECT_EQ(reader->IsEndLine('\n'), 1);
    // A carriage return does not end a line; the line feed does.
    EXPECT_EQ(reader->IsEndLine('\r'), 0);
}

TEST_F(AsciiReader, GoToByteAndTheEnd) {
    auto reader = open("12 34\n");
    EXPECT_EQ(reader->GoToByte(3), 3);
    EXPECT_EQ(readText(*reader), "34");
    std::string out;
    quietly([&] { return reader->GoToByte(-4); }, &out);
    EXPECT_EQ(out, "File: " + dir_.file(lastName_) + " error\n");
    // Moving to the end succeeds after the refused position, and the stream's error state is clear
    // again.
    EXPECT_EQ(reader->SkipToEnd(), 6);
    EXPECT_EQ(reader->GetPosition(), 6);
    EXPECT_EQ(reader->fail(), 0);
}

TEST_F(AsciiReader, NamesAndTagsMustFitTheirFields) {
    const std::string path = write("1\n");
    // The readers are built inside quietly because the fixture's open expects a silent, successful
    // constructor.
    auto make = [](const char* tag, const char* name) {
        return std::make_unique<AsciiFile_c>(tag, name);
    };
    std::string out;
    auto nine = quietly([&] { return make("ninechars", path.c_str()); }, &out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(nine->Is_Valid(), 1);
    EXPECT_STREQ(nine->GetTag(), "ninechars");

    auto ten = quietly([&] { return make("tencharsxx", path.c_str()); }, &out);
    EXPECT_EQ(out, "Tag 'tencharsxx' too long (MAX: 9)\n");
    EXPECT_EQ(ten->Is_Valid(), 0);
    // A refused tag leaves the file name empty as well, although the path was good.
    EXPECT_STREQ(ten->GetTag(), "");
    EXPECT_STREQ(ten->GetFileName(), "");

    // A name of 255 characters fits (the file need not exist); one more
    // does not, and nothing is opened.
    const std::string folder = dir_.path().string() + "/";
    // The folder must be shorter than 255 characters, since the subtraction is unsigned and would
    // wrap around.
    const std::string fits = folder + std::string(255 - folder.size(), 'n');
    const std::string tooLong = fits + "n";
    auto longest = quietly([&] { return make("t", fits.c_str()); }, &out);
    // The message about opening shows that the name passed the length check.
    EXPECT_EQ(out, "Error Opening File: " + fits + "\n");
    EXPECT_STREQ(longest->GetFileName(), fits.c_str());
    auto refused = quietly([&] { return make("t", tooLong.c_str()); }, &out);
    EXPECT_EQ(out, "File name of 256 characters too long (MAX: 255)\n");
    EXPECT_EQ(refused->Is_Valid(), 0);
    EXPECT_STREQ(refused->GetFileName(), "");
    EXPECT_EQ(quietly([&] { return refused->GoToLine(0); }), -1);

    auto nameless = quietly([&] { return make("t", nullptr); }, &out);
    EXPECT_EQ(out, "Parameter NULL\n");
    EXPECT_EQ(nameless->Is_Valid(), 0);
    // A missing tag is accepted and reads as an empty string, whereas a missing file name makes
    // the reader invalid.
    auto untagged = quietly([&] { return make(nullptr, path.c_str()); }, &out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(untagged->Is_Valid(), 1);
    EXPECT_STREQ(untagged->GetTag(), "");
}

TEST_F(AsciiReader, MissingAndClosedFiles) {
    const std::string missing = dir_.file("missing.txt");
    std::string out;
    auto reader =
        quietly([&] { return std::make_unique<AsciiFile_c>("m", missing.c_str()); }, &out);
    EXPECT_EQ(out, "Error Opening File: " + missing + "\n");
    EXPECT_EQ(reader->Is_Valid(), 0);
    // A failed open shows in the stream state as well as in Is_Valid, and later calls answer -1.
    EXPECT_NE(reader->fail(), 0);
    EXPECT_EQ(quietly([&] { return reader->GoToLine(1); }, &out), -1);
    EXPECT_NE(out.find("Unable to reach line 1"), std::string::npos);
    EXPECT_EQ(reader->ReadValue(4, nullptr), -1);
    EXPECT_EQ(reader->SkipToEnd(), -1);

    auto closed = open("1 2\n");
    EXPECT_EQ(closed->Close(), 0);
    EXPECT_EQ(closed->Is_Valid(), 0);
    // A closed reader does not open again, even though its file still exists.
    EXPECT_EQ(quietly([&] { return closed->Open(); }, &out), -1);
    EXPECT_EQ(out, "Error Opening File: " + dir_.file(lastName_) + "\n");
}

// Every operation on an empty file, and on a file cut off inside a value
// and without a last line feed, answers without crashing.
TEST_F(AsciiReader, EmptyAndCutShortFiles) {
    char buffer[AsciiFile_c::MaxValueLength + 1];
    int32_t values[2];
    const int32_t indexes[] = {0, 1};
    struct Operation {
        const char* name;
        // std::function gives the lambdas one common type, whether or not they capture the local
        // buffers.
        std::function<int32_t(AsciiFile_c&)> run;
        int32_t expected;
    };
    const Operation operations[] = {
        {"GoToLine 0", [](AsciiFile_c& f) { return f.GoToLine(0); }, 0},
        {"GoToLine 1", [](AsciiFile_c& f) { return f.GoToLine(1); }, -1},
        {"SkipLines", [](AsciiFile_c& f) { return f.SkipLines(1); }, -1},
        {"GoToColumn", [](AsciiFile_c& f) { return f.GoToColumn(1, 0); }, -1},
        {"GoToValue", [](AsciiFile_c& f) { return f.GoToValue(1, 0); }, -1},
        {"ReadValue", [&](AsciiFile_c& f) { return f.ReadValue(2, buffer); }, -1},
        {"GetVal", [&](AsciiFile_c& f) { return f.GetVal(0, 0, 4, values); }, -1},
        {"GetHyperSlab", [&](AsciiFile_c& f) { return f.GetHyperSlab(0, 1, 0, 0, 4, values); }, -1},
        {"CountLinesinFile", [](AsciiFile_c& f) { return f.CountLinesinFile(); }, 0},
        {"CountColumnsinLine", [](AsciiFile_c& f) { return f.CountColumnsinLine(4); }, 0},
        {"CountLinesInColumn", [](AsciiFile_c& f) { return f.CountLinesInColumn(0, 0, 3); }, 1},
        {"Read", [&](AsciiFile_c& f) { return f.Read(1, 1, buffer); }, -1},
        {"ReadEverySoOftenBinary",
         [&](AsciiFile_c& f) { return f.ReadEverySoOftenBinary(1, 1, 2, buffer); }, -1},
        {"ReadEverySoOftenAscii",
         [&](AsciiFile_c& f) { return f.ReadEverySoOftenAscii(1, 1, 4, values); }, -1},
        {"ReadThisBunchAscii",
         [&](AsciiFile_c& f) { return f.ReadThisBunchAscii(2, indexes, 4, values); }, -1},
        {"ReadNoSpaceBunchAscii",
         [&](AsciiFile_c& f) { return f.ReadNoSpaceBunchAscii(2, indexes, indexes, 4, values); },
         -1},
        {"GrabToEndOfLine", [&](AsciiFile_c& f) { return f.GrabToEndOfLine(10, buffer); }, -1},
        {"ScanToString", [](AsciiFile_c& f) { return f.ScanToString("x", 1); }, -1},
        {"ScanToChar", [](AsciiFile_c& f) { return f.ScanToChar('x', 0); }, -1},
        {"BackUpToWord", [](AsciiFile_c& f) { return f.BackUpToWord("x"); }, -1},
        {"BackUpWord", [](AsciiFile_c& f) { return f.BackUpWord(1); }, -1},
        {"SkipToEnd", [](AsciiFile_c& f) { return f.SkipToEnd(); }, 0},
        {"GetPosition", [](AsciiFile_c& f) { return f.GetPosition(); }, 0},
    };
    auto empty = open("");
    for (const auto& operation : operations) {
        // One reader runs through the whole table, so it is rewound first to keep an earlier
        // failure from deciding the next result.
        empty->GoToByte(0);
        EXPECT_EQ(quietly([&] { return operation.run(*empty); }), operation.expected)
            << operation.name;
    }

    auto cut = open("10 20\n3\t4");
    int32_t value = 0;
    EXPECT_EQ(cut->GetVal(1, 1, 4, &value), 1);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(cut->ReadValue(4, &value), -1);
    // Line feeds are counted, so the unfinished last line is not included.
    EXPECT_EQ(cut->CountLinesinFile(), 1);
    ASSERT_EQ(cut->GoToLine(1), 6);
    EXPECT_EQ(cut->CountColumnsinLine(5), 2);
    char line[8];
    // Text that ends with the file counts as a line; -1 is kept for when nothing is left to read.
    EXPECT_EQ(cut->GrabToEndOfLine(8, line), 1);
    EXPECT_STREQ(line, "3\t4");
    std::string err;
    EXPECT_EQ(quietly([&] { return cut->GoToColumn(2, 0); }, nullptr, &err), -1);
    EXPECT_EQ(err, "File  " + dir_.file(lastName_) + "  Line : 1  Unable to reach column: 2");
    EXPECT_EQ(cut->GoToValue(0, 1), 6);
    EXPECT_EQ(cut->GoToByte(0), 0);
    EXPECT_EQ(cut->ScanToString("20", 1), 6);
    EXPECT_EQ(cut->ReadEverySoOftenAscii(1, 5, 4, &value), 1);
    EXPECT_EQ(value, 3);
}

// Lines far longer than any limit are read through, not held.
TEST_F(AsciiReader, VeryLongLines) {
    const int32_t huge = 1 << 20;
    auto reader = open(std::string(huge, 'h') + " 5\n" + std::string(huge, 'h') + "\t6\nlast\n");
    EXPECT_EQ(reader->GoToLine(2), 2 * huge + 6);
    EXPECT_EQ(readText(*reader), "last");
    EXPECT_EQ(reader->GoToLine(1), huge + 3);
    EXPECT_EQ(reader->CountColumnsinLine(10), 2);
    EXPECT_EQ(reader->GoToColumn(1, 0), 2 * huge + 4);
    EXPECT_EQ(readText(*reader), "6");

    std::string out;
    int32_t value = 0;
    ASSERT_EQ(reader->GoToLine(0), 0);
    EXPECT_EQ(quietly([&] { return reader->ReadValue(4, &value); }, &out), -1);
    EXPECT_NE(out.find("Word to long"), std::string::npos);
    // The failed read moved the reader, but values are counted from the start of the line, so the
    // cut again falls at 256.
    EXPECT_EQ(quietly([&] { return reader->GoToValue(1, 1); }, &out), 256);
    EXPECT_NE(out.find("Value Too Long"), std::string::npos);
    char buffer[64];
    ASSERT_EQ(reader->GoToByte(0), 0);
    EXPECT_EQ(quietly([&] { return reader->GrabToEndOfLine(64, buffer); }, &out), -1);
    EXPECT_NE(out.find("Line to long"), std::string::npos);
    // A buffer of 64 holds 63 characters and the terminator.
    EXPECT_EQ(std::strlen(buffer), 63u);
}

TEST_F(AsciiReader, CopiesReadOnTheirOwn) {
    auto reader = open("one two three\nfour\n");
    ASSERT_EQ(reader->AddSeparator(';'), 1);
    EXPECT_EQ(readText(*reader), "one");

    AsciiFile_c copy(*reader);
    EXPECT_EQ(copy.Is_Valid(), 1);
    EXPECT_EQ(copy.GetPosition(), reader->GetPosition());
    // The copy goes on from the position it was made at and moves by itself: the original still
    // reads "two" after the copy has read on.
    EXPECT_EQ(readText(copy), "two");
    EXPECT_EQ(readText(copy), "three");
    EXPECT_EQ(readText(*reader), "two");
    EXPECT_EQ(copy.RemoveSeparator(';'), 1);
    // The separator sets are separate as well; removing one from the copy leaves the original's
    // set as it was.
    EXPECT_EQ(reader->IsSeparator(';'), 1);

    auto other = open("x\n");
    *other = copy;
    EXPECT_EQ(other->GetPosition(), copy.GetPosition());
    EXPECT_EQ(readText(*other), "four");
    EXPECT_EQ(readText(copy), "four");
    EXPECT_EQ(other->GoToLine(1), 14);
    // Destroying the first reader must not disturb the others, which have to keep reading from
    // their own streams.
    reader.reset();
    EXPECT_EQ(readText(*other), "four");
}

TEST(PositionSave, KeepsTheFirstPositionOfEachLine) {
    PositionSave_c cache;
    EXPECT_EQ(cache.GetLine(3), -1);
    cache.Add(3, 30);
    cache.Add(3, 99);
    cache.Add(7, 70);
    cache.Add(1, 10);
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.GetLine(3), 30);
    EXPECT_EQ(cache.GetLine(7), 70);
    int32_t line = -1;
    EXPECT_EQ(cache.GetNearestLine(6, &line), 30);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(cache.GetNearestLine(0, &line), -1);
}

} // namespace
