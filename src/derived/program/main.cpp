// derived: computes derived variables from formulas over every frame of one
// scheme of a data file and writes them as a derived data set.
//
//   derived -f base -o output -c definitions -i scheme [-m mode]
//
// With -c (batch mode, as the graphics server runs it) the definitions named
// in the file are computed; no window and no box is shown, no display is
// needed, and every problem goes to the log (derived.log) and to the
// standard error stream.  Without -c the user chooses and edits the
// definitions in the calculator's dialogs (dialog_mode.h).  The exit code
// tells how the run ended (link/derived_exit_codes.h, which the graphics
// server reads too), in both modes alike.  `derived --help` (or -h) prints
// the usage line on the standard output and ends 0.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base_data_set.h"
#include "batch_config.h"
#include "calculation.h"
#include "command_line.h"
#include "definition_files.h"
#include "dialog_mode.h"
#include "link/derived_exit_codes.h"
#include "messages.h"
#include "platform/product_variants.h"
#include "platform/signal_cleanup.h"
#include "platform/user_data_folder.h"
#include "ssclib/debug_log.h"

namespace {

// Ends the debug log with its closing stamp, however main returns. Each run is added to the log:
// the graphics server may run the calculator several times in one session, and a later run
// must not wipe what an earlier one told.
struct DebugLogSession {
    DebugLogSession() {
        ssDebugAppendTo("derived.log");
        ssDebugAlwaysFlush(1);
    }
    ~DebugLogSession() { ssDebugClose(); }
};

std::string ProgramPath(const char* argument0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return self.string();
    return argument0 != nullptr ? argument0 : "";
}

int Run(int argc, char** argv) {
    // The usage asked for is all the run does: no log, no dialog, no data.
    if (HelpAsked(argc, argv)) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitHelp;
    }
    if (std::getenv("QUOR3D_DEBUG_PAUSE") != nullptr) {
        std::fprintf(stderr, "%s: %d  Continue (y/n)? ", __FILE_NAME__, __LINE__);
        const int answer = std::getchar();
        if (answer == 'n' || answer == 'N')
            return kExitFinished;
    }
    DebugLogSession log;

    ProgramSettings& settings = Settings();
    const std::string error = ParseArguments(argc, argv, settings);
    const std::string root = RootFolder(ProgramPath(argc > 0 ? argv[0] : nullptr));
    SetDefinitionFolder((std::filesystem::path(root) / "bin").string());
    SetUserDefinitionFolder(platform::UserDataFolder(platform::UserDataName(RootVariant())));
    // Without a batch file the user works in the dialogs (which show a
    // malformed command line in a box).
    if (!settings.batchMode)
        return RunDialogMode(argc, argv, error, (std::filesystem::path(root) / "lib").string());
    if (!error.empty()) {
        ReportMessage("Format Error", ArgumentErrorText(error));
        return kExitBadCommandLine;
    }

    CalcStatusWindow_c window(settings.outputFile);
    SetStatusWindow(&window);
    std::unique_ptr<BaseDataSet_c> base;
    if (const int failed = OpenRunBase(settings.baseFile, settings.schemeIndex, window, base))
        return failed;

    ReadScalarDefs();
    ReadVectorDefs();
    BatchSelection selection;
    ReadBatchConfig(settings.batchFile, selection);
    if (selection.cutShort)
        return kExitBadDefinition;
    // Definitions that are passed over leave the others to be computed; a
    // file that named some and leaves none is a failure the caller hears of.
    if (UseBatchSelection(selection) == 0 && selection.Named() > 0) {
        ReportMessage("Definition Error",
                      FormatText("Definition Error: none of the %d definitions of '%s' can be "
                                 "computed; nothing is written",
                                 selection.Named(), settings.batchFile.c_str()));
        return kExitBadDefinition;
    }
    return window.Calculate();
}

} // namespace

int main(int argc, char** argv) {
    // An interrupt, a termination request, a hang-up or a quit request removes the output's folder
    // beside its place (output_staging.h), and the run ends by the signal: older outputs stay as
    // they were. Once a complete output begins to take its place, the run finishes despite them.
    platform::RemoveOwnedNamesOnSignals();
    const int code = Run(argc, argv);
    SetBaseDataSet(nullptr);
    SetStatusWindow(nullptr);
    return code;
}
