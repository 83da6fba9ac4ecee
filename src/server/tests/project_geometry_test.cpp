/*
 * Tests the operator that drapes loaded DXF maps onto a slice, through its drape list, the
 * messages it sends and the lines it draws. The fixture builds a tilted ground grid with an index
 * slice on it, and its helpers write and load small maps, send option requests and capture one
 * drawing. BackMessages hands over what has gathered since it was last called, so tests call it to
 * discard old messages before the step they examine. The operator picks a map at the moment it is
 * enabled, so maps are loaded and shown or hidden before that.
 */
#include "listed_operators.h"
#include "object_kinds_fixture.h"
#include "slice_fixture.h"

#include "map_text.h"
#include "server/config_blocks.h"
#include "server/map_object.h"
#include "server/object_config.h"
#include "server/project_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using slice_test::CapturedLines;
using slice_test::SliceGrid;

using map_test::Group;

// A DXF map of one polyline on a layer of the colour (2: the second outline
// colour), over x and y 0..1000.
std::string PolylineMapText(const std::vector<std::pair<double, double>>& points, int colour = 2) {
    // The layer table comes first because the polyline carries no colour of its own: it names
    // layer L in group 8, and the layer holds the colour in group 62. Flag 0 in group 70 leaves
    // the polyline open, so a closed shape has to repeat its first point.
    std::string text = Group(0, "SECTION") + Group(2, "TABLES") + Group(0, "TABLE") +
                       Group(2, "LAYER") + Group(0, "LAYER") + Group(2, "L") + Group(70, "0") +
                       Group(62, std::to_string(colour)) + Group(6, "CONTINUOUS") +
                       Group(0, "ENDTAB") + Group(0, "ENDSEC") + Group(0, "SECTION") +
                       Group(2, "ENTITIES") + Group(0, "POLYLINE") + Group(8, "L") + Group(70, "0");
    for (const auto& [x, y] : points)
        text += Group(0, "VERTEX") + Group(8, "L") + Group(10, std::to_string(x)) +
                Group(20, std::to_string(y));
    return text + Group(0, "SEQEND") + Group(0, "ENDSEC") + Group(0, "EOF");
}

using map_test::Tilt;

class ProjectGeometry : public slice_test::SliceTest {
protected:
    // The kinds are registered before the slice is made, since the slice has to come with a
    // project-geometry operator for the lookup below. A failed ASSERT here ends the set-up, and
    // GoogleTest then skips the test body, so tests can use the three pointers unchecked.
    void SetUp() override {
        SliceTest::SetUp();
        InstallMaps();
        server_test::UseObjectKinds({ObjectMap, ObjectParticles, ObjectSetOfPoints, ObjectSlice});
        server_test::UseOperatorKinds({OperatorLabels, OperatorShowTags, OperatorParticles,
                                       OperatorMap, OperatorProjectGeometry});
        grid_ = Grid("Tilted", 21, 21, 1, {0.0, 3600.0, 7200.0});
        // Nodes lie 40 apart, so i = 0 gives x = -400 and i = 20 gives x = 400. Each frame lifts
        // the whole surface by 10: at 7200, frame 2, it lies 20 above Tilt.
        grid_->point = [](int i, int j, int, int frame) {
            const float x = -400.0f + 40.0f * i;
            const float y = -400.0f + 40.0f * j;
            return DataPoint{x, y, Tilt(x, y) + 10.0f * frame};
        };
        slice_ = Make(slice_test::Request("Ground", grid_->GetId(), SliceKindIndex, 2, 0));
        ASSERT_NE(slice_, nullptr);
        projection_ =
            dynamic_cast<ProjectGeometry_c*>(slice_->FindOperatorByType(OperatorProjectGeometry));
        ASSERT_NE(projection_, nullptr);
        // Drops what the set-up itself sent, so that a test counts its own messages alone.
        BackMessages();
    }
    // The base class tears down while the kinds and the map hook are still in place. They are set
    // through free functions and would otherwise carry over into the next test.
    void TearDown() override {
        SliceTest::TearDown();
        SetOperatorKinds({});
        SetObjectKinds({});
        SetMapForgetHook(nullptr);
    }

    // Returns null when the file does not load or its first attached object is not a map, so
    // callers assert on the result. Maps loaded together take different file ids, and
    // UnloadDataFile later names a map's file by the same id.
    MapObject_c* LoadMap(const std::string& name, const std::string& text, int32_t fileId) {
        const std::string path = scratch_.file(name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadDataFile opens it.
        std::ofstream(path, std::ios::binary) << text;
        DataFile* file = LoadDataFile({kFileMap, path, fileId});
        if (file == nullptr)
            return nullptr;
        return dynamic_cast<MapObject_c*>(file->Classes()[0]->dataSets[0]->AttachedObjects()[0]);
    }
    MapObject_c* Diagonal(const std::string& name = "diagonal.dxf", int32_t fileId = 5) {
        return LoadMap(name, PolylineMapText({{0, 0}, {500, 480}, {1000, 1000}}), fileId);
    }
    // Switches the map's own drawing operator, not the draping. The first enable looks at this
    // state when it chooses a map.
    static void SetMapDrawn(MapObject_c* map, bool on) {
        Operator_c* drawing = map->FindOperatorByType(OperatorMap);
        on ? drawing->Enable() : drawing->Disable();
    }
    // Clears the capture first, so that it holds the lines of this one drawing. The operator is
    // called directly, without a redraw of the scene.
    void Draw() {
        PassRecord pass;
        CapturedLines::Clear();
        projection_->Draw(pass, OperatorDrawing);
    }
    // Request 1 empties the list, 2 adds the map with this id if the flag is set, and 3 removes it
    // if the flag is clear. Words that are not set here stay zero. Replies to an option query use
    // the same first five words.
    void Request(int32_t mode, int32_t request, int32_t entries, int32_t id, int32_t flag) {
        OperatorOptionWords words{};
        words[0] = mode;
        words[1] = request;
        words[2] = entries;
        words[3] = id;
        words[4] = flag;
        projection_->SetOptions(words);
    }
    std::vector<int32_t> List() {
        std::vector<int32_t> ids;
        for (int i = 0; i < projection_->DrapeList().Count(); ++i)
            ids.push_back(projection_->DrapeList()[i]);
        return ids;
    }

    // These point to objects made through the base class helpers; the fixture itself deletes none
    // of them.
    slice_test::SliceGrid* grid_ = nullptr;
    Slice_c* slice_ = nullptr;
    ProjectGeometry_c* projection_ = nullptr;
};

TEST_F(ProjectGeometry, WithoutMapsEnablingSaysThereIsNoGeometry) {
    projection_->Enable();
    const auto frames = BackMessages();
    const auto texts = Texts(frames);
    // The message text carries a program prefix and a line end, while the pop-up below has the
    // bare sentence.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "quorWIN: Project Geometry: No geometry available for projection\n"),
              texts.end());
    const auto popups = Of<PopupMsg>(frames);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, kServerPopupProblem);
    EXPECT_EQ(popups[0].text, "Project Geometry: No geometry available for projection");
    const auto states = Of<OperatorStateMsg>(frames);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].objectClass, ObjectSlice);
    EXPECT_EQ(states[0].objectId, slice_->GetId());
    EXPECT_EQ(states[0].operatorKind, OperatorProjectGeometry);
    EXPECT_EQ(states[0].operatorId, projection_->GetId());
    // The client is told that the operator is not shown, although IsEnabled stays 1 on the server.
    EXPECT_EQ(states[0].shown, 0);
    EXPECT_EQ(states[0].dataSetId, -1);
    EXPECT_EQ(states[0].variableId, -1);
    // Enabled all the same; it draws nothing.
    EXPECT_EQ(projection_->IsEnabled(), 1);
    Draw();
    EXPECT_TRUE(CapturedLines::Polylines().empty());
}

TEST_F(ProjectGeometry, TheFirstEnableDrapesTheFirstMapThatIsDrawn) {
    // The hidden map is loaded first, so load order alone would pick the wrong one.
    MapObject_c* hidden = Diagonal("hidden.dxf", 5);
    MapObject_c* shown =
        LoadMap("shown.dxf", PolylineMapText({{0, 1000}, {500, 500}, {1000, 0}}, 3), 6);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(shown, nullptr);
    SetMapDrawn(hidden, false);
    BackMessages();

    projection_->Enable();
    EXPECT_EQ(List(), std::vector<int32_t>{shown->GetId()});
    const auto frames = BackMessages();
    EXPECT_TRUE(Of<PopupMsg>(frames).empty());
    const auto states = Of<OperatorStateMsg>(frames);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].shown, 1);

    Draw();
    ASSERT_FALSE(CapturedLines::Polylines().empty());
    for (const auto& line : CapturedLines::Polylines())
        for (const SGLPoint3& p : line) {
            // A draped point keeps its place in x and y and takes its height from the slice, here
            // frame 0 of the tilted ground. The map's 0..1000 has become -400..400; the extra 0.01
            // below allows for float rounding.
            EXPECT_NEAR(p.z, Tilt(p.x, p.y), 1e-3f) << p.x << " " << p.y;
            EXPECT_LE(std::fabs(p.x), 400.01f);
        }
    // In the map's third outline colour.
    EXPECT_GT(CapturedLines::Count("SetColor(" + std::to_string(kMapOutline3) + ")"), 0u);
    EXPECT_EQ(CapturedLines::Count("SetColor(" + std::to_string(kMapOutline1) + ")"), 0u);

    // A later enable picks nothing more.
    projection_->Disable();
    // With both maps drawn, a fresh choice could now take the hidden one. The list is not empty,
    // so it has to stay as it was.
    SetMapDrawn(hidden, true);
    projection_->Enable();
    EXPECT_EQ(List(), std::vector<int32_t>{shown->GetId()});
}

TEST_F(ProjectGeometry, MapsNoneOfWhichIsDrawnLeaveTheChoiceToTheUser) {
    MapObject_c* map = Diagonal();
    ASSERT_NE(map, nullptr);
    SetMapDrawn(map, false);
    BackMessages();
    projection_->Enable();
    EXPECT_TRUE(List().empty());
    const auto frames = BackMessages();
    const char* ask = "Press the Drape Map Options button to select a map for draping from the "
                      "list of maps loaded.";
    const auto popups = Of<PopupMsg>(frames);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, kServerPopupProblem);
    EXPECT_EQ(popups[0].text, ask);
    const auto texts = Texts(frames);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(ask) + "\n"), texts.end());
    // Unlike the case without maps, the operator is reported as shown, because there is something
    // the user can still select.
    EXPECT_EQ(Of<OperatorStateMsg>(frames).at(0).shown, 1);
    // The first enable counts as used even though it found no map. Only the drawing with an empty
    // list below sets this back to 0, and the enable after that chooses again.
    EXPECT_EQ(projection_->FirstEnable(), 1);

    // An empty list draws nothing and lets the next enable choose again.
    Draw();
    EXPECT_TRUE(CapturedLines::Polylines().empty());
    EXPECT_EQ(projection_->FirstEnable(), 0);
    SetMapDrawn(map, true);
    projection_->Enable();
    EXPECT_EQ(List(), std::vector<int32_t>{map->GetId()});
}

TEST_F(ProjectGeometry, OptionRequestsEditTheDrapeList) {
    MapObject_c* first = Diagonal("first.dxf", 5);
    MapObject_c* second = Diagonal("second.dxf", 6);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int32_t a = first->GetId(), b = second->GetId();

    // The steps build on each other: each expected list is the state left by the steps before it
    // plus this request, so their order matters.
    struct Step {
        int32_t request, entries, id, flag;
        std::vector<int32_t> list;
    };
    const Step steps[] = {
        {2, 1, a, 1, {a}},
        {2, 1, b, 0, {a}},               // adding wants the flag
        {2, 0, b, 1, {a}},               // no entry
        {2, 1, 9999, 1, {a}},            // no such object
        {2, 1, slice_->GetId(), 1, {a}}, // not a map
        {2, 1, b, 1, {a, b}},
        {2, 1, a, 1, {a, b, a}}, // listed twice, as asked
        {3, 1, a, 1, {a, b, a}}, // removing wants the flag clear
        {3, 1, a, 0, {b, a}},    // the first occurrence goes
        {7, 1, b, 0, {b, a}},    // other requests only store the mode
        {1, 0, 0, 0, {}},
    };
    // Each request carries a new mode, from 41 for the first step to 51 for the last. A refused
    // request thus shows that the mode is stored even when the list does not change.
    int32_t mode = 40;
    for (const Step& step : steps) {
        Request(++mode, step.request, step.entries, step.id, step.flag);
        EXPECT_EQ(List(), step.list) << "request " << step.request << " id " << step.id;
        EXPECT_EQ(projection_->Mode(), mode);
    }
}

TEST_F(ProjectGeometry, TheOptionReplyListsEveryMapWithItsState) {
    MapObject_c* first = Diagonal("first.dxf", 5);
    MapObject_c* second = Diagonal("second.dxf", 6);
    ASSERT_NE(second, nullptr);
    // Only the second map is draped, so the two map entries in the reply must differ in their
    // flag.
    Request(17, 2, 1, second->GetId(), 1);
    BackMessages();
    // The 7 and the 9 are handed back in each reply as object class and request number.
    QueryOperatorOptions(7, slice_->GetId(), projection_->GetId(), 9);
    const auto replies = Of<OptionsReplyMsg>(BackMessages());
    ASSERT_EQ(replies.size(), 5u);
    // The second word tells the replies apart: 0 and 1 come first, then one reply with code 2 for
    // each loaded map, and 4 ends the series. With two maps that makes five replies.
    const int32_t codes[] = {0, 1, 2, 2, 4};
    for (size_t r = 0; r < replies.size(); ++r) {
        EXPECT_EQ(replies[r].objectClass, 7);
        EXPECT_EQ(replies[r].objectId, slice_->GetId());
        EXPECT_EQ(replies[r].operatorId, projection_->GetId());
        EXPECT_EQ(replies[r].requestNumber, 9);
        EXPECT_EQ(replies[r].words[0], 17) << r;
        EXPECT_EQ(replies[r].words[1], codes[r]) << r;
    }
    const struct {
        MapObject_c* map;
        int32_t draped;
    } maps[] = {{first, 0}, {second, 1}};
    for (int m = 0; m < 2; ++m) {
        // The map entries start at reply 2 and follow the order in which the maps were loaded.
        const auto& reply = replies[static_cast<size_t>(2 + m)];
        EXPECT_EQ(reply.words[2], 1);
        EXPECT_EQ(reply.words[3], maps[m].map->GetId());
        EXPECT_EQ(reply.words[4], maps[m].draped);
        // The name is packed as bytes into the integer words from word 5 on, so it is copied out
        // rather than read as words. The 257 bytes hold 256 characters and the terminator.
        char name[257];
        std::memcpy(name, &reply.words[5], sizeof name);
        EXPECT_STREQ(name, maps[m].map->GetNameText());
    }
    EXPECT_EQ(replies[4].words[2], 0);
}

TEST_F(ProjectGeometry, AStaticGeometryIsDrapedOnceForAllFrames) {
    MapObject_c* map = Diagonal();
    ASSERT_NE(map, nullptr);
    projection_->Enable();
    ASSERT_EQ(List().size(), 1u);
    // The grid is not marked as moving, so the lines computed at the first drawing serve the other
    // times too, and going back to 0 computes nothing either.
    for (double t : {0.0, 3600.0, 7200.0, 0.0}) {
        TimeLineSetTime(&t);
        Draw();
        EXPECT_FALSE(CapturedLines::Polylines().empty());
    }
    EXPECT_EQ(projection_->Computations(), 1);
}

TEST_F(ProjectGeometry, AMovingGeometryIsDrapedPerFrame) {
    // Marks the grid as moving, so each frame needs its own draped lines.
    grid_->moving = 1;
    MapObject_c* map = Diagonal();
    ASSERT_NE(map, nullptr);
    projection_->Enable();
    // Each of the two frames is visited twice. Two computations in four drawings show that a
    // frame's lines are kept while another frame is drawn; keeping just the latest would take
    // four.
    for (double t : {0.0, 3600.0, 0.0, 3600.0}) {
        TimeLineSetTime(&t);
        Draw();
        ASSERT_FALSE(CapturedLines::Polylines().empty());
        const int frame = t > 0.0 ? 1 : 0;
        for (const SGLPoint3& p : CapturedLines::Polylines()[0])
            EXPECT_NEAR(p.z, Tilt(p.x, p.y) + 10.0f * frame, 1e-3f);
    }
    EXPECT_EQ(projection_->Computations(), 2);
}

TEST_F(ProjectGeometry, ARemovedMapLeavesEveryDrapeList) {
    MapObject_c* map = Diagonal();
    ASSERT_NE(map, nullptr);
    // A second slice on the same grid has its own operator and its own list, so the unloading has
    // to reach both.
    Slice_c* other = Make(slice_test::Request("Other", grid_->GetId(), SliceKindIndex, 2, 0));
    ASSERT_NE(other, nullptr);
    auto* second =
        dynamic_cast<ProjectGeometry_c*>(other->FindOperatorByType(OperatorProjectGeometry));
    ASSERT_NE(second, nullptr);
    projection_->Enable();
    second->Enable();
    Draw();
    ASSERT_EQ(List().size(), 1u);
    ASSERT_EQ(second->DrapeList().Count(), 1);

    UnloadDataFile(kFileMap, 5);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(second->DrapeList().Count(), 0);
    // The earlier drawing had already computed lines for this map; they must go together with the
    // list entry.
    Draw();
    EXPECT_TRUE(CapturedLines::Polylines().empty());
}

TEST_F(ProjectGeometry, LinesDrapedOnATiltedPlaneLieInIt) {
    // A volume over the map's cube (-400..400) and a plane through its middle
    // turned 0.4 rad about x and 0.3 rad about y.
    SliceGrid* volume = Grid("Volume", 9, 9, 9);
    // Nine nodes 100 apart run from -400 to 400 on each axis.
    volume->point = [](int i, int j, int k, int) {
        return DataPoint{-400.0f + 100.0f * i, -400.0f + 100.0f * j, -400.0f + 100.0f * k};
    };
    ArbSliceData_t plane;
    const float cx = std::cos(0.4f), sx = std::sin(0.4f);
    const float cy = std::cos(0.3f), sy = std::sin(0.3f);
    // Column-major rotation about y after x.
    const float m[16] = {cy,      0,   -sy,     0, sx * sy, cx, sx * cy, 0,
                         cx * sy, -sx, cx * cy, 0, 0,       0,  0,       1};
    std::memcpy(plane.matrix, m, sizeof m);
    for (int k = 0; k < 3; ++k)
        plane.scale[k] = 400.0f;
    plane.nu = 31;
    plane.nv = 31;
    Slice_c* tilted =
        Make(slice_test::Request("Tilted", volume->GetId(), SliceKindArbitrary, 2, 0), &plane);
    ASSERT_NE(tilted, nullptr);
    auto* drape =
        dynamic_cast<ProjectGeometry_c*>(tilted->FindOperatorByType(OperatorProjectGeometry));
    ASSERT_NE(drape, nullptr);
    // A closed zigzag over the whole map with a point every 20 units, so
    // that every stretch has points on the slice.
    std::vector<std::pair<double, double>> zigzag;
    const std::pair<double, double> corners[] = {
        {0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}, {0, 0}};
    // Four legs of 50 points each. A leg stops at f = 0.98 because its end corner is the start of
    // the next, so the last corner is added after the loop, 201 points in all. Halfway along the
    // first leg, k = 25 gives (500, 500).
    for (int c = 0; c + 1 < 5; ++c)
        for (int k = 0; k < 50; ++k) {
            const double f = k / 50.0;
            zigzag.emplace_back(corners[c].first + f * (corners[c + 1].first - corners[c].first),
                                corners[c].second +
                                    f * (corners[c + 1].second - corners[c].second));
        }
    zigzag.push_back(corners[4]);
    MapObject_c* map = LoadMap("zigzag.dxf", PolylineMapText(zigzag), 5);
    ASSERT_NE(map, nullptr);
    drape->Enable();
    ASSERT_EQ(drape->DrapeList().Count(), 1);

    // Draws by hand because the fixture's Draw works on the ground slice's operator.
    PassRecord pass;
    CapturedLines::Clear();
    drape->Draw(pass, OperatorDrawing);
    const float* equation = tilted->GetPlane();
    // The plane's normal need not have length 1, so distances are divided by its length. The sums
    // are done in double to keep rounding in the check itself far below the tolerance.
    const double length =
        std::sqrt(double(equation[0]) * equation[0] + double(equation[1]) * equation[1] +
                  double(equation[2]) * equation[2]);
    ASSERT_GT(length, 0.0);
    size_t points = 0;
    double worst = 0.0;
    for (const auto& line : CapturedLines::Polylines())
        for (const SGLPoint3& p : line) {
            const double distance = (equation[0] * double(p.x) + equation[1] * double(p.y) +
                                     equation[2] * double(p.z) + equation[3]) /
                                    length;
            worst = std::max(worst, std::fabs(distance));
            ++points;
        }
    // Without enough points the worst distance would stay near 0 and prove nothing.
    EXPECT_GT(points, 100u);
    // Floats near 400 are about 0.00003 apart, so the limit allows roughly three such steps.
    EXPECT_LT(worst, 1e-4) << "worst distance from the plane " << worst;
}

TEST_F(ProjectGeometry, AConfigurationBlockBringsTheDrapedMapsBackByName) {
    MapObject_c* map = Diagonal("coast.dxf", 5);
    ASSERT_NE(map, nullptr);
    const std::string first = scratch_.file("first.cfg");
    const std::string second = scratch_.file("second.cfg");
    // A failed ASSERT in here leaves the lambda, not the test. Closing is checked too, because the
    // file is read back right afterwards.
    const auto save = [this](const std::string& path) {
        model_test::SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        projection_->SaveConfig(file, kSaveConfiguration);
        ASSERT_EQ(file.Close(), 1);
    };
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Disabled: no block at all.
    save(first);
    // What a file holds without the operator's block, as the measure for the size check below.
    const std::string empty = bytes(first);

    projection_->Enable();
    // The enable has already listed the map, so this lists it a second time. Both entries must
    // survive saving and loading, and so must mode 23.
    Request(23, 2, 1, map->GetId(), 1);
    ASSERT_EQ(List(), (std::vector<int32_t>{map->GetId(), map->GetId()}));
    save(first);
    EXPECT_GT(bytes(first).size(), empty.size());

    // Read into a fresh state: the list is emptied and the operator off.
    Request(0, 1, 0, 0, 0);
    projection_->Disable();
    model_test::SceneFile file;
    ASSERT_EQ(file.OpenRead(first.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    // The caller reads the block's start record and passes on its second and third numbers;
    // LoadConfig carries on with the records after it.
    file.ReadRecord(&tag, &type, &length, &data);
    ASSERT_EQ(tag, RecordBlockStart);
    int16_t start[3] = {};
    ASSERT_TRUE(RecordTake(type, length, data, RecordInt16, start, 3));
    EXPECT_EQ(start[0], kOperatorBlock);
    EXPECT_EQ(start[1], OperatorProjectGeometry);
    projection_->LoadConfig(file, start[1], start[2]);
    EXPECT_FALSE(file.ErrorFlag());
    EXPECT_EQ(projection_->IsEnabled(), 1);
    EXPECT_EQ(projection_->Mode(), 23);
    EXPECT_EQ(List(), (std::vector<int32_t>{map->GetId(), map->GetId()}));
    save(second);
    // Saving the loaded state again gives the same bytes, which covers whatever the block holds
    // beyond the fields checked above.
    EXPECT_EQ(bytes(second), bytes(first));

    // A map that is no longer loaded is left out.
    UnloadDataFile(kFileMap, 5);
    Request(0, 1, 0, 0, 0);
    model_test::SceneFile again;
    ASSERT_EQ(again.OpenRead(first.c_str()), 1);
    again.ReadRecord(&tag, &type, &length, &data);
    // The third number still comes from the first reading, as it is the same file. The name in the
    // block now matches no loaded map, so the list stays empty while the operator remains on.
    projection_->LoadConfig(again, OperatorProjectGeometry, start[2]);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(projection_->IsEnabled(), 1);
}

} // namespace
