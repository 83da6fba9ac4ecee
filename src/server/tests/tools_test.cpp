/*
 * Tests the tools, the picking beneath them and the sounding and inspection replies, by sending
 * commands and pointer presses as a client would and reading the messages that come back. Entries
 * of the drawing table are replaced with lambdas that keep their state in one Selection, and the
 * tools' data comes from services with fixed answers. A typical test places objects under the
 * pointer, makes and selects a tool, then presses; the press runs one turn of the main loop, and
 * the drained messages are compared. SetUp has to point the shared state at the fixture before
 * anything is dispatched.
 */
#include "colour_fixture.h"

#include "server/picking.h"
#include "server/tools.h"

#include "sgl/bitmap.h"

#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using colour_test::ColourTest;

// A selection buffer emulated over the drawing table: the names on the stack
// whenever an object "draws" an element that lies under the pointer become a
// hit record, as OpenGL's selection mode makes them.
struct Selection {
    // Belongs to the code under test: BeginPick keeps the pointer and EndPick writes to it, so it
    // has to stay valid between the two.
    unsigned* buffer = nullptr;
    int size = 0;
    std::vector<unsigned> stack;
    std::vector<std::vector<unsigned>> records;
    std::vector<std::string> calls;
    // Ground picking: the cube point under each window pixel is (x, y) *
    // scale + offset on the plane z = 0; a press outside [0, 1000) misses.
    float scale = 1.0f;
    float offset = -500.0f;
    float viewCenter[3] = {0.0f, 0.0f, 0.0f};
    int dragDx = 0, dragDy = 0; // where the pointer is let go
    // The table's lambdas capture nothing and find their state here. SetUp sets it to the
    // fixture's member and TearDown clears it.
    static inline Selection* current = nullptr;

    void Hit() { records.push_back(stack); }
};

void InstallSelection() {
    SGLTable.BeginPick = [](int, int, int, int, int size, unsigned* buffer) {
        Selection::current->buffer = buffer;
        Selection::current->size = size;
        Selection::current->stack.clear();
        Selection::current->records.clear();
    };
    SGLTable.LoadName = [](int name) {
        Selection& s = *Selection::current;
        s.calls.push_back("LoadName(" + std::to_string(name) + ")");
        if (s.stack.empty())
            s.stack.push_back(0);
        s.stack.back() = static_cast<unsigned>(name);
    };
    SGLTable.PushName = [](int name) {
        Selection::current->calls.push_back("PushName(" + std::to_string(name) + ")");
        Selection::current->stack.push_back(static_cast<unsigned>(name));
    };
    SGLTable.PopName = [] {
        Selection::current->calls.push_back("PopName()");
        if (!Selection::current->stack.empty())
            Selection::current->stack.pop_back();
    };
    // Writes each record as a name count, two depths and the names, as OpenGL does. A record that
    // does not fit ends the work with -1, though those before it are already in the buffer. Nine
    // entries hold one record of two names (5) and one of one name (4).
    SGLTable.EndPick = [] {
        Selection& s = *Selection::current;
        size_t at = 0;
        for (const std::vector<unsigned>& record : s.records) {
            if (at + 3 + record.size() > static_cast<size_t>(s.size))
                return -1;
            s.buffer[at] = static_cast<unsigned>(record.size());
            // Both depths are zero, so the nearest hit cannot be told from the records; it has to
            // come from the objects' own points.
            s.buffer[at + 1] = s.buffer[at + 2] = 0;
            std::copy(record.begin(), record.end(), s.buffer + at + 3);
            at += 3 + record.size();
        }
        return static_cast<int>(s.records.size());
    };
    // Depth of a point: its z (nearer is larger); mode 0 leaves it alone.
    SGLTable.TransformPoint = [](float*, int) {};
    // Counts the polygons whose bounding box holds the cube point under the pixel, which is exact
    // for rectangles along the axes. Only *hits is reset here: the counters in sets and polygons
    // are added to, so the caller has to start them at zero.
    SGLTable.PickPolygons = [](int x, int y, int, int, int, unsigned*, int setCount,
                               SGLPickSet* sets, int* hits) {
        Selection& s = *Selection::current;
        *hits = 0;
        if (x < 0 || x >= 1000 || y < 0 || y >= 1000)
            return 0;
        // Half a pixel more gives the middle of the pixel: x = 590 becomes 590 - 500 + 0.5 = 90.5.
        const float px = x * s.scale + s.offset + 0.5f * s.scale;
        const float py = y * s.scale + s.offset + 0.5f * s.scale;
        for (int k = 0; k < setCount; ++k) {
            for (int p = 0; p < sets[k].count; ++p) {
                SGLPickPolygon& polygon = sets[k].polygons[p];
                float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
                for (int v = 0; v < polygon.count; ++v) {
                    minX = std::min(minX, polygon.vertices[v].x);
                    maxX = std::max(maxX, polygon.vertices[v].x);
                    minY = std::min(minY, polygon.vertices[v].y);
                    maxY = std::max(maxY, polygon.vertices[v].y);
                }
                if (px >= minX && px <= maxX && py >= minY && py <= maxY) {
                    ++polygon.hits;
                    ++sets[k].hits;
                    ++*hits;
                }
            }
        }
        return *hits;
    };
    SGLTable.GetViewCenter = [](float* x, float* y, float* z) {
        *x = Selection::current->viewCenter[0];
        *y = Selection::current->viewCenter[1];
        *z = Selection::current->viewCenter[2];
    };
    SGLTable.SetViewCenter = [](float x, float y, float z) {
        Selection::current->viewCenter[0] = x;
        Selection::current->viewCenter[1] = y;
        Selection::current->viewCenter[2] = z;
    };
    // RubberBand writes the end point from its anchor, while DragRectangle moves the corner passed
    // in x0 and y0. dragDx and dragDy drive both kinds of drag.
    SGLTable.RubberBand = [](int, int ax, int ay, int* x, int* y) {
        *x = ax + Selection::current->dragDx;
        *y = ay + Selection::current->dragDy;
    };
    SGLTable.DragRectangle = [](int, int, int, int* x0, int* y0, int, int) {
        *x0 += Selection::current->dragDx;
        *y0 += Selection::current->dragDy;
    };
    SGLTable.HeightToDisplay = [](float height) { return height / 10.0f; };
    SGLTable.LoadCursor = [](const char*) -> SGLCursor { return nullptr; };
    SGLTable.SetCursor = [](SGLCursor) { Selection::current->calls.push_back("SetCursor()"); };
    SGLTable.ActivateCursor = [] { Selection::current->calls.push_back("ActivateCursor()"); };
    SGLTable.RestoreCursor = [] { Selection::current->calls.push_back("RestoreCursor()"); };
}

// A data object whose elements are points; the elements listed in `under`
// lie under the pointer whatever it is.
class PointObject : public server_test::TestObject {
public:
    PointObject(const char* name, int32_t objectClass) : TestObject(name, objectClass, 100) {}
    // The caller has put the object's name on the stack; SetElement adds the element's part and
    // Hit records both. An element too large for the names is refused, but Hit still runs, which
    // leaves a record of one name.
    void DrawForPick(PassRecord&) override {
        PickName_c names;
        for (int32_t element : under) {
            names.SetElement(element);
            Selection::current->Hit();
        }
        // Copies only the bottom name, so this record has one name even if an element's name is
        // still on the stack. The stack has to hold the object's name by now.
        if (oneNameHit)
            Selection::current->records.push_back({Selection::current->stack.front()});
    }
    // An index without an entry gets NaN in all three coordinates, which the picks take for a
    // point they cannot choose.
    void GetDataXYZ(int32_t index, float xyz[3]) override {
        const auto found = points.find(index);
        if (found == points.end()) {
            xyz[0] = xyz[1] = xyz[2] = NANQ_c::Nan();
            return;
        }
        std::copy(found->second.begin(), found->second.end(), xyz);
    }
    // Gives I = 10 and K = 12, with NaN in the middle row so that the inspection test can see a
    // row without a value being left out.
    void GetIJKdata(int32_t, IJKRow_t rows[3]) override {
        for (int i = 0; i < 3; ++i) {
            rows[i].value = i == 1 ? NANQ_c::Nan() : static_cast<float>(10 + i);
            rows[i].name = i == 0 ? "I" : "K";
        }
    }
    std::vector<int32_t> under;
    std::map<int32_t, std::array<float, 3>> points;
    bool oneNameHit = false;
};

// An operator that can make colour bars.
class ScalableOperator : public server_test::TestOperator {
public:
    ScalableOperator(const char* name, DataObject_c* object) : TestOperator(name, object, 1) {}
    int IsScalable() override { return 1; }
    int32_t MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
        made.push_back({x0, y0, x1, y1});
        return 0;
    }
    std::vector<std::array<int32_t, 4>> made;
};

// The data of the tools' tests: one data set (100) with three scalars and a
// vector, a geographic coordinate system over a 10 x 10 degree area.
struct ToolData {
    // Columns by scalar id. Static because the service lambdas capture nothing; SetUp resets both
    // fields so that a test's changes do not reach the next.
    static inline std::map<int32_t, std::vector<float>> columns;
    static inline int haveCoordinates = 1;
};

class ToolsAndPicking : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        // Comes after the base SetUp and before any command is dispatched, as the replaced table
        // entries read Selection::current.
        Selection::current = &selection_;
        InstallSelection();
        ToolData::columns.clear();
        ToolData::haveCoordinates = 1;
        ToolServices services{};
        services.dataSetName = [](int32_t) { return std::string("grid"); };
        services.dataFileName = [](int32_t) { return std::string("model.tlx"); };
        services.currentFrameIndex = [](int32_t) { return int32_t{3}; };
        services.timeLineTime = [] { return 3600.0; };
        services.scalarCount = [](int32_t) { return 3; };
        services.scalarInfo = [](int32_t, int i, std::string& name, std::string& units,
                                 std::string& description) {
            name = "s" + std::to_string(i);
            units = "u" + std::to_string(i);
            description = "d" + std::to_string(i);
        };
        // Only the first letter counts: u gives 50 and v gives 51, the wind's x and y parts; other
        // names, w among them, give -1.
        services.scalarId = [](int32_t, const char* name) {
            return int32_t{name[0] == 'u' ? 50 : name[0] == 'v' ? 51 : -1};
        };
        services.findScalarIndex = [](int32_t, const char*) { return 0; };
        services.vectorName = [](int32_t, int32_t id) {
            return id == 60 ? std::string("wind") : std::string();
        };
        services.vectorComponents = [](int32_t, const char* vector, std::string& x, std::string& y,
                                       std::string& z) {
            if (std::string(vector) != "wind")
                throw ErrData_NoVector(__FILE__, __LINE__, vector);
            x = "u";
            y = "v";
            z = "w";
        };
        services.haveCoordinates = [] { return ToolData::haveCoordinates; };
        services.coordinateKind = [] { return int32_t{0}; };
        // Data x, y in radians; the cube is 90 units a degree around 0.
        services.toCube = [](double x, double y, double z, double cube[3]) {
            // Radians to degrees, then 90 units a degree: 5 degrees become 450, so the whole area
            // is 900 units wide. fromCube undoes this step by step and leaves z alone.
            cube[0] = x * 57.29577951308232 * 90.0;
            cube[1] = y * 57.29577951308232 * 90.0;
            cube[2] = z;
        };
        services.fromCube = [](double x, double y, double z, double data[3]) {
            data[0] = x / 90.0 / 57.29577951308232;
            data[1] = y / 90.0 / 57.29577951308232;
            data[2] = z;
        };
        services.coordinateRange = [](double range[6]) {
            const double degree = 1.0 / 57.29577951308232;
            const double values[6] = {-5 * degree, 5 * degree, -5 * degree, 5 * degree, 0, 1};
            std::copy(values, values + 6, range);
        };
        services.unitsName = [](int axis) {
            return std::string(axis == 0 ? "Degrees Longitude" : "Degrees Latitude");
        };
        // An object named flat counts as kind 1, which the sounding tool refuses as two
        // dimensional; other names give kind 2.
        services.sliceKind = [](DataObject_c* slice) {
            return int32_t{std::string(slice->GetNameText()) == "flat" ? 1 : 2};
        };
        // The object and element are ignored, so the columns are the same wherever a sounding is
        // taken. Returns 0 for an unknown id and else cuts the column to max values: 250 levels
        // and room for 200 give a count of 200.
        services.column = [](DataObject_c*, int32_t id, int32_t, float* values, int* count,
                             int max) {
            const auto found = ToolData::columns.find(id);
            if (found == ToolData::columns.end())
                return 0;
            *count = std::min(static_cast<int>(found->second.size()), max);
            std::copy(found->second.begin(), found->second.begin() + *count, values);
            return 1;
        };
        SetToolServices(services);
        Drain();
    }
    void TearDown() override {
        Selection::current = nullptr;
        ColourTest::TearDown();
    }

    // Creates a tool through the dispatcher and returns its id.
    int32_t MakeTool(int32_t kind, const char* name = "tool") {
        // Goes through a real command frame, so the reply's id is the one a client would use. With
        // no reply the result is -1, which tests read as a kind that has no class.
        CreateToolCmd create;
        create.name = name;
        create.kind = kind;
        create.cursorName = "arrow";
        SendCommand(create.ToFrame(), CreateToolCmd::kPayloadSize);
        DispatchCommands(*scene_);
        const std::vector<ToolCreatedMsg> made = Sent<ToolCreatedMsg>(Drain());
        return made.empty() ? -1 : made.back().toolId;
    }
    void Select(int32_t id) {
        // Replies are left undrained, so a test can look at the error text of a failed selection.
        SelectToolCmd select;
        select.toolId = id;
        SendCommand(select.ToFrame(), SelectToolCmd::kPayloadSize);
        DispatchCommands(*scene_);
    }
    // A left press through the window events and one turn of the main loop.
    std::vector<MsgFrame_c> Press(int x, int y) {
        // Also returns messages left from earlier calls that did not drain, such as an error from
        // Select.
        drawing_.events.push_back({SGLLeftPress, x, y, 0});
        MainLoopTurn(*scene_, loop_);
        return Drain();
    }
    // The object is known to the picks as soon as it is built, and their object numbers follow the
    // order of creation: the first one made in a test is object 0.
    PointObject* MakePoints(const char* name, int32_t objectClass = ObjectSlice) {
        return new (ML_HERE) PointObject(name, objectClass);
    }
    std::vector<std::string> Popups(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> texts;
        for (const PopupMsg& popup : Sent<PopupMsg>(frames))
            texts.push_back(popup.text);
        return texts;
    }

    Selection selection_;
};

// ---- Registry -----------------------------------------------------------------------------

TEST_F(ToolsAndPicking, KindsWithoutAClassMakeNothingAndIdsNameTools) {
    for (int32_t kind : {3, 9, -1}) {
        EXPECT_EQ(MakeTool(kind), -1) << kind;
    }
    EXPECT_TRUE(ToolList().empty());
    const int32_t first = MakeTool(ToolLocation, "same");
    const int32_t second = MakeTool(ToolLocation, "same");
    EXPECT_NE(first, second);
    EXPECT_EQ(ToolList().size(), 2u);
    EXPECT_EQ(FindTool(second)->GetId(), second);
    EXPECT_EQ(CurrentTool(), nullptr) << "creating a tool does not select it";
    for (int32_t kind : {ToolAnnotate, ToolCenter, ToolColorBar, ToolLocation, ToolSkew, ToolPick,
                         ToolBitmap, ToolInspect})
        EXPECT_NE(MakeTool(kind), -1) << kind;
}

TEST_F(ToolsAndPicking, SelectingAnUnknownToolReportsCode81AndKeepsTheCurrentOne) {
    const int32_t id = MakeTool(ToolCenter);
    Select(id);
    EXPECT_EQ(CurrentTool(), FindTool(id));
    Select(99999);
    EXPECT_EQ(CurrentTool(), FindTool(id));
    const std::vector<std::string> texts = MessageTexts(Drain());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Unable to find tool with an id of 99999"), std::string::npos);
    // An unknown id in command 70 does nothing.
    DeleteToolCmd remove;
    remove.toolId = 99999;
    SendCommand(remove.ToFrame(), DeleteToolCmd::kPayloadSize);
    DispatchCommands(*scene_);
    EXPECT_EQ(ToolList().size(), 1u);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ToolsAndPicking, APressRunsOnlyASelectedToolThatStillExists) {
    PointObject* object = MakePoints("points");
    // An element is under the pointer from the start, so the first empty press can only be due to
    // the lack of a tool.
    object->under = {7};
    object->points[7] = {1, 2, 3};
    EXPECT_TRUE(Press(500, 500).empty()) << "no tool is current yet";
    const int32_t id = MakeTool(ToolPick);
    Select(id);
    const std::vector<ToolExecutedMsg> results = Sent<ToolExecutedMsg>(Press(500, 500));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].toolId, id);
    // Deleting the current tool leaves no tool to run.
    DeleteToolCmd remove;
    remove.toolId = id;
    SendCommand(remove.ToFrame(), DeleteToolCmd::kPayloadSize);
    DispatchCommands(*scene_);
    EXPECT_EQ(CurrentTool(), nullptr);
    // The element is still under the pointer, so a pointer left to the deleted tool would show up
    // here.
    EXPECT_TRUE(Press(500, 500).empty());
}

// ---- Selection names and element picking --------------------------------------------------

TEST_F(ToolsAndPicking, SelectionNamesCarryObjectAndElementBits) {
    struct Case {
        int object;
        int32_t element;
        unsigned first, second;
    };
    // The first name is object * 256 + element / 65536, the second the element's low 16 bits. 255
    // with element 0 gives 0xFF00 and 0; 16777215 is 0xFFFFFF, so object 3 gives 0x03FF and
    // 0xFFFF; 70000 is 65536 + 4464, which gives 1 and 4464.
    const Case cases[] = {{255, 0, 0xFF00, 0}, {3, 16777215, 0x03FF, 0xFFFF}, {0, 70000, 1, 4464}};
    for (const Case& c : cases) {
        selection_.stack.clear();
        PickName_c names;
        ASSERT_EQ(names.SetObject(c.object), 1);
        ASSERT_EQ(names.SetElement(c.element), 1);
        ASSERT_EQ(selection_.stack.size(), 2u);
        EXPECT_EQ(selection_.stack[0], c.first) << c.object << "/" << c.element;
        EXPECT_EQ(selection_.stack[1], c.second) << c.object << "/" << c.element;
    }
    PickName_c names;
    // Eight bits hold objects 0 to 255. The overflow flag is static and stays set until cleared,
    // so it is cleared here before going on.
    EXPECT_EQ(names.SetObject(256), 0);
    EXPECT_EQ(PickName_c::ObjectOverflow(), 1);
    PickName_c::ClearObjectOverflow();
    ASSERT_EQ(names.SetObject(2), 1);
    selection_.calls.clear();
    EXPECT_EQ(names.SetElement(16777216), 0);
    EXPECT_TRUE(selection_.calls.empty()) << "nothing is pushed";
    // 5 fits and its name is pushed, yet the result is 0: it tells of an overflow anywhere in the
    // object's pass, not just of this element.
    EXPECT_EQ(names.SetElement(5), 0) << "the object's pass stays overflowed";
    EXPECT_EQ(selection_.calls.back(), "PushName(5)");
    // The flag outlives this test's names, so leaving it set would reach later tests.
    PickName_c::ClearElementOverflow();
}

TEST_F(ToolsAndPicking, PickNearestChoosesTheHitNearestTheViewer) {
    PointObject* far = MakePoints("far");
    PointObject* near = MakePoints("near");
    // Hits come as 0/1 at depth 10, 0/2 at 40, 1/70000 at 40 and 1/9 without a point. A hit
    // replaces the best one only if it is nearer, so 0/2 wins over 1/70000.
    far->under = {1, 2};
    far->points[1] = {0, 0, 10};
    far->points[2] = {0, 0, 40}; // the same depth as near's element
    near->under = {70000, 9};
    near->points[70000] = {0, 0, 40};
    near->oneNameHit = true; // drawn before any element: ignored
    int object = -1, element = -1;
    float point[3];
    ASSERT_EQ(PickNearest(10, 10, &object, &element, point), 1);
    EXPECT_EQ(object, 0) << "equal depths keep the earlier hit";
    EXPECT_EQ(element, 2);
    EXPECT_EQ(point[2], 40.0f);
    std::vector<int> objects, elements;
    // PickAll does not look at depths: it keeps element 9, which has no point, and drops only the
    // record of a single name.
    EXPECT_EQ(PickAll(10, 10, objects, elements), 4);
    EXPECT_EQ(objects, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(elements, (std::vector<int>{1, 2, 70000, 9}));
    EXPECT_TRUE(selection_.stack.size() <= 1u) << "no pushed name stays behind";
    // Element 9 has no coordinates: a point without them is never chosen.
    far->under.clear();
    // Both ways to have no point are tried: 70000 has no entry any more and 9 has one filled with
    // NaN. With nothing to choose the result is 0.
    near->points.erase(70000);
    near->points[9] = {NANQ_c::Nan(), NANQ_c::Nan(), NANQ_c::Nan()};
    EXPECT_EQ(PickNearest(10, 10, &object, &element, point), 0);
}

// Both passes, the pick tool's and PickAll, draw every object under its selection names, leave
// out hits without two names, and tell in their own words of an object whose elements the names
// cannot hold; an object past the 255th cannot be named at all.
TEST_F(ToolsAndPicking, ThePickToolReportsTheNearestHitAndEachPassTellsOfOverflows) {
    PointObject* far = MakePoints("far");
    PointObject* near = MakePoints("near");
    far->under = {1};
    far->points[1] = {0, 0, 10};
    near->under = {70000, 16777216}; // the second is past the names: one name is on the stack
    near->points[70000] = {0, 0, 40};
    // far and near are objects 0 and 1, so extra2 to extra256 carry their own numbers, and
    // extra256 is the first that does not fit in eight bits.
    for (int i = 2; i <= 256; ++i)
        MakePoints(("extra" + std::to_string(i)).c_str());
    const std::string tooMany = "OverFlow: In excess of 255 objects.  Cannot pick for 'extra256'.";
    const int32_t id = MakeTool(ToolPick);
    Select(id);
    selection_.calls.clear();
    // With debug flags 16 the tool lists the hits it reads on the standard output.
    const int32_t flags = Server().debugFlags;
    Server().debugFlags = 16;
    testing::internal::CaptureStdout();
    const std::vector<MsgFrame_c> sent = Press(10, 10);
    // Put back before the first check, so a failing one cannot leave the shared server listing
    // hits in later tests.
    Server().debugFlags = flags;
    // The third record has just the name 257: object 1 times 256 plus 1, the high part of 70000,
    // which stays on the stack when the next element is refused.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "hits = 3\n    0, 1\n    1, 70000\nItems(1) != 2.  Ignoring entry\n 257\n"
              "CHOOSE: 1,70000 \n");
    const std::vector<ToolExecutedMsg> results = Sent<ToolExecutedMsg>(sent);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(ToolPickResult::Read(results[0]), (ToolPickResult{"model.tlx", "grid", 70000, 3}));
    EXPECT_EQ(Popups(sent), (std::vector<std::string>{
                                "OverFlow: More than 16777215 elements in 'near'.  Picking only "
                                "doe for the first 16777215 elements.",
                                tooMany}));
    // The kept cursor shows while the pass draws.
    ASSERT_GT(selection_.calls.size(), 2u);
    EXPECT_EQ(selection_.calls.front(), "ActivateCursor()");
    EXPECT_EQ(selection_.calls.back(), "RestoreCursor()");

    std::vector<int> objects, elements;
    EXPECT_EQ(PickAll(10, 10, objects, elements), 2);
    EXPECT_EQ(objects, (std::vector<int>{0, 1}));
    EXPECT_EQ(elements, (std::vector<int>{1, 70000}));
    EXPECT_EQ(Popups(Drain()),
              (std::vector<std::string>{"OverFlow: More than 16777215 elements in 'near'.  Picking "
                                        "only done for the first 16777215 elements.",
                                        tooMany}));

    // Nothing under the pointer: the tool reports nothing.
    far->under.clear();
    near->under.clear();
    EXPECT_TRUE(Sent<ToolExecutedMsg>(Press(10, 10)).empty());
}

// A selection buffer's records are read up to the hit count, and never past the buffer: a
// record that would run past it ends the reading, as does an overflowed selection's -1.
TEST_F(ToolsAndPicking, HitRecordsAreReadWithinTheBuffer) {
    // A record is a count, two depths and the names, so the first takes entries 0 to 4 and the
    // second starts at 5. In twoThenCut the second claims two names where one entry is left.
    const unsigned twoThenOne[] = {2, 0, 0, 0x0103, 0xFFFF, 1, 0, 0, 7};
    const unsigned twoThenCut[] = {2, 0, 0, 0x0103, 0xFFFF, 2, 0, 0, 7};
    struct Case {
        const unsigned* buffer;
        size_t size;
        int hits;
        std::vector<unsigned> counts;
    };
    // Asking for five hits stops after the two that the buffer holds, and a size of 4 cuts off the
    // first record's second name, so nothing is read. Hit counts of 0 and -1 give nothing either.
    const Case cases[] = {
        {twoThenOne, 9, 2, {2, 1}}, {twoThenOne, 9, 5, {2, 1}}, {twoThenOne, 9, 1, {2}},
        {twoThenCut, 9, 2, {2}},    {twoThenOne, 4, 2, {}},     {twoThenOne, 9, 0, {}},
        {twoThenOne, 9, -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned> counts;
        for (const PickHitRecord& record : PickHitRecords(c.buffer, c.size, c.hits))
            counts.push_back(record.count);
        EXPECT_EQ(counts, c.counts) << c.size << " entries, " << c.hits << " hits";
    }
    const std::vector<PickHitRecord> records = PickHitRecords(twoThenOne, 9, 2);
    ASSERT_EQ(records.size(), 2u);
    // The names point into the caller's buffer, here behind the second record's count and depths,
    // so the buffer has to outlive the records.
    EXPECT_EQ(records[1].names, twoThenOne + 8);
    int object = 0, element = 0;
    // 0x0103 splits into object 1 and high part 3; with 0xFFFF as the low part the element is 3 *
    // 65536 + 65535 = 0x03FFFF.
    DecodePickNames(records[0].names, &object, &element);
    EXPECT_EQ(object, 1);
    EXPECT_EQ(element, 0x03FFFF);
}

// ---- Ground picking -----------------------------------------------------------------------

TEST_F(ToolsAndPicking, TheGroundPickRefinesToThePointUnderThePixel) {
    PickBox plane{};
    // The checks look for a plane from -2250 to 2250, 4500 units wide: o at one end, a at the
    // other end in x and b in y.
    BuildPickPlane(plane);
    // Five times the data's 900 cube units.
    EXPECT_FLOAT_EQ(plane.o[0], 2250.0f);
    EXPECT_FLOAT_EQ(plane.a[0], -2250.0f);
    EXPECT_FLOAT_EQ(plane.b[1], -2250.0f);
    for (int x : {0, 123, 500, 999}) {
        const int y = 999 - x / 2;
        const std::vector<PickBox> found = PickPlanePoint(x, y, 0.01f, {plane});
        ASSERT_EQ(found.size(), 1u) << x;
        EXPECT_LE(MeanBoxExtent(found), 0.01f);
        // Within the pixel's footprint of the analytic point.
        EXPECT_NEAR(found[0].a[0], x - 500.0f + 0.5f, 0.5f) << x;
        EXPECT_NEAR(found[0].a[1], y - 500.0f + 0.5f, 0.5f) << x;
    }
    EXPECT_TRUE(PickPlanePoint(-5, 10, 0.01f, {plane}).empty()) << "above the horizon";
}

TEST_F(ToolsAndPicking, TheCentreToolMovesTheViewCentreWithinItsLimits) {
    struct Case {
        float centreX, centreY; // before
        int x, y;               // press: cube point x - 500, y - 500 (+0.5)
        float wantX, wantY;
    };
    // The press is added to the old centre and the sum held to limits of -700 to 700 in x and -700
    // to 800 in y. 600 + 300.5 = 900.5 becomes 700 and 800, -600 - 299.5 becomes -700 twice, and 0
    // + 10.5 stays as it is.
    const Case cases[] = {{600, 600, 800, 800, 700, 800},
                          {-600, -600, 200, 200, -700, -700},
                          {0, 0, 510, 490, 10.5f, -9.5f}};
    const int32_t id = MakeTool(ToolCenter);
    Select(id);
    for (const Case& c : cases) {
        selection_.viewCenter[0] = c.centreX;
        selection_.viewCenter[1] = c.centreY;
        const std::vector<MsgFrame_c> sent = Press(c.x, c.y);
        EXPECT_NEAR(selection_.viewCenter[0], c.wantX, 0.05f) << c.x;
        EXPECT_NEAR(selection_.viewCenter[1], c.wantY, 0.05f) << c.y;
        EXPECT_EQ(Sent<ViewStateMsg>(sent).size(), 1u);
        EXPECT_EQ(Sent<ToolExecutedMsg>(sent).size(), 1u);
    }
    // No point under the pointer: the view stays, the result still comes.
    selection_.viewCenter[0] = 1.0f;
    const std::vector<MsgFrame_c> sent = Press(-20, 5);
    EXPECT_EQ(selection_.viewCenter[0], 1.0f);
    EXPECT_TRUE(Sent<ViewStateMsg>(sent).empty());
    EXPECT_EQ(Sent<ToolExecutedMsg>(sent).size(), 1u);
    // Without a coordinate system the tool stops with error 80.
    ToolData::haveCoordinates = 0;
    const std::vector<std::string> texts = MessageTexts(Press(500, 500));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Unable to get the current coordinate system"), std::string::npos);
}

TEST_F(ToolsAndPicking, TheLocationToolReportsTheGroundPointInDegrees) {
    const int32_t id = MakeTool(ToolLocation);
    Select(id);
    // Cube x 90.5 is 1.0056 degrees.
    const std::vector<ToolExecutedMsg> results = Sent<ToolExecutedMsg>(Press(590, 320));
    ASSERT_EQ(results.size(), 1u);
    const ToolLocationResult location = ToolLocationResult::Read(results[0]);
    // The tolerance is half a pixel: one pixel is one cube unit, and 90 units make a degree. The
    // services return radians, so a value near 1 also shows that the tool converts to degrees.
    EXPECT_NEAR(location.x, 90.5 / 90.0, 0.5 / 90.0);
    EXPECT_NEAR(location.y, -179.5 / 90.0, 0.5 / 90.0);
    EXPECT_EQ(location.xUnits, "Degrees Longitude");
    EXPECT_EQ(location.yUnits, "Degrees Latitude");
    EXPECT_TRUE(Sent<ToolExecutedMsg>(Press(2000, 10)).empty()) << "no ground point, no result";
}

TEST_F(ToolsAndPicking, TheBitmapToolTogglesItsBitmapAndWithoutOneDoesNothing) {
    const int32_t id = MakeTool(ToolBitmap);
    Select(id);
    EXPECT_TRUE(Press(500, 500).empty());
    Bitmap_c* bitmap = Bitmap_c::Create(77);
    static_cast<BitmapTool_c*>(FindTool(id))->SetBitmap(bitmap);
    EXPECT_EQ(Sent<ToolExecutedMsg>(Press(500, 500)).size(), 1u);
    ASSERT_EQ(bitmap->Positions().size(), 1u);
    EXPECT_NEAR(bitmap->Positions()[0].x, 0.5f, 0.5f);
    Press(500, 500);
    EXPECT_TRUE(bitmap->Positions().empty()) << "a second press takes the position away";
}

// ---- Colour-bar tool ----------------------------------------------------------------------

TEST_F(ToolsAndPicking, AColourBarDragNeedsASelectionAndAskWhenTwoOperatorsCouldShowIt) {
    const int32_t id = MakeTool(ToolColorBar);
    Select(id);
    server_test::TestObject* object = MakeObject("slice");
    auto* one = new (ML_HERE) ScalableOperator("one", object);
    Drain();
    // 6 pixels is a drag: without a selection that is an error pop-up.
    selection_.dragDx = 6;
    std::vector<MsgFrame_c> sent = Press(100, 100);
    EXPECT_EQ(Popups(sent).size(), 1u);
    EXPECT_TRUE(Sent<ToolExecutedMsg>(sent).empty());
    // With an object selected and one operator on it that can make bars, the tool need not ask and
    // passes the dragged rectangle on: 100 + 6 = 106.
    AddSelectedObject(1, object->GetId());
    sent = Press(100, 100);
    ASSERT_EQ(one->made.size(), 1u);
    EXPECT_EQ(one->made[0], (std::array<int32_t, 4>{100, 100, 106, 100}));
    // A second scalable operator on the same object makes the choice open. The tool then sends a
    // request with the rectangle, y1 = 100 - 40 = 60, and neither operator makes a bar.
    auto* two = new (ML_HERE) ScalableOperator("two", object);
    Drain();
    selection_.dragDx = 0;
    selection_.dragDy = -40;
    sent = Press(100, 100);
    const std::vector<ColorBarRequestMsg> asks = Sent<ColorBarRequestMsg>(sent);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].objectId, object->GetId());
    EXPECT_EQ(asks[0].y1, 60);
    EXPECT_EQ(one->made.size(), 1u);
    EXPECT_TRUE(two->made.empty());
    ClearSelectedObjects();
}

TEST_F(ToolsAndPicking, AColourBarClickDeletesEveryBarUnderThePointer) {
    const int32_t id = MakeTool(ToolColorBar);
    Select(id);
    // The press at (30, 100) lies in both of the first two bars and left of the third. The tool
    // deletes the bars it hits, so no pointer to them is kept.
    new (ML_HERE) ColorBar_c(nullptr, 10, 10, 50, 200);
    new (ML_HERE) ColorBar_c(nullptr, 20, 20, 60, 210);
    ColorBar_c* aside = new (ML_HERE) ColorBar_c(nullptr, 300, 10, 320, 200);
    selection_.dragDx = 5;
    selection_.dragDy = 5; // 5 pixels either way is still a click
    // Together with the drag test this fixes the border between click and drag: 5 pixels click, 6
    // drag.
    const std::vector<MsgFrame_c> sent = Press(30, 100);
    EXPECT_EQ(Sent<ToolExecutedMsg>(sent).size(), 1u);
    ASSERT_EQ(ColorBarList().size(), 1u);
    EXPECT_EQ(ColorBarList()[0], aside);
    delete aside;
}

// ---- Annotation tool ----------------------------------------------------------------------

struct Note {
    int x = 200, y = 300;
    static inline Note* item = nullptr;
};

TEST_F(ToolsAndPicking, TheAnnotationToolReportsOrDragsTheItemUnderThePointer) {
    Note note;
    Note::item = &note;
    // This replaces the fixture's whole set of services, so the entries not filled here are empty
    // and the annotation tool has to do without them.
    ToolServices services{};
    services.annotationAt = [](int x, int) -> void* { return x < 100 ? nullptr : Note::item; };
    services.annotationHandle = [](void*) { return int32_t{42}; };
    services.annotationPosition = [](void* item, int* x, int* y) {
        *x = static_cast<Note*>(item)->x;
        *y = static_cast<Note*>(item)->y;
    };
    services.annotationSetPosition = [](void* item, int x, int y) {
        static_cast<Note*>(item)->x = x;
        static_cast<Note*>(item)->y = y;
    };
    // Top is the larger y, so the box for (200, 300) runs from 200 to 250 in x and 288 to 300 in
    // y, and the presses at (210, 295) lie inside.
    services.annotationBounds = [](void* item, int* l, int* t, int* r, int* b) {
        *l = static_cast<Note*>(item)->x;
        *t = static_cast<Note*>(item)->y;
        *r = *l + 50;
        *b = *t - 12;
    };
    services.annotationSize = [](void*) { return int32_t{12}; };
    services.annotationText = [](void*) { return std::string("Peak"); };
    services.annotationDraw = [](void*, int) {};
    SetToolServices(services);
    const int32_t id = MakeTool(ToolAnnotate);
    Select(id);

    // With nothing under the pointer the message carries the press itself, id 0, size 5 and no
    // text.
    std::vector<AnnotationItemMsg> items = Sent<AnnotationItemMsg>(Press(50, 60));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subKind, kAnnotationReported);
    EXPECT_EQ(items[0].id, 0);
    EXPECT_EQ((std::array<int32_t, 3>{items[0].x, items[0].y, items[0].size}),
              (std::array<int32_t, 3>{50, 60, 5}));
    EXPECT_EQ(items[0].text, "");

    items = Sent<AnnotationItemMsg>(Press(210, 295));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subKind, kAnnotationReported) << "pressed and let go in place";
    // The item's own position is reported, not the pointer's (210, 295).
    EXPECT_EQ((std::array<int32_t, 2>{items[0].x, items[0].y}), (std::array<int32_t, 2>{200, 300}));

    selection_.dragDx = 10;
    selection_.dragDy = -4;
    const std::vector<MsgFrame_c> sent = Press(210, 295);
    items = Sent<AnnotationItemMsg>(sent);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subKind, kAnnotationMoved);
    EXPECT_EQ(items[0].id, 42);
    // The item moves by the drag and does not jump to the pointer: 200 + 10 and 300 - 4, where the
    // pointer ends at (220, 291).
    EXPECT_EQ((std::array<int32_t, 2>{items[0].x, items[0].y}), (std::array<int32_t, 2>{210, 296}));
    EXPECT_EQ(items[0].text, "Peak");
    EXPECT_EQ(Sent<ToolExecutedMsg>(sent).size(), 1u);
}

// ---- Sounding and inspection --------------------------------------------------------------

TEST_F(ToolsAndPicking, TheSkewToolReportsWhereASoundingCanBeTaken) {
    PointObject* slice = MakePoints("volume");
    slice->under = {12};
    // A cube point, reported in degrees: 90 / 90 = 1 and -180 / 90 = -2, with the height
    // unchanged.
    slice->points[12] = {90.0f, -180.0f, 1500.0f};
    const int32_t id = MakeTool(ToolSkew);
    Select(id);
    const std::vector<ToolExecutedMsg> results = Sent<ToolExecutedMsg>(Press(5, 5));
    ASSERT_EQ(results.size(), 1u);
    const ToolSoundingResult sounding = ToolSoundingResult::Read(results[0]);
    EXPECT_EQ(sounding.time, 3600.0);
    EXPECT_EQ(sounding.frameIndex, 3);
    EXPECT_EQ(sounding.dataSetId, 100);
    EXPECT_EQ(sounding.objectId, slice->GetId());
    EXPECT_EQ(sounding.element, 12);
    EXPECT_NEAR(sounding.point[0], 1.0f, 1e-5f);
    EXPECT_NEAR(sounding.point[1], -2.0f, 1e-5f);
    EXPECT_EQ(sounding.point[2], 1500.0f);

    struct Case {
        const char* name;
        int32_t objectClass;
        std::string popup;
    };
    const Case refusals[] = {
        {"flat", ObjectSlice, "Cannot perform SkewT LogP operation on a two dimensional grid."},
        {"surface", ObjectIsosurface, "Object for Skew-T LogP must be on a Standard or IJK slice."},
    };
    // Cleared so that the refused object is the only one under the pointer; each case clears its
    // own for the same reason.
    slice->under.clear();
    for (const Case& c : refusals) {
        PointObject* other = MakePoints(c.name, c.objectClass);
        other->under = {1};
        other->points[1] = {0, 0, 0};
        const std::vector<MsgFrame_c> sent = Press(5, 5);
        EXPECT_EQ(Popups(sent), std::vector<std::string>{c.popup}) << c.name;
        EXPECT_TRUE(Sent<ToolExecutedMsg>(sent).empty()) << c.name;
        other->under.clear();
    }
    EXPECT_EQ(Popups(Press(5, 5)),
              std::vector<std::string>{"No Selection Made (no object under pointer)"});
}

TEST_F(ToolsAndPicking, ASoundingSendsSevenColumnBlocksOrStopsAtTheFirstMissingColumn) {
    PointObject* slice = MakePoints("volume");
    for (int32_t scalar : {1, 2, 3, 4, 50, 51}) {
        // 250 values are more than the 200 a block carries. Each value is scalar * 1000 + level,
        // so it tells which column and level it came from: 50000 is scalar 50 at level 0.
        std::vector<float> column(250);
        for (size_t k = 0; k < column.size(); ++k)
            column[k] = static_cast<float>(scalar * 1000 + static_cast<int>(k));
        ToolData::columns[scalar] = column;
    }
    SoundingRequestCmd request;
    request.objectId = slice->GetId();
    request.element = 8;
    request.pressureId = 1;
    request.temperatureId = 2;
    request.moistureId = 3;
    request.heightId = 4;
    request.windId = 60;
    SendCommand(request.ToFrame(), SoundingRequestCmd::kPayloadSize);
    DispatchCommands(*scene_);
    const std::vector<SoundingColumnMsg> blocks = Sent<SoundingColumnMsg>(Drain());
    ASSERT_EQ(blocks.size(), 7u);
    // Phase 0 opens the series with pressure, 1 carries the other five columns and 2 closes it
    // with quantity 0.
    const int32_t phases[] = {0, 1, 1, 1, 1, 1, 2};
    const int32_t quantities[] = {1, 2, 3, 4, 5, 6, 0};
    for (size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(blocks[k].phase, phases[k]) << k;
        EXPECT_EQ(blocks[k].quantity, quantities[k]) << k;
        EXPECT_EQ(blocks[k].count, 200) << k << ": cut to 200 levels";
    }
    EXPECT_EQ(blocks[4].values[0], 50000.0f);
    EXPECT_EQ(blocks[6].values[199], 51199.0f) << "the end block repeats the last column";

    struct Case {
        const char* what;
        int32_t drop;
        std::vector<float> flat;
        std::string popup;
        size_t blocks;
    };
    // Columns are sent as they are read, so the blocks before the failing one still arrive: two
    // for moisture (pressure and temperature), five for the y wind. A column of a single value
    // counts as two dimensional and ends the series as well.
    const Case cases[] = {
        {"pressure",
         1,
         {},
         "Error getting pressure (1) values from object (" + std::to_string(slice->GetId()) + ")\n",
         0},
        {"moisture", 3, {7.0f}, "Moisture data is two dimensional (Z = 1)\n", 2},
        {"wind y",
         51,
         {},
         "Error getting Y wind (51) values from object (" + std::to_string(slice->GetId()) + ")\n",
         5},
    };
    for (const Case& c : cases) {
        const std::vector<float> kept = ToolData::columns[c.drop];
        if (c.flat.empty())
            ToolData::columns.erase(c.drop);
        else
            ToolData::columns[c.drop] = c.flat;
        SendCommand(request.ToFrame(), SoundingRequestCmd::kPayloadSize);
        DispatchCommands(*scene_);
        const std::vector<MsgFrame_c> sent = Drain();
        EXPECT_EQ(Sent<SoundingColumnMsg>(sent).size(), c.blocks) << c.what;
        EXPECT_EQ(Popups(sent), std::vector<std::string>{c.popup}) << c.what;
        ToolData::columns[c.drop] = kept;
    }
    // An isosurface is no slice.
    PointObject* surface = MakePoints("surface", ObjectIsosurface);
    request.objectId = surface->GetId();
    SendCommand(request.ToFrame(), SoundingRequestCmd::kPayloadSize);
    DispatchCommands(*scene_);
    const std::vector<MsgFrame_c> sent = Drain();
    EXPECT_TRUE(Sent<SoundingColumnMsg>(sent).empty());
    EXPECT_EQ(MessageTexts(sent),
              std::vector<std::string>{"Object (" + std::to_string(surface->GetId()) +
                                       ") is not a slice\n"});
}

TEST_F(ToolsAndPicking, TheInspectionToolSendsARowPerScalarThenTheIndexRows) {
    PointObject* slice = MakePoints("volume");
    slice->under = {4};
    slice->points[4] = {0, 0, 0};
    slice->values = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
    const int32_t id = MakeTool(ToolInspect);
    Select(id);
    const std::vector<MsgFrame_c> sent = Press(1, 1);
    EXPECT_TRUE(Sent<ToolExecutedMsg>(sent).empty());
    const std::vector<InspectionMsg> rows = Sent<InspectionMsg>(sent);
    std::vector<int32_t> kinds;
    for (const InspectionMsg& row : rows)
        kinds.push_back(row.subKind);
    // Three scalars, then the two index rows that have a value, then show.
    EXPECT_EQ(kinds, (std::vector<int32_t>{kInspectionClear, kInspectionAddRow, kInspectionAddRow,
                                           kInspectionAddRow, kInspectionAddRow, kInspectionAddRow,
                                           kInspectionShow}));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[1].name, "s0");
    EXPECT_EQ(rows[1].units, "u0");
    EXPECT_EQ(rows[1].description, "d0");
    // Values are written with four significant digits, as 4.500 here and 12.00 for K.
    EXPECT_EQ(rows[1].value, "4.500");
    EXPECT_EQ(rows[4].name, "I");
    EXPECT_EQ(rows[5].value, "12.00");
    EXPECT_EQ(rows[6].name, rows[5].name) << "the last block repeats the last row";
    // The emulated selection ignores the pointer's position, unlike the ground pick, so a press
    // outside the window still hits.
    EXPECT_EQ(Popups(Press(-50, -50)).size(), 0u) << "the point object lies under every press";
}

} // namespace
