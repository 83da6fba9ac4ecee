// The tools' answers from loaded data: a Tolix grid loaded through the load
// request, its data set, variables, frames and coordinate system as the
// tools see them, and the tools that read them (inspection, sounding,
// location) driven through the dispatcher and the window events.

#include "tolix_fixture.h"

#include "object_test_kinds.h"
#include "scene_fixture.h"
#include "slice_fixture.h"

#include "server/annotations.h"
#include "server/command_dispatch.h"
#include "server/data_objects.h"
#include "server/main_loop.h"
#include "server/picking.h"
#include "server/slice.h"
#include "server/slicer.h"
#include "server/time_line.h"
#include "server/tool_services.h"
#include "server/tools.h"

#include "link/command_messages.h"
#include "sgl/stroke_text.h"
#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace adapter_test;

// Picking answers with one element of the first data object under every
// pointer position: a two-name hit record as OpenGL's selection mode writes it.
struct OneHit {
    static inline unsigned* buffer = nullptr;
    static inline int32_t element = 0;
    static void Install() {
        SGLTable.BeginPick = [](int, int, int, int, int, unsigned* into) { buffer = into; };
        SGLTable.EndPick = [] {
            const unsigned record[5] = {2, 0, 0, static_cast<unsigned>(element >> 16 & 0xFF),
                                        static_cast<unsigned>(element & 0xFFFF)};
            std::copy(record, record + 5, buffer);
            return 1;
        };
        SGLTable.LoadName = [](int) {};
        SGLTable.PushName = [](int) {};
        SGLTable.PopName = [] {};
        SGLTable.ActivateCursor = [] {};
        SGLTable.RestoreCursor = [] {};
        SGLTable.LoadCursor = [](const char*) -> SGLCursor { return nullptr; };
        SGLTable.SetCursor = [](SGLCursor) {};
    }
};

// A stand-in for a volume slice through a grid: element e is the vertical
// grid line at i = e mod nx, j = e div nx; its points sit on the lowest level.
// Values and columns are read through the data model at the time line's
// current frame.
class GridColumnSlice : public DataObject_c {
public:
    GridColumnSlice(const char* name, DataGrid* grid)
        : DataObject_c(name, grid->GetDataClass()->GetId(), ObjectSlice, grid->GetId()),
          grid_(grid) {}

    void SaveConfig(RecordFile_c&, int) override {}
    float* AcquireXYZ(int, int) override { return nullptr; }
    float* AcquireValues(int, int) override { return nullptr; }
    void ReleaseEdges(int) override {}
    DataEdges_t* AcquireEdges(int) override { return nullptr; }
    int32_t PointCount(int32_t, int) override { return grid_->GetNX(0) * grid_->GetNY(0); }
    void GetDataXYZ(int32_t, float xyz[3]) override { xyz[0] = xyz[1] = xyz[2] = 0.0f; }

    float GetValueAt(int, int variable, int32_t element) override {
        std::vector<float> column = Column(variable, element);
        return column.empty() ? NANQ_c::Nan() : column.front();
    }

    // The scalar at that list position along the element's grid line.
    std::vector<float> Column(int scalar, int32_t element) {
        const int frame = grid_->GetFrameList()->GetCurrentIndex();
        const int nx = grid_->GetNX(frame), ny = grid_->GetNY(frame), nz = grid_->GetNZ(frame);
        if (element < 0 || element >= nx * ny || scalar < 0)
            return {};
        DataContainXD_c* values = grid_->GetScalarData(scalar, frame);
        std::vector<float> column;
        for (int k = 0; values != nullptr && k < nz; ++k)
            column.push_back(
                values->Values()[grid_->GetPointIndex(frame, element % nx, element / nx, k)]);
        grid_->ReleaseScalarData(scalar, frame);
        return column;
    }
    int ColumnOf(int32_t scalarId, int32_t element, float* out, int* count, int max) {
        ssInfArray<DataScalar*>& scalars = grid_->Scalars();
        for (int s = 0; s < scalars.Count(); ++s) {
            if (scalars[s]->GetId() != scalarId)
                continue;
            const std::vector<float> column = Column(s, element);
            if (column.empty())
                return 0;
            *count = std::min(static_cast<int>(column.size()), max);
            std::copy(column.begin(), column.begin() + *count, out);
            return 1;
        }
        return 0;
    }

private:
    DataGrid* grid_;
};

class ToolServicesOnData : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        ResetToolServices();
        // The slices answer for their own kind and columns; the tests make
        // their own slices, none automatically.
        InstallSlices();
        AdapterServices().makeAutomaticSlices = nullptr;
        OneHit::Install();
    }
    void TearDown() override {
        ResetToolServices();
        AdapterTest::TearDown();
    }

    // The fixture's grid "Field" in metres (1) or degrees (2), loaded.
    TolixGrid* LoadField(int coordSystem) {
        writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
        TXGrid* grid = writer_->Grid("Field", "Atmosphere", coordSystem, 5.0f, 1.0f);
        base_ = grid ? writer_->BaseFile(grid) : "";
        writer_->Close();
        if (!LoadTolix(writer_->Header()))
            return nullptr;
        return FindSet<TolixGrid>("Field");
    }

    std::vector<MsgFrame_c> Drain() {
        std::vector<MsgFrame_c> all;
        for (;;) {
            const std::vector<MsgFrame_c> frames = BackMessages();
            all.insert(all.end(), frames.begin(), frames.end());
            if (BackMsgQueueCount() == 0)
                break;
            FlushBackMsgs();
        }
        return all;
    }
    int32_t MakeTool(int32_t kind) {
        CreateToolCmd create;
        create.name = "tool";
        create.kind = kind;
        create.cursorName = "arrow";
        SendCommand(create.ToFrame(), CreateToolCmd::kPayloadSize);
        DispatchCommands(*scene_);
        const std::vector<ToolCreatedMsg> made = Of<ToolCreatedMsg>(Drain());
        if (made.empty())
            return -1;
        SelectToolCmd select;
        select.toolId = made.back().toolId;
        SendCommand(select.ToFrame(), SelectToolCmd::kPayloadSize);
        DispatchCommands(*scene_);
        return made.back().toolId;
    }
    std::vector<MsgFrame_c> Press(int x, int y) {
        Drain();
        drawing_.events.push_back({SGLLeftPress, x, y, 0});
        MainLoopTurn(*scene_, loop_);
        return Drain();
    }
    static void ShowFrame(int f) {
        const double t = FrameTime(f);
        TimeLineSetTime(&t);
    }

    std::unique_ptr<TolixWriter> writer_;
    std::string base_;
};

TEST_F(ToolServicesOnData, DataSetAnswersComeFromTheLoadedDataSet) {
    TolixGrid* field = LoadField(1);
    ASSERT_NE(field, nullptr);
    const ToolServices& tools = Tools();
    const int32_t id = field->GetId();
    EXPECT_EQ(tools.dataSetName(id), "Field");
    EXPECT_EQ(tools.dataFileName(id), field->GetDataFile()->GetNameText());
    ASSERT_EQ(tools.scalarCount(id), field->Scalars().Count());
    std::vector<std::string> names;
    for (int i = 0; i < tools.scalarCount(id); ++i) {
        std::string name, units, description;
        tools.scalarInfo(id, i, name, units, description);
        names.push_back(name);
        EXPECT_EQ(units, static_cast<const char*>(field->Scalars()[i]->units)) << name;
        EXPECT_EQ(description, static_cast<const char*>(field->Scalars()[i]->comment)) << name;
        EXPECT_EQ(tools.findScalarIndex(id, name.c_str()), i);
        EXPECT_EQ(tools.scalarId(id, name.c_str()), field->Scalars()[i]->GetId());
    }
    EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 4)),
              (std::vector<std::string>{"Temp", "Depth", "U", "V"}));
    EXPECT_EQ(tools.variableUnits(id, "Temp", 0), "K");
    EXPECT_EQ(tools.variableUnits(id, "U", 0), "m/s");
    EXPECT_EQ(tools.scalarId(id, "Nothing"), -1);
    const int32_t wind = field->GetVectorId("Wind");
    ASSERT_GE(wind, 0);
    EXPECT_EQ(tools.vectorName(id, wind), "Wind");
    EXPECT_EQ(tools.vectorName(id, 999999), "");
    std::string x, y, z;
    tools.vectorComponents(id, "Wind", x, y, z);
    EXPECT_EQ(x, "U");
    EXPECT_EQ(y, "V");
    // Unknown names and data sets raise the data model's errors.
    EXPECT_THROW(tools.variableUnits(id, "Nothing", 0), ErrData_NoScalar);
    EXPECT_THROW(tools.variableUnits(id, "Nothing", 1), ErrData_NoVector);
    EXPECT_THROW(tools.vectorComponents(id, "Nothing", x, y, z), ErrData_NoVector);
    EXPECT_THROW(tools.findScalarIndex(id, "Nothing"), ErrData_NoScalar);
    EXPECT_THROW(tools.dataSetName(id + 100000), ErrData_NoScheme);
    EXPECT_THROW(tools.scalarCount(-1), ErrData_NoScheme);

    // Frames follow the time line.
    for (int f = 0; f < kFrames; ++f) {
        ShowFrame(f);
        EXPECT_EQ(tools.currentFrameIndex(id), f);
        EXPECT_EQ(tools.timeLineTime(), FrameTime(f));
    }
}

TEST_F(ToolServicesOnData, CoordinateAnswersComeFromTheCurrentSystem) {
    EXPECT_EQ(Tools().haveCoordinates(), 0) << "nothing loaded";
    TolixGrid* field = LoadField(2);
    ASSERT_NE(field, nullptr);
    const ToolServices& tools = Tools();
    ASSERT_EQ(tools.haveCoordinates(), 1);
    const Coord_c* coord = Coord_c::GetCurrent();
    EXPECT_EQ(tools.coordinateKind(), kCoordGeographic);
    EXPECT_EQ(tools.unitsName(0), "Degrees Longitude");
    EXPECT_EQ(tools.unitsName(1), "Degrees Latitude");
    double range[6];
    tools.coordinateRange(range);
    double xmax, xmin, ymax, ymin, zmax, zmin;
    coord->GetRange(xmax, xmin, ymax, ymin, zmax, zmin);
    EXPECT_EQ((std::vector<double>(range, range + 6)),
              (std::vector<double>{xmin, xmax, ymin, ymax, zmin, zmax}));
    // Longitude 6.5, latitude 41 degrees (in radians), 10 m: to the cube and
    // back.
    const double degree = M_PI / 180.0;
    double cube[3], back[3];
    tools.toCube(6.5 * degree, 41.0 * degree, 10.0, cube);
    double cx, cy, cz;
    coord->DataToCube(6.5 * degree, 41.0 * degree, 10.0, cx, cy, cz);
    EXPECT_EQ((std::vector<double>(cube, cube + 3)), (std::vector<double>{cx, cy, cz}));
    tools.fromCube(cube[0], cube[1], cube[2], back);
    EXPECT_NEAR(back[0], 6.5 * degree, 1e-9);
    EXPECT_NEAR(back[1], 41.0 * degree, 1e-9);
    EXPECT_NEAR(back[2], 10.0, 1e-6);
}

TEST_F(ToolServicesOnData, TheInspectionToolListsTheLoadedScalarsAtThePickedElement) {
    TolixGrid* field = LoadField(1);
    ASSERT_NE(field, nullptr);
    auto* slice = new (ML_HERE) GridColumnSlice("volume", field);
    ShowFrame(2);
    MakeTool(ToolInspect);
    OneHit::element = 5; // i = 1, j = 1
    const std::vector<InspectionMsg> rows = Of<InspectionMsg>(Press(10, 10));
    ASSERT_EQ(rows.size(), static_cast<size_t>(field->Scalars().Count() + 2));
    EXPECT_EQ(rows.front().subKind, kInspectionClear);
    EXPECT_EQ(rows.back().subKind, kInspectionShow);
    for (int s = 0; s < field->Scalars().Count(); ++s) {
        const InspectionMsg& row = rows[s + 1];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.subKind, kInspectionAddRow);
        EXPECT_EQ(row.name, field->Scalars()[s]->GetNameText());
        EXPECT_EQ(row.units, static_cast<const char*>(field->Scalars()[s]->units));
        const std::vector<float> column = slice->Column(s, 5);
        ASSERT_FALSE(column.empty());
        EXPECT_NEAR(std::stod(row.value), column[0], 1e-3 * std::fabs(column[0]) + 1e-3);
    }
    // Temp at point 5 of frame 2, as written.
    EXPECT_EQ(rows[1].name, "Temp");
    EXPECT_NEAR(std::stod(rows[1].value), Temperature(2, 5), 0.06) << "four digits";
    EXPECT_EQ(rows[1].description, "Near ground");
}

TEST_F(ToolServicesOnData, ASoundingOnAVolumeSliceEqualsTheColumnsNetCDFReads) {
    TolixGrid* field = LoadField(1);
    ASSERT_NE(field, nullptr);
    // The grid's lowest level as an index slice: its element e stands on
    // the vertical grid line at i = e mod 4, j = e div 4.
    SliceRequest_t request0 = slice_test::Request("Floor", field->GetId(), SliceKindIndex, 2, 0);
    request0.dataClassId = field->GetDataClass()->GetId();
    Slice_c* slice = CreateSliceFromRequest(request0, request0.dataClassId, nullptr);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(Tools().sliceKind(slice), SliceKindIndex);
    ShowFrame(1);

    // The tool reports the slice, its element and the frame.
    const int32_t tool = MakeTool(ToolSkew);
    OneHit::element = 7;
    const std::vector<ToolExecutedMsg> results = Of<ToolExecutedMsg>(Press(20, 20));
    ASSERT_EQ(results.size(), 1u);
    const ToolSoundingResult where = ToolSoundingResult::Read(results[0]);
    EXPECT_EQ(results[0].toolId, tool);
    EXPECT_EQ(where.dataSetId, field->GetId());
    EXPECT_EQ(where.objectId, slice->GetId());
    EXPECT_EQ(where.element, 7);
    EXPECT_EQ(where.frameIndex, 1);
    EXPECT_EQ(where.time, FrameTime(1));

    // Pressure, temperature, moisture and height are four of the grid's
    // scalars; the wind is its vector.
    SoundingRequestCmd request;
    request.objectId = where.objectId;
    request.element = where.element;
    request.pressureId = field->GetScalarId("Temp");
    request.temperatureId = field->GetScalarId("Depth");
    request.moistureId = field->GetScalarId("U");
    request.heightId = field->GetScalarId("V");
    request.windId = field->GetVectorId("Wind");
    SendCommand(request.ToFrame(), SoundingRequestCmd::kPayloadSize);
    DispatchCommands(*scene_);
    const std::vector<SoundingColumnMsg> blocks = Of<SoundingColumnMsg>(Drain());
    ASSERT_EQ(blocks.size(), 7u);
    std::ostringstream ours;
    for (const SoundingColumnMsg& block : blocks) {
        ours << block.phase << " " << block.quantity << ":";
        for (int k = 0; k < block.count; ++k)
            ours << " " << block.values[k];
        ours << "\n";
    }

    // The columns as netCDF reads them from the data files: the grid line at
    // i = 3, j = 1 of frame 1 (static variables have no frame dimension).
    const std::string output = RunPython(R"(
import glob, netCDF4
base = ')" + base_ + R"('
names = sorted(glob.glob(base[:-1] + '*'), key=lambda n: int(n.rsplit('.', 1)[1]) if n.rsplit('.', 1)[1].isdigit() else -1)
frames, fixed = {}, {}
for name in names:
    try:
        nc = netCDF4.Dataset(name)
    except OSError:
        continue
    for v in ('Temp', 'Depth', 'U', 'V'):
        if v not in nc.variables:
            continue
        data = nc[v][:]
        if 'FrameNumber' in nc[v].dimensions:
            frames.setdefault(v, []).extend(list(data))
        else:
            fixed[v] = data
def column(v):
    field = (frames[v][1] if v in frames else fixed[v]).flatten()
    return [field[3 + 4 * (1 + 3 * k)] for k in range(2)]
order = [(0, 1, 'Temp'), (1, 2, 'Depth'), (1, 3, 'U'), (1, 4, 'V'), (1, 5, 'U'), (1, 6, 'V'), (2, 0, 'V')]
for phase, quantity, v in order:
    print('%d %d:' % (phase, quantity) + ''.join(' %g' % x for x in column(v)))
)");
    EXPECT_EQ(ours.str(), output);
    EXPECT_EQ(blocks[0].count, GZ);
}

TEST_F(ToolServicesOnData, TheLocationAndAnnotationToolsUseTheServersOwnState) {
    TolixGrid* field = LoadField(2);
    ASSERT_NE(field, nullptr);
    // The ground pick answers with the cube point of longitude 6.5, latitude
    // 41 under every pixel.
    static double ground[3];
    const double degree = M_PI / 180.0;
    Coord_c::GetCurrent()->DataToCube(6.5 * degree, 41.0 * degree, 0.0, ground[0], ground[1],
                                      ground[2]);
    SGLTable.PickPolygons = [](int, int, int, int, int, unsigned*, int count, SGLPickSet* sets,
                               int* hits) {
        *hits = 0;
        for (int s = 0; s < count; ++s) {
            for (int p = 0; p < sets[s].count; ++p) {
                const SGLPickPolygon& cell = sets[s].polygons[p];
                double low[2] = {1e30, 1e30}, high[2] = {-1e30, -1e30};
                for (int v = 0; v < cell.count; ++v) {
                    const float xy[2] = {cell.vertices[v].x, cell.vertices[v].y};
                    for (int c = 0; c < 2; ++c) {
                        low[c] = std::min(low[c], static_cast<double>(xy[c]));
                        high[c] = std::max(high[c], static_cast<double>(xy[c]));
                    }
                }
                if (ground[0] >= low[0] && ground[0] <= high[0] && ground[1] >= low[1] &&
                    ground[1] <= high[1]) {
                    ++sets[s].polygons[p].hits;
                    ++sets[s].hits;
                    ++*hits;
                }
            }
        }
        return *hits;
    };
    MakeTool(ToolLocation);
    const std::vector<ToolExecutedMsg> results = Of<ToolExecutedMsg>(Press(50, 50));
    ASSERT_EQ(results.size(), 1u);
    const ToolLocationResult location = ToolLocationResult::Read(results[0]);
    EXPECT_NEAR(location.x, 6.5, 1e-3);
    EXPECT_NEAR(location.y, 41.0, 1e-3);
    EXPECT_EQ(location.xUnits, "Degrees Longitude");
    EXPECT_EQ(location.yUnits, "Degrees Latitude");

    // The annotation tool finds an item of the server's annotation list and
    // reports its handle, place, size and text. Items are measured and drawn
    // with the stroke font of a scene test in a window of 800 x 600.
    server_test::WriteEvenFont(DataPath("even.fnt"));
    ASSERT_EQ(STFontLoad(DataPath("even.fnt").c_str(), 1), 1);
    SGLTable.GetWindowSize = [](int* width, int* height) {
        *width = 800;
        *height = 600;
    };
    SGLTable.GetLineWidth = [] { return 1; };
    SGLTable.SetLineWidth = [](int) {};
    SGLTable.Overlay = [](int) {};
    SGLTable.Polyline = [](const SGLPoint3*, int, const SGLPoint3*) {};
    SGLTable.SetColor = [](int) {};
    AnnoItem_c* item = AnnoList_c::AddItemAt(100, 200, 12, "Harbour");
    ASSERT_NE(item, nullptr);
    MakeTool(ToolAnnotate);
    SGLTable.DragRectangle = [](int, int, int, int*, int*, int, int) {};
    const std::vector<AnnotationItemMsg> items =
        Of<AnnotationItemMsg>(Press(item->X() + 2, item->Y() + 1));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subKind, kAnnotationReported);
    EXPECT_EQ(items[0].id, item->Handle());
    EXPECT_EQ(items[0].x, item->X());
    EXPECT_EQ(items[0].y, item->Y());
    EXPECT_EQ(items[0].size, 12);
    EXPECT_EQ(items[0].text, "Harbour");
    // A drag by (10, -4) moves the item itself.
    SGLTable.DragRectangle = [](int, int, int, int* x0, int* y0, int, int) {
        *x0 += 10;
        *y0 -= 4;
    };
    const int x0 = item->X(), y0 = item->Y();
    const std::vector<AnnotationItemMsg> moved = Of<AnnotationItemMsg>(Press(x0 + 2, y0 + 1));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].subKind, kAnnotationMoved);
    // The place is kept relative to the window and recomputed from it, to
    // the pixel.
    EXPECT_NEAR(item->X(), x0 + 10, 1);
    EXPECT_NEAR(item->Y(), y0 - 4, 1);
    EXPECT_EQ(moved[0].x, item->X());
    EXPECT_EQ(moved[0].y, item->Y());
}

// The pick layout's names are 256-byte fields: a longer name is cut to 255
// characters and its terminator kept.
TEST(ToolResults, PickNamesLongerThanTheirFieldsAreCutWithATerminator) {
    ToolExecutedMsg message;
    message.body.fill(0xEE);
    ToolPickResult pick{std::string(300, 'f'), std::string(256, 'd'), 12, 2};
    pick.Write(message);
    EXPECT_EQ(message.body[255], 0) << "file name terminator";
    EXPECT_EQ(message.body[256 + 255], 0) << "data set name terminator";
    const ToolPickResult read = ToolPickResult::Read(message);
    EXPECT_EQ(read.fileName, std::string(255, 'f'));
    EXPECT_EQ(read.dataSetName, std::string(255, 'd'));
    EXPECT_EQ(read.element, 12);
    EXPECT_EQ(read.frameIndex, 2);
}

} // namespace
