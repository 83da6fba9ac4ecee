/*
 * Drives the slicer through whole command round trips: a test builds a request, Send dispatches it
 * against the scene, and the test checks the messages that come back, the slicer's state and the
 * slices made. The last argument of Request picks the step: 5 sets up a plane by slider, 6 by
 * value, 4 queues it, 2 builds the queue, 1 discards and 3 refreshes. Order matters, since queuing
 * needs a plane that was set up first, and a build makes only what was queued. The slicer and view
 * settings are reached through global calls, so each step acts on what earlier ones left.
 */
#include "slice_fixture.h"

#include "server/bounds_box.h"
#include "server/command_dispatch.h"
#include "server/main_loop.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include <algorithm>

namespace {

using namespace slice_test;

// Adds the round trip to the shared fixture. The free helpers it leans on, such as Request, Grid
// and Of, come from slice_test.
class SlicerTest : public SliceTest {
protected:
    // Command 40 as the front end sends it, dispatched; the back-messages.
    std::vector<MsgFrame_c> Send(SliceRequest_t request) {
        // The request is taken by value, so filling in the data class here leaves the caller's
        // copy as it was. Tests that bypass Send have to fill it in themselves.
        request.dataClassId = dataClass_->GetId();
        SendCommand(request.ToFrame(), SliceRequest_t::kPayloadSize);
        // Dispatching has to come between sending and reading: the answers exist only once the
        // command has run.
        DispatchCommands(*scene_);
        return BackMessages();
    }
    static int Count(const std::vector<MsgFrame_c>& frames, int32_t type) {
        return static_cast<int>(std::count_if(frames.begin(), frames.end(),
                                              [&](const MsgFrame_c& f) { return f.type == type; }));
    }
    // Names come in the scene's slice order, so comparing whole vectors checks both which slices
    // exist and the order they were made in.
    static std::vector<std::string> SliceNames() {
        std::vector<std::string> names;
        for (int i = 0; i < SliceCount(); ++i)
            names.push_back(SliceAt(i)->GetNameText());
        return names;
    }
};

TEST_F(SlicerTest, SetUpQueueTwiceAndBuildMakesOneSlice) {
    SliceGrid* grid = Grid("Sea", 5, 4, 6);
    // Set up an index plane by slider.
    std::vector<MsgFrame_c> sent = Send(Request("Cut", grid->GetId(), SliceKindIndex, 2, 0, 5));
    const auto kinds = Of<SliceKindsMsg>(sent);
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].coordinate, 1);
    EXPECT_EQ(kinds[0].index, 1);
    EXPECT_EQ(kinds[0].rotated, 1);
    const auto position = Of<SlicerPositionMsg>(sent);
    ASSERT_EQ(position.size(), 1u);
    EXPECT_EQ(position[0].subKind, kSlicerValue);
    EXPECT_EQ(position[0].axis, SlicePlaneXY);
    EXPECT_FLOAT_EQ(position[0].value, 3.5f); // one-based index 2.5 + 1
    EXPECT_EQ(SlicerIsActive(), 1);

    // Set twice under one name: the second is dropped.
    Send(Request("Cut", grid->GetId(), SliceKindIndex, 2, 0, 4));
    // The first Set reserved the name "Cut", so this one finds it taken and the queue stays at one
    // entry.
    Send(Request("Cut", grid->GetId(), SliceKindIndex, 2, 0, 4));
    EXPECT_EQ(SlicerGet()->QueuedCount(), 1);

    // Build: one slice, announced.
    sent = Send(Request("", grid->GetId(), 0, 0, 0, 2));
    EXPECT_EQ(Count(sent, NewObjectMsg::kType), 1);
    EXPECT_EQ(Count(sent, ObjectDataMsg::kType), 1);
    const auto made = Of<NewObjectMsg>(sent);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, "Cut");
    EXPECT_EQ(made[0].objectClass, ObjectSlice);
    EXPECT_EQ(made[0].dataSetId, grid->GetId());
    EXPECT_EQ(made[0].pointSetId, -1);
    EXPECT_EQ(SliceNames(), std::vector<std::string>{"Cut"});
    EXPECT_EQ(SlicerIsActive(), 0);
    // The new slice carries the standard operators, switched off.
    Slice_c* slice = SliceAt(0);
    // Collected in order and compared as a whole, so a missing, extra or reordered operator fails
    // the test.
    std::vector<int32_t> types;
    for (int i = 0; i < slice->Operators().Count(); ++i) {
        types.push_back(slice->Operators()[i]->GetType());
        EXPECT_EQ(slice->Operators()[i]->IsEnabled(), 0);
    }
    EXPECT_EQ(types,
              (std::vector<int32_t>{OperatorArrows, OperatorColorFields, OperatorColorLines,
                                    OperatorConnections, OperatorShapes, OperatorStreamLines,
                                    OperatorProjectGeometry, OperatorRefLines, OperatorContours}));
}

// Without an earlier request of kind 5 or 6 there is no plane to judge, so Set is refused even
// though index kind, axis 2 and slider 0 would be fine on this 5 x 4 x 6 grid.
TEST_F(SlicerTest, SetBeforeAnySetUpShowsThePopUpAndQueuesNothing) {
    SliceGrid* grid = Grid("Sea", 5, 4, 6);
    const std::vector<MsgFrame_c> sent =
        Send(Request("Early", grid->GetId(), SliceKindIndex, 2, 0, 4));
    // The refusal may arrive as a text message or as a PopupMsg; finding it in either one is
    // enough.
    bool popup = false;
    for (const std::string& text : Texts(sent))
        popup |=
            text.find("Invalid slice (not within bounds of data).  Cannot issue Set command.") !=
            std::string::npos;
    for (const auto& message : Of<PopupMsg>(sent))
        popup |= message.text.find("Invalid slice") != std::string::npos;
    EXPECT_TRUE(popup);
    EXPECT_EQ(SlicerGet()->QueuedCount(), 0);
}

// A flat grid has one plane, across its flat axis: asked for it (by coordinate or by index), the
// slicer makes the grid's whole flat slice, though it previews nothing there; any other plane
// meets no data, as before.
TEST_F(SlicerTest, AFlatGridIsSlicedWholeAcrossItsFlatAxisOnly) {
    const struct {
        int nx, ny, nz;
        int32_t flatAxis;
    } grids[] = {{5, 4, 1, 2}, {5, 1, 6, 1}, {1, 4, 6, 0}};
    int made = 0;
    for (const auto& g : grids) {
        SliceGrid* grid = Grid("Flat", g.nx, g.ny, g.nz);
        // Each grid is tried with both kinds on all three axes, 18 rounds in all. Only the round's
        // flat axis may yield a slice, which gives 3 grids x 2 kinds x 1 axis = 6.
        for (const int32_t kind : {SliceKindCoordinate, SliceKindIndex}) {
            for (int32_t axis = 0; axis < 3; ++axis) {
                SCOPED_TRACE(std::to_string(g.flatAxis) + " " + std::to_string(kind) + " " +
                             std::to_string(axis));
                // The number moves on only after a slice is made, so a refused name is tried again
                // in the next round. That works only if a refused Set leaves the name free.
                const std::string name = "Flat " + std::to_string(made + 1);
                // Discarding first clears whatever the previous round left set up, so each round
                // starts from an idle slicer.
                Send(Request("", grid->GetId(), kind, axis, 0, 1));
                Send(Request("", grid->GetId(), kind, axis, 0, 5));
                const std::vector<MsgFrame_c> queued =
                    Send(Request(name.c_str(), grid->GetId(), kind, axis, 0, 4));
                const auto popups = Of<PopupMsg>(queued);
                // The build is sent after a refused Set too, to show that nothing slipped into the
                // queue.
                const std::vector<MsgFrame_c> built = Send(Request("", grid->GetId(), 0, 0, 0, 2));
                if (axis != g.flatAxis) {
                    ASSERT_EQ(popups.size(), 1u);
                    EXPECT_EQ(popups[0].text, "Invalid slice (not within bounds of data).  "
                                              "Cannot issue Set command.");
                    EXPECT_EQ(Count(built, NewObjectMsg::kType), 0);
                    continue;
                }
                EXPECT_TRUE(popups.empty());
                ASSERT_EQ(Count(built, NewObjectMsg::kType), 1);
                // The count goes up inside the assertion, so the new slice is the last one, at
                // made - 1.
                ASSERT_EQ(SliceCount(), ++made);
                Slice_c* slice = SliceAt(made - 1);
                EXPECT_EQ(slice->GetNameText(), name);
                // Whether it was asked for by coordinate or by index, the slice is stored as the
                // flat kind.
                EXPECT_EQ(slice->Params().sliceKind, SliceKindFlat);
                EXPECT_EQ(slice->Params().axis, g.flatAxis);
            }
        }
    }
    EXPECT_EQ(made, 6);
}

TEST_F(SlicerTest, DiscardReleasesTheReservedNames) {
    SliceGrid* grid = Grid("Sea", 5, 4, 6);
    Send(Request("A", grid->GetId(), SliceKindCoordinate, 2, 100, 5));
    Send(Request("Kept", grid->GetId(), SliceKindCoordinate, 2, 100, 4));
    // The name is taken from the moment it is queued, before any slice bears it.
    EXPECT_EQ(ONR_IsObjectNameUnique("Kept"), 0);
    Send(Request("", grid->GetId(), 0, 0, 0, 1));
    EXPECT_EQ(ONR_IsObjectNameUnique("Kept"), 1);
    EXPECT_EQ(SlicerIsActive(), 0);
    Send(Request("A", grid->GetId(), SliceKindCoordinate, 2, 100, 5));
    Send(Request("Kept", grid->GetId(), SliceKindCoordinate, 2, 100, 4));
    // One entry, not two: the discard emptied the queue as well as freeing the name, so "Kept"
    // could be queued afresh.
    EXPECT_EQ(SlicerGet()->QueuedCount(), 1);
}

TEST_F(SlicerTest, AFailedBuildIsReportedAndTheOthersAreStillMade) {
    SliceGrid* grid = Grid("Sea", 5, 4, 6);
    Send(Request("A", grid->GetId(), SliceKindIndex, 2, 0, 5));
    Send(Request("One", grid->GetId(), SliceKindIndex, 2, 0, 4));
    // No data set has this id. Set still accepts the request, because the plane was set up on the
    // real grid; the id only fails at build time.
    Send(Request("Two", 987654, SliceKindIndex, 2, 0, 4));
    Send(Request("Three", grid->GetId(), SliceKindIndex, 2, 250, 4));
    ASSERT_EQ(SlicerGet()->QueuedCount(), 3);
    // Calls SlicerCommand directly instead of Send, since the test needs the returned object: the
    // last slice made, "Three", despite the failure before it.
    SliceRequest_t build = Request("", grid->GetId(), 0, 0, 0, 2);
    build.dataClassId = dataClass_->GetId();
    AnalObject_c* made = SlicerCommand(build);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetNameText(), "Three");
    EXPECT_EQ(SliceNames(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(SlicerIsActive(), 0);
    bool reported = false;
    for (const std::string& text : Texts(BackMessages()))
        reported |= text.find("987654") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(SlicerTest, TheUntouchedControlFollowsTheOneMoved) {
    // Eleven planes leave ten steps over the slider's range of 500 down to -500, so one step is
    // 100 units. The slider runs backwards: the first index sits at 500, the last at -500.
    SliceGrid* grid = Grid("Sea", 5, 4, 11);
    // By value: one-based index 3 of 11 is slider 500 - 2 * 100.
    std::vector<MsgFrame_c> sent = Send(Request("A", grid->GetId(), SliceKindIndex, 2, 3.0, 6));
    auto position = Of<SlicerPositionMsg>(sent);
    ASSERT_EQ(position.size(), 1u);
    EXPECT_EQ(position[0].subKind, kSlicerSliderPosition);
    EXPECT_EQ(position[0].sliderPosition, 300);
    // By slider: -500 is the last index, 11.
    sent = Send(Request("A", grid->GetId(), SliceKindIndex, 2, -500, 5));
    position = Of<SlicerPositionMsg>(sent);
    ASSERT_EQ(position.size(), 1u);
    EXPECT_EQ(position[0].subKind, kSlicerValue);
    EXPECT_FLOAT_EQ(position[0].value, 11.0f);
}

TEST_F(SlicerTest, AvailableSliceKindsFollowTheDataSet) {
    struct Case {
        int nx, ny, nz, moving;
        SliceKindsMsg expected;
    };
    // In turn: a full grid, a grid with a single plane along J, and a full-sized grid that moves.
    const Case cases[] = {{5, 4, 6, 0, {}}, {5, 1, 6, 0, {}}, {5, 4, 6, 1, {}}};
    SliceKindsMsg full, flat, moving;
    full.coordinate = full.index = full.rotated = 1;
    // A moving grid offers index slices only, though its size matches the full one.
    moving.index = 1;
    const SliceKindsMsg expected[] = {full, flat, moving};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        SliceGrid* grid =
            Grid(("G" + std::to_string(c)).c_str(), cases[c].nx, cases[c].ny, cases[c].nz);
        // Must be set before the request, because the available kinds are reported in answer to
        // the set-up.
        grid->moving = cases[c].moving;
        const auto kinds =
            Of<SliceKindsMsg>(Send(Request("A", grid->GetId(), SliceKindIndex, 0, 0, 5)));
        ASSERT_EQ(kinds.size(), 1u);
        EXPECT_EQ(kinds[0].coordinate, expected[c].coordinate);
        EXPECT_EQ(kinds[0].index, expected[c].index);
        EXPECT_EQ(kinds[0].rotated, expected[c].rotated);
    }
}

TEST_F(SlicerTest, SelectingAGridRebuildsThePreviewOnlyForRegularGrids) {
    SliceGrid* grid = Grid("Sea", 5, 4, 6);
    SliceMesh* mesh = Mesh("Lagoon", 3, 3, 4);
    Send(Request("A", grid->GetId(), SliceKindIndex, 2, 0, 5));
    SlicePlane_c* before = SlicerGet()->Builder();
    ViewSettings::Current().selectedDataSetId = mesh->GetId();
    SlicerSelectGrid();
    EXPECT_EQ(SlicerGet()->Builder(), before);
    // The set-up above sent its own SliceKindsMsg, already read by Send. BackMessages returns only
    // what came since the last read, so an empty result means the mesh selection sent none.
    EXPECT_TRUE(Of<SliceKindsMsg>(BackMessages()).empty());
    ViewSettings::Current().selectedDataSetId = grid->GetId();
    SlicerSelectGrid();
    EXPECT_EQ(Of<SliceKindsMsg>(BackMessages()).size(), 1u);
    EXPECT_NE(SlicerGet()->Builder(), nullptr);
}

TEST_F(SlicerTest, PreviewIsDrawnInXorAndErasedByDiscard) {
    SliceGrid* grid = Grid("Sea", 5, 4, 6);
    CapturedLines::Clear();
    Send(Request("A", grid->GetId(), SliceKindIndex, 2, 0, 5));
    ASSERT_FALSE(CapturedLines::Calls().empty());
    // The preview is bracketed: XOR goes on before the first line and off after the last, so later
    // drawing is not inverted.
    EXPECT_EQ(CapturedLines::Calls().front(), "XorMode(1,0)");
    EXPECT_EQ(CapturedLines::Calls().back(), "XorMode(0,1)");
    // 4 lines along I (one per J) and 5 along J (one per I).
    EXPECT_EQ(CapturedLines::Count("Polyline"), 9u);
    // The redraw's update draws it again; discard erases it once more.
    CapturedLines::Clear();
    SlicerUpdate();
    EXPECT_EQ(CapturedLines::Count("Polyline"), 9u);
    CapturedLines::Clear();
    Send(Request("", grid->GetId(), 0, 0, 0, 1));
    // Under XOR, drawing the same nine lines again restores the pixels, so the erase costs exactly
    // as many polylines as the drawing.
    EXPECT_EQ(CapturedLines::Count("Polyline"), 9u);
    CapturedLines::Clear();
    SlicerUpdate();
    EXPECT_EQ(CapturedLines::Count("Polyline"), 0u);
}

TEST_F(SlicerTest, ARotatedPlaneIsQueuedWithItsPlane) {
    SliceGrid* grid = Grid("Sea", 5, 5, 5);
    // Replaces the grid's points with an even spacing of 100, so indices 0 to 4 span 0 to 400 on
    // each axis and the middle lies at 200.
    grid->point = [](int i, int j, int k, int) {
        return DataPoint{static_cast<float>(100 * i), static_cast<float>(100 * j),
                         static_cast<float>(100 * k)};
    };
    // Slider 0 puts the plane through the middle of the box.
    SliceRequest_t setUp = Request("A", grid->GetId(), SliceKindArbitrary, 2, 0, 5);
    setUp.request.latticeX = 11;
    setUp.request.latticeY = 11;
    setUp.request.pitch = 0.3;
    Send(setUp);
    ASSERT_NE(SlicerGet()->Builder(), nullptr);
    EXPECT_EQ(SlicerGet()->Builder()->IsValid(), 1);
    // Copying the set-up keeps lattice, pitch and slider identical, so what is queued is the
    // tilted plane just found valid.
    SliceRequest_t keep = setUp;
    keep.name = "Tilted";
    keep.request.requestKind = 4;
    Send(keep);
    ASSERT_EQ(SlicerGet()->QueuedCount(), 1);
}

} // namespace

namespace {

TEST_F(SlicerTest, RefreshRepaintsOnlyWithoutBoundsBoxes) {
    SliceGrid* grid = Grid("Sea", 5, 4, 6);
    int repaints = 0;
    // The lambda captures nothing, so it reaches this test's count through a static pointer, aimed
    // at the local before any event is posted.
    static int* counter = nullptr;
    counter = &repaints;
    drawing_.onPostEvent = [] { ++*counter; };
    ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] = 1;
    Send(Request("", grid->GetId(), 0, 0, 0, 3));
    EXPECT_EQ(repaints, 0);
    ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] = 0;
    Send(Request("", grid->GetId(), 0, 0, 0, 3));
    EXPECT_EQ(repaints, 1);
    // Unknown request kinds do nothing.
    Send(Request("", grid->GetId(), 0, 0, 0, 9));
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(SlicerIsActive(), 0);
}

} // namespace

namespace {

// While a plane is being set up the boxes show where it lies, even with
// their switch off.
TEST_F(SlicerTest, WhileTheSlicerSetsUpAPlaneTheRedrawShowsTheBoundsBoxes) {
    Bounds_c box(12345, "frame");
    box.SetExtents(10, 0, 10, 0, 10, 0, 0, nullptr);
    drawing_.windowReady = 1;
    ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] = 0;
    // The first redraw sets the baseline: with the switch off and no plane being set up, the box
    // draws no lines.
    drawing_.calls.clear();
    RedrawAll(*scene_);
    EXPECT_TRUE(drawing_.CallsOf("BeginLine").empty());

    SliceGrid* grid = Grid("Sea", 5, 4, 6);
    Send(Request("Cut", grid->GetId(), SliceKindIndex, 2, 0, 5));
    ASSERT_EQ(SlicerIsActive(), 1);
    drawing_.calls.clear();
    RedrawAll(*scene_);
    // A box has twelve edges. The check is a lower bound because the redraw may draw other lines
    // too.
    EXPECT_GE(drawing_.CallsOf("BeginLine").size(), 12u);
}

} // namespace
