// The core's record of the windows other units make: the control panel and the data tree.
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
