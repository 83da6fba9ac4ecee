// Sets of points with their standard operators, value labels and tags, and
// particle sets with the particle operator.

#include "drawing_overlay.h"
#include "model_fixture.h"
#include "record_writes.h"

#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/data_variables.h"
#include "server/object_config.h"
#include "server/operators.h"
#include "server/plot_particles.h"
#include "server/point_objects.h"
#include "server/server_state.h"
#include "server/shapes.h"
#include "server/value_labels.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/scene_format.h"
#include "sgl/stroke_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

using namespace scene_tags;

namespace {

using model_test::BoundedSet;
using model_test::ModelTest;
using model_test::SceneFile;

// A discrete data set held in memory: points, one scalar "temp" in K, lines
// and tags, all of one frame.
class PointsData : public BoundedSet<DataDiscrete> {
public:
    // No file is read for this set, so the constructor appends the scalar itself. Labels find it
    // by the name "temp", and its units "K" are what the unit test expects behind the value.
    explicit PointsData(const char* name) : BoundedSet<DataDiscrete>(name, nullptr, nullptr, 0) {
        scalars_.Append(new DataScalar(1, "temp", "K", "", 1, nullptr, -1, 1));
    }
    // Line i joins point a[i] to point b[i]. Nothing is checked here, so tests can pass indices
    // outside the points. Both arrays need the same length, because GetLineData takes its count
    // from the first one alone.
    void SetLines(std::vector<int32_t> a, std::vector<int32_t> b) {
        first = std::move(a);
        second = std::move(b);
        linesExist_ = 1;
    }
    // Texts are stored in slots of 8 bytes with no separators, so text i starts at byte i * 8.
    // "north" fills 5 bytes and leaves 3 zeros; a text of 8 or more characters is cut to 8 and has
    // no terminating zero. There must be at least as many texts as nodes, since the record's count
    // comes from the nodes.
    void SetTags(const std::vector<std::string>& texts, std::vector<int32_t> nodes) {
        tagWidth = 8;
        tagTexts.assign(texts.size() * 8, '\0');
        for (size_t i = 0; i < texts.size(); ++i)
            std::memcpy(tagTexts.data() + i * 8, texts[i].c_str(),
                        std::min<size_t>(8, texts[i].size()));
        tagNodes = std::move(nodes);
        tagsExist_ = 1;
    }

    // The record points straight into the vectors, so it holds until they are changed or the data
    // set goes. Null stands for a data set without tags, which differs from a record with a count
    // of zero.
    DataTagRecord* GetTagData(int) override {
        if (!tagsExist_)
            return nullptr;
        tags = {tagTexts.data(), tagNodes.data(), static_cast<int>(tagNodes.size()), tagWidth};
        return &tags;
    }
    // Tags, lines, locations and scalars share this one counter, so a test sees how many arrays
    // were given back but not which.
    void ReleaseTagData(int) override { ++releases; }
    DataLineRecord* GetLineData(int) override {
        if (!linesExist_)
            return nullptr;
        lines = {first.data(), second.data(), static_cast<int>(first.size())};
        return &lines;
    }
    void ReleaseLineData(int) override { ++releases; }
    // The frame asked for is noted but does not select anything: the same positions are returned
    // for each frame. The count is in points, a third of the number of floats.
    float* GetLocations(int, int frame, int& count) override {
        frames.push_back(frame);
        count = static_cast<int>(xyz.size() / 3);
        return xyz.data();
    }
    void ReleaseLocations(int, int) override { ++releases; }
    int GetNumPoints(int, int) override { return static_cast<int>(xyz.size() / 3); }
    float* GetScalarData(int, int) override { return values.data(); }
    void ReleaseScalarData(int, int) override { ++releases; }
    // Maximum and minimum share the value array, because with a single frame a point's extremes
    // over time are its one value.
    void GetScalarMaxMinFields(int, int& count, float** maximum, float** minimum) override {
        count = static_cast<int>(values.size());
        *maximum = values.data();
        *minimum = values.data();
    }
    void ReleaseScalarMaxMinFields(int) override {}
    // A count of 0 says there are no vector fields; the two pointers are left unset, so a caller
    // must look at the count first.
    void GetVectorMaxMinFields(int, int& count, float**, float**) override { count = 0; }
    void ReleaseVectorMaxMinFields(int) override {}
    int GetMaxPoints(int) override { return static_cast<int>(xyz.size() / 3); }

    std::vector<float> xyz, values;
    std::vector<int32_t> first, second, tagNodes;
    std::vector<char> tagTexts;
    int tagWidth = 0;
    // The two records are members because the getters return their addresses, which must outlive
    // the call.
    DataTagRecord tags;
    DataLineRecord lines;
    std::vector<int> frames;
    int releases = 0;
};

// A particle data set held in memory.
class ParticlesData : public BoundedSet<DataParticle> {
public:
    explicit ParticlesData(const char* name)
        : BoundedSet<DataParticle>(name, nullptr, nullptr, 0) {}
    DataTagRecord* GetTagData(int) override { return nullptr; }
    void ReleaseTagData(int) override {}
    DataLineRecord* GetLineData(int) override { return nullptr; }
    void ReleaseLineData(int) override {}
    // An empty vector may still return a non-null data pointer, so the empty case is turned into
    // null explicitly. The test for missing positions depends on it.
    float* GetLocations(int, int) override { return xyz.empty() ? nullptr : xyz.data(); }
    void ReleaseLocations(int) override { ++releases; }
    int32_t* GetSubstances(int) override { return substances.data(); }
    void ReleaseSubstances(int) override { ++releases; }
    int GetNumPoints(int) override { return static_cast<int>(xyz.size() / 3); }

    std::vector<float> xyz;
    std::vector<int32_t> substances;
    int releases = 0;
};

// Every glyph two strokes, so that text draws through the table.
void WriteEvenFont(const std::string& path) {
    // Binary mode keeps the bytes as they are on systems that translate line ends. The 96 glyphs
    // are identical and take 8 bytes each, 768 in all; because they are alike, even the blank
    // gives strokes and the amount of drawing grows evenly with the length of a text.
    std::ofstream out(path, std::ios::binary);
    for (int glyph = 0; glyph < 96; ++glyph) {
        out.put(0).put(3);
        out.put(static_cast<char>(5)).put(static_cast<char>(-5));
        out.put(0).put(0).put(1).put(1);
    }
}

// Fixture for the tests on point sets. It owns the data sets through the two vectors, while
// objects made by MakeSet are registered with the server and are taken away by id, either in the
// test or in TearDown.
class PointObjects : public ModelTest {
protected:
    // The base set-up comes first, as the scratch directory and the drawing record belong to it.
    // The font has to be loaded before a test draws text; if loading fails, the assertion keeps
    // the test body from running.
    void SetUp() override {
        ModelTest::SetUp();
        server_test::InstallDrawingOverlay();
        WriteEvenFont(scratch_.file("even.fnt"));
        ASSERT_EQ(STFontLoad(scratch_.file("even.fnt").c_str(), 1), 1);
    }
    // Objects go before the data sets they were made on, and both before the base is torn down.
    // Taking the last object each time keeps the index valid while the list shrinks.
    void TearDown() override {
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        sets_.clear();
        particles_.clear();
        ModelTest::TearDown();
    }

    // Four points lie on the x axis, 10 apart, so a drawn position tells which point it came from.
    // Their values cover the cases labels must tell apart: an ordinary number, the fill value, NaN
    // and a negative number. The returned pointer stays valid when more sets are made, because the
    // vector moves only the owning pointers.
    PointsData* MakeData(bool lines, bool tags) {
        auto data = std::make_unique<PointsData>("stations");
        data->xyz = {0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0};
        data->values = {1.5f, 9.96921e36f, NAN, -4.0f};
        // The points are 0 to 3. The five lines are 0-1, 1-2, 2-7, 3-0 and -1-0, so the third and
        // the fifth have an end that does not exist.
        if (lines)
            data->SetLines({0, 1, 2, 3, -1}, {1, 2, 7, 0, 0});
        // "north" and "south" sit on points 0 and 2; "far" and "west" name nodes 9 and -3, one
        // beyond each end of the range.
        if (tags)
            data->SetTags({"north", "far", "south", "west"}, {0, 9, 2, -3});
        sets_.push_back(std::move(data));
        return sets_.back().get();
    }
    // The set is allocated here and deliberately not held by a smart pointer: it is reached
    // through the server's object list, and RemoveObject takes it away. The record names the data
    // by id, so the data set must exist first.
    DiscreteSetOfPoints_c* MakeSet(PointsData* data, int particles) {
        CreateObjectCmd record;
        record.name = "stations";
        record.objectClass = ObjectSetOfPoints;
        record.dataSetId = data->GetId();
        return new (ML_HERE) DiscreteSetOfPoints_c(record, particles);
    }
    // The result is null both when the object has no operator of this type and when the one found
    // is of another class, so callers check it before use.
    template <class T> static T* OperatorOf(AnalObject_c* object, int32_t type) {
        return dynamic_cast<T*>(object->FindOperatorByType(type));
    }
    // Names come in the order the messages were sent, so comparing the result with a list checks
    // the order of the operators as well as their presence.
    static std::vector<std::string> OperatorNames(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> names;
        for (const OperatorListMsg& m : Of<OperatorListMsg>(frames))
            names.push_back(m.name);
        return names;
    }

    std::vector<std::unique_ptr<PointsData>> sets_;
    std::vector<std::unique_ptr<ParticlesData>> particles_;
};

TEST_F(PointObjects, StandardOperatorsFollowTheDataAndTheWindowWidth) {
    struct Case {
        int width;
        bool lines, tags;
        int particles;
        std::vector<std::string> names;
        int32_t glyph; // particles are plotted as points, by height
    };
    // Lines bring "Colored Lines" and "Connections", tags bring "Show Tags" at the end. The
    // particles flag changes the name and glyph of the shapes operator. The window width picks the
    // long or short name: long at 1024, short at 800 and 850, so the change lies somewhere between
    // 850 and 1024.
    const Case cases[] = {
        {1024,
         true,
         true,
         0,
         {"Arrows", "Colored Lines", "Connections", "Colored Shapes", "Plot Labels 1", "Show Tags"},
         kShapeCube},
        {800, false, false, 1, {"Arrows", "Particles", "Plot Labels 1"}, kShapePoint},
        {1024,
         false,
         true,
         1,
         {"Arrows", "Plot Particles", "Plot Labels 1", "Show Tags"},
         kShapePoint},
        {850,
         true,
         false,
         0,
         {"Arrows", "Colored Lines", "Connections", "Clrd Shapes", "Plot Labels 1"},
         kShapeCube},
    };
    // The shapes are the server's own, which set their glyph by the name they are given.
    server_test::UseOperatorKinds(
        {OperatorLabels, OperatorShowTags, OperatorParticles, OperatorShapes});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The width must be set before the set is made, because the operators get their names
        // during construction.
        drawing_.windowWidth = c.width;
        PointsData* data = MakeData(c.lines, c.tags);
        // Messages from earlier steps are taken and dropped here, so the next call returns just
        // what creating the set sends.
        BackMessages();
        DiscreteSetOfPoints_c* set = MakeSet(data, c.particles);
        const std::vector<MsgFrame_c> frames = BackMessages();
        const std::vector<NewObjectMsg> objects = Of<NewObjectMsg>(frames);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].name, "stations");
        EXPECT_EQ(objects[0].objectClass, ObjectSetOfPoints);
        EXPECT_EQ(objects[0].objectId, set->GetId());
        EXPECT_EQ(objects[0].dataSetId, data->GetId());
        EXPECT_EQ(OperatorNames(frames), c.names);
        EXPECT_EQ(set->FindOperatorByType(OperatorLabels)->GetType(), OperatorLabels);
        const Shapes_c* shapes = OperatorOf<Shapes_c>(set, OperatorShapes);
        ASSERT_NE(shapes, nullptr);
        // An ordinary set starts with cubes and no height bands; a set made for particles starts
        // with points coloured by height.
        EXPECT_EQ(shapes->Options().kind, c.glyph);
        EXPECT_EQ(shapes->Options().heightBands, c.glyph == kShapePoint ? 1 : 0);
        // Removing the set ends the round with its object gone, so the next width starts from a
        // fresh one.
        RemoveObject(set->GetId());
    }
}

TEST_F(PointObjects, ConnectionsAndTagsKeepToThePointsOfTheFrame) {
    PointsData* data = MakeData(true, true);
    DiscreteSetOfPoints_c* set = MakeSet(data, 0);
    // The edges are borrowed until ReleaseEdges is called with the same frame, so the arrays are
    // compared before that call.
    DataEdges_t* edges = set->AcquireEdges(0);
    // Lines to point 7 and from point -1 are left out.
    ASSERT_EQ(edges->count, 3);
    // Copying makes the raw arrays comparable as vectors. Reading three entries is within bounds
    // because the count was asserted just above.
    const std::vector<int32_t> from(edges->from, edges->from + 3), to(edges->to, edges->to + 3);
    EXPECT_EQ(from, (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(to, (std::vector<int32_t>{1, 2, 0}));
    set->ReleaseEdges(0);

    // Tags on nodes 9 and -3 are left out; the dots mark the other two.
    auto* tags = OperatorOf<ShowTags_c>(set, OperatorShowTags);
    ASSERT_NE(tags, nullptr);
    tags->Enable();
    // Clearing the record right before the plot leaves only this plot's calls to be counted.
    drawing_.calls.clear();
    PassRecord pass;
    tags->Plot(data, "", pass, OperatorDrawing);
    const std::vector<std::string> dots = drawing_.CallsOf("At(");
    // Nodes 0 and 2 lie at x = 0 and x = 20. A dot at any other place would mean a tag on a node
    // outside the frame was let through.
    const std::vector<std::string> expected = {"At(0,0,0)", "At(20,0,0)"};
    EXPECT_EQ(dots, expected);
    // Tag text and dots are drawn in the label colour only: the text takes
    // it once per tag, the dots once.
    for (const std::string& call : drawing_.CallsOf("SetColor("))
        EXPECT_EQ(call, "SetColor(31)");
    EXPECT_EQ(drawing_.CallsOf("SetColor(31)").size(), 2u + 1u);
    // Text is drawn with the stroke font loaded in SetUp, so its presence shows up as polylines.
    EXPECT_FALSE(drawing_.CallsOf("Polyline").empty());
}

TEST_F(PointObjects, LabelsFollowTheirRulesForMissingValuesBoundsAndUnits) {
    PointsData* data = MakeData(false, false);
    DiscreteSetOfPoints_c* set = MakeSet(data, 0);
    auto* labels = OperatorOf<Labels_c>(set, OperatorLabels);
    ASSERT_NE(labels, nullptr);
    // The variable has to be chosen before the options are set, because the bounds in them are
    // kept per variable.
    labels->SetVariableName("temp");
    struct Case {
        // Worked on the four values: an upper bound of 2 drops the fill value 9.96921e36 but keeps
        // 1.5 and -4. A lower bound of 0 then drops -4 too, leaving 1.5 alone in the last row.
        int32_t labelMissing;
        float upper, lower;
        std::vector<float> labelled;
    };
    // Values 1.5, the fill value, NaN and -4.
    const Case cases[] = {
        {1, FLT_MAX, -FLT_MAX, {1.5f, 9.96921e36f, -4.0f}}, // the fill value too, NaN never
        {0, FLT_MAX, -FLT_MAX, {1.5f, -4.0f}},
        {1, 2.0f, -FLT_MAX, {1.5f, -4.0f}}, // bounds apply to the fill value too
        {0, 2.0f, 0.0f, {1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labelled.size());
        // The words start as zeros and the options are copied over their beginning, so words
        // behind the options structure are defined as well.
        OperatorOptionWords words{};
        LabelOptions options;
        options.labelMissing = c.labelMissing;
        options.upper = c.upper;
        options.lower = c.lower;
        // Dots would set the colour as well; with them off, the number of colour calls equals the
        // number of labels.
        options.dots = 0;
        std::memcpy(words.data(), &options, sizeof options);
        labels->SetOptions(words);
        drawing_.calls.clear();
        PassRecord pass;
        labels->Plot(data, "temp", pass, OperatorDrawing);
        // The text takes the label colour once per label drawn: the value,
        // a blank and the units in one string.
        EXPECT_EQ(drawing_.CallsOf("SetColor(31)").size(), c.labelled.size());
        // The total of all colour calls matches the count for colour 31, which shows that no other
        // colour was set.
        EXPECT_EQ(drawing_.CallsOf("SetColor(").size(), c.labelled.size());
    }
    // Nothing outside the first pass.
    PassRecord second;
    second.pass = 2;
    drawing_.calls.clear();
    labels->Plot(data, "temp", second, OperatorDrawing);
    EXPECT_TRUE(drawing_.calls.empty());
}

TEST_F(PointObjects, LabelTextCarriesTheUnitsWhenAsked) {
    PointsData* data = MakeData(false, false);
    // With four equal values the labels have the same length, so the stroke counts of the two runs
    // can be compared as a ratio.
    data->values = {1.5f, 1.5f, 1.5f, 1.5f};
    DiscreteSetOfPoints_c* set = MakeSet(data, 0);
    auto* labels = OperatorOf<Labels_c>(set, OperatorLabels);
    labels->SetVariableName("temp");
    size_t strokes[2] = {};
    // The flag doubles as the index: strokes[0] is the run without units, strokes[1] the run with
    // them.
    for (int32_t units : {0, 1}) {
        OperatorOptionWords words{};
        LabelOptions options;
        options.units = units;
        options.dots = 0;
        std::memcpy(words.data(), &options, sizeof options);
        labels->SetOptions(words);
        drawing_.calls.clear();
        PassRecord pass;
        labels->Plot(data, "temp", pass, OperatorDrawing);
        strokes[units] = drawing_.CallsOf("Polyline").size();
    }
    // The value alone against the value, a blank and "K": two glyphs more.
    SignificantDigits_c& digits = ServerNumberFormat();
    // The number goes through the server's own format, so the glyph count follows the text that
    // format gives instead of a length fixed in the test.
    digits = 1.5;
    const size_t glyphs = std::strlen(digits);
    ASSERT_GT(strokes[0], 0u);
    // Multiplying crosswise avoids a division. If the number had 3 glyphs at 2 polylines each,
    // four labels would give 4 * 3 * 2 = 24 without units and 4 * 5 * 2 = 40 with them; then (40 -
    // 24) * 3 = 48 equals 24 * 2.
    EXPECT_EQ((strokes[1] - strokes[0]) * glyphs, strokes[0] * 2);
}

TEST_F(PointObjects, LabelBoundsBelongToTheirVariable) {
    PointsData* data = MakeData(false, false);
    data->Scalars().Append(new DataScalar(2, "wind", "m/s", "", 1, nullptr, -1, 1));
    DiscreteSetOfPoints_c* set = MakeSet(data, 0);
    auto* labels = OperatorOf<Labels_c>(set, OperatorLabels);
    // SetOptions files the bounds under the variable current at that moment, so "temp" must be
    // selected before it is called.
    labels->SetVariableName("temp");
    OperatorOptionWords words{};
    LabelOptions options;
    options.upper = 5.0f;
    options.lower = 1.0f;
    std::memcpy(words.data(), &options, sizeof options);
    labels->SetOptions(words);
    float upper = 0, lower = 0;
    labels->SetVariableName("wind");
    // A return of 0 means no bounds are stored for this variable: those set for "temp" did not
    // carry over to "wind".
    EXPECT_EQ(labels->RangeOf("wind", upper, lower), 0);
    // Switching away and back shows that the bounds survive a change of variable.
    labels->SetVariableName("temp");
    ASSERT_EQ(labels->RangeOf("temp", upper, lower), 1);
    EXPECT_EQ(upper, 5.0f);
    EXPECT_EQ(lower, 1.0f);

    // The reply carries the stored bounds and the variable's range.
    BackMessages();
    OptionsReplyMsg reply;
    labels->SendOptions(reply);
    const std::vector<OptionsReplyMsg> replies = Of<OptionsReplyMsg>(BackMessages());
    ASSERT_EQ(replies.size(), 1u);
    // The reply is an array of words holding floats and integers side by side. Copying the bytes
    // reads the float positions correctly; integer positions, such as word 11, are read from the
    // words themselves.
    float word[13];
    std::memcpy(word, replies[0].words.data(), sizeof word);
    // The range is taken over 1.5, the fill value, NaN and -4. The fill value is left out along
    // with NaN, although it is an ordinary finite float; otherwise this word would be 9.96921e36.
    EXPECT_EQ(word[0], 1.5f);  // largest finite value
    EXPECT_EQ(word[1], -4.0f); // smallest
    EXPECT_EQ(word[6], 5.0f);
    EXPECT_EQ(word[7], 1.0f);
    // The test never sets the orientation, so this is the value LabelOptions starts with.
    EXPECT_EQ(replies[0].words[11], 2); // orientation
}

TEST_F(PointObjects, OperatorsGoThroughAConfigurationFile) {
    PointsData* data = MakeData(true, true);
    DiscreteSetOfPoints_c* set = MakeSet(data, 0);
    auto* labels = OperatorOf<Labels_c>(set, OperatorLabels);
    labels->SetVariableName("temp");
    OperatorOptionWords words{};
    LabelOptions options;
    options.size = 2.0f;
    options.orientation = 4;
    options.upper = 3.0f;
    std::memcpy(words.data(), &options, sizeof options);
    labels->SetOptions(words);
    labels->Enable();
    // A second labels operator puts two blocks of the same type into the file, so finding the
    // target by type alone would not be enough when reading back.
    auto* second = dynamic_cast<Labels_c*>(set->AddOperator(5));
    ASSERT_NE(second, nullptr);
    second->SetVariableName("temp");
    second->Enable();
    OperatorOf<ShowTags_c>(set, OperatorShowTags)->Enable();

    const std::string path = scratch_.file("points.cfg");
    {
        // The inner scope ends the writer before the same path is opened for reading.
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        set->SaveConfig(file, kSaveConfiguration);
        ASSERT_EQ(file.Close(), 1);
    }
    // Both operators are switched off and the options cleared, so whatever is found set at the end
    // can only have come from the file.
    labels->Disable();
    second->Disable();
    labels->SetOptions(OperatorOptionWords{});
    const int before = set->Operators().Count();

    // The stored description names the data set, which the loader finds in
    // the loaded data sets by a matching loaded file; here the block is read
    // straight into the object's operators.
    SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* record = nullptr;
    // Past the object block's start, its name and the description.
    file.ReadRecord(&tag, &type, &length, &record);
    ASSERT_EQ(tag, RecordBlockStart);
    // The loop walks the records inside the object's block. Name and description match neither
    // test and are passed over. A nested block is handed to its loader, which reads through that
    // block's own end, so the block end met here is the object's.
    for (;;) {
        file.ReadRecord(&tag, &type, &length, &record);
        if (tag == RecordBlockStart) {
            // A block start carries three short integers: the kind of block, then for an operator
            // its type, then a number passed on to LoadConfig.
            int16_t start[3];
            std::memcpy(start, record, sizeof start);
            if (start[0] == kDataSetInfoBlock) {
                SchemeInfo_c info;
                info.LoadConfig(file);
                EXPECT_EQ(std::string(info.dataSetName), "stations");
                ASSERT_EQ(info.variableNames.Count(), 2);
                continue;
            }
            ASSERT_EQ(start[0], kOperatorBlock);
            // Two labels blocks have to reach two operators. Both are off at first, so the first
            // block goes to labels; loading it switches that operator on, and the next labels
            // block therefore goes to second. This works because both were enabled when saved.
            Operator_c* target = start[1] == OperatorLabels && labels->IsEnabled() ? second
                                 : start[1] == OperatorLabels                      ? labels
                                                              : set->FindOperatorByType(start[1]);
            target->LoadConfig(file, start[1], start[2]);
            continue;
        }
        if (tag == RecordBlockEnd || tag == RecordEndOfData)
            break;
    }
    EXPECT_FALSE(file.ErrorFlag());
    // The blocks were read into operators that existed already, so the count must not grow.
    EXPECT_EQ(set->Operators().Count(), before);
    EXPECT_TRUE(labels->IsEnabled());
    EXPECT_TRUE(second->IsEnabled());
    EXPECT_EQ(labels->Options().size, 2.0f);
    EXPECT_EQ(labels->Options().orientation, 4);
    float upper = 0, lower = 0;
    ASSERT_EQ(labels->RangeOf("temp", upper, lower), 1);
    EXPECT_EQ(upper, 3.0f);
}

TEST_F(PointObjects, AStoredSetOfPointsSetsUpTheOperatorsOfTheMatchingDataSet) {
    const std::string path = scratch_.file("net.test");
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before Load opens it.
    std::ofstream(path) << "test-data\nset discrete stations class=net scalars=temp\n";
    ASSERT_NE(Load(path, 8), nullptr);
    DataSet* data = DataSet::All()[0];
    // The set of points is not made by the test: loading the data created it, together with its
    // automatic operators.
    auto* set = dynamic_cast<DiscreteSetOfPoints_c*>(data->FindObject(ObjectSetOfPoints));
    ASSERT_NE(set, nullptr);
    auto* labels = OperatorOf<Labels_c>(set, OperatorLabels);
    labels->SetVariableName("temp");
    labels->Enable();
    auto* extra = dynamic_cast<Labels_c*>(set->AddOperator(6));
    ASSERT_NE(extra, nullptr);
    extra->SetVariableName("temp");
    extra->Enable();

    const std::string scene = scratch_.file("net.cfg");
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(scene.c_str()), 1);
        SaveConfigBlocks(file, kDataObjectBlock, kSaveConfiguration);
        ASSERT_EQ(file.Close(), 1);
    }
    // The extra operator goes; the stored blocks bring the automatic one back
    // and add a second one.
    set->RemoveOperator(extra->GetId());
    labels->Disable();
    // Counted after the extra operator is gone, so this is the number of automatic operators
    // alone.
    const int before = set->Operators().Count();
    SceneFile file;
    ASSERT_EQ(file.OpenRead(scene.c_str()), 1);
    EXPECT_EQ(ReadSceneBlocks(file, ConfigFileKind), SceneReadEnd::Normal);
    EXPECT_FALSE(file.ErrorFlag());
    EXPECT_TRUE(labels->IsEnabled());
    // The file holds two labels blocks. One is taken up by the automatic operator, the other finds
    // no partner and creates a new one, hence exactly one more.
    ASSERT_EQ(set->Operators().Count(), before + 1);
    // A new operator is appended, so its index equals the count before reading.
    auto* added = dynamic_cast<Labels_c*>(set->Operators()[before]);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->IsEnabled());
    EXPECT_EQ(std::string(added->GetVariableName()), "temp");
}

TEST_F(PointObjects, AStoredSetOfPointsWithoutItsDataSetIsReported) {
    const std::string path = scratch_.file("net.test");
    std::ofstream(path) << "test-data\nset discrete stations class=net scalars=temp\n";
    ASSERT_NE(Load(path, 8), nullptr);
    auto* set =
        dynamic_cast<DiscreteSetOfPoints_c*>(DataSet::All()[0]->FindObject(ObjectSetOfPoints));
    ASSERT_NE(set, nullptr);
    set->FindOperatorByType(OperatorLabels)->Enable();
    const std::string scene = scratch_.file("net.cfg");
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(scene.c_str()), 1);
        SaveConfigBlocks(file, kDataObjectBlock, kSaveConfiguration);
        ASSERT_EQ(file.Close(), 1);
    }
    // Unloading takes the data set away while the stored scene still refers to it by name.
    UnloadAllDataFiles();
    BackMessages();
    SceneFile file;
    ASSERT_EQ(file.OpenRead(scene.c_str()), 1);
    // A missing data set does not stop the reading: the end is still normal, and the failure shows
    // in the error flag and in a message to the user.
    EXPECT_EQ(ReadSceneBlocks(file, ConfigFileKind), SceneReadEnd::Normal);
    EXPECT_TRUE(file.ErrorFlag());
    bool reported = false;
    for (const std::string& text : Texts(BackMessages()))
        if (text.find("Unable to process object 'stations'") != std::string::npos)
            reported = true;
    EXPECT_TRUE(reported);
}

// ---- Particles --------------------------------------------------------------------------------

class ParticleObjects : public PointObjects {
protected:
    // Positions come as x, y, z triples. Substances, one per particle, may be left out when the
    // style in use does not colour by them.
    ParticlesData* MakeParticles(std::vector<float> xyz, std::vector<int32_t> substances = {}) {
        auto data = std::make_unique<ParticlesData>("plume");
        data->xyz = std::move(xyz);
        data->substances = std::move(substances);
        particles_.push_back(std::move(data));
        return particles_.back().get();
    }
    PlotParticles_c* Operator(ParticleObject_c* object) {
        return dynamic_cast<PlotParticles_c*>(object->FindOperatorByType(OperatorParticles));
    }
    // Writes the options through the same word array the server takes, with the words behind the
    // structure left at zero.
    void SetOptions(PlotParticles_c* op, ParticleOptions options) {
        OperatorOptionWords words{};
        std::memcpy(words.data(), &options, sizeof options);
        op->SetOptions(words);
    }
    // Reduces the record to colours, point batches and positions in the order they were made, so
    // that tests can compare the whole sequence without the other drawing calls.
    std::vector<std::string> Drawn() {
        std::vector<std::string> drawn;
        for (const std::string& call : drawing_.calls)
            if (call.rfind("SetColor", 0) == 0 || call.rfind("At(", 0) == 0 ||
                call.rfind("Point(", 0) == 0 || call.rfind("Points(", 0) == 0)
                drawn.push_back(call);
        return drawn;
    }
};

TEST_F(ParticleObjects, HeightBandsAlternateColoursAndClipsKeepTheirEnds) {
    ParticlesData* data =
        MakeParticles({0, 0, 0, 1, 0, 50, 2, 0, 100, 3, 0, 150, 4, 0, 200, 5, 0, -50, 6, 0, 400});
    // Unlike MakeSet, this object is a local: it is destroyed when the test body ends, before
    // TearDown clears the data sets.
    ParticleObject_c object("plume", -1, data->GetId());
    PlotParticles_c* op = Operator(&object);
    ASSERT_NE(op, nullptr);
    PassRecord pass;
    drawing_.calls.clear();
    // With bands 100 high, heights 0 and 50 fall in band 0, 100 and 150 in band 1, 200 in band 2,
    // 400 in band 4 and -50 in band -1. Even bands are drawn first in colour 29, odd ones after
    // them in colour 30.
    op->Plot(data, "", pass, OperatorDrawing);
    // Band boundaries belong to the band above; the band below zero is odd.
    std::vector<std::string> expected = {
        "SetColor(29)", "Points(4)", "At(0,0,0)",   "At(1,0,50)",  "At(4,0,200)", "At(6,0,400)",
        "SetColor(30)", "Points(3)", "At(2,0,100)", "At(3,0,150)", "At(5,0,-50)"};
    EXPECT_EQ(Drawn(), expected);

    ParticleOptions options;
    // Both clips are inclusive: the points at exactly 200 and 0 stay, while 400 and -50 go. The
    // first colour therefore drops from 4 points to 3 and the second from 3 to 2.
    options.upperClip = 200.0f;
    options.lowerClip = 0.0f;
    SetOptions(op, options);
    drawing_.calls.clear();
    op->Plot(data, "", pass, OperatorDrawing);
    expected = {"SetColor(29)", "Points(3)", "At(0,0,0)",   "At(1,0,50)", "At(4,0,200)",
                "SetColor(30)", "Points(2)", "At(2,0,100)", "At(3,0,150)"};
    EXPECT_EQ(Drawn(), expected);
    // Two plots have been made and each gave its positions back once; substances are not fetched
    // in this style.
    EXPECT_EQ(data->releases, 2);

    // Preparing fetches and gives back, drawing nothing.
    drawing_.calls.clear();
    // Preparing must release what it fetches too, which raises the counter from 2 to 3.
    op->Plot(data, "", pass, OperatorPreparing);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(data->releases, 3);
}

TEST_F(ParticleObjects, ManyParticlesGoOutInBatches) {
    // All the points have height 10, so they share one band and one colour.
    std::vector<float> xyz(3 * 40000, 10.0f);
    ParticlesData* data = MakeParticles(std::move(xyz));
    ParticleObject_c object("plume", -1, data->GetId());
    drawing_.calls.clear();
    PassRecord pass;
    Operator(&object)->Plot(data, "", pass, OperatorDrawing);
    // 40000 points split into 16000, 16000 and the remaining 8000. The second colour is set even
    // though no point lies in an odd band, so it stands at the end with no batch behind it.
    const std::vector<std::string> expected = {"SetColor(29)", "Points(16000)", "Points(16000)",
                                               "Points(8000)", "SetColor(30)"};
    EXPECT_EQ(Drawn(), expected);
}

TEST_F(ParticleObjects, SubstancesChooseTheColour) {
    ParticlesData* data =
        MakeParticles({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}, {0, 9, 4, -1, 10});
    ParticleObject_c object("plume", -1, data->GetId());
    PlotParticles_c* op = Operator(&object);
    ParticleOptions options;
    // Style 2 colours by substance. Points then go out one at a time, each preceded by its own
    // colour.
    options.style = 2;
    SetOptions(op, options);
    drawing_.calls.clear();
    PassRecord pass;
    op->Plot(data, "", pass, OperatorDrawing);
    // Substances 0, 4 and 9 have colours of their own. The values -1 and 10, just outside that
    // range, both fall back to colour 10 and are still drawn.
    const std::vector<std::string> expected = {
        "SetColor(15)", "Point(0,0,0)", "SetColor(191)", "Point(1,0,0)", "SetColor(102)",
        "Point(2,0,0)", "SetColor(10)", "Point(3,0,0)",  "SetColor(10)", "Point(4,0,0)"};
    EXPECT_EQ(Drawn(), expected);
    // One plot gives back two arrays here, the positions and the substances.
    EXPECT_EQ(data->releases, 2);

    // Style 1 leaves the drawing to others: this operator sets no colour and draws no point.
    options.style = 1;
    SetOptions(op, options);
    drawing_.calls.clear();
    op->Plot(data, "", pass, OperatorDrawing);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(ParticleObjects, NoPositionsIsAnError) {
    ParticlesData* data = MakeParticles({});
    ParticleObject_c object("plume", -1, data->GetId());
    PassRecord pass;
    // An empty set makes GetLocations return null, which the operator answers with an exception
    // instead of drawing nothing.
    EXPECT_THROW(Operator(&object)->Plot(data, "", pass, OperatorDrawing), ErrPart_NoData);
}

TEST_F(ParticleObjects, TheOperatorBlockKeepsItsOptions) {
    ParticlesData* data = MakeParticles({0, 0, 0});
    ParticleObject_c object("plume", -1, data->GetId());
    PlotParticles_c* op = Operator(&object);
    ParticleOptions options;
    options.style = 2;
    options.heightStep = 25.0f;
    options.upperClip = 900.0f;
    SetOptions(op, options);
    op->Enable();
    const std::string path = scratch_.file("particles.cfg");
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        op->SaveConfig(file, kSaveConfiguration);
        // A style of the wrong type and a code the block does not have.
        const int counter = file.WriteBlockStart(kOperatorBlock, OperatorParticles);
        // The style is normally an integer; stored as a float it has a known code but the wrong
        // type.
        const float style = 1.0f;
        file.WriteRecord(particles::Style, RecordFloat, 4, &style);
        const int32_t other = 5;
        file.WriteRecord(record_test::kUnheldTag, RecordInt32, 4, &other);
        file.WriteBlockEnd(OperatorParticles, OperatorParticles, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    // Options and state are reset after saving, so the values checked below must come from the
    // file.
    SetOptions(op, ParticleOptions{});
    op->Disable();
    BackMessages();
    SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag = 0, type = 0, length = 0;
    const void* record = nullptr;
    // LoadConfig expects the block's start to have been read already, so the test reads it first.
    file.ReadRecord(&tag, &type, &length, &record);
    ASSERT_EQ(tag, RecordBlockStart);
    op->LoadConfig(file, OperatorParticles, 1);
    EXPECT_TRUE(op->IsEnabled());
    EXPECT_EQ(op->Options().style, 2);
    EXPECT_EQ(op->Options().heightStep, 25.0f);
    EXPECT_EQ(op->Options().upperClip, 900.0f);
    const std::vector<OperatorStateMsg> states = Of<OperatorStateMsg>(BackMessages());
    // Loading reports the operator's new state to the front end exactly once.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].operatorKind, OperatorParticles);
    EXPECT_EQ(states[0].dataSetId, data->GetId());
    EXPECT_FALSE(file.ErrorFlag());

    // The very next record is the start of the second block, which shows that the first load read
    // up to and including its own block end.
    file.ReadRecord(&tag, &type, &length, &record);
    ASSERT_EQ(tag, RecordBlockStart);
    op->LoadConfig(file, OperatorParticles, 2);
    // The style is neither the 2 loaded before nor the 1 stored as a float. The mismatch raises
    // the error flag, but loading returns normally.
    EXPECT_EQ(op->Options().style, 0);
    EXPECT_TRUE(file.ErrorFlag());
}

} // namespace
