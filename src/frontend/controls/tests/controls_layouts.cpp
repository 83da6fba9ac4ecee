// The layouts the control panel, the tool palette and the settings, slicer,
// bounds, annotation, frame and printer dialogs load, and the controls they
// look up in them.
#include "controls_layouts.h"

#include "controls/control_panel.h"

#include <cstdio>

namespace {

using K = ControlKind;

// Builds an entry whose third field is left empty. That suits controls identified by name and kind
// alone; an entry that must also give a class name is written out in braces instead.
ExpectedControl C(const std::string& name, ControlKind kind) {
    return {name, kind, ""};
}

// The three closing buttons shared by the dialogs that have Apply, OK and Close together. A dialog
// with a different set, such as LocationDialog with only CloseButton, lists its own buttons rather
// than using this.
std::vector<ExpectedControl> ApplyButtons() {
    return {C("ApplyButton", K::PushButton), C("OkButton", K::PushButton),
            C("CloseButton", K::PushButton)};
}

// Returns the first list followed by the second, each in its own order. The first is taken by
// value, so the caller's list stays as it was. Duplicates are kept: a button named in both lists
// would appear twice.
std::vector<ExpectedControl> With(std::vector<ExpectedControl> controls,
                                  const std::vector<ExpectedControl>& more) {
    controls.insert(controls.end(), more.begin(), more.end());
    return controls;
}

// Gives 25 entries: 10 fixed ones, then 5 for each of the three axes.
std::vector<ExpectedControl> PanelControls() {
    std::vector<ExpectedControl> controls = {
        C("DateTextBox", K::TextBox),
        C("TimeTextBox", K::TextBox),
        C("SetFrameButton", K::BitmapButton),
        C("AnimateBackButton", K::BitmapButton),
        C("StepBackButton", K::BitmapButton),
        C("StopButton", K::BitmapButton),
        C("StepForwardButton", K::BitmapButton),
        C("AnimateForwardButton", K::BitmapButton),
        C("FrameResetButton", K::BitmapButton),
        C("HomeViewButton", K::BitmapButton),
    };
    for (const char* axis : {"X", "Y", "Z"}) {
        // The std::string is needed for the joins below, since two C strings can't be added with
        // +. For "X" the first name becomes "XAutoClockwiseButton".
        const std::string a = axis;
        controls.push_back(C(a + "AutoClockwiseButton", K::BitmapButton));
        controls.push_back(C(a + "AutoStopButton", K::PushButton));
        controls.push_back(C(a + "AutoCounterButton", K::BitmapButton));
        controls.push_back(C(a + "RotateDial", K::AnyControl));
        // Written without C() because this entry also carries a class name, TransScrollBar_c. It
        // relies on that class being registered before the layout loads, which ControlsLayouts()
        // sees to.
        controls.push_back({a + "TranslateSlider", K::OwnControl, "TransScrollBar_c"});
    }
    return controls;
}

// Gives six tools with withSkew and five without, "Skew Tool" being the one left out. The names
// contain spaces and must match the layout's spelling exactly.
std::vector<ExpectedControl> PaletteControls(bool withSkew) {
    std::vector<ExpectedControl> controls;
    for (const char* tool : {"Center Tool", "Annotate Tool", "ColorBar Tool", "Location Tool",
                             "Skew Tool", "Inspect Tool"})
        if (withSkew || std::string(tool) != "Skew Tool")
            controls.push_back(C(tool, K::BitmapButton));
    return controls;
}

// Gives 36 entries: 18 fixed controls, 15 axis check boxes and the three closing buttons.
std::vector<ExpectedControl> BoundsControls() {
    std::vector<ExpectedControl> controls = {
        C("BoundsSelectList", K::ListBox),    C("DrawBoundsCheckBox", K::CheckBox),
        C("DrawTicksCheckBox", K::CheckBox),  C("NormalCheckBox", K::CheckBox),
        C("XCheckBox", K::CheckBox),          C("YCheckBox", K::CheckBox),
        C("ZCheckBox", K::CheckBox),          C("HighEditLine", K::EditLine),
        C("LowEditLine", K::EditLine),        C("IntervalEditLine", K::EditLine),
        C("MaxTextBox", K::TextBox),          C("MinTextBox", K::TextBox),
        C("SizeTextBox", K::TextBox),         C("SizeScrollBar", K::ScrollBar),
        C("FixedLabelCheckBox", K::CheckBox), C("DynamicLabelCheckBox", K::CheckBox),
        C("ShowUnitsCheckBox", K::CheckBox),  C("DefaultButton", K::PushButton),
    };
    // Five numbered boxes per axis, counted from 1: XAxis1CheckBox to XAxis5CheckBox, then the
    // same for Y and Z.
    for (const char* axis : {"X", "Y", "Z"})
        for (int edge = 1; edge <= 5; ++edge) {
            // The longest name made here has 14 characters and its terminator, so 32 is ample. A
            // longer pattern would be cut short by snprintf without an error, and the lookup would
            // then use a wrong name.
            char name[32];
            std::snprintf(name, sizeof name, "%sAxis%dCheckBox", axis, edge);
            controls.push_back(C(name, K::CheckBox));
        }
    return With(controls, ApplyButtons());
}

} // namespace

// Registers the control classes first, so a caller can load the returned layouts straight away.
// Every call builds a new list.
std::vector<ExpectedLayout> ControlsLayouts() {
    // The panel's sliders are made by class name when its layout loads.
    RegisterControlsClasses();
    const ArchiveGroup main = ArchiveGroup::Main;
    const ArchiveGroup popups = ArchiveGroup::Popups;
    // Each entry is a layout name, the archive group that holds it and its controls. Control names
    // belong to their own layout: the digits scroll bar is SigDigScrollBar in SettingsDialog but
    // plain ScrollBar in SigDigDialog, so an entry can't be copied across unchecked.
    return {
        {"ControlsDialog", main, PanelControls()},
        {"ToolkitDialog", main, PaletteControls(true)},
        {"ToolkitKsrDialog", main, PaletteControls(false)},
        {"LocationDialog",
         main,
         {C("XUnitsTextBox", K::TextBox), C("XLocTextBox", K::TextBox),
          C("YUnitsTextBox", K::TextBox), C("YLocTextBox", K::TextBox),
          C("CloseButton", K::PushButton)}},
        {"SlicerDialog", main,
         With({C("ValueEditLine", K::EditLine), C("SlicerScrollBar", K::ScrollBar),
               C("XCellsEditLine", K::EditLine), C("YCellsEditLine", K::EditLine),
               C("StandardButton", K::RadioButton), C("IJKButton", K::RadioButton),
               C("ArbitraryButton", K::RadioButton), C("SlicerXYButton", K::PushButton),
               C("SlicerXZButton", K::PushButton), C("SlicerYZButton", K::PushButton),
               C("PitchDial", K::AnyControl), C("YawDial", K::AnyControl)},
              ApplyButtons())},
        {"SettingsDialog", main,
         With({C("WidthTextBox", K::TextBox), C("WidthScrollBar", K::ScrollBar),
               C("SigDigTextBox", K::TextBox), C("SigDigScrollBar", K::ScrollBar),
               C("AnimationEditLine", K::EditLine), C("VerticalStretchEditBox", K::EditLine),
               C("BackgroundCheckBox", K::CheckBox), C("DataBoundsCheckBox", K::CheckBox),
               C("BoundsOptions", K::PushButton), C("ModelSyncCheckBox", K::CheckBox),
               C("ScalingCheckBox", K::CheckBox), C("AlphaRadioButton", K::RadioButton),
               C("SDoorRadioButton", K::RadioButton), C("InvertCheckBox", K::CheckBox)},
              ApplyButtons())},
        {"ASpeedDialog", main, With({C("ValueEditLine", K::EditLine)}, ApplyButtons())},
        {"LineWidthDialog", main,
         With({C("WidthTextBox", K::TextBox), C("WidthScrollBar", K::ScrollBar)}, ApplyButtons())},
        {"SigDigDialog", main,
         With({C("SigDigTextBox", K::TextBox), C("ScrollBar", K::ScrollBar)}, ApplyButtons())},
        {"ZStretchDialog", main, With({C("ValueEditLine", K::EditLine)}, ApplyButtons())},
        {"BoundsOptionDialog", main, BoundsControls()},
        {"AnnotationDialog", popups,
         With({C("AnnotateEditLine", K::EditLine), C("XLocEditLine", K::EditLine),
               C("YLocEditLine", K::EditLine), C("SizeTextBox", K::TextBox),
               C("SizeScrollBar", K::ScrollBar), C("DeleteButton", K::PushButton),
               C("DeleteAllButton", K::PushButton)},
              ApplyButtons())},
        {"FrameDialog", popups,
         With({C("DateEditLine", K::EditLine), C("TimeEditLine", K::EditLine),
               C("TZNameEditLine", K::EditLine), C("TZOffsetEditLine", K::EditLine),
               C("LocalPushButton", K::PushButton), C("GmtPushButton", K::PushButton)},
              ApplyButtons())},
        {"PrinterSetupDialog",
         popups,
         {C("PrinterRadioButton", K::RadioButton), C("FileRadioButton", K::RadioButton),
          C("PrinterComboBox", K::ComboBox), C("ScreenRadioButton", K::RadioButton),
          C("WindowRadioButton", K::RadioButton), C("SelectButton", K::PushButton),
          C("FileNameEditLine", K::EditLine), C("OkButton", K::PushButton),
          C("CancelButton", K::PushButton)}},
    };
}
