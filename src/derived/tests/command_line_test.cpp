// The command line, the root folder and the choice of dialog layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

// Returns the error text of ParseArguments, empty when the arguments are accepted, while the
// parsed values come back through settings. The list is taken by value, so adding the program name
// leaves the caller's test case unchanged.
std::string Parse(std::vector<std::string> arguments, ProgramSettings& settings) {
    // The parser gets the layout main gets, with the program name at index 0, so an empty test
    // list still gives a count of 1. This insertion must come before the pointers are taken, as it
    // can move the strings.
    arguments.insert(arguments.begin(), "derived");
    std::vector<const char*> argv;
    // The loop variable has to be a reference: c_str() of a copy would dangle after each pass. The
    // pointers stay valid because arguments outlives the call below.
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // Unlike the array given to main, argv has no closing null pointer, so the count alone marks
    // its end.
    return ParseArguments(static_cast<int>(argv.size()), argv.data(), settings);
}

TEST(CommandLine, OptionsAreReadWhateverTheirCase) {
    ProgramSettings settings;
    EXPECT_EQ(Parse({"-F", "data.tlx", "-ID", "2"}, settings), "");
    EXPECT_EQ(settings.baseFile, "data.tlx");
    EXPECT_EQ(settings.schemeIndex, 2);
    // From here on the values are the defaults, since the call gave only a base file and an id.
    EXPECT_EQ(settings.outputFile, "DerivedDF.tlx");
    EXPECT_FALSE(settings.batchMode);
    EXPECT_EQ(settings.displayMode, 0);

    // A fresh object, so that nothing left by the first parse can satisfy the checks below.
    ProgramSettings full;
    EXPECT_EQ(
        Parse({"file", "base", "outfile", "-o-", "CONFIG", "config.drvd", "id", "3", "-Mode", "1"},
              full),
        "");
    EXPECT_EQ(full.baseFile, "base");
    // The word after an option is its value even when it starts with a dash and looks like an
    // option itself.
    EXPECT_EQ(full.outputFile, "-o-");
    EXPECT_EQ(full.batchFile, "config.drvd");
    EXPECT_TRUE(full.batchMode);
    EXPECT_EQ(full.schemeIndex, 3);
    EXPECT_EQ(full.displayMode, 1);
}

// A later problem replaces an earlier one. With "-i -1" and no base file, the missing base file is
// reported instead of the negative id, and with no arguments at all the missing id is reported
// instead of the missing base file.
TEST(CommandLine, ErrorsNameTheLastProblem) {
    // One character more than the longest path accepted: the last case passes with 511.
    const std::string longPath(512, 'p');
    const struct {
        std::vector<std::string> arguments;
        // The complete expected text, empty when the arguments are accepted. Long values are
        // shortened in it: sixty nines are quoted as the first forty and "...".
        std::string error;
    } cases[] = {
        {{}, "Missing Scheme Id argument"},
        // A negative id is told as such, with the value given.
        {{"-f", "data.tlx", "-i", "-1"}, "Negative Scheme Id '-1': ids run from 0"},
        {{"-f", "data.tlx", "-i", " -12 "}, "Negative Scheme Id ' -12 ': ids run from 0"},
        {{"-f", "data.tlx", "-i", "-2147483648"},
         "Negative Scheme Id '-2147483648': ids run from 0"},
        {{"-i", "-1"}, "Missing Basefile argument"},
        {{"-f", "data.tlx", "-i", "-0"}, ""},
        {{"-f", "data.tlx", "-i", "none"}, "Malformed Scheme Id 'none': not a whole number"},
        {{"-f", "data.tlx", "-i", "abc"}, "Malformed Scheme Id 'abc': not a whole number"},
        // A number too large for an id is told as out of range, not as no number.
        {{"-f", "data.tlx", "-i", "2147483648"},
         "Scheme Id '2147483648' out of range: ids run from 0 to 2147483647"},
        {{"-f", "data.tlx", "-i", "-2147483649"},
         "Scheme Id '-2147483649' out of range: ids run from 0 to 2147483647"},
        {{"-f", "data.tlx", "-i", std::string(60, '9')},
         "Scheme Id '" + std::string(40, '9') + "...' out of range: ids run from 0 to 2147483647"},
        {{"-f", "data.tlx", "-i", "2147483648x"},
         "Malformed Scheme Id '2147483648x': not a whole number"},
        {{"-f", "data.tlx", "-i", "0", "-m", "1x"},
         "Malformed Command Line Mode '1x': not a whole number"},
        {{"-f", "data.tlx", "-i", "0", "-x"}, "Unrecognized Argument"},
        {{"-f", "data.tlx", "-i", "0", "--f", "x"}, "Unrecognized Argument"},
        {{"-f", "data.tlx", "-i", "0", "-o"}, "Missing Output Filename"},
        {{"-f", "data.tlx", "-i", "0", "-c"}, "Missing Config Filename"},
        {{"-f", "data.tlx", "-i", "0", "-m"}, "Missing Command Line Mode"},
        {{"-i", "0", "-f"}, "Missing Basefile argument"},
        {{"-i", "3"}, "Missing Basefile argument"},
        {{"-f", "data.tlx", "-i"}, "Missing Scheme Id argument"},
        {{"-x", "-f", "data.tlx", "-i", "1"}, "Unrecognized Argument"},
        // Paths longer than their fields are refused, not cut.
        {{"-f", longPath, "-i", "0"}, "Base Filename too long"},
        {{"-f", "data.tlx", "-i", "0", "-o", longPath}, "Output Filename too long"},
        {{"-f", "data.tlx", "-i", "0", "-c", longPath}, "Config Filename too long"},
        {{"-f", "data.tlx", "-i", "0", "-" + std::string(600, 'f'), "x"}, "Unrecognized Argument"},
        {{"-f", std::string(511, 'p'), "-i", "0"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        ProgramSettings settings;
        EXPECT_EQ(Parse(c.arguments, settings), c.error);
    }
}

// The numbers go through the mode option because it takes negative values, which a scheme id
// refuses.
TEST(CommandLine, IntegersAreWholeDecimalNumbers) {
    const struct {
        const char* text;
        const char* error; // how the refusal begins; empty when taken
        // Refused texts expect 0, the default, so a failed parse must not leave a partial number
        // such as the 12 of "12abc".
        int value;
    } cases[] = {{"7", "", 7},
                 {" 12 ", "", 12},
                 {"+4", "", 4},
                 {"-3", "", -3},
                 {"2147483647", "", 2147483647},
                 {"-2147483648", "", -2147483647 - 1},
                 {"12abc", "Malformed Command Line Mode", 0},
                 {"x5", "Malformed Command Line Mode", 0},
                 {"", "Malformed Command Line Mode", 0},
                 {"-", "Malformed Command Line Mode", 0},
                 {"1.5", "Malformed Command Line Mode", 0},
                 {"99999999999x", "Malformed Command Line Mode", 0},
                 {"2147483648", "Command Line Mode '2147483648' out of range", 0},
                 {"-2147483649", "Command Line Mode '-2147483649' out of range", 0},
                 {"99999999999", "Command Line Mode '99999999999' out of range", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ProgramSettings settings;
        // The base file and the id are valid, so an error can only come from the mode.
        const std::string error = Parse({"-f", "b", "-i", "0", "-m", c.text}, settings);
        // Searching backwards from position 0 can match only there, which makes this a test of how
        // the error begins. An empty prefix matches every text, so the next check is needed to
        // prove that accepted numbers give no error.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(error.empty(), c.error[0] == '\0') << error;
        EXPECT_EQ(settings.displayMode, c.value);
    }
}

TEST(CommandLine, ErrorTextShowsTheFormat) {
    EXPECT_EQ(ArgumentErrorText("Unrecognized Argument"),
              "Bad argument syntax: Unrecognized Argument\n\nFormat: derived -f BaseFilename -o "
              "OutFileName -c ConfigFilename -i SchemeId [-m Mode]");
}

// The last two parts of the path are dropped, with either kind of slash: "/opt/quor/bin/derived"
// loses "derived", then "bin". When nothing remains above that folder the result is empty, for
// "/bin/derived" as well.
TEST(RootFolder, IsTheFolderAboveTheProgramsFolder) {
    EXPECT_EQ(ProgramRootFolder("/opt/quor/bin/derived"), "/opt/quor");
    EXPECT_EQ(ProgramRootFolder("C:\\app\\bin\\derived.exe"), "C:\\app");
    EXPECT_EQ(ProgramRootFolder("./bin/derived"), ".");
    EXPECT_EQ(ProgramRootFolder("bin/derived"), "");
    EXPECT_EQ(ProgramRootFolder("/bin/derived"), "");
    EXPECT_EQ(ProgramRootFolder("derived"), "");
}

TEST(RootFolder, TheFirstVariableSetWins) {
    const char* variables[] = {"QUOR_PATH", "ZEL_PATH", "PLIM_PATH", "MOREX_PATH"};
    // A variable inherited from the environment would otherwise take precedence over the program's
    // path.
    for (const char* variable : variables)
        unsetenv(variable);
    EXPECT_EQ(RootFolder("/opt/quor/bin/derived"), "/opt/quor");
    setenv("MOREX_PATH", "/morex", 1);
    setenv("ZEL_PATH", "/zel", 1);
    // ZEL_PATH wins although MOREX_PATH was set before it: the fixed order of the names decides,
    // not the order of setting.
    EXPECT_EQ(RootFolder("/opt/quor/bin/derived"), "/zel");
    setenv("QUOR_PATH", "C:\\root", 1);
    EXPECT_EQ(RootFolder("/opt/quor/bin/derived"), "C:\\root");
    // A root that does not fit its field is not used.
    setenv("QUOR_PATH", std::string(600, 'r').c_str(), 1);
    // The search goes on to the next variable that is set, rather than falling back to the
    // program's path.
    EXPECT_EQ(RootFolder("/opt/quor/bin/derived"), "/zel");
    // The environment belongs to the whole process, so values left here would reach later tests.
    for (const char* variable : variables)
        unsetenv(variable);
}

TEST(RootFolder, TheFirstVariableSetNamesTheVariantOfTheUsersFolder) {
    const char* variables[] = {"QUOR_PATH", "ZEL_PATH", "PLIM_PATH", "MOREX_PATH"};
    const struct Case {
        std::vector<const char*> set;
        // The position of the winning variable in the list above, counted from 0. No variable at
        // all gives 0 too, the same as QUOR_PATH.
        int variant;
    } cases[] = {
        {{}, 0},
        {{"QUOR_PATH"}, 0},
        {{"ZEL_PATH"}, 1},
        {{"PLIM_PATH"}, 2},
        {{"MOREX_PATH"}, 3},
        {{"MOREX_PATH", "PLIM_PATH"}, 2},
        {{"MOREX_PATH", "ZEL_PATH", "QUOR_PATH"}, 0},
    };
    for (const Case& c : cases) {
        // Clears what the previous case set, which could otherwise win over this case's variables.
        for (const char* variable : variables)
            unsetenv(variable);
        std::string names;
        for (const char* variable : c.set) {
            // The value is the same throughout, so only the choice of names can change the
            // variant.
            setenv(variable, "/root", 1);
            names += std::string(variable) + " ";
        }
        EXPECT_EQ(RootVariant(), c.variant) << names;
    }
    for (const char* variable : variables)
        unsetenv(variable);
}

// Width and height must both reach a layout's minimum: 1200 x 1000 still gets the largest, while
// 1280 x 999 drops to the next. An empty name means that no layout fits, as at 699 x 600.
TEST(DialogLayouts, ChosenByScreenSize) {
    const struct {
        int width, height;
        const char* archive;
    } cases[] = {{1280, 1024, "popups1280.vrf"},
                 {1200, 1000, "popups1280.vrf"},
                 {1280, 999, "popups1024.vrf"},
                 {1024, 768, "popups1024.vrf"},
                 {800, 600, "NT800.vrf"},
                 {1000, 699, "NT800.vrf"},
                 {699, 600, ""},
                 {640, 480, ""},
                 {0, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ResourceArchiveFor(c.width, c.height), c.archive) << c.width << " x " << c.height;
}

} // namespace
