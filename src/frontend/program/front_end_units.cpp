/*
 * Joins the units to the core in two steps: one function installs them, and another hands out the
 * object that makes their start-up windows. That object makes the menu windows, the control panel
 * and the dialogs in separate calls, and shares the data tree with the rest through DataTree().
 */
#include "program/front_end_units.h"

#include "colour/colour_map_editor.h"
#include "colour/colour_unit.h"
#include "controls/annotation_dialog.h"
#include "controls/control_panel.h"
#include "controls/controls_unit.h"
#include "controls/dial.h"
#include "controls/frame_dialog.h"
#include "controls/slicer_dialog.h"
#include "controls/tool_palette.h"
#include "core/front_end_windows.h"
#include "data/data_tree.h"
#include "data/data_unit.h"
#include "objects/object_window.h"
#include "objects/objects_unit.h"
#include "objects/operator_selectors.h"

namespace {

class UnitStartupWindows final : public StartupWindows {
public:
    bool LoadPictures(const std::string& mainArchive) override {
        return LoadDialPictures(mainArchive) != 0;
    }
    void MakeMenuWindows(QWidget* parent, const std::string& mainArchive) override {
        DataTreeWindow* tree = DataTreeCreate(parent, mainArchive);
        // A tree that is already registered is kept, and a failed creation registers nothing. The
        // object window needs some registered tree, whether new or earlier, but the tool palette
        // is made either way.
        if (tree && !DataTree())
            SetDataTree(tree);
        if (DataTree())
            ObjectWindowCreate(parent, mainArchive);
        ToolPaletteCreate(parent, mainArchive);
    }
    ControlPanelWindow* MakeControlPanel(QWidget* parent, const std::string& mainArchive) override {
        return ControlPanelCreate(parent, mainArchive);
    }
    bool MakeDialogs(QWidget* parent, const std::string& popupsArchive) override {
        // The colour editor is the one dialog whose failure is reported, and it comes first, so on
        // failure none of the others is made.
        if (!ColorEditorInit(parent, popupsArchive))
            return false;
        FrameDialogCreate(parent, popupsArchive);
        AnnotationInit(parent, popupsArchive);
        ShareColorsSelectorInit(parent, popupsArchive);
        ColorbarSelectorInit(parent, popupsArchive);
        return true;
    }
};

} // namespace

void InstallFrontEndUnits() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Lowest first: a back-message two units receive reaches them in this order.
    InstallDataUnit();
    InstallColourUnit();
    // The slicer is fetched and handed over before InstallControlsUnit runs, so ControlsSlicer()
    // must work without that unit being installed.
    InstallObjectsUnit(ControlsSlicer());
    InstallControlsUnit();
}

StartupWindows& FrontEndStartupWindows() {
    // Built on the first call and kept until the process ends; callers share this one object and
    // must not delete it.
    static UnitStartupWindows windows;
    return windows;
}
