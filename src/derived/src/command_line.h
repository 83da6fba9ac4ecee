#pragma once

// The program's settings and its command line:
//   derived -f base -o output -c definitions -i scheme -m mode
// Option words are matched without regard to case and with or without one
// leading "-"; the long forms file, outfile, config, id and mode work too.

#include <string>

struct ProgramSettings {
    std::string baseFile;
    std::string outputFile = "DerivedDF.tlx";
    std::string batchFile;
    bool batchMode = false;
    int schemeIndex = -1;
    // 0 shows the status of the calculation; any other value hides it.
    int displayMode = 0;
};

// The run's settings.
ProgramSettings& Settings();

// Longest argument that the command line takes.
inline constexpr size_t MaxArgumentLength = 511;

// Reads the options into the settings; an empty text when they are sound,
// else the text of the last error met.
std::string ParseArguments(int argc, const char* const* argv, ProgramSettings& settings);

// The text shown for a command-line error.
std::string ArgumentErrorText(const std::string& error);

// Whether the usage is asked for: `--help` or `-h` where an option word goes (an option's value
// is no option word).
bool HelpAsked(int argc, const char* const* argv);
// The usage line, as `--help` prints it.
std::string UsageText();

// The folder above the folder that holds the program ("/opt/quor" for
// "/opt/quor/bin/derived"); empty when the path has no such folder.
std::string ProgramRootFolder(const std::string& programPath);

// The root folder of the installation: the first of QUOR_PATH, ZEL_PATH,
// PLIM_PATH and MOREX_PATH that is set, else the folder above the program's,
// else the current folder.
std::string RootFolder(const std::string& programPath);

// The product variant the calculator serves, which names the user's folder
// as the variant's front end does: that of the first of the variables above
// that is set (0 QUOR_PATH, 1 ZEL_PATH, 2 PLIM_PATH, 3 MOREX_PATH), else 0.
// The graphics server sets its own variant's variable for the calculator it
// starts.
int RootVariant();

// The dialog-layout archive for a screen of this size in pixels, the pop-up
// archive of its class (link/screen_classes.h); empty when the screen is
// below the smallest class (narrower than 700 or lower than 600).
std::string ResourceArchiveFor(int width, int height);
