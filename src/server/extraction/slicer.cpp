/*
 * Keeps one interactive slice plane for the current slice model and turns requests made on it into
 * slice objects. SlicerCommand dispatches on the request kind: a set-up stores the request and
 * makes a preview plane, a queue request is copied with its object name reserved, and a build
 * request makes the queued slices, then drops the plane. Set-up has to come first, because
 * queueing judges a request by the stored set-up and its plane. Positions and the available slice
 * kinds go back as messages.
 */
#include "server/slicer.h"

#include "server/data_class.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/message_output.h"
#include "server/object_names.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/slice_model.h"
#include "server/undrawn_parts.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "ssclib/debug_log.h"

#include <cmath>
#include <new>
#include <string>

namespace {

// Returns a reference to the model's own pointer, so that SlicerGet and ResetSlicer can assign
// through it.
Slicer_c*& TheSlicer() {
    return SliceModel::Current().slicer;
}

void Repaint() {
    SGLPostEvent(SGLRepaint, 0);
}

// The axis across which a gridded data set is flat (its one point count of 1), or -1. Such a grid
// has one plane, across that axis: the slicer previews nothing there, but asked for that plane it
// makes the grid's whole flat slice, as the automatic slice of the grid is made.
int FlatAxis(int32_t dataSetId) {
    DataGrid* grid = nullptr;
    try {
        grid = DataGrid::Find(dataSetId);
    } catch (ErrData_NoGrid&) {
        return -1;
    }
    if (grid->GetKind() != DataSetKind::Gridded || grid->GetFrameList() == nullptr)
        return -1;
    const int frame = SliceCountFrame(grid);
    const int32_t counts[3] = {grid->GetNX(frame), grid->GetNY(frame), grid->GetNZ(frame)};
    int axis = -1;
    for (int a = 0; a < 3; ++a) {
        if (counts[a] != 1)
            continue;
        // A second axis of one point leaves no single plane: counts 10, 1, 20 give axis 1, but 10,
        // 1, 1 give -1.
        if (axis >= 0)
            return -1;
        axis = a;
    }
    return axis;
}

} // namespace

Slicer_c::Slicer_c() = default;

Slicer_c::~Slicer_c() {
    delete builder_;
}

// The request is stored before the comparison because MakeBuilder reads it from setUp_. A plane
// that already matches is kept.
void Slicer_c::SetUp(const SliceRequest_t& request, Dataclass* dataClass, DataGrid* grid) {
    setUp_ = request;
    setUpClass_ = dataClass;
    ReportAvailability(grid);
    if (builder_ == nullptr || !builder_->Matches(setUp_.request))
        MakeBuilder();
}

// The given grid feeds only the availability report; the plane is rebuilt on the data set of the
// stored set-up.
void Slicer_c::SelectGrid(DataGrid* grid) {
    if (builder_ == nullptr)
        return;
    ReportAvailability(grid);
    MakeBuilder();
}

void Slicer_c::Update() {
    if (builder_ == nullptr)
        return;
    try {
        builder_->Update();
        previewFailure_.clear();
    } catch (ssError& error) {
        std::string part = "the slicer's preview";
        // Looking up the name can itself throw; the failure is then told without the data set's
        // name.
        try {
            part += std::string(" of data set '") +
                    DataGrid::Find(setUp_.dataSetId)->GetNameText() + "'";
        } catch (quorErr&) {
        }
        TellUndrawnPart(previewFailure_, part, error);
    }
}

// Makes the plane that the stored set-up describes. A data set that is neither gridded nor TIN
// leaves the present plane untouched.
void Slicer_c::MakeBuilder() {
    DataGrid* grid = DataGrid::Find(setUp_.dataSetId);
    const DataSetKind kind = grid->GetKind();
    if (kind != DataSetKind::Gridded && kind != DataSetKind::TIN)
        return;
    const SliceRequest& request = setUp_.request;
    if (request.sliceKind == SliceKindArbitrary) {
        // This constructor is not handed the old plane, so it is deleted here, and the pointer is
        // cleared in case the construction throws.
        delete builder_;
        builder_ = nullptr;
        SliceParams_t params = SliceParams_t::From(request);
        builder_ = new RotatedPlane_c(params, grid, request.requestKind);
        // Written back once the plane exists, so that later comparisons and rebuilds start from
        // these parameters.
        params.To(setUp_.request);
        return;
    }
    // The new builder destroys the old one, erasing its preview.
    SlicePlane_c* old = builder_;
    // Cleared before a constructor takes over the old plane: if one throws, builder_ must not
    // point at a plane that may be gone.
    builder_ = nullptr;
    const bool byValue = request.requestKind == SliceRequestSetUpByValue;
    // Clamped first, since converting a double outside the range of int is undefined: 41.7 becomes
    // 41 and 2.5e9 becomes 1000000. fmin passes over a NaN, which therefore also ends as 1000000.
    const int slider =
        byValue ? 0 : static_cast<int>(std::fmax(-1.0e6, std::fmin(1.0e6, request.position)));
    const double value = request.position;
    const int axis = request.axis;
    if (kind == DataSetKind::Gridded) {
        // The type of the second argument selects the constructor: a double is a value, an int a
        // slider position.
        if (request.sliceKind == SliceKindIndex)
            builder_ = byValue ? new IndexPlane_c(axis, value, grid, 1, old)
                               : new IndexPlane_c(axis, slider, grid, 1, old);
        else
            builder_ = byValue
                           ? static_cast<SlicePlane_c*>(new CoordPlane_c(axis, value, grid, 1, old))
                           : new CoordPlane_c(axis, slider, grid, 1, old);
    } else {
        if (request.sliceKind == SliceKindIndex)
            builder_ = byValue ? new TINLayerPlane_c(axis, value, grid, 1, old)
                               : new TINLayerPlane_c(axis, slider, grid, 1, old);
        else
            builder_ =
                byValue
                    ? static_cast<SlicePlane_c*>(new TINHeightPlane_c(axis, value, grid, 1, old))
                    : new TINHeightPlane_c(axis, slider, grid, 1, old);
    }
}

void Slicer_c::ReportAvailability(DataGrid* grid) {
    if (grid == nullptr)
        return;
    const DataSetKind kind = grid->GetKind();
    if (kind != DataSetKind::Gridded && kind != DataSetKind::TIN)
        return;
    // Flat until shown otherwise, so a gridded data set without a frame list offers no slice kind.
    // Counts of 10, 20, 1 are flat; 10, 20, 5 are not.
    bool flat = true;
    const int frame = SliceFrameIndex(grid);
    if (kind == DataSetKind::TIN) {
        TINGrid* mesh = TINGrid::Find(grid->GetId());
        if (mesh->GetTrianglesPerLayer(0, frame) > 1)
            flat = false;
    } else if (grid->GetFrameList() != nullptr) {
        if (grid->GetNX(frame) > 1 && grid->GetNY(frame) > 1 && grid->GetNZ(frame) > 1)
            flat = false;
    }
    // Varying locations rule out coordinate and rotated slices but leave index slices available,
    // unless the grid is flat.
    const bool moving = grid->LocationsVary() != 0;
    SliceKindsMsg message;
    message.coordinate = flat || moving ? 0 : 1;
    message.index = flat ? 0 : 1;
    message.rotated = flat || moving ? 0 : 1;
    SndBackMsg(message);
}

void Slicer_c::Queue(const SliceRequest_t& request) {
    SigHold hold;
    const int32_t sliceKind = setUp_.request.sliceKind;
    const int flatAxis = FlatAxis(setUp_.dataSetId);
    // The axis and kind compared are those of the stored set-up, not of the incoming request. A
    // match needs no valid preview plane.
    const bool wholeFlatGrid = flatAxis >= 0 && setUp_.request.axis == flatAxis &&
                               (sliceKind == SliceKindCoordinate || sliceKind == SliceKindIndex);
    if (!wholeFlatGrid && (builder_ == nullptr || !builder_->IsValid())) {
        puprintf(0, 0, kServerPopupFailure,
                 "Invalid slice (not within bounds of data).  Cannot issue Set command.");
        return;
    }
    if (sliceKind < SliceKindFlat || sliceKind > SliceKindArbitrary)
        return;
    auto queued = std::make_unique<QueuedSlice_t>();
    queued->request = request;
    // Recast as a flat slice, so that the creation step receives the kind that stands for the
    // whole grid.
    if (wholeFlatGrid) {
        queued->request.request.sliceKind = SliceKindFlat;
        queued->request.request.axis = flatAxis;
    }
    queued->dataClass = setUpClass_;
    // The plane's data are copied now, because the plane may be replaced or discarded before the
    // queue is built.
    if (sliceKind == SliceKindArbitrary) {
        auto* rotated = dynamic_cast<RotatedPlane_c*>(builder_);
        if (rotated == nullptr)
            return;
        rotated->GetCreateData(&queued->createData);
    }
    // A name already reserved or in use drops the request.
    if (ONR_RegisterObjectName(request.name.c_str()) == 0)
        return;
    // Reserving the name is the last check, so no earlier return leaves a name reserved. From here
    // the queue entry answers for it until it is built or discarded.
    queue_.push_back(std::move(queued));
}

// Builds in the order of queueing and returns the result of the last creation that did not throw.
// If the third of three throws, the second is returned; an empty queue gives null.
Slice_c* Slicer_c::BuildQueued() {
    Slice_c* made = nullptr;
    while (!queue_.empty()) {
        QueuedSlice_t& queued = *queue_.front();
        const int32_t classId =
            queued.dataClass != nullptr ? queued.dataClass->GetId() : queued.request.dataClassId;
        try {
            made = CreateSliceFromRequest(queued.request, classId, &queued.createData);
        } catch (quorErr& error) {
            error.Report();
        }
        // Removed even after a failure, so that the loop advances, and before Discard, which would
        // unregister the name of a slice already made.
        queue_.erase(queue_.begin());
    }
    Discard();
    return made;
}

// Names are released while the entries still hold them; clearing the queue first would lose them.
void Slicer_c::Discard() {
    for (const auto& queued : queue_)
        ONR_UnregisterObjectName(queued->request.name.c_str());
    queue_.clear();
    delete builder_;
    builder_ = nullptr;
}

// ---- Entry points ---------------------------------------------------------------------------

Slicer_c* SlicerGet() {
    Slicer_c*& slicer = TheSlicer();
    // Made on first use. A failed allocation gives null instead of throwing, so callers test the
    // result.
    if (slicer == nullptr)
        slicer = new (std::nothrow) Slicer_c();
    return slicer;
}

AnalObject_c* SlicerCommand(const SliceRequest_t& request) {
    switch (request.request.requestKind) {
    case SliceRequestDiscard: {
        Slicer_c* slicer = SlicerGet();
        if (slicer == nullptr)
            return nullptr;
        {
            // The inner block ends the hold before the repaint is posted.
            SigHold hold;
            slicer->Discard();
        }
        Repaint();
        return nullptr;
    }
    case SliceRequestBuild: {
        Slicer_c* slicer = SlicerGet();
        if (slicer == nullptr)
            return nullptr;
        Slice_c* made = nullptr;
        {
            SigHold hold;
            made = slicer->BuildQueued();
        }
        Repaint();
        return made;
    }
    case SliceRequestRefresh:
        if (ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] == 0)
            Repaint();
        return nullptr;
    case SliceRequestQueue:
        if (Slicer_c* slicer = SlicerGet())
            slicer->Queue(request);
        return nullptr;
    case SliceRequestSetUpBySlider:
    case SliceRequestSetUpByValue: {
        Slicer_c* slicer = SlicerGet();
        if (slicer == nullptr)
            return nullptr;
        SigHold hold;
        // Both lookups come before SetUp, so one that throws leaves the stored set-up and the
        // plane as they were.
        Dataclass* dataClass = Dataclass::Find(request.dataClassId);
        DataGrid* grid = DataGrid::Find(request.dataSetId);
        slicer->SetUp(request, dataClass, grid);
        SlicerReportPosition(request.request.requestKind);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

void SlicerSelectGrid() {
    DataGrid* grid = nullptr;
    try {
        grid = DataGridded::Find(ViewSettings::Current().selectedDataSetId);
    } catch (ErrData_NoGrid&) {
        return;
    }
    // Uses the existing slicer only; selecting a data set does not create one.
    if (Slicer_c* slicer = TheSlicer())
        slicer->SelectGrid(grid);
}

void SlicerUpdate() {
    if (Slicer_c* slicer = TheSlicer())
        slicer->Update();
}

int SlicerIsActive() {
    Slicer_c* slicer = TheSlicer();
    return slicer != nullptr && slicer->Builder() != nullptr ? 1 : 0;
}

// Answers with the counterpart of what was set: a set-up by value gets the slider position back,
// any other kind gets the value. Without a plane the answer is zero.
void SlicerReportPosition(int32_t requestKind) {
    Slicer_c* slicer = TheSlicer();
    SlicePlane_c* builder = slicer ? slicer->Builder() : nullptr;
    SlicerPositionMsg message;
    message.axis = slicer ? slicer->SetUpRequest().request.axis : 0;
    if (requestKind == SliceRequestSetUpByValue) {
        message.subKind = kSlicerSliderPosition;
        message.sliderPosition = builder ? builder->GetSliderPos() : 0;
    } else {
        message.subKind = kSlicerValue;
        message.value = builder ? static_cast<float>(builder->GetValue()) : 0.0f;
    }
    SndBackMsg(message);
}

// Nulling the pointer lets SlicerGet make a new slicer. The shared state of rotated planes is
// reset last, after a plane the slicer may own is gone.
void ResetSlicer() {
    Slicer_c*& slicer = TheSlicer();
    delete slicer;
    slicer = nullptr;
    RotatedPlane_c::ResetShared();
}
