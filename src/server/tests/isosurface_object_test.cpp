// The isosurface object and its render operator on the server's own data
// sets: creation by command 40, the cache of extracted surfaces, the default
// iso value, the drawing passes and batches, the options and the
// configuration block.

#include "drawing_recorder.h"
#include "object_model_fixture.h"

#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/interrupt_holds.h"
#include "server/iso_render.h"
#include "server/isosurface.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operators.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/scene_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

using server_test::DrawingRecorder;

// Fixture for the tests below. LoadGrid() supplies a field whose surfaces are spheres, so an iso
// value v means a radius of sqrt(v). Create() makes the object through the same request a client
// would send, and RenderOf() finds its operator. Tests then either set variable and isoValue on
// the object itself, or go through the render operator, whose Plot() sets them.
class IsosurfaceObjects : public model_test::ObjectModelTest {
protected:
    // A grid data set "g" of n^3 points (i, j, k) with r^2 about its centre,
    // and a discrete one.
    model_test::TestGrid* LoadGrid(int n = 9) {
        const std::string path = scratch_.file("data.txt");
        model_test::WriteDataFile(path, {"grid g class=c scalars=T,S", "discrete d class=c"});
        EXPECT_NE(Load(path, 1), nullptr);
        // The cast passes over data sets of other types, and the last TestGrid in the list wins.
        // The lines after the loop use the pointer unchecked, so the file written above must yield
        // a grid.
        model_test::TestGrid* grid = nullptr;
        for (int i = 0; i < DataSet::All().Count(); ++i)
            if (auto* g = dynamic_cast<model_test::TestGrid*>(DataSet::All()[i]))
                grid = g;
        grid->nx = grid->ny = grid->nz = n;
        grid->values = std::make_unique<DataValues_c>(n, n, n);
        const float c = (n - 1) * 0.5f;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    grid->values->At(i, j, k) =
                        (i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c);
        // The range is kept as maximum first, then minimum. For n = 9 the centre is c = 4 and a
        // corner holds 3 * 4 * 4 = 48. The minimum is set to 1 although the centre node holds 0,
        // which keeps the range wholly positive; the default iso value of 24.5 expected further
        // down depends on it.
        grid->range[0] = 3 * c * c;
        grid->range[1] = 1.0f;
        // Takes the messages that loading caused, so a test's own BackMessages() starts with what
        // it did itself.
        BackMessages();
        return grid;
    }

    // Returns null when creation fails or yields another type. The new object has no variable yet;
    // a test must choose one before it can expect a surface.
    GridIsosurface* Create(DataSet* set, const char* name = "Iso") {
        CreateObjectCmd request;
        request.name = name;
        request.objectClass = ObjectIsosurface;
        request.dataClassId = set->GetDataClass()->GetId();
        request.dataSetId = set->GetId();
        return dynamic_cast<GridIsosurface*>(CreateObject(request));
    }

    // Null if the object has no render operator, so callers that dereference the result rely on
    // creation having made one.
    static IsoRender_c* RenderOf(Isosurface* object) {
        return dynamic_cast<IsoRender_c*>(object->FindOperatorByType(OperatorIsoRender));
    }
};

TEST_F(IsosurfaceObjects, CommandFortyMakesAGridIsosurfaceWithItsRenderOperator) {
    model_test::TestGrid* grid = LoadGrid();
    GridIsosurface* object = Create(grid);
    ASSERT_NE(object, nullptr);
    const std::vector<MsgFrame_c> frames = BackMessages();
    const auto made = Of<NewObjectMsg>(frames);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, "Iso");
    EXPECT_EQ(made[0].objectClass, ObjectIsosurface);
    EXPECT_EQ(made[0].objectId, object->GetId());
    EXPECT_EQ(made[0].dataSetId, grid->GetId());
    EXPECT_EQ(made[0].pointSetId, -1);
    const std::vector<int32_t> types = Types(frames);
    // The object is announced before its render operator.
    const auto announced = std::find(types.begin(), types.end(), NewObjectMsg::kType);
    const auto operatorListed = std::find(types.begin(), types.end(), OperatorListMsg::kType);
    // Checking this one iterator is enough: if the announcement were missing, announced would
    // stand at end() and fail the comparison that follows.
    ASSERT_NE(operatorListed, types.end());
    EXPECT_LT(announced, operatorListed);
    IsoRender_c* render = RenderOf(object);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->GetType(), OperatorIsoRender);
    EXPECT_EQ(render->IsEnabled(), 0);
    // The qualified call asks for the base class's text, whatever IsoRender_c itself would answer.
    EXPECT_STREQ(render->Operator_c::GetNameText(), "Render Isosurface");
    // No variable yet: no arrays and no extraction.
    IsoTriangle* triangles = nullptr;
    float* vertices = nullptr;
    float* normals = nullptr;
    int vertexCount = -1, triangleCount = -1;
    object->GetIsoTriangles(&triangles, &vertices, &normals, &vertexCount, &triangleCount);
    EXPECT_EQ(triangles, nullptr);
    EXPECT_EQ(object->Extractions(), 0);
    object->ReleaseIsoData();
    float centre[3];
    object->GetDataXYZ(0, centre);
    EXPECT_TRUE(std::isnan(centre[0]));
    // The factory makes only render operators on isosurfaces.
    EXPECT_NE(object->AddOperator(OperatorIsoRender), nullptr);
    EXPECT_EQ(object->AddOperator(OperatorContours), nullptr);
}

// Extractions() tells a cache hit from a new walk. Each step changes one input, the iso value, the
// update time or the variable, and expects the count to rise by one; repeated calls with nothing
// changed must leave it alone.
TEST_F(IsosurfaceObjects, SurfacesAreCachedUntilTheIsoValueOrTheDataChange) {
    model_test::TestGrid* grid = LoadGrid();
    GridIsosurface* object = Create(grid);
    object->variable = 0;
    object->isoValue = 9.0f;
    int vertices = 0, triangles = 0;
    IsoData_c* first = object->GetIsoData(&vertices, &triangles);
    EXPECT_GT(triangles, 50);
    // The triangles share their vertices.
    EXPECT_GT(vertices, 0);
    // With three separate vertices for each triangle the count would be exactly 3 * triangles, so
    // anything below that means corners are shared.
    EXPECT_LT(vertices, 3 * triangles);
    for (int t = 0; t < triangles; ++t)
        for (int32_t v : first->triangles[t].vertex) {
            EXPECT_GE(v, 0);
            EXPECT_LT(v, vertices);
        }
    EXPECT_EQ(first->isoValue, 9.0f);
    EXPECT_EQ(first->variable, 0);
    EXPECT_EQ(object->GetIsoData(&vertices, &triangles), first);
    EXPECT_EQ(object->Extractions(), 1);
    // The grid and the values went back after the extraction.
    EXPECT_EQ(grid->valueCalls, (std::vector<std::string>{"get 0 -1", "release 0 -1"}));
    object->isoValue = 4.0f;
    object->GetIsoData(&vertices, &triangles);
    EXPECT_EQ(object->Extractions(), 2);
    // Only the time stamp moves here; the stored values stay the same. The cache goes by the time,
    // so code that alters values without a new updateTime keeps getting the old surface.
    grid->updateTime = 5.0;
    object->GetIsoData(&vertices, &triangles);
    EXPECT_EQ(object->Extractions(), 3);
    object->GetIsoData(&vertices, &triangles);
    EXPECT_EQ(object->Extractions(), 3);
    object->variable = 1;
    object->GetIsoData(&vertices, &triangles);
    EXPECT_EQ(object->Extractions(), 4);
    object->ReleaseIsoData();
    // A centre read-out: the mean of the triangle's corners (the test grid
    // stands 100 units left of its indices without a frame list).
    object->variable = 0;
    object->isoValue = 9.0f;
    float centre[3];
    // Iso value 9 of r^2 is the sphere of radius 3. Its centre is node (4, 4, 4), which stands at
    // x = 4 - 100 = -96, hence the + 96 below. The triangles are flat pieces of a coarse sphere,
    // so half a cell of deviation is allowed.
    object->GetDataXYZ(0, centre);
    const float r =
        std::sqrt((centre[0] + 96) * (centre[0] + 96) + (centre[1] - 4) * (centre[1] - 4) +
                  (centre[2] - 4) * (centre[2] - 4));
    EXPECT_NEAR(r, 3.0f, 0.5f);
    // The count still belongs to the earlier surface of variable 1. The added million puts the
    // index past the end of either one, as a 9^3 grid has just 512 cells.
    object->GetDataXYZ(triangles + 1000000, centre);
    EXPECT_TRUE(std::isnan(centre[1]));
}

TEST_F(IsosurfaceObjects, MissingValuesAreReportedAsTheSurfacesError) {
    model_test::TestGrid* grid = LoadGrid();
    grid->values.reset();
    GridIsosurface* object = Create(grid);
    object->variable = 0;
    int vertices = 0, triangles = 0;
    // The extraction has taken the grid's coordinates by the time it finds no values, so the way
    // out through the exception must release them as well.
    EXPECT_THROW(object->GetIsoData(&vertices, &triangles), ErrIso_NoData);
    // The coordinates went back all the same.
    ASSERT_FALSE(grid->coordinateCalls.empty());
    EXPECT_EQ(grid->coordinateCalls.back(), "release 0 -1");
}

// The drawing calls of the surface, recorded.
struct SurfaceCalls {
    // The lambdas capture nothing and reach the recorder through DrawingRecorder::current. Of the
    // triangles just the count is noted, which is what the batch test compares.
    SurfaceCalls() {
        SGLTable.ColorTriangles = [](const SGLTriangle*, int count, const SGLPoint3*, const int*,
                                     const unsigned char*) {
            DrawingRecorder::current->calls.push_back("ColorTriangles(" + std::to_string(count) +
                                                      ")");
        };
        SGLTable.SetTransparency = [](int level) {
            DrawingRecorder::current->calls.push_back("SetTransparency(" + std::to_string(level) +
                                                      ")");
        };
        SGLTable.SmoothShading = [](int on) {
            DrawingRecorder::current->calls.push_back("SmoothShading(" + std::to_string(on) + ")");
        };
    }
    // As a member it is built before the constructor's body runs, so the three table entries set
    // there replace anything the recorder put in their place.
    DrawingRecorder recorder;
};

TEST_F(IsosurfaceObjects, DrawingPicksTheDefaultIsoValueAndThePass) {
    model_test::TestGrid* grid = LoadGrid();
    GridIsosurface* object = Create(grid);
    IsoRender_c* render = RenderOf(object);
    render->SetVariableName("T");
    render->SetVariableKind(VariableScalar);
    SurfaceCalls draw;
    // An all-positive range (1 to 48) starts at its middle.
    PassRecord pass;
    render->Plot(grid, "T", pass, OperatorDrawing);
    EXPECT_FLOAT_EQ(render->SettingsOf("T").isoValue, 24.5f);
    // Plot() hands its choice on to the object: the iso value is (1 + 48) / 2 = 24.5, and the name
    // T becomes index 0, the first of scalars=T,S.
    EXPECT_FLOAT_EQ(object->isoValue, 24.5f);
    EXPECT_EQ(object->variable, 0);
    EXPECT_EQ(draw.recorder.CallsOf("SetTransparency").front(), "SetTransparency(0)");
    EXPECT_FALSE(draw.recorder.CallsOf("ColorTriangles").empty());
    // A range across 0 starts at 0.
    grid->range[0] = 5.0f;
    grid->range[1] = -5.0f;
    // Settings are kept by variable name. T already has its 24.5, so the default for the new range
    // has to be seen on a variable that was not drawn before.
    render->SetVariableName("S");
    render->Plot(grid, "S", pass, OperatorDrawing);
    EXPECT_EQ(render->SettingsOf("S").isoValue, 0.0f);

    // Opaque surfaces are drawn in the first pass only.
    draw.recorder.calls.clear();
    PassRecord second{1, 2, 2};
    render->Plot(grid, "T", second, OperatorDrawing);
    EXPECT_TRUE(draw.recorder.CallsOf("ColorTriangles").empty());
    // A transparent one waits for the last pass and asks for it.
    OperatorOptionWords words{};
    float iso = 9.0f;
    // Word 4 carries the bits of the float. A plain assignment would convert the number to an
    // integer and lose its fraction. Word 5 holds the transparency as an ordinary integer.
    std::memcpy(&words[4], &iso, 4);
    words[5] = 2;
    render->SetVariableName("T");
    render->SetOptions(words);
    PassRecord first{1, 1, 2};
    render->Plot(grid, "T", first, OperatorDrawing);
    EXPECT_EQ(first.more, 0);
    EXPECT_TRUE(draw.recorder.CallsOf("ColorTriangles").empty());
    render->Plot(grid, "T", second, OperatorDrawing);
    EXPECT_FALSE(draw.recorder.CallsOf("ColorTriangles").empty());
    // The list runs from the clear() above, so its front also covers the two plots that drew
    // nothing: neither set a different level. The last entries show that transparency and smooth
    // shading are switched off again, so later drawing does not inherit them.
    EXPECT_EQ(draw.recorder.CallsOf("SetTransparency").front(), "SetTransparency(2)");
    EXPECT_EQ(draw.recorder.CallsOf("SetTransparency").back(), "SetTransparency(0)");
    EXPECT_EQ(draw.recorder.CallsOf("SmoothShading").back(), "SmoothShading(0)");
}

TEST_F(IsosurfaceObjects, TrianglesGoOutInBatchesOfAThousand) {
    model_test::TestGrid* grid = LoadGrid(31);
    GridIsosurface* object = Create(grid);
    IsoRender_c* render = RenderOf(object);
    render->SetVariableName("T");
    OperatorOptionWords words{};
    // Radius 10 fits inside the grid, whose faces lie 15 from the centre. The default would be (1
    // + 675) / 2 = 338, a radius of about 18.4, which the faces would cut open.
    const float iso = 100.0f;
    std::memcpy(&words[4], &iso, 4);
    render->SetOptions(words);
    SurfaceCalls draw;
    PassRecord pass;
    render->Plot(grid, "T", pass, OperatorDrawing);
    int vertices = 0, triangles = 0;
    object->GetIsoData(&vertices, &triangles);
    object->ReleaseIsoData();
    // From 2001 triangles on there are at least two full batches and a last one, so the loop over
    // batches is really exercised.
    ASSERT_GT(triangles, 2000);
    // Subtracting 1 keeps an exact multiple from ending in an empty batch: 2500 triangles give two
    // of 1000 and one of 500, while 3000 give two here and a last one of 1000.
    std::vector<std::string> expected(static_cast<size_t>((triangles - 1) / 1000),
                                      "ColorTriangles(1000)");
    expected.push_back("ColorTriangles(" + std::to_string(triangles - 1000 * int(expected.size())) +
                       ")");
    EXPECT_EQ(draw.recorder.CallsOf("ColorTriangles"), expected);
}

TEST_F(IsosurfaceObjects, OptionsAnswerTheRangeTheBlockAndTheSettings) {
    model_test::TestGrid* grid = LoadGrid();
    GridIsosurface* object = Create(grid);
    IsoRender_c* render = RenderOf(object);
    auto reply = [&] {
        OperatorOptionsReply message;
        render->SendOptions(message);
        return message;
    };
    auto asFloat = [](int32_t bits) {
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    };
    // Without a variable: no range, no settings.
    OperatorOptionsReply none = reply();
    EXPECT_EQ(none.words[0], 0);
    EXPECT_EQ(none.words[1], 0);
    // An iso value not yet chosen goes out as the largest finite float. Zero could not mark this,
    // as it is a valid iso value.
    EXPECT_EQ(asFloat(none.words[4]), 3.4028235e38f);
    EXPECT_EQ(none.words[5], 0);
    EXPECT_EQ(none.words[3], render->BlockId());
    // Setting options without a variable changes nothing.
    OperatorOptionWords words{};
    const float iso = 7.5f;
    std::memcpy(&words[4], &iso, 4);
    words[5] = 3;
    render->SetOptions(words);
    render->SetVariableName("T");
    EXPECT_EQ(render->SettingsOf("T").isoValue, kUnsetFloat);
    render->SetOptions(words);
    OperatorOptionsReply some = reply();
    EXPECT_EQ(asFloat(some.words[0]), 48.0f);
    EXPECT_EQ(asFloat(some.words[1]), 1.0f);
    EXPECT_EQ(asFloat(some.words[4]), 7.5f);
    EXPECT_EQ(some.words[5], 3);
    // The base colour follows the iso value along the four-step ramp: 7.5 of
    // 1..48 lies in the first quarter (blue to cyan).
    EXPECT_EQ(render->baseRed, 25);
    EXPECT_EQ(render->baseBlue, 255);
    // A variable without a range has no colour, without a bad conversion.
    grid->range[0] = grid->range[1] = 2.0f;
    // With both ends at 2 the place on the ramp would be 0 / 0, a NaN that has no defined
    // conversion to an integer; black is the expected answer instead.
    render->SetIsoColour(2.0f);
    EXPECT_EQ(render->baseRed, 0);
    EXPECT_EQ(render->baseGreen, 0);
    EXPECT_EQ(render->baseBlue, 0);
}

TEST_F(IsosurfaceObjects, TheConfigurationBlockBringsTheSurfaceBack) {
    model_test::TestGrid* grid = LoadGrid();
    GridIsosurface* object = Create(grid, "Plume");
    IsoRender_c* render = RenderOf(object);
    render->SetVariableName("T");
    render->SetVariableKind(VariableScalar);
    OperatorOptionWords words{};
    const float iso = 6.25f;
    std::memcpy(&words[4], &iso, 4);
    words[5] = 1;
    render->SetOptions(words);
    // A new render operator starts disabled, so finding the copy enabled later proves that the
    // flag came from the file.
    render->Enable();
    const std::string path = scratch_.file("scene.cfg");
    {
        model_test::SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        object->SaveConfig(file, kSaveConfiguration);
        ASSERT_EQ(file.Close(), 1);
    }
    // The render operator's block ends as {12, 12, n}.
    {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // The string is built from a list of characters because it contains zero bytes, at which a
        // plain C string would end.
        EXPECT_NE(bytes.find(std::string({'\x7e', '\xd4', 0, 1, 0, 6, 0, 12, 0, 12})),
                  std::string::npos);
    }
    // The name is taken: the copy is named "Plume1". (Other objects, such as
    // the data set's automatic slices, may exist beside it.)
    const int before = ObjectCount();
    {
        model_test::SceneFile file;
        ASSERT_EQ(file.OpenRead(path.c_str()), 1);
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        ASSERT_EQ(tag, RecordBlockStart);
        int16_t start[3];
        ASSERT_TRUE(RecordTake(type, length, data, RecordInt16, start, 3));
        EXPECT_EQ(start[0], kDataObjectBlock);
        EXPECT_EQ(start[1], ObjectIsosurface);
        // The caller reads the block's start record first, since its type decides what to create.
        // LoadObjectConfig() then continues with the records after it.
        LoadObjectConfig(file, start[1], start[2], nullptr);
        EXPECT_FALSE(file.ErrorFlag());
    }
    ASSERT_EQ(ObjectCount(), before + 1);
    // Relies on new objects being appended, so the loaded one is the last in the list.
    auto* copy = dynamic_cast<GridIsosurface*>(ObjectAt(ObjectCount() - 1));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetNameText(), "Plume1");
    IsoRender_c* loaded = RenderOf(copy);
    const char* shown = loaded->GetVariableName();
    EXPECT_STREQ(shown, "T");
    EXPECT_EQ(loaded->IsEnabled(), 1);
    EXPECT_EQ(loaded->SettingsOf("T").isoValue, 6.25f);
    EXPECT_EQ(loaded->SettingsOf("T").transparency, 1);
    // Creating an isosurface already brings a render operator along. One operator in total means
    // the saved block did not add a second beside it.
    EXPECT_EQ(copy->Operators().Count(), 1);
}

TEST_F(IsosurfaceObjects, AShortIsoValueRecordLeavesTheSettingsUnset) {
    model_test::TestGrid* grid = LoadGrid();
    GridIsosurface* object = Create(grid);
    IsoRender_c* render = RenderOf(object);
    const std::string path = scratch_.file("op.cfg");
    {
        model_test::SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(kOperatorBlock, OperatorIsoRender);
        file.WriteRecord(iso_render::Variable, RecordBytes, 2, "T");
        const int32_t on = 1;
        file.WriteRecord(iso_render::On, RecordInt32, 4, &on);
        // Two bytes of int16 stand where the iso value's float is expected. The variable and the
        // on flag are written before this record, so both are already taken over when the error is
        // met.
        const int16_t half = 3;
        file.WriteRecord(iso_render::IsoValue, RecordInt16, 2, &half);
        file.WriteBlockEnd(kOperatorBlock, OperatorIsoRender, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    model_test::SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    file.ReadRecord(&tag, &type, &length, &data);
    render->LoadConfig(file, OperatorIsoRender, 1);
    EXPECT_TRUE(file.ErrorFlag());
    EXPECT_EQ(render->IsEnabled(), 1);
    // Unset settings: the next drawing picks the default iso value.
    EXPECT_EQ(render->SettingsOf("T").isoValue, kUnsetFloat);
    PassRecord pass;
    // The preparing call is enough to settle the default, again (1 + 48) / 2; no drawing pass is
    // needed.
    render->Plot(grid, "T", pass, OperatorPreparing);
    EXPECT_FLOAT_EQ(render->SettingsOf("T").isoValue, 24.5f);
    render->Disable();
}

} // namespace

namespace {

class InterruptedExtraction : public IsosurfaceObjects, public testing::WithParamInterface<int> {};

// On the main thread alone, and with helper threads walking slabs beside it,
// which stop and are waited for before the extraction's storage goes.
TEST_P(InterruptedExtraction, StoresNothing) {
    // Remembers the thread count before changing it and restores it when the scope ends, even by
    // an exception, so the setting does not leak into other tests.
    struct Threads {
        explicit Threads(int count) : saved(ISOThreads()) { ISOSetThreads(count); }
        ~Threads() { ISOSetThreads(saved); }
        int saved;
    } threads(GetParam());
    // The run with helpers gets a 40^3 grid so there are slabs to share out. Its centre lies at
    // 19.5, and the sphere of radius 3 is still well inside.
    model_test::TestGrid* grid = LoadGrid(GetParam() > 1 ? 40 : 9);
    GridIsosurface* object = Create(grid);
    object->variable = 0;
    object->isoValue = 9.0f;
    int vertices = 0, triangles = 0;
    EnableHolds(1);
    // A command waits: the first release of the walk's hold cuts it short.
    SendCommand(58);
    EXPECT_THROW(object->GetIsoData(&vertices, &triangles), Interupt_c);
    // The interrupt leaves its command waiting, which the successful ReceiveMsg() confirms.
    // Clearing the flag, taking the command and turning the holds off together let the second
    // extraction run to its end.
    SetInterruptInProgress(0);
    MsgFrame_c command;
    EXPECT_EQ(ReceiveMsg(command), 1);
    EnableHolds(0);
    // The values and the grid went back, and nothing half made is found.
    EXPECT_EQ(grid->valueCalls, (std::vector<std::string>{"get 0 -1", "release 0 -1"}));
    EXPECT_EQ(object->Extractions(), 0);
    // Variable and iso value are the same as in the interrupted call. Had that call left a partial
    // entry in the cache, it would match here and be returned without a new extraction.
    IsoData_c* made = object->GetIsoData(&vertices, &triangles);
    EXPECT_EQ(object->Extractions(), 1);
    EXPECT_GT(triangles, 50);
    EXPECT_EQ(made->isoValue, 9.0f);
    EXPECT_EQ(object->GetIsoData(&vertices, &triangles), made);
    EXPECT_EQ(object->Extractions(), 1);
    object->ReleaseIsoData();
}

INSTANTIATE_TEST_SUITE_P(IsosurfaceObjects, InterruptedExtraction, testing::Values(1, 4));

} // namespace
