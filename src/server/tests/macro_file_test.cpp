// Macro files: definitions written from the scene, macros loaded into it and
// taken out again, and loads that end early. The data objects are stand-ins
// that load and save themselves the way the server's objects do.
#include "scene_fixture.h"

#include "recording_sink.h"

#include "server/command_dispatch.h"
#include "server/control_file.h"
#include "server/exit_codes.h"
#include "server/macro_file.h"
#include "server/message_output.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/path_names.h"
#include "link/scene_format.h"

#include "ssclib/ss_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

using server_test::FileBytes;
using server_test::SceneTest;

// A data object of the test scene.
struct StandInObject {
    // Ids of objects and operators come from one number sequence, so an id names one or the other
    // but not both.
    int32_t id;
    int32_t objectClass;
    // Comes back as the third word of the remove message, which lets a test tell which object the
    // message was built from.
    int32_t dataSet;
    std::string name;
    std::vector<std::pair<int32_t, std::string>> operators; // id, name
};

// Record codes of the stand-in object blocks.
enum : int {
    // Saved with its terminating null, as are the other texts of these blocks.
    kTagName = 1,     // text: the object's name; an existing object of the name is reused
    kTagOperator = 2, // text: an operator to add
    // Acted on before its text is looked at, so the record's content does not matter.
    kTagFail = 3,     // raises a server error
};

// Stands in for the server's object list. nextId starts at 100 and the tests place their own
// objects with ids below that, so an id of 100 or more in an expectation was given out by a load.
struct TestScene {
    std::vector<StandInObject> objects;
    int32_t nextId = 100;

    // Gives the first match or null. The pointer goes into the vector, so it must not be used
    // after an object is added or erased.
    StandInObject* Find(const std::string& name) {
        for (StandInObject& object : objects)
            if (object.name == name)
                return &object;
        return nullptr;
    }
    StandInObject* Find(int32_t id) {
        for (StandInObject& object : objects)
            if (object.id == id)
                return &object;
        return nullptr;
    }
};
TestScene scene;
// Operators the macros put back, in order.
std::vector<int32_t> restored;

// Reads one block's records up to its end. The name record decides between an object already in
// the scene, noted as used, and a new one, noted as created; operator records then go to that
// object. These notes are what the macro's record is built from, so an object or operator that is
// not noted would not be taken out on unloading.
void LoadObject(RecordFile_c& file, int objectClass, int counter) {
    StandInObject* object = nullptr;
    int tag, type, length;
    const void* data;
    char text[256];
    while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
        if (tag == RecordBlockEnd)
            return;
        // The throw leaves the block half read, with an object possibly made and noted already;
        // the test of a loader's error depends on that.
        if (tag == kTagFail)
            throw ssError("quorWIN", __FILE__, __LINE__, 10, 3, "object cannot be made");
        // A record that is not text, or cannot be copied as text, is passed over and the block
        // goes on.
        if (!RecordCopyText(type, length, data, text, sizeof text))
            continue;
        if (tag == kTagName) {
            object = scene.Find(std::string(text));
            if (object != nullptr) {
                file.NoteUsedObject(object->id);
            } else {
                // Objects made here get data set 7, the value the unloading test expects in the
                // remove message.
                scene.objects.push_back({scene.nextId++, objectClass, 7, text, {}});
                // Taken after the push, since growing the vector may move its elements.
                object = &scene.objects.back();
                file.NoteNewObject(object->id);
            }
        } else if (tag == kTagOperator && object != nullptr) {
            // Before a name record has been read there is no object, so an operator record is
            // ignored.
            object->operators.emplace_back(scene.nextId++, text);
            file.NoteNewOperator(object->operators.back().first);
        }
    }
    (void)counter;
}

// Writes one block for each object the open definition includes. Operators are asked about only
// once their object is taken, so an operator chosen without its object is not written.
void SaveObjects(RecordFile_c& file, int) {
    for (const StandInObject& object : scene.objects) {
        if (!file.Includes(object.name.c_str()))
            continue;
        // The counter handed back here must be given to WriteBlockEnd again, so that start and end
        // carry the same number.
        const int counter = file.WriteBlockStart(kDataObjectBlock, object.objectClass);
        // One more than the name's length, so the terminating null is saved too: "slice" takes 6
        // bytes.
        file.WriteRecord(kTagName, RecordBytes, static_cast<int>(object.name.size() + 1),
                         object.name.c_str());
        for (const auto& [id, name] : object.operators) {
            // The item name must match, character for character, what the tests send with sub-kind
            // 0: four spaces, the object, two colons, the operator, as in "    slice::arrows".
            const std::string item = "    " + object.name + "::" + name;
            if (file.Includes(item.c_str()))
                file.WriteRecord(kTagOperator, RecordBytes, static_cast<int>(name.size() + 1),
                                 name.c_str());
        }
        file.WriteBlockEnd(kDataObjectBlock, object.objectClass, counter);
    }
}

// Writes a macro file of stand-in object blocks: each a list of records.
struct BlockSpec {
    int kind;
    std::vector<std::pair<int, std::string>> records;
};
// Every block gets class 1 whatever its kind, so objects loaded from these files have class 1. The
// ASSERTs end only this helper, not the test that called it.
void WriteMacro(const std::string& path, const std::vector<BlockSpec>& blocks) {
    MacroFile_c file;
    ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
    for (const BlockSpec& block : blocks) {
        // The records are not checked against the kind, so a test can also write a block that a
        // macro may not hold, or an empty one.
        const int counter = file.WriteBlockStart(block.kind, 1);
        for (const auto& [tag, text] : block.records)
            file.WriteRecord(tag, RecordBytes, static_cast<int>(text.size() + 1), text.c_str());
        file.WriteBlockEnd(block.kind, 1, counter);
    }
    ASSERT_EQ(file.Close(), 1);
}

// Names in scene order, which is also the order of loading, so a comparison checks both what is
// there and when it came.
std::vector<std::string> StandInNames() {
    std::vector<std::string> names;
    for (const StandInObject& object : scene.objects)
        names.push_back(object.name);
    return names;
}

// Replaces the two ways the macro code reaches data objects: the loader and saver of object
// blocks, and the access functions used for listing, keeping and removing. Both work on the one
// file-wide scene, which is therefore emptied before and after each test.
class Macros : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = TestScene();
        RegisterConfigBlock(kDataObjectBlock, LoadObject, SaveObjects);
        MacroObjectAccess access;
        // Sends the names only; the message that ends the list is not sent from here.
        access.listForMacro = [] {
            for (const StandInObject& object : scene.objects) {
                MacroItemMsg message;
                message.code = 0;
                message.name = object.name;
                SndBackMsg(message);
            }
        };
        // An unknown id raises a server error and does not return false, so callers meet an object
        // that is gone as an exception.
        access.findObject = [](int32_t id, MacroObjectInfo& info) {
            const StandInObject* object = scene.Find(id);
            if (object == nullptr)
                throw ssError("quorWIN", __FILE__, __LINE__, 10, 4, "no such object");
            info.objectClass = object->objectClass;
            info.objectId = object->id;
            info.dataSetId = object->dataSet;
            for (const auto& op : object->operators)
                info.operators.push_back({5, op.first});
            return true;
        };
        // An id that is not in the scene removes nothing and is no error.
        access.removeObject = [](int32_t id) {
            std::erase_if(scene.objects, [id](const StandInObject& o) { return o.id == id; });
        };
        // Copies each operator's id and name as they stand at the call; an object that is gone
        // adds nothing.
        access.keepOperators = [](int32_t id, std::vector<KeptOperator>& kept) {
            if (const StandInObject* object = scene.Find(id))
                for (const auto& op : object->operators)
                    kept.push_back({id, op.first, true, -1, op.second});
        };
        // Only notes the id and leaves the scene alone, so a test can check exactly which
        // operators were put back.
        access.restoreOperator = [](const KeptOperator& kept) {
            restored.push_back(kept.operatorId);
        };
        access.removeOperator = [](int32_t objectId, int32_t operatorId) {
            if (StandInObject* object = scene.Find(objectId))
                std::erase_if(object->operators,
                              [operatorId](const auto& op) { return op.first == operatorId; });
        };
        restored.clear();
        // Installing hands back the access that was in place, which TearDown needs to put it back.
        accessBefore_ = InstallMacroObjectAccess(access);
    }
    void TearDown() override {
        // Put back before the base class tears down, so that the scene is taken down with the
        // server's own access in place.
        InstallMacroObjectAccess(accessBefore_);
        scene = TestScene();
        SceneTest::TearDown();
    }

    // Sends one macro command as the front end would, dispatches it at once and returns the
    // back-messages. The sub-kinds used here are 5 to open a definition for a path, 0 to add an
    // item by name, 1 to write it, 2 to load, 7 to unload and 4 to list the scene.
    std::vector<MsgFrame_c> Command(int32_t subKind, const std::string& text) {
        MacroCmd command;
        command.subKind = subKind;
        command.name = text;
        SendCommand(command.ToFrame(), MacroCmd::kPayloadSize);
        DispatchCommands(*scene_);
        return BackMessages();
    }

private:
    // The server's own, put back whole at the end.
    MacroObjectAccess accessBefore_;
};

TEST_F(Macros, ADefinitionWritesTheChosenObjectsAndOnlyTheOperatorsOfChosenObjects) {
    // The objects differ in class, so the expected blocks show that each carries its own: 4 for
    // the slice and 1 for the map.
    scene.objects = {{1, 4, 7, "slice", {{2, "contour"}, {3, "arrows"}}},
                     {4, 0, 7, "iso", {{5, "colour"}}},
                     {6, 1, 7, "map", {}}};
    const std::string path = scratch_.file("chosen.mcr");
    Command(5, path);
    Command(0, "slice");
    // The contour is left out, so choosing an object does not bring its operators along.
    Command(0, "    slice::arrows");
    Command(0, "    iso::colour"); // its object is not chosen
    Command(0, "map");
    const std::vector<MsgFrame_c> sent = Command(1, "");
    ASSERT_EQ(Of<MacroItemMsg>(sent).size(), 1u);
    EXPECT_EQ(Of<MacroItemMsg>(sent)[0].code, kMacroDefinitionWritten);

    // The file is read back by a separate script, so an error shared by the server's own writer
    // and reader would still show.
    const quor_test::CommandResult read =
        quor_test::runCommand(quor_test::python() + " " + QUOR_SOURCE_DIR +
                              "/src/server/tests/program/config_reader.py " + path);
    // The last number of a block line is its counter. The isosurface is skipped before a block is
    // started and uses no number, so the map, third in the scene, gets 2.
    EXPECT_EQ(read.output, "header {Quor_Macro} {1.1} padding-zero\n"
                           "block 4 4 1\n"
                           "  record 1 5: \"slice\"\n"
                           "  record 2 5: \"arrows\"\n"
                           "end 4 4 1\n"
                           "block 4 1 2\n"
                           "  record 1 5: \"map\"\n"
                           "end 4 1 2\n");

    // The definition is gone: writing again does nothing but answer.
    const std::vector<MsgFrame_c> again = Command(1, "");
    EXPECT_TRUE(again.empty());
    // An item sent while no definition is open must be harmless.
    Command(0, "slice");
}

// A definition that cannot be written whole leaves the older macro file as it was, tells the user
// why, and still ends the front end's wait (back-message 22 code 6).
TEST_F(Macros, ADefinitionThatCannotBeWrittenKeepsTheOlderMacroAndSaysWhy) {
    scene.objects = {{1, 4, 7, "slice", {{2, "contour"}}}, {6, 1, 7, "map", {}}};
    // Each way of spoiling the folder gets a file system of its own, so one case cannot affect the
    // next.
    for (const quor_test::UnwritableFolder& c : quor_test::UnwritableFolders()) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small;
        // The skip ends the whole test, not only this round.
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        const std::string path = small.file("kept.mcr");
        Command(5, path);
        Command(0, "slice");
        Command(1, "");
        const std::vector<unsigned char> older = FileBytes(path);
        // 42 bytes is a header alone. The older macro must hold more than that, or the comparison
        // further down would prove little.
        ASSERT_GT(older.size(), 42u);
        // Done after the first definition is written and before the second, so only the second one
        // fails.
        c.spoil(small);

        // Made only now, so it holds just the messages of the failing definition.
        server_test::RecordingSink sink;
        testing::internal::CaptureStderr();
        Command(5, path);
        Command(0, "slice");
        // The second definition also takes the map, so its content would differ from the older
        // file's and an overwrite could not go unnoticed.
        Command(0, "map");
        const std::vector<MsgFrame_c> sent = Command(1, "");
        testing::internal::GetCapturedStderr();
        // The same code answers a written and a failed definition; the reason reaches the user
        // only through the two output events.
        ASSERT_EQ(Of<MacroItemMsg>(sent).size(), 1u);
        EXPECT_EQ(Of<MacroItemMsg>(sent)[0].code, kMacroDefinitionWritten);
        EXPECT_EQ(FileBytes(path), older);
        // A partly written file under another name would be found here. Only the macro itself and
        // the filler may remain.
        for (const auto& entry : std::filesystem::directory_iterator(small.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "kept.mcr" || name == "filler") << "left behind: " << name;
        }
        const std::string told =
            std::string("Unable to write configuration file. Reason: '") + c.reason + "'\n";
        // The same words go out twice, first as a message and then as a popup.
        EXPECT_EQ(sink.events, (std::vector<server_test::OutputEvent>{
                                   {server_test::OutputEvent::Message, 0, told},
                                   {server_test::OutputEvent::Popup, 0, told}}));
        small.MakeWritable();
    }
}

// Covers two edges at once: a definition replaced before it is written, and one without items.
TEST_F(Macros, ADefinitionWithoutItemsIsAHeaderAndLoadsAsAnEmptyMacro) {
    scene.objects = {{1, 4, 7, "slice", {}}};
    const std::string path = scratch_.file("empty.mcr");
    Command(5, scratch_.file("replaced.mcr"));
    // Belongs to the definition that is dropped. The 42-byte size below shows that the new one
    // does not inherit it.
    Command(0, "slice");
    Command(5, path); // a new definition replaces the open one
    Command(1, "");
    EXPECT_EQ(FileBytes(path).size(), 42u);
    // The first definition was never written, so it must leave no file at its path.
    EXPECT_FALSE(std::filesystem::exists(scratch_.file("replaced.mcr")));
    Command(2, path);
    // An empty macro still counts as loaded and can be unloaded by its path.
    ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
    EXPECT_EQ(scene_->Macros().loaded[0]->name, path);
    EXPECT_TRUE(scene_->Macros().loaded[0]->createdObjects.empty());
}

// The same path is loaded twice as two separate records. Each unload takes the oldest record of
// that path, with the objects that load made.
TEST_F(Macros, LoadingTwiceAndUnloadingOnceTakesOutOnlyTheFirstLoadsObjects) {
    SetStandAloneMode(1);
    const std::string path = scratch_.file("two.mcr");
    WriteMacro(path, {{4, {{kTagName, "a"}}}, {4, {{kTagName, "b"}}}});
    LoadMacro(*scene_, path.c_str());
    // Renamed so that the second load does not find "a" and "b" and reuse them. It makes 102 and
    // 103, while the first load's record still names 100 and 101 by id.
    scene.objects[0].name = "a1";
    scene.objects[1].name = "b1";
    LoadMacro(*scene_, path.c_str());
    EXPECT_EQ(StandInNames(), (std::vector<std::string>{"a1", "b1", "a", "b"}));
    ASSERT_EQ(scene_->Macros().loaded.size(), 2u);
    EXPECT_EQ(scene_->Macros().loaded[0]->createdObjects, (std::vector<int>{100, 101}));

    UnloadMacro(*scene_, path.c_str());
    // The first load's objects go although their names have changed, because removal goes by id.
    EXPECT_EQ(StandInNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(scene_->Macros().loaded.size(), 1u);
    // The name compares exactly, case included.
    std::string upper = path;
    // The whole path is changed to capitals, folders included, and must match no loaded macro.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    UnloadMacro(*scene_, upper.c_str());
    EXPECT_EQ(scene_->Macros().loaded.size(), 1u);
    UnloadMacro(*scene_, path.c_str());
    EXPECT_TRUE(scene.objects.empty());
    EXPECT_TRUE(scene_->Macros().loaded.empty());
    EXPECT_TRUE(BackMessages().empty()); // stand-alone: nothing is sent
}

// The macros loaded and the open definition belong to the scene: another
// scene has its own, and a scene emptied forgets them.
TEST_F(Macros, EachSceneKeepsItsOwnMacros) {
    SetStandAloneMode(1);
    const std::string path = scratch_.file("one.mcr");
    WriteMacro(path, {{4, {{kTagName, "a"}}}});
    LoadMacro(*scene_, path.c_str());
    {
        Scene other;
        // A new scene starts without macros even while another one has some.
        EXPECT_TRUE(other.Macros().loaded.empty());
        UnloadMacro(other, path.c_str());
        EXPECT_EQ(StandInNames(), std::vector<std::string>{"a"}) << "not the other scene's macro";
        LoadMacro(other, path.c_str());
        EXPECT_EQ(other.Macros().loaded.size(), 1u);
    }
    ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
    // The other scene has ended by now, and the first scene's record must be untouched by that.
    EXPECT_EQ(scene_->Macros().loaded[0]->createdObjects, std::vector<int>{100});

    const std::string definition = scratch_.file("definition.mcr");
    Command(5, definition);
    Command(0, "a");
    // Clearing must drop the loaded macros and the open definition together. Sub-kind 1 afterwards
    // then has nothing to write, and no file appears.
    scene_->Clear();
    EXPECT_TRUE(scene_->Macros().loaded.empty());
    EXPECT_TRUE(Command(1, "").empty()) << "no definition is open";
    EXPECT_FALSE(std::filesystem::exists(definition));
}

// The test runs linked, as no stand-alone mode is set. The server takes out the added operators
// itself but only asks the front end to remove created objects.
TEST_F(Macros, UnloadingWhileLinkedAsksTheFrontEndToRemoveObjectsAndAddedOperators) {
    // Data set 9 differs from the 7 of loaded objects, so the remove message shows which of the
    // two objects it is about.
    scene.objects = {{1, 4, 9, "slice", {{2, "contour"}}}};
    const std::string path = scratch_.file("ops.mcr");
    WriteMacro(path, {{4, {{kTagName, "slice"}, {kTagOperator, "arrows"}}},
                      {4, {{kTagName, "new"}, {kTagOperator, "colour"}}}});
    Command(2, path);
    ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
    // Used only before the unload below, which takes the record out of the list.
    const MacroRecord& macro = *scene_->Macros().loaded[0];
    EXPECT_EQ(macro.usedObjects, (std::vector<int>{1}));
    EXPECT_EQ(macro.createdObjects, (std::vector<int>{101}));
    // One counter serves objects and operators: "arrows" gets 100, the object "new" 101 and its
    // "colour" 102.
    EXPECT_EQ(macro.addedOperators, (std::vector<int>{100, 102}));

    const std::vector<MsgFrame_c> sent = Command(7, path);
    const auto removed = Of<RemoveObjectMsg>(sent);
    // The slice was only used, not created, so no removal is asked for it.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].objectClass, 1); // the block id the macro gave it
    EXPECT_EQ(removed[0].objectId, 101);
    EXPECT_EQ(removed[0].third, 7);
    // The arrows it made on the slice go; the contour, there before, stays as it was.
    ASSERT_EQ(scene.objects[0].operators.size(), 1u);
    EXPECT_EQ(scene.objects[0].operators[0].second, "contour");
    EXPECT_TRUE(restored.empty());
    // Linked, the front end removes the objects: until then they stay.
    EXPECT_EQ(scene.objects.size(), 2u);
    EXPECT_TRUE(scene_->Macros().loaded.empty());
}

TEST_F(Macros, OperatorsAMacroConfiguredArePutBackAndThoseItMadeGo) {
    // The object loader reuses an operator of the name when there is one, as the server's
    // loaders reuse an operator that is switched off.
    RegisterConfigBlock(
        kDataObjectBlock,
        [](RecordFile_c& file, int objectClass, int counter) {
            // Differs from LoadObject in two ways: an unknown name makes no object, and an
            // operator already there is noted under its old id. Noting an old id makes the unload
            // choose between putting back and removing.
            StandInObject* object = nullptr;
            int tag, type, length;
            const void* data;
            char text[256];
            while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
                if (tag == RecordBlockEnd)
                    return;
                if (!RecordCopyText(type, length, data, text, sizeof text))
                    continue;
                if (tag == kTagName) {
                    object = scene.Find(std::string(text));
                    if (object != nullptr)
                        file.NoteUsedObject(object->id);
                } else if (tag == kTagOperator && object != nullptr) {
                    auto found = std::find_if(object->operators.begin(), object->operators.end(),
                                              [&](const auto& op) { return op.second == text; });
                    if (found == object->operators.end()) {
                        object->operators.emplace_back(scene.nextId++, text);
                        // Found again after the insertion, which may have moved the elements and
                        // made the earlier iterator invalid.
                        found = object->operators.end() - 1;
                    }
                    file.NoteNewOperator(found->first);
                }
            }
            (void)objectClass;
            (void)counter;
        },
        SaveObjects);
    scene.objects = {{1, 4, 9, "slice", {{2, "contour"}, {3, "colour"}}}};
    const std::string path = scratch_.file("over.mcr");
    // Loaded twice: the object is kept once, as it was before the first load.
    WriteMacro(path, {{4, {{kTagName, "slice"}, {kTagOperator, "contour"}}},
                      {4, {{kTagName, "slice"}, {kTagOperator, "arrows"}}}});
    SetStandAloneMode(1);
    LoadMacro(*scene_, path.c_str());
    ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
    // Two blocks use the slice, but its two operators are kept once. Keeping them again at the
    // second block would store a state the macro had already changed.
    EXPECT_EQ(scene_->Macros().loaded[0]->keptOperators.size(), 2u);
    // The contour was reused and "arrows" was added with id 100.
    ASSERT_EQ(scene.objects[0].operators.size(), 3u);
    UnloadMacro(*scene_, path.c_str());
    // The macro noted 2 and 100. Contour 2 is among the kept operators and is put back, 100 is not
    // and is removed, and colour 3 was kept but never noted, so it is left alone.
    EXPECT_EQ(restored, (std::vector<int32_t>{2}));
    EXPECT_EQ(scene.objects[0].operators,
              (std::vector<std::pair<int32_t, std::string>>{{2, "contour"}, {3, "colour"}}));
}

TEST_F(Macros, ObjectsThatAreGoneBeforeUnloadingArePassedOver) {
    SetStandAloneMode(1);
    const std::string path = scratch_.file("gone.mcr");
    WriteMacro(path, {{4, {{kTagName, "a"}}}, {4, {{kTagName, "b"}}}});
    LoadMacro(*scene_, path.c_str());
    // Takes out "a", the first object the macro made. The unload must get past the missing id and
    // still remove "b".
    scene.objects.erase(scene.objects.begin());
    UnloadMacro(*scene_, path.c_str());
    EXPECT_TRUE(scene.objects.empty());
}

TEST_F(Macros, ABlockAMacroCannotHoldStopsTheLoadAndWhatItMadeGoesAgain) {
    SetStandAloneMode(1);
    scene.objects = {{1, 4, 9, "kept", {}}};
    const std::string path = scratch_.file("data.mcr");
    // The block of kind 3 stands between two object blocks, so one object exists when the load
    // stops and one is never reached.
    WriteMacro(path, {{4, {{kTagName, "made"}}}, {3, {}}, {4, {{kTagName, "never"}}}});
    server_test::RecordingSink sink;
    LoadMacro(*scene_, path.c_str());
    // "made" is taken out again, while "kept", there before the load, stays.
    EXPECT_EQ(StandInNames(), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(scene_->Macros().loaded.empty());
    const std::string text = "Unrecognized Start Code in '" + path + "'. Unable to continue.\n";
    EXPECT_EQ(sink.events,
              (std::vector<server_test::OutputEvent>{{server_test::OutputEvent::Message, 0, text},
                                                     {server_test::OutputEvent::Popup, 0, text}}));
}

// A macro cut inside a block: linked, what it holds is loaded and kept as the macro (unchecking
// takes it out), and the cut is told; stand-alone the line is refused, nothing is added and the
// words name the file and where it ends. Cut exactly between two blocks it is a shorter macro.
TEST_F(Macros, AMacroCutInsideABlockIsToldWithWhereItEnds) {
    const std::string whole = scratch_.file("whole.mcr");
    // Two blocks of 32 bytes after the 42-byte header: 42-74 and 74-106, each a start, a name
    // record of 8 bytes and an end.
    WriteMacro(whole, {{4, {{kTagName, "a"}}}, {4, {{kTagName, "b"}}}});
    const std::vector<unsigned char> bytes = FileBytes(whole);
    ASSERT_EQ(bytes.size(), 106u);
    const struct {
        size_t size;
        const char* where; // empty: not cut
        std::vector<std::string> linkedLoads;
    } cases[] = {
        {58, "at byte 58, inside a block that begins at byte 42", {}},
        {62, "at byte 62, inside a block that begins at byte 42", {"a"}},
        {80, "at byte 80, inside a record that begins at byte 74", {"a"}},
        {94, "at byte 94, inside a block that begins at byte 74", {"a", "b"}},
        {74, "", {"a"}},
        {106, "", {"a", "b"}},
    };
    const std::string path = scratch_.file("cut.mcr");
    for (const auto& cut : cases) {
        SCOPED_TRACE(cut.size);
        // Each round overwrites the same file with the first bytes of the whole one.
        server_test::WriteBytes(
            path, std::vector<unsigned char>(bytes.begin(), bytes.begin() + cut.size));
        // Kept without a line end, because the message, the popup and the stand-alone line each
        // finish the sentence differently.
        const std::string told =
            *cut.where
                ? "The macro file '" + path + "' is incomplete: it was cut short " + cut.where + "."
                : "";
        {
            // The linked half comes first. The sink lives only in this block, so the stand-alone
            // half prints to standard error instead.
            server_test::RecordingSink sink;
            EXPECT_TRUE(LoadMacro(*scene_, path.c_str()));
            EXPECT_EQ(StandInNames(), cut.linkedLoads);
            // Even the cut at 58, which loads no object, leaves a record that can be unloaded.
            ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
            if (told.empty())
                EXPECT_TRUE(sink.events.empty());
            else
                EXPECT_EQ(sink.events, (std::vector<server_test::OutputEvent>{
                                           {server_test::OutputEvent::Message, 0, told + "\n"},
                                           {server_test::OutputEvent::Popup, 0,
                                            told + " What it holds up to there is loaded.\n"}}));
        }
        UnloadMacro(*scene_, path.c_str());
        EXPECT_TRUE(scene_->Macros().loaded.empty());
        // Unloading while linked only asks for the objects to be removed, so they are cleared by
        // hand and the requests are read away before the stand-alone half.
        scene = TestScene();
        BackMessages();

        SetStandAloneMode(1);
        ResetStandAloneFailure();
        testing::internal::CaptureStderr();
        // Stand-alone the result is false for a cut file, where the linked load above gives true.
        EXPECT_EQ(LoadMacro(*scene_, path.c_str()), told.empty());
        const std::string printed = testing::internal::GetCapturedStderr();
        if (told.empty()) {
            EXPECT_EQ(StandInNames(), cut.linkedLoads);
            EXPECT_EQ(StandAloneFailure(), 0);
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_TRUE(scene.objects.empty());
            EXPECT_TRUE(scene_->Macros().loaded.empty());
            EXPECT_EQ(StandAloneFailure(), kExitControlLineFailed);
            EXPECT_EQ(printed, told + " Unable to continue.\n");
        }
        // Whole macros are still loaded here. The records, the scene, the mode and the failure
        // mark are all reset, so the next round starts linked and empty.
        scene_->Macros().loaded.clear();
        scene = TestScene();
        SetStandAloneMode(0);
        ResetStandAloneFailure();
    }
}

TEST_F(Macros, ALoadersErrorEndsTheLoadWithItsTextAndWhatItMadeGoesAgain) {
    SetStandAloneMode(1);
    const std::string path = scratch_.file("fails.mcr");
    // The second block makes "half" before it fails, so the clean-up must also cover the block in
    // which the error was raised.
    WriteMacro(path, {{4, {{kTagName, "made"}}}, {4, {{kTagName, "half"}, {kTagFail, "x"}}}});
    testing::internal::CaptureStderr();
    LoadMacro(*scene_, path.c_str());
    // The error's text follows the name it was raised with.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorWIN: object cannot be made\n");
    EXPECT_TRUE(scene.objects.empty());
    EXPECT_TRUE(scene_->Macros().loaded.empty());
}

TEST_F(Macros, AMacroWithDamagedRecordsLoadsTheRestAndReportsThem) {
    SetStandAloneMode(1);
    const std::string path = scratch_.file("damaged.mcr");
    {
        MacroFile_c file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        int counter = file.WriteBlockStart(kViewStateBlock, 0);
        // Two floats, 8 bytes, are the wrong length for this record. The stretch after it in the
        // same block is good and must still be taken.
        const float shortView[2] = {1, 2};
        file.WriteRecord(view_state::View, RecordFloat, sizeof shortView, shortView);
        const float stretch = 2.0f;
        file.WriteRecord(view_state::VerticalStretch, RecordFloat, 4, &stretch);
        file.WriteBlockEnd(kViewStateBlock, 0, counter);
        counter = file.WriteBlockStart(kAnnotationBlock, 0);
        file.WriteRecord(annotation::Text, RecordBytes, 6, "label");
        // Again a wrong length, here one float of 4 bytes, after a good text record; the
        // annotation is still made.
        file.WriteRecord(annotation::Size, RecordFloat, 4, &stretch);
        file.WriteBlockEnd(kAnnotationBlock, 0, counter);
        // A whole object block after the two damaged ones shows that the reader stays in step with
        // the file.
        counter = file.WriteBlockStart(kDataObjectBlock, 3);
        file.WriteRecord(kTagName, RecordBytes, 6, "after");
        file.WriteBlockEnd(kDataObjectBlock, 3, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    server_test::RecordingSink sink;
    LoadMacro(*scene_, path.c_str());
    ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
    EXPECT_EQ(ViewSettings::Current().verticalStretch, 2.0f);
    EXPECT_EQ(AnnoList_c::Count(), 1);
    EXPECT_EQ(StandInNames(), (std::vector<std::string>{"after"}));
    // One event for each damaged record, in file order.
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_NE(sink.events[0].text.find("Damaged record 9 (type 3, 8 bytes) in the view state"),
              std::string::npos);
    EXPECT_NE(sink.events[1].text.find("Damaged record 7825 (type 3, 4 bytes) in the annotation"),
              std::string::npos);
}

TEST_F(Macros, ListingTheSceneNamesEveryObjectAndEndsTheList) {
    scene.objects = {{1, 4, 9, "one", {}}, {2, 0, 9, "two", {}}};
    const auto items = Of<MacroItemMsg>(Command(4, ""));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].code, kMacroItemName);
    EXPECT_EQ(items[0].name, "one");
    EXPECT_EQ(items[1].name, "two");
    EXPECT_EQ(items[2].code, kMacroEndOfList);
    EXPECT_EQ(items[2].name, "");
    // Sub-types 3, 6 and others do nothing.
    EXPECT_TRUE(Command(3, "x").empty());
    EXPECT_TRUE(Command(6, "x").empty());
    EXPECT_TRUE(Command(99, "x").empty());
}

TEST_F(Macros, TheConsoleLoadsAndUnloadsMacrosOfTheMacrosFolder) {
    SetStandAloneMode(1);
    // The console lines give a bare file name, which is looked up in this folder.
    Server().macrosFolder = scratch_.path().string();
    WriteMacro(scratch_.file("view.mcr"), {{4, {{kTagName, "console"}}}});
    ControlFile console;
    console.ExecuteLine(*scene_, "LoadMacro view.mcr\n");
    EXPECT_EQ(StandInNames(), (std::vector<std::string>{"console"}));
    ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
    // The macro is recorded under its joined path. UnloadMacro must join the name in the same way,
    // since loaded macros are matched by exact name.
    EXPECT_EQ(scene_->Macros().loaded[0]->name, PathJoin(scratch_.path().c_str(), "view.mcr"));
    console.ExecuteLine(*scene_, "UnloadMacro view.mcr\n");
    EXPECT_TRUE(scene.objects.empty());
}

} // namespace
