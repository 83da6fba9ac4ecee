#pragma once

// The front end's start-up: the product variant and options from the command
// line, the debug log, the root, input and output folders, the layout archives
// by screen size, the main window, the link and the windows that live for the
// whole run, and the start-up configuration. The ways it ends and their exit
// codes are in core/exit_codes.h.

#include "core/exit_codes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QSize;
class StartupWindows;

struct FrontEndOptions {
    std::string programName = "quor3D"; // without folder, cut at its first '.'
    int variant = 0;
    int32_t debugFlags = 0;
    // The first plain argument as given (without one leading '-', at most 254 characters) and
    // lower-cased; empty when none was given.
    std::string configName;
    std::string configNameLowered;
};
FrontEndOptions ParseFrontEndOptions(const std::vector<std::string>& arguments);

// Names of the product variant.
const char* VariantEnvironmentPrefix(int variant);
const char* VariantTitle(int variant);

// The parent of the program's folder: the path before its second-to-last separator; empty when
// the path has fewer than two.
std::string RootFolderFallback(const std::string& programPath);

// A folder the front end settled on, and the pop-up text that says why, when there is one.
struct FolderChoice {
    std::string folder;
    std::string popup;
};
// What the file system's access tests say of a path.
struct FolderAccess {
    bool folder = false;
    bool readable = false;
    bool writable = false;
};
using FolderProbe = std::function<FolderAccess(const std::string& path)>;
FolderAccess ProbeFolder(const std::string& path);
// The input folder from P_INPUT_PATH (null when unset), the current folder and the root folder.
FolderChoice ChooseInputFolder(const char* variable, const std::string& current,
                               const std::string& root, const std::string& prefix,
                               const FolderProbe& probe = ProbeFolder);
// The output folder from P_OUTPUT_PATH, the current folder and the root folder.
FolderChoice ChooseOutputFolder(const char* variable, const std::string& current,
                                const std::string& root, const std::string& prefix,
                                const FolderProbe& probe = ProbeFolder);

// The layout archives for a screen of that size (its class in link/screen_classes.h), in the
// root's lib folder; a screen below the smallest class has none (empty paths).
struct ResourceChoice {
    std::string mainArchive;
    std::string popupsArchive;
    std::string logLine;
};
ResourceChoice ChooseResourceFiles(int screenWidth, int screenHeight, const std::string& root);
// The pop-up's text for a screen below the smallest class: its size and the least the program
// needs.
std::string ScreenTooSmallText(int screenWidth, int screenHeight, const std::string& program);
// The main window's place and size by the screen's class: x, y, width, height.
void MainWindowFrame(int screenWidth, int screenHeight, int frame[4]);

// The start-up configuration named on the command line: a name with a folder part as it stands,
// a bare name in the input folder; as given first, then lower-cased. Empty when a bare name names
// nothing there (a pop-up has said so).
std::string FindStartupConfig(const FrontEndOptions& options);

// quor3D's main: runs the program and answers its exit code. The application object exists; the
// windows of the run are made by `windows` when start-up comes to them.
int FrontEndMain(int argc, char** argv, StartupWindows& windows);
// Ends the event loop with the exit code (Quit from the menu, the main window closing).
void EndProgram(int code);
// The code EndProgram was last given; -1 before.
int RequestedExitCode();
