/*
 * Checks the library's error objects from message lookup to printed report. ssFormatError finds a
 * text by code in a table and fills in its arguments; the named errors carry a fixed area, code
 * and table text, and are caught through their base clibError. SetMessage may expand a file and
 * line marker, GetText puts the program name in front, and Report writes the result to stderr
 * once. The program name, the file and line switch and the live count are globals shared by all
 * errors, so tests here restore what they change, measure from a starting value or run in a
 * process of their own.
 */
#include "ssclib/ref_ptr.h"
#include "ssclib/ss_error.h"

#include "alloc_failure.h"
#include "string_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using ssclib_test::TextOf;

// The program name as fixed by whichever error came first in this process.
std::string ProgramPrefix() {
    // Read at the moment of the call, so call it after constructing the error under test, which
    // may itself be what fixes the name. A name not yet set counts as empty.
    return std::string(ssErrorProgramName ? ssErrorProgramName : "") + ": ";
}

// Turns the file/line switch on for one test.
class ShowFileLine {
public:
    ShowFileLine() { ssErrorShowFileLine = 1; }
    // Sets the switch to 0 rather than to its earlier value, so the inner of two nested objects
    // would turn it off for the outer one as well.
    ~ShowFileLine() { ssErrorShowFileLine = 0; }
};

TEST(SsFormatError, LooksUpAndFormats) {
    EXPECT_STREQ(ssFormatError(LibraryMessageTable, 2), "Unable to allocate space for ssInfArray");
    EXPECT_STREQ(ssFormatError(LibraryMessageTable, 8), "Unable to allocate space for ssString");
    EXPECT_STREQ(ssFormatError(LibraryMessageTable, 9), "Unkown error 9");
    // -1 is the code of the row that ends the table. Asking for it must give the unknown text, not
    // the null text of that row.
    EXPECT_STREQ(ssFormatError(LibraryMessageTable, -1), "Unkown error -1");

    // Code 1 stands twice, and the later row is the one used: the lookup goes on to the end of the
    // table instead of stopping at the first match.
    const ErrorTextEntry table[] = {
        {0, "first %d"}, {1, "value %d of '%s'"}, {1, "later %d wins"}, {-1, nullptr}};
    EXPECT_STREQ(ssFormatError(table, 0, 7), "first 7");
    EXPECT_STREQ(ssFormatError(table, 1, 5, "x"), "later 5 wins");

    // The null text ends a table, whatever its code: this end row has code 0, yet looking up 0
    // finds nothing.
    const ErrorTextEntry empty[] = {{0, nullptr}};
    EXPECT_STREQ(ssFormatError(empty, 0), "Unkown error 0");
}

TEST(SsFormatError, LongTextsAreCutToTheBuffer) {
    const ErrorTextEntry table[] = {{0, "%s"}, {-1, nullptr}};
    const std::string longText(6000, 'a');
    const std::string result = ssFormatError(table, 0, longText.c_str());
    // 4095 characters and the closing null make 4096 bytes; the remaining 1905 characters are
    // dropped.
    EXPECT_EQ(result.size(), 4095u);
}

TEST(SsFormatError, LibraryTableRows) {
    const char* expected[] = {
        "Unable to allocate space for dlgmap",
        "Unable to allocate space for ssAssocArray",
        "Unable to allocate space for ssInfArray",
        "Attempted to access a non existent entry",
        "Unable to allocate space for ssAssocArray",
        "Unable to allocate space for ssList",
        "Attempted to access a non existent entry in ssAssocArray",
        "Unable to allocate space for ssRef",
        "Unable to allocate space for ssString",
    };
    // Each code equals its row's index. The test of the named errors below relies on this when it
    // uses a code as an index into the table.
    for (int code = 0; code < 9; ++code) {
        EXPECT_EQ(LibraryMessageTable[code].code, code);
        EXPECT_STREQ(LibraryMessageTable[code].text, expected[code]);
    }
    EXPECT_EQ(LibraryMessageTable[9].code, -1);
    EXPECT_EQ(LibraryMessageTable[9].text, nullptr);
}

TEST(ClibError, NamedErrorsCarryTheirCodes) {
    struct Case {
        std::function<void()> raise;
        int code;
    };
    // Each throw sits in its own function so that the concrete type is the one raised, while a
    // single handler for the base checks them all.
    const Case cases[] = {
        {[] { throw dlgmap_Alloc("f", 1); }, 0},   {[] { throw ssAssocArray_Alloc("f", 1); }, 1},
        {[] { throw ssInfAry_Alloc("f", 1); }, 2}, {[] { throw ssInfAry_BadEntry("f", 1); }, 3},
        {[] { throw ssInvalidAlloc("f", 1); }, 4}, {[] { throw ssList_Alloc("f", 1); }, 5},
        {[] { throw ssNoSuchEntry("f", 1); }, 6},  {[] { throw ssRefPtr_Alloc("f", 1); }, 7},
        {[] { throw ssString_Alloc("f", 1); }, 8},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the other cases still run.
            ADD_FAILURE() << "nothing raised for code " << c.code;
        } catch (const clibError& error) {
            EXPECT_EQ(error.Area(), 11);
            EXPECT_EQ(error.Code(), c.code);
            EXPECT_EQ(TextOf(error.Message()), LibraryMessageTable[c.code].text);
            EXPECT_EQ(TextOf(error.File()), "f");
            EXPECT_EQ(error.Line(), 1);
            EXPECT_EQ(error.Reported(), 0);
        }
    }
}

TEST(ClibError, RefPtrErrorThrowUsesGivenPlace) {
    try {
        // The error must report the file and line passed in, not the place of the throw inside the
        // helper.
        ssRefPtr_DoErrorThrow("module.cpp", 77);
    } catch (const ssRefPtr_Alloc& error) {
        EXPECT_EQ(error.Code(), 7);
        EXPECT_EQ(error.Area(), 11);
        EXPECT_EQ(TextOf(error.File()), "module.cpp");
        EXPECT_EQ(error.Line(), 77);
        EXPECT_EQ(TextOf(error.Message()), "Unable to allocate space for ssRef");
    }
}

TEST(SsError, FileLineMarkerExpansion) {
    clibError error("source.cpp", 42, 3, "$FLas given");
    EXPECT_EQ(TextOf(error.Message()), "$FLas given") << "the constructor stores it unchanged";

    // A leading $FL becomes the file, a comma, the line and a colon. Only SetMessage does this,
    // and only at the start of the text: further down, a marker at the end stays as written.
    error.SetMessage("$FLUnknown data ordering (5)");
    EXPECT_EQ(TextOf(error.Message()), "source.cpp, 42: Unknown data ordering (5)");
    EXPECT_EQ(TextOf(error.GetText()),
              ProgramPrefix() + "source.cpp, 42: Unknown data ordering (5)");

    error.SetMessage("no marker $FL");
    EXPECT_EQ(TextOf(error.Message()), "no marker $FL");

    // A null file counts as an empty name, so the expansion starts with the comma.
    ssError withoutFile(nullptr, nullptr, 9, 10, 0, nullptr);
    withoutFile.SetMessage("$FLtext");
    EXPECT_EQ(TextOf(withoutFile.Message()), ", 9: text");
}

TEST(SsError, FileLineSwitchOnKeepsMarkerAndPrefixesText) {
    ShowFileLine on;
    clibError error("source.cpp", 42, 3, nullptr);
    error.SetMessage("$FLUnable to allocate");
    EXPECT_EQ(TextOf(error.Message()), "$FLUnable to allocate");
    // With the switch on, GetText adds the file and line itself, and the marker stays in the
    // message. Expanding it as well would show the place twice.
    EXPECT_EQ(TextOf(error.GetText()), ProgramPrefix() + "source.cpp, 42: $FLUnable to allocate");
}

TEST(SsError, GetTextIsProgramNameAndMessage) {
    ssInfAry_BadEntry error("ssClib\\ssInfArray", 261);
    // With the switch off and no marker in the message, the file and line given to the constructor
    // do not appear.
    EXPECT_EQ(TextOf(error.GetText()),
              ProgramPrefix() + "Attempted to access a non existent entry");
}

TEST(SsError, ReportsOnce) {
    ssInfAry_BadEntry error("ssClib\\ssInfArray", 261);
    testing::internal::CaptureStderr();
    error.Report();
    error.Report();
    // The copy takes over the reported state, so an error copied on its way through handlers is
    // not printed again: three calls to Report leave one line.
    ssInfAry_BadEntry copy(error);
    copy.Report();
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, ProgramPrefix() + "Attempted to access a non existent entry\n");
    EXPECT_EQ(copy.Reported(), 1);

    // A new message re-arms the report.
    error.SetMessage("again");
    EXPECT_EQ(error.Reported(), 0);
    testing::internal::CaptureStderr();
    error.Report();
    output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, ProgramPrefix() + "again\n");
}

TEST(SsError, LiveCountFollowsConstructionsAndCopies) {
    // Counts are compared with this starting value, since the counter is shared by the whole
    // process.
    const int before = ssErrorLiveCount;
    {
        ssList_Alloc error("f", 1);
        EXPECT_EQ(ssErrorLiveCount, before + 1);
        ssList_Alloc copy(error);
        EXPECT_EQ(ssErrorLiveCount, before + 2);
        try {
            throw ssNoSuchEntry("g", 2);
        } catch (const clibError& caught) {
            // Handlers that keep a copy add one more.
            const int whileCaught = ssErrorLiveCount;
            // The two errors above and the thrown one make three. This is a lower bound, as
            // throwing may involve further copies, so the next check counts from the value found
            // here.
            EXPECT_GE(whileCaught, before + 3);
            clibError copy(caught);
            EXPECT_EQ(ssErrorLiveCount, whileCaught + 1);
        }
        EXPECT_EQ(ssErrorLiveCount, before + 2);
    }
    EXPECT_EQ(ssErrorLiveCount, before);
}

TEST(SsError, DestroyingWithCountAtZeroWarnsAndStaysAtZero) {
    const int before = ssErrorLiveCount;
    testing::internal::CaptureStderr();
    {
        ssList_Alloc error("f", 1);
        // Makes the count wrong while one error is alive, so that its destructor finds 0 and has
        // to warn instead of going down to -1.
        ssErrorLiveCount = 0;
    }
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "ssError: inaccurate count of ssError objects.\n");
    EXPECT_EQ(ssErrorLiveCount, 0);
    // Puts back the true count, which later tests in this process build on.
    ssErrorLiveCount = before;
}

// The program name is fixed once per process, so these cases run in a fresh
// process each.
using SsErrorProgramNameTest = ssclib_test::IntegrityDeathTest;

TEST_F(SsErrorProgramNameTest, FirstLibraryErrorFixesProgramUnknown) {
    // The block runs in a child process, where a failed expectation would not reach this one, so
    // the comparison is passed back as the exit code: 0 for a match. The first error has no
    // program name of its own and fixes ProgramUnknown; the name quorWIN given afterwards is
    // ignored.
    EXPECT_EXIT(
        {
            { ssInfAry_Alloc first("f", 1); }
            ssError later("quorWIN", "g", 2, 10, 0, "text");
            const std::string text = TextOf(later.GetText());
            std::exit(text == "ProgramUnknown: text" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SsErrorProgramNameTest, FirstNamedErrorFixesItsName) {
    // An ssError with a null name leaves the program name open, so the next one can still set it.
    // Once set, it outlives the error that gave it and also serves library errors.
    EXPECT_EXIT(
        {
            ssError unnamed(nullptr, "f", 1, 10, 0, "none yet");
            const bool stillUnset = ssErrorProgramName == nullptr;
            { ssError first("quorWIN", "f", 1, 10, 0, "first"); }
            ssInfAry_Alloc later("g", 2);
            const std::string text = TextOf(later.GetText());
            std::exit(stillUnset && text == "quorWIN: Unable to allocate space for ssInfArray" ? 0
                                                                                               : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
