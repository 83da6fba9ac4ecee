/*
 * Checks how reported errors are stacked, read back by index, removed and written to the debug
 * log. A push stores an entry in a TXErr and also rewrites one error text that the whole process
 * shares, so the tests look at both. The TXErr objects are local to each test, but the shared
 * text, ncerr and ncopts outlive them, so a test has to push before it reads the text. Checks made
 * at compile time make sure that the reporting functions accept named error codes only.
 */
#include "tolix/error_stack.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "error_text.h"
#include "ssclib/debug_log.h"
#include "testing/test_support.h"
#include "tolix/data_set.h"
#include "tolix/scheme.h"
#include "tolix/tolixc.h"

namespace {

using tolix_test::latestMessage;

// AddErr returns the index of the new entry, 0 to 9 here. When the stack is full it returns -1 and
// drops the new error, leaving the older entries and the shared text alone.
TEST(ErrorStack, KeepsTenEntriesAndRefusesTheEleventh) {
    TXErr err;
    for (int i = 0; i < 10; ++i) {
        const std::string message = "entry " + std::to_string(i);
        EXPECT_EQ(err.AddErr(message.c_str(), "unit", i, TXInvalidParameter, 0), i);
    }
    EXPECT_EQ(err.AddErr("eleventh", "unit", 11, TXNetCDFWriteError, 0), -1);
    EXPECT_EQ(err.Is_Err(), 10);
    EXPECT_EQ(latestMessage(err), "entry 9");
    ASSERT_NE(TXGlobalErrorString, nullptr);
    EXPECT_STREQ(TXGlobalErrorString, "Invalid Parameter - entry 9");
}

TEST(ErrorStack, GlobalTextJoinsCodeTextAndMessageWithinEightyCharacters) {
    TXErr err;
    // The text of TXGeneralError is empty, so the joined text begins with the separator.
    err.AddErr("bare message", TXUser_Passed, TXGeneralError, 0);
    EXPECT_STREQ(TXGlobalErrorString, " - bare message");

    const std::string longMessage(100, 'x');
    err.AddErr(longMessage.c_str(), TXUser_Passed, TXNetCDFReadError, 0);
    EXPECT_EQ(latestMessage(err), longMessage);
    // The code's text and the separator take 20 characters, which leaves room for 60 of the 100.
    // Only the shared text is cut; the entry itself keeps the whole message.
    const std::string expected = ("NetCDF Read Error - " + longMessage).substr(0, 80);
    EXPECT_EQ(std::string(TXGlobalErrorString), expected);
    EXPECT_EQ(std::strlen(TXGlobalErrorString), 80u);
}

TEST(ErrorStack, PushRecordsEveryFieldAndClearsNcerr) {
    TXErr err;
    // The test sets ncerr by hand, as a failed netCDF call would. The push takes its value by copy
    // and then resets it to 0, so an old code is not reported again with a later error.
    ncerr = NC_ENOTVAR;
    EXPECT_EQ(err.AddErr("missing", TXScheme_Open, TXVariableNotFound, ncerr), 0);
    EXPECT_EQ(ncerr, 0);
    err.AddErr(nullptr, nullptr, 5, TXInvalidIdOrIndex, 0); // null texts count as empty

    char text[TXErrMessageBufferSize];
    int origin = -1, code = -1, netcdfCode = 0;
    ASSERT_EQ(err.GetErr(text, &origin, &code, &netcdfCode, 0), 1);
    EXPECT_STREQ(text, "missing");
    EXPECT_EQ(origin, TXScheme_Open);
    EXPECT_EQ(code, 18);
    EXPECT_EQ(netcdfCode, NC_ENOTVAR);
    // Outputs the caller does not want may be null. An error pushed with a file and a line instead
    // of an origin comes back as TXUnknown_Orig.
    ASSERT_EQ(err.GetErr(text, &origin, &code, nullptr, 1), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(origin, TXUnknown_Orig);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(err.GetErr(nullptr, nullptr, nullptr, nullptr, 1), 1);
}

TEST(ErrorStack, ReadingABadIndexExplainsItself) {
    struct Case {
        int entries;
        int index;
        const char* text;
    };
    const Case cases[] = {
        {0, -1, "ReadError-Error -1 > ErrorCount ( 0 )"},
        {3, 3, "ReadError-Error 3 > ErrorCount ( 3 )"},
        {2, 7, "ReadError-Error 7 > ErrorCount ( 2 )"},
    };
    // Index -1 means the latest entry, which an empty stack does not have, and an index equal to
    // the count is already one too far. The explanation goes into the caller's buffer and is not
    // pushed, so the count stays the same.
    for (const auto& c : cases) {
        TXErr err;
        for (int i = 0; i < c.entries; ++i)
            err.AddErr("e", TXUnknown_Orig, TXGeneralError, 0);
        char text[TXErrMessageBufferSize] = "untouched";
        EXPECT_EQ(err.GetErr(text, nullptr, nullptr, nullptr, c.index), -1);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(err.Is_Err(), c.entries);
    }
}

TEST(ErrorStack, ClearingEntries) {
    TXErr err;
    EXPECT_EQ(err.KillErr(-2), -1);
    EXPECT_EQ(err.KillErr(-9), -1);
    err.AddErr("first", TXUnknown_Orig, TXGeneralError, 0);
    err.AddErr("second", TXUnknown_Orig, TXGeneralError, 0);
    err.AddErr("third", TXUnknown_Orig, TXGeneralError, 0);

    // With three entries the valid indexes are 0 to 2. Neither 3 nor the negative number -5
    // removes anything.
    EXPECT_EQ(err.KillErr(3), -1);
    EXPECT_EQ(err.KillErr(-5), -1);
    // Removing entry 0 moves the others down, so second is now read at index 0.
    EXPECT_EQ(err.KillErr(0), 1);
    char text[TXErrMessageBufferSize];
    err.GetErr(text, nullptr, nullptr, nullptr, 0);
    EXPECT_STREQ(text, "second");
    // Here -2 removes the latest entry, third, and leaves second. On the empty stack above the
    // same call gave -1.
    EXPECT_EQ(err.KillErr(-2), 1);
    EXPECT_EQ(latestMessage(err), "second");
    // The value -9 empties the stack. It returns -1 with or without entries, so the count has to
    // show whether it worked.
    EXPECT_EQ(err.KillErr(-9), -1);
    EXPECT_EQ(err.Is_Err(), 0);
}

TEST(ErrorStack, LongMessagesAreCutToTheCallersBuffer) {
    TXErr err;
    const std::string huge(2000, 'm');
    err.AddErr(huge.c_str(), TXUnknown_Orig, TXGeneralError, 0);
    char text[TXErrMessageBufferSize + 8];
    // The array is 8 bytes longer than the size GetErr may fill. The marks show whether it wrote
    // past that size, whose last byte is kept for the NUL.
    std::memset(text, '#', sizeof text);
    ASSERT_EQ(err.GetErr(text, nullptr, nullptr, nullptr, -1), 1);
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(TXErrMessageBufferSize - 1));
    EXPECT_EQ(text[TXErrMessageBufferSize], '#');
    EXPECT_EQ(std::strlen(TXGlobalErrorString), 80u);
}

// Whether each way of reporting an error takes a code of type Code.
template <class Code>
constexpr std::array<bool, 7> kTakes = {
    (requires(Code code) { std::declval<TXErr&>().AddErr("m", "f", 1, code, 0); }),
    (requires(Code code) { std::declval<TXErr&>().AddErr("m", "f", 1, TXUser_Passed, code, 0); }),
    (requires(Code code) { std::declval<TXErr&>().AddErr("m", TXUser_Passed, code, 0); }),
    (requires(Code code) { std::declval<TXScheme&>().ErrorHandler("m", "f", 1, code); }),
    (requires(Code code) { std::declval<TXScheme&>().ErrorHandler("m", TXUser_Passed, code); }),
    (requires(Code code) { std::declval<TXDataSet&>().ErrorHandler("m", "f", 1, code); }),
    (requires(Code code) { std::declval<TXDataSet&>().ErrorHandler("m", TXUser_Passed, code); }),
};
// Every one takes a named error code; none takes a bare number or a name of the origins.
static_assert(std::ranges::all_of(kTakes<TXErrorCode>, std::identity{}));
// An unscoped enum converts to int, but an int does not convert back. A parameter of the enum type
// therefore refuses plain numbers, while an int parameter would take all three kinds.
static_assert(std::ranges::none_of(kTakes<int>, std::identity{}));
// Some of these calls take an origin just before the code, so this makes swapping the two an error
// at compile time.
static_assert(std::ranges::none_of(kTakes<TXErrorOrigins>, std::identity{}));

TEST(ErrorStack, EachCodeGivesItsTextAndKeepsItsNumber) {
    const struct {
        TXErrorCode code;
        int number;
        const char* text;
    } cases[] = {
        {TXNoError, 0, "No Error Reported"},
        {TXInvalidParameter, 7, "Invalid Parameter"},
        {TXFrameInvalidReferences, 10, "Specified Frame Holds Invalid References"},
        {TXNoSuchFileOrPath, 19, "No File or Path of that Name Available"},
        {TXFileLocked, 26, "File is Currently Locked and may not be Read"},
        {TXCannotUnlock, 27, "File Cannot Be Unlocked"},
        {TXAttributeNotFound, 43, "Variable Attribute Not Found"},
        {TXGeneralError, 44, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The code serves directly as the index into the table, so the order of the texts must
        // follow the numbers of the codes.
        EXPECT_STREQ(TXErrorTexts[c.code], c.text);
        // Pushed, the code comes back as its number, and the process's error text leads with
        // the code's text.
        TXErr err;
        err.AddErr("message", TXUser_Passed, c.code, 0);
        int number = -1;
        ASSERT_EQ(err.GetErr(nullptr, nullptr, &number, nullptr, -1), 1);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(std::string(mGetError()), std::string(c.text) + " - message");
    }
    // The codes run from 0 to 44, so the count is one more than the last of them. A code added or
    // removed has to change this number as well.
    EXPECT_EQ(TXErrorCodeCount, 45);
    EXPECT_EQ(TXFileLock_Unlock, 34);
    EXPECT_STREQ(TXNetCDFErrorTexts[23], " ? ");
}

TEST(ErrorStack, EchoesPushedErrorsToTheDebugLogWhenSwitchedOn) {
    quor_test::ScratchDir dir;
    const std::string log = dir.file("echo.log");
    // The log has to be directed to the file before the first push, or the echo would go
    // elsewhere.
    ssDebugWriteTo(log.c_str());
    TXErr err;
    mSetErr(1);
    err.AddErr("first echo", "reporter.cpp", 12, TXInvalidParameter, -49);
    // The echo is switched off before the second push, so that error reaches the stack but not the
    // log.
    mSetErr(0);
    err.AddErr("silent", "reporter.cpp", 13, TXInvalidParameter, 0);
    // The log is closed before it is read, so that buffered lines are in the file.
    ssDebugClose();
    // ncopts is a variable of the netCDF library shared by the whole process, so the value set
    // here also holds for later tests. NC_VERBOSE without NC_FATAL reports errors but does not end
    // the program.
    ncopts = NC_VERBOSE;

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string written = text.str();
    const char* const lines[] = {"*ERROR CONTROL: 0", "* Invalid Parameter - first echo",
                                 "- File: reporter.cpp Line: 12", " - -49"};
    // Each search starts where the last one matched, so the pieces must appear in this order and
    // not merely somewhere in the log.
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = written.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << written;
        at = found;
    }
    // Each line carries the error stack's own source position.
    EXPECT_NE(written.find("error_stack.cpp("), std::string::npos) << written;
    EXPECT_EQ(written.find("silent"), std::string::npos);
}

} // namespace
