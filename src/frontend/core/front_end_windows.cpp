// The windows the core keeps: the control panel and the data tree, and the data tree's signals.
#include "core/front_end_windows.h"

#include "core/main_menu.h"

namespace {
ControlPanelWindow* thePanel = nullptr;
DataTreeWindow* theTree = nullptr;
} // namespace

ControlPanelWindow* ControlPanel() {
    return thePanel;
}

void SetControlPanel(ControlPanelWindow* panel) {
    thePanel = panel;
    if (panel)
        FollowWindowWithMenuItem(kItemControlPanel, panel->Window());
}

DataTreeWindow* DataTree() {
    return theTree;
}

void SetDataTree(DataTreeWindow* tree) {
    theTree = tree;
    if (tree)
        FollowWindowWithMenuItem(kItemDataTree, tree->Window());
}

DataTreeWindow::SelectionSignals& DataTreeWindow::Selection() {
    static SelectionSignals selection;
    return selection;
}
