#pragma once

// The slicer: the server's side of the front end's slice dialog. One Slicer_c,
// made when first needed, holds the current set-up, the plane builder that
// previews it, and the queue of kept slice requests. Every slicer action
// arrives as command 40 with object class 4; the request kind says what to
// do (server/slice.h, SliceRequestKind). The slicer answers with
// back-messages 38 (position read-out) and 39 (slice kinds a data set
// allows). Main thread only.

#include "server/slice.h"
#include "server/slice_planes.h"

#include <memory>
#include <string>
#include <vector>

class Dataclass;
class DataGrid;

// A kept request: the request as it arrived, the plane of a rotated slice,
// and the set-up's data class at that moment.
struct QueuedSlice_t {
    SliceRequest_t request;
    ArbSliceData_t createData;
    Dataclass* dataClass = nullptr;
};

class Slicer_c {
public:
    Slicer_c();
    ~Slicer_c();

    // Keeps the set-up, reports the data set's slice kinds and makes a new
    // builder unless the current one already shows the plane.
    void SetUp(const SliceRequest_t& request, Dataclass* dataClass, DataGrid* grid);
    // With a builder: reports the kinds and makes the builder again.
    void SelectGrid(DataGrid* grid);
    // Draws the preview again; a preview whose data cannot be read is left out and told
    // (server/undrawn_parts.h).
    void Update();
    // Keeps the request ("Set") when the plane meets the data and its name
    // can be reserved; a pop-up when it does not meet the data.
    void Queue(const SliceRequest_t& request);
    // Builds every kept request in order; failures are reported and the rest
    // still built. Then discards. Returns the slice made last.
    Slice_c* BuildQueued();
    // Releases the kept names, empties the queue, removes the builder.
    void Discard();
    void MakeBuilder();
    // Back-message 39 for a grid or a layered mesh.
    void ReportAvailability(DataGrid* grid);

    SlicePlane_c* Builder() const { return builder_; }
    int QueuedCount() const { return static_cast<int>(queue_.size()); }
    const SliceRequest_t& SetUpRequest() const { return setUp_; }

private:
    SlicePlane_c* builder_ = nullptr;
    std::vector<std::unique_ptr<QueuedSlice_t>> queue_;
    SliceRequest_t setUp_;
    Dataclass* setUpClass_ = nullptr;
    // Why the preview could not be drawn when it was last tried; empty while it draws.
    std::string previewFailure_;
};

// Command 40 with object class 4: dispatch by request kind; the slice made
// by a build, null otherwise.
AnalObject_c* SlicerCommand(const SliceRequest_t& request);
// The slicer, made on first use.
Slicer_c* SlicerGet();
// Command 15: the data set the front end selected (ViewSettings::Current().selectedDataSetId).
void SlicerSelectGrid();
// The redraw's preview after the buffer swap.
void SlicerUpdate();
// 1 while a slicer with a builder exists.
int SlicerIsActive();
// Back-message 38: after a set-up by value the slider position (sub-type 1),
// after a set-up by slider the value (sub-type 2).
void SlicerReportPosition(int32_t requestKind);
// Drops the slicer in use and forgets the shared rotated plane.
void ResetSlicer();
