/*
 * Stores slices in a scene configuration file and reads them back, checking what a load restores,
 * what it skips and what it reports. Some tests let the slices save themselves; others write
 * blocks and records by hand to control their exact content. A load runs in the live scene, so
 * slices that still exist keep their names and the loaded ones get a suffix, which lets a test
 * compare the two side by side. A file has to be closed after writing before it is opened for
 * reading, and the data sets have to exist at load time because stored slices refer to them by
 * description.
 */
#include "slice_fixture.h"

#include "server/config_blocks.h"
#include "server/object_config.h"
#include "server/operators.h"
#include "server/start_up.h"

#include "link/record_file.h"
#include "link/scene_format.h"

#include <cstring>

using namespace scene_tags;

namespace {

using namespace slice_test;
using model_test::SceneFile;

// Adds the steps of a save and a load to the slice fixture. The block writers are separate from
// Save so that a test can put operator blocks inside an object block before ending it.
class SliceConfigTest : public SliceTest {
protected:
    // Uses EXPECT because gtest's ASSERT cannot stand in a function that returns a value. A failed
    // open is therefore recorded but does not stop the writing.
    std::string Save() {
        const std::string path = scratch_.file("slices.cfg");
        SceneFile file;
        EXPECT_EQ(file.OpenWrite(path.c_str()), 1);
        for (int i = 0; i < SliceCount(); ++i)
            SliceAt(i)->SaveConfig(file, kSaveConfiguration);
        EXPECT_EQ(file.Close(), 1);
        return path;
    }
    // Reads the object blocks as a configuration load does; the file's
    // error flag.
    bool Load(const std::string& path) {
        SceneFile file;
        EXPECT_EQ(file.OpenRead(path.c_str()), 1);
        // The filter lets through object blocks alone. The outcome is taken from the file's error
        // flag, not from this call.
        ReadSceneBlocks(file, [](int kind) { return kind == kDataObjectBlock; });
        return file.ErrorFlag();
    }
    // The description block of a stored slice on a grid of class Ocean.
    static void Describe(RecordFile_c& file, SliceGrid* grid) {
        // Stores the name, class, kind and dimensions by which a load can find the data set again.
        // "Ocean" has to stay equal to the class name that SetUp uses.
        SchemeInfo_c info;
        info.dataSetName = grid->GetNameText();
        info.dataClassName = "Ocean";
        info.kind = DataSetKind::Gridded;
        info.characteristic = grid->GetDimensions();
        info.SaveConfig(file);
    }
    // Opens the object block of an index slice across K at slider 250 on the
    // grid, with its records and description; the block's counter.
    static int WriteIndexSlice(RecordFile_c& file, const char* name, SliceGrid* grid) {
        // The caller has to hand the counter to WriteBlockEnd. Until then the block is open, and
        // operator blocks written next are nested in it.
        const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
        // The length includes the terminating zero: "Copy" is written as 5 bytes.
        file.WriteRecord(slice::Name, RecordBytes, static_cast<int>(std::strlen(name)) + 1, name);
        const int32_t kind = SliceKindIndex, axis = 2;
        const double position = 250.0;
        file.WriteRecord(slice::Kind, RecordInt32, 4, &kind);
        file.WriteRecord(slice::Axis, RecordInt32, 4, &axis);
        file.WriteRecord(slice::Position, RecordDouble, 8, &position);
        Describe(file, grid);
        return counter;
    }
    // Compares whole names, so "Index" does not find "Index-1". Null means that no slice has the
    // name, which some tests use to show that a load made nothing.
    static Slice_c* Named(const char* name) {
        for (int i = 0; i < SliceCount(); ++i)
            if (std::strcmp(SliceAt(i)->GetNameText(), name) == 0)
                return SliceAt(i);
        return nullptr;
    }
    // A failed ASSERT leaves this helper but not the test that called it, so a test that goes on
    // to use one of the slices needs its own null check. Positions and angles have to be exactly
    // equal; operators are compared by their number, not by their settings.
    static void ExpectSameParameters(Slice_c* a, Slice_c* b) {
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetDataSetId(), b->GetDataSetId());
        EXPECT_EQ(a->Params().sliceKind, b->Params().sliceKind);
        EXPECT_EQ(a->Params().axis, b->Params().axis);
        EXPECT_EQ(a->Params().position, b->Params().position);
        EXPECT_EQ(a->Params().latticeX, b->Params().latticeX);
        EXPECT_EQ(a->Params().latticeY, b->Params().latticeY);
        EXPECT_EQ(a->Params().angle1, b->Params().angle1);
        EXPECT_EQ(a->Params().angle2, b->Params().angle2);
        EXPECT_EQ(a->Operators().Count(), b->Operators().Count());
    }
};

TEST_F(SliceConfigTest, SlicesOfEveryKindComeBackWithTheirParametersAndNames) {
    Grid("Ground", 4, 3, 1);
    SliceGrid* sea = Grid("Sea", 5, 4, 6);
    SliceMesh* lagoon = Mesh("Lagoon", 3, 3, 4);
    // Gives a slice to the one-level Ground. Sea and Lagoon have more levels and get none, as the
    // count of five below confirms: one automatic slice and four made by request.
    MakeAutomaticSlices(dataClass_);
    ASSERT_NE(Named("Ground Slice"), nullptr);
    Make(Request("Index", sea->GetId(), SliceKindIndex, 1, 250));
    Make(Request("Coordinate", sea->GetId(), SliceKindCoordinate, 2, -125.5));
    Make(Request("Layer", lagoon->GetId(), SliceKindIndex, 2, 100));
    ArbSliceData_t plane;
    // Ones at 0, 5, 10 and 15 make a 4 x 4 identity. The off-diagonal entry set next makes the
    // matrix differ from its transpose, so a load that swapped rows and columns would fail the
    // byte comparison.
    for (int k = 0; k < 16; ++k)
        plane.matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
    plane.matrix[1] = 0.25f;
    for (int k = 0; k < 3; ++k) {
        plane.translation[k] = 0.5f;
        plane.scale[k] = 4.0f;
    }
    plane.nu = 7;
    plane.nv = 5;
    SliceRequest_t arbitrary = Request("Arbitrary", sea->GetId(), SliceKindArbitrary, 2, -20);
    // The lattice sizes repeat the 7 by 5 of the plane.
    arbitrary.request.latticeX = 7;
    arbitrary.request.latticeY = 5;
    arbitrary.request.pitch = 0.5;
    arbitrary.request.yaw = -1.25;
    Make(arbitrary, &plane);
    ASSERT_EQ(SliceCount(), 5);
    const std::string path = Save();

    // Five slices are stored while the same five are live. Four are made anew and the automatic
    // one is filled in place, so the count goes from 5 to 9.
    EXPECT_FALSE(Load(path));
    // The automatic slice is found again; the others are made anew under
    // the first free "<name>-<n>".
    ASSERT_EQ(SliceCount(), 9);
    ExpectSameParameters(Named("Index"), Named("Index-1"));
    ExpectSameParameters(Named("Arbitrary"), Named("Arbitrary-1"));
    auto* loaded = dynamic_cast<SliceArb_c*>(Named("Arbitrary-1"));
    ASSERT_NE(loaded, nullptr);
    // Compares the whole structure as bytes, so matrix, translation, scale and lattice sizes have
    // to come back unchanged to the bit.
    EXPECT_EQ(std::memcmp(&loaded->CreateData(), &plane, sizeof plane), 0);
    // The request asked for axis 2. The comparison of the pair still passes because the original
    // reads 3 as well: an arbitrary slice does not keep the axis of its request.
    EXPECT_EQ(loaded->Params().axis, 3);
    ExpectSameParameters(Named("Coordinate"), Named("Coordinate-1"));
    ExpectSameParameters(Named("Layer"), Named("Layer-1"));
    EXPECT_EQ(Named("Ground Slice-1"), nullptr);
    // The operator blocks went to the switched-off operators of their type.
    EXPECT_EQ(Named("Ground Slice")->Operators().Count(), 9);
    // A name taken twice gets the next suffix.
    EXPECT_FALSE(Load(path));
    // "Index" and "Index-1" are both taken by now, so the second load has to move on to 2.
    EXPECT_NE(Named("Index-2"), nullptr);
}

TEST_F(SliceConfigTest, ARecordTooShortForItsValueIsReportedAndPassedOver) {
    SliceGrid* sea = Grid("Sea", 5, 4, 6);
    const std::string path = scratch_.file("short.cfg");
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
        file.WriteRecord(slice::Name, RecordBytes, 6, "Short");
        const int32_t kind = SliceKindIndex, axis = 2;
        file.WriteRecord(slice::Kind, RecordInt32, 4, &kind);
        file.WriteRecord(slice::Axis, RecordInt32, 4, &axis);
        const float half = 250.0f; // a double's record with four bytes
        file.WriteRecord(slice::Position, RecordDouble, 4, &half);
        Describe(file, sea);
        file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    // Takes the messages gathered so far, so that the search below looks at those of the load.
    BackMessages();
    Load(path);
    Slice_c* slice = Named("Short");
    ASSERT_NE(slice, nullptr);
    // Zero shows that the four bytes of 250.0f were not used for the position. The axis, written
    // before the damaged record, is kept.
    EXPECT_EQ(slice->Params().position, 0.0);
    EXPECT_EQ(slice->Params().axis, 2);
    bool reported = false;
    for (const std::string& text : Texts(BackMessages()))
        reported |= text.find("Damaged record 44") != std::string::npos;
    EXPECT_TRUE(reported);
}

// An operator block of a kind that slices do not have (labels, tags, particles: a set of points
// draws them) asks for what the slice cannot draw: the file is refused from it on, naming the
// slice and the kind, and nothing after it loads.
TEST_F(SliceConfigTest, AnOperatorBlockASliceCannotTakeRefusesTheFile) {
    SliceGrid* sea = Grid("Sea", 5, 4, 6);
    // Operators that slices do not have, with the end their writers give.
    const std::pair<int, const char*> foreign[] = {{OperatorShowTags, "Show Tags"},
                                                   {OperatorParticles, "Plot Particles"},
                                                   {OperatorLabels, "Plot Labels"},
                                                   {6, "Plot Labels"}};
    for (const auto& [type, name] : foreign) {
        // The cases share the same checks, so a failure has to say which operator type it belongs
        // to.
        SCOPED_TRACE(type);
        const std::string path = scratch_.file("foreign.cfg");
        {
            SceneFile file;
            ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
            // The first slice brings about the refusal; the second is there to show that reading
            // stopped.
            for (const char* slice : {"First", "Second"}) {
                const int counter = WriteIndexSlice(file, slice, sea);
                const int op = file.WriteBlockStart(kOperatorBlock, type);
                const int32_t on = 1;
                // The record code is built from the operator type: for type 6 it is 602.
                file.WriteRecord(type * 100 + 2, RecordInt32, 4, &on);
                // An operator block starts with kOperatorBlock but ends with its type in both
                // places, while the object block ends with the kind it began with. The inner block
                // has to be ended first.
                file.WriteBlockEnd(type, type, op);
                file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);
            }
            ASSERT_EQ(file.Close(), 1);
        }
        SceneFile file;
        ASSERT_EQ(file.OpenRead(path.c_str()), 1);
        ReadSceneBlocks(file, [](int kind) { return kind == kDataObjectBlock; });
        EXPECT_EQ(file.Refusal(), "object 'First' holds an operator block of kind " +
                                      std::to_string(type) + " (" + name +
                                      "), which a slice may not hold.");
        EXPECT_EQ(Named("Second"), nullptr);
        // Clears what the refused load left, last slice first, so that the next case starts from
        // an empty scene. Otherwise "First" would be taken and get a suffix, and the expected
        // message would no longer match.
        while (SliceCount() > 0)
            RemoveObject(SliceAt(SliceCount() - 1)->GetId());
    }
}

TEST_F(SliceConfigTest, OperatorBlocksOfOneKindGoToTheStandardOperatorThenToNewOnes) {
    SliceGrid* sea = Grid("Sea", 5, 4, 6);
    Slice_c* model = Make(Request("Model", sea->GetId(), SliceKindIndex, 2, 250));
    ASSERT_NE(model, nullptr);
    // Taken from a live slice, so the test does not depend on how many operators a new slice
    // starts with.
    const int standard = model->Operators().Count();
    const std::string path = scratch_.file("mixed.cfg");
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = WriteIndexSlice(file, "Copy", sea);
        // Two blocks of reference lines, switched on.
        for (int n = 0; n < 2; ++n) {
            const int op = file.WriteBlockStart(kOperatorBlock, OperatorRefLines);
            const int32_t on = 1;
            file.WriteRecord(ref_lines::Enabled, RecordInt32, 4, &on);
            file.WriteBlockEnd(OperatorRefLines, OperatorRefLines, op);
        }
        file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    ReadSceneBlocks(file, [](int kind) { return kind == kDataObjectBlock; });
    EXPECT_FALSE(file.ErrorFlag());
    EXPECT_FALSE(file.UnknownCode());
    Slice_c* copy = Named("Copy");
    ASSERT_NE(copy, nullptr);
    // The first block went to the standard operator of its type, the second
    // to a new one.
    ASSERT_EQ(copy->Operators().Count(), standard + 1);
    // One operator comes from the standard set and one from the second block. The new one is
    // appended, which puts it at index standard, the last place.
    int lines = 0;
    for (int i = 0; i < copy->Operators().Count(); ++i)
        lines += copy->Operators()[i]->GetType() == OperatorRefLines ? 1 : 0;
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(copy->Operators()[standard]->GetType(), OperatorRefLines);
}

// Covers a stored automatic slice whose live counterpart is gone: the load makes no replacement,
// and the error flag stays clear.
TEST_F(SliceConfigTest, AnAutomaticSliceOfADataSetWithoutOneIsSkipped) {
    SliceGrid* ground = Grid("Ground", 4, 3, 1);
    MakeAutomaticSlices(dataClass_);
    const std::string path = Save();
    // The automatic slice goes; loading finds nothing to fill.
    RemoveObject(Named("Ground Slice")->GetId());
    ASSERT_EQ(SliceCount(), 0);
    EXPECT_FALSE(Load(path));
    EXPECT_EQ(SliceCount(), 0);
    (void)ground;
}

// In contrast to the skipped automatic slice, a requested slice whose data set is missing sets the
// error flag and is named in a message.
TEST_F(SliceConfigTest, ADescriptionThatMatchesNoDataSetIsReported) {
    SliceGrid* sea = Grid("Sea", 5, 4, 6);
    Make(Request("Index", sea->GetId(), SliceKindIndex, 1, 250));
    const std::string path = Save();
    UnloadAllDataFiles();
    BackMessages();
    EXPECT_TRUE(Load(path));
    bool reported = false;
    for (const std::string& text : Texts(BackMessages()))
        reported |= text.find("Unable to process object 'Index'") != std::string::npos;
    EXPECT_TRUE(reported);
}

} // namespace
