// quor3D: the interactive front end of the graphics server.
#include "core/exit_codes.h"
#include "core/front_end_start.h"
#include "program/unit_windows.h"

#include "gui/application.h"
#include "gui/display_check.h"
#include "platform/signal_cleanup.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // An interrupt, a termination request or a hang-up removes the temporary files of a save
    // under way, and the link's names once they are made, before the run ends by the signal.
    platform::RemoveOwnedNamesOnSignals();
    // Qt would end the run by SIGABRT where no display can be opened: told here, before anything
    // of the run is made.
    if (const std::string missing = gui::MissingDisplay(argc, argv); !missing.empty()) {
        const FrontEndOptions options =
            ParseFrontEndOptions(std::vector<std::string>(argv, argv + argc));
        std::fprintf(stderr, "%s: no display can be opened: %s\n", options.programName.c_str(),
                     missing.c_str());
        return kExitNoDisplay;
    }
    gui::Application application(argc, argv);
    // The core reaches the units' windows through its table, filled here before anything starts.
    InstallUnitWindows();
    return FrontEndMain(argc, argv);
}
