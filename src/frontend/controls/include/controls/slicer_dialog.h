#pragma once

// The slicer dialog: places a new slice through the selected data set before
// it is made (type, plane, position, turn and cells). Every change sends a
// slicer request that the server previews; Apply and OK ask for the object's
// name and have the server build the named slice.

#include "controls/dial.h"
#include "core/dialog_bases.h"
#include "core/front_end_windows.h"
#include "core/object_names.h"
#include "link/back_messages.h"
#include "link/message_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What the slicer takes from the other windows: the data tree's current data class and data set
// (false when either is missing), the object-name dialog, and the kind of a data set as the server
// described it (-1 when the data tree does not list it). Tests put their own in place; empty
// members mean the real ones.
struct SlicerPeers {
    std::function<bool(int32_t& dataClassId, int32_t& dataSetId)> currentData;
    std::function<void(const std::string& proposedName, ObjectNameCallback callback)>
        raiseNameDialog;
    std::function<int32_t(int32_t dataClassId, int32_t dataSetId)> dataSetKind = {};
};
void SetSlicerPeers(SlicerPeers peers);

class SlicerDialog : public ApplyDialog_c {
public:
    SlicerDialog(QWidget* parent, const std::string& archivePath);

    // Offers the planes the data set has: a flat grid (DataSetFlatGrid) lies in x and y, and has
    // only the XY plane.
    void Setup(const std::string& proposedName, int32_t objectType, int32_t dataClassId,
               int32_t dataSetId, const SliceRequest* request);
    void Reset();
    void ReadControls();
    // Sends the request while the dialog is active and the data tree has a current data set.
    void SendRequest();

    void OnDial();
    void OnControlChanged();
    void OnCellsEdited(gui::EditLine* line);
    // Whether an enabled cell line holds a count of at least 1; otherwise tells the user and puts
    // the last good count back.
    bool CellsTyped(gui::EditLine* line);
    void OnValueEntered();
    void OnStandard();
    void OnIJK();
    void OnArbitrary();
    void OnXY();
    void OnXZ();
    void OnYZ();

    int Apply() override;
    void OK() override;
    void Close() override;
    void NameChosen(const std::optional<std::string>& name);

    void SliceStatus(int32_t subType, int32_t plane, int32_t sliderPosition, float value);
    void EnableTypes(int32_t standard, int32_t ijk, int32_t arbitrary);

    bool PlaneOffered(int plane) const;
    const SliceRequest& Request() const { return request_; }
    bool Active() const { return active_; }
    VDial* PitchDial() const { return pitch_; }
    VDial* YawDial() const { return yaw_; }

private:
    void SendRequestAlways();
    int32_t Cells(int axis);
    void ApplyType(int type);
    void ShowDials(bool shown);
    void SetCellsEnabled(bool enabled);
    void SetSlider(int position);
    void OfferPlanesOf(int32_t dataSetKind);

    gui::EditLine* valueLine_ = nullptr;
    gui::ScrollBar* slider_ = nullptr;
    gui::EditLine* xCells_ = nullptr;
    gui::EditLine* yCells_ = nullptr;
    gui::RadioButton* standard_ = nullptr;
    gui::RadioButton* ijk_ = nullptr;
    gui::RadioButton* arbitrary_ = nullptr;
    QWidget* pitchPlace_ = nullptr;
    QWidget* yawPlace_ = nullptr;
    VDial* pitch_ = nullptr;
    VDial* yaw_ = nullptr;
    // The plane buttons by plane: YZ, XZ, XY.
    gui::PushButton* planeButtons_[3] = {};

    std::string proposedName_;
    std::string objectName_;
    int32_t objectType_ = 0;
    int32_t dataClassId_ = -1;
    int32_t dataSetId_ = -1;
    bool active_ = false;
    bool closeAfterNaming_ = false;
    bool namedOnce_ = false;
    bool suspended_ = false;
    // The last accepted cell counts: a cell line holding something else is refused on edit.
    int32_t goodCells_[2] = {60, 60};
    SliceRequest request_;
};

SlicerDialog* TheSlicerDialog();

void SlicerStatusMsg(const SlicerPositionMsg& message); // back-message 38
void SlicerTypesMsg(int32_t a, int32_t b, int32_t c);   // back-message 39
// Made with the object window, raised by the object window for a new slice.
void SlicerDialogCreate(QWidget* parent, const std::string& mainArchive);
void SlicerDialogSetup(const std::string& proposedName, int32_t objectType, int32_t dataClassId,
                       int32_t dataSetId, const SliceRequest* request);
// The two as the object window reaches them.
SlicerWindow& ControlsSlicer();
