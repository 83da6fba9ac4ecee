#pragma once

// Whether the window system that Qt would start for the program has a display to open. When none
// of the platforms Qt tries can start, Qt ends the program by SIGABRT inside the application's
// constructor: a program asks here first, and ends in words of its own.

#include <string>

namespace gui {

// Empty when a platform that Qt would start for these arguments can open its display, or needs
// none that is asked for here (offscreen, minimal, vnc, ...: Qt decides); else what was tried, a
// clause for each platform, as "DISPLAY is not set" or "the X display ':5' cannot be opened".
// Qt takes the platform from the -platform argument, else QT_QPA_PLATFORM, else X, with Wayland
// first in a Wayland session.
std::string MissingDisplay(int argc, const char* const* argv);

} // namespace gui
