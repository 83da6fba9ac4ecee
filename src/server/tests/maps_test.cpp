/*
 * Builds small DXF maps as text, writes them to scratch files, loads them as data files and checks
 * what results: the messages sent back, the map object with its parts and segments, the recorded
 * drawing calls, the saved scene and the lines draped on a surface. Most tests follow one path:
 * text from the helpers goes through Write to LoadMap, which hands back the map object attached to
 * the loaded file. Reading the sent messages also empties them, so a test keeps the frames it
 * needs or reads once to discard earlier ones. The kind tables are shared by the whole process, so
 * the fixture fills them before each test and empties them afterwards.
 */
#include "model_fixture.h"
#include "object_kinds_fixture.h"

#include "server/config_blocks.h"
#include "server/map_object.h"
#include "server/object_config.h"
#include "server/object_data_sets.h"
#include "server/operators.h"

#include "map_text.h"
#include "maplib/dlgmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using model_test::ModelTest;

using map_test::Group;

// One entry of the layer table. Group 62 holds the colour number, which is how a polyline gets its
// colour here, since the polylines name a layer and carry no colour of their own.
std::string Layer(const std::string& name, int colour) {
    return Group(0, "LAYER") + Group(2, name) + Group(70, "0") + Group(62, std::to_string(colour)) +
           Group(6, "CONTINUOUS");
}

// An open polyline: 66 announces the vertices that follow and 70 with 0 leaves the line unclosed.
// The vertices have no count, so the closing SEQEND is what ends them.
std::string Polyline(const std::string& layer,
                     const std::vector<std::pair<double, double>>& points) {
    std::string text = Group(0, "POLYLINE") + Group(8, layer) + Group(66, "1") + Group(70, "0");
    for (const auto& [x, y] : points)
        text += Group(0, "VERTEX") + Group(8, layer) + Group(10, std::to_string(x)) +
                Group(20, std::to_string(y)) + Group(30, "0.0");
    return text + Group(0, "SEQEND");
}

// A DXF map of three lines on layers of colours 1 (no outline code), 2 and 3,
// over x 0..1000, y 0..500.
std::string MapText() {
    // The layer table stands before the entities that name its layers. The order of the polylines
    // matters to the tests, which expect segments 0, 1 and 2 to be PLAIN, COAST and RIVERS. COAST
    // touches the top of the extent at its second point and the right end at its third.
    return Group(0, "SECTION") + Group(2, "TABLES") + Group(0, "TABLE") + Group(2, "LAYER") +
           Layer("PLAIN", 1) + Layer("COAST", 2) + Layer("RIVERS", 3) + Group(0, "ENDTAB") +
           Group(0, "ENDSEC") + Group(0, "SECTION") + Group(2, "ENTITIES") +
           Polyline("PLAIN", {{0, 0}, {1000, 0}}) +
           Polyline("COAST", {{0, 0}, {500, 500}, {1000, 0}}) +
           Polyline("RIVERS", {{100, 100}, {900, 400}}) + Group(0, "ENDSEC") + Group(0, "EOF");
}

// Writes the loaded files and the objects as a configuration does.
void SaveMapScene(const std::string& path) {
    model_test::SceneFile file;
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with whatever was written.
    ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
    // Files go before objects, because LoadMapScene handles the blocks in the order in which they
    // stand.
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    for (int i = 0; i < files.Count(); ++i)
        files[i]->SaveConfig(file);
    for (int i = 0; i < ObjectCount(); ++i)
        ObjectAt(i)->SaveConfig(file, kSaveConfiguration);
    ASSERT_EQ(file.Close(), 1);
}

// Reads data-file and object blocks back as a configuration load does.
void LoadMapScene(const std::string& path) {
    model_test::SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    for (;;) {
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        if (tag == RecordEndOfData)
            break;
        // Only a block start that yields three 16-bit values is acted on: the first selects the
        // reader and the other two are passed on to it. Other records are stepped over.
        int16_t values[3] = {0, 0, 0};
        if (tag != RecordBlockStart || !RecordTake(type, length, data, RecordInt16, values, 3))
            continue;
        // A block of another kind is skipped up to its own end, so that blocks nested in it are
        // not taken for top-level ones.
        if (values[0] == kDataFileBlock)
            LoadDataFilesBlock(file, values[1], values[2]);
        else if (values[0] == kDataObjectBlock)
            LoadObjectConfig(file, values[1], values[2], nullptr);
        else
            file.SkipToBlockEnd(values[0], values[1], values[2]);
    }
}

class Maps : public ModelTest {
protected:
    // The base fixture comes first, then the kinds of objects and operators, since a loaded map
    // needs both kinds registered to become an object with its operator.
    void SetUp() override {
        ModelTest::SetUp();
        InstallMaps();
        server_test::UseObjectKinds({ObjectMap, ObjectParticles, ObjectSetOfPoints, ObjectSlice});
        server_test::UseOperatorKinds({OperatorLabels, OperatorShowTags, OperatorParticles,
                                       OperatorMap, OperatorProjectGeometry});
        InstallObjectModelServices();
        InstallObjectConfigBlocks();
    }
    void TearDown() override {
        // The base is torn down while the kinds are still registered; only then are the tables
        // emptied, so that nothing set here reaches the next test.
        ModelTest::TearDown();
        SetOperatorKinds({});
        SetObjectKinds({});
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = scratch_.file(name);
        // Binary mode keeps each line end a single \n on every platform. The stream closes when
        // the function returns, so the file is complete before the caller loads it.
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }
    // Returns null when the file does not load, and also when the first object attached to its
    // first data set is not a map. The caller does not own the result: it goes away when the data
    // files are unloaded.
    MapObject_c* LoadMap(const std::string& path, int32_t id = 5) {
        DataFile* file = LoadDataFile({kFileMap, path, id});
        if (file == nullptr)
            return nullptr;
        return dynamic_cast<MapObject_c*>(file->Classes()[0]->dataSets[0]->AttachedObjects()[0]);
    }
    static PlotMap_c* Operator(MapObject_c* map) {
        return dynamic_cast<PlotMap_c*>(map->FindOperatorByType(OperatorMap));
    }
};

// The cases show the rule: the first pair that holds a 2 or a 3 in either place decides. A 2 gives
// 20, a 3 gives 21, and 2 wins where a pair holds both, as in {3, 2}. In {1, 1, 2, 9} the first
// pair says nothing and the second gives 20. With no such pair the kind is 19.
TEST(MapSegmentKinds, OutlineColourFromTheAttributePairs) {
    struct Case {
        std::vector<int32_t> pairs;
        int32_t kind;
    };
    const Case cases[] = {
        {{}, 19},           {{0, 0}, 19}, {{3, 2}, 20},       {{5, 3}, 21},
        {{3, 0}, 21},       {{7, 7}, 19}, {{1, 1, 2, 9}, 20}, {{9, 9, 3, 2, 2, 2}, 20},
        {{4, 4, 3, 0}, 21},
    };
    // The count passed is of pairs, not of values, hence the halving; the empty case passes 0.
    for (const Case& c : cases)
        EXPECT_EQ(MapSegmentKind(c.pairs.data(), static_cast<int32_t>(c.pairs.size() / 2)), c.kind);
}

TEST_F(Maps, ALoadedMapIsAnObjectWithItsOperatorOn) {
    const std::string path = Write("coast.dxf", MapText());
    MapObject_c* map = LoadMap(path);
    ASSERT_NE(map, nullptr);
    // Taken once and kept, because a second read would no longer return these frames.
    const auto frames = BackMessages();
    // The global bounds box is made with the data set and takes in the
    // map's extent.
    EXPECT_EQ(Types(frames),
              (std::vector<int32_t>{46, 17, 7, 2, 9, 17, 2, 19, 27, 25, 26, 34, 11}));
    const auto boxes = Of<BoundsBoxMsg>(frames);
    // In data units (the map's own, 0..1000 by 0..500), as the box keeps
    // its extents.
    const BoundsBoxMsg& widened = boxes.back();
    // The global box belongs to no single data set, which -1 marks. Its range lists the maxima of
    // x, y and z first and then the minima, so 1000 and 500 stand at 0 and 1, and the zeros at 3
    // and 4.
    EXPECT_EQ(widened.dataSetId, -1);
    EXPECT_NEAR(widened.range[0], 1000.0f, 1e-2);
    EXPECT_NEAR(widened.range[1], 500.0f, 1e-2);
    EXPECT_NEAR(widened.range[3], 0.0f, 1e-2);
    EXPECT_NEAR(widened.range[4], 0.0f, 1e-2);
    const auto sets = Of<NewDataSetMsg>(frames);
    EXPECT_EQ(sets[0].name, "coast.dxf");
    EXPECT_EQ(sets[0].kind, DataSetOfMap);
    const auto objects = Of<NewObjectMsg>(frames);
    EXPECT_EQ(objects[0].name, "Map");
    EXPECT_EQ(objects[0].objectClass, ObjectMap);
    EXPECT_EQ(objects[0].objectId, map->GetId());
    EXPECT_EQ(objects[0].dataSetId, sets[0].dataSetId);
    EXPECT_EQ(objects[0].pointSetId, -1);
    const auto state = Of<OperatorStateMsg>(frames)[0];
    EXPECT_EQ(state.operatorKind, OperatorMap);
    EXPECT_EQ(state.shown, 1);
    EXPECT_EQ(state.dataSetId, -1);
    EXPECT_EQ(Texts(frames)[1], "quorWIN: Reading in Map Contours\n");
    EXPECT_EQ(Of<FileLoadedMsg>(frames)[0].loaded, 1);

    EXPECT_EQ(map->GetObjectClass(), ObjectMap);
    EXPECT_STREQ(map->GetNameText(), "coast.dxf");
    PlotMap_c* plot = Operator(map);
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->IsEnabled());
    EXPECT_STREQ(plot->GetNameText(), "Plot Map");
    ASSERT_EQ(map->Parts().Count(), 1);
    const auto& segments = map->Parts()[0]->Segments();
    // One segment for each polyline, in file order. Layer colour 1 is no outline code and falls
    // back to 19.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].kind, 19);
    EXPECT_EQ(segments[1].kind, 20);
    EXPECT_EQ(segments[2].kind, 21);
    // The map's extent in the cube is the data set's bounds.
    float b[6];
    // GetBounds pairs its values by axis, maximum before minimum, unlike the range in the message.
    // The map is 1000 wide and 500 high, so the x extent must be twice the y extent after scaling
    // to the cube.
    DataSet::Find(sets[0].dataSetId)->GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_NEAR(b[0] - b[1], 2 * (b[2] - b[3]), 1e-3);
    // Points are stored flat as x, y, z. Index 3 * 2 is the x of the third COAST point, at the
    // right end, and 3 * 1 + 1 is the y of the second, at the top.
    EXPECT_FLOAT_EQ(segments[1].points[3 * 2], b[0]);
    EXPECT_FLOAT_EQ(segments[1].points[3 * 1 + 1], b[2]);
}

TEST_F(Maps, DrawingUsesTheOutlineColoursLevelAndWidth) {
    MapObject_c* map = LoadMap(Write("coast.dxf", MapText()));
    ASSERT_NE(map, nullptr);
    PlotMap_c* plot = Operator(map);
    // Drops what loading recorded, so that the lists below hold the calls of one drawing only.
    drawing_.calls.clear();
    PassRecord pass;
    map->Draw(pass);
    // Each segment sets its colour and then draws; the number in each Polyline call is its count
    // of points.
    EXPECT_EQ(drawing_.CallsOf("SetColor"),
              (std::vector<std::string>{"SetColor(19)", "SetColor(20)", "SetColor(21)"}));
    EXPECT_EQ(drawing_.CallsOf("Polyline"),
              (std::vector<std::string>{"Polyline(2)", "Polyline(3)", "Polyline(2)"}));
    EXPECT_TRUE(drawing_.CallsOf("SetLineWidth").size() <= 1);
    const MapPart_c* part = map->Parts()[0];
    // The lines shifted to the operator's level are cached in the part, and this counts how often
    // they were built.
    EXPECT_EQ(part->ShiftBuilds(), 1);

    // A width: set for the drawing and put back; the copy is not rebuilt.
    OperatorOptionWords words{};
    // The level travels as the bits of a float in word 0, hence the memcpy, and the width as a
    // whole number in word 1. SetOptions takes both together, so the present level is sent back
    // unchanged to alter the width alone.
    float level = plot->Level();
    std::memcpy(&words[0], &level, 4);
    words[1] = 3;
    plot->SetOptions(words);
    drawing_.calls.clear();
    map->Draw(pass);
    EXPECT_EQ(drawing_.CallsOf("SetLineWidth").front(), "SetLineWidth(3)");
    EXPECT_EQ(part->ShiftBuilds(), 1);
    // A new level moves every point by the same cube distance.
    level = 100.0f;
    std::memcpy(&words[0], &level, 4);
    plot->SetOptions(words);
    map->Draw(pass);
    // The cache depends on the level: changing the width left the count at 1, and the new level
    // raises it to 2.
    EXPECT_EQ(part->ShiftBuilds(), 2);
    EXPECT_EQ(part->CachedLevel(), 100.0f);
    // The second pass draws nothing.
    drawing_.calls.clear();
    pass.pass = 2;
    map->Draw(pass);
    EXPECT_TRUE(drawing_.CallsOf("Polyline").empty());
}

TEST_F(Maps, TheFirstDrawingAtAnyLevelBuildsTheShiftedLines) {
    // The largest float is a level like any other: before the first drawing no level has been
    // built for, so that one builds the lines too.
    MapObject_c* map = LoadMap(Write("coast.dxf", MapText()));
    ASSERT_NE(map, nullptr);
    const MapPart_c* part = map->Parts()[0];
    // An empty optional stands for "not built yet". No float could serve as that mark, since a
    // level equal to it would look already built and the first drawing would have no lines.
    EXPECT_EQ(part->CachedLevel(), std::nullopt);
    OperatorOptionWords words{};
    const float level = std::numeric_limits<float>::max();
    std::memcpy(&words[0], &level, 4);
    Operator(map)->SetOptions(words);
    drawing_.calls.clear();
    PassRecord pass;
    map->Draw(pass);
    EXPECT_EQ(part->ShiftBuilds(), 1);
    EXPECT_EQ(part->CachedLevel(), level);
    EXPECT_EQ(drawing_.CallsOf("Polyline").size(), 3u);
}

TEST_F(Maps, OptionReplyOffersTheDataRangeWidened) {
    MapObject_c* map = LoadMap(Write("coast.dxf", MapText()));
    ASSERT_NE(map, nullptr);
    BackMessages();
    QueryOperatorOptions(7, map->GetId(), Operator(map)->GetId(), 9);
    const auto replies = Of<OptionsReplyMsg>(BackMessages());
    ASSERT_EQ(replies.size(), 1u);
    // The class and the request number are echoed from the query, which lets the asker match the
    // reply to its request.
    EXPECT_EQ(replies[0].objectClass, 7);
    EXPECT_EQ(replies[0].requestNumber, 9);
    float upper, lower;
    std::memcpy(&upper, &replies[0].words[0], 4);
    std::memcpy(&lower, &replies[0].words[1], 4);
    // The map's own z range is -0.5..0.5 (0.001 of its largest span): widened by 10.
    EXPECT_NEAR(upper, 10.5f, 1e-3);
    EXPECT_NEAR(lower, -10.5f, 1e-3);
    EXPECT_EQ(replies[0].words[3], 0);
}

TEST_F(Maps, MapListsReadEveryFileNamed) {
    const std::string a = Write("a.dxf", MapText());
    const std::string b = Write("b.dxf", MapText());
    // The name is the first word of a line, so " first" after it is ignored. The last two entries
    // name files that this test does not write; they add no part and do not make the list fail.
    const std::string list = Write("maps.lst", "MapList of two\n" + a + " first\n" + b + "\nx\n" +
                                                   scratch_.file("never.dxf") + "\n");
    MapObject_c* map = LoadMap(list);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Parts().Count(), 2);
}

TEST_F(Maps, FilesThatAreNoMapsFailToLoad) {
    struct Case {
        const char* what;
        std::string path;
        std::string popup;
    };
    // The files in the table are written while it is being built. The folder is only a name until
    // it is created below, which has to happen before the loop.
    const Case cases[] = {
        {"missing", scratch_.file("none.dxf"),
         "Cannot open map file '" + scratch_.file("none.dxf") + "': No such file or directory"},
        {"folder", scratch_.file("folder.dxf"),
         "Cannot open map file '" + scratch_.file("folder.dxf") + "': it is a directory"},
        {"no segments", Write("empty.dxf", Group(0, "SECTION") + Group(2, "ENTITIES")),
         "Wrong map file format"},
        {"list naming a file without segments",
         Write("bad.lst", "maplist\n" + Write("text.txt", "no map here\n") + "\n"),
         "Wrong map file format"},
    };
    std::filesystem::create_directory(scratch_.file("folder.dxf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadMap(c.path), nullptr);
        const auto frames = BackMessages();
        EXPECT_EQ(Of<FileLoadedMsg>(frames).back().loaded, 0);
        // One pop-up: the map that cannot be built, and why.
        const auto popups = Of<PopupMsg>(frames);
        // Exactly one for each case, which also relies on the previous case's messages having been
        // read out.
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].text.find("Unable to build map from file"), std::string::npos);
        EXPECT_NE(popups[0].text.find(c.popup), std::string::npos) << popups[0].text;
        // A failed load must leave nothing behind: no file, no data set and no object. The next
        // case counts on starting from the same empty state.
        EXPECT_EQ(DataFile::Loaded().Count(), 0);
        EXPECT_EQ(DataSet::All().Count(), 0);
        EXPECT_EQ(DataObjectCount(), 0);
    }
}

TEST_F(Maps, ASavedSceneBringsTheMapBackWithItsOperators) {
    const std::string path = Write("coast.dxf", MapText());
    MapObject_c* map = LoadMap(path);
    ASSERT_NE(map, nullptr);
    OperatorOptionWords words{};
    const float level = 250.0f;
    std::memcpy(&words[0], &level, 4);
    words[1] = 4;
    Operator(map)->SetOptions(words);
    // A second operator, switched off and with its own options, shows that the state is saved for
    // each operator and that their order is kept.
    Operator_c* second = map->AddOperator(OperatorMap);
    ASSERT_NE(second, nullptr);
    second->Disable();
    const std::string scene = scratch_.file("scene.cfg");
    SaveMapScene(scene);
    // Everything is removed first, so what is found after loading can come only from the saved
    // scene.
    UnloadAllDataFiles();
    ASSERT_EQ(DataObjectCount(), 0);
    BackMessages();

    LoadMapScene(scene);
    ASSERT_EQ(DataObjectCount(), 1);
    auto* loaded = dynamic_cast<MapObject_c*>(DataObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    // Loading a map file gives the object one operator by itself. Adding the two saved ones to it
    // would make three, so the saved ones have to take its place.
    ASSERT_EQ(loaded->PlotOperators().Count(), 2);
    auto* first = dynamic_cast<PlotMap_c*>(loaded->PlotOperators()[0]);
    auto* other = dynamic_cast<PlotMap_c*>(loaded->PlotOperators()[1]);
    EXPECT_EQ(first->Level(), 250.0f);
    EXPECT_EQ(first->Width(), 4);
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(other->IsEnabled());
}

// ---- Draping ----

// A tilted plane z = 0.3 x - 0.2 y + 5 over a grid of n by n nodes spaced 10
// apart, two triangles a cell, with the neighbour table of the triangles.
struct PlaneSurface {
    // Flat x, y, z for each node.
    std::vector<float> nodes;
    // Six numbers for each triangle: its nodes A, B and C, then the triangles across A-B, A-C and
    // B-C, with -1 where the surface ends.
    std::vector<int32_t> triangles;
    // Points into the two vectors above, so they must not grow once it is filled, and a copy of
    // the struct would still refer to the original's data. Changing elements in place is fine and
    // shows through.
    DrapeSurface surface;

    // Being linear, the height interpolated inside a triangle equals the plane's up to rounding,
    // so a test can check any draped point against it.
    static float Z(float x, float y) { return 0.3f * x - 0.2f * y + 5.0f; }

    explicit PlaneSurface(int n) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float x = 10.0f * i, y = 10.0f * j;
                nodes.insert(nodes.end(), {x, y, Z(x, y)});
            }
        // Nodes run row by row: with n = 9, node(2, 1) is 11.
        auto node = [n](int i, int j) { return j * n + i; };
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1), which
                // is A-C in this one and A-B in the next. With n = 9 there are 64 cells and 128
                // triangles.
                triangles.insert(triangles.end(),
                                 {node(i, j), node(i + 1, j), node(i + 1, j + 1), -1, -1, -1});
                triangles.insert(triangles.end(),
                                 {node(i, j), node(i + 1, j + 1), node(i, j + 1), -1, -1, -1});
            }
        // Neighbours across A-B, A-C, B-C by shared edges.
        std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> edges;
        const int count = static_cast<int>(triangles.size() / 6);
        // Row e gives the corners of edge e, in the same order as the neighbour slots, so slot 3 +
        // e belongs to it.
        const int ends[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int t = 0; t < count; ++t)
            for (int e = 0; e < 3; ++e) {
                int a = triangles[6 * t + ends[e][0]], b = triangles[6 * t + ends[e][1]];
                // The smaller node goes first in the key, so two triangles that run along an edge
                // in opposite directions still meet under one key.
                edges[{std::min(a, b), std::max(a, b)}].push_back({t, e});
            }
        // An edge with one user lies on the rim and keeps its -1. For n = 2 the triangles are {0,
        // 1, 3} and {0, 3, 2} and share edge 0-3, which is edge 1 of the first and edge 0 of the
        // second: element 4 becomes 1 and element 9 becomes 0.
        for (const auto& [key, users] : edges)
            if (users.size() == 2) {
                triangles[6 * users[0].first + 3 + users[0].second] = users[1].first;
                triangles[6 * users[1].first + 3 + users[1].second] = users[0].first;
            }
        // Taken only now that both vectors have their final size, since an insertion could move
        // their storage.
        surface.nodes = nodes.data();
        surface.nodeCount = n * n;
        surface.triangles = triangles.data();
        surface.triangleCount = count;
        surface.xmin = surface.ymin = 0.0f;
        surface.xmax = surface.ymax = 10.0f * (n - 1);
    }
};

// Keeps the draped lines by copying each point, so they can be examined after the draping has
// returned. A point goes to the line started last, so StartLine has to come before the first
// AddPoint.
class LineCollector : public DrapedLineSink {
public:
    struct Line {
        int32_t colour;
        std::vector<std::array<float, 3>> points;
    };
    void StartLine(int32_t colour) override { lines.push_back({colour, {}}); }
    void AddPoint(const float point[3]) override {
        lines.back().points.push_back({point[0], point[1], point[2]});
    }
    std::vector<Line> lines;
};

TEST_F(Maps, DrapedLinesLieOnTheSurface) {
    // Map lines in the cube: a Cartesian map over 0..1000 takes the cube's
    // -450..450; the surface covers part of it, and one line leaves it and
    // comes back.
    const std::string text =
        Group(0, "SECTION") + Group(2, "ENTITIES") + Polyline("0", {{520, 520}, {580, 575}}) +
        Polyline("0", {{0, 0}, {1000, 1000}}) +
        Polyline("0", {{520, 520}, {560, 530}, {900, 540}, {570, 560}, {530, 580}}) +
        Polyline("0", {{990, 10}, {995, 12}}) + Group(0, "ENDSEC") + Group(0, "EOF");
    // Map x becomes 0.9 x - 450 in the cube: 520 lands at 18 and 580 at 72, both on the surface,
    // while 900 lands at 360, far off it. The line from 0 to 1000 also gives the map the extent on
    // which this scale rests.
    MapObject_c* map = LoadMap(Write("drape.dxf", text));
    ASSERT_NE(map, nullptr);
    PlaneSurface plane(9); // 0..80 in x and y
    LineCollector collector;
    map->DrapeOnto(plane.surface, collector);
    // The diagonal, and the third line twice: it leaves the surface and
    // enters again; the second and the last have no point over it.
    ASSERT_EQ(collector.lines.size(), 3u);
    size_t points = 0;
    for (const auto& line : collector.lines) {
        EXPECT_EQ(line.colour, 19);
        for (const auto& p : line.points) {
            ++points;
            // The points added at triangle edges are checked like the map's own: each must have
            // the plane's height at its x and y.
            EXPECT_NEAR(p[2], PlaneSurface::Z(p[0], p[1]), 1e-4) << p[0] << " " << p[1];
            EXPECT_GE(p[0], -1e-3f);
            EXPECT_LE(p[0], 80.001f);
        }
    }
    // The diagonal crosses every triangle it passes: many more points than
    // its two ends.
    EXPECT_GT(collector.lines[0].points.size(), 8u);
    EXPECT_GT(points, 10u);
}

TEST_F(Maps, ADrapingWalkThatLeadsInCirclesEnds) {
    const std::string text = Group(0, "SECTION") + Group(2, "ENTITIES") +
                             Polyline("0", {{500, 500}, {540, 510}, {560, 560}}) +
                             Group(0, "ENDSEC") + Group(0, "EOF");
    MapObject_c* map = LoadMap(Write("walk.dxf", text));
    ASSERT_NE(map, nullptr);
    // 32 triangles over 0..40. The neighbour numbers are overwritten in place below, and the
    // surface sees them because it points into the same vector.
    PlaneSurface plane(5);
    // Every neighbour points back at the first two triangles.
    for (size_t t = 0; t < plane.triangles.size() / 6; ++t)
        for (int e = 3; e < 6; ++e)
            plane.triangles[6 * t + e] = static_cast<int32_t>(t % 2 == 0 ? 1 : 0);
    LineCollector collector;
    // From any triangle the altered table leads to 0 or 1 and then back and forth between them,
    // never to a -1 that would end the walk. The first thing tested is that this call returns at
    // all.
    map->DrapeOnto(plane.surface, collector);
    // With 32 triangles the limit is 3 * (2 * 32 + 3) = 201 points a line, so a walk going round
    // must be cut off in proportion to the size of the surface.
    for (const auto& line : collector.lines)
        EXPECT_LE(line.points.size(), 3u * (2 * plane.surface.triangleCount + 3));
}

} // namespace
