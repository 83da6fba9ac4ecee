/*
 * Exercises the server's data-model commands from the outside: a command struct becomes a frame,
 * crosses the link, is run by the dispatcher, and the test reads the back messages and the state
 * left behind. Data comes from small text files that the fixture's own data-file kind builds into
 * grids and tins. Later tests go past the link and drive the console, a control file, the main
 * loop and the redraw directly. Loaded files, the time line and the view settings are shared
 * state, so steps within a test build on each other and their order matters.
 */
#include "model_fixture.h"

#include "server/command_dispatch.h"
#include "server/control_file.h"
#include "server/main_loop.h"
#include "server/view_settings.h"

#include "link/command_messages.h"
#include "testing/record_kinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using model_test::ModelTest;
using model_test::WriteDataFile;

// The front end's commands of the data model, sent through the link and run
// by the dispatcher.
class ModelCommands : public ModelTest {
protected:
    // Sends, dispatches and collects in one call, so the result holds what the command sent back.
    // Messages already read do not come up again, which lets a test judge each command by itself.
    template <class Command> std::vector<MsgFrame_c> Run(const Command& command) {
        SendCommand(command.ToFrame(), Command::kPayloadSize);
        DispatchCommands(*scene_);
        return BackMessages();
    }
    // Each entry becomes one line of the file, so "grid g class=C" is written as "set grid g
    // class=C". The default name is reused, so a second call in one test overwrites the first file
    // unless it passes another name.
    std::string DataPath(const std::vector<std::string>& sets, const char* name = "run.txt") {
        const std::string path = scratch_.file(name);
        WriteDataFile(path, sets);
        return path;
    }
    std::vector<MsgFrame_c> LoadCommand(int32_t kind, const std::string& path, int32_t id) {
        LoadFileCmd load;
        load.kind = kind;
        load.path = path;
        load.fileId = id;
        return Run(load);
    }
    // Starts from -1, a time no test here expects, so a call that leaves the value untouched shows
    // up as a failure.
    static double Now() {
        double t = -1;
        TimeLineGetTime(&t);
        return t;
    }
};

TEST_F(ModelCommands, LoadUnloadAndSave) {
    const auto loaded = LoadCommand(kFileTolix, DataPath({"grid g class=C"}), 31);
    // The global bounds box and the grid's own box (2, 2) come with the grid.
    EXPECT_EQ(Types(loaded), (KindsOf<StatusTextMsg, MessageTextMsg, NewDataClassMsg, BoundsBoxMsg,
                                      BoundsBoxMsg, NewDataSetMsg, ViewStateMsg, FileLoadedMsg>()));
    ASSERT_EQ(DataFile::Loaded().Count(), 1);
    EXPECT_EQ(DataFile::Loaded()[0]->GetFrontEndId(), 31);

    UnloadFileCmd unload;
    unload.kind = kFileTolix;
    // Unloading names the file by the front end's id given at load, not by its place in the loaded
    // list.
    unload.fileId = 31;
    const auto unloaded = Run(unload);
    EXPECT_EQ(DataFile::Loaded().Count(), 0);
    EXPECT_EQ(Of<StatusTextMsg>(unloaded).at(0).text, "Unloading");

    SaveFileCmd save;
    save.kind = 1;
    const auto saved = Run(save);
    const auto statuses = Of<StatusTextMsg>(saved);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1].text, "Ready");
}

TEST_F(ModelCommands, AnimationStepsTheTimeLine) {
    LoadCommand(kFileTolix, DataPath({"grid g times=0,10,20"}), 1);
    DataSet::All()[0]->GetFrameList()->AttachUser();
    struct Case {
        int32_t kind;
        double time;
        double now;
        bool redrawn;
    };
    // The rows form one sequence: each starts from the time the row before it left. Kind 0 goes
    // from 0 to 10, and two rows later wraps from 20 to 0. Kind 5 takes 12 to the frame at 10,
    // kind 6 holds -3 and 99 to the ends 0 and 20, and kind 9 leaves 20 alone. Reordering rows
    // changes the expected times.
    const Case cases[] = {
        {0, 0, 10, false}, {1, 0, 20, true},  {0, 0, 0, false},   {2, 0, 20, false},
        {3, 0, 10, true},  {4, 0, 0, false},  {5, 12, 10, false}, {6, -3, 0, true},
        {6, 99, 20, true}, {9, 0, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Drops the calls recorded for earlier rows, so the check below sees this step's alone.
        drawing_.calls.clear();
        FrameStepCmd step;
        step.kind = c.kind;
        step.time = c.time;
        const auto sent = Run(step);
        EXPECT_EQ(Now(), c.now);
        // A row with redrawn set expects no PostEvent call; the others expect at least one, even
        // kind 9, where the time stays put.
        EXPECT_EQ(drawing_.CallsOf("PostEvent").empty(), c.redrawn);
    }
}

TEST_F(ModelCommands, TheFrameDialogAsksForTheTimeRange) {
    LoadCommand(kFileTolix, DataPath({"grid g times=100,200,300"}), 1);
    // The middle frame differs from both ends, so a reply that mixed up current, first and last
    // would be noticed.
    const double at = 200;
    TimeLineSetTime(&at);
    const auto ranges = Of<TimeRangeMsg>(Run(TimeRangeRequestCmd{}));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].current, 200.0);
    EXPECT_EQ(ranges[0].first, 100.0);
    EXPECT_EQ(ranges[0].last, 300.0);
}

TEST_F(ModelCommands, TheDataBrowsersSelections) {
    SelectScalarCmd scalar;
    scalar.name = "temperature";
    Run(scalar);
    EXPECT_STREQ(GetSelectedScalar(), "temperature");
    SelectVectorCmd vector;
    vector.name = "wind";
    Run(vector);
    EXPECT_STREQ(GetSelectedVector(), "wind");
    SelectDataSetCmd dataSet;
    dataSet.dataSetId = 12;
    Run(dataSet);
    EXPECT_EQ(ViewSettings::Current().selectedDataSetId, 12);
    // Choosing a class drops the data set selection to -1; the 12 set just before makes that
    // change visible.
    CurrentDataClassCmd dataClass;
    dataClass.classId = 3;
    Run(dataClass);
    EXPECT_EQ(ViewSettings::Current().selectedDataSetId, -1);
}

TEST_F(ModelCommands, ANewConfigurationStartsWithoutDataOrUserSystem) {
    LoadCommand(kFileTolix, DataPath({"grid g"}), 1);
    // The second file needs its own name and id, so that two separate files are loaded when the
    // reset comes.
    LoadCommand(kFileTolix, DataPath({"tin t"}, "b.txt"), 2);
    SetUserCoord(1, 0, 100, 0, 50, 0, 10);
    Run(ResetSceneCmd{});
    EXPECT_EQ(DataFile::Loaded().Count(), 0);
    EXPECT_EQ(DataSet::All().Count(), 0);
    EXPECT_EQ(GetUserCoord(), nullptr);
}

TEST_F(ModelCommands, InitialSettingsMakeTheUserSystem) {
    InitialSettingsCmd settings;
    settings.coordinateKind = 1;
    settings.ranges = {0, 100, 0, 50, 0, 10};
    Run(settings);
    ASSERT_NE(GetUserCoord(), nullptr);
    EXPECT_EQ(GetUserCoord()->GetFamily(), kCoordCartesian);

    // A geographic system while a Cartesian one exists cannot be made: the
    // settings' own error comes first, then the system's.
    CoordCart_c data(0, 1, 0, 1, 0, 1);
    // The local Cartesian system above lives to the end of the test, so it still exists when these
    // settings run.
    settings.coordinateKind = 0;
    settings.ranges = {0, 20, 40, 60, 0, 0};
    const auto sent = Run(settings);
    const auto popups = Of<PopupMsg>(sent);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].text.find("Unable to create coordinate system specified in the "
                                  "configuration file"),
              std::string::npos);
    const auto texts = Texts(sent);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("not compatible with current coordinate systems"), std::string::npos);
    // The failed settings also leave no user system: the Cartesian one made in the first half is
    // not kept.
    EXPECT_EQ(GetUserCoord(), nullptr);
}

TEST_F(ModelCommands, TheConsoleAndTheAnimationStepForward) {
    LoadCommand(kFileTolix, DataPath({"grid g times=0,10,20"}), 1);
    DataSet::All()[0]->GetFrameList()->AttachUser();
    ControlFile console;
    console.ExecuteLine(*scene_, "NextFrame");
    EXPECT_EQ(Now(), 10.0);
    // Console commands match whatever their case.
    console.ExecuteLine(*scene_, "nextframe");
    EXPECT_EQ(Now(), 20.0);

    // One turn of the main loop while the animation runs backward.
    ViewSettings::Current().animationState = kAnimateBackward;
    // With an interval of 0 there is no wait before the next step, so a single turn takes the time
    // from 20 back to 10.
    ViewSettings::Current().animationInterval = 0;
    MainLoopTurn(*scene_, loop_);
    EXPECT_EQ(Now(), 10.0);
    EXPECT_EQ(drawing_.CallsOf("PostEvent").back(), "PostEvent(9,0)");
    // The animation state lives in the shared view settings, so it is stopped before the test
    // ends.
    ViewSettings::Current().animationState = kAnimationStopped;
}

// A control file is read line by line up to Exit; a control file opened
// again is read from its start.
TEST_F(ModelCommands, AControlFileRunsItsLinesUpToExit) {
    LoadCommand(kFileTolix, DataPath({"grid g times=0,10,20,30"}), 1);
    DataSet::All()[0]->GetFrameList()->AttachUser();
    const std::string path = scratch_.file("run.ctl");
    {
        // The inner block closes the stream, so the text is on disk before the control file opens
        // it.
        std::ofstream out(path);
        out << "NextFrame\n# a comment\nExit\nNextFrame\n";
    }
    ControlFile control;
    control.Open(path.c_str());
    int lines = 0;
    while (control.NextCommand(*scene_))
        ++lines;
    // The comment line and Exit count as commands read, along with the first NextFrame.
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(control.Ended(), 1);
    EXPECT_EQ(Now(), 10.0) << "the line after Exit is not read";

    control.Open(path.c_str());
    // Opening again clears the ended flag but not the time line, so the first NextFrame moves on
    // from 10 to 20.
    EXPECT_EQ(control.Ended(), 0);
    EXPECT_EQ(control.NextCommand(*scene_), 1);
    EXPECT_EQ(Now(), 20.0);
}

TEST_F(ModelCommands, TheRedrawSendsTheCurrentFrameTime) {
    LoadCommand(kFileTolix, DataPath({"grid g times=3600,7200"}), 1);
    drawing_.windowReady = 1;
    RedrawAll(*scene_);
    const auto times = Of<FrameTimeMsg>(BackMessages());
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0].time, 3600.0);
    // The time is still 3600 and the first message has been read, so a second redraw has nothing
    // to report.
    RedrawAll(*scene_);
    EXPECT_TRUE(Of<FrameTimeMsg>(BackMessages()).empty()) << "sent only when it changed";
}

TEST_F(ModelCommands, TheSimpleDrawingShowsTheCoordinateFrame) {
    // No data is loaded here, so the lines drawn come from this coordinate system alone.
    CoordCart_c cart(0, 100, 0, 50, 0, 10);
    drawing_.windowReady = 1;
    ViewSettings::Current().displaySwitches[kSwitchSimpleDrawing] = 1;
    RedrawAll(*scene_);
    EXPECT_EQ(drawing_.CallsOf("Polyline"),
              (std::vector<std::string>{"Polyline(44)", "Polyline(5)"}));
    EXPECT_EQ(drawing_.CallsOf("SetColor"),
              (std::vector<std::string>{"SetColor(18)", "SetColor(17)"}));
    // Without clearing, the polylines of the first redraw would still be in the record and the
    // last check would fail.
    drawing_.calls.clear();
    ViewSettings::Current().displaySwitches[kSwitchSimpleDrawing] = 0;
    RedrawAll(*scene_);
    EXPECT_TRUE(drawing_.CallsOf("Polyline").empty());
}

} // namespace
