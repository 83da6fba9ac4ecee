// The option dialogs and the colour-map editor against the real graphics server and the sample
// scene, on an X display (run under xvfb-run): an option changed in a dialog changes the server's
// picture, a scene saved afterwards loads again with the changed option, and the colour-map
// editor's Apply recolours a coloured slice. The pictures are the server's GIF snapshots, read by
// Pillow; they are kept in the test's folder for review.
#include "sample_scene_fixture.h"

#include "core/front_end_start.h"
#include "core/program_globals.h"
#include "gui/application.h"
#include "objects/arrows_option_dialog.h"
#include "objects/contour_option_dialog.h"
#include "objects/isosurface_option_dialog.h"
#include "objects/stream_option_dialog.h"

#include <QCoreApplication>

#include <filesystem>

namespace {

class SceneTest : public front_end_test::SampleSceneTest {
protected:
    // Loads a configuration and waits until its contour operator is announced and shown.
    void Load(const std::string& path, int32_t fileId) {
        SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = path, .fileId = fileId});
        ASSERT_TRUE(Pump(
            [this] {
                return Operator(OperatorContours) && Operator(OperatorContours)->SetFlag() == 1;
            },
            120))
            << "the scene's contours did not come";
        ASSERT_TRUE(Settled()) << "the server did not answer after the load";
    }

    // The operator of a kind that the scene shows (the wind's arrows are on the wind grid's
    // slice), else the first of that kind: on the slice of the sample's first data set.
    OperatorEntry_c* Operator(int32_t kind) const {
        OperatorEntry_c* first = nullptr;
        for (ObjectEntry_c* object : ObjectEntry_c::All())
            if (object->GetClass() == ObjectSlice || kind == OperatorIsoRender)
                for (const auto& op : object->Operators())
                    if (op->Kind() == kind &&
                        (kind != OperatorIsoRender || object->GetClass() == ObjectIsosurface)) {
                        if (op->SetFlag() == 1)
                            return op.get();
                        if (!first)
                            first = op.get();
                    }
        return first;
    }

    // Raises the operator's dialog and waits for the server's options.
    template <class Dialog> Dialog* Opened(int32_t kind) {
        OperatorEntry_c* op = Operator(kind);
        EXPECT_NE(op, nullptr) << kind;
        if (!op)
            return nullptr;
        op->ShowOptions();
        auto* dialog = dynamic_cast<Dialog*>(op->OptionDialog());
        EXPECT_NE(dialog, nullptr) << kind;
        const int32_t request = PendingRequests_c::Instance().LastRequestNumber();
        EXPECT_TRUE(
            Pump([request] { return !PendingRequests_c::Instance().IsPending(request); }, 30))
            << "no options for kind " << kind;
        return dialog;
    }

    // The server's picture of the scene now, as a GIF in the test's folder.
    std::string Snapshot(const std::string& name) { return ServerPicture(name, "frontend_scene"); }

    // Runs Pillow over two pictures: "changed <pixels> <count of indices in a> <count in b>".
    std::string Compare(const std::string& before, const std::string& after,
                        const std::string& indices) {
        const std::string script = scratch.file("compare.py");
        std::ofstream(script) << R"(import sys
from PIL import Image
a = Image.open(sys.argv[1]); b = Image.open(sys.argv[2])
wanted = set(int(i) for i in sys.argv[3].split(',') if i)
pa = list(a.getdata()); pb = list(b.getdata())
changed = sum(1 for x, y in zip(pa, pb) if x != y)
print('changed', changed, sum(1 for x in pa if x in wanted), sum(1 for y in pb if y in wanted))
)";
        const quor_test::CommandResult result = quor_test::runCommand(
            quor_test::python() + " " + script + " " + before + " " + after + " '" + indices + "'");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    struct Counts {
        long changed = 0, before = 0, after = 0;
    };
    Counts CompareCounts(const std::string& before, const std::string& after,
                         const std::string& indices) {
        Counts counts;
        std::istringstream(Compare(before, after, indices).substr(8)) >> counts.changed >>
            counts.before >> counts.after;
        return counts;
    }
};

TEST_F(SceneTest, OptionsChangedInTheDialogsChangeThePictureAndSurviveASavedScene) {
    Load(scratch.file("scene.cfg"), 1);
    const std::string start = Snapshot("scene_start");

    // Contours every 0.5 K in place of the sample's 4 K: more contour lines.
    auto* contours = Opened<ContourOptionDialog>(OperatorContours);
    ASSERT_NE(contours, nullptr);
    EXPECT_EQ(contours->Stored().interval, 4.0f);
    gui::SetText(contours->Find<gui::EditLine>("IntervalEditLine"), "0.5");
    contours->Find<gui::PushButton>("ApplyButton")->click();
    const std::string denser = Snapshot("contours_every_half_kelvin");
    const Counts lines = CompareCounts(start, denser, "23,24,25,26");
    EXPECT_GT(lines.after, lines.before * 2) << lines.before << " " << lines.after;

    // Arrows three times as long as the sample's 1.5.
    auto* arrows = Opened<ArrowsOptionDialog>(OperatorArrows);
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(ReadNumber(gui::TextOf(arrows->Find<gui::EditLine>("LengthEditLine"))), 1.5f);
    gui::SetText(arrows->Find<gui::EditLine>("LengthEditLine"), "4.5");
    arrows->Find<gui::PushButton>("OkButton")->click();
    const std::string longer = Snapshot("arrows_three_times_as_long");
    const Counts arrowPixels = CompareCounts(denser, longer, "22");
    EXPECT_GT(arrowPixels.after, arrowPixels.before + arrowPixels.before / 2)
        << arrowPixels.before << " " << arrowPixels.after;

    // The plume's isosurface at a lower tracer value: a larger surface.
    auto* iso = Opened<IsoOptionDialog>(OperatorIsoRender);
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->Kept().settings.isoValue, 30.0f);
    gui::SetText(iso->Find<gui::EditLine>("ValueEditLine"), "10");
    iso->Find<gui::PushButton>("ApplyButton")->click();
    const std::string wider = Snapshot("isosurface_at_ten");
    EXPECT_GT(CompareCounts(longer, wider, "").changed, 2000);

    // Streamlines of the wind on the slice, then denser.
    OperatorEntry_c* streams = Operator(OperatorStreamLines);
    ASSERT_NE(streams, nullptr);
    // As a click on the wind in the data tree: the server learns the data set and the vector
    // chosen, which a vector operator set now shows.
    for (ObjectEntry_c* object : ObjectEntry_c::All())
        if (object->GetClass() == ObjectSlice)
            SndMsg(SelectDataSetCmd{object->DataSetId()});
    SndMsg(SelectVectorCmd{"Wind"});
    streams->Set();
    const std::string streaming = Snapshot("streamlines_on");
    auto* streamDialog = Opened<StreamOptionDialog>(OperatorStreamLines);
    ASSERT_NE(streamDialog, nullptr);
    streamDialog->Find<gui::ScrollBar>("DensityScrollBar")->setValue(950);
    streamDialog->Find<gui::PushButton>("OkButton")->click();
    const std::string dense = Snapshot("streamlines_denser");
    const Counts streamPixels = CompareCounts(streaming, dense, "27,28");
    EXPECT_GT(streamPixels.changed, 500);
    EXPECT_GT(streamPixels.after, streamPixels.before)
        << streamPixels.before << " " << streamPixels.after;
    EXPECT_TRUE(popups.empty()) << popups.front();

    // The scene saved and loaded again keeps every changed option.
    const std::string saved = scratch.file("changed.cfg");
    SndMsg(SaveFileCmd{.kind = kFileConfiguration, .path = saved, .fileId = 2});
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(saved); }, 30));
    // The file is whole once the server has answered after the save.
    ASSERT_TRUE(Settled());
    // As loading a configuration does: the server starts afresh, the data tree lets its data go
    // and with them the objects.
    SndMsg(ResetSceneCmd{});
    std::vector<int32_t> dataSets;
    for (ObjectEntry_c* object : ObjectEntry_c::All())
        dataSets.push_back(object->DataSetId());
    for (int32_t dataSet : dataSets)
        ObjectWindowRemoveSchemeObjects(dataSet);
    DT_UnloadAll();
    ASSERT_TRUE(ObjectEntry_c::All().empty());
    Load(saved, 3);
    EXPECT_EQ(Opened<ContourOptionDialog>(OperatorContours)->Stored().interval, 0.5f);
    auto* reloadedArrows = Opened<ArrowsOptionDialog>(OperatorArrows);
    EXPECT_EQ(ReadNumber(gui::TextOf(reloadedArrows->Find<gui::EditLine>("LengthEditLine"))), 4.5f);
    EXPECT_EQ(Opened<IsoOptionDialog>(OperatorIsoRender)->Kept().settings.isoValue, 10.0f);
    auto* reloadedStreams = Opened<StreamOptionDialog>(OperatorStreamLines);
    EXPECT_EQ(reloadedStreams->Find<gui::ScrollBar>("DensityScrollBar")->value(), 950);
    const std::string reloaded = Snapshot("scene_reloaded");
    EXPECT_LT(CompareCounts(dense, reloaded, "").changed, 2000);
}

TEST_F(SceneTest, TheColourMapEditorsApplyRecoloursTheColouredSlice) {
    Load(scratch.file("scene.cfg"), 1);
    OperatorEntry_c* fields = Operator(OperatorColorFields);
    ASSERT_NE(fields, nullptr);
    ASSERT_TRUE(Pump(
        [fields] {
            ColorControl_c* control = FindColorControl(fields->ColorBlockId());
            return control && control->HasRange();
        },
        30))
        << "the coloured field's colour block has no range";
    ColorControl_c* control = FindColorControl(fields->ColorBlockId());
    const std::string before = Snapshot("colours_before");

    // Every colour of the block becomes a shade of green the sample's palette does not hold.
    ColorEditor()->Show(control);
    for (int i = 0; i < control->Count(); ++i) {
        ColorEntry& entry = control->Entries()[static_cast<size_t>(i)];
        entry.red = 3;
        entry.green = 40 + (200 * i) / std::max(control->Count() - 1, 1);
        entry.blue = 7;
    }
    control->SetEdited(1);
    commands.clear();
    ColorEditor()->Find<gui::PushButton>("ApplyButton")->click();
    ASSERT_EQ(Sent<ColorTableCmd>().size(), 1u);
    const std::string after = Snapshot("colours_after");

    // The pixels of the block's indices now carry the new colours, at the same places.
    const std::string script = scratch.file("colours.py");
    std::ofstream(script) << R"(import sys
from PIL import Image
first, last = int(sys.argv[3]), int(sys.argv[4])
a = Image.open(sys.argv[1]); b = Image.open(sys.argv[2])
pa, pb = list(a.getdata()), list(b.getdata())
palette = b.getpalette()
field = [i for i, x in enumerate(pb) if first <= x <= last]
same = sum(1 for i in field if pa[i] == pb[i])
green = sum(1 for i in field if palette[3 * pb[i]] == 3 and palette[3 * pb[i] + 2] == 7)
print(len(field), same, green)
)";
    const quor_test::CommandResult result = quor_test::runCommand(
        quor_test::python() + " " + script + " " + before + " " + after + " " +
        std::to_string(control->First()) + " " + std::to_string(control->Last()));
    ASSERT_EQ(result.status, 0) << result.output;
    long field = 0, same = 0, green = 0;
    std::istringstream(result.output) >> field >> same >> green;
    EXPECT_GT(field, 3000) << result.output;
    EXPECT_EQ(green, field) << result.output;
    EXPECT_GT(same, field * 9 / 10) << result.output;
}

} // namespace
