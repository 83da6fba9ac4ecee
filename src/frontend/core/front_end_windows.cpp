// The core's record of the windows other units make: the control panel, the data tree, and the
// table through which it reaches the units.
#include "core/front_end_windows.h"

namespace {
ControlPanelWindow* thePanel = nullptr;
DataTreeWindow* theTree = nullptr;
} // namespace

ControlPanelWindow* ControlPanel() {
    return thePanel;
}

void SetControlPanel(ControlPanelWindow* panel) {
    thePanel = panel;
}

DataTreeWindow* DataTree() {
    return theTree;
}

void SetDataTree(DataTreeWindow* tree) {
    theTree = tree;
}

const FrontEndWindows& Windows() {
    return WindowsToInstall();
}

FrontEndWindows& WindowsToInstall() {
    // Made on first use: the program may fill it before anything else of the core runs.
    static FrontEndWindows windows;
    return windows;
}
