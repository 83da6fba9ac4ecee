// Start-up's decisions: the variant and options from the command line, the
// root folder's fallback, the input and output folders with their pop-ups, the
// layout archives and the main window's frame by screen size.

#include "core/front_end_start.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks the start-up decisions as functions of their arguments, mostly through tables whose rows
// pair inputs with the exact names, flags, folders and pop-up texts expected. The folder tests
// hand in a probe that looks paths up in a map, so no directory has to exist on the disk. The
// tests share only constants and that probe maker, and can run in any order.
TEST(FrontEndStart, TheVariantComesFromTheProgramsName) {
    struct Row {
        const char* program;
        int variant;
        const char* name;
    };
    // The name is what follows the last slash or backslash, less a trailing ".exe" in either case.
    // It has to match a known program as a whole, ignoring case: "zelda" does not count as "zel".
    // An unknown name gets variant 0 but is kept as the program's name, and only an empty one is
    // replaced by "quor3D".
    const Row rows[] = {
        {"/opt/quor/bin/quor3D", 0, "quor3D"},
        {"C:\\quor\\bin\\ZEL.EXE", 1, "ZEL"},
        {"zel", 1, "zel"},
        {"./RASKO", 2, "RASKO"},
        {"/x/MOREX3D.Exe", 3, "MOREX3D"},
        // A dot other than a trailing ".exe" is part of the name: another program.
        {"/x/morex3D.bin", 0, "morex3D.bin"},
        {"/x/zelda", 0, "zelda"},
        {"/x/.hidden", 0, ".hidden"},
        {"/x/", 0, "quor3D"},
        {"", 0, "quor3D"},
    };
    for (const Row& row : rows) {
        const FrontEndOptions options = ParseFrontEndOptions({row.program});
        EXPECT_EQ(options.variant, row.variant) << row.program;
        EXPECT_EQ(options.programName, row.name) << row.program;
    }
    // A list without even the program's name is accepted and gives the default name.
    EXPECT_EQ(ParseFrontEndOptions({}).programName, "quor3D");
    EXPECT_STREQ(VariantTitle(0), "ZEL : quor3D");
    EXPECT_STREQ(VariantTitle(1), "zel");
    // The prefix cannot be derived from the program's name: variant 2 is started as RASKO but
    // reads variables that begin with PLIM.
    EXPECT_STREQ(VariantEnvironmentPrefix(2), "PLIM");
    EXPECT_STREQ(VariantEnvironmentPrefix(3), "MOREX");
}

TEST(FrontEndStart, DebugOptionsSetTheirBits) {
    struct Row {
        std::vector<std::string> arguments;
        int32_t flags;
    };
    // The number after the option is the position of the bit to set: 3 gives 0x08 and 7 gives
    // 0x80, so both together give 0x88. Position 8 still counts, while 9 and -1 set nothing.
    // Numbers follow the C prefixes for hexadecimal and octal, and the option's word is matched in
    // either case, with or without its dash.
    const Row rows[] = {
        {{"quor3D", "-debug", "3", "-debug", "7"}, 0x88},
        {{"quor3D", "-debug", "9"}, 0},
        {{"quor3D", "-DEBUG", "3"}, 0x08},
        {{"quor3D", "debug", "3"}, 0x08},
        {{"quor3D", "-debug", "0x3"}, 0x08},
        {{"quor3D", "-debug", "010"}, 0x100}, // octal 8
        {{"quor3D", "-debug", "-1"}, 0},
        {{"quor3D", "-debug"}, 0},       // the last argument: a configuration name, no flag
        {{"quor3D", "--debug", "3"}, 0}, // only one '-' is dropped
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseFrontEndOptions(row.arguments).debugFlags, row.flags)
            << row.arguments[1] << " " << (row.arguments.size() > 2 ? row.arguments[2] : "");
}

TEST(FrontEndStart, TheFirstPlainArgumentNamesTheConfiguration) {
    // The first argument that is not part of a debug pair wins, and later ones are ignored. The
    // name is kept both as typed and in lower case.
    FrontEndOptions options = ParseFrontEndOptions({"quor3D", "Setup.CFG", "other.cfg"});
    EXPECT_EQ(options.configName, "Setup.CFG");
    EXPECT_EQ(options.configNameLowered, "setup.cfg");
    // The pair "-debug 3" is consumed first, so the name is found behind it. It loses its one
    // leading dash like an option would.
    options = ParseFrontEndOptions({"quor3D", "-debug", "3", "-Start.cfg"});
    EXPECT_EQ(options.configName, "Start.cfg");
    EXPECT_EQ(options.configNameLowered, "start.cfg");
    EXPECT_EQ(options.debugFlags, 0x08);
    // Names are cut to 254 characters, and the lowered copy is cut at the same place.
    options = ParseFrontEndOptions({"quor3D", std::string(300, 'A')});
    EXPECT_EQ(options.configName, std::string(254, 'A'));
    EXPECT_EQ(options.configNameLowered, std::string(254, 'a'));
    EXPECT_TRUE(ParseFrontEndOptions({"quor3D"}).configName.empty());
}

// Two parts are taken off the path, the program and the folder that holds it, with either kind of
// separator. When nothing remains the answer is empty: "/bin/quor3D" leaves only the text before
// its first slash, and "bin/quor3D" has no second separator to cut at.
TEST(FrontEndStart, TheRootFallsBackToTheParentOfTheProgramsFolder) {
    EXPECT_EQ(RootFolderFallback("/opt/quor/bin/quor3D"), "/opt/quor");
    EXPECT_EQ(RootFolderFallback("C:\\quor\\bin\\quor3D.exe"), "C:\\quor");
    EXPECT_EQ(RootFolderFallback("bin/quor3D"), "");
    EXPECT_EQ(RootFolderFallback("/quor3D"), "");
    EXPECT_EQ(RootFolderFallback("/bin/quor3D"), "");
    EXPECT_EQ(RootFolderFallback("quor3D"), "");
}

// A file system of named folders with their access.
FolderProbe Folders(std::map<std::string, FolderAccess> folders) {
    // The map is captured by value because the returned probe outlives this function's parameter.
    return [folders](const std::string& path) {
        const auto found = folders.find(path);
        // A path that is not in the map gets a default FolderAccess, which the choosers report as
        // "not a valid directory".
        return found == folders.end() ? FolderAccess{} : found->second;
    };
}

// The flags stand for an existing directory, read permission and write permission, in this order.
constexpr FolderAccess kReadWrite{true, true, true};
constexpr FolderAccess kReadOnly{true, true, false};
constexpr FolderAccess kNoRead{true, false, false};

// The order of preference is the variable's folder, the current folder, then the root. Reading is
// what decides here: a folder without write permission is still chosen, and the pop-up only warns
// about saving. With /in unreadable and /cur read-only, the choice is /cur and the text carries
// both the reason and the warning.
TEST(FrontEndStart, TheInputFolderAndItsPopups) {
    struct Row {
        const char* variable;
        FolderAccess input;
        FolderAccess current;
        const char* folder;
        const char* popup;
    };
    const Row rows[] = {
        {"/in", kReadWrite, kReadWrite, "/in", ""},
        {"/in", kReadOnly, kReadWrite, "/in",
         "The Directory /in specified by the 'QUOR_INPUT_PATH' environment variable does not have "
         "write permission.  You will be unable to save config, transform or color files to this "
         "directory"},
        {"/in", kNoRead, kReadWrite, "/cur",
         "The Directory /in specified by the 'QUOR_INPUT_PATH' environment variable does not have "
         "read permission.  The Current Directory /cur will be used instead."},
        {"/in", kNoRead, kReadOnly, "/cur",
         "The Directory /in specified by the 'QUOR_INPUT_PATH' environment variable does not have "
         "read permission.  The Current Directory /cur will be used instead.  However, it does not "
         "have write permission.  You will be unable to save config, transform or color files to "
         "this directory"},
        {"/in", kNoRead, kNoRead, "/root",
         "The Directory /in specified by the 'QUOR_INPUT_PATH' environment variable does not have "
         "read permission.  The Directory /root specified by the 'QUOR_PATH' environment variable "
         "will be used instead."},
        {"/in", FolderAccess{}, kReadWrite, "/cur",
         "The Directory /in specified by the 'QUOR_INPUT_PATH' environment variable is not a valid "
         "directory.  The Current Directory /cur will be used instead."},
        {"/in", FolderAccess{}, kReadOnly, "/cur",
         "The Directory /in specified by the 'QUOR_INPUT_PATH' environment variable is not a valid "
         "directory.  The Current Directory /cur will be used instead.  However, it does not have "
         "write permission.  You will be unable to save config, transform or color files to this "
         "directory"},
        {"/in", FolderAccess{}, kNoRead, "/root",
         "The Directory /in specified by the 'QUOR_INPUT_PATH' environment variable is not a valid "
         "directory.  The Directory /root specified by the 'QUOR_PATH' environment variable will "
         "be used instead."},
        {nullptr, FolderAccess{}, kReadWrite, "/cur", ""},
        {nullptr, FolderAccess{}, kReadOnly, "/cur",
         "The Current Directory /cur does not have write permission  You will be unable to save "
         "config, transform or color files to this directory"},
        {nullptr, FolderAccess{}, kNoRead, "/root",
         "The Current Directory /cur does not have read permission.  The Directory /root "
         "specified by the 'QUOR_PATH' environment variable will be used as QUOR_INPUT_PATH."},
    };
    for (const Row& row : rows) {
        // The root is left out of the probe's map although several rows end there, so it has to be
        // accepted as the last resort without passing a check.
        const FolderChoice choice =
            ChooseInputFolder(row.variable, "/cur", "/root", "QUOR",
                              Folders({{"/in", row.input}, {"/cur", row.current}}));
        EXPECT_EQ(choice.folder, row.folder) << row.popup;
        EXPECT_EQ(choice.popup, row.popup);
    }
    // The variant's variables are named.
    const FolderChoice zel =
        ChooseInputFolder("/in", "/cur", "/root", "ZEL", Folders({{"/cur", kNoRead}}));
    // With /in not listed and /cur unreadable the choice falls through to the root, so a single
    // text has to mention both variables.
    EXPECT_NE(zel.popup.find("'ZEL_INPUT_PATH'"), std::string::npos);
    EXPECT_NE(zel.popup.find("'ZEL_PATH'"), std::string::npos);
}

// Output needs read and write permission together, so a read-only folder is passed over instead of
// being chosen with a warning as for input. With both /out and /cur read-only the choice ends at
// the root.
TEST(FrontEndStart, TheOutputFolderAndItsPopups) {
    struct Row {
        const char* variable;
        FolderAccess output;
        FolderAccess current;
        const char* folder;
        const char* popup;
    };
    const Row rows[] = {
        {"/out", kReadWrite, kReadOnly, "/out", ""},
        {"/out", kReadOnly, kReadWrite, "/cur",
         "The Directory /out specified by the 'QUOR_OUTPUT_PATH' environment variable does not "
         "have read and write permission.  The Current Directory /cur will be used instead."},
        {"/out", kReadOnly, kReadOnly, "/root",
         "The Directory /out specified by the 'QUOR_OUTPUT_PATH' environment variable does not "
         "have read and write permission.  The Directory /root specified by the 'QUOR_PATH' "
         "environment variable will be used instead."},
        {"/out", FolderAccess{}, kReadWrite, "/cur",
         "The Directory /out specified by the 'QUOR_OUTPUT_PATH' environment variable is not a "
         "valid directory.  The Current Directory /cur will be used instead."},
        {"/out", FolderAccess{}, kNoRead, "/root",
         "The Directory /out specified by the 'QUOR_OUTPUT_PATH' environment variable is not a "
         "valid directory.  The Directory /root specified by the 'QUOR_PATH' environment variable "
         "will be used instead."},
        {nullptr, FolderAccess{}, kReadWrite, "/cur", ""},
        {nullptr, FolderAccess{}, kReadOnly, "/root",
         "The Current Directory /cur does not have read and write permission.  The Directory /root "
         "specified by the 'QUOR_PATH' environment variable will be used as QUOR_OUTPUT_PATH."},
    };
    // A row with no variable and a usable current folder expects an empty pop-up, since taking the
    // current folder is then the ordinary case.
    for (const Row& row : rows) {
        const FolderChoice choice =
            ChooseOutputFolder(row.variable, "/cur", "/root", "QUOR",
                               Folders({{"/out", row.output}, {"/cur", row.current}}));
        EXPECT_EQ(choice.folder, row.folder) << row.popup;
        EXPECT_EQ(choice.popup, row.popup);
    }
}

// Both sides of the screen have to reach a class's limits, or the next smaller class is tried.
// 1200 x 1000 still takes the 1280 files, but 1280 x 999 drops to the 1024 ones, and 1280 x 599
// fits no class however wide it is.
TEST(FrontEndStart, TheScreenChoosesTheArchivesAndTheFrame) {
    struct Row {
        int w, h;
        const char* main;
        const char* popups;
        const char* log;
        int frame[4];
    };
    // The log line starts with the class's nominal size and ends with the real one. A screen below
    // every class gives empty names and an empty log line, yet MainWindowFrame still fills in a
    // frame for it.
    const Row rows[] = {
        {1280,
         1024,
         "/r/lib/NT1280.vrf",
         "/r/lib/popups1280.vrf",
         "Using 1280x1024:  ScreenW = 1280  ScreenH = 1024",
         {0, 0, 200, 50}},
        {1200,
         1000,
         "/r/lib/NT1280.vrf",
         "/r/lib/popups1280.vrf",
         "Using 1280x1024:  ScreenW = 1200  ScreenH = 1000",
         {0, 0, 200, 50}},
        {1280,
         999,
         "/r/lib/NT1024.vrf",
         "/r/lib/popups1024.vrf",
         "Using 1024x768:  ScreenW = 1280  ScreenH = 999",
         {0, 0, 250, 50}},
        {1024,
         768,
         "/r/lib/NT1024.vrf",
         "/r/lib/popups1024.vrf",
         "Using 1024x768:  ScreenW = 1024  ScreenH = 768",
         {0, 0, 250, 50}},
        {800,
         600,
         "/r/lib/NT800.vrf",
         "/r/lib/NT800.vrf",
         "Using 800x600:  ScreenW = 800  ScreenH = 600",
         {0, 0, 255, 47}},
        {640, 480, "", "", "", {140, 0, 255, 47}},
        {1280, 599, "", "", "", {140, 0, 255, 47}},
    };
    for (const Row& row : rows) {
        const ResourceChoice choice = ChooseResourceFiles(row.w, row.h, "/r");
        EXPECT_EQ(choice.mainArchive, row.main) << row.w << "x" << row.h;
        EXPECT_EQ(choice.popupsArchive, row.popups) << row.w << "x" << row.h;
        EXPECT_EQ(choice.logLine, row.log);
        int frame[4];
        MainWindowFrame(row.w, row.h, frame);
        // The arrays are copied into vectors because comparing them directly would compare their
        // addresses, not their four numbers.
        EXPECT_EQ(std::vector<int>(frame, frame + 4), std::vector<int>(row.frame, row.frame + 4))
            << row.w << "x" << row.h;
    }
    // A screen below every class is told with its size and the least the program needs.
    EXPECT_EQ(ScreenTooSmallText(640, 480, "quor3D"),
              "The screen of 640 x 480 pixels is too small for 'quor3D', which needs one of at "
              "least 700 x 600. Program exiting");
}

} // namespace
