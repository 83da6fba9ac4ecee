// Screen annotations: placement that survives resizing, token expansion in
// the display time zone, the list and its cursor, drawing, block kind 8 and
// command 4.
#include "record_writes.h"
#include "scene_fixture.h"

#include "recording_sink.h"

#include "server/command_dispatch.h"
#include "server/config_file.h"
#include "server/view_settings.h"

#include "link/command_messages.h"
#include "link/scene_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <tuple>

using namespace scene_tags;

namespace {

using server_test::layer;
using server_test::OutputEvent;
using server_test::RecordingSink;
using server_test::SceneTest;

// The scene clock stands still at one instant, so date and time tokens expand to the same text on
// every run. Tests of other instants install a clock of their own.
class Annotations : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // 2021-03-04 05:06:07.5 GMT on the time line.
        InstallSceneServices({{}, [] { return 1614834367.5; }, {}, {}, {}});
    }

    // Expands the text into n bytes that are followed by eight guard bytes, and checks that the
    // guards keep their '#'. The result is read up to its first zero byte, so Expand has to put
    // the terminator within the n bytes.
    static std::string Expanded(const char* text, size_t n = 1024) {
        AnnoItem_c item;
        item.SetText(text);
        std::vector<char> out(n + 8, '#');
        item.Expand(out.data(), n);
        // Nothing is written past the n bytes given.
        for (size_t i = n; i < out.size(); ++i)
            EXPECT_EQ(out[i], '#') << "byte " << i;
        return out.data();
    }
};

TEST_F(Annotations, AnItemKeepsItsPlaceRelativeToTheWindowWhenItIsResized) {
    // Relative places are measured from the window's centre, and both axes use half the window's
    // height as their unit. The window starts at 800 by 600, so a y of 450 gives (450 - 300) / 300
    // = 0.5.
    AnnoItem_c* item = AnnoList_c::AddItemAt(400, 300, 10, "centre");
    EXPECT_EQ(item->RelX(), 0.0f);
    EXPECT_EQ(item->RelY(), 0.0f);
    AnnoItem_c* corner = AnnoList_c::AddItemAt(700, 450, 10, "corner");
    EXPECT_EQ(corner->RelX(), 1.0f); // (700 - 400) / 300
    EXPECT_EQ(corner->RelY(), 0.5f);

    // A new width moves only the centre: the corner's x becomes 500 + 1.0 x 300 = 800. A new
    // height changes the unit as well, so its y becomes 200 + 0.5 x 200 = 300.
    layer.width = 1000;
    EXPECT_EQ(item->UpdateX(), 500);
    EXPECT_EQ(item->UpdateY(), 300);
    EXPECT_EQ(corner->UpdateX(), 800);
    layer.height = 401; // half height 200 by integer division
    EXPECT_EQ(corner->UpdateY(), 300);

    // Relative places given directly, truncated towards zero.
    AnnoItem_c* placed = AnnoList_c::AddItemRel(-2.5025f, -1.5f, 4, "left");
    // Truncating -0.5 gives 0, where rounding down would give -1.
    EXPECT_EQ(placed->X(), 0); // 500 - 500.5
    // 200 - 1.5 x 200: a place outside the window is kept and not moved to its edge.
    EXPECT_EQ(placed->Y(), -100);
}

TEST_F(Annotations, WithoutAWindowOrWithAbsurdPlacesPositionsStayAsTheyAre) {
    layer.width = 0;
    layer.height = 0;
    // A window without a height has no unit to divide by, so the item keeps the pixels it was
    // given and its relative place stays 0.
    AnnoItem_c* item = AnnoList_c::AddItemAt(40, 30, 10, "x");
    EXPECT_EQ(item->UpdateX(), 40);
    EXPECT_EQ(item->UpdateY(), 30);
    EXPECT_EQ(item->RelX(), 0.0f);

    layer = server_test::LayerState();
    AnnoItem_c* far = AnnoList_c::AddItemRel(1e30f, -1e30f, 10, "far");
    // Converting a float beyond the range of int, or a NaN, to int is undefined in C++. The places
    // therefore have to be limited before the conversion: too large gives INT_MAX, too small
    // INT_MIN, and NaN gives 0.
    EXPECT_EQ(far->X(), INT_MAX);
    EXPECT_EQ(far->Y(), INT_MIN);
    AnnoItem_c* nan = AnnoList_c::AddItemRel(std::nanf(""), 0.0f, 10, "nan");
    EXPECT_EQ(nan->X(), 0);
}

TEST_F(Annotations, TokensExpandInAnyCaseAndOtherBracesStay) {
    SetTimeZone(0, "GMT+0");
    struct Case {
        const char* text;
        const char* expanded;
    };
    // Only date and time are tokens, and the end of the text can stand in for the closing brace.
    // In "{{date}}" the inner braces belong to the token, so the outer pair is left around the
    // value.
    const Case cases[] = {
        {"{date}", "03/04/2021"},
        {"Run at {time} GMT", "Run at 05:06:07.50 GMT"},
        {"{DATE} {Time}", "03/04/2021 05:06:07.50"},
        {"{}", "{}"},
        {"{} {date}", "{} 03/04/2021"},
        {"{dates} {x}", "{dates} {x}"},
        {"{{date}}", "{03/04/2021}"},
        {"no closing {date", "no closing 03/04/2021"},
        {"no closing {", "no closing {"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expanded(c.text), c.expanded) << c.text;
}

TEST_F(Annotations, TheTimesSecondsHaveTwoDigitsBeforeThePoint) {
    SetTimeZone(0, "GMT+0");
    struct Case {
        double time; // after 2021-03-04 05:06:00 GMT
        const char* expanded;
    };
    // The time has to be rounded to hundredths before it is split into its fields. 59.996 rounds
    // to 60.00 and carries into the minute, giving 05:07; 3239.9999 is just short of 54 minutes
    // after 05:06 and carries into the hour.
    const Case cases[] = {
        {0.0, "05:06:00.00"},
        {7.5, "05:06:07.50"},
        {0.25, "05:06:00.25"},
        {59.99, "05:06:59.99"},
        {10.004, "05:06:10.00"},
        // Just before the next minute: that minute, not 60 seconds.
        {59.996, "05:07:00.00"},
        {3239.9999, "06:00:00.00"},
    };
    for (const Case& c : cases) {
        const double time = 1614834360.0 + c.time;
        InstallSceneServices({{}, [time] { return time; }, {}, {}, {}});
        EXPECT_EQ(Expanded("{time}"), c.expanded) << c.time;
    }
    // Just before midnight the date is the next day's, as the time is its midnight.
    const double beforeMidnight = 1614902399.996; // 2021-03-04 23:59:59.996 GMT
    InstallSceneServices({{}, [beforeMidnight] { return beforeMidnight; }, {}, {}, {}});
    EXPECT_EQ(Expanded("{date} {time}"), "03/05/2021 00:00:00.00");
}

TEST_F(Annotations, DateAndTimeFollowTheDisplayTimeZone) {
    quor_test::ScopedTimeZone zone;
    quor_test::ScopedTimeZone::use("Asia/Tokyo");
    // With 1 the process's own time zone counts, here Tokyo, nine hours ahead: 05:06 becomes
    // 14:06.
    SetTimeZone(1, "");
    EXPECT_EQ(Expanded("{date} {time}"), "03/04/2021 14:06:07.50");
    // The number in the name is added to GMT, the reverse of the sign in a POSIX TZ string: EST-5
    // gives 05:06 - 5 hours = 00:06. XYZ-6 goes back past midnight, so the date changes too.
    SetTimeZone(0, "EST-5");
    EXPECT_EQ(Expanded("{date} {time}"), "03/04/2021 00:06:07.50");
    SetTimeZone(0, "XYZ-6");
    EXPECT_EQ(Expanded("{date} {time}"), "03/03/2021 23:06:07.50");
}

TEST_F(Annotations, ExpansionStaysWithinTheSpaceGiven) {
    SetTimeZone(0, "GMT+0");
    // Values go into the space left less three characters, the rest is cut.
    EXPECT_EQ(Expanded("{date}", 8), "03/0");
    // After "ab" three bytes are left, and less three that is no room at all, so nothing of the
    // date is written.
    EXPECT_EQ(Expanded("ab{date}", 5), "ab");
    // Plain text does not lose the three characters; it fills the space up to the terminator, so 4
    // bytes hold "abc" and 1 byte holds only the terminator.
    EXPECT_EQ(Expanded("abcdef", 4), "abc");
    EXPECT_EQ(Expanded("abc", 1), "");
    const std::string longText(2000, 'x');
    EXPECT_EQ(Expanded(longText.c_str()).size(), 1023u);
}

TEST_F(Annotations, FindAtHitsTheTextsSpanAndItsHeightReach) {
    // The even font: 10 units a character at the text's drawing size,
    // 600 x 0.00174216 x 10 x 0.2 = 2.0906.
    AnnoItem_c* item = AnnoList_c::AddItemAt(100, 200, 10, "abcd");
    // 4 x 10 x 600 x 0.00174216 x 2 is 83.6, truncated to 83. The right edge is therefore at 183,
    // and the probes at x = 150 below lie well within the span.
    EXPECT_EQ(item->Right(), 100 + static_cast<int>(4 * 10 * 600 * 0.0017421602787456446 * 2));
    EXPECT_EQ(AnnoList_c::FindAt(100, 200), item);
    EXPECT_EQ(AnnoList_c::FindAt(item->Right(), 200), item);
    EXPECT_EQ(AnnoList_c::FindAt(item->Right() + 1, 200), nullptr);
    EXPECT_EQ(AnnoList_c::FindAt(99, 200), nullptr);
    // 1.7 x 10 + 2 = 19 above and below.
    EXPECT_EQ(AnnoList_c::FindAt(150, 219), item);
    EXPECT_EQ(AnnoList_c::FindAt(150, 181), item);
    EXPECT_EQ(AnnoList_c::FindAt(150, 220), nullptr);
    // The bounds reach 1.7 x 10 = 17 above and below, without the 2 that FindAt adds. Top is the
    // larger number, 217 against 183.
    int left, top, right, bottom;
    item->GetBounds(&left, &top, &right, &bottom);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(top, 217);
    EXPECT_EQ(right, item->Right());
    EXPECT_EQ(bottom, 183);
}

// Walks the list with its own shared cursor and leaves that cursor past the end. Calling this
// between two additions therefore changes where the second item goes.
std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (AnnoItem_c* item = AnnoList_c::First(); item != nullptr; item = AnnoList_c::Next())
        texts.emplace_back(item->Text());
    return texts;
}

TEST_F(Annotations, NewItemsGoAfterTheCursorWhichARedrawLeavesOnTheHead) {
    // Each new item becomes the cursor's item, so a run of additions keeps its order.
    AnnoList_c::AddItemAt(1, 1, 1, "a");
    AnnoList_c::AddItemAt(1, 1, 1, "b");
    AnnoList_c::AddItemAt(1, 1, 1, "c");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b", "c"}));
    // Iteration ran off the end: the next item becomes the head.
    AnnoList_c::AddItemAt(1, 1, 1, "d");
    // The redraw walks the list too but puts the cursor back on the head, here "d", so "e" goes in
    // right after it and not in front.
    AnnoList_c::DrawAll(1);
    AnnoList_c::AddItemAt(1, 1, 1, "e");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"d", "e", "a", "b", "c"}));
}

TEST_F(Annotations, RemovingPutsTheCursorOnTheHeadAndAnItemNotInTheListIsLeftAlone) {
    AnnoItem_c* a = AnnoList_c::AddItemAt(1, 1, 1, "a");
    AnnoItem_c* b = AnnoList_c::AddItemAt(1, 1, 1, "b");
    AnnoList_c::AddItemAt(1, 1, 1, "c");
    // The cursor stood on "c", the last item added. The removal moves it to "a", so the next item
    // lands between "a" and "c" and not at the end.
    EXPECT_EQ(AnnoList_c::RemoveItem(b), a);
    AnnoList_c::AddItemAt(1, 1, 1, "after head");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "after head", "c"}));
    // This item lives on the stack, so a removal that freed an item without finding it in the list
    // would break here.
    AnnoItem_c outside;
    EXPECT_EQ(AnnoList_c::RemoveItem(&outside), nullptr);
    EXPECT_EQ(AnnoList_c::FindItem(&outside), nullptr);
    EXPECT_EQ(AnnoList_c::Count(), 3);
    AnnoList_c::ClearAll();
    EXPECT_EQ(AnnoList_c::Count(), 0);
    EXPECT_EQ(AnnoList_c::First(), nullptr);
}

TEST_F(Annotations, DrawingPutsAHaloBehindTheTextAndRestoresLineWidthAndOverlay) {
    layer.lineWidth = 2;
    ViewSettings::Current().foreground = 10;
    ViewSettings::Current().background = 0;
    AnnoList_c::AddItemAt(100, 100, 10, "hi");
    drawing_.calls.clear();
    AnnoList_c::DrawAll(1);
    EXPECT_EQ(drawing_.CallsOf("Overlay"), (std::vector<std::string>{"Overlay(1)", "Overlay(0)"}));
    // The halo comes first at the layer's width plus 2, then the text at the layer's own width of
    // 2, and the last call restores that width.
    EXPECT_EQ(drawing_.CallsOf("SetLineWidth"),
              (std::vector<std::string>{"SetLineWidth(4)", "SetLineWidth(2)", "SetLineWidth(2)"}));
    drawing_.calls.clear();
    AnnoList_c::DrawAll(2);
    EXPECT_TRUE(drawing_.calls.empty());

    // In a picture drawn at twice the window's size (printing, image files)
    // the halo is twice as wide, and the text's strokes stand at the same
    // window pixels at the same size: the overlay maps them onto the picture.
    static std::vector<SGLPoint3> strokes;
    // The vector is static so that the lambda can reach it without a capture. It keeps its
    // contents between drawings, hence the clear before each recording.
    SGLTable.Polyline = [](const SGLPoint3* points, int count, const SGLPoint3*) {
        strokes.insert(strokes.end(), points, points + count);
    };
    strokes.clear();
    AnnoList_c::DrawAll(1);
    const std::vector<SGLPoint3> onScreen = strokes;
    strokes.clear();
    drawing_.calls.clear();
    {
        SGLPictureScale twice(2.0f);
        AnnoList_c::DrawAll(1);
    }
    // Only the part added for the halo grows with the picture: 2 + 2 x 2 = 6. The text and the
    // restored width stay at 2.
    EXPECT_EQ(drawing_.CallsOf("SetLineWidth"),
              (std::vector<std::string>{"SetLineWidth(6)", "SetLineWidth(2)", "SetLineWidth(2)"}));
    // An empty recording would let the comparison pass with nothing drawn, and unequal sizes would
    // let the loop read past the end of onScreen.
    ASSERT_FALSE(onScreen.empty());
    ASSERT_EQ(strokes.size(), onScreen.size());
    for (size_t k = 0; k < strokes.size(); ++k) {
        EXPECT_EQ(strokes[k].x, onScreen[k].x) << k;
        EXPECT_EQ(strokes[k].y, onScreen[k].y) << k;
    }
}

TEST_F(Annotations, ADrawingThatFailsStillRestoresLineWidthAndOverlay) {
    layer.lineWidth = 2;
    AnnoList_c::AddItemAt(100, 100, 10, "hi");
    // A command that arrives while the text is drawn cuts the drawing short.
    SGLTable.Polyline = [](const SGLPoint3*, int, const SGLPoint3*) { throw Interupt_c(); };
    drawing_.calls.clear();
    // The exception leaves DrawAll in the middle of an item, so the restoring has to happen while
    // the stack unwinds. Otherwise the halo's width of 4 and the overlay would stay in force for
    // whatever is drawn next.
    EXPECT_THROW(AnnoList_c::DrawAll(1), Interupt_c);
    EXPECT_EQ(layer.lineWidth, 2);
    EXPECT_EQ(drawing_.CallsOf("Overlay").back(), "Overlay(0)");
}

// ---- Block kind 8 --------------------------------------------------------------------------

TEST_F(Annotations, BlocksRoundTripAndABlockWithoutRelativePlaceUsesItsPixels) {
    AnnoList_c::AddItemAt(250, 150, 12, "Title {date}");
    AnnoList_c::AddItemAt(100, 525, 8, "");
    const std::string path = scratch_.file("a.cfg");
    {
        ConfigFile_c file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        AnnoList_c::SaveConfig(file);
        // A block of pixels only, and one with an unknown code.
        int counter = file.WriteBlockStart(kAnnotationBlock, 0);
        const int32_t x = 33, y = 44, size = 5;
        file.WriteRecord(annotation::X, RecordInt32, 4, &x);
        file.WriteRecord(annotation::Y, RecordInt32, 4, &y);
        file.WriteRecord(annotation::Size, RecordInt32, 4, &size);
        // Seven bytes: the six letters and the terminator.
        file.WriteRecord(annotation::Text, RecordBytes, 7, "pixels");
        file.WriteRecord(record_test::kUnheldTag, RecordInt32, 4, &x);
        // The counter that WriteBlockStart returned goes to the matching WriteBlockEnd.
        file.WriteBlockEnd(kAnnotationBlock, 0, counter);
        // A block without a text record has no text.
        counter = file.WriteBlockStart(kAnnotationBlock, 0);
        file.WriteBlockEnd(kAnnotationBlock, 0, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    AnnoList_c::ClearAll();
    // The wider window tells the two kinds of place apart. The first item was saved at (250 - 400)
    // / 300 = -0.5 and comes back at 500 - 0.5 x 300 = 350; the second goes from 100 to 200 in the
    // same way.
    layer.width = 1000;

    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    EXPECT_EQ(ReadSceneBlocks(file, ConfigFileKind), SceneReadEnd::Normal);
    // An unknown code is noted and logged but does not end the reading: the block that holds it
    // and the one after it still make their items.
    EXPECT_TRUE(file.UnknownCode());
    EXPECT_NE(Log().find("Unknown Code was " + std::to_string(record_test::kUnheldTag) + "."),
              std::string::npos);
    ASSERT_EQ(AnnoList_c::Count(), 4);
    std::vector<std::tuple<int, int, int, std::string>> items;
    for (AnnoItem_c* item = AnnoList_c::First(); item != nullptr; item = AnnoList_c::Next())
        items.emplace_back(item->X(), item->Y(), item->Size(), item->Text());
    // Relative places follow the wider window; the pixel block stays put.
    EXPECT_EQ(items, (std::vector<std::tuple<int, int, int, std::string>>{
                         {350, 150, 12, "Title {date}"},
                         {200, 525, 8, ""},
                         {33, 44, 5, "pixels"},
                         {0, 0, 0, ""},
                     }));
}

TEST_F(Annotations, DamagedRecordsOfABlockAreReportedAndTheItemStillMade) {
    const std::string path = scratch_.file("bad.cfg");
    {
        ConfigFile_c file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(kAnnotationBlock, 0);
        const int16_t shortX = 5;
        const int32_t y = 70;
        // Three records do not fit their codes: a place of two bytes, a text stored as an integer
        // and a float without data. Only the y record is sound.
        file.WriteRecord(annotation::X, RecordInt16, 2, &shortX);
        file.WriteRecord(annotation::Y, RecordInt32, 4, &y);
        file.WriteRecord(annotation::Text, RecordInt32, 4, &y);
        file.WriteRecord(annotation::RelX, RecordFloat, 0, nullptr);
        file.WriteBlockEnd(kAnnotationBlock, 0, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    // The sink has to exist before the file is read to record the reports.
    RecordingSink sink;
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    ReadSceneBlocks(file, ConfigFileKind);
    ASSERT_EQ(AnnoList_c::Count(), 1);
    // A refused record leaves its field at the default, so x is 0 and the text is empty. With no
    // usable relative place the item stands at its pixels, and y is the 70 that was read.
    EXPECT_EQ(AnnoList_c::First()->X(), 0);
    EXPECT_EQ(AnnoList_c::First()->Y(), 70);
    EXPECT_STREQ(AnnoList_c::First()->Text(), "");
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_NE(sink.events[0].text.find("Damaged record 7823 (type 1, 2 bytes) in the annotation"),
              std::string::npos);
    EXPECT_NE(sink.events[1].text.find("Damaged record 7826"), std::string::npos);
    EXPECT_NE(sink.events[2].text.find("Damaged record 7827 (type 3, 0 bytes)"), std::string::npos);
}

// ---- Command 4 -----------------------------------------------------------------------------

AnnotationCmd Annotation(int16_t subKind, int32_t id, int32_t x, int32_t y, const char* text) {
    AnnotationCmd command;
    command.subKind = subKind;
    command.id = id;
    command.x = x;
    command.y = y;
    // Every command carries this size, which the reported item is checked against.
    command.size = 9;
    command.text = text;
    return command;
}

TEST_F(Annotations, TheCommandMakesMovesAndDeletesItemsByTheirHandles) {
    // Sends one command, has the scene dispatch it and returns the messages that came back, so
    // each call is finished before the next check.
    auto send = [this](const AnnotationCmd& command) {
        SendCommand(command.ToFrame(), AnnotationCmd::kPayloadSize);
        DispatchCommands(*scene_);
        return BackMessages();
    };
    // Sub-kind 2 makes an item whatever the id, and the answer carries the handle that the later
    // commands use.
    std::vector<MsgFrame_c> sent = send(Annotation(2, 0, 40, 50, "first"));
    ASSERT_EQ(Of<AnnotationItemMsg>(sent).size(), 1u);
    const AnnotationItemMsg made = Of<AnnotationItemMsg>(sent)[0];
    EXPECT_EQ(made.subKind, kAnnotationReported);
    EXPECT_EQ(made.x, 40);
    EXPECT_EQ(made.y, 50);
    EXPECT_EQ(made.size, 9);
    EXPECT_EQ(made.text, "first");
    ASSERT_NE(AnnoList_c::FindHandle(made.id), nullptr);

    // Sub-kind 1 moves the item and answers nothing; an unknown handle makes one.
    EXPECT_TRUE(Of<AnnotationItemMsg>(send(Annotation(1, made.id, 60, 70, "moved"))).empty());
    EXPECT_EQ(AnnoList_c::Count(), 1);
    EXPECT_EQ(AnnoList_c::FindHandle(made.id)->X(), 60);
    EXPECT_STREQ(AnnoList_c::FindHandle(made.id)->Text(), "moved");
    send(Annotation(1, 4242, 1, 2, "second"));
    EXPECT_EQ(AnnoList_c::Count(), 2);

    send(Annotation(0, made.id, 0, 0, ""));
    EXPECT_EQ(AnnoList_c::Count(), 1);
    EXPECT_EQ(AnnoList_c::FindHandle(made.id), nullptr);
    // Deleting by an unknown handle changes nothing, unlike a move, which makes an item.
    send(Annotation(0, 999999, 0, 0, ""));
    EXPECT_EQ(AnnoList_c::Count(), 1);
    // Sub-kind 3 empties the list without looking at the handle.
    send(Annotation(3, 0, 0, 0, ""));
    EXPECT_EQ(AnnoList_c::Count(), 0);
    // Every sub-kind asks for a repaint.
    EXPECT_EQ(drawing_.CallsOf("PostEvent(9,0)").size(), 6u);
}

} // namespace
