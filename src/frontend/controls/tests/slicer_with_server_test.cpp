// The slicer with the real graphics server, under Xvfb: the sample data set is
// loaded, the slicer previews a slice and, named, has the server build it; the
// slice's connections drawn by the server change the graphics window. On the
// sample's two-dimensional grid only its one plane is offered, and made.

#include "command_log.h"
#include "controls/slicer_dialog.h"
#include "core/front_end_windows.h"
#include "core/server_link.h"
#include "link/object_classes.h"
#include "server_run.h"
#include "testing/gui_application.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using controls_test::DifferingPixels;
using controls_test::MainArchive;
using controls_test::ServerRun;
using controls_test::ShowSample;
using controls_test::SteadyGraphicsWindowPicture;

// The slice of the name that the server made, and the connections operator it has; `found`
// tells whether both came.
struct MadeSlice {
    bool found = false;
    int32_t objectId = 0;
    int32_t operatorId = 0;
};
MadeSlice WaitForSlice(ServerRun& run, const std::string& name) {
    const std::function<bool(const NewObjectMsg&)> slice = [&name](const NewObjectMsg& object) {
        return object.name == name && object.objectClass == ObjectSlice;
    };
    if (!run.Pump([&] { return run.Find(slice).has_value(); }, 30000))
        return {};
    const int32_t objectId = run.Find(slice)->objectId;
    const std::function<bool(const OperatorListMsg&)> connections =
        [objectId](const OperatorListMsg& op) {
            return op.subKind == kOperatorAdded && op.objectId == objectId &&
                   op.operatorKind == OperatorConnections;
        };
    if (!run.Pump([&] { return run.Find(connections).has_value(); }, 10000))
        return {};
    return {true, objectId, run.Find(connections)->operatorId};
}

TEST(SlicerWithServer, MakesASliceThatTheServerDraws) {
    testing_support::GuiApplication();
    ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
    ServerRun run;
    ASSERT_TRUE(ShowSample(run)) << "the server did not start or the sample was not written";
    // The sample's three-dimensional grid and its data class.
    const std::function<bool(const NewDataSetMsg&)> grid = [](const NewDataSetMsg& set) {
        return set.kind == DataSetSolidGrid;
    };
    ASSERT_TRUE(run.Pump([&] { return run.Find(grid).has_value(); }, 60000)) << "no grid";
    const int32_t dataClassId = run.Find(grid)->classId;
    const int32_t dataSetId = run.Find(grid)->dataSetId;
    ASSERT_TRUE(run.Drawn()) << "the server did not draw the sample";
    const QImage empty = SteadyGraphicsWindowPicture(run.File("empty.png"));

    std::vector<std::string> proposed;
    SetSlicerPeers({[&](int32_t& classId, int32_t& setId) {
                        classId = dataClassId;
                        setId = dataSetId;
                        return true;
                    },
                    [&](const std::string& name, ObjectNameCallback callback) {
                        proposed.push_back(name);
                        callback(std::string("Slice at the middle"));
                    }});
    SlicerDialogCreate(nullptr, MainArchive());
    SlicerDialog* slicer = TheSlicerDialog();
    ASSERT_NE(slicer, nullptr);
    SlicerDialogSetup("Slice 1", 0, dataClassId, dataSetId, nullptr);
    // The server places the preview and says where (back-message 38).
    EXPECT_TRUE(run.Pump([&run] { return run.Find<SlicerPositionMsg>().has_value(); }, 20000));
    EXPECT_EQ(slicer->ApplyPressed(), 1);
    EXPECT_EQ(proposed, std::vector<std::string>{"Slice 1"});

    // The server makes the named slice with its operators.
    const MadeSlice made = WaitForSlice(run, "Slice at the middle");
    ASSERT_TRUE(made.found) << "no slice, or no connections on it";
    const int32_t objectId = made.objectId;
    const int32_t operatorId = made.operatorId;

    // Shown, the slice's connections change the picture.
    SndMsg(OperatorStateCmd{
        .objectClass = ObjectSlice, .objectId = objectId, .operatorId = operatorId, .state = 1});
    ASSERT_TRUE(run.Drawn()) << "the server did not draw the slice";
    const QImage drawn = SteadyGraphicsWindowPicture(run.File("drawn.png"));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GT(DifferingPixels(empty, drawn), 500);
    const char* keep = std::getenv("SCREENSHOT_DIR");
    if (keep && *keep) {
        std::filesystem::create_directories(keep);
        drawn.save(QString::fromStdString(std::string(keep) + "/slice_drawn.png"));
        empty.save(QString::fromStdString(std::string(keep) + "/slice_empty.png"));
    }
    SetSlicerPeers({});
    delete slicer;
}

// A two-dimensional grid has one plane: the slicer offers only that one (XY), and the server makes
// the grid's slice there, with its operators, rather than calling the plane out of bounds.
TEST(SlicerWithServer, OnATwoDimensionalGridOnlyItsPlaneIsOfferedAndMade) {
    testing_support::GuiApplication();
    ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
    ServerRun run;
    ASSERT_TRUE(ShowSample(run)) << "the server did not start or the sample was not written";
    // The sample's two-dimensional grid, "Anomaly".
    const std::function<bool(const NewDataSetMsg&)> flatGrid = [](const NewDataSetMsg& set) {
        return set.name == "Anomaly";
    };
    ASSERT_TRUE(run.Pump([&] { return run.Find(flatGrid).has_value(); }, 60000)) << "no grid";
    const NewDataSetMsg described = *run.Find(flatGrid);
    ASSERT_EQ(described.kind, DataSetFlatGrid);
    const int32_t dataClassId = described.classId;
    const int32_t dataSetId = described.dataSetId;
    ASSERT_TRUE(run.Settled());

    SetSlicerPeers({[&](int32_t& classId, int32_t& setId) {
                        classId = dataClassId;
                        setId = dataSetId;
                        return true;
                    },
                    [&](const std::string&, ObjectNameCallback callback) {
                        callback(std::string("Anomaly again"));
                    },
                    [&](int32_t classId, int32_t setId) {
                        // The kind the server described the data set with (back-message 9).
                        const std::optional<NewDataSetMsg> found =
                            run.Find<NewDataSetMsg>([&](const NewDataSetMsg& set) {
                                return set.classId == classId && set.dataSetId == setId;
                            });
                        return found ? found->kind : -1;
                    }});
    SlicerDialogCreate(nullptr, MainArchive());
    SlicerDialog* slicer = TheSlicerDialog();
    ASSERT_NE(slicer, nullptr);
    SlicerDialogSetup("Slice 1", 0, dataClassId, dataSetId, nullptr);
    EXPECT_TRUE(slicer->Find<gui::PushButton>("SlicerXYButton")->isEnabled());
    EXPECT_FALSE(slicer->Find<gui::PushButton>("SlicerXZButton")->isEnabled());
    EXPECT_FALSE(slicer->Find<gui::PushButton>("SlicerYZButton")->isEnabled());
    EXPECT_EQ(slicer->Request().axis, SlicePlaneXY);
    ASSERT_TRUE(run.Settled()) << "the server did not answer the slicer's set-up";

    run.received.clear();
    EXPECT_EQ(slicer->ApplyPressed(), 1);
    const MadeSlice made = WaitForSlice(run, "Anomaly again");
    ASSERT_TRUE(made.found) << "no slice, or no connections on it";
    const int32_t objectId = made.objectId;
    const int32_t operatorId = made.operatorId;
    ASSERT_TRUE(run.Drawn()) << "the server did not draw the slice";
    const QImage before = SteadyGraphicsWindowPicture(run.File("flat_before.png"));
    SndMsg(OperatorStateCmd{
        .objectClass = ObjectSlice, .objectId = objectId, .operatorId = operatorId, .state = 1});
    ASSERT_TRUE(run.Drawn()) << "the server did not draw the slice's connections";
    const QImage drawn = SteadyGraphicsWindowPicture(run.File("flat_drawn.png"));
    EXPECT_GT(DifferingPixels(before, drawn), 500) << "the slice's connections are drawn";
    if (const char* keep = std::getenv("SCREENSHOT_DIR"); keep && *keep) {
        std::filesystem::create_directories(keep);
        before.save(QString::fromStdString(std::string(keep) + "/flat_slice_before.png"));
        drawn.save(QString::fromStdString(std::string(keep) + "/flat_slice_drawn.png"));
    }
    if (const std::optional<PopupMsg> popup = run.Find<PopupMsg>())
        ADD_FAILURE() << "the server said: " << popup->text;
    SetSlicerPeers({});
    delete slicer;
}

} // namespace
