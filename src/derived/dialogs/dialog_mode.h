#pragma once

// The calculator run by hand: the dialogs chosen by screen size, the main
// (status) window, the base data set and the saved definitions, then the
// selection dialog and the event loop until the calculation or the user ends
// the run.

#include <string>

// Runs the dialogs for the settings already read; the exit code.  A
// malformed command line (argumentError not empty) is shown in a
// "Format Error" box.  libraryFolder holds the layout archives.  With no
// screen, or one narrower than 700 or lower than 600 pixels, the run ends at
// once with kExitScreenTooSmall.
int RunDialogMode(int& argc, char** argv, const std::string& argumentError,
                  const std::string& libraryFolder);
