#pragma once

// The windows and receivers of the front end that the link, start-up, the main
// menu and the shared helpers reach. Each is made and owned by its own unit
// (controls/, objects/, colour/, data/), which the core does not link: the core
// reaches them through the table below, which the program fills with the units'
// functions when it starts (program/unit_windows.h), and the units that need
// one another meet there too. Until a window is made, its accessor answers null
// and a back-message for it is dropped; an entry left empty does nothing. A
// back-message reaches its receiver as its record of the link (link/back_messages.h),
// decoded once by the core's dispatch: no unit reads a payload at byte offsets.
//
// The signatures here are the agreement between those units and the core:
// units add what they need, but change none of them.

#include "link/back_messages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

class QWidget;
class ssCTime;

// ---- Control panel and data tree: made by their units, kept by the core ---------------------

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

// The name dialog's callback gets the accepted unique name, or none when the user cancels.
using ObjectNameCallback = std::function<void(const std::optional<std::string>& name)>;

// One entry of the table: the function its unit defines, or none. Called with none installed,
// it does nothing and answers an empty value (null, 0, an empty text).
template <typename Signature> class WindowEntry;
template <typename Result, typename... Arguments> class WindowEntry<Result(Arguments...)> {
public:
    WindowEntry() = default;
    template <typename Function>
    requires(!std::is_same_v<std::remove_cvref_t<Function>, WindowEntry> &&
             std::is_constructible_v<std::function<Result(Arguments...)>, Function>)
        WindowEntry(Function function)
        : function_(std::move(function)) {}

    Result operator()(Arguments... arguments) const {
        if (!function_)
            return Result();
        return function_(std::forward<Arguments>(arguments)...);
    }
    explicit operator bool() const { return static_cast<bool>(function_); }

private:
    std::function<Result(Arguments...)> function_;
};

struct FrontEndWindows {
    // ---- Control panel, dials and settings (controls/) ------------------------------------

    // Makes the panel from the main archive (start-up); null when it cannot be made.
    WindowEntry<ControlPanelWindow*(QWidget* parent, const std::string& mainArchive)>
        ControlsDialogCreate;
    // Loads the dial pictures from the main archive; 0 when that fails.
    WindowEntry<int(const std::string& mainArchive)> VDialInit;

    // The settings dialogs: the main menu raises them; back-messages 15, 36 and 43 update them.
    WindowEntry<void()> RaiseAnimationSpeedDialog;
    WindowEntry<void()> RaiseSignificantDigitsDialog;
    WindowEntry<void()> RaiseZStretchDialog;
    WindowEntry<void()> RaiseLineWidthDialog;
    WindowEntry<void()> RaiseSettingsDialog;
    // Back-message 15: a setting the server read from a file, stored and shown.
    WindowEntry<void(const SettingMsg& setting)> ApplySetting;
    WindowEntry<void()> RefreshAnimationSpeedDialog;
    WindowEntry<void()> RefreshSignificantDigitsDialog;
    WindowEntry<void()> RefreshZStretchDialog;
    // Sends the animation speed to the server (command 3 with its interval).
    WindowEntry<void(float speed)> SendAnimationSpeed;
    // Back-message 43.
    WindowEntry<void(int mode)> SetTransparencyMode;

    // Tool palette and location read-out.
    WindowEntry<void(QWidget* parent, const std::string& mainArchive)> ToolkitCreate;
    WindowEntry<void()> ToolkitRaise;
    WindowEntry<void()> ToolkitClose;
    WindowEntry<void(const std::string& name)> SelectToolByName;
    WindowEntry<void(const ToolCreatedMsg& tool)> ToolCreated;     // back-message 41
    WindowEntry<void(const ToolExecutedMsg& result)> ToolExecuted; // back-message 42

    // Slicer dialog: back-messages 38 and 39; the object list makes it and raises it for a new
    // slice.
    WindowEntry<void(const SlicerPositionMsg& position)> SlicerStatusMsg;
    WindowEntry<void(int32_t a, int32_t b, int32_t c)> SlicerTypesMsg;
    WindowEntry<void(QWidget* parent, const std::string& mainArchive)> SlicerDialogCreate;
    WindowEntry<void(const std::string& proposedName, int32_t objectType, int32_t dataClassId,
                     int32_t dataSetId, const SliceRequest* request)>
        SlicerDialogSetup;

    // Bounds options, annotations, frame and printer dialogs.
    WindowEntry<void(const BoundsBoxMsg& box)> BoundsMsg; // back-message 2
    WindowEntry<void(QWidget* parent, const std::string& popupsArchive)> AnnotationInit;
    // Back-message 1: sub-type 1 shows the annotation, 2 updates the one being edited.
    WindowEntry<void(const AnnotationItemMsg& item)> AnnotationMsg;
    WindowEntry<void(QWidget* parent, const std::string& popupsArchive)> FrameDialogCreate;
    WindowEntry<void(double frameTime)> FrameDialogShow; // back-message 6
    // Menu items 8 and 9; the dialog made on first use writes GIF files into the output folder
    // given.
    WindowEntry<void(QWidget* parent, const std::string& outputFolder)> PrinterSetupRaise;
    WindowEntry<void(QWidget* parent, const std::string& outputFolder)> PrinterSetupPrint;
    WindowEntry<void(const std::string& name)> PrinterSetupSetPrinter; // back-message 28
    WindowEntry<void(int32_t result)> PrinterSetupDone;                // back-message 29
    // What the server says while a print or dump runs: a message line (back-message 17), a
    // pop-up (back-message 30, a failure).
    WindowEntry<void(const std::string& text)> PrinterSetupNoteMessageLine;
    WindowEntry<void()> PrinterSetupNoteFailure;
    WindowEntry<void()> PrinterSetupDestroy; // on quit

    // ---- Objects and operators (objects/) -------------------------------------------------

    WindowEntry<void(const OptionsReplyMsg& reply)> PendingRequestsDispatch; // back-message 21
    WindowEntry<void(const NewObjectMsg& object)> AddNewObject;              // back-message 19
    WindowEntry<void(int32_t objectClass, int32_t objectId, int32_t word)>
        OT_RemoveObject;                                                // back-message 24
    WindowEntry<void(const OperatorStateMsg& state)> OT_OperatorUpdate; // back-message 26
    WindowEntry<void(int32_t a, int32_t b, int32_t c, int32_t d)>
        OT_RemoveOperator; // back-message 27, 1
    WindowEntry<void(int32_t a, int32_t b, int32_t c, int32_t d, const std::string& name)>
        OT_AddOperator;                                                // back-message 27, 0
    WindowEntry<void(const NameCheckReplyMsg& reply)> NameDialogReply; // back-message 23
    // The objects-and-operators dialog: made by the main menu, shown and hidden by item 64.
    WindowEntry<void(QWidget* parent, const std::string& mainArchive)> OperatorsDialogCreate;
    WindowEntry<QWidget*()> OperatorsDialogWindow;
    // The colour-bar and shared-colour selectors: made at start-up; back-message 3 (words 0, 2,
    // 3, 4, 5) raises the colour-bar selector when it exists.
    WindowEntry<void(QWidget* parent, const std::string& popupsArchive)> ShareColorsSelectorInit;
    WindowEntry<void(QWidget* parent, const std::string& popupsArchive)> ColorbarSelectorInit;
    WindowEntry<void(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)> ColorbarSelectorRaise;

    // Object names, for the slicer (controls/) and the tool palette: the name dialog shows the
    // proposed name and hands its callback the accepted name (a second raise replaces the
    // pending callback); default names and tool ids.
    WindowEntry<void(const std::string& proposedName, ObjectNameCallback callback)> NameDialogRaise;
    WindowEntry<std::string()> NextSliceName;
    // A dialog closed without making its object: the counter of the last default name steps
    // back.
    WindowEntry<void()> StepBackObjectName;
    WindowEntry<int32_t()> NextToolId;

    // Back-message 4, sub-type 6, as the colour controls (colour/) receive it: the server made
    // the scaled colour block `blockId` for an operator, whose row keeps it from then on.
    WindowEntry<void(int32_t objectId, int32_t operatorId, int32_t blockId)> OperatorColorBlockMsg;

    // The object window and operator rows follow the data tree's selection (data/).
    WindowEntry<void()> ObjectWindowFillTypeList;
    WindowEntry<void(int32_t dataSetId)> ObjectWindowRemoveSchemeObjects;
    WindowEntry<void()> OperatorRowsUpdate;

    // ---- Colours (colour/) ----------------------------------------------------------------

    WindowEntry<void(const ColorBlockMsg& event)> ColorControlMsg;            // back-message 4
    WindowEntry<void(const ParameterScalingMsg& scale)> ShowParameterScaling; // back-message 5
    WindowEntry<void(const ColorTableMsg& colours)> NewColorTableEntries;     // back-message 14
    // Start-up: 0 when the colour editor cannot be made (the program then ends with 1).
    WindowEntry<int(QWidget* parent, const std::string& popupsArchive)> ColorEditorInit;
    WindowEntry<void(QWidget* parent, const std::string& popupsArchive)> ResColorEditorInit;
    WindowEntry<void()> ResColorRaise;

    // ---- Data tree, inspection, macros, derived variables, soundings (data/) ---------------

    WindowEntry<DataTreeWindow*(QWidget* parent, const std::string& mainArchive)> DataTreeCreate;
    WindowEntry<void()> InspectClear; // back-message 8
    WindowEntry<void(const std::string& name, const std::string& description,
                     const std::string& value, const std::string& units)>
        InspectAddRow;
    WindowEntry<void()> InspectShow;
    WindowEntry<void(const MacroItemMsg& item)> MacroMsg; // back-message 22
    WindowEntry<void()> MacroListClose;
    WindowEntry<void()> MacroListRaise;
    WindowEntry<void(QWidget* parent, const std::string& popupsArchive,
                     const std::string& outputDataPath)>
        DerivedDialogRaise;
    WindowEntry<void(const SoundingColumnMsg& column)> SkewDialogMsg; // back-message 37
};

// The table as the program installed it.
const FrontEndWindows& Windows();
// The table to install; the program fills it before the front end starts.
FrontEndWindows& WindowsToInstall();
