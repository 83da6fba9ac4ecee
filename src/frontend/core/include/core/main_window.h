#pragma once

// The main window: a small frame holding the menu bar, whose close box asks
// before the program ends; the parent of every dialog.

#include "gui/app_window.h"

class MainAppView_c : public gui::AppWindow {
    Q_OBJECT
public:
    MainAppView_c(const int frame[4]);

private:
    // The close request: asks "Are you ready to quit ...?"; on Yes tells the server to quit.
    bool CloseRequest();

    bool quitting_ = false;
};

// The main window as start-up set it (null before, and once it is destroyed).
QWidget* GetMainWindow();
void SetMainWindow(QWidget* window);
