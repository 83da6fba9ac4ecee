/*
 * Runs the front end from the command line to the exit code. FrontEndMain reads the options,
 * settles the root, input and output folders, picks the archives for the screen, builds the
 * windows, loads the configuration asked for and stays in the event loop. Later steps read what
 * earlier ones stored, so the order matters: the folders need the variant's prefix and the
 * archives need the root. EndProgram ends the loop and leaves its code for FrontEndMain to return.
 * The folder choosers return warnings as text, which FrontEndMain shows.
 */
#include "core/front_end_start.h"

#include "core/about_dialogs.h"
#include "core/exit_codes.h"
#include "core/front_end_windows.h"
#include "core/graphics_window.h"
#include "core/layout_archives.h"
#include "core/main_menu.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "core/startup_config.h"
#include "core/wait_state.h"

#include "gui/application.h"
#include "gui/window_placement.h"
#include "link/screen_classes.h"
#include "platform/product_variants.h"
#include "platform/user_data_folder.h"
#include "ssclib/debug_log.h"
#include "ssclib/path_forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr size_t kArgumentLength = 254;
constexpr size_t kFolderLength = 512;

// The three tables are indexed by the product variant and must stay in step. Variant 0 is the
// default and has no program name of its own, hence the null in kVariantNames.
const char* const kPrefixes[] = {"QUOR", "ZEL", "PLIM", "MOREX"};
const char* const kTitles[] = {"ZEL : quor3D", "zel", "Rasko", "morex3D"};
const char* const kVariantNames[] = {nullptr, "zel", "Rasko", "morex3D"};

// Negative means that no exit was asked for; FrontEndMain then returns the event loop's own code.
int requestedExitCode = -1;

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Cut(const std::string& text, size_t length) {
    return text.size() > length ? text.substr(0, length) : text;
}

// Fills one or two %s places; with a single place the second text is ignored. A result over 2047
// characters is cut. The format itself is built at run time, so only fixed texts and the prefix
// may go into it, and folder names must come in as arguments.
std::string Format(const char* format, const std::string& a, const std::string& b = "") {
    char text[2048];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

// Uses the overload with an error code, so a working folder that has been removed gives "." and no
// exception.
std::string CurrentFolder() {
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    return error || current.empty() ? "." : current;
}

} // namespace

// The folder flag is separate because a plain file can be readable and writable too; the choosers
// need it to tell "not a directory" from "no permission".
FolderAccess ProbeFolder(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return {info.isDir(), info.isReadable(), info.isWritable()};
}

// A variant outside 0 to 3 falls back to entry 0. Variant 2 gives "PLIM", so its variables are
// PLIM_PATH, PLIM_INPUT_PATH and PLIM_OUTPUT_PATH.
const char* VariantEnvironmentPrefix(int variant) {
    return kPrefixes[variant >= 0 && variant <= 3 ? variant : 0];
}

const char* VariantTitle(int variant) {
    return kTitles[variant >= 0 && variant <= 3 ? variant : 0];
}

// The program's own name selects the variant, compared without regard to case. Of the other
// arguments, each "debug" takes the number after it, and the first one left over is the
// configuration name; further ones are ignored.
FrontEndOptions ParseFrontEndOptions(const std::vector<std::string>& arguments) {
    FrontEndOptions options;
    if (!arguments.empty()) {
        const std::string name = ProgramNameOf(arguments[0].c_str());
        if (!name.empty()) {
            options.programName = name;
            // Starts at 1, since the null name of variant 0 cannot be made into a string.
            for (int variant = 1; variant <= 3; ++variant)
                if (Lowered(name) == Lowered(kVariantNames[variant])) {
                    options.variant = variant;
                    break;
                }
        }
    }
    bool configTaken = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        // Cut before the dash is removed, so a name given with a dash keeps at most 253
        // characters. Only one leading dash goes: "--debug" becomes "-debug" and is not taken for
        // the debug option.
        std::string given = Cut(arguments[i], kArgumentLength);
        if (!given.empty() && given[0] == '-')
            given.erase(0, 1);
        const std::string lowered = Lowered(given);
        // A "debug" with nothing after it fails this test and is taken as the configuration name,
        // if none has been taken yet.
        if (lowered == "debug" && i + 1 < arguments.size()) {
            // Base 0 accepts decimal, 0x and octal forms. The number is a bit position, so "debug
            // 3" sets the flag 8 and repeated options add up. A number outside 0 to 8 is used up
            // without effect, and text that is no number counts as 0.
            const long bit = std::strtol(arguments[++i].c_str(), nullptr, 0);
            if (bit >= 0 && bit <= 8)
                options.debugFlags |= 1 << bit;
        } else if (!configTaken) {
            configTaken = true;
            options.configName = given;
            options.configNameLowered = lowered;
        }
    }
    return options;
}

// Cuts the path at its second separator from the end, which drops the program and the folder it is
// in: "/opt/tool/bin/prog" gives "/opt/tool". With fewer than two separators, as in "bin/prog",
// the result is empty and the caller tries something else.
std::string RootFolderFallback(const std::string& programPath) {
    int separators = 0;
    for (size_t i = programPath.size(); i > 0; --i)
        if (IsPathSeparator(programPath[i - 1]) && ++separators == 2)
            return programPath.substr(0, i - 1);
    return {};
}

// Prefers the folder named by the variable, then the current folder, then the root. Reading is
// required of the first two, while missing write permission only adds a warning. The root is the
// last resort and is not probed. An empty popup text means that there is nothing to tell the user.
FolderChoice ChooseInputFolder(const char* variable, const std::string& current,
                               const std::string& root, const std::string& prefix,
                               const FolderProbe& probe) {
    const std::string inputVar = "'" + prefix + "_INPUT_PATH'";
    const std::string rootVar = "'" + prefix + "_PATH'";
    const FolderAccess here = probe(current);
    const char* noWrite = "  You will be unable to save config, transform or color files to "
                          "this directory";
    if (!variable) {
        if (!here.readable)
            return {root, Format(("The Current Directory %s does not have read permission.  The "
                                  "Directory %s specified by the " +
                                  rootVar + " environment variable will be used as " + prefix +
                                  "_INPUT_PATH.")
                                     .c_str(),
                                 current, root)};
        if (!here.writable)
            return {current, Format(("The Current Directory %s does not have write permission" +
                                     std::string(noWrite))
                                        .c_str(),
                                    current)};
        return {current, ""};
    }
    const std::string given = variable;
    const FolderAccess there = probe(given);
    if (there.folder && there.readable) {
        if (there.writable)
            return {given, ""};
        return {given, Format(("The Directory %s specified by the " + inputVar +
                               " environment variable does not have write permission." + noWrite)
                                  .c_str(),
                              given)};
    }
    // The variable's folder cannot be used from here on. The lead holds one %s for it, and each
    // message below adds a second for the folder used in its place, so the arguments must keep
    // that order.
    const std::string cause =
        there.folder ? "does not have read permission." : "is not a valid directory.";
    const std::string lead =
        "The Directory %s specified by the " + inputVar + " environment variable " + cause + "  ";
    if (here.readable && here.writable)
        return {current, Format((lead + "The Current Directory %s will be used instead.").c_str(),
                                given, current)};
    if (here.readable)
        return {current, Format((lead +
                                 "The Current Directory %s will be used instead.  However, "
                                 "it does not have write permission." +
                                 noWrite)
                                    .c_str(),
                                given, current)};
    return {root, Format((lead + "The Directory %s specified by the " + rootVar +
                          " environment variable will be used instead.")
                             .c_str(),
                         given, root)};
}

// Tries the same places as ChooseInputFolder but asks for both read and write permission. With no
// variable set and a read-only current folder, the input stays in the current folder with a
// warning, while the output moves to the root.
FolderChoice ChooseOutputFolder(const char* variable, const std::string& current,
                                const std::string& root, const std::string& prefix,
                                const FolderProbe& probe) {
    const std::string outputVar = "'" + prefix + "_OUTPUT_PATH'";
    const std::string rootVar = "'" + prefix + "_PATH'";
    const FolderAccess here = probe(current);
    const bool hereBoth = here.readable && here.writable;
    if (!variable) {
        if (hereBoth)
            return {current, ""};
        return {root, Format(("The Current Directory %s does not have read and write permission.  "
                              "The Directory %s specified by the " +
                              rootVar + " environment variable will be used as " + prefix +
                              "_OUTPUT_PATH.")
                                 .c_str(),
                             current, root)};
    }
    const std::string given = variable;
    const FolderAccess there = probe(given);
    if (there.folder && there.readable && there.writable)
        return {given, ""};
    const std::string cause =
        there.folder ? "does not have read and write permission." : "is not a valid directory.";
    const std::string lead =
        "The Directory %s specified by the " + outputVar + " environment variable " + cause + "  ";
    if (hereBoth)
        return {current, Format((lead + "The Current Directory %s will be used instead.").c_str(),
                                given, current)};
    return {root, Format((lead + "The Directory %s specified by the " + rootVar +
                          " environment variable will be used instead.")
                             .c_str(),
                         given, root)};
}

// Both archives are taken from the root's "lib" folder. Their existence is not checked here;
// FrontEndMain does that through ArchiveMissing.
ResourceChoice ChooseResourceFiles(int w, int h, const std::string& root) {
    const std::string lib = (std::filesystem::path(root) / "lib").string();
    const ScreenClass* screen = ScreenClassOf(w, h);
    // Below the smallest class there are no archives: the run ends, telling the screen's size.
    if (!screen)
        return {"", "", ""};
    char line[128];
    std::snprintf(line, sizeof line, "Using %s:  ScreenW = %d  ScreenH = %d", screen->name, w, h);
    return {(std::filesystem::path(lib) / screen->mainArchive).string(),
            (std::filesystem::path(lib) / screen->popupsArchive).string(), line};
}

std::string ScreenTooSmallText(int w, int h, const std::string& program) {
    // Takes the last class as the smallest, so kScreenClasses must not be empty and must end with
    // it.
    const ScreenClass& smallest = kScreenClasses.back();
    char text[512];
    // The name is limited to 200 characters so that the sizes after it still fit into the buffer.
    std::snprintf(text, sizeof text,
                  "The screen of %d x %d pixels is too small for '%.200s', which needs one of at "
                  "least %d x %d. Program exiting",
                  w, h, program.c_str(), smallest.leastWidth, smallest.leastHeight);
    return text;
}

// Called before the screen is checked for being too small, so ScreenLayoutOf has to answer for
// such sizes as well. The caller's array must hold four values; the third is the width.
void MainWindowFrame(int w, int h, int frame[4]) {
    const std::array<int, 4>& place = ScreenLayoutOf(w, h).mainWindow;
    std::copy(place.begin(), place.end(), frame);
}

// The code is stored first, so it survives even when there is no application to tell. A negative
// code would read as no request in FrontEndMain.
void EndProgram(int code) {
    requestedExitCode = code;
    StopCommTimer();
    if (gui::Application* application = gui::Application::Instance())
        application->Exit(code);
}

int RequestedExitCode() {
    return requestedExitCode;
}

// A bare name is looked for in InputFolder, which must be set by then: "Run.CFG" is tried as
// given, then as "run.cfg". A name with a slash or backslash is used as a path of its own.
std::string FindStartupConfig(const FrontEndOptions& options) {
    const bool hasFolder = options.configName.find_first_of("/\\") != std::string::npos;
    std::vector<std::string> candidates = {options.configName};
    if (options.configNameLowered != options.configName)
        candidates.push_back(options.configNameLowered);
    for (const std::string& name : candidates) {
        std::string path = name;
        if (!hasFolder) {
            ssDebugPrintf("AsCurrent = '%s'", InputFolder.c_str());
            path = (std::filesystem::path(InputFolder) / name).string();
            ssDebugPrintf("NewConfig = '%s'", path.c_str());
        }
        // Whatever is there under the name is the configuration asked for: one that is no
        // regular file (a FIFO, a folder) is refused as what it is when it is read, as it is when
        // named by its path.
        std::error_code error;
        if (std::filesystem::exists(path, error))
            return path;
    }
    // A path that does not exist is returned as given, without a popup, so that loading it is
    // still attempted. Only a bare name that is not found gives an empty result.
    if (hasFolder)
        return options.configName;
    puprintf(0, 0, kPopupError, "Unable to find config file '%s'", options.configName.c_str());
    return {};
}

namespace {

// Tells the user which archive is missing, but ending the run is left to the caller. A path that
// cannot be examined counts as missing.
bool ArchiveMissing(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        return false;
    puprintf(0, 0, kPopupError, "Unable to find '%s' resource file '%s' program exiting",
             ProgramName.c_str(), path.c_str());
    return true;
}

} // namespace

// The application object must exist before this call, since its screen size is read without a null
// check. Each failure after the windows' start returns its own exit code, and the locals then
// clean up in reverse order of their making.
int FrontEndMain(int argc, char** argv, StartupWindows& windows) {
    std::vector<std::string> arguments(argv, argv + argc);
    const FrontEndOptions options = ParseFrontEndOptions(arguments);
    ProgramName = options.programName;
    ProductVariant = options.variant;
    DebugFlags = options.debugFlags;

    // The log ends with its closing stamp once everything the run made has gone: made before
    // the windows, it ends after them, since some of them write to it as they end.
    struct LogSession {
        ~LogSession() { ssDebugClose(); }
    } logSession;
    // Appended to: a second copy started in this folder ends when it finds the link taken, and
    // must not have emptied the running copy's log first.
    ssDebugAppendTo((ProgramName + ".log").c_str());
    // A run that ends through exit() (the link taken by another copy, or its event missing)
    // ends its lines with the closing stamp too; a run that returns has closed the log already.
    std::atexit(ssDebugClose);
    ssDebugAlwaysFlush(1);
    ssDebugPrintf("%s is started", ProgramName.c_str());
    ssDebugPrintf("Version = %s", VersionText().c_str());

    const QSize screen = gui::Application::Instance()->ScreenSize();
    int frame[4];
    MainWindowFrame(screen.width(), screen.height(), frame);
    auto mainWindow = std::make_unique<MainAppView_c>(frame);
    // Nothing opens over the menu bar.
    gui::KeepClear(mainWindow.get());
    // Done before the folders are settled, because their warnings are the first popups that may
    // open.
    SetPopupParent(mainWindow.get());
    BeginWait();

    const std::string prefix = VariantEnvironmentPrefix(ProductVariant);
    // The root comes from the variable, else from the path the program was started with, else from
    // the program file's own path, and as a last resort from the working folder, with a warning.
    if (const char* root = std::getenv((prefix + "_PATH").c_str())) {
        RootFolder = Cut(root, kFolderLength);
    } else {
        std::string fallback = RootFolderFallback(arguments.empty() ? "" : arguments[0]);
        // A program started through the search path is found from its own file.
        if (fallback.empty())
            fallback = RootFolderFallback(QCoreApplication::applicationFilePath().toStdString());
        if (!fallback.empty()) {
            RootFolder = Cut(fallback, kFolderLength);
        } else {
            puprintf(0, 0, kPopupWarning,
                     "Unable to get '%s_PATH' environment variable. Using current working "
                     "directory",
                     prefix.c_str());
            RootFolder = Cut(CurrentFolder(), kFolderLength);
        }
    }
    // What the user makes is kept in the user's own folder: the root may be an installation
    // the user may not write.
    UserFolder = platform::UserDataFolder(platform::UserDataName(ProductVariant));
    ssDebugPrintf("User files in '%s'", UserFolder.c_str());
    mainWindow->setWindowTitle(VariantTitle(ProductVariant));

    // Read once, so that input and output are judged against the same folder.
    const std::string current = CurrentFolder();
    const FolderChoice input = ChooseInputFolder(std::getenv((prefix + "_INPUT_PATH").c_str()),
                                                 current, RootFolder, prefix);
    if (!input.popup.empty())
        puprintf(0, 0, kPopupWarning, "%s", input.popup.c_str());
    InputFolder = Cut(input.folder, kFolderLength);
    const FolderChoice output = ChooseOutputFolder(std::getenv((prefix + "_OUTPUT_PATH").c_str()),
                                                   current, RootFolder, prefix);
    if (!output.popup.empty())
        puprintf(0, 0, kPopupWarning, "%s", output.popup.c_str());
    OutputFolder = Cut(output.folder, kFolderLength);

    const ResourceChoice archives =
        ChooseResourceFiles(screen.width(), screen.height(), RootFolder);
    if (!archives.logLine.empty())
        ssDebugPrintf("%s", archives.logLine.c_str());
    // A screen below the smallest class has no archive: exit code 2, as for a missing archive.
    if (archives.mainArchive.empty()) {
        puprintf(0, 0, kPopupError, "%s",
                 ScreenTooSmallText(screen.width(), screen.height(), ProgramName).c_str());
        return kExitMissingArchive;
    }
    // The test stops at the first missing archive, so only one popup appears even when both are
    // missing.
    if (ArchiveMissing(archives.mainArchive) || ArchiveMissing(archives.popupsArchive))
        return kExitMissingArchive;
    SetResourceFiles(archives.mainArchive, archives.popupsArchive);

    // OpenGraphicsWindow later reads this window back to name it as the parent in its command.
    SetMainWindow(mainWindow.get());
    InitChildConn();
    if (!windows.LoadPictures(archives.mainArchive)) {
        ssDebugPrintf(" Unable to Init Dials from Resource File '%s'",
                      archives.mainArchive.c_str());
        puprintf(0, 0, kPopupError,
                 " Unable to init dials from resource file '%s'.\n Make sure file exists and "
                 "%s_PATH is set. Program exitting",
                 archives.mainArchive.c_str(), prefix.c_str());
        return kExitStartFailure;
    }
    auto menu = std::make_unique<MainMenu_c>(mainWindow.get(), archives.mainArchive);
    windows.MakeMenuWindows(mainWindow.get(), archives.mainArchive);
    SetMainMenu(menu.get());
    MessagesWindowCreate(mainWindow.get(), ProgramName + " Messages");
    if (ControlPanelWindow* panel =
            windows.MakeControlPanel(mainWindow.get(), archives.mainArchive)) {
        // MakeControlPanel may have registered the panel itself. Registering it again would tie
        // its window to the menu item a second time.
        if (!ControlPanel())
            SetControlPanel(panel);
        gui::KeepClear(panel->Window());
    }
    // The window is as wide as its menu needs, at least the frame's width.
    if (QMenuBar* bar = mainWindow->menuBar())
        mainWindow->resize(std::max(frame[2], bar->sizeHint().width()), mainWindow->height());
    mainWindow->show();
    // The return gives no message here, unlike the failures above.
    if (!windows.MakeDialogs(mainWindow.get(), archives.popupsArchive))
        return kExitStartFailure;
    OpenGraphicsWindow();
    EndWait();
    // Must follow EndWait, which can enable the control panel again; in the other order the panel
    // could start out enabled.
    DisableControls();

    // Loaded before the event loop starts. An empty path means that FindStartupConfig has already
    // told the user, and the run goes on without a configuration.
    if (!options.configName.empty()) {
        const std::string path = FindStartupConfig(options);
        if (!path.empty())
            LoadConfigFile(path);
    }

    StartCommTimer();
    const int code = gui::Application::Instance()->Run();
    // EndProgram has stopped the timer already if it ended the loop; this covers the loop ending
    // in another way.
    StopCommTimer();
    // Cleared before the menu is destroyed, so that MainMenu() cannot hand out a dangling pointer
    // while the rest shuts down.
    SetMainMenu(nullptr);
    menu.reset();
    CloseCommLink();
    return requestedExitCode >= 0 ? requestedExitCode : code;
}
