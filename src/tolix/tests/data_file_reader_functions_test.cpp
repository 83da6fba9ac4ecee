// The flat reader functions: the file table and its identifiers, navigation
// and reads through an identifier, bad and released identifiers, texts that
// do not fit their fields, and the end of the file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tolix/tolixc.h"

namespace {

// Runs f with the standard output and error captured and returns its result;
// what was printed goes to *printed.
template <class F> auto quietlyPrinted(F f, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto result = f();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed != nullptr)
        *printed = out + err;
    return result;
}

// The error text as it stands; reading it does not change it.
std::string errorText() {
    const char* text = mGetError();
    return text != nullptr ? text : "<null>";
}

std::string invalidText(int id) {
    return "File ID " + std::to_string(id) + " is invalid.";
}

class FileReaderFunctions : public testing::Test {
protected:
    // The file table is process-wide: every identifier a test left open is
    // released, so that each test starts from an empty table.
    ~FileReaderFunctions() override {
        for (int id = 0; id < 1100; ++id)
            fCleanupFile(id);
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A reader of a file holding text; it must open without a message.
    int open(const std::string& text, const char* tag = "data") {
        const std::string path = write("data" + std::to_string(++files_) + ".txt", text);
        std::string printed;
        const int id = quietlyPrinted([&] { return fOpenAsciiFile(tag, path.c_str()); }, &printed);
        EXPECT_GE(id, 0);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(fIs_Valid(id), 1);
        return id;
    }

    // The next value as text, or "<none>" when it cannot be read.
    static std::string nextValue(int id) {
        char value[TX_FILE_VALUE_MAX + 1] = "unread";
        return fReadValue(id, 2, value) == 1 ? value : "<none>";
    }

    quor_test::ScratchDir dir_;
    int files_ = 0;
};

// Bytes 0-16 "alpha beta,gamma\n", 17-25 "10 20 30\n", 26-35 "last line\n".
const char* const table = "alpha beta,gamma\n10 20 30\nlast line\n";

TEST_F(FileReaderFunctions, OpenNameAndRelease) {
    const int id = open(table, "station");
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(fGetTag(id), "station");
    EXPECT_EQ(fGetFileName(id), dir_.file("data1.txt"));
    EXPECT_EQ(IsFileIDValid(id), 1);
    EXPECT_EQ(fOpenFile(id), 0);
    EXPECT_EQ(nextValue(id), "alpha");
    EXPECT_EQ(fCleanupFile(id), 1);
    EXPECT_EQ(fIs_Valid(id), -1);
    EXPECT_EQ(errorText(), invalidText(id));
    EXPECT_EQ(InitializeFiles(), 1);
}

// Each step runs on a fresh reader of the table; the result, the next value
// read and what the reader printed are checked, and the reader's failures
// must leave the error text alone.
TEST_F(FileReaderFunctions, NavigateScanAndBackUp) {
    const struct {
        const char* what;
        std::function<int32_t(int)> step;
        int32_t result;
        const char* next;    // the value read afterwards
        const char* printed; // part of what the reader printed, "" for nothing
    } cases[] = {
        {"start", fGetPosition, 0, "alpha", ""},
        {"line 1", [](int id) { return fGoToLine(id, 1); }, 17, "10", ""},
        {"line 2", [](int id) { return fGoToLine(id, 2); }, 26, "last", ""},
        {"line past the end", [](int id) { return fGoToLine(id, 5); }, -1, "<none>",
         "Unable to reach line 5 -- End of File"},
        {"negative line", [](int id) { return fGoToLine(id, -1); }, -1, "alpha",
         "Unable to reach line -1"},
        {"value on the line", [](int id) { return fGoToVal(id, 2, 1); }, 11, "gamma", ""},
        {"value beyond the line end", [](int id) { return fGoToVal(id, 4, 1); }, -1, "10", ""},
        {"value across lines", [](int id) { return fGoToVal(id, 4, 0); }, 20, "20", ""},
        {"value past the end", [](int id) { return fGoToVal(id, 100, 0); }, -1, "<none>",
         "Unable to reach value # 100"},
        {"byte", [](int id) { return fGoToByte(id, 6); }, 6, "beta", ""},
        {"negative byte", [](int id) { return fGoToByte(id, -5); }, 0, "alpha", " error"},
        {"scan to a word", [](int id) { return fScanToString(id, "gamma"); }, 17, "10", ""},
        {"scan to an absent word", [](int id) { return fScanToString(id, "absent"); }, -1, "<none>",
         ""},
        {"scan to a byte", [](int id) { return fScanToChar(id, ',', 0); }, 11, "gamma", ""},
        {"byte absent from the line", [](int id) { return fScanToChar(id, '#', 1); }, -1, "10",
         "ScanChar: # not found on line."},
        {"byte absent from the file", [](int id) { return fScanToChar(id, '#', 0); }, -1, "<none>",
         "ScanChar: # not found."},
        {"end", fSkipToEnd, 36, "<none>", ""},
        {"back up to a word",
         [](int id) {
             fSkipToEnd(id);
             return fBackUpToWord(id, "beta");
         },
         6, "gamma", ""},
        {"back up to an absent word",
         [](int id) {
             fSkipToEnd(id);
             return fBackUpToWord(id, "absent");
         },
         -1, "<none>", ""},
        {"back up two words",
         [](int id) {
             fSkipToEnd(id);
             return fBackupWord(id, 2);
         },
         1, "last", ""},
        {"back up at the start", [](int id) { return fBackupWord(id, 1); }, -1, "alpha", ""},
        {"own separator", [](int id) { return fAddSeperator(id, 'h'); }, 1, "alp", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = open(table);
        IsFileIDValid(-7);
        std::string printed;
        EXPECT_EQ(quietlyPrinted([&] { return c.step(id); }, &printed), c.result);
        if (c.printed[0] == '\0') {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
        EXPECT_EQ(quietlyPrinted([&] { return nextValue(id); }), c.next);
        EXPECT_EQ(errorText(), invalidText(-7));
        fCleanupFile(id);
    }
}

TEST_F(FileReaderFunctions, ReadValuesOfEveryType) {
    const int id = open("7 -12 100000 2.5 1e300 word\n");
    int8_t byteValue = 0;
    int16_t shortValue = 0;
    int32_t longValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    char text[TX_FILE_VALUE_MAX + 1] = "";
    EXPECT_EQ(fReadValue(id, 1, &byteValue), 1);
    EXPECT_EQ(fReadValue(id, 3, &shortValue), 1);
    EXPECT_EQ(fReadValue(id, 4, &longValue), 1);
    EXPECT_EQ(fReadValue(id, 5, &floatValue), 1);
    EXPECT_EQ(fReadValue(id, 6, &doubleValue), 1);
    EXPECT_EQ(fReadValue(id, 2, text), 1);
    EXPECT_EQ(byteValue, 7);
    EXPECT_EQ(shortValue, -12);
    EXPECT_EQ(longValue, 100000);
    EXPECT_EQ(floatValue, 2.5f);
    EXPECT_EQ(doubleValue, 1e300);
    EXPECT_STREQ(text, "word");
    // The end of the file.
    EXPECT_EQ(fReadValue(id, 4, &longValue), -1);
    EXPECT_EQ(longValue, 100000);

    // An unknown type reads the value but stores nothing.
    fGoToLine(id, 0);
    std::string printed;
    EXPECT_EQ(quietlyPrinted([&] { return fReadValue(id, 9, &longValue); }, &printed), -1);
    EXPECT_EQ(printed, "Type not recognized\n");
    EXPECT_EQ(longValue, 100000);
}

// A text value fills at most TX_FILE_VALUE_MAX + 1 bytes of its destination;
// a longer word is refused instead of overrunning it.
TEST_F(FileReaderFunctions, TextValuesStayWithinTheirField) {
    const std::string fits(TX_FILE_VALUE_MAX, 'f');
    const std::string tooLong(TX_FILE_VALUE_MAX + 1, 'g');
    const int id = open(fits + " " + tooLong + "\n");
    char field[TX_FILE_VALUE_MAX + 2];
    std::memset(field, '#', sizeof field);
    EXPECT_EQ(fReadValue(id, 2, field), 1);
    EXPECT_EQ(std::string(field), fits);
    EXPECT_EQ(field[TX_FILE_VALUE_MAX + 1], '#');

    std::memset(field, '#', sizeof field);
    std::string printed;
    EXPECT_EQ(quietlyPrinted([&] { return fReadValue(id, 2, field); }, &printed), -1);
    EXPECT_NE(printed.find("Word to long"), std::string::npos);
    EXPECT_EQ(field[0], '#');
}

// Identifiers that hold no reader: every function answers its failure value
// and names the identifier in the error text, and the readers that are open
// are not disturbed.
TEST_F(FileReaderFunctions, BadIdentifiersFailWithTheirMessage) {
    const int released = open(table, "a");
    const int kept = open(table, "b");
    ASSERT_EQ(fCleanupFile(released), 1);
    const auto text = [](const char* t) { return t == nullptr ? -1 : 0; };
    char value[TX_FILE_VALUE_MAX + 1];
    const struct {
        const char* what;
        std::function<int64_t(int)> call;
        int64_t failure;
    } functions[] = {
        {"IsFileIDValid", IsFileIDValid, 0},
        {"fOpenFile", fOpenFile, -1},
        {"fCloseFile", fCloseFile, -1},
        {"fCleanupFile", fCleanupFile, 1},
        {"fIs_Valid", fIs_Valid, -1},
        {"fGetFileName", [&](int id) { return text(fGetFileName(id)); }, -1},
        {"fGetTag", [&](int id) { return text(fGetTag(id)); }, -1},
        {"fAddSeperator", [](int id) { return fAddSeperator(id, ';'); }, -1},
        {"fGoToLine", [](int id) { return fGoToLine(id, 0); }, -1},
        {"fGoToVal", [](int id) { return fGoToVal(id, 0, 1); }, -1},
        {"fGoToByte", [](int id) { return fGoToByte(id, 0); }, -1},
        {"fReadValue", [&](int id) { return fReadValue(id, 2, value); }, -1},
        {"fScanToString", [](int id) { return fScanToString(id, "a"); }, -1},
        {"fScanToChar", [](int id) { return fScanToChar(id, 'a', 0); }, -1},
        {"fSkipToEnd", fSkipToEnd, -1},
        {"fGetPosition", fGetPosition, -1},
        {"fBackUpToWord", [](int id) { return fBackUpToWord(id, "a"); }, -1},
        {"fBackupWord", [](int id) { return fBackupWord(id, 1); }, -1},
    };
    // Released; free inside the table; at its capacity; far beyond; negative.
    const int ids[] = {released, 2, 10, 5000, -1, INT_MIN, INT_MAX};
    for (const auto& f : functions) {
        for (const int id : ids) {
            SCOPED_TRACE(std::string(f.what) + " " + std::to_string(id));
            IsFileIDValid(-99);
            EXPECT_EQ(f.call(id), f.failure);
            EXPECT_EQ(errorText(), invalidText(id));
        }
    }
    EXPECT_STREQ(fGetTag(kept), "b");
    EXPECT_EQ(nextValue(kept), "alpha");
    EXPECT_EQ(GetNewFileID(), released);
}

TEST_F(FileReaderFunctions, BadIdentifierBeforeAnyOpenIsNamed) {
    EXPECT_EQ(fGoToLine(0, 0), -1);
    EXPECT_EQ(errorText(), invalidText(0));
}

TEST_F(FileReaderFunctions, ReleasedIdentifiersAreReusedLowestFirst) {
    EXPECT_EQ(open(table, "a"), 0);
    EXPECT_EQ(open(table, "b"), 1);
    EXPECT_EQ(fCleanupFile(0), 1);
    EXPECT_STREQ(fGetTag(1), "b");
    EXPECT_EQ(fGoToLine(1, 2), 26);
    EXPECT_EQ(nextValue(1), "last");
    EXPECT_EQ(open(table, "c"), 0);
    EXPECT_STREQ(fGetTag(0), "c");
}

TEST_F(FileReaderFunctions, TableGrowsAndKeepsEveryReader) {
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(open(table, ("t" + std::to_string(i)).c_str()), i);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(std::string(fGetTag(i)), "t" + std::to_string(i));
    EXPECT_EQ(GetNewFileID(), 11);
}

// Readers of missing files hold their identifiers without using a file
// descriptor, so the limit is reached cheaply.
TEST_F(FileReaderFunctions, AtMostOneThousandReadersAreOpen) {
    const std::string missing = dir_.file("missing.txt");
    const std::vector<int> ids = quietlyPrinted([&] {
        std::vector<int> opened;
        for (int i = 0; i < 1000; ++i)
            opened.push_back(fOpenAsciiFile("m", missing.c_str()));
        return opened;
    });
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ids[static_cast<size_t>(i)], i);
    EXPECT_EQ(GetNewFileID(), -1);
    EXPECT_EQ(quietlyPrinted([&] { return fOpenAsciiFile("m", missing.c_str()); }), -1);
    EXPECT_EQ(fCleanupFile(500), 1);
    EXPECT_EQ(open(table), 500);
}

TEST_F(FileReaderFunctions, OpeningAndReleasingTwoThousandTimes) {
    const std::string path = write("again.txt", table);
    for (int i = 0; i < 2000; ++i) {
        const int id = fOpenAsciiFile("again", path.c_str());
        ASSERT_EQ(id, 0);
        ASSERT_EQ(fIs_Valid(id), 1);
        ASSERT_EQ(fCleanupFile(id), 1);
    }
}

TEST_F(FileReaderFunctions, MissingFileGetsAnIdentifierOfAnInvalidReader) {
    const std::string missing = dir_.file("missing.txt");
    std::string printed;
    const int id = quietlyPrinted([&] { return fOpenAsciiFile("m", missing.c_str()); }, &printed);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(printed, "Error Opening File: " + missing + "\n");
    EXPECT_EQ(fIs_Valid(id), 0);
    IsFileIDValid(-3);
    EXPECT_EQ(quietlyPrinted([&] { return fGoToLine(id, 0); }, &printed), -1);
    EXPECT_NE(printed.find("Unable to reach line 0"), std::string::npos) << printed;
    EXPECT_EQ(errorText(), invalidText(-3));
}

// A closed reader keeps its identifier, name and tag; reads through it fail
// without harm until it is released.
TEST_F(FileReaderFunctions, ClosedReaderKeepsItsIdentifier) {
    const int id = open(table, "shut");
    EXPECT_EQ(fCloseFile(id), 0);
    EXPECT_EQ(fIs_Valid(id), 0);
    EXPECT_STREQ(fGetTag(id), "shut");
    std::string printed;
    EXPECT_EQ(quietlyPrinted([&] { return fOpenFile(id); }, &printed), -1);
    EXPECT_NE(printed.find("Error Opening File"), std::string::npos);
    EXPECT_EQ(fIs_Valid(id), 0);
    char value[TX_FILE_VALUE_MAX + 1];
    const std::vector<int32_t> results = quietlyPrinted([&] {
        return std::vector<int32_t>{fGoToLine(id, 1),          fGoToVal(id, 1, 0),
                                    fReadValue(id, 2, value),  fSkipToEnd(id),
                                    fScanToString(id, "beta"), fScanToChar(id, 'b', 0),
                                    fBackUpToWord(id, "beta"), fBackupWord(id, 1)};
    });
    EXPECT_EQ(results, std::vector<int32_t>(8, -1));
    EXPECT_EQ(fCleanupFile(id), 1);
    EXPECT_EQ(fIs_Valid(id), -1);
}

// Texts are taken up to the size of the field they go to and refused beyond
// it, with a message in the error text and nothing else changed.
TEST_F(FileReaderFunctions, TextsLongerThanTheirFieldAreRefused) {
    const std::string x255(TX_FILE_VALUE_MAX, 'x');
    const std::string y256(TX_FILE_VALUE_MAX + 1, 'y');
    const std::string words = write("words.txt", x255 + " " + y256 + "\n");
    // A path of exactly the longest length that is taken, and one byte more.
    const std::string folder = dir_.path().string() + "/";
    ASSERT_LT(folder.size(), 100u);
    const std::string longest = write(std::string(TX_FILE_NAME_MAX - folder.size(), 'n'), "1\n");
    const std::string tooLongName = folder + std::string(TX_FILE_NAME_MAX + 1 - folder.size(), 'n');
    ASSERT_EQ(longest.size(), 255u);

    const struct {
        const char* what;
        std::function<int32_t(int)> call; // given a reader of words.txt
        int32_t result;
        const char* error; // the error text afterwards, "" when untouched
    } cases[] = {
        {"tag of 9", [&](int) { return fOpenAsciiFile("123456789", words.c_str()); }, 1, ""},
        {"tag of 10", [&](int) { return fOpenAsciiFile("1234567890", words.c_str()); }, -1,
         "File tag longer than 9 characters."},
        {"name of 255", [&](int) { return fOpenAsciiFile("n", longest.c_str()); }, 1, ""},
        {"name of 256", [&](int) { return fOpenAsciiFile("n", tooLongName.c_str()); }, -1,
         "File name longer than 255 characters."},
        {"scan for a word of 255", [&](int id) { return fScanToString(id, x255.c_str()); }, 256,
         ""},
        {"scan for a word of 256", [&](int id) { return fScanToString(id, y256.c_str()); }, -1,
         "Search text longer than 255 characters."},
        {"back up to a word of 256",
         [&](int id) {
             fSkipToEnd(id);
             return fBackUpToWord(id, y256.c_str());
         },
         256, ""},
        {"back up to a word of 257",
         [&](int id) { return fBackUpToWord(id, (y256 + "y").c_str()); }, -1,
         "Search text longer than 256 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = fOpenAsciiFile("words", words.c_str());
        ASSERT_EQ(id, 0);
        const int32_t before = fGetPosition(id);
        IsFileIDValid(-7);
        std::string printed;
        EXPECT_EQ(quietlyPrinted([&] { return c.call(id); }, &printed), c.result);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(errorText(), c.error[0] == '\0' ? invalidText(-7) : c.error);
        if (c.result == -1) {
            // Nothing moved and no identifier was spent.
            EXPECT_EQ(fGetPosition(id), before);
            EXPECT_EQ(GetNewFileID(), 1);
        }
        if (c.result == 1) {
            EXPECT_EQ(fIs_Valid(1), 1);
        }
        fCleanupFile(1);
        fCleanupFile(id);
    }
}

TEST_F(FileReaderFunctions, NullTexts) {
    const std::string path = write("plain.txt", table);
    const int untagged = fOpenAsciiFile(nullptr, path.c_str());
    EXPECT_EQ(fIs_Valid(untagged), 1);
    EXPECT_STREQ(fGetTag(untagged), "");
    EXPECT_EQ(fScanToString(untagged, nullptr), -1);
    EXPECT_EQ(fBackUpToWord(untagged, nullptr), -1);
    EXPECT_EQ(nextValue(untagged), "alpha");

    std::string printed;
    const int unnamed = quietlyPrinted([] { return fOpenAsciiFile("t", nullptr); }, &printed);
    EXPECT_GE(unnamed, 0);
    EXPECT_EQ(printed, "Parameter NULL\n");
    EXPECT_EQ(fIs_Valid(unnamed), 0);
    EXPECT_STREQ(fGetFileName(unnamed), "");
}

} // namespace
