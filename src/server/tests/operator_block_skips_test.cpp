// Operator blocks that no object takes are passed over whole, whichever form
// their end has, so that the objects after them still load; a block of a kind
// its object cannot have refuses the file.

#include "object_kinds_fixture.h"
#include "object_model_fixture.h"

#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/isosurface.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operator_kind_table.h"
#include "server/operator_kinds.h"
#include "server/operators.h"
#include "server/start_up.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "record_writes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace scene_tags;

namespace {

using model_test::SceneFile;

using record_test::Int;
using record_test::Text;

// Records that mark where a walk over an operator block stops, under tags that no operator block
// holds.
constexpr int kFirstMark = 7;
constexpr int kSecondMark = 8;
constexpr int kThirdMark = 9;

// The description block of a data set, as objects store it.
void Describe(RecordFile_c& file, DataSet* dataSet) {
    const int counter = file.WriteBlockStart(kDataSetInfoBlock, 0);
    Text(file, data_set_info::DataSetName, dataSet->GetNameText());
    Text(file, data_set_info::DataClassName, dataSet->GetDataClass()->GetNameText());
    Int(file, data_set_info::Kind, static_cast<int32_t>(dataSet->GetKind()));
    Int(file, data_set_info::Characteristic, dataSet->GetDimensions());
    file.WriteBlockEnd(kDataSetInfoBlock, 0, counter);
}

// An operator block of a type with a few records of its own; its end has
// the form the operator's writer uses, {type, type, n}, or the earlier
// {6, type, n}. A nested colour block inside is skipped with it.
void OperatorBlock(RecordFile_c& file, int type, bool earlierEnd) {
    const int counter = file.WriteBlockStart(kOperatorBlock, type);
    Int(file, type * 100 + 2, 1);
    Text(file, type * 100 + 1, "T");
    const int nested = file.WriteBlockStart(kScaleColorBlock, 1);
    Int(file, color_block::Count, 3);
    file.WriteBlockEnd(kScaleColorBlock, 1, nested);
    file.WriteBlockEnd(earlierEnd ? kOperatorBlock : type, type, counter);
}

// The stored object classes whose loader may have to pass operator blocks.
enum class Holder { SetOfPoints, Particles, Isosurface };

const char* HolderName(Holder holder) {
    switch (holder) {
    case Holder::SetOfPoints:
        return "set of points";
    case Holder::Particles:
        return "particle set";
    case Holder::Isosurface:
        return "isosurface";
    }
    return "";
}

class OperatorBlockSkips : public model_test::ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        // The point objects' and slices' loaders besides the isosurfaces'.
        InstallConfigBlocks();
        server_test::UseObjectKinds(
            {ObjectIsosurface, ObjectParticles, ObjectSetOfPoints, ObjectSlice});
        server_test::UseOperatorKinds(
            {OperatorLabels, OperatorShowTags, OperatorParticles, OperatorIsoRender},
            server_test::OtherKinds::Unmade);
        const std::string path = scratch_.file("data.txt");
        model_test::WriteDataFile(
            path, {"grid g class=c scalars=T", "discrete d class=c", "particle p class=c"});
        ASSERT_NE(Load(path, 1), nullptr);
        for (int i = 0; i < DataSet::All().Count(); ++i) {
            DataSet* set = DataSet::All()[i];
            const std::string name = set->GetNameText();
            (name == "g" ? grid_ : name == "d" ? points_ : particles_) = set;
        }
        ASSERT_NE(grid_, nullptr);
        ASSERT_NE(points_, nullptr);
        ASSERT_NE(particles_, nullptr);
    }

    // Writes an object that cannot be taken up (a set of points or particle
    // set whose data set has no such object, an isosurface of discrete data)
    // holding one operator block, then an isosurface that can be made.
    std::string WriteScene(Holder holder, int type, bool earlierEnd) {
        const std::string path = scratch_.file("scene.cfg");
        SceneFile file;
        EXPECT_EQ(file.OpenWrite(path.c_str()), 1);
        int counter = 0;
        switch (holder) {
        case Holder::SetOfPoints:
            counter = file.WriteBlockStart(kDataObjectBlock, ObjectSetOfPoints);
            Text(file, data_object::SetOfPointsName, "d");
            Describe(file, points_);
            break;
        case Holder::Particles:
            counter = file.WriteBlockStart(kDataObjectBlock, ObjectParticles);
            Text(file, data_object::ParticlesName, "p");
            Describe(file, particles_);
            break;
        case Holder::Isosurface:
            counter = file.WriteBlockStart(kDataObjectBlock, ObjectIsosurface);
            Text(file, data_object::IsosurfaceName, "Nowhere");
            Int(file, data_object::IsosurfaceType, 0);
            Describe(file, points_);
            break;
        }
        OperatorBlock(file, type, earlierEnd);
        file.WriteBlockEnd(kDataObjectBlock, StoredClass(holder), counter);

        counter = file.WriteBlockStart(kDataObjectBlock, ObjectIsosurface);
        Text(file, data_object::IsosurfaceName, "After");
        Int(file, data_object::IsosurfaceType, 0);
        Describe(file, grid_);
        const int render = file.WriteBlockStart(kOperatorBlock, OperatorIsoRender);
        Int(file, iso_render::On, 1);
        Text(file, iso_render::Variable, "T");
        file.WriteBlockEnd(OperatorIsoRender, OperatorIsoRender, render);
        file.WriteBlockEnd(kDataObjectBlock, ObjectIsosurface, counter);
        EXPECT_EQ(file.Close(), 1);
        return path;
    }
    static int StoredClass(Holder holder) {
        return holder == Holder::SetOfPoints ? ObjectSetOfPoints
               : holder == Holder::Particles ? ObjectParticles
                                             : ObjectIsosurface;
    }
    static bool Made(const char* name) {
        for (int i = 0; i < ObjectCount(); ++i)
            if (std::strcmp(ObjectAt(i)->GetNameText(), name) == 0)
                return true;
        return false;
    }

    DataSet* grid_ = nullptr;
    DataSet* points_ = nullptr;
    DataSet* particles_ = nullptr;
};

TEST_F(OperatorBlockSkips, TheObjectAfterAnUntakenOperatorBlockStillLoads) {
    // The point sets' own objects go, so nothing takes their stored blocks.
    for (DataSet* set : {points_, particles_})
        for (int objectClass : {ObjectSetOfPoints, ObjectParticles})
            if (AnalObject_c* object = set->FindObject(objectClass))
                RemoveObject(object->GetId());
    for (Holder holder : {Holder::SetOfPoints, Holder::Particles, Holder::Isosurface}) {
        for (const OperatorKind& kind : ServerOperatorKinds()) {
            const int type = kind.type;
            // A block of a kind the object cannot have refuses the file from it on.
            const bool held = FindOperatorKind(type, StoredClass(holder)) != nullptr;
            for (bool earlierEnd : {false, true}) {
                const std::string path = WriteScene(holder, type, earlierEnd);
                SceneFile file;
                ASSERT_EQ(file.OpenRead(path.c_str()), 1);
                const SceneReadEnd end = ReadSceneBlocks(file, ConfigFileKind);
                if (held) {
                    EXPECT_EQ(end, SceneReadEnd::Normal);
                }
                EXPECT_EQ(file.Refusal().empty(), held) << file.Refusal();
                EXPECT_EQ(Made("After"), held)
                    << HolderName(holder) << " with operator block " << type
                    << (earlierEnd ? " ending {6, type, n}" : " ending {type, type, n}");
                while (ObjectCount() > 0)
                    RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
                ONR_Reset();
            }
        }
    }
}

TEST_F(OperatorBlockSkips, ABlockEndsAtEitherFormOfItsEndAndOnlyThere) {
    const std::string path = scratch_.file("blocks.cfg");
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        file.WriteBlockStart(kOperatorBlock, OperatorLabels); // counter 1
        // Ends of other blocks, and of this one with another counter, do not end it.
        file.WriteBlockEnd(kOperatorBlock, OperatorContours, 1);
        file.WriteBlockEnd(OperatorLabels, OperatorLabels, 2);
        file.WriteBlockEnd(kAnnotationBlock, OperatorLabels, 1);
        Int(file, kFirstMark, 7);
        file.WriteBlockEnd(OperatorLabels, OperatorLabels, 1);
        Int(file, kSecondMark, 8);
        file.WriteBlockEnd(kOperatorBlock, OperatorLabels, 1);
        Int(file, kThirdMark, 9);
        ASSERT_EQ(file.Close(), 1);
    }
    SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    file.ReadRecord(&tag, &type, &length, &data);
    ASSERT_EQ(tag, RecordBlockStart);
    const size_t inside = file.ReadPosition();
    // A block of another kind ends only at its own end.
    SkipBlock(file, kAnnotationBlock, OperatorLabels, 1);
    file.ReadRecord(&tag, &type, &length, &data);
    EXPECT_EQ(tag, kFirstMark);
    // An operator block passes the ends of other blocks, and of its type
    // with another counter, and ends at {type, type, n}...
    file.SetReadPosition(inside);
    SkipBlock(file, kOperatorBlock, OperatorLabels, 1);
    file.ReadRecord(&tag, &type, &length, &data);
    EXPECT_EQ(tag, kSecondMark);
    // ... or at the earlier {6, type, n}.
    SkipBlock(file, kOperatorBlock, OperatorLabels, 1);
    file.ReadRecord(&tag, &type, &length, &data);
    EXPECT_EQ(tag, kThirdMark);
    // A missing end runs to the end of the data.
    file.SetReadPosition(inside);
    SkipBlock(file, kOperatorBlock, OperatorStreamLines, 1);
    EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
}

} // namespace
