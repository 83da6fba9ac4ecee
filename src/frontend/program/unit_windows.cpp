/*
 * Fills the core's table of window functions with the functions that the units define, so that
 * code holding the table can reach a window without naming the unit it belongs to. The work is a
 * single assignment: a complete FrontEndWindows is built from the functions declared in the
 * included headers and then copied over whatever WindowsToInstall() refers to. No window is made
 * here, because the functions are stored and not called. Calling it again stores the same entries,
 * but code that reads an entry before the first call does not get the one set here.
 */
#include "program/unit_windows.h"

#include "colour/colour_controls.h"
#include "colour/colour_map_editor.h"
#include "colour/reserved_colour_editor.h"
#include "colour/value_scale_editor.h"
#include "controls/annotation_dialog.h"
#include "controls/bounds_option_dialog.h"
#include "controls/control_panel.h"
#include "controls/dial.h"
#include "controls/frame_dialog.h"
#include "controls/printer_setup_dialog.h"
#include "controls/settings_dialog.h"
#include "controls/slicer_dialog.h"
#include "controls/tool_palette.h"
#include "core/front_end_windows.h"
#include "data/data_tree.h"
#include "data/derived_dialog.h"
#include "data/inspect_dialog.h"
#include "data/macro_list_dialog.h"
#include "data/skew_dialogs.h"
#include "objects/label_option_dialogs.h"
#include "objects/object_lists.h"
#include "objects/object_names.h"
#include "objects/operator_panel.h"
#include "objects/operator_selectors.h"
#include "objects/option_dialog.h"

// Every entry of the table is named below, in the table's order: one left out fails the build
// rather than leaving a window that silently does nothing.
#pragma GCC diagnostic error "-Wmissing-field-initializers"

void InstallUnitWindows() {
    // The whole table is replaced, so an entry that a caller wants to differ, such as a test's own
    // function, has to be set after this call. Designated initializers must follow the order in
    // which FrontEndWindows declares its members, so a new member needs its line at the matching
    // place, and swapping two lines does not compile. In .VDialInit = VDialInit the left name is
    // the member and the right one is the function found from this scope; if the function is
    // renamed, only the right side changes. Each function must also fit the type of its member.
    WindowsToInstall() = FrontEndWindows{
        // The control panel, dials, settings, tool palette, slicer, bounds, annotation, frame and
        // printer dialogs (controls/).
        .ControlsDialogCreate = ControlsDialogCreate,
        .VDialInit = VDialInit,
        .RaiseAnimationSpeedDialog = RaiseAnimationSpeedDialog,
        .RaiseSignificantDigitsDialog = RaiseSignificantDigitsDialog,
        .RaiseZStretchDialog = RaiseZStretchDialog,
        .RaiseLineWidthDialog = RaiseLineWidthDialog,
        .RaiseSettingsDialog = RaiseSettingsDialog,
        .ApplySetting = ApplySetting,
        .RefreshAnimationSpeedDialog = RefreshAnimationSpeedDialog,
        .RefreshSignificantDigitsDialog = RefreshSignificantDigitsDialog,
        .RefreshZStretchDialog = RefreshZStretchDialog,
        .SendAnimationSpeed = SendAnimationSpeed,
        .SetTransparencyMode = SetTransparencyMode,
        .ToolkitCreate = ToolkitCreate,
        .ToolkitRaise = ToolkitRaise,
        .ToolkitClose = ToolkitClose,
        .SelectToolByName = SelectToolByName,
        .ToolCreated = ToolCreated,
        .ToolExecuted = ToolExecuted,
        .SlicerStatusMsg = SlicerStatusMsg,
        .SlicerTypesMsg = SlicerTypesMsg,
        .SlicerDialogCreate = SlicerDialogCreate,
        .SlicerDialogSetup = SlicerDialogSetup,
        .BoundsMsg = BoundsMsg,
        .AnnotationInit = AnnotationInit,
        .AnnotationMsg = AnnotationMsg,
        .FrameDialogCreate = FrameDialogCreate,
        .FrameDialogShow = FrameDialogShow,
        .PrinterSetupRaise = PrinterSetupRaise,
        .PrinterSetupPrint = PrinterSetupPrint,
        .PrinterSetupSetPrinter = PrinterSetupSetPrinter,
        .PrinterSetupDone = PrinterSetupDone,
        .PrinterSetupNoteMessageLine = PrinterSetupNoteMessageLine,
        .PrinterSetupNoteFailure = PrinterSetupNoteFailure,
        .PrinterSetupDestroy = PrinterSetupDestroy,

        // The object window and operator rows, the option dialogs' requests, the colour selectors
        // and object names (objects/).
        .PendingRequestsDispatch = PendingRequestsDispatch,
        .AddNewObject = AddNewObject,
        .OT_RemoveObject = OT_RemoveObject,
        .OT_OperatorUpdate = OT_OperatorUpdate,
        .OT_RemoveOperator = OT_RemoveOperator,
        .OT_AddOperator = OT_AddOperator,
        .NameDialogReply = NameDialogReply,
        .OperatorsDialogCreate = OperatorsDialogCreate,
        .OperatorsDialogWindow = OperatorsDialogWindow,
        .ShareColorsSelectorInit = ShareColorsSelectorInit,
        .ColorbarSelectorInit = ColorbarSelectorInit,
        .ColorbarSelectorRaise = ColorbarSelectorRaise,
        .NameDialogRaise = NameDialogRaise,
        .NextSliceName = NextSliceName,
        .StepBackObjectName = StepBackObjectName,
        .NextToolId = NextToolId,
        .OperatorColorBlockMsg = OperatorColorBlockMsg,
        .ObjectWindowFillTypeList = ObjectWindowFillTypeList,
        .ObjectWindowRemoveSchemeObjects = ObjectWindowRemoveSchemeObjects,
        .OperatorRowsUpdate = OperatorRowsUpdate,

        // The colour controls and editors (colour/).
        .ColorControlMsg = ColorControlMsg,
        .ShowParameterScaling = ShowParameterScaling,
        .NewColorTableEntries = NewColorTableEntries,
        .ColorEditorInit = ColorEditorInit,
        .ResColorEditorInit = ResColorEditorInit,
        .ResColorRaise = ResColorRaise,

        // The data tree, inspection, macros, derived variables and soundings (data/).
        .DataTreeCreate = DataTreeCreate,
        .InspectClear = InspectClear,
        .InspectAddRow = InspectAddRow,
        .InspectShow = InspectShow,
        .MacroMsg = MacroMsg,
        .MacroListClose = MacroListClose,
        .MacroListRaise = MacroListRaise,
        .DerivedDialogRaise = DerivedDialogRaise,
        .SkewDialogMsg = SkewDialogMsg,
    };
}
