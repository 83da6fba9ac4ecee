// Stand-ins for the core's own link, dialog bases, writers and helpers until they are built.
#include "core/dialog_bases.h"
#include "core/front_end_windows.h"
#include "core/frontend_helpers.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"

#include <cstdarg>
#include <cstdio>

// The variables from here to OutputFolder are also defined in program_globals.cpp; a program that
// linked both files would define them twice.
int ProductVariant = 0;
int32_t DebugFlags = 0;
std::string ProgramName = "quor3D";
std::string RootFolder;
std::string InputFolder;
std::string OutputFolder;
TimeZoneSetting_t TimeZoneSetting;
FrontEndSettings_t FrontEndSettings;

namespace {
// Borrowed pointers: nothing here deletes the windows or notices their end, so they have to be set
// to null when a window goes.
ControlPanelWindow* thePanel = nullptr;
DataTreeWindow* theTree = nullptr;
CommandObserver theObserver;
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

// Tells the observer of the command's type alone: the arguments are dropped and the payload size
// is given as 0. Without an observer the call has no effect.
int SndMsgArgs(int type, std::initializer_list<MsgArg>) {
    MsgFrame_c frame;
    frame.type = type;
    if (theObserver)
        theObserver(frame, 0);
    return 0;
}
int OpenCommLink() {
    return 0;
}
void InitChildConn() {}
void QueueMsg(const MsgFrame_c*, int) {}
int PutMsg(const MsgFrame_c*, int) {
    return 0;
}
int FlushMsgQueue() {
    return 0;
}
int SignalServer() {
    return 0;
}
// server_link.cpp also gives -2 when it has no frame to hand over, so a loop that reads while the
// result is 1 ends at once.
int GetBackMsg(MsgFrame_c*) {
    return -2;
}
void DispatchBackMsgs() {}
void DispatchBackMsg(const MsgFrame_c&) {}
bool ServerReady() {
    return false;
}
void StartCommTimer() {}
void StopCommTimer() {}
void CommTimerTick() {}
void SetCommandObserver(CommandObserver observer) {
    // An empty observer switches the reporting off, since SndMsgArgs tests it before the call.
    theObserver = std::move(observer);
}

RscDialog_c::RscDialog_c(QWidget* parent, const std::string& archivePath,
                         const std::string& layoutName)
    : gui::Dialog(parent), archivePath_(archivePath), layoutName_(layoutName) {
    // Loading happens in the base constructor, so a derived constructor such as NameDialog's can
    // fetch its controls in its own body.
    loaded_ = LoadLayout(archivePath, layoutName) ? 1 : 0;
}
void RscDialog_c::Close() {
    // Hides and does not delete, so the dialog can be shown again with its controls.
    hide();
}
void RscDialog_c::ReportMissingControl(const std::string&) const {}
ApplyDialog_c::ApplyDialog_c(QWidget* parent, const std::string& archivePath,
                             const std::string& layoutName)
    : RscDialog_c(parent, archivePath, layoutName) {}
int ApplyDialog_c::ApplyPressed() {
    return Apply();
}
void ApplyDialog_c::OK() {
    // An Apply that returns 0 leaves the dialog open.
    if (ApplyPressed())
        Close();
}
// Closes whatever Apply returns, and calls it directly, not through ApplyPressed.
void ApplyDialog_c::OKIgnoringApply() {
    Apply();
    Close();
}

int msgprintf(int, int, const char*, ...) {
    return 0;
}
void puprintf(int, int, int, const char*, ...) {}
void SetPopupParent(QWidget*) {}
QWidget* PopupParent() {
    return nullptr;
}
void MessagesWindowCreate(QWidget*, const std::string&) {}
QWidget* MessagesWindow() {
    return nullptr;
}

QWidget* GetMainWindow() {
    return nullptr;
}
void SetMainWindow(QWidget*) {}
const char* GetMainRscFile() {
    // Null and not an empty text, so it must be tested before a std::string is made from it.
    return nullptr;
}
const char* GetPopupsRscFile() {
    return nullptr;
}
void SetResourceFiles(const std::string&, const std::string&) {}
const char* FormatValue(float, int) {
    return "";
}
// Gives 0 for every input; the target is written untested and must not be null.
void ParseDateTime(const char*, const char*, double* seconds) {
    *seconds = 0;
}
// Empties both texts; each needs room for one character, as the sizes are not looked at.
void FormatDateTime(double, char* date, int, char* time, int) {
    *date = *time = 0;
}
void BeginWait() {}
void EndWait() {}
void DisableControls() {}
void SetAnimationSpeed(float) {}
void SetAnimationDirection(int) {}
void SetShowBounds(int) {}
void SetModelSync(int) {}
void SetSignificantDigits(int) {}
void SetInitialZStretch(float) {}
void SetTimeZone(int, const char*) {}
void OpenGraphicsWindow() {}
ssCTime GetFrameTime() {
    return ssCTime();
}
// The text stays as it is, newline or not, and its length comes back unchanged.
int CutAtNewline(char*, int length) {
    return length;
}

#include "core/layout_expectations.h"
std::vector<ExpectedLayout> CoreLayouts() {
    return {};
}
bool IsControlOfKind(const QWidget*, const ExpectedControl&) {
    return false;
}
