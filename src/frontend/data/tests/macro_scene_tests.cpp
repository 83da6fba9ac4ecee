// Macros against the real graphics server and the sample scene, on an X display of its own: a
// macro defined in the dialogs from the objects of the scene is written by the server, joins the
// list file, and, checked in the list after the objects were removed, brings back the same data
// objects with the same operators; unchecked, it takes them out again. Checked over its own scene,
// every colour block the server names is one the front end knows. Pictures of both dialogs and of
// the scene are kept beside the build for review.
#include "sample_scene_fixture.h"

#include "data/macro_define_dialog.h"
#include "data/macro_list_dialog.h"
#include "objects/operator_panel.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// A data object as the front end lists it: class, name and the kinds of its operators.
struct ListedObject {
    int32_t objectClass = 0;
    std::string name;
    std::vector<int32_t> operatorKinds;
    bool operator==(const ListedObject&) const = default;
    bool operator<(const ListedObject& other) const {
        return std::tie(objectClass, name, operatorKinds) <
               std::tie(other.objectClass, other.name, other.operatorKinds);
    }
};

std::vector<ListedObject> ListedObjects() {
    std::vector<ListedObject> objects;
    for (ObjectEntry_c* object : ObjectEntry_c::All()) {
        ListedObject listed{object->GetClass(), object->Name(), {}};
        for (const auto& op : object->Operators())
            listed.operatorKinds.push_back(op->Kind());
        std::sort(listed.operatorKinds.begin(), listed.operatorKinds.end());
        objects.push_back(listed);
    }
    std::sort(objects.begin(), objects.end());
    return objects;
}

std::string Describe(const std::vector<ListedObject>& objects) {
    std::string text;
    for (const ListedObject& object : objects) {
        text += std::to_string(object.objectClass) + " " + object.name + " [";
        for (int32_t kind : object.operatorKinds)
            text += " " + std::to_string(kind);
        text += " ]\n";
    }
    return text;
}

// What one run of defining a macro from the scene and loading it back gave.
struct MacroRoundTrip {
    std::vector<ListedObject> scene;  // the data objects of the loaded scene
    std::vector<ListedObject> loaded; // the data objects after the macro was loaded again
};

class MacroScene : public front_end_test::SampleSceneTest {
protected:
    // Loads the sample scene, defines a macro of every object and operator in the dialogs,
    // removes the scene's data objects as the object window does (the map belongs to its map
    // file and stays), and checks the macro's row in the list: the server loads it again.
    void Run(MacroRoundTrip& trip);

    void TearDown() override {
        delete MacroListWindow();
        delete MacroDefineWindow();
        SampleSceneTest::TearDown();
    }

    // Pumps until the listed objects have not changed for a second.
    std::vector<ListedObject> SettledObjects(double seconds) {
        std::vector<ListedObject> last = ListedObjects();
        auto stableSince = Clock::now();
        Pump(
            [&] {
                std::vector<ListedObject> now = ListedObjects();
                if (now != last) {
                    last = now;
                    stableSince = Clock::now();
                }
                return !last.empty() && Clock::now() - stableSince > std::chrono::seconds(1);
            },
            seconds);
        return last;
    }

    // Keeps pictures for review beside the build.
    static std::filesystem::path PictureFolder() {
        const std::filesystem::path folder =
            std::filesystem::path(QUOR_BINARY_DIR) / "screenshots" / "frontend_macros";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return folder;
    }
    static void Keep(QWidget* window, const std::string& name) {
        window->grab().save(QString::fromStdString((PictureFolder() / (name + ".png")).string()));
    }
    static void KeepScreen(const std::string& name) {
        quor_test::runCommand("import -window root '" +
                              (PictureFolder() / (name + ".png")).string() + "'");
    }
    std::string Snapshot(const std::string& name) { return ServerPicture(name, "frontend_macros"); }
    // A macro of every object and operator of the scene, as the dialogs make it, in a list of
    // the test's own; the list window, its macro's row first, or null when it was not saved.
    MacroListDialog* DefineSceneMacro(const std::string& name, const std::string& macroFile) {
        MacroListRaise();
        MacroListDialog* list = MacroListWindow();
        EXPECT_NE(list, nullptr);
        if (!list)
            return nullptr;
        fileAnswers = {scratch.file("scene.mcl")};
        list->Find<gui::PushButton>("NewListPushButton")->click();
        list->Find<gui::PushButton>("CreatePushButton")->click();
        MacroDefineDialog* define = MacroDefineWindow();
        EXPECT_NE(define, nullptr);
        if (!define)
            return nullptr;
        EXPECT_TRUE(Pump([&] { return define->isVisible(); }, 30)) << "no object lines came";
        gui::SetText(define->Find<gui::EditLine>("NameEditLine"), name);
        gui::SetText(define->Find<gui::EditLine>("FileNameEditLine"), macroFile);
        define->Find<gui::PushButton>("OkButton")->click();
        const bool saved = Pump([&] { return list->Entries().size() == 1; }, 60);
        EXPECT_TRUE(saved) << "the macro was not saved";
        return saved ? list : nullptr;
    }
    // The number of pixels that differ between two pictures (Pillow).
    long DifferingPixels(const std::string& a, const std::string& b) {
        const quor_test::CommandResult result = quor_test::runCommand(
            std::string(QUOR_PYTHON) +
            " -c 'import sys; from PIL import Image; a = Image.open(sys.argv[1]).convert(\"RGB\"); "
            "b = Image.open(sys.argv[2]).convert(\"RGB\"); "
            "print(sum(1 for x, y in zip(a.getdata(), b.getdata()) if x != y) if a.size == b.size "
            "else -1)' '" +
            a + "' '" + b + "'");
        EXPECT_EQ(result.status, 0) << result.output;
        return std::atol(result.output.c_str());
    }
};

TEST_F(MacroScene, MacroDefinedFromTheSceneLoadsBackItsObjects) {
    MacroRoundTrip trip;
    Run(trip);
    if (HasFatalFailure())
        return;
    // What comes back is the scene's, with the same operators: the plume's isosurface. (The
    // sample's slices are flat slices, which a macro does not make again: it gives their
    // operators to the flat slices of the data sets when they are there.) The map, which stayed,
    // shows the macro's map operator beside its own: a macro leaves what an object shows alone.
    for (ListedObject object : trip.loaded) {
        if (object.objectClass == ObjectMap && object.operatorKinds.size() == 2 &&
            object.operatorKinds[0] == object.operatorKinds[1])
            object.operatorKinds.pop_back();
        EXPECT_NE(std::find(trip.scene.begin(), trip.scene.end(), object), trip.scene.end())
            << Describe({object});
    }
    EXPECT_NE(std::find_if(trip.loaded.begin(), trip.loaded.end(),
                           [](const ListedObject& object) {
                               return object.objectClass == ObjectIsosurface;
                           }),
              trip.loaded.end())
        << Describe(trip.loaded);
}

void MacroScene::Run(MacroRoundTrip& trip) {
    SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = scratch.file("scene.cfg"), .fileId = 1});
    trip.scene = SettledObjects(120);
    const std::vector<ListedObject>& scene = trip.scene;
    ASSERT_FALSE(scene.empty()) << "the scene's objects did not come";

    // A list of our own, so that nothing is read from or written into the build's root.
    MacroListRaise();
    MacroListDialog* list = MacroListWindow();
    ASSERT_NE(list, nullptr);
    const std::string listFile = scratch.file("scene.mcl");
    fileAnswers = {listFile};
    list->Find<gui::PushButton>("NewListPushButton")->click();
    ASSERT_EQ(list->ListPath(), listFile);

    // Create: the server names every object and operator of the scene.
    commands.clear();
    list->Find<gui::PushButton>("CreatePushButton")->click();
    MacroDefineDialog* define = MacroDefineWindow();
    ASSERT_NE(define, nullptr);
    ASSERT_TRUE(Pump([&] { return define->isVisible(); }, 30)) << "no object lines came";
    ASSERT_EQ(Sent<MacroCmd>(), std::vector<MacroCmd>{{.subKind = kMacroListItems}});
    std::vector<std::string> lines;
    for (const MacroItem_c& item : define->Working().items)
        lines.push_back(item.text);
    // One line per data object that shows something (the map under its file's name), each
    // followed by its operators. An object whose operators are all off, as the anomaly's own
    // flat slice beside the scene's named slice of it, is not listed.
    std::vector<std::pair<int32_t, std::string>> showing;
    for (ObjectEntry_c* object : ObjectEntry_c::All()) {
        const auto& operators = object->Operators();
        if (std::any_of(operators.begin(), operators.end(),
                        [](const auto& op) { return op->SetFlag() != 0; }))
            showing.emplace_back(object->GetClass(), object->Name());
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("    ", 0) != 0; }),
              static_cast<long>(showing.size()));
    for (const auto& [objectClass, name] : showing)
        if (objectClass != ObjectMap) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), name), lines.end()) << name;
        }

    const std::string macroFile = scratch.file("scene.mcr");
    gui::SetText(define->Find<gui::EditLine>("NameEditLine"), "Sample scene");
    gui::SetText(define->Find<gui::EditLine>("FileNameEditLine"), macroFile);
    gui::SetText(define->Find<gui::TextEditor>("DescribeEditBox"),
                 "Every object of the sample with its operators");
    QCoreApplication::processEvents();
    Keep(define, "macro_definition");
    Keep(list, "macro_list_empty");
    KeepScreen("macro_dialogs_screen");

    // OK: the definition goes to the server, which writes the file and answers 22/6.
    commands.clear();
    define->Find<gui::PushButton>("OkButton")->click();
    ASSERT_TRUE(Pump([&] { return list->Entries().size() == 1; }, 60)) << "the macro was not saved";
    std::vector<MacroCmd> expected = {{.subKind = kMacroBeginDefinition, .name = macroFile}};
    for (const std::string& line : lines)
        expected.push_back({.subKind = kMacroAddItem, .name = line});
    expected.push_back({.subKind = kMacroWriteDefinition});
    EXPECT_EQ(Sent<MacroCmd>(), expected);
    EXPECT_FALSE(define->isVisible());
    EXPECT_TRUE(IsMacroFile(macroFile));
    MacroEntries written;
    ASSERT_EQ(ReadMacroList(listFile, written), 1);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]->name, "Sample scene");
    EXPECT_EQ(written[0]->path, macroFile);
    EXPECT_EQ(written[0]->items.size(), lines.size());
    QCoreApplication::processEvents();
    Keep(list, "macro_list");

    // The objects removed as the object window removes them.
    std::vector<std::pair<int32_t, int32_t>> objects;
    for (ObjectEntry_c* object : ObjectEntry_c::All())
        if (object->GetClass() != ObjectMap)
            objects.emplace_back(object->GetClass(), object->Id());
    for (const auto& [objectClass, objectId] : objects)
        ObjectRemoved(objectClass, objectId, 0);
    ASSERT_TRUE(Pump([] { return ObjectEntry_c::All().size() == 1u; }, 30))
        << ObjectEntry_c::All().size() << " objects listed";

    // Checked: the macro loads, and the server announces the same objects and operators.
    commands.clear();
    auto* row = list->Find<gui::CheckBox>("MacroCheckBox1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text().toStdString(), "Sample scene");
    row->click();
    EXPECT_EQ(Sent<MacroCmd>(),
              (std::vector<MacroCmd>{{.subKind = kMacroLoad, .name = macroFile}}));
    ASSERT_EQ(Sent<DialogClosedCmd>().size(), 1u);
    EXPECT_EQ(Sent<DialogClosedCmd>()[0].handle, list->Handle());
    ASSERT_TRUE(Pump([&] { return ObjectEntry_c::All().size() > 1; }, 60)) << "no object came back";
    trip.loaded = SettledObjects(30);

    // Unchecked: the macro's objects go again.
    commands.clear();
    row->click();
    EXPECT_EQ(Sent<MacroCmd>(),
              (std::vector<MacroCmd>{{.subKind = kMacroUnload, .name = macroFile}}));
    EXPECT_TRUE(Pump([] { return ObjectEntry_c::All().size() == 1; }, 30))
        << Describe(ListedObjects());
    EXPECT_TRUE(popups.empty()) << popups.front();
}

// An operator as the front end lists it: kind, whether it is set, and what it shows.
struct ListedOperator {
    int32_t kind = 0;
    int32_t operatorId = 0;
    int32_t setFlag = 0;
    std::string variable;
    bool operator==(const ListedOperator&) const = default;
};

std::string Describe(const std::map<int32_t, std::vector<ListedOperator>>& scene) {
    std::string text;
    for (const auto& [objectId, operators] : scene) {
        text += std::to_string(objectId) + ":";
        for (const ListedOperator& op : operators)
            text += " [" + std::to_string(op.kind) + " #" + std::to_string(op.operatorId) +
                    (op.setFlag ? " set " : " off ") + op.variable + "]";
        text += "\n";
    }
    return text;
}

// Every listed object's operators, by the object's id.
std::map<int32_t, std::vector<ListedOperator>> ListedOperators() {
    std::map<int32_t, std::vector<ListedOperator>> scene;
    for (ObjectEntry_c* object : ObjectEntry_c::All()) {
        std::vector<ListedOperator>& operators = scene[object->Id()];
        for (const auto& op : object->Operators())
            operators.push_back({op->Kind(), op->OperatorId(), op->SetFlag(), op->VariableName()});
    }
    return scene;
}

TEST_F(MacroScene, UncheckingAMacroLoadedOverItsOwnSceneLeavesTheSceneAsItWas) {
    SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = scratch.file("scene.cfg"), .fileId = 1});
    ASSERT_FALSE(SettledObjects(120).empty()) << "the scene's objects did not come";
    ASSERT_TRUE(Settled());
    const auto before = ListedOperators();
    const std::string pictureBefore = Snapshot("scene_before_macro");

    MacroListDialog* list = DefineSceneMacro("m1", scratch.file("m1.mcr"));
    ASSERT_NE(list, nullptr);

    // Checked over the scene it was made from: its objects join the scene.
    auto* row = list->Find<gui::CheckBox>("MacroCheckBox1");
    ASSERT_NE(row, nullptr);
    const size_t objectsBefore = ObjectEntry_c::All().size();
    row->click();
    ASSERT_TRUE(Pump([&] { return ObjectEntry_c::All().size() > objectsBefore; }, 60))
        << "the macro's objects did not come";
    SettledObjects(30);
    Snapshot("scene_with_macro");

    // Unchecked: the scene's own objects keep their operators, set as before and showing the same
    // variables, and the picture is the one from before.
    row->click();
    EXPECT_TRUE(Pump([&] { return ListedOperators() == before; }, 60))
        << "before:\n"
        << Describe(before) << "after:\n"
        << Describe(ListedOperators());
    // (A few pixels where lines cross the see-through plume at equal depth may come out either
    // way; a lost map or contour would change thousands.)
    const std::string pictureAfter = Snapshot("scene_after_macro");
    EXPECT_LT(DifferingPixels(pictureBefore, pictureAfter), 300);
    EXPECT_TRUE(popups.empty()) << popups.front();
}

// The set operators of the listed objects that colour through a scaled colour block (arrows,
// coloured fields, contours, shapes, coloured lines), with their objects' ids.
std::vector<std::pair<int32_t, OperatorEntry_c*>> ScaledOperators() {
    static constexpr int32_t kScaledKinds[] = {
        OperatorArrows, OperatorColorFields, OperatorContours, OperatorShapes, OperatorColorLines};
    std::vector<std::pair<int32_t, OperatorEntry_c*>> found;
    for (ObjectEntry_c* object : ObjectEntry_c::All())
        for (const auto& op : object->Operators())
            if (op->SetFlag() == 1 && std::find(std::begin(kScaledKinds), std::end(kScaledKinds),
                                                op->Kind()) != std::end(kScaledKinds))
                found.emplace_back(object->Id(), op.get());
    return found;
}

TEST_F(MacroScene, AMacroOverItsOwnSceneLeavesEveryColourBlockKnownToTheFrontEnd) {
    SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = scratch.file("scene.cfg"), .fileId = 1});
    ASSERT_FALSE(SettledObjects(120).empty()) << "the scene's objects did not come";
    ASSERT_TRUE(Settled());
    std::map<int32_t, int32_t> sceneBlocks; // operator id -> colour block
    for (const auto& [objectId, op] : ScaledOperators())
        sceneBlocks[op->OperatorId()] = op->ColorBlockId();
    ASSERT_FALSE(sceneBlocks.empty());
    std::vector<int32_t> sceneObjects;
    for (ObjectEntry_c* object : ObjectEntry_c::All())
        sceneObjects.push_back(object->Id());
    Snapshot("colours_before_macro");

    // Checked over the scene it was made from, the macro copies the scene's objects and adds its
    // arrows to the wind's slice, which the scene shows already.
    MacroListDialog* list = DefineSceneMacro("Scene copy", scratch.file("copy.mcr"));
    ASSERT_NE(list, nullptr);
    list->Find<gui::CheckBox>("MacroCheckBox1")->click();
    ASSERT_TRUE(Pump([&] { return ObjectEntry_c::All().size() > sceneObjects.size(); }, 60))
        << "the macro's objects did not come";
    SettledObjects(30);
    Snapshot("colours_with_macro");

    // The server names no block that it has not announced to the front end: every range it gives
    // and every operator it binds reach a colour control.
    std::vector<std::string> unknown;
    std::istringstream log(DebugLog());
    for (std::string line; std::getline(log, line);)
        if (line.find("Couldn't get ColorControl") != std::string::npos ||
            line.find("Could not tell operator about new ColorControl") != std::string::npos)
            unknown.push_back(line);
    EXPECT_EQ(unknown, std::vector<std::string>{});
    // Every colouring operator's block is a scaled colour control with its palette range. The
    // scene's operators keep their blocks; each operator of the macro has the block it brought,
    // none of the scene's.
    OperatorEntry_c* copiedField = nullptr;
    OperatorEntry_c* addedArrows = nullptr;
    for (const auto& [objectId, op] : ScaledOperators()) {
        SCOPED_TRACE(op->DisplayName());
        ColorControl_c* control = FindScaleColorControl(op->ColorBlockId());
        ASSERT_NE(control, nullptr) << "block " << op->ColorBlockId();
        EXPECT_TRUE(control->HasRange());
        const auto scene = sceneBlocks.find(op->OperatorId());
        if (scene != sceneBlocks.end()) {
            EXPECT_EQ(op->ColorBlockId(), scene->second);
            continue;
        }
        const int32_t block = op->ColorBlockId();
        EXPECT_EQ(std::count_if(sceneBlocks.begin(), sceneBlocks.end(),
                                [block](const auto& kept) { return kept.second == block; }),
                  0)
            << "the macro's operator has the scene's block " << block;
        const bool copiedObject =
            std::find(sceneObjects.begin(), sceneObjects.end(), objectId) == sceneObjects.end();
        if (copiedObject && op->Kind() == OperatorColorFields)
            copiedField = op;
        if (!copiedObject && op->Kind() == OperatorArrows)
            addedArrows = op;
    }
    ASSERT_NE(copiedField, nullptr) << "no copy of the coloured field";
    ASSERT_NE(addedArrows, nullptr) << "no arrows added to the wind's slice";

    // The colour editor and the value scale of the copy's field and of the added arrows open on
    // the operator's own block.
    for (OperatorEntry_c* op : {copiedField, addedArrows}) {
        SCOPED_TRACE(op->DisplayName());
        op->ShowOptions();
        OptionDialog_c* dialog = op->OptionDialog();
        ASSERT_NE(dialog, nullptr);
        const int32_t request = PendingRequests_c::Instance().LastRequestNumber();
        ASSERT_TRUE(
            Pump([request] { return !PendingRequests_c::Instance().IsPending(request); }, 30))
            << "no options";
        // The arrows' colour tools are there when they colour by speed.
        if (op == addedArrows)
            dialog->Find<gui::CheckBox>("SpeedCheckBox")->click();
        dialog->Find<gui::PushButton>("EditColorsButton")->click();
        ASSERT_TRUE(Pump([] { return ColorEditor()->isVisible(); }, 10)) << "no colour editor";
        ASSERT_NE(ColorEditor()->CurrentControl(), nullptr);
        EXPECT_EQ(ColorEditor()->CurrentControl()->BlockId(), op->ColorBlockId());
        Keep(ColorEditor(), "colour_editor_of_operator_kind_" + std::to_string(op->Kind()));
        dialog->Find<gui::PushButton>("ScaleButton")->click();
        ASSERT_TRUE(Pump([] { return ScaleEditor() && ScaleEditor()->isVisible(); }, 10))
            << "no value scale";
        ASSERT_NE(ScaleEditor()->BoundControl(), nullptr);
        EXPECT_EQ(ScaleEditor()->BoundControl()->BlockId(), op->ColorBlockId());
        ColorEditor()->hide();
        ScaleEditor()->hide();
        dialog->hide();
    }
    EXPECT_TRUE(popups.empty()) << popups.front();
}

} // namespace
