// derived: computes derived variables from formulas over every frame of one
// scheme of a data file and writes them as a derived data set.
//
//   derived -f base -o output -c definitions -i scheme [-m mode]
//
// With -c (batch mode, as the graphics server runs it) the definitions named
// in the file are computed; no window and no box is shown, and every problem
// goes to the log (derived.log) and to the standard error stream.  The exit
// code tells how the run ended (exit_codes.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base_data_set.h"
#include "batch_config.h"
#include "calculation.h"
#include "command_line.h"
#include "definition_files.h"
#include "exit_codes.h"
#include "messages.h"
#include "ssclib/debug_log.h"

namespace {

// Ends the debug log with its closing stamp, however main returns.
struct DebugLogSession {
    DebugLogSession() {
        ssDebugWriteTo("derived.log");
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

// The output refused because it would write over the base data file.
int RefuseOutput(const std::string& output, const std::string& file) {
    ReportMessage("File Write Error",
                  FormatText("Error: the output %s would write over %s of the base data file; "
                             "nothing is written\n",
                             output.c_str(), file.c_str()));
    return ExitOutputUnwritable;
}

int Run(int argc, char** argv) {
    if (std::getenv("QUOR3D_DEBUG_PAUSE") != nullptr) {
        std::fprintf(stderr, "%s: %d  Continue (y/n)? ", __FILE_NAME__, __LINE__);
        const int answer = std::getchar();
        if (answer == 'n' || answer == 'N')
            return ExitFinished;
    }
    DebugLogSession log;

    ProgramSettings& settings = Settings();
    const std::string error = ParseArguments(argc, argv, settings);
    if (!error.empty()) {
        ReportMessage("Format Error", ArgumentErrorText(error));
        return ExitBadCommandLine;
    }
    const std::string root = RootFolder(ProgramPath(argc > 0 ? argv[0] : nullptr));
    SetDefinitionFolder((std::filesystem::path(root) / "bin").string());

    if (!settings.batchMode) {
        // The dialogs need a screen; this build has no display to show them on.
        const std::string archive = ResourceArchiveFor(0, 0);
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        ssDebugPrintf("vrf file %s", archive.c_str());
        ReportMessage("Screen Error", "The dialogs need a screen of at least 700 x 600 pixels, "
                                      "and none is available; run with -c for a batch run");
        return ExitScreenTooSmall;
    }

    // An output that would write over the base data is refused before
    // anything is opened, and again once the base's own files are known.
    const std::vector<std::string> given{settings.baseFile};
    if (const auto over = OutputOverwrites(settings.outputFile, given); !over.empty())
        return RefuseOutput(settings.outputFile, over.front());

    CalcStatusWindow_c window(settings.outputFile);
    SetStatusWindow(&window);
    BaseDataSet_c base(settings.baseFile, settings.schemeIndex);
    if (!base.IsOpen())
        return ExitBaseUnreadable;
    SetBaseDataSet(&base);
    if (const auto over = OutputOverwrites(settings.outputFile, base.Files()); !over.empty())
        return RefuseOutput(settings.outputFile, over.front());

    ReadScalarDefs();
    ReadVectorDefs();
    BatchSelection selection;
    ReadBatchConfig(settings.batchFile, selection);
    // Definitions that are passed over leave the others to be computed; a
    // file that named some and leaves none is a failure the caller hears of.
    if (UseBatchSelection(selection) == 0 && selection.Named() > 0) {
        ReportMessage("Definition Error",
                      FormatText("Definition Error: none of the %d definitions of '%s' can be "
                                 "computed; nothing is written",
                                 selection.Named(), settings.batchFile.c_str()));
        return ExitBadDefinition;
    }
    return window.Calculate();
}

} // namespace

int main(int argc, char** argv) {
    const int code = Run(argc, argv);
    SetBaseDataSet(nullptr);
    SetStatusWindow(nullptr);
    return code;
}
