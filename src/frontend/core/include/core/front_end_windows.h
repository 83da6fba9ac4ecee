#pragma once

// The windows of the units (controls/, objects/, colour/, data/) that the core and the other
// units reach, each through an interface that its unit implements: the core does not link the
// units, nor do units beside each other link each other. The control panel and the data tree
// are made at start-up and kept by the core; the slicer is handed to the object window when the
// program installs the units; the windows of a run are made by the program (program/), which
// links every unit, when the core's start-up asks for them. An interface's functions are pure:
// an implementation that leaves one out does not build.
//
// Back-messages reach the units by record type (core/back_message_receivers.h), menu items are
// bound by the unit that owns them (core/main_menu.h), and what the core tells the units of is
// in core/front_end_signals.h.

#include "core/signal.h"
#include "link/back_messages.h"
#include "link/message_records.h"

#include <cstdint>
#include <string>

class QWidget;
class ssCTime;

// ---- Control panel and data tree: made at start-up, kept by the core ------------------------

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
    // The zone the time is shown in: kTimeZoneOfMachine, or kTimeZoneNamed with the zone `text`
    // (none: keep the one given last).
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
                            DataSetMessageKind kind) = 0; // 9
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

    // What the tree's lists tell the windows that follow its selection (the object window and
    // the operator rows connect to them), whichever tree holds the lists.
    struct SelectionSignals {
        Signal<> dataSetChanged;        // the data set selected, or the data sets listed, changed
        Signal<int32_t> dataSetRemoved; // a data set left the tree: its id
        Signal<> scalarChanged;         // the scalar selected changed
    };
    static SelectionSignals& Selection();
};
DataTreeWindow* DataTree();
void SetDataTree(DataTreeWindow* tree);

// ---- The slicer: made by controls/, opened by the object window (objects/) --------------------

class SlicerWindow {
public:
    virtual ~SlicerWindow() = default;
    // Makes the slicer dialog (with the object window), hidden; once.
    virtual void Create(QWidget* parent, const std::string& mainArchive) = 0;
    // Shows the slicer for a new slice of the data set, with its proposed name; the request, when
    // there is one, is the slice to start from.
    virtual void Setup(const std::string& proposedName, int32_t objectType, int32_t dataClassId,
                       int32_t dataSetId, const SliceRequest* request) = 0;
};

// ---- The windows of a run: made by the program when start-up asks -----------------------------

class StartupWindows {
public:
    virtual ~StartupWindows() = default;
    // Before any window: the pictures the windows draw with (the dials'); false when they cannot
    // be had, and the program ends.
    virtual bool LoadPictures(const std::string& mainArchive) = 0;
    // With the main menu: the windows its Window items show and hide (the data tree, the object
    // window with the name and slicer dialogs, the tool palette).
    virtual void MakeMenuWindows(QWidget* parent, const std::string& mainArchive) = 0;
    // After the messages window: the control panel; null when it cannot be made.
    virtual ControlPanelWindow* MakeControlPanel(QWidget* parent,
                                                 const std::string& mainArchive) = 0;
    // Once the main window shows: the colour editor, the frame and annotation dialogs and the
    // colour selectors; false when the colour editor cannot be made, and the program ends.
    virtual bool MakeDialogs(QWidget* parent, const std::string& popupsArchive) = 0;
};
