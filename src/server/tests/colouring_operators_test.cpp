/*
 * Checks how a slice's contour, coloured-field, coloured-line and shape operators keep options,
 * colour a known ramp and survive being saved and loaded. The fixture builds a new grid and slice
 * for each test, and the tests find their operators in the slice by type. Options go in as raw
 * words through Words and SetOptions, what is drawn is read from an OperatorDrawing made before
 * the call to Draw, and SaveBlock and LoadBlock pass one configuration block through a scratch
 * file. Order matters throughout: options are kept for the variable current at the time, so the
 * variable is set first, and an operator must be enabled before it is saved.
 */
#include "listed_operators.h"
#include "slice_fixture.h"

#include "colour_fixture.h"
#include "operator_drawing.h"

#include "server/color_fields.h"
#include "server/color_lines.h"
#include "server/contour_operator.h"
#include "server/scale_color_block.h"
#include "server/scaled_plot_operator.h"
#include "server/shapes.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/stroke_text.h"
#include "tolix/text_sizes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

using namespace slice_test;
using server_test::OperatorDrawing;

// A slice over a flat 11 x 11 grid in scene units whose "T" is x / 1000
// (0 to 1 from left to right) and "S" its negative.
class ColouringOperators : public SliceTest {
protected:
    void SetUp() override {
        SliceTest::SetUp();
        // Contours here are drawn without labels: no font is loaded, whatever
        // tests ran before in the same process.
        STUnloadFonts();
        // The kinds are chosen before the slice is made below, and the tests then expect it to
        // hold operators of the four kinds tested here.
        server_test::UseOperatorKinds({OperatorLabels, OperatorShowTags, OperatorParticles,
                                       OperatorContours, OperatorColorFields, OperatorColorLines,
                                       OperatorShapes});
        grid = Grid("Field", 11, 11, 1);
        // Columns lie 100 units apart, so i = 10 is x = 1000, while the height is just the layer
        // number, 0 in this one-layer grid.
        grid->point = [](int i, int j, int k, int) {
            return DataPoint{100.0f * static_cast<float>(i), 100.0f * static_cast<float>(j),
                             static_cast<float>(k)};
        };
        // The value depends on the column alone, which makes each line of constant "T" run
        // vertically at x = 1000 * T. A level of 0.95, between columns 9 (0.9) and 10 (1.0),
        // belongs at x = 950.
        grid->value = [](int i, int, int, int) { return 0.1f * static_cast<float>(i); };
        slice = Make(Request("Field", grid->GetId(), SliceKindFlat, 2, 0));
        ASSERT_NE(slice, nullptr);
    }

    // Walks the slice's list and returns the first operator that dynamic_cast accepts as a T, or
    // nullptr when there is none. With two operators of one kind, a test keeps the pointer
    // AddOperator gave it for the second.
    template <class T> T* Operator() {
        for (int k = 0; k < slice->Operators().Count(); ++k)
            if (auto* op = dynamic_cast<T*>(slice->Operators()[k]))
                return op;
        return nullptr;
    }

    // Copies an option record byte for byte into the word array SetOptions takes. The array is
    // zeroed first, so words behind a short record are 0. The size is not checked against the
    // array, so a record must not be larger than OperatorOptionWords.
    static OperatorOptionWords Words(const void* record, size_t size) {
        OperatorOptionWords words{};
        std::memcpy(words.data(), record, size);
        return words;
    }

    // Returns the exact bytes the operator saved, for comparing whole files. The file is closed
    // before it is read back, so that buffered output has reached it. EXPECT is used because an
    // ASSERT cannot stand in a function that returns a value.
    std::string SaveBlock(Operator_c* op, const std::string& name) {
        const std::string path = scratch_.file(name);
        colour_test::TestRecordFile file;
        EXPECT_EQ(file.OpenWrite(path.c_str()), 1);
        op->SaveConfig(file, 0);
        EXPECT_EQ(file.Close(), 1);
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Reads the single operator block of the file into op.
    void LoadBlock(Operator_c* op, const std::string& name) {
        // The start record is read here and not by LoadConfig, which receives the second and third
        // of its three numbers as arguments. A failed ASSERT leaves only this helper; the calling
        // test goes on.
        const std::string path = scratch_.file(name);
        colour_test::TestRecordFile file;
        ASSERT_EQ(file.OpenRead(path.c_str()), 1);
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        ASSERT_EQ(tag, RecordBlockStart);
        int16_t start[3] = {0, 0, 0};
        RecordTake(type, length, data, RecordInt16, start, 3);
        op->LoadConfig(file, start[1], start[2]);
        EXPECT_FALSE(file.ErrorFlag());
    }

    // Plots the operator for its own current variable, as the first pass of one unless told
    // otherwise. The static_cast is not checked at run time, so op must really be a
    // PlotOperator_c.
    void Draw(Operator_c* op, int pass = 1, int count = 1) {
        PassRecord record;
        record.pass = pass;
        record.count = count;
        op->Plot(grid, static_cast<PlotOperator_c*>(op)->GetVariableName(), record, 0);
    }

    // Both are set in SetUp and valid for one test, as the test framework makes a new fixture
    // object each time.
    SliceGrid* grid = nullptr;
    Slice_c* slice = nullptr;
};

// A variable named as long as a data set's names may be comes back whole from each operator's
// block, and the operator loaded from it shows that variable.
TEST_F(ColouringOperators, TheLongestVariableNameComesBackWholeFromEachBlock) {
    // The shorter name equals the longest with one character lost. A save or load that dropped a
    // character would therefore still name a variable of the grid, and only the exact comparison
    // below would tell.
    const std::string longest(static_cast<size_t>(TXNameLength), 'L');
    const std::string shorter = longest.substr(1);
    grid->Scalars().Append(new DataScalar(2, shorter.c_str(), "K", "", 1, nullptr, -1, 1));
    grid->Scalars().Append(new DataScalar(3, longest.c_str(), "K", "", 1, nullptr, -1, 1));
    for (PlotOperator_c* op : std::initializer_list<PlotOperator_c*>{
             Operator<Contours_c>(), Operator<ColorFields_c>(), Operator<ColorLines_c>(),
             Operator<Shapes_c>()}) {
        ASSERT_NE(op, nullptr);
        const std::string kind = std::to_string(op->GetType());
        op->SetVariableName(longest.c_str());
        op->Enable();
        const std::string saved = SaveBlock(op, kind + "-longest.cfg");
        // Looking into the saved bytes tests the writing by itself, so a failure here is told
        // apart from one in the loading below.
        EXPECT_NE(saved.find(longest), std::string::npos) << kind;
        // The block is loaded into a new operator because the saved one already has the name and
        // would pass even if loading did nothing.
        auto* fresh = dynamic_cast<PlotOperator_c*>(slice->AddOperator(op->GetType()));
        ASSERT_NE(fresh, nullptr);
        LoadBlock(fresh, kind + "-longest.cfg");
        EXPECT_EQ(std::string(fresh->GetVariableName()), longest) << kind;
    }
}

// Operators start disabled, which is why the other tests call Enable before drawing or saving. The
// loop has asserted that each pointer is set before the types are read through them.
TEST_F(ColouringOperators, TheSliceGetsEachOperatorSwitchedOff) {
    for (Operator_c* op : std::initializer_list<Operator_c*>{
             Operator<Contours_c>(), Operator<ColorFields_c>(), Operator<ColorLines_c>(),
             Operator<Shapes_c>()}) {
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->IsEnabled(), 0);
    }
    EXPECT_EQ(Operator<Contours_c>()->GetType(), OperatorContours);
    EXPECT_EQ(Operator<ColorFields_c>()->GetType(), OperatorColorFields);
    EXPECT_EQ(Operator<ColorLines_c>()->GetType(), OperatorColorLines);
    EXPECT_EQ(Operator<Shapes_c>()->GetType(), OperatorShapes);
}

// Options are stored under the variable current when SetOptions is called. The test sets "T", then
// "S", then returns to "T" and expects both records still to be there.
TEST_F(ColouringOperators, ContoursGetDefaultLevelsPerVariable) {
    Contours_c* contours = Operator<Contours_c>();
    contours->SetVariableName("T");
    float maximum = 0, minimum = 0;
    // The maximum comes first, both here and in DefaultContourLevels; for "T" the pair is 1 and 0.
    slice->GetScalarRange("T", &maximum, &minimum);
    // The unset record stores default levels and colours nothing.
    const ContourOptions unset;
    contours->SetOptions(Words(&unset, sizeof unset));
    EXPECT_TRUE(contours->OptionsOf("T") == DefaultContourLevels(maximum, minimum, 15));
    EXPECT_EQ(contours->Colouring(), 0);
    ContourOptions own = DefaultContourLevels(maximum, minimum, 15);
    own.interval = 0.25f;
    own.colourLines = 1;
    contours->SetOptions(Words(&own, sizeof own));
    EXPECT_EQ(contours->Colouring(), 1);
    // "S" gets 0.5 while "T" holds 0.25. One record shared by both variables would give 0.5 for
    // "T" in the check below.
    contours->SetVariableName("S");
    ContourOptions other = own;
    other.interval = 0.5f;
    contours->SetOptions(Words(&other, sizeof other));
    contours->SetVariableName("T");
    EXPECT_FLOAT_EQ(contours->OptionsOf("T").interval, 0.25f);
    EXPECT_FLOAT_EQ(contours->OptionsOf("S").interval, 0.5f);
    // An explicit count beyond the record is kept within it.
    own.explicitLevels = 1;
    own.levelCount = 500;
    contours->SetOptions(Words(&own, sizeof own));
    EXPECT_EQ(contours->OptionsOf("T").levelCount, kMaxContourLevels);
}

TEST_F(ColouringOperators, FillingContoursAreCountedOncePerOperator) {
    Contours_c* first = Operator<Contours_c>();
    auto* second = dynamic_cast<Contours_c*>(slice->AddOperator(OperatorContours));
    ASSERT_NE(second, nullptr);
    first->SetVariableName("T");
    second->SetVariableName("T");
    ContourOptions record = DefaultContourLevels(1.0f, 0.0f, 10);
    // Changes only the fill flag of the shared record, applies it to one operator and returns the
    // slice's count afterwards, so each line below is one step of the count.
    const auto fill = [&](Contours_c* op, int on) {
        record.fill = on;
        op->SetOptions(Words(&record, sizeof record));
        return FillingContourCount(slice);
    };
    EXPECT_EQ(fill(first, 1), 1);
    EXPECT_EQ(fill(second, 1), 2);
    EXPECT_EQ(fill(first, 1), 2) << "setting it again changes nothing";
    EXPECT_EQ(fill(first, 0), 1);
    EXPECT_EQ(fill(second, 0), 0);
    EXPECT_EQ(fill(second, 0), 0);
    // A saved filling operator loaded again counts once.
    fill(first, 1);
    // Without this the block would not be written, since a disabled operator saves nothing, and
    // the loads below would have no start record to read.
    first->Enable();
    SaveBlock(first, "filling.cfg");
    // The operator already counts as filling when the block is loaded, twice over. Adding one at
    // each load without regard to its present state would give 3 in place of 1.
    LoadBlock(first, "filling.cfg");
    LoadBlock(first, "filling.cfg");
    EXPECT_EQ(FillingContourCount(slice), 1);
}

TEST_F(ColouringOperators, ContoursOfARampAreEvenlySpacedVerticalRuns) {
    Contours_c* contours = Operator<Contours_c>();
    contours->SetVariableName("T");
    ContourOptions record;
    // Levels step down from the top: 0.95, 0.85 and so on to 0.05, ten in all, since the next,
    // -0.05, is below the bottom. They fall halfway between the grid's values, so no line runs
    // along a column.
    record.top = 0.95f;
    record.bottom = 0.0f;
    record.interval = 0.1f;
    record.lineWidth = 2;
    contours->SetOptions(Words(&record, sizeof record));
    contours->Enable();
    OperatorDrawing drawing;
    Draw(contours);
    ASSERT_EQ(drawing.lines.size(), 10u);
    for (size_t k = 0; k < drawing.lines.size(); ++k) {
        // The lines are expected from the top level down: k = 0 gives x = 950 and k = 9 gives x =
        // 50.
        const float x = 1000.0f * (0.95f - 0.1f * static_cast<float>(k));
        for (const SGLPoint3& p : drawing.lines[k].points)
            EXPECT_NEAR(p.x, x, 0.05f);
        EXPECT_EQ(drawing.lines[k].colour, 25);
    }
    // Over a coloured field the lines take the other contour colour.
    Operator<ColorFields_c>()->SetVariableName("T");
    // The field is only enabled, not drawn. The contours take their colour from the state of the
    // slice's other operator, 23 here in place of 25.
    Operator<ColorFields_c>()->Enable();
    drawing.lines.clear();
    Draw(contours);
    ASSERT_FALSE(drawing.lines.empty());
    EXPECT_EQ(drawing.lines[0].colour, 23);
}

TEST_F(ColouringOperators, ColouredFieldIndicesRiseFromLeftToRight) {
    ColorFields_c* field = Operator<ColorFields_c>();
    field->SetVariableName("T");
    field->Enable();
    OperatorDrawing drawing;
    Draw(field);
    const auto& corners = drawing.triangles.corners;
    const auto& colours = drawing.triangles.colours;
    // The 11 x 11 points make 10 x 10 cells of four triangles each, hence 400 triangles with three
    // corners apiece.
    ASSERT_EQ(corners.size(), 3u * 400u);
    for (size_t a = 0; a < corners.size(); ++a) {
        // Comparing all pairs would take 1.44 million steps, so b takes only every 37th corner, 33
        // of them. As 37 is no multiple of 3, the sample still visits all three corner positions
        // of the triangles.
        for (size_t b = 0; b < corners.size(); b += 37) {
            // The margin of one unit keeps corners of the same column out of the comparison. Equal
            // colours are allowed, because neighbouring values may share an index.
            if (corners[a].x < corners[b].x - 1.0f) {
                EXPECT_LE(colours[a], colours[b]);
            }
        }
    }
    EXPECT_LT(colours.front(), colours[corners.size() / 2 + 1] + 1);
    EXPECT_FALSE(drawing.CallsOf("SmoothShading(1)").empty());
    // Cut by limits per variable: everything at or above 0.55 goes.
    ColorFieldOptions record;
    record.upper = 0.55f;
    field->SetOptions(Words(&record, sizeof record));
    // The corners of the uncut drawing reach x = 1000 and would fail the check below if they were
    // still in the record.
    drawing.triangles = {};
    Draw(field);
    // The bound is 600 and not 550: the value 0.55 lies inside the cells between the columns at
    // 500 and 600, and the check leaves room up to the end of those cells.
    for (const SGLPoint3& p : drawing.triangles.corners)
        EXPECT_LE(p.x, 600.0f);
    field->SetVariableName("S");
    // "S" was given no limits, so its upper one is the largest float, which cuts nothing, while
    // "T" keeps its own.
    EXPECT_EQ(field->LimitsOf("S").first, 3.4028235e38f);
    EXPECT_EQ(field->LimitsOf("T").first, 0.55f);
}

TEST_F(ColouringOperators, CubeGlyphsAreColouredByValueWithOutlines) {
    Shapes_c* shapes = Operator<Shapes_c>();
    shapes->SetVariableName("T");
    shapes->Enable();
    OperatorDrawing drawing;
    Draw(shapes);
    // One cube of 12 triangles per grid point, each outlined.
    EXPECT_EQ(drawing.CallsOf("ColorTriangles(12)").size(), 121u);
    // A single stroke along the 12 edges of a cube has to retrace three of them, which makes 15
    // segments and 16 points.
    EXPECT_EQ(drawing.CallsOf("Polyline(16)").size(), 121u);
    const auto& colours = drawing.triangles.colours;
    ASSERT_EQ(colours.size(), 121u * 36u);
    // Points left to right along the first row: colours rise.
    for (size_t i = 1; i < 11; ++i)
        EXPECT_GE(colours[36 * i], colours[36 * (i - 1)]);
    EXPECT_GT(colours[36 * 10], colours[0]);
}

// Each operator is saved, loaded into a new one of its kind and saved again. A setting lost on the
// way in or out shows as a difference in the bytes, provided its value here is not the one a new
// operator starts with.
TEST_F(ColouringOperators, ConfigurationRoundTripsGiveIdenticalBytes) {
    Contours_c* contours = Operator<Contours_c>();
    ColorFields_c* field = Operator<ColorFields_c>();
    ColorLines_c* lines = Operator<ColorLines_c>();
    Shapes_c* shapes = Operator<Shapes_c>();
    for (PlotOperator_c* op : std::initializer_list<PlotOperator_c*>{contours, field, lines, shapes}) {
        op->SetVariableName("T");
        op->Enable();
    }
    ContourOptions contourRecord = DefaultContourLevels(1.0f, 0.0f, 10);
    contourRecord.explicitLevels = 1;
    contourRecord.levelCount = 3;
    contourRecord.levels[0] = 0.9f;
    contourRecord.levels[1] = 0.5f;
    contourRecord.levels[2] = 0.1f;
    contourRecord.fill = 1;
    contourRecord.stipple = 3;
    contours->SetOptions(Words(&contourRecord, sizeof contourRecord));
    ColorFieldOptions fieldRecord{0.8f, 0.1f, 25.0f, 1, 4};
    field->SetOptions(Words(&fieldRecord, sizeof fieldRecord));
    ColorLineOptions lineRecord{2.7f, 0.9f, 0.05f};
    lines->SetOptions(Words(&lineRecord, sizeof lineRecord));
    ShapeOptions shapeRecord;
    shapeRecord.kind = 2;
    shapeRecord.size = 1.5f;
    shapeRecord.byTransparency = 1;
    shapeRecord.offset[2] = 3.0f;
    // A name as long as its field is cut to fit.
    const std::string longName(80, 'N');
    // snprintf writes at most the size of the field, terminator included, so the 80 characters are
    // cut and the field stays a proper string.
    std::snprintf(shapeRecord.sizeName.data(), sizeof shapeRecord.sizeName, "%s",
                  longName.c_str());
    shapeRecord.upper = 0.75f;
    shapes->SetOptions(Words(&shapeRecord, sizeof shapeRecord));
    for (PlotOperator_c* op : std::initializer_list<PlotOperator_c*>{contours, field, lines, shapes}) {
        const std::string name = std::to_string(op->GetType());
        const std::string first = SaveBlock(op, name + "-first.cfg");
        ASSERT_GT(first.size(), 40u) << name;
        // The block ends as {type, type, n}, n the counter of its start (1).
        const auto type = static_cast<char>(op->GetType());
        // The expected string is built from single characters because it contains zero bytes, at
        // which a plain literal would end. The type and the counter take two bytes each, high byte
        // first. The size check above keeps the subtraction from wrapping below zero.
        EXPECT_EQ(first.substr(first.size() - 12),
                  std::string({'\x7e', '\xd4', 0, 1, 0, 6, 0, type, 0, type, 0, 1}))
            << name;
        // The new operator is neither enabled nor given a variable here: both must come out of the
        // block. If it stayed disabled, the second save would write no block.
        auto* fresh = dynamic_cast<PlotOperator_c*>(slice->AddOperator(op->GetType()));
        ASSERT_NE(fresh, nullptr);
        LoadBlock(fresh, name + "-first.cfg");
        EXPECT_EQ(fresh->IsEnabled(), 1) << name;
        EXPECT_STREQ(fresh->GetVariableName(), "T");
        const std::string second = SaveBlock(fresh, name + "-second.cfg");
        EXPECT_EQ(first, second) << "operator type " << name;
    }
    // A disabled operator writes nothing.
    contours->Disable();
    EXPECT_TRUE(SaveBlock(contours, "disabled.cfg").size() <= 64u);
}

TEST_F(ColouringOperators, LoadingKeepsFiftyExplicitLevels) {
    const std::string path = scratch_.file("levels.cfg");
    {
        colour_test::TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // The counter returned for the start has to be handed to WriteBlockEnd, which closes the
        // block with the same one.
        const int counter = file.WriteBlockStart(kOperatorBlock, OperatorContours);
        // Writes 51 levels, from 1.00 down to 0.50, one more than is kept. The 50th, at index 49,
        // is 1 - 0.49 = 0.51, and the last, 0.50, is dropped.
        for (int k = 0; k < 51; ++k) {
            const float level = 1.0f - 0.01f * static_cast<float>(k);
            file.WriteRecord(contours::Level, RecordFloat, 4, &level);
        }
        file.WriteBlockEnd(kOperatorBlock, OperatorContours, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    Contours_c* contours = Operator<Contours_c>();
    // The block written above names no variable, so "T" is made current before loading, and the
    // levels are looked up under it afterwards.
    contours->SetVariableName("T");
    LoadBlock(contours, "levels.cfg");
    const ContourOptions record = contours->OptionsOf("T");
    EXPECT_EQ(record.explicitLevels, 1);
    EXPECT_EQ(record.levelCount, 50);
    EXPECT_FLOAT_EQ(record.levels[49], 0.51f);
}

TEST_F(ColouringOperators, OptionRepliesCarryTheCurrentVariable) {
    ColorFields_c* field = Operator<ColorFields_c>();
    const std::string longName(70, 'V');
    field->SetVariableName(longName.c_str());
    // The name is cut to its 64-byte field.
    OperatorOptionsReply reply;
    grid->Scalars().Append(new DataScalar(2, longName.c_str(), "", "", 1, nullptr, -1, 1));
    EXPECT_NO_FATAL_FAILURE(field->SendOptions(reply));
    // The buffer has one zeroed byte more than the field, so strlen stops inside it even if the
    // field came without a terminator. Of the 70 characters 63 remain, the 64th byte being the
    // terminator.
    char name[65] = {};
    std::memcpy(name, &reply.words[2], 64);
    EXPECT_EQ(std::strlen(name), 63u);
}

} // namespace
