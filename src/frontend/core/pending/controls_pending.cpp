// Stand-ins for controls/ (control panel, dials, settings, tools, slicer, bounds, annotations,
// frame and printer dialogs) until it is built.
#include "core/front_end_windows.h"

// Makes no window and gives null whatever the parent and path, so code that goes on to use the
// panel has to test for it first.
ControlPanelWindow* ControlsDialogCreate(QWidget*, const std::string&) {
    return nullptr;
}
void SetAnimationFromServer(int) {}
// Gives 1 without setting anything up, so the result does not show that any dial exists.
int VDialInit(const std::string&) {
    return 1;
}
void RaiseAnimationSpeedDialog() {}
void RaiseSignificantDigitsDialog() {}
void RaiseZStretchDialog() {}
void RaiseLineWidthDialog() {}
void RaiseSettingsDialog() {}
void SettingsShowSetting(int32_t, int32_t) {}
void RefreshAnimationSpeedDialog() {}
void RefreshSignificantDigitsDialog() {}
void RefreshZStretchDialog() {}
// Sends nothing. server_link.cpp defines a function of the same name and parameter, so one program
// can link only one of the two.
void SendAnimationSpeed(float) {}
void SetZStretch(float) {}
void SetTransparencyMode(int) {}
void ToolkitCreate(QWidget*, const std::string&) {}
void ToolkitRaise() {}
void ToolkitClose() {}
void SelectToolByName(const std::string&) {}
void ToolCreatedMsg(const std::string&, int32_t) {}
void ToolExecuted(const unsigned char*, int32_t) {}
void SlicerStatusMsg(const unsigned char*, int32_t) {}
void SlicerTypesMsg(int32_t, int32_t, int32_t) {}
void BoundsMsg(const unsigned char*, int32_t) {}
void AnnotationInit(QWidget*, const std::string&) {}
void AnnotationMsg(const unsigned char*, int32_t) {}
void FrameDialogCreate(QWidget*, const std::string&) {}
void FrameDialogShow(double) {}
void PrinterSetupRaise(QWidget*, const std::string&) {}
void PrinterSetupPrint(QWidget*, const std::string&) {}
void PrinterSetupSetPrinter(const std::string&) {}
void PrinterSetupDone(int32_t) {}
void PrinterSetupDestroy() {}
void SlicerDialogCreate(QWidget*, const std::string&) {}
// The request is neither read nor kept, so the caller remains free to change or release it after
// the call.
void SlicerDialogSetup(const std::string&, int32_t, int32_t, int32_t, const SliceRequest*) {}

#include "core/layout_expectations.h"
// An empty list, so a caller that walks it finds no layout to look at.
std::vector<ExpectedLayout> ControlsLayouts() {
    return {};
}
