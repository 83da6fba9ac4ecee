// Objects in configuration files: written through the block dispatch in the
// scene's order and read back by the loader of their class.

#include "object_test_kinds.h"
#include "scene_fixture.h"

#include "server/config_file.h"
#include "server/data_objects.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"

#include "link/scene_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

using server_test::SceneTest;
using server_test::TestDataSets;
using server_test::TestObject;

// A slice-like kind that writes its name and the description of its data set.
class SavedObject : public TestObject {
public:
    using TestObject::TestObject;
    // An object that the file does not include writes nothing at all, not even an empty block. The
    // counter from the block start has to go to the matching block end.
    void SaveConfig(RecordFile_c& file, int) override {
        if (!file.Includes(MacroName()))
            return;
        const int counter = file.WriteBlockStart(kDataObjectBlock, GetObjectClass());
        const char* name = GetNameText();
        // The length counts the terminator, so a reader gets a complete C string.
        file.WriteRecord(slice::Name, RecordBytes, static_cast<int>(std::strlen(name)) + 1, name);
        SchemeInfo_c info;
        info.dataSetName = "grid";
        info.kind = DataSetKind::Gridded;
        info.characteristic = 2;
        info.variableNames.Append("t");
        // Writes a block of its own inside the object's block, which LoadSaved has to read as a
        // nested one.
        info.SaveConfig(file);
        file.WriteBlockEnd(kDataObjectBlock, GetObjectClass(), counter);
    }
};

struct Loaded {
    int32_t objectClass;
    std::string name;
    std::string dataSetName;
    DataSetKind kind;
    int variables;
};
// Filled by LoadSaved, a plain function that has no other place for its results; SetUp empties it.
std::vector<Loaded> loaded;

void LoadSaved(RecordFile_c& file, int32_t objectClass, int, DataFile*) {
    Loaded entry{objectClass, "", "", kNoDataSetKind, 0};
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    for (file.ReadRecord(&tag, &type, &length, &data);
         tag != RecordBlockEnd && tag != RecordEndOfData;
         file.ReadRecord(&tag, &type, &length, &data)) {
        char text[256];
        if (tag == 40 && RecordCopyText(type, length, data, text, sizeof text))
            entry.name = text;
        // Any nested block is taken for a data-set description. LoadConfig reads through that
        // block's end, so the end the loop stops at is the object's own.
        if (tag == RecordBlockStart) {
            SchemeInfo_c info;
            info.LoadConfig(file);
            entry.dataSetName = static_cast<const char*>(info.dataSetName);
            entry.kind = info.kind;
            entry.variables = info.variableNames.Count();
        }
    }
    loaded.push_back(entry);
}

class ObjectScenes : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SetOperatorKinds({});
        SetObjectKinds({});
        // The objects below name data set 100, and looking up a number that is not in the table
        // throws, so the entry must exist before they are made.
        data_.sets[100] = {DataSetKind::Gridded, 0, 0, {}};
        loaded.clear();
    }
    // Objects are removed from the last to the first while data_ still answers for their data set,
    // as members are destroyed after TearDown.
    void TearDown() override {
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        SetOperatorKinds({});
        SetObjectKinds({});
        SceneTest::TearDown();
    }
    TestDataSets data_;
};

TEST_F(ObjectScenes, ObjectsAndTheirScalingGoThroughAConfigurationFile) {
    // Nothing here deletes the objects: once made they are found through ObjectAt, and TearDown
    // removes them.
    new (ML_HERE) SavedObject("Slice A", ObjectSlice, 100);
    new (ML_HERE) SavedObject("Iso", ObjectIsosurface, 100);
    SetObjectScaling(0);
    const std::string path = scratch_.file("scene.cfg");
    WriteConfigFile(path.c_str());

    // The switch is turned to the opposite of the saved value, so the 0 found after reading can
    // only have come from the file.
    SetObjectScaling(1);
    static constexpr ObjectKind kSlices[] = {{ObjectSlice, LoadSaved}};
    SetObjectKinds(kSlices);
    ReadConfigFile(path.c_str());
    // The isosurface's class has no loader yet: its block is passed over.
    ASSERT_EQ(loaded.size(), 1u);
    // The counts and names come from the nested description that SavedObject wrote, not from data
    // set 100 itself.
    EXPECT_EQ(loaded[0].objectClass, ObjectSlice);
    EXPECT_EQ(loaded[0].name, "Slice A");
    EXPECT_EQ(loaded[0].dataSetName, "grid");
    EXPECT_EQ(loaded[0].kind, DataSetKind::Gridded);
    EXPECT_EQ(loaded[0].variables, 1);
    // The view state brought the objects' scaling switch back.
    EXPECT_EQ(GetObjectScaling(), 0);
    // This is still the Slice A made above, as LoadSaved records what it reads and makes no
    // object. Reading the file therefore changed the scaling of an object that already existed.
    EXPECT_EQ(ObjectAt(0)->GetScaling(), 0);
}

} // namespace
