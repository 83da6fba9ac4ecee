/*
 * Checks how the names of a data file and its scheme files are formed, cleaned and taken apart
 * again, along with the text helpers for fixed-size fields. Most tests run a table of inputs and
 * expected names, with the long or 8.3 form and the file version given in each row. Scheme file
 * names can be built in two steps: a scheme name is formed first, then passed back as the base for
 * its numbered and max/min files. The one state shared between tests is the global name format
 * flag, which the test that changes it must put back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tolix/file_names.h"

namespace {

// One header name to form. In the long form the version picks the extension added to a bare name:
// 6 and 2307 give .TLX, 5 and 1 give .Tolix. The 8.3 form uses .TLX even for version 1.
struct HeaderNameCase {
    int longNames;
    const char* path;
    int version;
    const char* expected;
};

TEST(FileNames, HeaderFileNamesInLongAnd83Form) {
    // The 8.3 rows cut the name to eight characters and fill a short extension to three with
    // underscores, so "run1.c" becomes "run1.c__" and "run1." becomes "run1.___". An extension
    // such as .dat is kept, while .Tolix and .tol turn into .TLX.
    const HeaderNameCase cases[] = {
        {1, "C:\\data\\run1", 2307, "C:\\data\\run1.TLX"},
        {1, "C:\\data\\run1", 6, "C:\\data\\run1.TLX"},
        {1, "C:\\data\\run1", 5, "C:\\data\\run1.Tolix"},
        {1, "C:\\data\\run1", 1, "C:\\data\\run1.Tolix"},
        {1, "C:\\data\\run1.dat", 2307, "C:\\data\\run1.dat"},
        // Only the file's own name is cleaned: a folder is used as given.
        {1, "C:\\my data\\run1", 2307, "C:\\my data\\run1.TLX"},
        {1, "C:\\my data\\run 1", 2307, "C:\\my data\\run_1.TLX"},
        {1, "out dir/run", 2307, "out dir/run.TLX"},
        {1, "-out/-run", 2307, "-out/-run.TLX"},
        {1, "run1", 2307, "run1.TLX"},
        {0, "C:\\data\\longername.Tolix", 2307, "C:\\data\\longerna.TLX"},
        {0, "run1.c", 2307, "run1.c__"},
        {0, "run1.dat", 2307, "run1.dat"},
        {0, "run1", 2307, "run1.TLX"},
        {0, "run1.tol", 1, "run1.TLX"},
        {0, "run1.TO", 2307, "run1.TO_"},
        {0, "run1.", 2307, "run1.___"},
        {0, "C:\\my data\\longername", 2307, "C:\\my data\\longerna.TLX"},
        {0, "a.b.c", 2307, "a.b.c"},
        // A folder name with a dot does not give the file an extension.
        {1, "C:\\v1.2\\run1", 2307, "C:\\v1.2\\run1.TLX"},
        // '/' separates folders as '\' does.
        {1, "/data/v1.2/run1", 2307, "/data/v1.2/run1.TLX"},
        {0, "/data/my data/longername.Tolix", 2307, "/data/my data/longerna.TLX"},
        {0, "/data/my data/run.c", 2307, "/data/my data/run.c__"},
        {1, "-run", 2307, "_run.TLX"},
    };
    for (const auto& c : cases) {
        char out[TX_HEADER_NAME_SIZE];
        EXPECT_EQ(FormatTolixFileName(out, c.longNames, c.path, c.version), 1) << c.path;
        EXPECT_STREQ(out, c.expected) << c.path << (c.longNames ? " long" : " 8.3");
    }
}

TEST(FileNames, HeaderFileNameRefusesMissingOrOverlongPaths) {
    char out[TX_HEADER_NAME_SIZE] = "untouched";
    EXPECT_EQ(FormatTolixFileName(nullptr, 1, "run1", 2307), -1);
    EXPECT_EQ(FormatTolixFileName(out, 1, nullptr, 2307), -1);
    EXPECT_EQ(FormatTolixFileName(out, 1, "", 2307), -1);

    // The longest name that fits, and one character more.
    const std::string folder(TX_HEADER_NAME_SIZE - 1 - 9, 'd');
    // The 9 taken off above is five characters for "\run1" and four for ".TLX", so the full name
    // has TX_HEADER_NAME_SIZE - 1 characters and leaves one byte for the terminator.
    const std::string fits = folder + "\\run1";
    EXPECT_EQ(FormatTolixFileName(out, 1, fits.c_str(), 2307), 1);
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(TX_HEADER_NAME_SIZE - 1));
    const std::string tooLong = folder + "d\\run1";
    EXPECT_EQ(FormatTolixFileName(out, 1, tooLong.c_str(), 2307), -1);
    // A refused path clears the buffer, which still held the full-length name from the call
    // before. A caller therefore can't mistake an old name for a new one.
    EXPECT_STREQ(out, "");
    const std::string huge(100000, 'x');
    EXPECT_EQ(FormatTolixFileName(out, 1, huge.c_str(), 2307), -1);
    // The 8.3 form keeps eight characters of the name.
    EXPECT_EQ(FormatTolixFileName(out, 0, huge.c_str(), 2307), 1);
    EXPECT_STREQ(out, "xxxxxxxx.TLX");
}

// One scheme file name to form. Scheme and file numbers count from zero and are written one higher
// from version 4 on, but unchanged in version 3. A file number of -2 asks for the max/min file,
// and -10 leaves a number out.
struct SchemeNameCase {
    int longNames;
    const char* base;
    int schemeNumber;
    int fileNumber;
    // Used in the version 3 rows to add a word before the scheme number. The match is
    // case-sensitive: "Discrete" gives "Disc" but "discrete" falls back to "Grid". A null kind, or
    // a base that already has an extension, adds no word, as in "pts.dat.0".
    const char* kind;
    int version;
    const char* expected;
};

TEST(FileNames, SchemeDataAndMaxMinFileNames) {
    // In the 8.3 form a scheme number takes at least two digits after at most six characters of
    // the base: "longername" with scheme 0 gives "longer01". Scheme 99 is written as 100, so
    // "longer100" runs to nine characters. With no scheme number, eight characters of the base are
    // kept.
    const SchemeNameCase cases[] = {
        // A scheme of run1.TLX and its files, version 6 and above.
        {1, "run1", 0, -10, nullptr, 2307, "run1.1"},
        {1, "run1.1", -10, 0, nullptr, 2307, "run1.1.1"},
        {1, "run1.1", -10, 2, nullptr, 2307, "run1.1.3"},
        {1, "run1.1", -10, -2, nullptr, 2307, "run1.1.MXM"},
        {0, "run1", 0, -10, nullptr, 2307, "run101"},
        {0, "run101", -10, 0, nullptr, 2307, "run101.001"},
        {0, "run101", -10, 2, nullptr, 2307, "run101.003"},
        {0, "run101", -10, -2, nullptr, 2307, "run101.MXM"},
        {1, "run1.1", -10, -2, nullptr, 5, "run1.1.MaxMin"},
        {1, "run1", 0, 0, nullptr, 4, "run1.1.1"},
        {0, "longername", 0, 0, nullptr, 2307, "longer01.001"},
        {0, "longername", 99, -10, nullptr, 2307, "longer100"},
        {0, "longername", -10, -10, nullptr, 2307, "longerna"},
        {0, "ab", 0, -10, nullptr, 2307, "ab01"},
        {0, "run1", 0, 0, nullptr, 3, "run100.000"},
        // Old data files without recorded file names.
        {1, "Ozone", 0, -10, "Gridded", 3, "Ozone.Grid.0"},
        {1, "Ozone.Grid.0", -10, 0, nullptr, 3, "Ozone.Grid.0.0"},
        {1, "Ozone.Grid.0", -10, 1, nullptr, 3, "Ozone.Grid.0.1"},
        {1, "Ozone.Grid.0", -10, -2, nullptr, 3, "Ozone.Grid.0.MaxMin"},
        {1, "Pts", 2, -10, "Discrete", 3, "Pts.Disc.2"},
        {1, "Pts", 2, -10, "Particle", 3, "Pts.Part.2"},
        {1, "Pts", 2, -10, "discrete", 3, "Pts.Grid.2"},
        {1, "pts.dat", 0, -10, "Discrete", 3, "pts.dat.0"},
        {1, "Ozone", 0, -10, nullptr, 3, "Ozone.0"},
        // The folder part is used as given; the file's own name is cleaned.
        {1, "C:\\my data\\run1", 0, -10, nullptr, 2307, "C:\\my data\\run1.1"},
        {1, "out dir/my run", 0, 2, nullptr, 2307, "out dir/my_run.1.3"},
        {1, "", -10, -10, nullptr, 2307, ""},
        // Negative numbers other than -2 leave the number out.
        {1, "run1", -1, -1, nullptr, 2307, "run1"},
    };
    for (const auto& c : cases) {
        // The filler text makes the row that expects an empty name meaningful: it passes only if
        // the function really writes the terminator.
        char out[TX_FILE_NAME_SIZE] = "untouched";
        EXPECT_EQ(FormatSchemeFileName(out, c.longNames, c.base, c.schemeNumber, c.fileNumber,
                                       c.kind, c.version),
                  1)
            << c.base;
        EXPECT_STREQ(out, c.expected)
            << c.base << " " << c.schemeNumber << " " << c.fileNumber << " v" << c.version;
    }
}

TEST(FileNames, SchemeFileNameRefusesMissingOrOverlongInput) {
    char out[TX_FILE_NAME_SIZE] = "untouched";
    EXPECT_EQ(FormatSchemeFileName(nullptr, 1, "run1", 0, -10, nullptr, 2307), -1);
    EXPECT_EQ(FormatSchemeFileName(out, 1, nullptr, 0, -10, nullptr, 2307), -1);
    // An empty base is refused once a scheme number is to be added, whereas the table above
    // accepts it when both numbers are left out.
    EXPECT_EQ(FormatSchemeFileName(out, 1, "", 0, -10, "Gridded", 3), -1);

    // Room is left for a dot and two digits. File 9 is written as ".10" and just fits, while file
    // 99 becomes ".100", one character too many.
    const std::string base(TX_FILE_NAME_SIZE - 1 - 3, 'b');
    EXPECT_EQ(FormatSchemeFileName(out, 1, base.c_str(), -10, 9, nullptr, 2307), 1);
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(TX_FILE_NAME_SIZE - 1));
    EXPECT_EQ(FormatSchemeFileName(out, 1, base.c_str(), -10, 99, nullptr, 2307), -1);
    EXPECT_STREQ(out, "");
    // The 8.3 form keeps eight characters of any base.
    const std::string huge(100000, 'x');
    // Six characters of the base are followed by 4 + 1 as "05" and 7 + 1 as "008". The same base
    // is refused in the long form below, where it isn't shortened.
    EXPECT_EQ(FormatSchemeFileName(out, 0, huge.c_str(), 4, 7, nullptr, 2307), 1);
    EXPECT_STREQ(out, "xxxxxx05.008");
    EXPECT_EQ(FormatSchemeFileName(out, 1, huge.c_str(), 4, 7, nullptr, 2307), -1);
    // The largest numbers still fit.
    EXPECT_EQ(FormatSchemeFileName(out, 1, "r", 2147483647, 2147483647, nullptr, 2307), 1);
    // Adding one to the largest int gives 2147483648, which an int can't hold, so the sum has to
    // be formed in a wider type.
    EXPECT_STREQ(out, "r.2147483648.2147483648");
}

// A name and the parts expected from it. The base is what stands before the last dot and still
// includes the scheme number, so "run1.12.1" gives base "run1.12", scheme 12 - 1 = 11 and file 1 -
// 1 = 0.
struct UnformatCase {
    const char* name;
    int version;
    const char* base;
    int schemeNumber, fileNumber, longNames;
};

TEST(FileNames, TakesSchemeFileNamesApart) {
    // A missing number reads as 0, as for plain "run1", but a part that is neither a number nor a
    // max/min ending reads as -1, as in "run1.x.y". Version 3 numbers are taken as written, so
    // ".003" is file 3 there and file 2 in version 2307.
    const UnformatCase cases[] = {
        {"run1.1.3", 2307, "run1.1", 0, 2, 1},
        {"run1.1.1", 2307, "run1.1", 0, 0, 1},
        {"run1.12.1", 2307, "run1.12", 11, 0, 1},
        {"run1.1.MaxMin", 5, "run1.1", 0, -2, 1},
        {"run1.1.MXM", 2307, "run1.1", 0, -2, 1},
        {"run1.1", 2307, "run1", 0, 0, 1},
        {"run1", 2307, "run1", 0, 0, 1},
        {"Ozone.Grid.0.1", 3, "Ozone.Grid.0", 0, 1, 1},
        {"Ozone.Grid.3.0", 3, "Ozone.Grid.3", 3, 0, 1},
        {"run1.x.y", 2307, "run1.x", -1, -1, 1},
        {".1", 2307, "", 0, 0, 1},
        // 8.3 names: an eight-character stem ending in the scheme number.
        {"longer01.003", 2307, "longer01", 0, 2, 0},
        {"longer12.001", 4, "longer12", 11, 0, 0},
        {"longer01.MXM", 2307, "longer01", 0, -2, 0},
        // Shorter stems and old versions follow the long form.
        {"run101.003", 2307, "run101", 0, 2, 1},
        {"longer01.003", 3, "longer01", 0, 3, 1},
    };
    for (const auto& c : cases) {
        char base[TX_FILE_NAME_SIZE] = "untouched";
        // No row expects -99, so an output that the function fails to set shows up as a mismatch.
        int scheme = -99, file = -99, longNames = -99;
        EXPECT_EQ(UnformatSchemeFileName(c.name, c.version, base, &scheme, &file, &longNames), 1)
            << c.name;
        EXPECT_STREQ(base, c.base) << c.name;
        EXPECT_EQ(scheme, c.schemeNumber) << c.name;
        EXPECT_EQ(file, c.fileNumber) << c.name;
        EXPECT_EQ(longNames, c.longNames) << c.name;
    }
}

TEST(FileNames, FormedNamesComeBackApart) {
    for (int longNames : {1, 0}) {
        for (int fileNumber : {0, 4, -2}) {
            char schemeName[TX_FILE_NAME_SIZE], fileName[TX_FILE_NAME_SIZE];
            // "harbour" is long enough for the 8.3 pass: it becomes "harbou07", whose eight
            // characters let the form be recognized later. A shorter base such as "run1" would
            // give "run101" and come back as a long name.
            ASSERT_EQ(FormatSchemeFileName(schemeName, longNames, "harbour", 6, -10, nullptr, 2307),
                      1);
            // The scheme name is now the base, and -10 keeps its number from being added twice.
            // File 4 gives "harbour.7.5" in the long form and "harbou07.005" in the 8.3 form.
            ASSERT_EQ(FormatSchemeFileName(fileName, longNames, schemeName, -10, fileNumber,
                                           nullptr, 2307),
                      1);
            char base[TX_FILE_NAME_SIZE];
            int scheme, file, isLong;
            ASSERT_EQ(UnformatSchemeFileName(fileName, 2307, base, &scheme, &file, &isLong), 1);
            EXPECT_EQ(file, fileNumber) << fileName;
            EXPECT_EQ(isLong, longNames) << fileName;
            EXPECT_STREQ(base, schemeName) << fileName;
            EXPECT_EQ(scheme, 6) << fileName;
        }
    }
}

TEST(FileNames, UnformatWritesOnlyTheOutputsGiven) {
    // Each output pointer may be null on its own, so a caller can ask for just the parts it needs.
    EXPECT_EQ(UnformatSchemeFileName("run1.1.3", 2307, nullptr, nullptr, nullptr, nullptr), 1);
    int file = -99;
    EXPECT_EQ(UnformatSchemeFileName("run1.1.3", 2307, nullptr, nullptr, &file, nullptr), 1);
    EXPECT_EQ(file, 2);

    // Eight bytes are enough because base goes only to calls that are refused, and those write
    // just an empty string. A call that succeeds may need up to TX_FILE_NAME_SIZE.
    char base[8] = "x";
    int scheme = -99, isLong = -99;
    EXPECT_EQ(UnformatSchemeFileName(nullptr, 2307, base, &scheme, &file, &isLong), -1);
    EXPECT_STREQ(base, "");
    // After a refusal the numbers are 0, which is also what the first scheme and file give, so
    // callers must look at the return value.
    EXPECT_EQ(scheme, 0);
    EXPECT_EQ(file, 0);
    // This many characters leave no room for the terminator, making it the shortest name that is
    // too long.
    const std::string tooLong(TX_FILE_NAME_SIZE, 'n');
    EXPECT_EQ(UnformatSchemeFileName(tooLong.c_str(), 2307, base, &scheme, &file, &isLong), -1);
    EXPECT_STREQ(base, "");
    // Numbers beyond int are held at its limit.
    EXPECT_EQ(
        UnformatSchemeFileName("r.99999999999.99999999999", 2307, nullptr, &scheme, &file, nullptr),
        1);
    // The number is first held at 2147483647, then lowered by one as for other version 2307 names.
    // The largest numbers therefore don't survive a round trip: 2147483647 is written as
    // 2147483648 and read back as 2147483646.
    EXPECT_EQ(scheme, 2147483646);
    EXPECT_EQ(file, 2147483646);
}

TEST(FileNames, RegularizeCleansNamesInPlace) {
    struct Case {
        const char* given;
        const char* expected;
    };
    // Replacement goes byte by byte and keeps the length, so the two UTF-8 bytes of an accented
    // letter become two underscores. A dash is allowed except at the start, and byte 0x7f becomes
    // a dash inside a name but an underscore in front. The literal with 0x7f is split because the
    // "b" after it would be read as another hex digit.
    const Case cases[] = {
        {"-a b", "_a_b"},
        {"ok.name", "ok.name"},
        {"a\tb\nc", "a_b_c"},
        {"a\x7f"
         "b",
         "a-b"},
        {"\x7fx", "_x"},
        {"caf\xc3\xa9", "caf__"},
        {"a-b", "a-b"},
        {" ", "_"},
    };
    for (const auto& c : cases) {
        std::string name = c.given;
        EXPECT_EQ(RegularizeName(name.data()), 1);
        EXPECT_EQ(name, c.expected);
        // The first call changed the text in place, so the second function needs a fresh copy.
        name = c.given;
        EXPECT_EQ(RegularizeFileName(name.data()), 1);
        EXPECT_EQ(name, c.expected);
    }
    char empty[4] = "";
    EXPECT_EQ(RegularizeName(empty), -1);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(RegularizeName(nullptr), -1);
    EXPECT_EQ(RegularizeFileName(nullptr), -1);
}

TEST(FileNames, FixedFieldsOfOutsideCallers) {
    char field[8];

    std::memset(field, '#', sizeof field);
    fstr(field, "abcdef", 0, 4);
    // The length is given explicitly because the field's last byte is a zero, which must take part
    // in the comparison. The size passed to fstr includes that byte, leaving three characters of
    // "abcdef".
    EXPECT_EQ(std::string(field, 4), std::string("abc\0", 4));
    EXPECT_EQ(field[4], '#'); // nothing beyond the field

    std::memset(field, '#', sizeof field);
    fstr(field, "ab", ' ', 6);
    // Two letters, three fill characters and the terminator make up the six bytes.
    EXPECT_EQ(std::string(field, 6), std::string("ab   \0", 6));
    EXPECT_EQ(field[6], '#');

    std::memset(field, '#', sizeof field);
    fstr(field, "ab", 0, 1);
    EXPECT_EQ(field[0], '\0');
    EXPECT_EQ(field[1], '#');
    // Sizes of zero or less and null pointers must simply return; a null source leaves the field
    // as it was.
    fstr(field, "ab", 0, 0);
    fstr(field, "ab", 0, -5);
    fstr(nullptr, "ab", 0, 4);
    std::memset(field, '#', sizeof field);
    fstr(field, nullptr, 0, 4);
    EXPECT_EQ(field[0], '#');

    char padded[8] = "ab";
    padded[6] = '!';
    fcstr(padded, 6);
    // fcstr replaces the terminator and the rest of the field with blanks and adds no terminator,
    // so the result is compared by length. The mark at index 6 shows that it stops at the given
    // size.
    EXPECT_EQ(std::string(padded, 7), "ab    !");
    char full[8] = "abcdef";
    // The first four bytes hold no terminator, so there is nothing to pad and the text stays
    // whole.
    fcstr(full, 4);
    EXPECT_STREQ(full, "abcdef");
    fcstr(nullptr, 4);

    char out[16] = "xxxxxxxxxxxxxxx";
    // cstr drops trailing blanks only: leading blanks stay, and a tab counts as text, so it also
    // protects what stands before it.
    cstr(out, "  ab  ");
    EXPECT_STREQ(out, "  ab");
    cstr(out, "   ");
    EXPECT_STREQ(out, "");
    cstr(out, "");
    EXPECT_STREQ(out, "");
    cstr(out, "a\tb\t ");
    EXPECT_STREQ(out, "a\tb\t");
    char inPlace[16] = "name    ";
    // Source and destination may be the same buffer.
    cstr(inPlace, inPlace);
    EXPECT_STREQ(inPlace, "name");
    cstr(nullptr, "a");
    cstr(out, nullptr);
}

TEST(FileNames, FileNameFormatSwitch) {
    // The flag is global, so it is put back at the end for the tests that follow. The checks in
    // between use EXPECT, which carries on after a failure, so the restoring line is still
    // reached.
    const int saved = TXFileFormatFlags;
    TXFileFormatFlags = 1;
    EXPECT_EQ(SetFileNameFormat(0), 0);
    EXPECT_EQ(TXFileFormatFlags, 0);
    EXPECT_EQ(SetFileNameFormat(1), 1);
    EXPECT_EQ(TXFileFormatFlags, 1);
    // Only the lowest bit counts: 2 selects the 8.3 form like 0, and 3 selects long names like 1.
    // The return value is the setting now in force.
    EXPECT_EQ(SetFileNameFormat(2), 0);
    EXPECT_EQ(TXFileFormatFlags, 0);
    EXPECT_EQ(SetFileNameFormat(3), 1);
    EXPECT_EQ(TXFileFormatFlags, 1);
    TXFileFormatFlags = saved;
}

// Holds only while every test run earlier in the same process leaves the flag as it found it.
TEST(FileNames, LongNamesAreTheStartingForm) {
    EXPECT_EQ(TXFileFormatFlags, 1);
}

} // namespace
