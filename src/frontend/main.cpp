// quor3D: the interactive front end of the graphics server.
#include "core/front_end_start.h"

#include "gui/application.h"
#include "platform/signal_cleanup.h"

int main(int argc, char** argv) {
    // An interrupt, a termination request or a hang-up removes the temporary files of a save
    // under way, and the link's names once they are made, before the run ends by the signal.
    platform::RemoveOwnedNamesOnSignals();
    gui::Application application(argc, argv);
    return FrontEndMain(argc, argv);
}
