#pragma once

// The one application object of a GUI test program, made on first use and kept
// for the rest of the process. Without a display, Qt's off-screen platform is
// used.

#include "gui/application.h"

#include <cstdlib>

namespace testing_support {

inline gui::Application& GuiApplication() {
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static gui::Application* application = new gui::Application(argc, argv);
    return *application;
}

} // namespace testing_support
