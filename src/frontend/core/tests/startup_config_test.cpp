// The start-up configuration language: its statements, its kept errors, the
// commands a load sends, and the server's binary configurations passed on.

#include "front_end_fakes.h"

#include "core/front_end_settings.h"
#include "core/front_end_start.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/startup_config.h"
#include "core/wait_state.h"

#include "gui/modal.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test a scratch folder for its configuration files, default start-up settings and a
// record of the pop-ups. The reader works on program-wide settings, so the fixture saves or resets
// them around each test; a test that changes another global, such as InputFolder, has to put it
// back itself.
class StartupConfig : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        savedSettings_ = FrontEndSettings;
        savedZone_ = TimeZoneSetting;
        // Start-up settings are set back to their defaults rather than saved, so a test can rely
        // on values such as memoryMax -1 and yMax 0 before its first read.
        StartupSettings = StartupSettings_t{};
        // Answers every pop-up at once, so no test stops at a modal box. The lambda holds this
        // fixture's address, which is why TearDown has to take it out again before the fixture
        // goes.
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            popups.push_back(request.text);
            kinds.push_back(request.box);
            return gui::ModalAnswer{};
        });
        popupParent_ = std::make_unique<QWidget>();
        SetPopupParent(popupParent_.get());
    }
    void TearDown() override {
        // The parent is unset while the widget still exists; popupParent_ is destroyed only later,
        // with the fixture's members.
        SetPopupParent(nullptr);
        gui::SetModalAnswerer({});
        FrontEndSettings = savedSettings_;
        TimeZoneSetting = savedZone_;
        StartupSettings = StartupSettings_t{};
        // The result is dropped on purpose: errors a test left kept would otherwise be shown by
        // the first wait that ends in a later test.
        TakeConfigErrorsToShow();
    }

    // Writes in binary mode, so zero bytes, lone carriage returns and missing last line ends reach
    // the reader unchanged. The stream is a temporary and is closed at the end of its statement,
    // so the file is complete when the path is returned. A name with a folder in it needs that
    // folder to exist already.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = scratch_.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The path is not resolved here. Tests that compare it with the path of a loaded data file
    // pass it through canonical first, as those paths come back with symbolic links resolved.
    std::string Folder() const { return scratch_.path().string(); }

    std::vector<std::string> popups;
    // Filled in step with popups, one entry for each box, so a loop that compares both lists has
    // to clear both in each round.
    std::vector<gui::BoxKind> kinds; // of the pop-ups' boxes

private:
    quor_test::ScratchDir scratch_;
    std::unique_ptr<QWidget> popupParent_;
    FrontEndSettings_t savedSettings_;
    TimeZoneSetting_t savedZone_;
};

// What a read did: its result, the kept errors and the message lines.
struct Read {
    // 1 when the file was read to its end, even if statements in it were refused; -1 when it could
    // not be opened; -2 when the read was abandoned.
    int result;
    // The number of errors met, which can be larger than the number of texts in kept.
    int errors;
    std::string kept;
    std::vector<std::string> lines;
};

// Reads a file without the steps ApplyStartupConfig adds, so neither the initial settings command
// nor the pop-up about errors follows. The line recorder has to exist before the read to catch its
// messages. The argument 0 joins the kept errors without indentation, which lets tests compare
// them with plain texts.
Read ReadText(const std::string& path) {
    MessageLines lines;
    Read read;
    read.result = ReadStartupConfig(path);
    read.errors = ConfigErrorCount();
    read.kept = JoinConfigErrors(0);
    read.lines = lines.Lines();
    return read;
}

TEST_F(StartupConfig, EmptyAndCommentOnlyFilesSendTheDefaults) {
    // The last text holds nothing but line ends and separators: empty statements are no errors.
    for (const char* text : {"", "# only a comment\n# and another", "\n\n;,\n"}) {
        // A new watch for each text keeps the positions used below, 0 to 2, counted from the first
        // command of this load.
        CommandWatch watch;
        ApplyStartupConfig(Write("defaults.cfg", text));
        EXPECT_EQ(watch.Types(), (KindsOf<InitialSettingsCmd, FrameStepCmd, DisplaySwitchOnCmd,
                                          AcknowledgeRequestCmd>()))
            << "'" << text << "'";
        EXPECT_EQ(watch.Sent<FrameStepCmd>(1).kind, kStepFirst) << "to the first frame";
        EXPECT_EQ(watch.Sent<DisplaySwitchOnCmd>(2).index, kSwitchConfigurationApplied);
        const InitialSettingsCmd settings = watch.Sent<InitialSettingsCmd>(0);
        EXPECT_EQ(settings.memoryMaximum, -1) << "no memory limit";
        // With no clip value in the file, the limits sit at the two ends of the float range, the
        // top one positive and the bottom one negative.
        EXPECT_FLOAT_EQ(settings.clipTop, std::numeric_limits<float>::max());
        EXPECT_FLOAT_EQ(settings.clipBottom, -std::numeric_limits<float>::max());
        EXPECT_TRUE(popups.empty());
    }
}

TEST_F(StartupConfig, StatementsTakeEffect) {
    struct Row {
        const char* text;
        // A function rather than a value, because it has to look at the settings after the row's
        // text has been read.
        std::function<bool()> holds;
        const char* line; // the message line the statement writes, "" for none
    };
    // mem_max is given in units of 1048576 bytes and held in bytes: 64 becomes 64 * 1048576 =
    // 67108864. The largest accepted value, 2047, gives 2146435072, which still fits a signed
    // 32-bit number, while 2048 would not. The value -1 means no limit and is stored as it stands,
    // without the multiplication.
    const Row rows[] = {
        {"aspeed = 2", [] { return FrontEndSettings.animationSpeed == 2.0f; },
         "Animation Speed = 2.000000"},
        {"aspeed = 2.0", [] { return FrontEndSettings.animationSpeed == 2.0f; },
         "Animation Speed = 2.000000"},
        {"aspeed = -2", [] { return FrontEndSettings.animationSpeed == -2.0f; },
         "Animation Speed = -2.000000"},
        {"initzstretch = 3.5", [] { return FrontEndSettings.zStretch == 3.5f; },
         "Initial ZStretch = 3.500000"},
        {"significant_digits = 6", [] { return FrontEndSettings.significantDigits == 6; },
         "Number of Significant digits = 6"},
        {"mem_max = 64", [] { return StartupSettings.memoryMax == 67108864; },
         "MemoryMax = 67108864"},
        {"mem_max = 2047", [] { return StartupSettings.memoryMax == 2047 * 1048576; },
         "MemoryMax = 2146435072"},
        {"mem_max = -1", [] { return StartupSettings.memoryMax == -1; }, "MemoryMax = -1"},
        {"coords = cartesian", [] { return StartupSettings.coordinateKind == 1; },
         "Cartesian Coordinate System"},
        {"coords = cartesiancoords", [] { return StartupSettings.coordinateKind == 1; },
         "Cartesian Coordinate System"},
        {"coords = sphericalcoords", [] { return StartupSettings.coordinateKind == 2; },
         "Spherical Coordinate System"},
        {"zmin = -0.5", [] { return StartupSettings.zMin == -0.5f; }, "Zmin = -0.500000"},
        {"toppartclip = 100", [] { return StartupSettings.topParticleClip == 100.0f; },
         "toppartclip = 100.000000"},
        {"btmpartclip = -100", [] { return StartupSettings.bottomParticleClip == -100.0f; },
         "btmpartclip = -100.000000"},
        {"tzone = \"EST-5\"",
         [] { return TimeZoneSetting.kind == kTimeZoneNamed && TimeZoneSetting.text == "EST-5"; },
         ""},
        {"tzone = 'CST-6'",
         [] { return TimeZoneSetting.kind == kTimeZoneNamed && TimeZoneSetting.text == "CST-6"; },
         ""},
        {"tzone = local_tzone",
         [] { return TimeZoneSetting.kind == kTimeZoneOfMachine && TimeZoneSetting.text.empty(); },
         ""},
    };
    for (const Row& row : rows) {
        // Without this reset a start-up value set by an earlier row could satisfy a later one, as
        // with the two cartesian spellings.
        StartupSettings = StartupSettings_t{};
        CommandWatch watch;
        const Read read = ReadText(Write("statement.cfg", row.text));
        EXPECT_EQ(read.result, 1) << row.text;
        EXPECT_EQ(read.errors, 0) << row.text << ": " << read.kept;
        EXPECT_TRUE(row.holds()) << row.text;
        // The tzone rows carry an empty text, and their message lines are not compared.
        if (*row.line) {
            EXPECT_EQ(read.lines, std::vector<std::string>{row.line}) << row.text;
        }
    }
}

TEST_F(StartupConfig, SeparatorsMakeSeveralStatementsOfOneLine) {
    // Comma and semicolon both end a statement, and the blanks around the equals sign are
    // optional, as ymax=5 shows.
    const Read read = ReadText(Write("line.cfg", "xmax = 10, xmin = 0; ymax=5"));
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.lines,
              (std::vector<std::string>{"Xmax = 10.000000", "Xmin = 0.000000", "Ymax = 5.000000"}));
    EXPECT_EQ(StartupSettings.xMax, 10.0f);
    EXPECT_EQ(StartupSettings.yMax, 5.0f);
}

TEST_F(StartupConfig, ThePanelAndTheMenuSwitchesFollow) {
    // The fake panel has to be there before the read, since the animation statements act on it
    // while the file is being read.
    FakeControlPanel panel;
    const Read read =
        ReadText(Write("panel.cfg", "animation = forward\nanimation = backward\nanimation = stop\n"
                                    "animation = stopped\nanimation = on\nanimation = off\n"));
    EXPECT_EQ(read.errors, 0) << read.kept;
    // Six words lead to three actions: forward and on start the forward run, backward the other
    // one, and stop, stopped and off all halt it. The message texts still differ by word, with a
    // capital in "turned On" and "turned Off".
    const std::vector<std::string> calls = {"AnimateForward", "AnimateBackward", "StopAnimation",
                                            "StopAnimation",  "AnimateForward",  "StopAnimation"};
    EXPECT_EQ(panel.calls, calls);
    const std::vector<std::string> lines = {
        "Forward animation turned on", "Backward animation turned on", "Animation turned off",
        "Animation turned off",        "Animation turned On",          "Animation turned Off"};
    EXPECT_EQ(read.lines, lines);
}

TEST_F(StartupConfig, DataFilesAreLoadedFromTheConfigurationsFolder) {
    FakeDataTree tree;
    std::filesystem::create_directories(Folder() + "/sub");
    std::filesystem::create_directories(Folder() + "/abs");
    // The files are empty but have to exist, because a name that is found nowhere gives a pop-up
    // instead of a load.
    for (const char* name :
         {"a.tlx", "b.map", "c", "d", "e", "sub/f.tlx", "with blank.tlx", "abs/g.tlx"})
        Write(name, "");
    // The scratch folder may be reached through a symbolic link, and the paths handed to the tree
    // are resolved ones.
    const std::string folder = std::filesystem::canonical(Folder()).string();
    // Six different keywords end in the same LoadFile call. A name with a blank needs quotes, and
    // an absolute path is taken as it is instead of being joined to the configuration's folder.
    const Read read = ReadText(
        Write("data.cfg", "datafile = a.tlx\nmap = b.map\nparts = c\ntepik = d\nlpdm = e\ntxfile = "
                          "sub/f.tlx\ndatafile = \"with blank.tlx\"\ndatafile = \"" +
                              folder + "/abs/g.tlx\"\n"));
    EXPECT_EQ(read.errors, 0) << read.kept;
    const std::vector<std::string> expected = {"LoadFile " + folder + "/a.tlx",
                                               "LoadFile " + folder + "/b.map",
                                               "LoadFile " + folder + "/c",
                                               "LoadFile " + folder + "/d",
                                               "LoadFile " + folder + "/e",
                                               "LoadFile " + folder + "/sub/f.tlx",
                                               "LoadFile " + folder + "/with blank.tlx",
                                               "LoadFile " + folder + "/abs/g.tlx"};
    // Comparing the whole list also fixes the order: files are loaded in the order of their
    // statements.
    EXPECT_EQ(tree.calls, expected);
    EXPECT_TRUE(popups.empty());
}

// A file a statement names is looked for where the server looks for one its configuration names,
// its path taken as the server takes it; a file found nowhere is told as written, with each place.
TEST_F(StartupConfig, DataFilesAreFoundAsTheServerFindsThemOrToldWithThePlacesLookedIn) {
    FakeDataTree tree;
    std::filesystem::create_directories(Folder() + "/set");
    std::filesystem::create_directories(Folder() + "/data");
    // The names differ on purpose in letter case and folder, so this test needs a file system that
    // tells upper from lower case. Sample.TLX is found by its path, Beside.TLX only beside the
    // configuration, OTHER.TLX only when case is ignored, and Both.TLX competes with BOTH.TLX in
    // the other folder.
    Write("data/Sample.TLX", "");
    Write("set/Beside.TLX", "");
    Write("data/OTHER.TLX", "");
    Write("data/BOTH.TLX", "");
    Write("set/Both.TLX", "");
    const std::string scratch = std::filesystem::canonical(Folder()).string();
    const std::string set = scratch + "/set";
    // The current folder, where a relative path is looked for last.
    const auto working = [](const std::string& relative) {
        // Places named in the pop-up have their ".." steps worked out, unlike the paths handed to
        // the tree, which keep them: set/../data stays as it is there.
        return (std::filesystem::current_path() / relative).lexically_normal().string();
    };
    // Builds the text for a file found nowhere: the name as given, with forward slashes, then one
    // indented line for each place in the order of the search.
    const auto notFound = [](const std::string& given, const std::vector<std::string>& places) {
        std::string text = "Unable to open '" + given + "': it is in none of the places looked in:";
        for (const std::string& place : places)
            text += "\n    " + place;
        // The expected text goes through the program's own line breaking, so the test does not
        // depend on where the lines are broken.
        return BreakPopupText(text);
    };
    struct Row {
        std::string statement;
        std::string loaded; // the path the data tree is asked to load, or
        std::string popup;  // what the user is told
    };
    // The search tries the written path from the configuration's folder, then the bare name in
    // that folder, then a relative path from the current folder. Letter case is ignored only after
    // these fail: for ..\data\Both.TLX the exact set/Both.TLX wins over data/BOTH.TLX. An absolute
    // path has no third place, so Gone.map lists two.
    const Row rows[] = {
        {"datafile = ..\\data\\Sample.TLX", set + "/../data/Sample.TLX", ""},
        {"datafile = ../data/Sample.TLX", set + "/../data/Sample.TLX", ""},
        {"datafile = '..\\data\\Sample.TLX'", set + "/../data/Sample.TLX", ""},
        {"txfile = " + scratch + "\\data\\Sample.TLX", scratch + "/data/Sample.TLX", ""},
        // Not where the path says, but beside the configuration under its name.
        {"datafile = elsewhere\\Beside.TLX", set + "/Beside.TLX", ""},
        // Nowhere under its name, but where the path says under its name in other letter case.
        {"datafile = ..\\data\\Other.TLX", set + "/../data/OTHER.TLX", ""},
        {"datafile = ../DATA/other.tlx", set + "/../data/OTHER.TLX", ""},
        // Its name in other letter case only where its name is nowhere.
        {"datafile = ..\\data\\Both.TLX", set + "/Both.TLX", ""},
        {"map = Nomap.map", "", notFound("Nomap.map", {set + "/Nomap.map", working("Nomap.map")})},
        {"datafile = ..\\nodata\\Sample.TLX", "",
         notFound("../nodata/Sample.TLX", {scratch + "/nodata/Sample.TLX", set + "/Sample.TLX",
                                           working("../nodata/Sample.TLX")})},
        {"map = " + scratch + "/Gone.map", "",
         notFound(scratch + "/Gone.map", {scratch + "/Gone.map", set + "/Gone.map"})},
    };
    for (const Row& row : rows) {
        tree.calls.clear();
        popups.clear();
        // The configuration is written into set, which makes that folder the starting point for
        // every relative path in the rows.
        const Read read = ReadText(Write("set/start.cfg", row.statement + "\n"));
        // A missing data file is told in a pop-up but is no error of the configuration, so the
        // count stays at zero.
        EXPECT_EQ(read.errors, 0) << row.statement << ": " << read.kept;
        if (row.loaded.empty()) {
            EXPECT_TRUE(tree.calls.empty()) << row.statement;
            EXPECT_EQ(popups, std::vector<std::string>{row.popup}) << row.statement;
        } else {
            EXPECT_EQ(tree.calls, std::vector<std::string>{"LoadFile " + row.loaded})
                << row.statement;
            EXPECT_TRUE(popups.empty()) << row.statement;
        }
    }
}

TEST_F(StartupConfig, ErrorsAreCountedKeptAndTheRestTakesEffect) {
    struct Row {
        const char* text;
        const char* kept; // the first kept text
    };
    // Names are case-sensitive, so Aspeed is unknown. mem_max takes whole numbers only, and
    // 99999999999 is first held to 2147483647, the largest 32-bit value, and then refused by the
    // range check. A carriage return in the middle of a line is a wrong character, shown as \x0D,
    // not a line end.
    const Row rows[] = {
        {"mem_max = 1.5\n", "Line 1: Syntax Error near '1.5'"},
        {"foo[2] = 3\n", "Line 1: Undefined Identifier 'foo'"},
        {"Aspeed = 1\n", "Line 1: Undefined Identifier 'Aspeed'"},
        {"xmax1 = 1\n", "Line 1: Undefined Identifier 'xmax1'"},
        {"tzone = EST-5\n", "Line 1: Syntax Error near 'EST-5'"},
        {"aspeed = on\n", "Line 1: Syntax Error near 'on'"},
        {"special_mode = 1\n", "Line 1: Syntax Error near 'special_mode'"},
        {"aspeed 2\n", "Line 1: Syntax Error near '2'"},
        {"aspeed = \r2\n", "Line 1: Syntax Error near '\\x0D'"},
        {"mem_max = 4096\n", "Line 1: mem_max 4096 is outside 0 to 2047"},
        {"mem_max = 99999999999\n", "Line 1: mem_max 2147483647 is outside 0 to 2047"},
        {"mem_max = -2\n", "Line 1: mem_max -2 is outside 0 to 2047"},
    };
    for (const Row& row : rows) {
        StartupSettings = StartupSettings_t{};
        // The extra line shows that the reader picks up again after the faulty one. The rest of a
        // faulty line is skipped, which is why each row counts a single error.
        const Read read = ReadText(Write("errors.cfg", std::string(row.text) + "xmax = 4\n"));
        EXPECT_EQ(read.result, 1) << row.text;
        EXPECT_EQ(read.errors, 1) << row.text;
        EXPECT_EQ(read.kept, row.kept) << row.text;
        EXPECT_EQ(StartupSettings.xMax, 4.0f) << "the next line still counts: " << row.text;
        // The default is still there: a refused mem_max is not clamped to the nearest limit and
        // stored.
        EXPECT_EQ(StartupSettings.memoryMax, -1) << row.text;
    }
}

TEST_F(StartupConfig, SignificantDigitsAreWhatADoubleCanShow) {
    struct Row {
        const char* text;
        int digits; // what the front end holds afterwards; 4 when refused
        const char* kept;
    };
    // The upper limit of 17 is the number of decimal digits that tells any two doubles apart. Both
    // ends of the range, 1 and 17, are accepted, and their neighbours 0 and 18 are refused.
    const Row rows[] = {
        {"significant_digits = 1\n", 1, ""},
        {"significant_digits = 17\n", 17, ""},
        {"significant_digits = 18\n", 4, "Line 1: significant_digits 18 is outside 1 to 17"},
        {"significant_digits = 1000000000\n", 4,
         "Line 1: significant_digits 1000000000 is outside 1 to 17"},
        {"significant_digits = 0\n", 4, "Line 1: significant_digits 0 is outside 1 to 17"},
        {"significant_digits = -3\n", 4, "Line 1: significant_digits -3 is outside 1 to 17"},
    };
    for (const Row& row : rows) {
        // Set to 4 before each read, so a refused row can be seen to leave the earlier value
        // alone.
        FrontEndSettings.significantDigits = 4;
        CommandWatch watch;
        const Read read = ReadText(Write("digits.cfg", std::string(row.text) + "xmax = 4\n"));
        EXPECT_EQ(read.result, 1) << row.text;
        EXPECT_EQ(read.kept, row.kept) << row.text;
        EXPECT_EQ(FrontEndSettings.significantDigits, row.digits) << row.text;
        const std::vector<int> types = watch.Types();
        // An accepted value is sent to the server during the read itself, once; a refused one
        // sends nothing.
        EXPECT_EQ(std::count(types.begin(), types.end(), SignificantDigitsCmd::kType),
                  *row.kept ? 0 : 1)
            << row.text;
        EXPECT_EQ(StartupSettings.xMax, 4.0f) << "the next line still counts: " << row.text;
    }
}

TEST_F(StartupConfig, ASyntaxErrorIsReportedWithItsLine) {
    const Read read = ReadText(Write("line3.cfg", "xmax = 1\n# comment\nxmin = = 2\nymax = 3\n"));
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.kept, "Line 3: Syntax Error near '='");
    // The message line, long enough to go on in a second entry.
    std::string shown;
    // A long message is split into entries, and a continuation starts with three blanks. Those
    // blanks are cut off and the piece is joined to the one before, while an entry that starts a
    // message gets a line break in front. The search below can then match the whole message
    // wherever it was split.
    for (const std::string& line : read.lines)
        shown += line.rfind("   ", 0) == 0 ? line.substr(3) : "\n" + line;
    EXPECT_NE(shown.find("\n" + ProgramName + ": Configuration file " + Folder() +
                         "/line3.cfg, Line 3: Syntax Error near '='"),
              std::string::npos)
        << shown;
    EXPECT_EQ(StartupSettings.yMax, 3.0f);
    // An error at the line's end is on that line too.
    const Read atEnd = ReadText(Write("end.cfg", "xmax = 1\nxmin =\nymax = 3\n"));
    EXPECT_EQ(atEnd.kept, "Line 2: Syntax Error near '\\x0A'");
}

TEST_F(StartupConfig, OnlyTheFirstFiveErrorsAreKept) {
    std::string text;
    for (int i = 1; i <= 7; ++i)
        text += "bad" + std::to_string(i) + " = 1\n";
    const Read read = ReadText(Write("seven.cfg", text));
    // Counting goes on after the fifth error although no more texts are kept.
    EXPECT_EQ(read.errors, 7);
    // The argument is the number of blanks put before each text; the texts are joined by line
    // breaks, with none after the last.
    EXPECT_EQ(JoinConfigErrors(2),
              "  Line 1: Undefined Identifier 'bad1'\n  Line 2: Undefined Identifier 'bad2'\n"
              "  Line 3: Undefined Identifier 'bad3'\n  Line 4: Undefined Identifier 'bad4'\n"
              "  Line 5: Undefined Identifier 'bad5'");
}

TEST_F(StartupConfig, AnErrorInAnUnendedLastLineAbandonsTheRead) {
    // The last line has no line end. After an error the reader skips to the end of the line, and
    // here it meets the end of the file instead, which gives -2. A last line without an error may
    // be unended, as other tests here show.
    const std::string path = Write("abandoned.cfg", "xmax = 5\nxmin = = 1");
    EXPECT_EQ(ReadText(path).result, -2);
    CommandWatch watch;
    ApplyStartupConfig(path);
    // The switch-on command still goes out after an abandoned read, but neither the initial
    // settings nor the request that would start a wait.
    EXPECT_EQ(watch.Types(), KindsOf<DisplaySwitchOnCmd>()) << "the settings read are not sent";
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], BreakPopupText("The configuration file '" + path +
                                        "' contained errors.\n\nNo configuration loaded.\n\n"
                                        "  Line 2: Syntax Error near '='"));
    EXPECT_EQ(kinds, std::vector<gui::BoxKind>{gui::BoxKind::Error});
}

// Errors are shown once, with the file they were read from: an abandoned read's at once (no wait
// follows it), a whole read's by the end of its wait, and no later wait shows them again.
TEST_F(StartupConfig, ErrorsAreShownOnceNamingTheirFile) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the first zero, where a plain literal would be cut. The
    // content splits into three lines, each starting with a byte the language does not know, and
    // the third has no line end, so the read is abandoned. The name holds a byte that is not valid
    // UTF-8 and is shown as \xE9.
    const std::string picture = Write("picture\xE9.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s);
    const std::string shownPicture = Folder() + "/picture\\xE9.png";
    // Its faulty line is ended, so this file is read whole and its error waits for the end of the
    // wait.
    const std::string read = Write("read.cfg", "foo = 1\naspeed = 2\n");
    const std::string good = Write("good.cfg", "aspeed = 2\n");
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> popups;
    };
    // The steps build on each other: each one starts with the kept errors the one before left
    // behind, so their order matters.
    const Step steps[] = {
        {"a picture is no configuration",
         [&] { ApplyStartupConfig(picture); },
         {"The configuration file '" + shownPicture +
          "' contained errors.\n\nNo configuration loaded.\n\n"
          "  Line 1: Syntax Error near '\\x89'\n  Line 2: Syntax Error near '\\x1A'\n"
          "  Line 3: Syntax Error near '\\x00'"}},
        {"the next wait", [] { EndWait(); }, {}},
        {"a good configuration and its wait",
         [&] {
             ApplyStartupConfig(good);
             EndWait();
         },
         {}},
        {"a configuration read with an error", [&] { ApplyStartupConfig(read); }, {}},
        {"its wait",
         [] { EndWait(); },
         {"The configuration file '" + read +
          "' contained errors:\n\n  Line 1: Undefined Identifier 'foo'"}},
        {"a data file's wait after it", [] { EndWait(); }, {}},
        {"the picture again, before the wait of the one read",
         [&] {
             // The error of this read is still kept when the picture is read. The picture's read
             // replaces it, so the wait at the end has nothing left to show and one pop-up
             // remains.
             ApplyStartupConfig(read);
             popups.clear();
             ApplyStartupConfig(picture);
             EndWait();
         },
         {"The configuration file '" + shownPicture +
          "' contained errors.\n\nNo configuration loaded.\n\n"
          "  Line 1: Syntax Error near '\\x89'\n  Line 2: Syntax Error near '\\x1A'\n"
          "  Line 3: Syntax Error near '\\x00'"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared for each step, so an empty expected list means that this step showed nothing,
        // not that nothing was ever shown.
        popups.clear();
        CommandWatch watch;
        step.act();
        std::vector<std::string> expected;
        for (const std::string& text : step.popups)
            expected.push_back(BreakPopupText(text));
        EXPECT_EQ(popups, expected);
    }
}

TEST_F(StartupConfig, BytesThatAreNoTextAreShownByTheirValues) {
    using namespace std::string_literals;
    // Valid UTF-8 passes unchanged, and bytes that are control characters or not valid UTF-8
    // become \x and two hexadecimal digits. C2 85 is well formed but encodes the control character
    // U+0085. ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, just past
    // the last code point, so each of their bytes is shown by itself.
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain text ~", "plain text ~"},
        {"tab\tnewline\ndel\x7F", "tab\\x09newline\\x0Adel\\x7F"},
        {"zero \0 byte"s, "zero \\x00 byte"},
        {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x8C\x8D",
         "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x8C\x8D"},
        {"Latin-1 Z\xFCrich", "Latin-1 Z\\xFCrich"},
        {"overlong \xC0\x80", "overlong \\xC0\\x80"},
        {"C1 control \xC2\x85", "C1 control \\xC2\\x85"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"beyond \xF4\x90\x80\x80", "beyond \\xF4\\x90\\x80\\x80"},
        {"cut short \xE2\x82", "cut short \\xE2\\x82"},
        {"lone continuation \x80x", "lone continuation \\x80x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
}

TEST_F(StartupConfig, TextsLongerThanAValueCellAreKeptErrors) {
    // The reader holds at most 255 characters of a text, so 300 is too long both for a bare name
    // and for a quoted one.
    const std::string longName(300, 'n');
    const Read read = ReadText(Write("long.cfg", "datafile = " + longName + "\nxmax = 2\n" +
                                                     "tzone = \"" + longName + "\"\n"));
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.errors, 2);
    // The error quotes the 255 characters that fitted and marks the cut with three dots.
    EXPECT_NE(read.kept.find("Line 1: Syntax Error near '" + std::string(255, 'n') + "...'"),
              std::string::npos)
        << read.kept.substr(0, 80);
    // The statement between the two long texts took effect, so the reader finds its place again
    // after an overlong text.
    EXPECT_EQ(StartupSettings.xMax, 2.0f);
}

TEST_F(StartupConfig, AZeroByteInATextIsASyntaxError) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes in the strings. The last statement also lacks its closing
    // quote: it must still end with its line, or it would swallow the xmax line that follows.
    for (const std::string& statement : {"tzone = \"\0\"\n"s, "tzone = \"EST\0\0\0 -2\"\n"s,
                                         "datafile = '\0a.tlx'\n"s, "tzone = \"\0\n"s}) {
        TimeZoneSetting = TimeZoneSetting_t{};
        StartupSettings = StartupSettings_t{};
        const Read read = ReadText(Write("zero.cfg", statement + "xmax = 4\n"));
        EXPECT_EQ(read.result, 1);
        EXPECT_EQ(read.errors, 1);
        // Only the start is compared, because the text quoted after it depends on the statement.
        EXPECT_EQ(read.kept.rfind("Line 1: Syntax Error near '", 0), 0u) << read.kept;
        // The zone keeps its default kind: a text with a zero byte is refused as a whole and not
        // cut at the zero.
        EXPECT_EQ(TimeZoneSetting.kind, TimeZoneSetting_t{}.kind);
        EXPECT_EQ(StartupSettings.xMax, 4.0f) << "the next line still counts";
    }
}

TEST_F(StartupConfig, WindowsLineEndsAreLineEnds) {
    const Read read = ReadText(Write("crlf.cfg", "xmax = 1\r\nfoo = 2\r\nymax = 3\r\n"));
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.kept, "Line 2: Undefined Identifier 'foo'");
    EXPECT_EQ(StartupSettings.yMax, 3.0f);
}

TEST_F(StartupConfig, AFileThatCannotBeOpenedIsReportedWithTheReason) {
    // A FIFO without a writer blocks an ordinary open for reading, so the reader has to find out
    // what kind of file it has before it waits on one.
    ASSERT_EQ(mkfifo((Folder() + "/fifo.cfg").c_str(), 0600), 0);
    std::filesystem::create_directories(Folder() + "/folder.cfg");
    const std::pair<std::string, const char*> rows[] = {
        {Folder() + "/missing.cfg", "No such file or directory"},
        {Folder() + "/folder.cfg", "it is a directory"},
        // Nobody writes to it: it is refused, never waited on.
        {Folder() + "/fifo.cfg", "it is a FIFO"},
    };
    for (const auto& [path, reason] : rows) {
        popups.clear();
        kinds.clear();
        // A read that waits ends the program rather than holding it for good.
        alarm(30);
        // The direct read gives the result code and LoadConfigFile the report to the user; between
        // them exactly one pop-up may appear.
        EXPECT_EQ(ReadStartupConfig(path), -1) << path;
        CommandWatch watch;
        LoadConfigFile(path);
        // Cancels the pending alarm, which would otherwise end the test program during a later
        // test.
        alarm(0);
        // Nothing is loaded and nothing waits: the read ends at once.
        const auto sent = watch.Types();
        ASSERT_FALSE(sent.empty()) << path;
        EXPECT_EQ(sent.back(), KindsOf<DisplaySwitchOnCmd>().front()) << path;
        // The path is not passed on to the server as a configuration of its own either.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), KindsOf<LoadFileCmd>().front()), 0) << path;
        ASSERT_EQ(popups.size(), 1u) << path;
        EXPECT_EQ(popups[0], BreakPopupText("Unable to open configuration file '" + path +
                                            "': " + reason + ".\n"));
        EXPECT_EQ(kinds, std::vector<gui::BoxKind>{gui::BoxKind::Error}) << path;
    }
}

// A configuration named on the command line by its name alone, in the input folder, is told as
// what it is, as when it is named by its path: a FIFO is no missing file.
TEST_F(StartupConfig, AConfigurationNamedAloneIsToldAsWhenNamedByItsPath) {
    ASSERT_EQ(mkfifo((Folder() + "/fifo.cfg").c_str(), 0600), 0);
    std::filesystem::create_directories(Folder() + "/folder.cfg");
    // InputFolder is not covered by the fixture, so it is saved here and put back at the end of
    // the test.
    const std::string savedInput = InputFolder;
    InputFolder = Folder();
    const std::pair<std::string, const char*> rows[] = {
        {"fifo.cfg", "it is a FIFO"},
        {"FIFO.CFG", "it is a FIFO"}, // found lower-cased
        {"folder.cfg", "it is a directory"},
    };
    for (const auto& [name, reason] : rows) {
        // The lower-case name is used for the expected text and for the full path, since FIFO.CFG
        // itself does not exist and is found as fifo.cfg.
        std::string lowered = name;
        // The parameter is an unsigned char because tolower is undefined for negative values other
        // than EOF.
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::string told = BreakPopupText("Unable to open configuration file '" + Folder() +
                                                "/" + lowered + "': " + reason + ".\n");
        // The first round gives the bare name, to be looked up in the input folder, and the second
        // the full path; both must lead to the same text.
        for (const std::string& given : {name, Folder() + "/" + lowered}) {
            popups.clear();
            // A read that waits ends the program rather than holding it for good.
            alarm(30);
            const std::string path = FindStartupConfig(ParseFrontEndOptions({"quor3D", given}));
            // An empty path leaves nothing to load. Whichever of the two calls tells the user, the
            // list must hold that one text and no second one.
            if (!path.empty())
                LoadConfigFile(path);
            alarm(0);
            EXPECT_EQ(popups, std::vector<std::string>{told}) << given;
        }
    }
    InputFolder = savedInput;
}

// Whether this process holds the file open.
bool HeldOpen(const std::string& path) {
    const std::filesystem::path wanted = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // Reading a link may fail without harm: the result is then an empty path, which matches
        // nothing, and the search goes on.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == wanted)
            return true;
    }
    return false;
}

TEST_F(StartupConfig, AnErrorOfAnyKindWhileReadingLeavesNothingOpen) {
    FakeControlPanel panel;
    FakeDataTree tree;
    tree.throwOnLoadFile = true;
    Write("a.tlx", "");
    const std::string path = Write("throws.cfg", "xmax = 1\ndatafile = a.tlx\nymax = 2\n");
    {
        // With a server, so that the controls are really disabled.
        CommandWatch watch(false);
        MessageLines lines;
        // The exception must end inside ApplyStartupConfig, which reports it as a message and
        // still closes the file.
        EXPECT_NO_THROW(ApplyStartupConfig(path));
        EXPECT_FALSE(HeldOpen(path)) << "the file is closed";
        EXPECT_FALSE(panel.Window()->isEnabled());
        EXPECT_EQ(watch.Types(), KindsOf<DisplaySwitchOnCmd>()) << "no settings, no wait";
        EXPECT_EQ(StartupSettings.xMax, 1.0f);
        EXPECT_EQ(StartupSettings.yMax, 0.0f) << "reading stopped at the error";
        std::string shown;
        for (const std::string& entry : lines.Lines())
            shown += entry.rfind("   ", 0) == 0 ? entry.substr(3) : "\n" + entry;
        EXPECT_NE(shown.find(path + ": no memory for"), std::string::npos) << shown;
        // Closes the link so that the commands queued for a server in this block do not stay
        // behind for later tests.
        CloseCommLink();
    }

    // The reader is gone with its read: a report afterwards names no file, and the next read
    // starts afresh.
    MessageLines lines;
    ConfigSyntaxError("x");
    ASSERT_FALSE(lines.Lines().empty());
    EXPECT_EQ(lines.Lines().back(),
              ProgramName + ": Configuration file , Line 0: Syntax Error near 'x'");
    tree.throwOnLoadFile = false;
    StartupSettings = StartupSettings_t{};
    const Read read = ReadText(Write("next.cfg", "ymax = 3\nfoo = 1\n"));
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.kept, "Line 2: Undefined Identifier 'foo'");
    EXPECT_EQ(StartupSettings.yMax, 3.0f);
}

TEST_F(StartupConfig, InitialBoundsAreChecked) {
    struct Row {
        const char* text;
        bool popup;
    };
    // Bounds not given stay at zero, so a maximum that is left out equals its minimum. The
    // cartesian system needs a range in x, y and z, the spherical one only in x and y. With no
    // system named, x and y must be given both or not at all, and z does not matter.
    const Row rows[] = {
        {"coords = cartesian\nxmax = 1\nymax = 1\n", true}, // z max equals z min
        {"coords = cartesian\nxmax = 1\nymax = 1\nzmax = 1\n", false},
        {"coords = spherical\nxmax = 1\nymax = 1\n", false},
        {"coords = spherical\nxmax = 1\n", true},
        {"xmax = 1\n", true},            // no system, but only x given
        {"xmax = 1\nymax = 2\n", false}, // no system: both given
        {"zmax = 1\n", false},           // no system: neither x nor y
    };
    for (const Row& row : rows) {
        // Bounds from the row before would otherwise fill the gaps that the next row is meant to
        // have.
        StartupSettings = StartupSettings_t{};
        popups.clear();
        kinds.clear();
        // Bad bounds do not make the read fail: the result stays 1 and the user is told in a
        // pop-up.
        EXPECT_EQ(ReadText(Write("bounds.cfg", row.text)).result, 1);
        EXPECT_EQ(popups.size(), row.popup ? 1u : 0u) << row.text;
        if (row.popup && !popups.empty()) {
            EXPECT_EQ(popups[0], BreakPopupText("Config Error: Bad or Missing values for\nthe "
                                                "bounds of an inital coordinate system"));
            EXPECT_EQ(kinds, std::vector<gui::BoxKind>{gui::BoxKind::Error}) << row.text;
        }
    }
}

TEST_F(StartupConfig, ALoadResetsTheSceneAndSendsTheSettings) {
    FakeControlPanel panel;
    FakeDataTree tree;
    // Values left by an earlier configuration. They differ from those in the file, so the two
    // settings commands below show what was cleared, what was kept and what was read.
    StartupSettings.xMax = 9;
    StartupSettings.memoryMax = 1048576;
    CommandWatch watch;
    LoadConfigFile(Write("load.cfg", "mem_max = 64\ncoords = cartesian\nxmax = 1\nymax = 1\n"
                                     "zmax = 1\n"));
    // The animation speed of 5 frames a second goes as its interval (command 3).
    EXPECT_EQ(watch.Types(), (KindsOf<ResetSceneCmd, AnimationIntervalCmd, VerticalStretchCmd,
                                      AnnotationCmd, InitialSettingsCmd, InitialSettingsCmd,
                                      FrameStepCmd, DisplaySwitchOnCmd, AcknowledgeRequestCmd>()));
    // The interval is the inverse of the speed: 1 / 5 = 0.2 seconds.
    EXPECT_EQ(watch.Sent<AnimationIntervalCmd>(1).interval, 0.2f);
    EXPECT_EQ(tree.calls.front(), "UnloadAll");
    EXPECT_EQ(panel.calls[0], "ApplyTimeZone 0 (none)");
    EXPECT_EQ(panel.calls[1], "StopAnimation");
    EXPECT_EQ(watch.Sent<AnnotationCmd>(3).subKind, kAnnotationDeleteAll)
        << "every annotation goes";
    // Initial settings go out twice, once for the reset scene at position 4 and once for what the
    // file says at position 5. The first still carries the old memory limit of 1048576 bytes, the
    // second 64 * 1048576 = 67108864.
    const InitialSettingsCmd before = watch.Sent<InitialSettingsCmd>(4);
    EXPECT_EQ(before.ranges[0], 0.0f) << "the bounds are cleared first";
    EXPECT_EQ(before.memoryMaximum, 1048576) << "the memory limit is kept";
    const InitialSettingsCmd read = watch.Sent<InitialSettingsCmd>(5);
    EXPECT_EQ(read.memoryMaximum, 67108864);
    EXPECT_EQ(read.coordinateKind, kCoordinatesCartesian);
    EXPECT_EQ(read.ranges[0], 1.0f);
    EXPECT_EQ(FrontEndSettings.animationSpeed, 5.0f);
}

TEST_F(StartupConfig, AServerConfigurationIsPassedOnByPath) {
    std::string header = "{Quor_Config}";
    // The zero byte is added by itself, since a string made from a plain literal ends before it.
    // It is part of the mark: the file below with the same word followed by text is not taken for
    // a server configuration.
    header.push_back('\0');
    header += std::string(40, '\1');
    const std::string path = Write("scene.cfg", header);
    EXPECT_TRUE(IsConfigFile(path));
    EXPECT_FALSE(IsConfigFile(Write("text.cfg", "{Quor_Config} but text\n")));
    // A file that does not exist gives false and no exception.
    EXPECT_FALSE(IsConfigFile(Folder() + "/none.cfg"));
    CommandWatch watch;
    LoadConfigFile(path);
    // The scene is reset as for a text configuration, but then the file's path is sent instead of
    // its statements. The frame step, the switch-on and the acknowledge request of a text load are
    // not sent here.
    EXPECT_EQ(watch.Types(), (KindsOf<ResetSceneCmd, AnimationIntervalCmd, VerticalStretchCmd,
                                      AnnotationCmd, InitialSettingsCmd, LoadFileCmd>()));
    EXPECT_EQ(watch.Sent<LoadFileCmd>(5), (LoadFileCmd{.kind = 0, .path = path, .fileId = 0}));
}

} // namespace
