/*
 * Exercises the drawing calls by their visible results: return values, out-parameters, recorded
 * messages and pick depths. Fixture objects set the layer up for the length of a test. The drag
 * cases swap entries of the shared SGLTable for lambdas that take events from fakeQueue and log
 * drawing in rectangles, then restore the table at scope end. Depth cases compare picks with one
 * another, so no absolute depth is assumed.
 */
#include "sgl_fixture.h"

#include "message_recorder.h"
#include "server/program_name.h"
#include "sgl/bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

using namespace sgl_test;

TEST(SGLBackend, WindowsAreFoundByIdOnly) {
    DrawingLayer layer;
    EXPECT_EQ(SGLHaveWindow(), 0);
    SGLOpenWindow(1, 0, 0, 64, 48, 0, 0);
    EXPECT_NE(SGLHaveWindow(), 0);
    SGLSetWindow(1);
    int w = 0, h = 0;
    SGLGetWindowSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(SGLWindowReady(), 1);
    EXPECT_EQ(SGLGetColorBits(), 8);
    EXPECT_EQ(SGLGetDisplayMode(), 4);
    EXPECT_EQ(SGLDefineStipple(25, 0xF0F0), 25);

    // Id 7 was never opened, so no usable window is current. Since w still holds 64 from above,
    // reading 0 shows that the call overwrites it instead of leaving the old value.
    SGLSetWindow(7);
    SGLGetWindowSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(SGLWindowReady(), 0);
    EXPECT_EQ(SGLDefineStipple(3, 0xF0F0), 0);
    EXPECT_EQ(SGLCloseWindow(7), -1);
    EXPECT_EQ(SGLCloseWindow(1), 0);
    EXPECT_EQ(SGLHaveWindow(), 0);
}

TEST(SGLBackend, ViewOperationsActAboutTheViewCentre) {
    OffscreenWindow window(40, 30);
    float m[16];
    SGLGetModelMatrix(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    SGLSetViewCenter(1, 2, 3);
    float x, y, z;
    SGLGetViewCenter(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 2);
    EXPECT_FLOAT_EQ(z, 3);

    float before[16], after[16];
    SGLGetModelMatrix(before);
    // cos 90 is 0, so a quarter turn should move element 0 by about 1, well past 0.5. Turning back
    // by -90 must restore the matrix, and the lower-case letter shows that either case names the
    // axis.
    SGLRotate(90, 'Z');
    SGLGetModelMatrix(after);
    EXPECT_GT(std::fabs(after[0] - before[0]), 0.5f);
    SGLRotate(-90, 'z');
    SGLGetModelMatrix(after);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-4) << i;

    // A point at the view centre lies 1000 in front of the eye.
    SGLResetModelMatrix();
    float point[3] = {0, 0, 0};
    SGLTransformPoint(point, 1);
    EXPECT_FLOAT_EQ(point[2], -1000);
    float same[3] = {0, 0, 0};
    SGLTransformPoint(same, 0);
    EXPECT_FLOAT_EQ(same[2], 0);
}

TEST(SGLBackend, HeightTransformsAreInverse) {
    DrawingLayer layer;
    EXPECT_FLOAT_EQ(SGLHeightToDisplay(0), 0);
    EXPECT_NEAR(SGLHeightToDisplay(4250), 1000, 1e-3);
    EXPECT_NEAR(SGLDisplayToHeight(1000), 4250, 0.05);
    // The tolerance grows with the height, as float rounding does: 20000 may be off by 0.21, 12.5
    // by little more than 0.01.
    for (float h : {-3000.0f, 12.5f, 20000.0f})
        EXPECT_NEAR(SGLDisplayToHeight(SGLHeightToDisplay(h)), h, std::fabs(h) * 1e-5 + 0.01);
}

TEST(SGLBackend, RepaintIsTheOnlyEventThatCanBePosted) {
    SetServerProgramName("quorWIN");
    OffscreenWindow window(40, 30);
    MessageRecorder recorder;
    SGLPostEvent(3);
    EXPECT_EQ(recorder.Count("quorWIN: _OGLGenEvent: Unsupported event 3\n"), 1);
    EventData_t data{5, 6, 7, 8};
    EXPECT_EQ(SGLEventPending(), 0);
    // On an empty queue the call returns -1 and leaves the caller's x at its initial 6.
    EXPECT_EQ(SGLNextEvent(&data), -1);
    EXPECT_EQ(data.x, 6);
    EXPECT_EQ(SGLCheckMaskEvent(1, nullptr, nullptr), 0);
}

TEST(SGLBackend, PickingCountsHitsPerSetAndPolygon) {
    OffscreenWindow window(100, 100);
    // Two squares side by side in one set, one far off in another.
    const SGLPoint3 left[4] = {{-60, -20, 0}, {-20, -20, 0}, {-20, 20, 0}, {-60, 20, 0}};
    const SGLPoint3 right[4] = {{20, -20, 0}, {60, -20, 0}, {60, 20, 0}, {20, 20, 0}};
    const SGLPoint3 away[4] = {{500, 500, 0}, {520, 500, 0}, {520, 520, 0}, {500, 520, 0}};
    SGLPickPolygon first[2] = {{0, 4, left}, {0, 4, right}};
    SGLPickPolygon second[1] = {{0, 4, away}};
    SGLPickSet sets[2] = {{0, 2, first}, {0, 1, second}};
    double px, py;
    // Model point (40, 0) is the middle of the right square, which spans x 20 to 60; the left one
    // ends at -20, so the small pick area touches a single polygon.
    PixelOf(40, 0, 100, 100, px, py);
    unsigned buffer[64] = {};
    int hits = 0;
    const int records = SGLPickPolygons(int(px), int(py), 4, 4, 64, buffer, 2, sets, &hits);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(sets[0].hits, 1);
    EXPECT_EQ(first[0].hits, 0);
    EXPECT_EQ(first[1].hits, 1);
    EXPECT_EQ(sets[1].hits, 0);
}

namespace {

// At file scope because the lambdas put into the table capture nothing and can reach only static
// state.
std::deque<EventData_t> fakeQueue;
std::vector<std::vector<int>> rectangles;

// Events and pointer for the drag loops, and the rectangles they draw.
class DragRecorder {
public:
    // The table is copied in the initialiser, before its entries are replaced; otherwise the
    // destructor would put the fakes back.
    DragRecorder() : saved_(SGLTable) {
        rectangles.clear();
        SGLTable.EventPending = [] { return fakeQueue.empty() ? 0 : 1; };
        SGLTable.NextEvent = [](EventData_t* data) {
            if (fakeQueue.empty())
                return -1;
            const EventData_t event = fakeQueue.front();
            fakeQueue.pop_front();
            data->x = event.x;
            data->y = event.y;
            return static_cast<int>(event.type);
        };
        // Fixed at (5, 5), where the rectangle drags start, so a polled pointer reports no
        // movement.
        SGLTable.GetCursorPos = [](int* x, int* y) {
            *x = 5;
            *y = 5;
        };
        SGLTable.OverlayRect = [](int x0, int y0, int x1, int y1, int flush) {
            rectangles.push_back({x0, y0, x1, y1, flush});
        };
        SGLTable.CheckMaskEvent = [](int, int*, EventData_t*) { return 0; };
    }
    ~DragRecorder() {
        SGLTable = saved_;
        fakeQueue.clear();
    }

private:
    SGLTable_t saved_;
};

} // namespace

// The drag loops keep what they learnt for the life of the process, so their
// cases run in one test, in order.
TEST(SGLDragLoops, RectanglesFollowThePointerUntilTheEndEvent) {
    DrawingLayer layer;
    // Declared after the layer, so it is destroyed first and the saved table is back before the
    // layer goes away.
    DragRecorder recorder;

    // End code 12: drawn and erased at once.
    int x0 = 10, y0 = 20;
    SGLDragRectangle(SGLNoEvent, 5, 5, &x0, &y0, 30, 40);
    EXPECT_EQ(rectangles,
              (std::vector<std::vector<int>>{{10, 20, 30, 40, 1}, {10, 20, 30, 40, 0}}));
    EXPECT_EQ(x0, 10);

    // A pointer that never moves: the rectangle stays where it was.
    rectangles.clear();
    fakeQueue = {{SGLLeftRelease, 9, 9, 0}};
    // The release at (9, 9) only ends the drag: its position does not move the rectangle.
    SGLDragRectangle(SGLLeftRelease, 5, 5, &x0, &y0, 30, 40);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(y0, 20);
    EXPECT_EQ(rectangles.size(), 2u);

    // Queued right-button positions move it; from then on only queued
    // positions count.
    rectangles.clear();
    fakeQueue = {{SGLRightPress, 8, 9, 0}, {SGLLeftRelease, 50, 50, 0}};
    // The press at (8, 9) lies (3, 4) from the start (5, 5), so both corners shift by that: (10,
    // 20) to (13, 24) and (30, 40) to (33, 44). The release at (50, 50) adds nothing.
    SGLDragRectangle(SGLLeftRelease, 5, 5, &x0, &y0, 30, 40);
    EXPECT_EQ(x0, 13);
    EXPECT_EQ(y0, 24);
    ASSERT_EQ(rectangles.size(), 4u);
    EXPECT_EQ(rectangles[2], (std::vector<int>{13, 24, 33, 44, 1}));
    EXPECT_EQ(rectangles[3], (std::vector<int>{13, 24, 33, 44, 0}));

    // The rubber band ends at the end event's position.
    rectangles.clear();
    fakeQueue = {{SGLRightPress, 30, 35, 0}, {SGLLeftRelease, 31, 36, 0}};
    int cx = 0, cy = 0;
    SGLRubberBand(SGLLeftRelease, 10, 10, &cx, &cy);
    EXPECT_EQ(cx, 31);
    EXPECT_EQ(cy, 36);
    // The result comes from the release, (31, 36), yet the last band drawn ends at the press, (30,
    // 35): the end event stops the loop without another drawing.
    ASSERT_EQ(rectangles.size(), 4u);
    EXPECT_EQ(rectangles[2], (std::vector<int>{10, 10, 30, 35, 1}));
    EXPECT_EQ(rectangles[3], (std::vector<int>{10, 10, 30, 35, 0}));
}

TEST(Bitmaps, PositionsAreKeptOncePerBitmapAndToggledByNearness) {
    DrawingLayer layer;
    Bitmap_c* a = Bitmap_c::Create(4);
    Bitmap_c* b = Bitmap_c::Create(5);
    a->AddPosition(1, 2, 3);
    a->AddPosition(1, 2, 3);
    b->AddPosition(1, 2, 3);
    EXPECT_EQ(a->Positions().size(), 1u);
    a->RemovePosition(1, 2, 3);
    EXPECT_TRUE(a->Positions().empty());
    EXPECT_EQ(b->Positions().size(), 1u);

    a->AddPosition(100, 100, 0);
    a->TogglePosition(101, 99, 0.5f); // within the tolerance (about 7)
    EXPECT_TRUE(a->Positions().empty());
    // Nothing is near any more, so the same call now adds a position, carrying the id given to
    // Create. The toggle at x 120 is 19 away from it and adds a second.
    a->TogglePosition(101, 99, 0.5f);
    ASSERT_EQ(a->Positions().size(), 1u);
    EXPECT_EQ(a->Positions()[0].id, 4);
    a->TogglePosition(120, 99, 0.5f); // too far: added
    EXPECT_EQ(a->Positions().size(), 2u);
}

TEST(Bitmaps, DrawingAPositionWarnsThatIconsAreUndefined) {
    SetServerProgramName("quorWIN");
    DrawingLayer layer;
    for (const auto& bitmap : BitmapList())
        for (auto p : bitmap->Positions())
            const_cast<Bitmap_c*>(bitmap.get())->RemovePosition(p.x, p.y, p.z);
    Bitmap_c* icon = Bitmap_c::Create(9);
    icon->AddPosition(0, 0, 0);
    icon->AddPosition(10, 0, 0);
    MessageRecorder recorder;
    DrawBitmaps();
    // One warning comes from each position drawn, so the count is 2 only while no other bitmap in
    // the list holds a position.
    EXPECT_EQ(recorder.Count("quorWIN: Warning: Undefined SGL call\n"), 2);
}

// A window that cannot be made leaves the server nothing to draw in: the
// program ends with exit code 2 after saying why.
TEST(SGLBackendDeathTest, WindowWithoutADisplayEndsTheProgramWithCodeTwo) {
    // This style starts the test program afresh for the child. DISPLAY is set inside the
    // statement, so it changes in the child only; the empty pattern accepts whatever is printed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":987", 1);
            SGLInitGraphics();
            SGLOpenWindow(1, 0, 0, 100, 80, 0, 1);
        },
        testing::ExitedWithCode(2), "");
}

namespace {
float StretchTwo() {
    return 2.0f;
}

// The nearest depth of what a pick at the window's centre hits.
unsigned PickDepth(const std::function<void()>& draw) {
    unsigned buffer[16] = {};
    SGLBeginPick(50, 50, 6, 6, 16, buffer);
    SGLLoadName(1);
    draw();
    const int hits = SGLEndPick();
    EXPECT_EQ(hits, 1);
    return buffer[1];
}
} // namespace

TEST(SGLBackend, VerticalStretchMultipliesZUntilSwitchedOff) {
    OffscreenWindow window(100, 100);
    SGLServerHooks hooks{};
    hooks.verticalStretch = StretchTwo;
    SGLSetServerHooks(hooks);
    // Doubled by the hook, z 100 must land at the same depth as z 200 drawn with the stretch off.
    const unsigned stretched = PickDepth([] { SGLLine(0, 0, 100, 0, 0, 100); });
    SGLSetZStretch(0);
    EXPECT_EQ(SGLGetZStretch(), 0);
    const unsigned plain = PickDepth([] { SGLLine(0, 0, 200, 0, 0, 200); });
    const unsigned unstretched = PickDepth([] { SGLLine(0, 0, 100, 0, 0, 100); });
    SGLSetZStretch(1);
    EXPECT_EQ(stretched, plain);
    // Larger z is nearer the eye and gives a smaller depth, so z 100 without the stretch lies
    // deeper than z 200.
    EXPECT_GT(unstretched, plain);
    // Disks ignore z and the stretch alike.
    const unsigned disk = PickDepth([] { SGLDisk(0, 0, 500, 10); });
    const unsigned flat = PickDepth([] { SGLLine(-5, 0, 0, 5, 0, 0); });
    EXPECT_EQ(disk, flat);
}
