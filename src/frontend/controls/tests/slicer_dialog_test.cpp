/*
 * Runs the one slicer dialog with its surroundings replaced by callbacks in the fixture, which
 * supply the current data, catch the proposed name and give the data set's kind. User actions go
 * in through the controls or the dialog's methods, server actions through back-messages, and the
 * slice requests that result are read from the logged create-object commands. A slice begins as a
 * nameless preview that changes with the controls; a chosen name discards it and sets up, queues
 * and builds the named slice. Nothing is sent until SlicerDialogSetup has made the dialog active,
 * and nothing after it closes.
 */
#include "command_log.h"
#include "controls/slicer_dialog.h"
#include "core/front_end_windows.h"
#include "core/server_link.h"
#include "data/data_tree.h"
#include "link/back_messages.h"
#include "link/object_classes.h"
#include "testing/gui_application.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using controls_test::BackMessageFrame;
using controls_test::CommandLog;
using controls_test::MainArchive;
using controls_test::PopupLog;

// The slicer with a data tree whose current data class is 3 and data set 5, and a name dialog
// that the test answers.
class SlicerTest : public ::testing::Test {
protected:
    // The dial pictures and the peers are in place before the dialog is made. The log is created
    // last, so requests are counted from the start of the test.
    void SetUp() override {
        testing_support::GuiApplication();
        ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
        // Gives the current data class and data set; false means there is none, and the dialog
        // then asks for no slice.
        SetSlicerPeers({[this](int32_t& dataClassId, int32_t& dataSetId) {
                            dataClassId = 3;
                            dataSetId = 5;
                            return haveData;
                        },
                        [this](const std::string& proposed, ObjectNameCallback callback) {
                            // Keeps the callback instead of answering at once, so a test can look
                            // at the dialog while the name is still open and then answer as the
                            // user would.
                            proposals.push_back(proposed);
                            answer = std::move(callback);
                        },
                        [this](int32_t dataClassId, int32_t dataSetId) {
                            // Only data set 5 of class 3 has a kind; any other pair gets -1, as
                            // for a data set that is not listed.
                            return dataClassId == 3 && dataSetId == 5 ? dataSetKind : -1;
                        }});
        SlicerDialogCreate(nullptr, MainArchive());
        dialog = TheSlicerDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->Loaded(), 1);
        log = std::make_unique<CommandLog>();
    }
    // The peers capture the fixture and must not outlive it, so they are replaced by empty ones.
    // That comes after the dialog is deleted, which leaves them usable until then.
    void TearDown() override {
        log.reset();
        delete dialog;
        SetSlicerPeers({});
    }
    // The ids 3 and 5 are the ones the first peer reports and the third peer knows. The null
    // pointer means no earlier request is handed in, so the dialog starts from its defaults.
    void ShowSlicer() { SlicerDialogSetup("Slice 1", 7, 3, 5, nullptr); }
    // The slice requests sent, decoded: each command 40's fields with the request spread in.
    std::vector<QJsonObject> Requests() const {
        std::vector<QJsonObject> requests;
        // Each command is copied because it is changed: the fields of its nested request are
        // lifted to the top level, and a test can read the name and the axis from the same object.
        for (QJsonObject command : log->Decoded(CreateObjectCmd::kType)) {
            const QJsonObject request = command["request"].toObject();
            for (auto it = request.begin(); it != request.end(); ++it)
                command[it.key()] = it.value();
            requests.push_back(command);
        }
        return requests;
    }
    // The kinds in the order they were sent, for tests that check a whole sequence of requests.
    std::vector<int> Kinds() const {
        std::vector<int> kinds;
        for (const QJsonObject& request : Requests())
            kinds.push_back(request["request_kind"].toInt());
        return kinds;
    }
    gui::ScrollBar* Slider() const { return dialog->Find<gui::ScrollBar>("SlicerScrollBar"); }
    gui::EditLine* Line(const char* name) const { return dialog->Find<gui::EditLine>(name); }

    SlicerDialog* dialog = nullptr;
    std::unique_ptr<CommandLog> log;
    bool haveData = true;
    int32_t dataSetKind = DataSetSolidGrid; // as the server described data set 5
    // Grows with every proposal in a test, so its size tells whether a new name was asked for.
    std::vector<std::string> proposals;
    // The callback of the latest proposal: a text is the chosen name, nullopt a cancelled dialog.
    // It may be called only after Apply or OK has proposed a name.
    ObjectNameCallback answer;
};

// Two separate reasons for silence: first the dialog has not been set up, then it has been but
// there is no current data. In the second case it is shown all the same.
TEST_F(SlicerTest, NothingIsSentBeforeSetupOrWithoutData) {
    dialog->OnXY();
    Slider()->setValue(100);
    EXPECT_TRUE(log->Frames().empty());
    haveData = false;
    ShowSlicer();
    EXPECT_TRUE(log->Frames().empty());
    EXPECT_TRUE(dialog->isVisible());
    // The constructor leaves every slice type to the server.
    EXPECT_FALSE(dialog->Find<gui::RadioButton>("StandardButton")->isEnabled());
}

// Setup sends two requests that differ only in reset_plane: the first resets the plane and the
// second does not. The position 0 is the middle of the slider's range.
TEST_F(SlicerTest, SetupShowsAStandardXyPlaneAndAsksForItsPreview) {
    ShowSlicer();
    EXPECT_TRUE(dialog->Active());
    EXPECT_TRUE(dialog->Find<gui::RadioButton>("StandardButton")->isChecked());
    EXPECT_FALSE(Line("XCellsEditLine")->isEnabled());
    // isVisibleTo asks whether the dial itself is hidden within the dialog, whatever the state of
    // the window on the screen.
    EXPECT_FALSE(dialog->PitchDial()->isVisibleTo(dialog));
    const std::vector<QJsonObject> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const QJsonObject& request : requests) {
        // The empty name marks the preview; a name goes in only once the user has chosen one.
        EXPECT_EQ(request["name"].toString(), "");
        EXPECT_EQ(request["object_class"].toInt(), ObjectSlice);
        EXPECT_EQ(request["data_class_id"].toInt(), 3);
        EXPECT_EQ(request["data_set_id"].toInt(), 5);
        EXPECT_EQ(request["request_kind"].toInt(), SliceRequestSetUpBySlider);
        EXPECT_EQ(request["axis"].toInt(), SlicePlaneXY);
        EXPECT_EQ(request["slice_kind"].toInt(), SliceKindCoordinate);
        EXPECT_DOUBLE_EQ(request["position"].toDouble(), 0.0);
        EXPECT_EQ(request["lattice_x"].toInt(), 60);
        EXPECT_EQ(request["lattice_y"].toInt(), 60);
    }
    EXPECT_EQ(requests[0]["reset_plane"].toInt(), 1);
    EXPECT_EQ(requests[1]["reset_plane"].toInt(), 0);
    // A plane button keeps the cells of a standard slice off.
    dialog->OnXZ();
    EXPECT_FALSE(Line("YCellsEditLine")->isEnabled());
}

// The tenth is truncated before 500 is taken off, so positions round downwards on both sides of 0:
// 5099 gives 509 - 500 = 9, and 4999 gives 499 - 500 = -1, not 0.
TEST_F(SlicerTest, SliderPositionsAreTruncatedTenths) {
    ShowSlicer();
    const std::pair<int, double> cases[] = {
        {0, -500}, {10000, 500}, {5005, 0}, {5099, 9}, {4999, -1}};
    for (const auto& [slider, position] : cases) {
        log->Clear();
        // A slider signals only a change of value, so each case must differ from the one before it
        // to produce its single request.
        Slider()->setValue(slider);
        const std::vector<QJsonObject> requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << slider;
        EXPECT_EQ(requests[0]["request_kind"].toInt(), SliceRequestSetUpBySlider);
        EXPECT_DOUBLE_EQ(requests[0]["position"].toDouble(), position) << slider;
    }
}

// Sub-kind 1 carries a slider position and sub-kind 2 a typed value. Both update the dialog
// without a request, or the server's own position would go back to it.
TEST_F(SlicerTest, ServerPositionsMoveTheSliderOrTheValueWithoutSending) {
    ShowSlicer();
    log->Clear();
    const MsgFrame_c slider =
        BackMessageFrame(38, R"({"sub_kind": 1, "axis": 2, "slider_position": 25})");
    SlicerStatusMsg(SlicerPositionMsg::From(slider));
    // The reverse of the slider's formula: (25 + 500) * 10 = 5250.
    EXPECT_EQ(Slider()->value(), 5250);
    const MsgFrame_c value = BackMessageFrame(38, R"({"sub_kind": 2, "axis": 1, "value": 12.75})");
    SlicerStatusMsg(SlicerPositionMsg::From(value));
    EXPECT_EQ(gui::TextOf(Line("ValueEditLine")), "12.750000");
    // A position that comes as a value also switches the stored request to that kind, so a later
    // request goes by the value and not by the slider.
    EXPECT_EQ(dialog->Request().requestKind, SliceRequestSetUpByValue);
    EXPECT_DOUBLE_EQ(dialog->Request().position, 12.75);
    EXPECT_EQ(dialog->Request().axis, SlicePlaneXZ);
    // A turned plane changes only the stored plane.
    const MsgFrame_c turned =
        BackMessageFrame(38, R"({"sub_kind": 1, "axis": 3, "slider_position": -40})");
    SlicerStatusMsg(SlicerPositionMsg::From(turned));
    // On a straight plane -40 would have put the slider at 4600; it stays at 5250 because the
    // plane is turned.
    EXPECT_EQ(Slider()->value(), 5250);
    EXPECT_EQ(dialog->Request().axis, SlicePlaneTurned);
    // Positions outside -500 to 500 (a garbled message) stand at the slider's ends.
    const std::pair<int32_t, int> far[] = {{973341184, 10000}, {-2147483647, 0}};
    for (const auto& [position, expected] : far) {
        const MsgFrame_c frame =
            BackMessageFrame(38, R"({"sub_kind": 1, "axis": 2, "slider_position": )" +
                                     std::to_string(position) + "}");
        SlicerStatusMsg(SlicerPositionMsg::From(frame));
        EXPECT_EQ(Slider()->value(), expected) << position;
    }
    EXPECT_TRUE(log->Frames().empty());
}

// The dials count thousandths of a radian, so the quarter turn to an upright plane is 1570 on the
// dial and 1.57 in the request. XZ turns the pitch; YZ puts the pitch back to 0 and turns the yaw.
TEST_F(SlicerTest, PlaneButtonsResetAndTurnTheDials) {
    ShowSlicer();
    dialog->OnArbitrary();
    log->Clear();
    dialog->Find<gui::PushButton>("SlicerXZButton")->click();
    EXPECT_EQ(dialog->PitchDial()->GetValue(), 1570);
    std::vector<QJsonObject> requests = Requests();
    ASSERT_FALSE(requests.empty());
    // A click can cause more than one request, as the dials move too, so the last one is checked:
    // it holds the final plane and angles.
    EXPECT_EQ(requests.back()["axis"].toInt(), SlicePlaneXZ);
    EXPECT_EQ(requests.back()["reset_plane"].toInt(), 1);
    EXPECT_DOUBLE_EQ(requests.back()["pitch"].toDouble(), 1.57);
    EXPECT_EQ(requests.back()["slice_kind"].toInt(), SliceKindArbitrary);

    log->Clear();
    dialog->Find<gui::PushButton>("SlicerYZButton")->click();
    EXPECT_EQ(dialog->PitchDial()->GetValue(), 0);
    EXPECT_EQ(dialog->YawDial()->GetValue(), 1570);
    requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["axis"].toInt(), SlicePlaneYZ);

    log->Clear();
    dialog->Find<gui::PushButton>("SlicerXYButton")->click();
    // Going back to XY sends exactly two requests, a refresh and then the set-up that resets the
    // plane.
    EXPECT_EQ(Kinds(), (std::vector<int>{SliceRequestRefresh, SliceRequestSetUpBySlider}));
    requests = Requests();
    EXPECT_EQ(requests[1]["axis"].toInt(), SlicePlaneXY);
    EXPECT_EQ(requests[1]["reset_plane"].toInt(), 1);
}

TEST_F(SlicerTest, ArbitrarySlicesAreTurnedByTheDials) {
    ShowSlicer();
    // The slice types stay disabled until the server allows them, and a click on a disabled button
    // does nothing, so the test enables this one itself.
    dialog->Find<gui::RadioButton>("ArbitraryButton")->setEnabled(true);
    dialog->Find<gui::RadioButton>("ArbitraryButton")->click();
    EXPECT_TRUE(dialog->PitchDial()->isVisibleTo(dialog));
    EXPECT_TRUE(Line("YCellsEditLine")->isEnabled());
    log->Clear();
    // A press on the yaw dial's ring at 3 o'clock steps it by a 36th of a turn.
    QTest::mousePress(dialog->YawDial(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
    QTest::mouseRelease(dialog->YawDial(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
    // A full turn is about 6.283 radians; a 36th of it is 0.1745, which truncates to 174
    // thousandths and is sent as 0.174.
    EXPECT_EQ(dialog->YawDial()->GetValue(), 174);
    // Once the plane is turned its position can no longer be typed, so the value line is disabled.
    EXPECT_FALSE(Line("ValueEditLine")->isEnabled());
    const std::vector<QJsonObject> requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["axis"].toInt(), SlicePlaneTurned);
    EXPECT_DOUBLE_EQ(requests.back()["yaw"].toDouble(), 0.174);
    EXPECT_EQ(requests.back()["slice_kind"].toInt(), SliceKindArbitrary);
}

// Of the four entries the two good ones, 12.5 and 80, each send one request; the two bad ones each
// bring a popup instead.
TEST_F(SlicerTest, TypedNumbersAreCheckedBeforeTheyAreSent) {
    ShowSlicer();
    dialog->OnArbitrary();
    PopupLog popups;
    log->Clear();
    Line("ValueEditLine")->setText("12.5");
    QTest::keyClick(Line("ValueEditLine"), Qt::Key_Return);
    Line("ValueEditLine")->setText("twelve");
    QTest::keyClick(Line("ValueEditLine"), Qt::Key_Return);
    Line("XCellsEditLine")->setText("80");
    // Setting the text from code does not make the line report that editing is finished, so the
    // signal is sent by hand.
    emit Line("XCellsEditLine")->editingFinished();
    Line("YCellsEditLine")->setText("8x");
    emit Line("YCellsEditLine")->editingFinished();
    EXPECT_EQ(gui::TextOf(Line("YCellsEditLine")), "60");
    const std::vector<QJsonObject> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["request_kind"].toInt(), SliceRequestSetUpByValue);
    EXPECT_DOUBLE_EQ(requests[0]["position"].toDouble(), 12.5);
    EXPECT_EQ(requests[1]["lattice_x"].toInt(), 80);
    // The refused 8x must not reach the request: the count for y is still the 60 that was put back
    // into the line.
    EXPECT_EQ(requests[1]["lattice_y"].toInt(), 60);
    EXPECT_EQ(popups.Flattened(),
              (std::vector<std::string>{"The slice position must be a number",
                                        "The number of cells must be a whole number of at "
                                        "least 1"}));
}

// A cell count below 1 (or no whole number) is refused where it is typed and at Apply: the user
// is told, the last good count comes back, and no slice is asked for.
TEST_F(SlicerTest, CellCountsBelowOneAreRefused) {
    // The last text is one more than the largest 32-bit integer, so it is refused as no whole
    // number the dialog can hold. Empty text is refused too; it does not keep the old count
    // silently.
    const char* const refused[] = {"-5", "0", "8x", "", "2147483648"};
    for (const char* text : refused)
        for (const char* name : {"XCellsEditLine", "YCellsEditLine"}) {
            SCOPED_TRACE(std::string(name) + " '" + text + "'");
            // Set up again on every pass, and switched to an arbitrary slice because a standard
            // one keeps the cell lines disabled.
            ShowSlicer();
            dialog->OnArbitrary();
            PopupLog popups;
            log->Clear();
            Line(name)->setText(text);
            emit Line(name)->editingFinished();
            EXPECT_EQ(gui::TextOf(Line(name)), "60");
            EXPECT_TRUE(log->Frames().empty());
            // Typed and Apply pressed before the line let go of the focus.
            Line(name)->setText(text);
            // Apply checks the line itself, without waiting for the signal that editing has
            // finished, and stops before a name is proposed.
            EXPECT_EQ(dialog->ApplyPressed(), 0);
            EXPECT_EQ(gui::TextOf(Line(name)), "60");
            EXPECT_TRUE(log->Frames().empty());
            EXPECT_TRUE(proposals.empty());
            // OK does not close the dialog either.
            Line(name)->setText(text);
            dialog->OK();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(proposals.empty());
            // Three refusals, three popups: one when editing finished, one at Apply and one at OK.
            EXPECT_EQ(popups.Flattened(),
                      std::vector<std::string>(
                          3, "The number of cells must be a whole number of at least 1"));
        }
    // The least count is taken.
    ShowSlicer();
    dialog->OnArbitrary();
    log->Clear();
    // 1 is the boundary. It is sent at once, and Apply then gets as far as proposing a name.
    Line("XCellsEditLine")->setText("1");
    emit Line("XCellsEditLine")->editingFinished();
    ASSERT_FALSE(Requests().empty());
    EXPECT_EQ(Requests().back()["lattice_x"].toInt(), 1);
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    EXPECT_EQ(proposals.size(), 1u);
}

TEST_F(SlicerTest, NamingMakesTheSliceOrCancelsIt) {
    ShowSlicer();
    // Cancelled: the preview is discarded and set up again; nothing is built.
    log->Clear();
    // The result 1 means that the name was asked for; the slice is not made until the answer
    // comes.
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    ASSERT_EQ(proposals, std::vector<std::string>{"Slice 1"});
    answer(std::nullopt);
    EXPECT_EQ(Kinds(), (std::vector<int>{SliceRequestDiscard, SliceRequestSetUpBySlider}));

    // Named: discard, set up with the name, queue, build.
    log->Clear();
    dialog->ApplyPressed();
    // Checked before answering, because the member would otherwise still hold the callback of the
    // cancelled first proposal.
    ASSERT_EQ(proposals.size(), 2u);
    answer(std::string("Cut at 500 m"));
    EXPECT_EQ(Kinds(), (std::vector<int>{SliceRequestDiscard, SliceRequestSetUpBySlider,
                                         SliceRequestQueue, SliceRequestBuild}));
    const std::vector<QJsonObject> requests = Requests();
    // The discard goes to the nameless preview, so its name is empty; the requests after it belong
    // to the slice being made and carry the chosen name.
    EXPECT_EQ(requests[0]["name"].toString(), "");
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i]["name"].toString(), "Cut at 500 m") << i;
    // Apply leaves the dialog open for the next slice; only OK closes it.
    EXPECT_TRUE(dialog->isVisible());

    // OK closes once the name is chosen; closing discards the preview.
    log->Clear();
    dialog->OK();
    answer(std::string("Second"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Active());
    // The same four requests as for Apply, and a fifth from closing, which discards the preview.
    EXPECT_EQ(Kinds(),
              (std::vector<int>{SliceRequestDiscard, SliceRequestSetUpBySlider, SliceRequestQueue,
                                SliceRequestBuild, SliceRequestDiscard}));
    // After closing nothing more goes out.
    log->Clear();
    Slider()->setValue(1234);
    EXPECT_TRUE(log->Frames().empty());
}

// Changes the plane, moves the slider and builds a named slice, so that the words are checked in
// requests of different kinds and not only in the first one.
TEST_F(SlicerTest, TheReservedRequestWordsArePassedOnAsGiven) {
    // A request handed to Setup with words in its two reserved places.
    SliceRequest request;
    request.reservedFirst = 1234;
    request.reservedLast = -77;
    SlicerDialogSetup("Slice 1", 7, 3, 5, &request);
    dialog->OnXZ();
    Slider()->setValue(2000);
    dialog->ApplyPressed();
    answer(std::string("Reserved"));
    const std::vector<int> kinds = Kinds();
    // Makes sure the loop below has a build request to look at; without it the check could pass on
    // previews alone.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), SliceRequestBuild), kinds.end())
        << "the slice was built";
    ASSERT_FALSE(log->Frames().empty());
    for (const CommandLog::Sent& sent : log->Frames()) {
        if (sent.type != CreateObjectCmd::kType)
            continue;
        // A shorter payload would leave the rest of the frame as EmptyFrame made it, and the words
        // read from it would mean nothing.
        ASSERT_GE(sent.payload.size(), static_cast<size_t>(CreateObjectCmd::kPayloadSize));
        MsgFrame_c frame = msg::EmptyFrame(CreateObjectCmd::kType);
        // The sent bytes are put back into a frame so that the command's own reader can take the
        // request apart.
        std::copy(sent.payload.begin(), sent.payload.end(), frame.payload);
        const SliceRequest passed = CreateObjectCmd::From(frame).request;
        EXPECT_EQ(passed.reservedFirst, 1234);
        EXPECT_EQ(passed.reservedLast, -77);
    }
}

// The planes offered are those of the data set: a flat grid (DataSetFlatGrid) lies in x and y
// and has only the XY plane; the slices it is asked for are of that plane, whatever plane was in
// use before.
TEST_F(SlicerTest, OnlyThePlanesOfTheDataSetAreOffered) {
    const struct {
        int32_t kind;
        bool upright; // the XZ and YZ planes offered
    } cases[] = {{DataSetFlatGrid, false},
                 {DataSetSolidGrid, true},
                 {DataSetLayerMesh, true},
                 {-1, true}, // a data set the data tree does not list
                 {DataSetFlatGrid, false}};
    // The flat grid comes first and again last: the second time the upright buttons have just been
    // enabled and must be disabled again by Setup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        dataSetKind = c.kind;
        ShowSlicer();
        EXPECT_TRUE(dialog->Find<gui::PushButton>("SlicerXYButton")->isEnabled());
        EXPECT_EQ(dialog->Find<gui::PushButton>("SlicerXZButton")->isEnabled(), c.upright);
        EXPECT_EQ(dialog->Find<gui::PushButton>("SlicerYZButton")->isEnabled(), c.upright);
        EXPECT_EQ(dialog->PlaneOffered(SlicePlaneXZ), c.upright);
        EXPECT_EQ(dialog->Request().axis, SlicePlaneXY);
        // Closed on each pass, so the next Setup starts from an inactive dialog with the new kind
        // in place.
        dialog->Close();
    }

    // The server reports an upright plane (back-message 38) for the two-dimensional grid: a new
    // slice kind still asks for the XY plane.
    dataSetKind = DataSetFlatGrid;
    ShowSlicer();
    // Axis 1 is the XZ plane, which a flat grid does not offer.
    const MsgFrame_c upright =
        BackMessageFrame(38, R"({"sub_kind": 1, "axis": 1, "slider_position": 0})");
    SlicerStatusMsg(SlicerPositionMsg::From(upright));
    log->Clear();
    dialog->OnIJK();
    const std::vector<QJsonObject> requests = Requests();
    ASSERT_FALSE(requests.empty());
    for (const QJsonObject& request : requests)
        EXPECT_EQ(request["axis"].toInt(), SlicePlaneXY);
    // Had the XZ plane been taken over, the pitch would stand at 1570.
    EXPECT_EQ(dialog->PitchDial()->GetValue(), 0);
}

// The data set's kind is the one the server described it with (back-message 9), as the data tree
// lists it.
TEST_F(SlicerTest, TheDataTreeGivesTheDataSetsKind) {
    // Uses a real data tree in place of the fixture's answer for the kind.
    auto* tree = DataTreeCreate(nullptr, MainArchive());
    ASSERT_NE(tree, nullptr);
    SetDataTree(tree);
    // The messages build the tree from the top down: file 1, data class 3 in it, then data sets 5
    // and 6 in that class. Each names the id of the one it belongs to, so the order matters.
    DispatchBackMsg(FileListedMsg{1, "/runs/Sample.TLX"}.ToFrame());
    DispatchBackMsg(NewDataClassMsg{"Sample", 1, 3}.ToFrame());
    DispatchBackMsg(NewDataSetMsg{"Anomaly", 3, 5, DataSetFlatGrid}.ToFrame());
    DispatchBackMsg(NewDataSetMsg{"Plume", 3, 6, DataSetSolidGrid}.ToFrame());
    // Only two peers are given. With no third one the kind has to come from the data tree.
    SetSlicerPeers({[](int32_t& dataClassId, int32_t& dataSetId) {
                        dataClassId = 3;
                        dataSetId = 5;
                        return true;
                    },
                    [](const std::string&, ObjectNameCallback) {}});
    SlicerDialogSetup("Slice 1", 7, 3, 5, nullptr);
    EXPECT_FALSE(dialog->Find<gui::PushButton>("SlicerXZButton")->isEnabled());
    EXPECT_FALSE(dialog->Find<gui::PushButton>("SlicerYZButton")->isEnabled());
    // The peer still reports data set 5, yet the upright planes are offered: the kind is looked up
    // by the ids given to Setup.
    SlicerDialogSetup("Slice 2", 7, 3, 6, nullptr);
    EXPECT_TRUE(dialog->Find<gui::PushButton>("SlicerXZButton")->isEnabled());
    EXPECT_TRUE(dialog->Find<gui::PushButton>("SlicerYZButton")->isEnabled());
    dialog->Close();
    // The tree is emptied and withdrawn from the front end before its window is deleted, so
    // nothing can reach it afterwards.
    tree->UnloadAll();
    SetDataTree(nullptr);
    delete tree->Window();
}

// The middle argument stands for the IJK type. No Setup is needed: the server's answer takes
// effect on a dialog that has not been shown yet.
TEST_F(SlicerTest, ServerAllowsTheSliceTypes) {
    SlicerTypesMsg(1, 0, 1);
    EXPECT_TRUE(dialog->Find<gui::RadioButton>("StandardButton")->isEnabled());
    EXPECT_FALSE(dialog->Find<gui::RadioButton>("IJKButton")->isEnabled());
    EXPECT_TRUE(dialog->Find<gui::RadioButton>("ArbitraryButton")->isEnabled());
}

} // namespace
