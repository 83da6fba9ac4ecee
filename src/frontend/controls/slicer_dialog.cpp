/*
 * Turns the dialog's slider, dials, cell counts and buttons into slice requests for the server,
 * and shows in those controls what the server reports back. The handlers share one request,
 * request_: ReadControls fills it from the controls, a handler overrides what differs, and
 * SendRequest sends it for the selected data. Overrides must come after ReadControls, which resets
 * the request kind, position and resetPlane. Sending starts in Setup and stops in Close, except
 * for the build request, and is held back while a server report is applied. Apply asks for a name,
 * and NameChosen then discards, renames, queues and builds the slice.
 */
#include "controls/slicer_dialog.h"

#include "controls/control_state.h"
#include "controls/log_source.h"
#include "controls/typed_numbers.h"
#include "core/messages.h"
#include "core/server_link.h"
#include "data/data_list.h"
#include "link/object_classes.h"
#include "ssclib/debug_log.h"

#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

using namespace controls;

namespace {

// Becomes null by itself when the dialog is destroyed, so the entry points below then do nothing
// and SlicerDialogCreate can make a new one.
QPointer<SlicerDialog> theDialog;
SlicerPeers thePeers;

constexpr int kSliderTop = 10000;
constexpr int kDialRange = 6283; // thousandths of a radian: one turn
// A quarter of kDialRange, 6283 / 4 rounded down; ReadControls turns it into 1.57 radians.
constexpr int kQuarterTurn = 1570;

constexpr const char* kCellsMessage = "The number of cells must be a whole number of at least 1";

// A cell count as typed: a whole number of at least 1, read from the line's first 20 characters.
std::optional<int32_t> TypedCells(const gui::EditLine* line) {
    const std::optional<int32_t> cells = ReadTypedWholeNumber(Cut(gui::TextOf(line), 20));
    if (!cells || *cells < 1)
        return std::nullopt;
    return cells;
}

// Gives the ids of the selected data class and data set. A false return means nothing usable is
// selected, and the list path then leaves both outputs as they were.
bool CurrentData(int32_t& dataClassId, int32_t& dataSetId) {
    if (thePeers.currentData)
        return thePeers.currentData(dataClassId, dataSetId);
    DataList_c* classes = DT_CurClassList();
    DataList_c* dataSets = DT_CurDataSetList();
    if (!classes || !dataSets || classes->GetSelected() < 0 || dataSets->GetSelected() < 0)
        return false;
    dataClassId = classes->GetSelectedId();
    dataSetId = dataSets->GetSelectedId();
    return true;
}

// Looks the data set up in its class's own list and returns the value stored beside it, or -1 when
// the list or the data set is not found.
int32_t DataSetKind(int32_t dataClassId, int32_t dataSetId) {
    if (thePeers.dataSetKind)
        return thePeers.dataSetKind(dataClassId, dataSetId);
    DataList_c* dataSets = DT_FindDataSetList(dataClassId);
    const int index = dataSets ? dataSets->FindIndex(dataSetId) : -1;
    return index >= 0 ? dataSets->GetValue(index) : -1;
}

void RaiseNameDialog(const std::string& proposedName, ObjectNameCallback callback) {
    if (thePeers.raiseNameDialog)
        thePeers.raiseNameDialog(proposedName, std::move(callback));
    else
        NameDialogRaise(proposedName, std::move(callback));
}

// Returns null when there is no container or memory runs out, so every user of pitch_ and yaw_ has
// to test them first.
VDial* MakeDial(QWidget* place, const char* failure) {
    if (!place)
        return nullptr;
    try {
        // The container holds its dial at its top-left and is at least as large.
        place->setMinimumSize(VDial::kSize, VDial::kSize);
        auto* dial = new VDial(0, 0, place);
        dial->SetRange(0, kDialRange);
        // Integer division gives 6283 / 36 = 174, or 0.174 radians: close to ten degrees.
        int step = kDialRange / 36;
        dial->SetCoarseStep(step);
        dial->SetReportWhileMoving(true);
        return dial;
    } catch (const std::bad_alloc&) {
        ssDebugPrintf("%s", failure);
        return nullptr;
    }
}

} // namespace

void SetSlicerPeers(SlicerPeers peers) {
    thePeers = std::move(peers);
}

SlicerDialog::SlicerDialog(QWidget* parent, const std::string& archivePath)
    : ApplyDialog_c(parent, archivePath, "SlicerDialog") {
    // With nothing loaded there are no controls to look up or connect, so the set-up below is
    // skipped.
    if (!Loaded())
        return;
    {
        const LogSource source("CONTROLS/planecont", __LINE__);
        valueLine_ = Control<gui::EditLine>("ValueEditLine");
        slider_ = Control<gui::ScrollBar>("SlicerScrollBar");
        xCells_ = Control<gui::EditLine>("XCellsEditLine");
        yCells_ = Control<gui::EditLine>("YCellsEditLine");
        standard_ = Control<gui::RadioButton>("StandardButton");
        ijk_ = Control<gui::RadioButton>("IJKButton");
        arbitrary_ = Control<gui::RadioButton>("ArbitraryButton");
        pitchPlace_ = Control<QWidget>("PitchDial");
        yawPlace_ = Control<QWidget>("YawDial");
    }
    pitch_ = MakeDial(pitchPlace_, "Error creating Pitch Dial");
    yaw_ = MakeDial(yawPlace_, "Error creating Yaw Dial");
    for (VDial* dial : {pitch_, yaw_})
        if (dial)
            dial->SetCallback([this](int) { OnDial(); });

    if (slider_) {
        // The range is set before valueChanged is connected, so a value shifted by the new range
        // can't reach OnControlChanged during construction.
        slider_->setRange(0, kSliderTop);
        slider_->setSingleStep(10);
        slider_->setPageStep(200);
        connect(slider_, &QScrollBar::valueChanged, this, [this] { OnControlChanged(); });
    }
    if (valueLine_)
        connect(valueLine_, &QLineEdit::returnPressed, this, [this] { OnValueEntered(); });
    for (gui::EditLine* line : {xCells_, yCells_})
        if (line)
            connect(line, &QLineEdit::editingFinished, this, [this, line] { OnCellsEdited(line); });
    auto bindRadio = [this](QAbstractButton* button, auto handler) {
        if (button)
            connect(button, &QAbstractButton::clicked, this, handler);
    };
    bindRadio(standard_, [this] { OnStandard(); });
    bindRadio(ijk_, [this] { OnIJK(); });
    bindRadio(arbitrary_, [this] { OnArbitrary(); });
    const struct {
        const char* name;
        int plane;
        void (SlicerDialog::*handler)();
    } planes[] = {
        {"SlicerXYButton", SlicePlaneXY, &SlicerDialog::OnXY},
        {"SlicerXZButton", SlicePlaneXZ, &SlicerDialog::OnXZ},
        {"SlicerYZButton", SlicePlaneYZ, &SlicerDialog::OnYZ},
    };
    for (const auto& plane : planes) {
        const LogSource source("CONTROLS/planecont", __LINE__);
        // Copied so that the click lambda holds the handler itself; the planes table is a local
        // that is gone once the constructor returns.
        const auto handler = plane.handler;
        if (auto* button = Control<gui::PushButton>(plane.name)) {
            planeButtons_[plane.plane] = button;
            connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        }
    }
    // The server says which slice types the selected data allow.
    EnableTypes(0, 0, 0);
}

// ---- The request ----------------------------------------------------------------------------

int32_t SlicerDialog::Cells(int axis) {
    // Axis 0 is X and any other value is taken as Y.
    gui::EditLine* line = axis == 0 ? xCells_ : yCells_;
    // A line holding anything but a count of at least 1 keeps the count it had.
    if (line)
        if (const auto cells = TypedCells(line))
            goodCells_[axis] = *cells;
    // After a good 80, a line holding 0 or letters still yields 80 here. CellsTyped puts the same
    // stored count back into the line.
    return goodCells_[axis];
}

// Rebuilds the request from the controls as a set-up by slider. The axis is left alone, because no
// control read here holds it: the plane handlers, OnDial and SliceStatus set it.
void SlicerDialog::ReadControls() {
    request_.requestKind = SliceRequestSetUpBySlider;
    // A missing slider counts as standing in the middle, which gives position 0.
    const int position = slider_ ? slider_->value() : kSliderTop / 2;
    // Maps 0..10000 to -500..500 in whole steps: 5000 gives 0, 6230 gives 123, and 6239 also gives
    // 123. SliceStatus applies the inverse.
    request_.position = position / 10 - 500;
    // The dials count thousandths of a radian, the request whole radians: 1570 becomes 1.57.
    request_.pitch = (pitch_ ? pitch_->GetValue() : 0) * 0.001;
    request_.yaw = (yaw_ ? yaw_->GetValue() : 0) * 0.001;
    request_.latticeX = Cells(0);
    request_.latticeY = Cells(1);
    if (arbitrary_ && arbitrary_->isChecked())
        request_.sliceKind = SliceKindArbitrary;
    else if (ijk_ && ijk_->isChecked())
        request_.sliceKind = SliceKindIndex;
    else
        request_.sliceKind = SliceKindCoordinate;
    request_.resetPlane = 0;
}

// For requests that make sense only while the dialog is in use; before Setup has finished and
// after Close they are dropped.
void SlicerDialog::SendRequest() {
    if (!active_)
        return;
    SendRequestAlways();
}

// Skips the active_ test but still sends nothing while a server report is being applied or when no
// data are selected. The data ids are looked up at each send, so a changed selection takes effect
// with the next request.
void SlicerDialog::SendRequestAlways() {
    if (suspended_)
        return;
    int32_t dataClassId = -1;
    int32_t dataSetId = -1;
    if (!CurrentData(dataClassId, dataSetId))
        return;
    SndMsg(CreateObjectCmd{.name = objectName_,
                           .objectClass = ObjectSlice,
                           .dataClassId = dataClassId,
                           .dataSetId = dataSetId,
                           .request = request_});
}

// ---- Set-up, reset and controls -------------------------------------------------------------

void SlicerDialog::Setup(const std::string& proposedName, int32_t objectType, int32_t dataClassId,
                         int32_t dataSetId, const SliceRequest* request) {
    proposedName_ = proposedName;
    objectType_ = objectType;
    dataClassId_ = dataClassId;
    dataSetId_ = dataSetId;
    // A caller's request is only a starting point: Reset and ReadControls overwrite the axis,
    // position, angles, cell counts and slice kind.
    request_ = request ? *request : SliceRequest{};
    objectName_.clear();
    OfferPlanesOf(DataSetKind(dataClassId, dataSetId));
    Reset();
    // On a first Setup active_ is still false, so the requests made inside OnStandard are dropped
    // and only the state they leave in request_ matters.
    OnStandard();
    ShowAndRaise();
    active_ = true;
    // Sends what OnXY left behind, a set-up by slider with resetPlane 1. The ReadControls below
    // clears that flag, so the second request sets up the same slice without resetting the plane.
    SendRequest();
    ReadControls();
    SendRequest();
}

// A flat grid can be cut only in XY here, so the other two buttons are disabled for it. The XY
// button is never touched.
void SlicerDialog::OfferPlanesOf(int32_t dataSetKind) {
    for (int plane : {SlicePlaneYZ, SlicePlaneXZ})
        if (planeButtons_[plane])
            planeButtons_[plane]->setEnabled(dataSetKind != DataSetFlatGrid);
}

// The range test also protects the index into planeButtons_. A plane whose button is missing from
// the dialog counts as offered.
bool SlicerDialog::PlaneOffered(int plane) const {
    if (plane < SlicePlaneYZ || plane > SlicePlaneXY)
        return false;
    return !planeButtons_[plane] || planeButtons_[plane]->isEnabled();
}

void SlicerDialog::SetSlider(int position) {
    if (slider_) {
        // Without the blocker, setValue would emit valueChanged and run OnControlChanged, sending
        // a request for a move the user didn't make.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(position);
    }
}

// Puts the controls back to their starting values and leaves request_ as a refresh of the XY
// plane, without sending it. Callers that want another plane set the axis afterwards.
void SlicerDialog::Reset() {
    for (VDial* dial : {pitch_, yaw_})
        if (dial)
            dial->SetValue(0);
    SetSlider(kSliderTop / 2);
    for (gui::EditLine* line : {xCells_, yCells_})
        gui::SetText(line, "60");
    // Set along with the lines, so that the fallback count is 60 too and not one typed before the
    // reset.
    goodCells_[0] = goodCells_[1] = 60;
    // The cells count for arbitrary slices only.
    SetCellsEnabled(!arbitrary_ || arbitrary_->isChecked());
    ReadControls();
    // These three follow ReadControls because it would set the kind back to a set-up by slider and
    // clear resetPlane.
    request_.requestKind = SliceRequestRefresh;
    request_.axis = SlicePlaneXY;
    request_.resetPlane = 1;
    if (valueLine_)
        valueLine_->setEnabled(true);
}

void SlicerDialog::SetCellsEnabled(bool enabled) {
    for (gui::EditLine* line : {xCells_, yCells_})
        if (line)
            line->setEnabled(enabled);
}

void SlicerDialog::ShowDials(bool shown) {
    for (QWidget* widget :
         {pitchPlace_, yawPlace_, static_cast<QWidget*>(pitch_), static_cast<QWidget*>(yaw_)})
        if (widget)
            widget->setVisible(shown);
}

// Turning a dial takes the slice off the three fixed planes, so the axis becomes SlicePlaneTurned
// and typing a position is disabled until the next Reset.
void SlicerDialog::OnDial() {
    ReadControls();
    request_.axis = SlicePlaneTurned;
    if (valueLine_)
        valueLine_->setEnabled(false);
    SendRequest();
}

void SlicerDialog::OnControlChanged() {
    ReadControls();
    SendRequest();
}

void SlicerDialog::OnCellsEdited(gui::EditLine* line) {
    // A refused count sends nothing; an accepted one is stored in goodCells_ when OnControlChanged
    // reads the controls.
    if (!CellsTyped(line))
        return;
    OnControlChanged();
}

// Returns true when the line needs no correction: it is missing, disabled or holds a valid count.
// Otherwise it tells the user and restores the last good count, so what is shown matches what
// Cells returns.
bool SlicerDialog::CellsTyped(gui::EditLine* line) {
    if (!line || !line->isEnabled() || TypedCells(line))
        return true;
    puprintf(0, 0, kPopupError, "%s", kCellsMessage);
    gui::SetText(line, std::to_string(goodCells_[line == xCells_ ? 0 : 1]));
    return false;
}

void SlicerDialog::OnValueEntered() {
    const std::optional<double> value = ReadTypedNumber(Cut(gui::TextOf(valueLine_), 20));
    if (!value) {
        puprintf(0, 0, kPopupError, "The slice position must be a number");
        return;
    }
    // Fills in the angles, cells and slice kind first; the typed value then replaces the slider's
    // position, and the changed kind marks it as a value.
    ReadControls();
    request_.requestKind = SliceRequestSetUpByValue;
    request_.position = *value;
    SendRequest();
}

void SlicerDialog::ApplyType(int type) {
    const std::pair<gui::RadioButton*, int> buttons[] = {
        {standard_, SliceKindCoordinate}, {ijk_, SliceKindIndex}, {arbitrary_, SliceKindArbitrary}};
    // setChecked does not emit clicked, so this loop cannot call the type handlers again.
    for (const auto& [button, kind] : buttons)
        if (button)
            button->setChecked(kind == type);
    const bool arbitrary = type == SliceKindArbitrary;
    SetCellsEnabled(arbitrary);
    ShowDials(arbitrary);
    // The plane in use stays, unless the data set has no such plane.
    const int plane = PlaneOffered(request_.axis) ? request_.axis : SlicePlaneXY;
    // The plane was picked before this point because each handler calls Reset, which sets the axis
    // to XY. The radio buttons also had to be set first, as ReadControls takes the slice kind from
    // them.
    switch (plane) {
    case SlicePlaneYZ:
        OnYZ();
        break;
    case SlicePlaneXZ:
        OnXZ();
        break;
    default:
        OnXY();
        break;
    }
}

void SlicerDialog::OnStandard() {
    ApplyType(SliceKindCoordinate);
}

void SlicerDialog::OnIJK() {
    ApplyType(SliceKindIndex);
}

void SlicerDialog::OnArbitrary() {
    ApplyType(SliceKindArbitrary);
}

// Sends two requests: the refresh that Reset prepared, then a set-up by slider. ReadControls
// clears resetPlane in between, so it is set again.
void SlicerDialog::OnXY() {
    Reset();
    request_.axis = SlicePlaneXY;
    SendRequest();
    ReadControls();
    request_.resetPlane = 1;
    SendRequest();
}

// XZ is reached by pitching a quarter turn from XY. The axis is set after Reset, which would
// otherwise put it back to XY.
void SlicerDialog::OnXZ() {
    Reset();
    if (pitch_)
        pitch_->SetValue(kQuarterTurn);
    request_.axis = SlicePlaneXZ;
    // ReadControls replaces the refresh left by Reset, so both passes send a set-up by slider, and
    // resetPlane has to be raised again in each.
    for (int pass = 0; pass < 2; ++pass) {
        ReadControls();
        request_.resetPlane = 1;
        SendRequest();
    }
}

// Works like OnXZ, but turns the yaw dial in place of the pitch dial.
void SlicerDialog::OnYZ() {
    Reset();
    if (yaw_)
        yaw_->SetValue(kQuarterTurn);
    request_.axis = SlicePlaneYZ;
    for (int pass = 0; pass < 2; ++pass) {
        ReadControls();
        request_.resetPlane = 1;
        SendRequest();
    }
}

// ---- Naming and making the slice ------------------------------------------------------------

int SlicerDialog::Apply() {
    // A slice is made only from cell counts the user can see were taken.
    if (!CellsTyped(xCells_) || !CellsTyped(yCells_)) {
        // Drops the wish to close that OK recorded; otherwise a later plain Apply would close the
        // dialog.
        closeAfterNaming_ = false;
        return 0;
    }
    // The name given to Setup is proposed once; later slices get a fresh one until Close clears
    // namedOnce_.
    const std::string proposed = namedOnce_ ? NextSliceName() : proposedName_;
    namedOnce_ = true;
    // The name callback may run after the dialog has been destroyed; the guarded pointer then
    // makes it do nothing.
    QPointer<SlicerDialog> self(this);
    RaiseNameDialog(proposed, [self](const std::optional<std::string>& name) {
        if (self)
            self->NameChosen(name);
    });
    return 1;
}

void SlicerDialog::OK() {
    // Only recorded here, because the dialog must stay until a name is chosen; NameChosen does the
    // closing.
    closeAfterNaming_ = true;
    ApplyPressed();
}

void SlicerDialog::NameChosen(const std::optional<std::string>& name) {
    // Sent while objectName_ still holds the old name, so the discard applies to the slice set up
    // under that name.
    request_.requestKind = SliceRequestDiscard;
    SendRequest();
    if (!name) {
        // Cancelling the name brings back the unnamed set-up and keeps the dialog open.
        objectName_.clear();
        ReadControls();
        SendRequest();
        closeAfterNaming_ = false;
        return;
    }
    objectName_ = *name;
    // Under the new name the order is set-up, queue, build; the later two change only the request
    // kind.
    ReadControls();
    SendRequest();
    request_.requestKind = SliceRequestQueue;
    SendRequest();
    // The queued slice is built whether or not the dialog is still up.
    request_.requestKind = SliceRequestBuild;
    SendRequestAlways();
    if (closeAfterNaming_) {
        closeAfterNaming_ = false;
        Close();
    }
}

void SlicerDialog::Close() {
    ReadControls();
    request_.requestKind = SliceRequestDiscard;
    // Has to go out before active_ is cleared, or SendRequest would drop the discard.
    SendRequest();
    active_ = false;
    RscDialog_c::Close();
    StepBackObjectName();
    namedOnce_ = false;
}

// ---- The server's reports -------------------------------------------------------------------

void SlicerDialog::SliceStatus(int32_t subType, int32_t plane, int32_t sliderPosition,
                               float value) {
    // Nothing is sent while the report is copied into the controls, so the server doesn't get its
    // own change back as a new request.
    suspended_ = true;
    switch (subType) {
    case kSlicerSliderPosition:
        request_.axis = plane;
        if (plane != SlicePlaneTurned) {
            // The server's positions run from -500 to 500; one outside them (a garbled
            // message) stands at the slider's end, where the slider would put it.
            const int64_t position = int64_t{sliderPosition} * 10 + kSliderTop / 2;
            // 123 gives 6230 and 700 gives 12000, which is held at 10000. The 64-bit product keeps
            // an extreme 32-bit position from overflowing before the clamp.
            SetSlider(static_cast<int>(std::clamp<int64_t>(position, 0, kSliderTop)));
            ReadControls();
        }
        break;
    case kSlicerValue:
        request_.axis = plane;
        if (plane != SlicePlaneTurned) {
            // Large enough for any float under %f: the longest has a sign, 39 digits, a point and
            // 6 decimals.
            char text[64];
            std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
            gui::SetText(valueLine_, text);
            ReadControls();
            // Set after ReadControls, which would replace the reported value with the slider's
            // position.
            request_.requestKind = SliceRequestSetUpByValue;
            request_.position = value;
        }
        break;
    default:
        ssDebugPrintf("Error:  Unknown slice status type");
        break;
    }
    suspended_ = false;
}

void SlicerDialog::EnableTypes(int32_t standard, int32_t ijk, int32_t arbitrary) {
    const std::pair<gui::RadioButton*, int32_t> buttons[] = {
        {standard_, standard}, {ijk_, ijk}, {arbitrary_, arbitrary}};
    for (const auto& [button, allowed] : buttons)
        if (button)
            button->setEnabled(allowed != 0);
}

// ---- Entry points ---------------------------------------------------------------------------

SlicerDialog* TheSlicerDialog() {
    return theDialog.data();
}

void SlicerDialogCreate(QWidget* parent, const std::string& mainArchive) {
    // Repeated calls keep the existing dialog and ignore the new arguments.
    if (!theDialog)
        theDialog = new SlicerDialog(parent, mainArchive);
}

void SlicerDialogSetup(const std::string& proposedName, int32_t objectType, int32_t dataClassId,
                       int32_t dataSetId, const SliceRequest* request) {
    if (theDialog)
        theDialog->Setup(proposedName, objectType, dataClassId, dataSetId, request);
}

// Gives callers the dialog through the SlicerWindow interface. The object holds no state and only
// forwards, so a single static one, built on first use, serves every caller.
SlicerWindow& ControlsSlicer() {
    class Slicer final : public SlicerWindow {
    public:
        void Create(QWidget* parent, const std::string& mainArchive) override {
            SlicerDialogCreate(parent, mainArchive);
        }
        void Setup(const std::string& proposedName, int32_t objectType, int32_t dataClassId,
                   int32_t dataSetId, const SliceRequest* request) override {
            SlicerDialogSetup(proposedName, objectType, dataClassId, dataSetId, request);
        }
    };
    static Slicer slicer;
    return slicer;
}

// Reports that arrive while no dialog exists are dropped.
void SlicerStatusMsg(const SlicerPositionMsg& message) {
    if (theDialog)
        theDialog->SliceStatus(message.subKind, message.axis, message.sliderPosition,
                               message.value);
}

void SlicerTypesMsg(int32_t a, int32_t b, int32_t c) {
    if (theDialog)
        theDialog->EnableTypes(a, b, c);
}
