// quor3D: the interactive front end of the graphics server.
#include "core/exit_codes.h"
#include "core/front_end_start.h"
#include "program/front_end_units.h"

#include "gui/application.h"
#include "gui/display_check.h"
#include "platform/signal_cleanup.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // An interrupt, a termination request, a hang-up or a quit request removes the temporary files
    // of a save under way, and the link's names once they are made, before the run ends by the
    // signal.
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
    // The units are installed in the core before anything starts; start-up makes their windows.
    InstallFrontEndUnits();
    return FrontEndMain(argc, argv, FrontEndStartupWindows());
}
