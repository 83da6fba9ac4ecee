#include "server/start_up.h"

#include "server/bounds_box.h"
#include "server/colour_manager.h"
#include "server/config_block_table.h"
#include "server/config_blocks.h"
#include "server/config_file.h"
#include "server/control_file.h"
#include "server/data_file.h"
#include "server/derived_calculator.h"
#include "server/derived_jobs.h"
#include "server/drawing_services.h"
#include "server/exit_codes.h"
#include "server/front_end_watch.h"
#include "server/interrupt_holds.h"
#include "server/main_loop.h"
#include "server/map_object.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/object_config.h"
#include "server/object_kind_table.h"
#include "server/object_model.h"
#include "server/operator_kind_table.h"
#include "server/point_objects.h"
#include "server/program_name.h"
#include "server/scene.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/slice.h"
#include "server/standard_output.h"
#include "server/tolix_data_file.h"
#include "server/value_labels.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/build_version.h"
#include "link/path_names.h"
#include "link/record_file.h"
#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include "platform/signal_cleanup.h"

#include "ssclib/debug_log.h"
#include "ssclib/path_forms.h"
#include "ssclib/ss_error.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

constexpr size_t kProgramPathLength = 255;
constexpr size_t kRootLength = 512;
constexpr int kDefaultWidth = 896;
constexpr int kDefaultHeight = 745;
constexpr int64_t kMebibyte = 1 << 20;
constexpr int kLinkedWords = 8;
// The front end writes its version token, debug flags, process id, -1, a time
// number, -1, 0, its instance handle and the root folder.
constexpr size_t kFrontEndPidWord = 2;
constexpr int kColorRecords = 256;
constexpr int kPauseLine = 222;

const ProductVariant variants[] = {
    {nullptr, "QUOR_PATH", "QUOR_INPUT_PATH", "QUOR_OUTPUT_PATH", "quor3D"},
    {"zelWIN", "ZEL_PATH", "ZEL_INPUT_PATH", "ZEL_OUTPUT_PATH", "zel"},
    {"Zizuzezo", "PLIM_PATH", "PLIM_INPUT_PATH", "PLIM_OUTPUT_PATH", "Rasko"},
    {"morexWIN", "MOREX_PATH", "MOREX_INPUT_PATH", "MOREX_OUTPUT_PATH", "morex3D"},
};

// One side of a window size: an optional minus sign and decimal digits, nothing else; a side
// too large for an int is held at the largest, which the size check refuses.
bool WindowSide(const char* text, size_t length, int& side) {
    size_t at = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative)
        ++at;
    if (at == length)
        return false;
    long long value = 0;
    for (; at < length; ++at) {
        if (text[at] < '0' || text[at] > '9')
            return false;
        value = std::min<long long>(value * 10 + (text[at] - '0'), INT_MAX);
    }
    side = static_cast<int>(negative ? -value : value);
    return true;
}

// A window size as "-winsize" takes it: the width and the height joined by a lower-case x, with
// nothing before, between or after them.  False, with the sizes untouched, for anything else.
bool WindowSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    int w = 0;
    int h = 0;
    if (x == std::string::npos || !WindowSide(text.c_str(), x, w) ||
        !WindowSide(text.c_str() + x + 1, text.size() - x - 1, h))
        return false;
    width = w;
    height = h;
    return true;
}

std::string Cut(const std::string& text, size_t length) {
    return text.size() > length ? text.substr(0, length) : text;
}

const char* EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value;
}

// The program's name as start-up recorded it; empty before.
const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

// The log file is named after the program. Each run is added to it, as the front end's and the
// calculator's are, and its lines end with the closing stamp when the program exits: the closing
// is registered before a linked run's exit handler, so it runs after it and the handler's lines
// reach the log.
void OpenServerLog() {
    const std::string logFileName = std::string(Name()) + ".log";
    ssDebugAppendTo(logFileName.c_str());
    std::atexit(ssDebugClose);
    ssDebugAlwaysFlush(1);
    ssDebugSetSource(nullptr, 0);
    ssDebugPrintf("%s Started QuorPath %s", Name(), Server().rootFolder.c_str());
}

// Private folders of servers that ended without removing them go now.
void SweepTempFolders() {
    if (const int removed = DerivedSweepTempFolders())
        ssDebugPrintf("Removed %d private folder%s of servers that have ended", removed,
                      removed == 1 ? "" : "s");
}

// The colour table of 256 records; a failed allocation is reported and
// start-up goes on without it.
void AllocateColorTable() {
    try {
        void* table = MLmalloc(sizeof(ColorRecord) * kColorRecords, __FILE__, __LINE__);
        std::memset(table, 0, sizeof(ColorRecord) * kColorRecords);
        Server().colorTable = static_cast<ColorRecord*>(table);
    } catch (quorErr& error) {
        error.Report();
    }
}

// The stroke fonts: meteo.fnt in slot 0, romancs.fnt in slot 1, from the
// root's fonts folder. A font that cannot be loaded is reported and start-up
// goes on.
void LoadFonts() {
    const char* names[] = {"meteo.fnt", "romancs.fnt"};
    const std::string fonts = PathJoin(Server().rootFolder.c_str(), "fonts");
    for (int slot = 0; slot < 2; ++slot) {
        const std::string path = HostPath(PathJoin(fonts.c_str(), names[slot]));
        if (STFontLoad(path.c_str(), slot))
            continue;
        msgprintf(0, 0, "%s: Unable to open font file '%s'\n", Name(), path.c_str());
        puprintf(0, 0, kServerPopupProblem, "Unable to open font file %s", path.c_str());
    }
}

void DebugPause() {
    if (std::getenv("QUOR3D_DEBUG_PAUSE") == nullptr)
        return;
    std::fprintf(stderr, "%s: %d  Continue (y/n)? ", "main.cpp", kPauseLine);
    std::fflush(stderr);
    const int answer = std::getchar();
    if (answer == 'n' || answer == 'N')
        std::exit(kExitStartFailure);
}

} // namespace

void InstallConfigBlocks() {
    RegisterConfigBlocks(ServerConfigBlocks());

    // Data files and data sets.
    InstallDataModelServices();

    // Data objects and their operators.
    InstallObjectConfigBlocks();
    InstallPointObjects();

    // Slices, the slicer and the automatic slices of loaded data.
    InstallSlices();

    // Colour blocks, parameter scalings and reserved colours.
    InstallColourConfigBlocks();

    // Bounds boxes.
    InstallBoundsBoxes();
}

void InstallServerParts() {
    InstallDrawingServices();
    InstallConfigBlocks();
    SetOperatorKinds(ServerOperatorKinds());
    SetObjectKinds(ServerObjectKinds());
    SGLInitGraphics();
}

const ProductVariant& Variant(int variant) {
    if (variant < 0 || variant > 3)
        variant = 0;
    return variants[variant];
}

int VariantOfProgramName(const char* name) {
    for (int variant = 1; variant <= 3; ++variant) {
        if (name != nullptr && std::strcmp(name, variants[variant].programName) == 0)
            return variant;
    }
    return 0;
}

bool ParentOfProgramFolder(const char* path, std::string& parent) {
    if (path == nullptr)
        return false;
    const std::string text = path;
    int separators = 0;
    for (size_t i = text.size(); i > 0; --i) {
        if (IsPathSeparator(text[i - 1]) && ++separators == 2) {
            parent = text.substr(0, i - 1);
            return true;
        }
    }
    return false;
}

std::string ProgramFullPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return Cut(path.string(), kProgramPathLength);
}

const CommandLineOption* MatchedOptions::Find(int id) const {
    for (const CommandLineOption& row : rows) {
        if (row.id == id && row.seen)
            return &row;
    }
    return nullptr;
}

int MatchOptions(int argc, const char* const* argv, MatchedOptions& options) {
    options.rows = {
        {OptHelp, "-help", 0, false, {}},        {OptConfig, "-config", 1, false, {}},
        {OptGuiMode, "-guimode", -1, false, {}}, {OptControl, "-control", 1, false, {}},
        {OptWinSize, "-winsize", 1, false, {}},
    };
    int next = 1;
    while (next < argc) {
        const char* word = argv[next];
        CommandLineOption* match = nullptr;
        for (CommandLineOption& row : options.rows) {
            if (std::strncmp(word, row.name, std::strlen(row.name)) == 0) {
                match = &row;
                break;
            }
        }
        if (match == nullptr)
            return 0;
        match->seen = true;
        match->value.clear();
        ++next;
        if (match->words == 0)
            continue;
        // The first word is the rest of this one, or else the next argument.
        const char* rest = word + std::strlen(match->name);
        if (*rest != '\0') {
            match->value.emplace_back(rest);
        } else {
            if (next >= argc)
                return 0;
            match->value.emplace_back(argv[next++]);
        }
        if (match->words < 0) {
            while (next < argc)
                match->value.emplace_back(argv[next++]);
            break;
        }
    }
    return 1;
}

void PrintUsage() {
    WriteRunOutput(std::string("\nUsage for ") + Name() + " stand-alone mode:\n\n" + Name() +
                   " -control controlfile -config configfile.\n");
}

const char* BuildVersionToken() {
    return QUOR_BUILD_VERSION_TOKEN;
}

int QuorWinMain(int argc, char** argv) {
    SetHoldsMainThread();
    MLKeepFreedMemoryForReuse();
    // An interrupt, a termination request, a hang-up or a quit request ends the run as before,
    // but removes what the run made first: the temporary file of a save under way, the names it
    // created.
    platform::RemoveOwnedNamesOnSignals();
    DebugPause();
    ServerState& server = Server();

    std::string fullPath = ProgramFullPath();
    if (fullPath.empty() && argc > 0)
        fullPath = Cut(argv[0], kProgramPathLength);
    const std::string programName = ProgramNameOf(fullPath.c_str());
    SetServerProgramName(programName.c_str());
    server.variant = VariantOfProgramName(programName.c_str());

    MatchedOptions options;
    const bool matched = MatchOptions(argc, argv, options) != 0;
    // What a user reads on the standard output may go into a pipe whose reader ends early: the
    // write fails and is told rather than ending the run by SIGPIPE. A linked server keeps the
    // signal's default action; the loss of its display connection is told, and ends it with an
    // exit code of its own.
    if (!matched || options.Find(OptHelp) || !options.Find(OptGuiMode))
        IgnoreBrokenPipes();
    if (!matched) {
        WriteRunOutput("Malformed command line. \n");
        PrintUsage();
        return kExitStartFailure;
    }
    if (options.Find(OptHelp)) {
        PrintUsage();
        return kExitStartFailure;
    }
    if (const CommandLineOption* guiMode = options.Find(OptGuiMode)) {
        LinkedMain(guiMode->value);
    }
    if (options.Find(OptControl) && options.Find(OptConfig))
        return StandAloneMain(options);
    PrintUsage();
    return kExitNormal;
}

void LinkedMain(const std::vector<std::string>& words) {
    ServerState& server = Server();
    if (words.size() < static_cast<size_t>(kLinkedWords))
        std::exit(kExitStartFailure);
    // The run's one scene; the run ends in the exit handler, never here.
    Scene scene;
    server.debugFlags = std::atoi(words[1].c_str());
    server.instanceHandle = static_cast<int32_t>(std::strtol(words[7].c_str(), nullptr, 10));
    server.rootFolder = words.size() > 8 ? Cut(words[8], kRootLength) : ".";
    WatchFrontEnd(static_cast<int32_t>(std::strtol(words[kFrontEndPidWord].c_str(), nullptr, 10)));

    SetMessageOutputSink(&BackMessageOutputSink());
    InstallTolixAdapters();
    InstallMaps();
    OpenServerLog();
    // Registered after the log's closing, so that it runs first and its lines reach the log.
    std::atexit(ExitHandler);
    SweepTempFolders();
    LinkOpen();
    // Names left behind by a front end that has ended, or a front end gone
    // already: nobody would ever send a command.
    if (LinkBlockAbandoned() || FrontEndGone()) {
        ssDebugPrintf("%s: no front end is linked; %s ends", Name(), Name());
        std::fprintf(stderr, "%s: no front end is linked\n", Name());
        EndWithoutFrontEnd();
    }
    InstallServerParts();
    EnableHolds(1);
    // The main hold lives as long as the process.
    SetMainHold(new SigHold);

    if (words[0] != BuildVersionToken()) {
        const ProductVariant& variant = Variant(server.variant);
        ssDebugPrintf("%s version does not match that of %s, check your PATH and %s", Name(),
                      variant.partner, variant.path);
        std::fprintf(stderr, "%s version does not match that of %s, check your PATH and %s\n",
                     Name(), variant.partner, variant.path);
        std::exit(kExitStartFailure);
    }
    if (server.debugFlags == kDebugFileAndLine)
        ssErrorShowFileLine = 1;
    scene.View().displaySwitches = {};
    scene.View().displaySwitches[kSwitchBoundsBoxes] = 1;
    AllocateColorTable();
    LoadFonts();
    SndBackMsg(ServerReadyMsg{});
    MainLoop(scene);
}

int StandAloneMain(const MatchedOptions& options) {
    ServerState& server = Server();
    const ProductVariant& variant = Variant(server.variant);
    Scene scene;
    ControlFile control;
    SetStandAloneMode(1);
    SetMessageOutputSink(&BackMessageOutputSink());
    InstallTolixAdapters();
    InstallMaps();

    std::string root;
    if (const char* value = EnvironmentValue(variant.path)) {
        root = value;
    } else if (!ParentOfProgramFolder(ProgramFullPath().c_str(), root)) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        root = error || current.empty() ? std::string(".") : current.string();
    }
    server.rootFolder = Cut(root, kRootLength);
    const char* input = EnvironmentValue(variant.inputPath);
    const char* output = EnvironmentValue(variant.outputPath);
    server.inputFolder = input ? input : "";
    server.outputFolder = output ? output : "";
    server.macrosFolder = PathJoin(server.rootFolder.c_str(), "macros");

    OpenServerLog();
    SweepTempFolders();
    // No front end sets a memory maximum: the machine's limits hold from the
    // start.
    SetMemoryLimits(-1);
    control.Open(options.Find(OptControl)->value[0].c_str());
    InstallServerParts();
    AllocateColorTable();
    LoadFonts();

    int width = kDefaultWidth;
    int height = kDefaultHeight;
    if (const CommandLineOption* size = options.Find(OptWinSize)) {
        // A size that is not whole (640X480, 640x, 640x480px) is told and the default size
        // drawn: half of a size is not what was asked either.
        if (!WindowSize(size->value[0], width, height)) {
            std::fprintf(stderr, "Bad window size specified\n");
            ssDebugPrintf("Bad window size specified.");
        } else if (width < 1 || height < 1 ||
                   SGLDrawingSize(width, height) != SGLSize{width, height}) {
            // A size the drawing layer cannot make, or whose picture the memory limit cannot
            // hold, is refused.
            if (width < 1 || height < 1 || width > kSGLMaxWindowSide || height > kSGLMaxWindowSide)
                std::fprintf(stderr,
                             "Bad window size specified: %dx%d is not within 1x1 to %dx%d\n", width,
                             height, kSGLMaxWindowSide, kSGLMaxWindowSide);
            else
                std::fprintf(stderr,
                             "Bad window size specified: a picture of %dx%d takes %lld MiB, more "
                             "than the memory limit of %lld MiB\n",
                             width, height,
                             static_cast<long long>(static_cast<int64_t>(width) * height *
                                                    kSGLPictureBytesPerPixel / kMebibyte),
                             static_cast<long long>(MLHardLimit() / kMebibyte));
            ssDebugPrintf("Bad window size specified: %dx%d.", width, height);
            PrintUsage();
            return kExitStartFailure;
        }
    }
    SGLOpenWindow(1, 0, 0, width, height, 0, 0);
    Redraws().windowCount = 1;
    // Bounds boxes are shown from the start, as in a run with a front end.
    scene.View().displaySwitches[kSwitchBoundsBoxes] = 1;

    const std::string& config = options.Find(OptConfig)->value[0];
    const std::string configPath =
        server.inputFolder.empty() ? config : PathJoin(server.inputFolder.c_str(), config.c_str());
    ReadConfigFile(configPath.c_str());
    // A run whose configuration cannot be taken up whole has no work to do:
    // the cause is on the error stream, and the exit code tells the caller.
    const int failure = StandAloneFailure();
    if (failure != kExitConfigUnreadable && failure != kExitLoadFailure) {
        // An output that could not be written, or a line that could not be carried out, is
        // told when it fails, and the rest of the control file runs; the exit code tells the
        // caller.
        StandAloneLoop(scene, control);
    }
    DerivedExitCleanup();
    // What the run loaded goes with it, as an unload request would take it.
    UnloadAllDataFiles();
    // What other parts printed and left waiting reaches the standard output now, or is told.
    WriteRunOutput({});
    return StandAloneFailure();
}

void EndWithoutFrontEnd() {
    // The windows' threads and drawing contexts end here, while everything
    // they use is alive; left to the exit handler they would be closed after
    // objects of the process that they use are gone.
    SGLCloseAllWindows();
    if (LinkRemoveEndedFrontEndNames())
        ssDebugPrintf("%s: removed the link's names that the front end left", Name());
    std::exit(kExitNoFrontEnd);
}

namespace {

// Sends what waits in the back-message queue while the front end takes it: a front end busy
// with earlier messages has its ring full, and what is still queued at the exit would be lost. A
// front end that takes nothing for the patience given, or has gone, is not waited for.
void SendQueuedBackMessages(std::chrono::milliseconds patience) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (int waiting = BackMsgQueueCount(); waiting > 0 && !FrontEndGone();) {
        FlushBackMsgs();
        const int left = BackMsgQueueCount();
        if (left < waiting)
            deadline = std::chrono::steady_clock::now() + patience;
        else if (std::chrono::steady_clock::now() >= deadline)
            return;
        waiting = left;
        if (waiting > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

void EndWithLostDisplay(const std::string& reason) {
    msgprintf(0, 0, "%s: The graphics window is gone: %s; %s ends\n", Name(), reason.c_str(),
              Name());
    std::fprintf(stderr, "%s: The graphics window is gone: %s\n", Name(), reason.c_str());
    // The reason reaches the front end's messages before the exit code tells it the server ended.
    SendQueuedBackMessages(std::chrono::seconds(5));
    // The window's thread has ended its work: closing joins it.
    SGLCloseAllWindows();
    std::exit(kExitDisplayLost);
}

void ExitHandler() {
    // Nothing interrupts the way out.
    EnableHolds(0);
    DerivedExitCleanup();
    SGLCloseAllWindows();
    LinkClose();
}
