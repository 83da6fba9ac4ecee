// Bounds boxes: extents, nice ticks, the global box, command 6, back-message
// 2, configuration block 13 and what a box draws.

#include "drawing_overlay.h"
#include "model_fixture.h"

#include "server/bounds_box.h"
#include "server/command_dispatch.h"
#include "server/config_blocks.h"
#include "server/coordinate_systems.h"
#include "server/data_containers.h"
#include "server/server_errors.h"
#include "server/server_state.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "sgl/stroke_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using model_test::ModelTest;
using model_test::SceneFile;

// These tests drive the boxes round data sets by giving them extents and option records, then
// check the ticks, messages and drawing calls that result. A test first makes a coordinate system,
// then its boxes, and calls SetExtents before reading edges, since ticks are worked out from the
// extents. The results are read from the box's edges and options, from the back messages, and from
// the calls recorded in drawing_. The list of boxes, the global box, the number format and the
// stroke fonts are shared state, so where a box is made and when it goes both matter.
class BoundsBoxes : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        server_test::InstallDrawingOverlay();
    }
    // Reading the messages also takes them out of the queue, so a second call returns just what
    // was sent since. Tests call BackMessages() and drop the result to discard the messages of
    // their own set-up.
    std::vector<BoundsBoxMsg> BoxMessages() { return Of<BoundsBoxMsg>(BackMessages()); }
};

TEST_F(BoundsBoxes, LayoutReportsTheExtentsMaximaFirstWithNiceTicks) {
    CoordCart_c coord(0, 10, 20, 30, 0, 1000);
    Bounds_c box(7, "grid");
    // Drops the message that announced the new box, leaving the layout message as the one counted
    // below.
    BackMessages();
    // The extents are given as maximum then minimum for x, y and z, followed by the hide flag and
    // the optional node container.
    box.SetExtents(10, 0, 30, 20, 1000, 0, 0, nullptr);
    const std::vector<BoundsBoxMsg> messages = BoxMessages();
    ASSERT_EQ(messages.size(), 1u);
    const BoundsBoxMsg& m = messages[0];
    EXPECT_EQ(m.subKind, kBoundsBoxLaidOut);
    EXPECT_EQ(m.dataSetId, 7);
    EXPECT_EQ(m.name, "grid");
    // The message groups the three maxima before the three minima, unlike Extents(), which pairs
    // maximum and minimum axis by axis. Swapping the two layouts would still compile, as both are
    // six numbers.
    const std::array<float, 6> range = {10, 30, 1000, 0, 20, 0};
    EXPECT_EQ(m.range, range);
    // The automatic ticks come back in the record.
    const std::array<float, 3> high = {10, 30, 1000}, low = {0, 20, 0}, step = {2, 2, 200};
    // The steps cut each axis into five: 10 / 2 for x, (30 - 20) / 2 for y and 1000 / 200 for z,
    // which makes six ticks on each.
    EXPECT_EQ(m.options.high, high);
    EXPECT_EQ(m.options.low, low);
    EXPECT_EQ(m.options.interval, step);
    EXPECT_EQ(m.options.drawTicks, 0);
    // Six ticks on every x edge, at their display positions.
    const BoundsEdge_c* edge = box.Edge(kBoundsX, 0);
    ASSERT_NE(edge, nullptr);
    ASSERT_EQ(edge->ticks.size(), 6u);
    EXPECT_DOUBLE_EQ(edge->ticks[5].value, 10.0);
    double cx = 0, cy = 0, cz = 0;
    // Tick 2 stands at x = 0 + 2 * 2 = 4, and edge 0 of x runs along the minima of the other two
    // axes, y = 20 and z = 0.
    coord.DataToCube(4, 20, 0, cx, cy, cz);
    EXPECT_NEAR(edge->ticks[2].position[0], cx, 1e-3);
    EXPECT_NEAR(edge->ticks[2].position[1], cy, 1e-3);
    // A box given no titles of its own takes the axis title from the units of the coordinate
    // system.
    EXPECT_STREQ(box.Title(kBoundsZ), coord.GetZUnits());
}

TEST_F(BoundsBoxes, NewBoxesAnnounceThemselvesAndTheGlobalBoxHasLabels) {
    auto box = std::make_unique<Bounds_c>(3, "grid");
    auto global = std::make_unique<GlobalBounds_c>();
    std::vector<BoundsBoxMsg> made = BoxMessages();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].subKind, kBoundsBoxMade);
    EXPECT_EQ(made[0].options.drawTicks, 0);
    // The data set number -1 marks the global box in messages.
    EXPECT_EQ(made[1].dataSetId, -1);
    EXPECT_EQ(made[1].name, "Global Bounds");
    EXPECT_EQ(global->Options().drawTicks, 1);
    EXPECT_EQ(GlobalBounds(), global.get());
    // Until some extents arrive the range holds FLT_MAX as its maximum, so a reader must not take
    // the first message's range for real bounds.
    EXPECT_EQ(made[1].range[0], FLT_MAX);
    // Destroying a box sends its removal and takes it off the list. The one entry left below is
    // the global box, which is counted there too.
    box.reset();
    const std::vector<BoundsBoxMsg> gone = BoxMessages();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].subKind, kBoundsBoxRemoved);
    EXPECT_EQ(gone[0].dataSetId, 3);
    EXPECT_EQ(BoundsList().Count(), 1);
}

TEST_F(BoundsBoxes, TickCountsStayWithinOneToAThousand) {
    struct Case {
        float high, low, interval;
        size_t ticks;
        double first;
    };
    // A count is the number of whole steps plus one: 10 / 2.5 gives 4 steps and 5 ticks, and 999 /
    // 1 gives exactly the thousand allowed. A range of 1000 would need 1001, so it falls back to a
    // single tick at the low value, as the unusable intervals do. Ten billion would not even fit a
    // 32-bit count.
    const Case cases[] = {
        {10, 0, 0, 1, 0},                             // zero interval: one tick at the low value
        {10, 0, -2, 1, 0},                            // negative interval
        {0, 10, 2, 1, 10},                            // high below low
        {10, 0, 1e-9f, 1, 0},                         // ten billion ticks asked for
        {10, -1e-7f, 2.5f, 5, 0},                     // the first value, almost zero, shows as 0
        {10, 0, 2.5f, 5, 0},      {1000, 0, 1, 1, 0}, // past a thousand
        {999, 0, 1, 1000, 0},
    };
    CoordCart_c coord(0, 10, 0, 10, 0, 10);
    Bounds_c box(1, "grid");
    box.SetExtents(10, 0, 10, 0, 10, 0, 0, nullptr);
    // One box serves every case, so each ApplyOptions has to replace the ticks of the case before
    // rather than add to them.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.high << " " << c.low << " " << c.interval);
        BoundsOptionRecord options = DefaultBoundsOptions();
        options.high = {c.high, 10, 10};
        options.low = {c.low, 0, 0};
        options.interval = {c.interval, 2, 2};
        box.ApplyOptions(options);
        const BoundsEdge_c* edge = box.Edge(kBoundsX, 1);
        ASSERT_EQ(edge->ticks.size(), c.ticks);
        EXPECT_DOUBLE_EQ(edge->ticks[0].value, c.first);
    }
}

TEST_F(BoundsBoxes, LabelSizeScalesTicksAndTitles) {
    // The title offset is 3.3 times the tick length, for example 45 * 3.3 = 148.5. Length follows
    // the size up to 1, but size 3 gives 75 and not 3 * 45 = 135.
    const struct {
        float size, tick, title;
    } cases[] = {{0.5f, 22.5f, 74.25f}, {1.0f, 45.0f, 148.5f}, {3.0f, 75.0f, 247.5f}};
    CoordCart_c coord(0, 10, 0, 10, 0, 10);
    Bounds_c box(1, "grid");
    box.SetExtents(10, 0, 10, 0, 10, 0, 0, nullptr);
    for (const auto& c : cases) {
        BoundsOptionRecord options = box.Options();
        options.labelSize = c.size;
        box.ApplyOptions(options);
        EXPECT_FLOAT_EQ(box.Edge(kBoundsY, 2)->ticks[0].length, c.tick);
        EXPECT_FLOAT_EQ(box.Edge(kBoundsY, 2)->titleOffset, c.title);
    }
}

TEST_F(BoundsBoxes, TheGlobalBoxWidensOnlyForBoxesReachingBeyondIt) {
    CoordCart_c coord(0, 100, 0, 100, 0, 100);
    // The global box must exist before the others are laid out, because it takes its extents from
    // their SetExtents calls.
    auto global = std::make_unique<GlobalBounds_c>();
    Bounds_c first(1, "a");
    first.SetExtents(50, 0, 50, 0, 50, 0, 0, nullptr);
    EXPECT_EQ(global->Extents()[0], 50.0);
    BoundsOptionRecord fixed = global->Options();
    // Fixes the ticks' high end at 40, below the box's extent of 50, so that a return to automatic
    // ticks can be told from fixed ones that were kept.
    fixed.high = {40, 40, 40};
    global->ApplyOptions(fixed);
    BackMessages();

    Bounds_c inside(2, "b");
    inside.SetExtents(40, 10, 40, 10, 40, 10, 0, nullptr);
    // The new box sends messages of its own under number 2; what must not appear is one from the
    // global box, since 10 to 40 lies within its 0 to 50.
    for (const BoundsBoxMsg& m : BoxMessages())
        EXPECT_NE(m.dataSetId, -1);
    EXPECT_EQ(global->Options().high[0], 40.0f);

    Bounds_c beyond(3, "c");
    // Just x reaches further, 100 against 50; one axis beyond the old extents is enough to widen
    // the global box.
    beyond.SetExtents(100, 0, 50, 0, 50, 0, 0, nullptr);
    EXPECT_EQ(global->Extents()[0], 100.0);
    // Widening made the ticks automatic again.
    EXPECT_EQ(global->Options().high[0], 100.0f);
    // A nonzero flag hides the global box.
    global->SetExtents(1, 0, 1, 0, 1, 0, 1, nullptr);
    EXPECT_EQ(global->Options().drawBounds, 0);
}

TEST_F(BoundsBoxes, ExtentsInXAndYKeepTheHeights) {
    CoordCart_c coord(0, 100, 0, 100, 0, 100);
    GlobalBounds_c global;
    // With no heights given so far, setting x and y alone leaves both heights at 0 and not at the
    // FLT_MAX markers.
    global.SetExtentsXY(10, -10, 5, -5, 0);
    EXPECT_EQ(global.Extents()[4], 0.0);
    EXPECT_EQ(global.Extents()[5], 0.0);
    global.SetExtents(1, 0, 1, 0, 300, 200, 0, nullptr);
    global.SetExtentsXY(20, -10, 5, -5, 0);
    // The top height is the 300 passed to SetExtents, but the lowest is 0 and not 200: the box
    // already reached down to 0, which is lower.
    const std::array<double, 6> expected = {20, -10, 5, -5, 300, 0};
    EXPECT_EQ(global.Extents(), expected);
}

TEST_F(BoundsBoxes, CommandSixSetsTheOptionsOfTheDataSetsBox) {
    CoordCart_c coord(0, 10, 0, 10, 0, 10);
    Bounds_c box(5, "grid");
    box.SetExtents(10, 0, 10, 0, 10, 0, 0, nullptr);
    BackMessages();
    BoundsOptionsCmd command;
    command.options = DefaultBoundsOptions();
    command.options.labelSize = 2.0f;
    command.dataSetId = 5;
    // The command goes through its frame form and the dispatcher, so its encoding and decoding are
    // tested along with its effect.
    ExecuteCommand(*scene_, command.ToFrame());
    EXPECT_EQ(box.Options().labelSize, 2.0f);
    const std::vector<BoundsBoxMsg> messages = BoxMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].subKind, kBoundsBoxLaidOut);
    // The defaults leave the ticks automatic, and the answer carries the values worked out from
    // the extents, here 10 for z.
    EXPECT_EQ(messages[0].options.high[2], 10.0f);

    // No box belongs to data set 6, so the command changes nothing and sends no message.
    command.dataSetId = 6;
    command.options.labelSize = 3.0f;
    ExecuteCommand(*scene_, command.ToFrame());
    EXPECT_EQ(box.Options().labelSize, 2.0f);
    EXPECT_TRUE(BoxMessages().empty());
}

TEST_F(BoundsBoxes, ConfigurationBlocksRestoreTheRecord) {
    CoordCart_c coord(0, 10, 0, 10, 0, 10);
    InstallBoundsBoxes();
    auto global = std::make_unique<GlobalBounds_c>();
    Bounds_c box(5, "grid");
    box.SetExtents(10, 0, 10, 0, 10, 0, 0, nullptr);
    BoundsOptionRecord options = DefaultBoundsOptions();
    options.drawTicks = 1;
    options.normal = 0;
    options.labelSize = 0.75f;
    options.fixedLabels = 0;
    options.high = {8, 9, 10};
    options.low = {1, 2, 3};
    options.interval = {1, 0.5f, 2.5f};
    options.labelEdge = {3, 4, 2};
    box.ApplyOptions(options);
    BoundsOptionRecord globalOptions = global->Options();
    globalOptions.showUnits = 0;
    global->ApplyOptions(globalOptions);

    const std::string path = scratch_.file("bounds.cfg");
    {
        // The inner scope ends the writing file before the same path is opened for reading.
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        SaveConfigBlocks(file, kBoundsBlock, kSaveConfiguration);
        ASSERT_EQ(file.Close(), 1);
    }
    // Both boxes go back to the defaults after the save, so the records compared at the end can
    // have come only from the file.
    box.ApplyOptions(DefaultBoundsOptions());
    global->ApplyOptions(DefaultBoundsOptions());
    SceneFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    EXPECT_EQ(ReadSceneBlocks(file, ConfigFileKind), SceneReadEnd::Normal);
    EXPECT_FALSE(file.ErrorFlag());
    // The comparison covers the whole record and is exact; the fractions used, 0.75, 0.5 and 2.5,
    // have exact float values.
    EXPECT_EQ(box.Options(), options);
    EXPECT_EQ(global->Options().showUnits, 0);
}

TEST_F(BoundsBoxes, NodeContainersGiveTheEdgesAndBadOrderingsThrow) {
    CoordCart_c coord(0, 10, 0, 10, 0, 10);
    DataPoints_c nodes(DataOrderIJK, 3, 2, 2);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i) {
                double cx = 0, cy = 0, cz = 0;
                coord.DataToCube(i * 5.0, j * 10.0, k * 10.0, cx, cy, cz);
                // i runs fastest, then j, then k: the last node, i = 2, j = 1, k = 1, lands at (1
                // * 2 + 1) * 3 + 2 = 11 of 12. The nodes hold cube positions, not data
                // coordinates.
                nodes.data[(k * 2 + j) * 3 + i] = {static_cast<float>(cx), static_cast<float>(cy),
                                                   static_cast<float>(cz)};
            }
    Bounds_c box(1, "grid");
    box.SetExtents(10, 0, 10, 0, 10, 0, 0, &nodes);
    // Edge 2 of x lies at the maxima of y and z. Its nodes come back as data coordinates, so the
    // middle one reads 5, 10, 10 within the rounding of the floats stored.
    const BoundsEdge_c* x2 = box.Edge(kBoundsX, 2);
    ASSERT_EQ(x2->dataNodes.size(), 3u);
    EXPECT_NEAR(x2->dataNodes[1][0], 5.0, 1e-4);
    EXPECT_NEAR(x2->dataNodes[1][1], 10.0, 1e-4);
    EXPECT_NEAR(x2->dataNodes[1][2], 10.0, 1e-4);
    EXPECT_EQ(box.Edge(kBoundsZ, 3)->dataNodes.size(), 2u);

    nodes.ordering = 9;
    EXPECT_THROW(box.SetExtents(10, 0, 10, 0, 10, 0, 0, &nodes), ErrDContain_BadOrder);
}

TEST_F(BoundsBoxes, DrawingShowsEdgesTicksAndOnlyTheLabelledEdges) {
    CoordCart_c coord(0, 10, 0, 10, 0, 10);
    Bounds_c box(1, "grid");
    box.SetExtents(10, 0, 10, 0, 10, 0, 0, nullptr);
    BoundsOptionRecord options = box.Options();
    options.drawTicks = 1;
    options.fixedLabels = 0;
    // These choices per axis go with fixedLabels being 0: no edge for x, edge 0 for y and edge 1
    // for z.
    options.labelEdge = {kBoundsNoLabelEdge, 0, 1};
    box.ApplyOptions(options);

    drawing_.calls.clear();
    // An argument of 0 leaves the ticks out even though the options ask for them; the twelve lines
    // are the edges of the box.
    box.Draw(0);
    EXPECT_EQ(drawing_.CallsOf("BeginLine").size(), 12u);
    EXPECT_TRUE(drawing_.CallsOf("Line(").empty());
    EXPECT_EQ(drawing_.CallsOf("SetColor(10)").size(), 1u);

    drawing_.calls.clear();
    box.Draw(1);
    EXPECT_EQ(drawing_.CallsOf("BeginLine").size(), 12u);
    // x has no labelled edge; y and z show six ticks each.
    EXPECT_EQ(drawing_.CallsOf("Line(").size(), 12u);
    // An axis without a labelled edge answers -1 here, which is a different value from the option
    // that asks for it.
    EXPECT_EQ(box.LabelEdge(kBoundsX), -1);
    EXPECT_GE(box.LabelEdge(kBoundsY), 0);

    options.drawBounds = 0;
    box.ApplyOptions(options);
    drawing_.calls.clear();
    box.Draw(1);
    EXPECT_TRUE(drawing_.CallsOf("BeginLine").empty());
}

TEST_F(BoundsBoxes, TheTickValuesOfAnAxisAreWrittenInOneForm) {
    struct Case {
        double high, low, interval;
        int digits;
        std::vector<const char*> texts;
    };
    // One form serves a whole axis. A step of 0.25 needs two decimals, so 0 becomes 0.00. With
    // five significant digits 60000 can be written plainly; with four it cannot, and then even 0
    // is written as 0.000E+00, with one decimal fewer than the digits.
    const Case cases[] = {
        // Metres across a sample's ground and up its heights: plain whole
        // numbers, the origin a plain 0.
        {60000, 0, 20000, 5, {"0", "20000", "40000", "60000"}},
        {4000, 0, 2000, 5, {"0", "2000", "4000"}},
        {4000, 2000, 2000, 4, {"2000", "4000"}},
        // The decimals the step needs, on every tick.
        {1, 0, 0.25, 4, {"0.00", "0.25", "0.50", "0.75", "1.00"}},
        {10, 0, 2.5, 4, {"0.0", "2.5", "5.0", "7.5", "10.0"}},
        {0.5, -0.5, 0.5, 4, {"-0.5", "0.0", "0.5"}},
        // A first tick a hair off zero is written as 0.
        {10, -1e-7, 2.5, 4, {"0.0", "2.5", "5.0", "7.5", "10.0"}},
        // Where the significant digits would write one value in exponential
        // notation, the whole axis is written so.
        {60000, 0, 20000, 4, {"0.000E+00", "2.000E+04", "4.000E+04", "6.000E+04"}},
        {0.001, 0, 0.0005, 3, {"0.00E+00", "5.00E-04", "1.00E-03"}},
        // One tick: as many decimals as its value needs.
        {3.5, 3.5, 0, 4, {"3.5"}},
    };
    CoordCart_c coord(-1, 100000, -1, 100000, -1, 100000);
    for (const Case& c : cases) {
        // The number format is shared by the whole server and must be set before TickText is
        // called, as the digits decide between plain and exponential form.
        ServerNumberFormat().Significance(c.digits);
        Bounds_c box(1, "grid");
        box.SetExtents(100000, -1, 100000, -1, 100000, -1, 0, nullptr);
        BoundsOptionRecord options = box.Options();
        options.high = {static_cast<float>(c.high), 1, 1};
        options.low = {static_cast<float>(c.low), 0, 0};
        options.interval = {static_cast<float>(c.interval), 1, 1};
        box.ApplyOptions(options);
        std::vector<std::string> texts;
        for (const BoundsTick_t& tick : box.Edge(kBoundsX, 0)->ticks)
            texts.push_back(box.TickText(kBoundsX, tick.value));
        EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.end()))
            << c.high << " " << c.low << " " << c.interval;
    }
    // Puts back four digits for the tests that follow. The last case happens to use four as well,
    // but a case added after it may not.
    ServerNumberFormat().Significance(4);
}

TEST_F(BoundsBoxes, AnEdgeSeenEndOnKeepsItsTicksAndLeavesOutItsLabels) {
    const std::string fonts = std::string(QUOR_BUILD_ROOT) + "/fonts/";
    // Tick values are drawn as strokes from this font, and the counts of Polyline calls below rest
    // on them.
    ASSERT_EQ(STFontLoad((fonts + "meteo.fnt").c_str(), 0), 1);
    // Seen from above (no turn): the z edges point at the eye.
    CoordCart_c coord(0, 10, 0, 10, 0, 10);
    Bounds_c box(1, "grid");
    box.SetExtents(10, 0, 10, 0, 10, 0, 0, nullptr);
    BoundsOptionRecord options = box.Options();
    options.drawTicks = 1;
    options.showUnits = 0;
    // Each call changes the shared options, applies them and clears the recorded calls, so the
    // pair returned counts the ticks (Line) and text strokes (Polyline) of one drawing.
    const auto strokesWith = [&](std::array<int32_t, 3> edges) {
        options.labelEdge = edges;
        box.ApplyOptions(options);
        drawing_.calls.clear();
        box.Draw(1);
        return std::make_pair(drawing_.CallsOf("Line(").size(),
                              drawing_.CallsOf("Polyline").size());
    };
    // An edge number of 4 labels no edge, so this drawing is the baseline and the differences
    // below belong to the one labelled axis.
    const auto none = strokesWith({4, 4, 4});
    const auto x = strokesWith({0, 4, 4});
    const auto z = strokesWith({4, 4, 1});
    // The x edge, seen along its length, shows six ticks and their values.
    EXPECT_EQ(x.first, none.first + 6);
    // The values 0, 2, 4, 6, 8 and 10 have seven characters between them, hence more than six
    // further strokes.
    EXPECT_GT(x.second, none.second + 6);
    // The z edge shows its six ticks, and no values piled on one spot.
    EXPECT_EQ(z.first, none.first + 6);
    EXPECT_EQ(z.second, none.second);
    STUnloadFonts();
}

TEST_F(BoundsBoxes, EachSceneHasBoxesOfItsOwnAndDeletesThemAtItsEnd) {
    // The pointer is not kept because the box enters the current scene's list and that scene
    // deletes it. Deleting it here as well would free it twice.
    new Bounds_c(7, "kept");
    {
        // Making a scene puts its own empty list in use, so boxes made from here on belong to it
        // until it ends.
        Scene inner;
        EXPECT_EQ(BoundsList().Count(), 0);
        EXPECT_EQ(GlobalBounds(), nullptr);
        auto* global = new GlobalBounds_c();
        EXPECT_EQ(GlobalBounds(), global);
        new Bounds_c(8, "inner");
        EXPECT_EQ(BoundsList().Count(), 2);
        // Discards the announcements of the two new boxes, so that what is read after the scope is
        // just their removal.
        BackMessages();
    }
    // The inner scene's boxes went with it, the last made first, each
    // telling the front end; the outer scene's box is in use again.
    const std::vector<BoundsBoxMsg> gone = BoxMessages();
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].subKind, kBoundsBoxRemoved);
    EXPECT_EQ(gone[0].name, "inner");
    EXPECT_EQ(gone[1].subKind, kBoundsBoxRemoved);
    EXPECT_EQ(gone[1].name, "Global Bounds");
    EXPECT_EQ(GlobalBounds(), nullptr);
    ASSERT_EQ(BoundsList().Count(), 1);
    EXPECT_STREQ(BoundsList()[0]->Name(), "kept");
    EXPECT_EQ(FindBounds(7), BoundsList()[0]);
    EXPECT_EQ(FindBounds(8), nullptr);
}

TEST_F(BoundsBoxes, DataSetsMakeAndRemoveTheirBoxes) {
    InstallBoundsBoxes();
    const std::string path = scratch_.file("sets.test");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before Load reads it.
    std::ofstream(path) << "test-data\nset grid wind class=air\nset discrete stations\n";
    // No box is made by hand in this test: loading the gridded set creates its box, and the global
    // box is created before it.
    DataFile* file = Load(path, 4);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(GlobalBounds(), nullptr);
    // The gridded data set has a box, the discrete one has none.
    EXPECT_EQ(BoundsList().Count(), 2);
    const std::vector<BoundsBoxMsg> made = BoxMessages();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].name, "Global Bounds");
    EXPECT_EQ(made[1].name, "wind");
    // When the last data set goes, the global box goes too, rather than staying behind with old
    // extents.
    UnloadAllDataFiles();
    EXPECT_EQ(BoundsList().Count(), 0);
    EXPECT_EQ(GlobalBounds(), nullptr);
}

} // namespace
