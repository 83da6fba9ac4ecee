// Macros over the server's own data objects: a definition written from the
// scene, loaded into it again and taken out, through the object list, the
// object blocks' dispatch and the objects' loaders.
#include "object_test_kinds.h"
#include "scene_fixture.h"

#include "server/command_dispatch.h"
#include "server/config_file.h"
#include "server/data_objects.h"
#include "server/macro_file.h"
#include "server/memory_manager.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"
#include "server/operators.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using server_test::SceneTest;
using server_test::TestDataSets;
using server_test::TestObject;
using server_test::TestOperator;

// Record codes for this file's own object blocks; MacroObject, the loader and the hand-written
// macros must agree on them.
constexpr int kTagObjectName = 40;
constexpr int kTagOperatorName = 41;
constexpr int32_t kOperatorType = 3;

// An object that saves its name and those of its operators the file takes.
class MacroObject : public TestObject {
public:
    using TestObject::TestObject;
    // An object the definition leaves out writes nothing, its operators included. The macro names
    // decide what is taken, but the plain names are saved, since the loader looks objects up by
    // those.
    void SaveConfig(RecordFile_c& file, int) override {
        if (!file.Includes(MacroName()))
            return;
        const int counter = file.WriteBlockStart(kDataObjectBlock, GetObjectClass());
        const char* name = GetNameText();
        // The length counts the terminating null, as the loader copies the record as text.
        file.WriteRecord(kTagObjectName, RecordBytes, static_cast<int>(std::strlen(name)) + 1,
                         name);
        for (int i = 0; i < Operators().Count(); ++i) {
            Operator_c* op = Operators()[i];
            if (!file.Includes(op->MacroName()))
                continue;
            const char* opName = op->GetNameText();
            file.WriteRecord(kTagOperatorName, RecordBytes,
                             static_cast<int>(std::strlen(opName)) + 1, opName);
        }
        file.WriteBlockEnd(kDataObjectBlock, GetObjectClass(), counter);
    }
};

// Gives the first object of that name, or null. Names may repeat, so the tests keep to one object
// for each name they look up.
DataObject_c* ObjectNamed(const std::string& name) {
    for (int i = 0; i < DataObjectCount(); ++i)
        if (name == DataObjectAt(i)->GetNameText())
            return DataObjectAt(i);
    return nullptr;
}

// Loads an object block as the kinds' loaders do: an object of the saved
// name is given the operators; otherwise a new object is made.
void LoadMacroObject(RecordFile_c& file, int32_t objectClass, int, DataFile*) {
    DataObject_c* object = nullptr;
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    // Reading in the loop's last clause means that continue still moves on to the next record.
    // Both the block's end and the end of the data stop it.
    for (file.ReadRecord(&tag, &type, &length, &data);
         tag != RecordBlockEnd && tag != RecordEndOfData;
         file.ReadRecord(&tag, &type, &length, &data)) {
        char text[256];
        if (!RecordCopyText(type, length, data, text, sizeof text))
            continue;
        if (tag == kTagObjectName) {
            object = ObjectNamed(text);
            if (object != nullptr) {
                // Noting the object as used, not created, is what keeps it in the scene when the
                // macro is unloaded.
                file.NoteUsedObject(object->GetId());
            } else {
                // Made on data set 100, the one the fixture provides. The pointer is not freed
                // here: the object is in the server's list and goes through RemoveObject.
                object = new (ML_HERE) MacroObject(text, objectClass, 100);
                file.NoteNewObject(object->GetId());
            }
        } else if (tag == kTagOperatorName && object != nullptr) {
            // A new operator is made even if the object has one of that name, so loading a saved
            // "Contour" onto its slice gives the slice two.
            auto* op = new (ML_HERE) TestOperator(text, object, kOperatorType);
            op->Enable();
            file.NoteNewOperator(op->GetId());
        }
    }
}

// Runs macros through the server's real object list, replacing only the kinds' loaders and the
// data sets.
class MacroObjects : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SetOperatorKinds({});
        SetObjectKinds({});
        // Set up before any object is made, as the objects of these tests are made on data set
        // 100.
        data_.sets[100] = {DataSetKind::Gridded, 0, 0, {}};
        // Static, so the table outlives SetUp. Only the two classes the tests use have a loader.
        static constexpr ObjectKind kKinds[] = {{ObjectIsosurface, LoadMacroObject},
                                                {ObjectSlice, LoadMacroObject}};
        SetObjectKinds(kKinds);
    }
    void TearDown() override {
        // Objects go first, from the end of the list, and the kinds are emptied only when none are
        // left.
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        SetOperatorKinds({});
        SetObjectKinds({});
        SceneTest::TearDown();
    }

    // Uses the same sub-kinds as the front end: 5 opens a definition, 0 adds an item, 1 writes it,
    // 2 loads, 7 unloads and 4 lists.
    std::vector<MsgFrame_c> Command(int32_t subKind, const std::string& text) {
        MacroCmd command;
        command.subKind = subKind;
        command.name = text;
        SendCommand(command.ToFrame(), MacroCmd::kPayloadSize);
        DispatchCommands(*scene_);
        return BackMessages();
    }

    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < DataObjectCount(); ++i)
            names.emplace_back(DataObjectAt(i)->GetNameText());
        return names;
    }

    TestDataSets data_;
};

TEST_F(MacroObjects, AMacroOfTheScenesObjectsLoadsAgainAndUnloadsExactlyWhatItMade) {
    auto* slice = new (ML_HERE) MacroObject("Slice", ObjectSlice, 100);
    auto* contour = new (ML_HERE) TestOperator("Contour", slice, kOperatorType);
    contour->Enable();
    auto* iso = new (ML_HERE) MacroObject("Iso", ObjectIsosurface, 100);
    (new (ML_HERE) TestOperator("Colour", iso, kOperatorType))->Enable();
    // Reads away what making the objects sent, so the listing starts from an empty link.
    BackMessages();

    // The front end lists the scene's items and picks the slice's contour
    // and the whole isosurface.
    const auto listed = Of<MacroItemMsg>(Command(4, ""));
    std::vector<std::string> items;
    for (const MacroItemMsg& item : listed)
        items.push_back(std::to_string(item.code) + " " + item.name);
    // Two objects, two operators and the end of the list make at least five.
    ASSERT_GE(items.size(), 5u);
    // Code 1 with an empty name is the end of the list, and it must come last.
    EXPECT_EQ(items.back(), "1 ");
    const std::string path = scratch_.file("picked.mcr");
    Command(5, path);
    Command(0, "Slice");
    Command(0, contour->MacroName());
    Command(0, "Iso");
    EXPECT_EQ(Of<MacroItemMsg>(Command(1, "")).back().code, kMacroDefinitionWritten);

    // Stand-alone: loading makes a second isosurface and a second contour
    // on the slice; unloading removes the isosurface made and leaves the rest.
    SetStandAloneMode(1);
    // With the old isosurface gone, the load has to make one. The slice stays and is therefore
    // used. The iso pointer must not be used after this.
    RemoveObject(iso->GetId());
    LoadMacro(*scene_, path.c_str());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Slice", "Iso"}));
    EXPECT_EQ(slice->Operators().Count(), 2);
    ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
    // The record tells the two apart: the slice was found by name, the isosurface was made.
    EXPECT_EQ(scene_->Macros().loaded[0]->usedObjects, (std::vector<int>{slice->GetId()}));
    EXPECT_EQ(scene_->Macros().loaded[0]->createdObjects.size(), 1u);
    // This is the slice's second contour. "Colour" was not picked by its own name, so the
    // isosurface's block brings no operator.
    EXPECT_EQ(scene_->Macros().loaded[0]->addedOperators.size(), 1u);

    UnloadMacro(*scene_, path.c_str());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Slice"}));
    EXPECT_TRUE(scene_->Macros().loaded.empty());
}

TEST_F(MacroObjects, UnloadingWhileLinkedTellsTheFrontEndWhatToRemove) {
    auto* slice = new (ML_HERE) MacroObject("Slice", ObjectSlice, 100);
    // Never switched on, and not named by the macro, so the unload has no reason to touch it.
    auto* before = new (ML_HERE) TestOperator("Before", slice, kOperatorType);
    const std::string path = scratch_.file("add.mcr");
    {
        MacroFile_c file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        int counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
        // Lengths include the terminating null: 6 for "Slice" and "Added", 4 for "New".
        file.WriteRecord(kTagObjectName, RecordBytes, 6, "Slice");
        file.WriteRecord(kTagOperatorName, RecordBytes, 6, "Added");
        file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);
        counter = file.WriteBlockStart(kDataObjectBlock, ObjectIsosurface);
        file.WriteRecord(kTagObjectName, RecordBytes, 4, "New");
        file.WriteBlockEnd(kDataObjectBlock, ObjectIsosurface, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    Command(2, path);
    ASSERT_EQ(slice->Operators().Count(), 2);
    // The added operator stands after "Before". Both ids are read now because the unload deletes
    // the operator.
    const int32_t added = slice->Operators()[1]->GetId();
    const int32_t made = ObjectNamed("New")->GetId();

    const std::vector<MsgFrame_c> sent = Command(7, path);
    const auto removed = Of<RemoveObjectMsg>(sent);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].objectClass, ObjectIsosurface);
    EXPECT_EQ(removed[0].objectId, made);
    // The data set the loader made the object on.
    EXPECT_EQ(removed[0].third, 100);
    // The operator it made on the slice goes, and the front end hears it removed; the one that
    // was there before stays.
    const auto lists = Of<OperatorListMsg>(sent);
    // Only the operator added to the slice is announced, since the slice itself stays.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].subKind, kOperatorRemoved);
    EXPECT_EQ(lists[0].objectClass, ObjectSlice);
    EXPECT_EQ(lists[0].objectId, slice->GetId());
    EXPECT_EQ(lists[0].operatorKind, kOperatorType);
    EXPECT_EQ(lists[0].operatorId, added);
    ASSERT_EQ(slice->Operators().Count(), 1);
    EXPECT_EQ(slice->Operators()[0], before);
    // A state message would mean that "Before" had been put back although the macro never changed
    // it.
    EXPECT_TRUE(Of<OperatorStateMsg>(sent).empty());
}

TEST_F(MacroObjects, AnOperatorThatWasSwitchedOffIsPutBackAsItWas) {
    auto* slice = new (ML_HERE) MacroObject("Slice", ObjectSlice, 100);
    auto* shown = new (ML_HERE) TestOperator("Shown", slice, kOperatorType);
    shown->Enable();
    auto* off = new (ML_HERE) TestOperator("Off", slice, kOperatorType);
    const std::string path = scratch_.file("configure.mcr");
    {
        MacroFile_c file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
        // The name alone is enough, as the loader below skips the block's content.
        file.WriteRecord(kTagObjectName, RecordBytes, 6, "Slice");
        file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    // A loader that switches on the operator that was off, as one configured by the macro.
    static TestOperator* configured = nullptr;
    // A lambda stored as a plain function pointer cannot capture, so it reaches the operator
    // through this static. It is assigned separately because a static's initializer runs only
    // once.
    configured = off;
    static constexpr ObjectKind kKinds[] = {
        {ObjectSlice, [](RecordFile_c& file, int32_t objectClass, int counter, DataFile*) {
             // Leaves the file at the end of this block, so reading can go on with whatever
             // follows.
             file.SkipToBlockEnd(kDataObjectBlock, objectClass, counter);
             DataObject_c* object = ObjectNamed("Slice");
             // The object is noted before its operator is switched on, so the change comes after
             // the macro has heard of the object.
             file.NoteUsedObject(object->GetId());
             configured->Enable();
             file.NoteNewOperator(configured->GetId());
         }}};
    SetObjectKinds(kKinds);
    Command(2, path);
    ASSERT_EQ(off->IsEnabled(), 1);

    const std::vector<MsgFrame_c> sent = Command(7, path);
    // The operator was noted as the macro's, but it existed before the load, so it is switched off
    // again and not removed.
    EXPECT_EQ(slice->Operators().Count(), 2);
    EXPECT_EQ(shown->IsEnabled(), 1);
    EXPECT_EQ(off->IsEnabled(), 0);
    const auto states = Of<OperatorStateMsg>(sent);
    // Only the operator whose state changed is reported; "Shown" was on all the time and sends
    // nothing.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].operatorId, off->GetId());
    EXPECT_EQ(states[0].shown, 0);
    EXPECT_TRUE(Of<OperatorListMsg>(sent).empty());
}

} // namespace
