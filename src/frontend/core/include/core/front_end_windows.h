#pragma once

// The windows and receivers of the front end that the link, start-up, the main
// menu and the shared helpers reach. Each is made and owned by its own unit
// (controls/, objects/, colour/, data/); until it is made, its accessor answers
// null and a back-message for it is dropped.
//
// The signatures here are the agreement between those units and the core:
// units add what they need, but change none of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;
class ssCTime;

// ---- Control panel, dials and settings (controls/) -----------------------------------------

class ControlPanelWindow {
public:
    virtual ~ControlPanelWindow() = default;
    virtual QWidget* Window() = 0;
    // Back-message 34: translation x, y, z and rotation about x, y, z in degrees.
    virtual void SetView(float x, float y, float z, float rx, float ry, float rz) = 0;
    // Back-message 46: a status text in place of the time.
    virtual void ShowStatus(const std::string& text) = 0;
    // Back-message 47: the current frame's time in seconds since 1970 GMT.
    virtual void SetFrameTime(double seconds) = 0;
    // The zone the time is shown in: kind 1 the machine's, 0 the named zone `text` (none: keep).
    virtual void ApplyTimeZone(int kind, const char* text) = 0;
    virtual void ShowDateTime() = 0;
    virtual void AnimateForward() = 0;
    virtual void AnimateBackward() = 0;
    virtual void StopAnimation() = 0;
    // The frame time the panel shows.
    virtual const ssCTime& FrameTime() const = 0;
};
ControlPanelWindow* ControlPanel();
void SetControlPanel(ControlPanelWindow* panel);
// Makes the panel from the main archive (start-up); null when it cannot be made.
ControlPanelWindow* ControlsDialogCreate(QWidget* parent, const std::string& mainArchive);
// Back-message 15, setting 13: the server's animation state (0 back, 1 forward, 2 stopped).
void SetAnimationFromServer(int state);
// Loads the dial pictures from the main archive; 0 when that fails.
int VDialInit(const std::string& mainArchive);

// The settings dialogs: the main menu raises them; back-messages 15, 36 and 43 update them.
void RaiseAnimationSpeedDialog();
void RaiseSignificantDigitsDialog();
void RaiseZStretchDialog();
void RaiseLineWidthDialog();
void RaiseSettingsDialog();
// A stored setting changed (back-message 15 or a setter): the dialogs showing it refresh.
void SettingsShowSetting(int32_t settingId, int32_t value);
void RefreshAnimationSpeedDialog();
void RefreshSignificantDigitsDialog();
void RefreshZStretchDialog();
// Sends the animation speed to the server (command 3 with its interval).
void SendAnimationSpeed(float speed);
// Back-message 12's vertical stretch; command 76 is not sent back.
void SetZStretch(float stretch);
// Back-message 43.
void SetTransparencyMode(int mode);

// Tool palette and location read-out.
void ToolkitCreate(QWidget* parent, const std::string& mainArchive);
void ToolkitRaise();
void ToolkitClose();
void SelectToolByName(const std::string& name);
void ToolCreatedMsg(const std::string& name, int32_t id);      // back-message 41
void ToolExecuted(const unsigned char* payload, int32_t size); // back-message 42

// Slicer dialog.
void SlicerStatusMsg(const unsigned char* payload, int32_t size); // back-message 38
void SlicerTypesMsg(int32_t a, int32_t b, int32_t c);             // back-message 39

// Bounds options, annotations, frame and printer dialogs.
void BoundsMsg(const unsigned char* payload, int32_t size); // back-message 2
void AnnotationInit(QWidget* parent, const std::string& popupsArchive);
// Back-message 1: sub-type 1 shows the annotation, 2 updates the one being edited.
void AnnotationMsg(const unsigned char* payload, int32_t size);
void FrameDialogCreate(QWidget* parent, const std::string& popupsArchive);
void FrameDialogShow(double frameTime); // back-message 6
// Menu items 8 and 9; the dialog made on first use writes GIF files into the output folder given.
void PrinterSetupRaise(QWidget* parent, const std::string& outputFolder);
void PrinterSetupPrint(QWidget* parent, const std::string& outputFolder);
void PrinterSetupSetPrinter(const std::string& name); // back-message 28
void PrinterSetupDone(int32_t result);                // back-message 29
// What the server says while a print or dump runs: a message line (back-message 17), a pop-up
// (back-message 30, a failure).
void PrinterSetupNoteMessageLine(const std::string& text);
void PrinterSetupNoteFailure();
void PrinterSetupDestroy(); // on quit

// ---- Objects and operators (objects/) ------------------------------------------------------

void PendingRequestsDispatch(const unsigned char* payload, int32_t size);  // back-message 21
void OT_NewObject(const unsigned char* payload, int32_t size);             // back-message 19
void OT_RemoveObject(int32_t objectClass, int32_t objectId, int32_t word); // back-message 24
void OT_OperatorUpdate(const int32_t words[7]);                            // back-message 26
void OT_RemoveOperator(int32_t a, int32_t b, int32_t c, int32_t d);        // back-message 27, 1
void OT_AddOperator(int32_t a, int32_t b, int32_t c, int32_t d,
                    const std::string& name);                     // back-message 27, 0
void NameDialogReply(const unsigned char* payload, int32_t size); // back-message 23
// The objects-and-operators dialog: made by the main menu, shown and hidden by item 64.
void OperatorsDialogCreate(QWidget* parent, const std::string& mainArchive);
QWidget* OperatorsDialogWindow();

// ---- Colours (colour/) ---------------------------------------------------------------------

// Back-message 3 (words 0, 2, 3, 4, 5) when the selector exists.
void ColorbarSelectorRaise(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
void ColorControlMsg(const unsigned char* payload, int32_t size);   // back-message 4
void ScaleEditMsgScale(const unsigned char* payload, int32_t size); // back-message 5
void MsgNew(const unsigned char* payload, int32_t size);            // back-message 14
// Start-up: 0 when the colour editor cannot be made (the program then ends with 1).
int ColorEditorInit(QWidget* parent, const std::string& popupsArchive);
void ShareColorsSelectorInit(QWidget* parent, const std::string& popupsArchive);
void ColorbarSelectorInit(QWidget* parent, const std::string& popupsArchive);
void ResColorEditorInit(QWidget* parent, const std::string& popupsArchive);
void ResColorRaise();

// ---- Data tree, inspection, macros, derived variables, soundings (data/) -------------------

class DataTreeWindow {
public:
    virtual ~DataTreeWindow() = default;
    virtual QWidget* Window() = 0;
    virtual void AddFile(int32_t fileId, const std::string& path) = 0; // 12
    virtual void RemoveFile(int32_t fileId) = 0;                       // 11, failed
    // The path the file was added with; empty when the tree does not hold it.
    virtual std::string FilePath(int32_t fileId) const = 0;
    virtual void AddClass(int32_t fileId, int32_t classId, const std::string& name) = 0; // 7
    virtual void AddDataSet(int32_t classId, int32_t dataSetId, const std::string& name,
                            int32_t kind) = 0; // 9
    virtual void AddScalar(int32_t dataSetId, int32_t scalarId, int32_t word,
                           const std::string& name, const std::string& display) = 0;          // 33
    virtual void AddVector(int32_t dataSetId, int32_t vectorId, const std::string& name) = 0; // 44
    virtual void RefreshLists() = 0;
    // Id of the file selected in the file list; -1 when none.
    virtual int32_t SelectedFileId() const = 0;
    // Identifies and loads a file (begins the wait state); problems are reported by the tree.
    virtual void LoadFile(const std::string& path) = 0;
    virtual void LoadFileDialog() = 0;
    // Unloads every file (command 23 sub-type 4 each) and empties the tree.
    virtual void UnloadAll() = 0;
};
DataTreeWindow* DataTree();
void SetDataTree(DataTreeWindow* tree);
DataTreeWindow* DataTreeCreate(QWidget* parent, const std::string& mainArchive);

void InspectClear(); // back-message 8
void InspectAddRow(const std::string& name, const std::string& description,
                   const std::string& value, const std::string& units);
void InspectShow();
void MacroMsg(const unsigned char* payload, int32_t size); // back-message 22
void MacroListClose();
void MacroListRaise();
void DerivedDialogRaise(QWidget* parent, const std::string& popupsArchive,
                        const std::string& outputDataPath);
void SkewDialogMsg(const unsigned char* payload, int32_t size); // back-message 37

// ---- Between the units ---------------------------------------------------------------------

// Slicer dialog (controls/), raised by the object list for a new slice.
struct SliceRequest;
void SlicerDialogCreate(QWidget* parent, const std::string& mainArchive);
void SlicerDialogSetup(const std::string& proposedName, int32_t objectType, int32_t dataClassId,
                       int32_t dataSetId, const SliceRequest* request);

// Object names (objects/): default names, tool ids and the name dialog.
// The name dialog shows the proposed name; its callback gets the accepted unique name, or none
// when the user cancels. A second raise replaces the pending callback.
using ObjectNameCallback = std::function<void(const std::optional<std::string>& name)>;
void NameDialogRaise(const std::string& proposedName, ObjectNameCallback callback);
std::string NextSliceName();
std::string NextIsosurfaceName();
// A dialog closed without making its object: the counter of the last default name steps back.
void StepBackObjectName();
int32_t NextToolId();

// Back-message 4, sub-type 6, as the colour controls (colour/) receive it: the server made the
// scaled colour block `blockId` for an operator, whose row (objects/) keeps it from then on.
void OperatorColorBlockMsg(int32_t objectId, int32_t operatorId, int32_t blockId);

// The object window and operator rows (objects/) follow the data tree's selection.
void ObjectWindowFillTypeList();
void ObjectWindowRemoveSchemeObjects(int32_t dataSetId);
void OperatorRowsUpdate();

// The sounding set-up (data/), raised by the tool palette's Skew-T tool with its result.
void SkewDialogRaise(const unsigned char* toolResult, int32_t size);
