// Graphics windows on a real X display: run under xvfb-run.

#include "../message_recorder.h"
#include "../sgl_fixture.h"

#include "platform/native_window.h"
#include "server/memory_manager.h"
#include "window_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator answers what it holds allocated (its header is not installed with GCC).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace sgl_test;

namespace {

std::atomic<uint32_t> announcedHandle{0};
std::atomic<int> wakes{0};

void KeepHandle(SGLWindowHandle handle) {
    announcedHandle = handle;
}
void CountWake() {
    ++wakes;
}

// What the window told of a lost display: how often, and the last reason.
std::mutex lostLock;
int lostCount = 0;
std::string lostReason;
void RecordLost(const char* reason) {
    std::lock_guard<std::mutex> hold(lostLock);
    ++lostCount;
    lostReason = reason ? reason : "";
    // The report comes before the wake-up.
    wakes = 0;
}
int LostCount() {
    std::lock_guard<std::mutex> hold(lostLock);
    return lostCount;
}
std::string LostReason() {
    std::lock_guard<std::mutex> hold(lostLock);
    return lostReason;
}
void ForgetLost() {
    std::lock_guard<std::mutex> hold(lostLock);
    lostCount = 0;
    lostReason.clear();
}
// Waits for the window to tell a lost display.
bool WaitForLost() {
    return quor_test::WaitUntil([] { return LostCount() > 0; });
}

int lastXError = 0;
int RecordXError(Display*, XErrorEvent* error) {
    lastXError = error->error_code;
    return 0;
}

// The test's own display connection, standing for the user: to the display DISPLAY names, or to
// the one given.
class User {
public:
    explicit User(const char* displayName = nullptr) {
        XInitThreads();
        // A display that has just closed other connections may refuse a new
        // one for a moment.
        for (int attempt = 0; attempt < 50 && display_ == nullptr; ++attempt) {
            display_ = XOpenDisplay(displayName);
            if (display_ == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XSetErrorHandler(RecordXError);
    }
    ~User() {
        if (display_)
            XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    void Click(Window window, int button, int x, int y) {
        Send(window, ButtonPress, button, x, y);
        Send(window, ButtonRelease, button, x, y);
    }
    // The pointer moved to (x, y) from the top-left corner, no button held.
    void Move(Window window, int x, int y) {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = display_;
        event.xmotion.window = window;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.same_screen = True;
        XSendEvent(display_, window, False, PointerMotionMask, &event);
        XFlush(display_);
    }
    void Send(Window window, int type, int button, int x, int y) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display_;
        event.xbutton.window = window;
        event.xbutton.button = static_cast<unsigned>(button);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        XSendEvent(display_, window, False,
                   type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush(display_);
    }
    // The colour of a window pixel, (x, y) from the top-left corner.
    unsigned long Pixel(Window window, int x, int y) {
        XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return pixel & 0xFFFFFF;
    }

private:
    Display* display_ = nullptr;
};

// Waits until the window has queued at least count events, and takes them.
std::vector<EventData_t> TakeEvents(size_t count, int timeoutMs = 5000) {
    std::vector<EventData_t> events;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (SGLEventPending()) {
            EventData_t data{};
            data.type = SGLNextEvent(&data);
            events.push_back(data);
        }
        if (events.size() >= count || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return events;
}

// The events the window has queued for what the display had before now. The user moves the
// pointer to a place of its own, which queues nothing and wakes nothing, and the events are taken
// once the window knows of the move: the window's thread takes the display's events in order, and
// queues what it makes of each and wakes the main loop for it before it takes the next.
std::vector<EventData_t> EventsSoFar(User& user, Window window) {
    static int lastPlace = 0;
    const int place = lastPlace = lastPlace == 1 ? 2 : 1;
    user.Move(window, place, 1);
    EXPECT_TRUE(quor_test::WaitUntil([place] {
        int x = -1, y = -1;
        SGLGetCursorPos(&x, &y);
        return x == place;
    })) << "the window did not see the pointer move";
    return TakeEvents(0, 0);
}

// Waits until the window is shown, and takes what showing it queued (its first repaint).
void Settle(User& user, Window window) {
    EXPECT_TRUE(quor_test::WaitUntil([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(user.display(), window, &attributes) &&
               attributes.map_state == IsViewable;
    })) << "the window was not shown";
    EventsSoFar(user, window);
}

// An on-screen window on the test display with the given hooks installed.
class ScreenWindow : public DrawingLayer {
public:
    ScreenWindow(int width, int height) {
        SGLServerHooks hooks{};
        hooks.sendWindowHandle = KeepHandle;
        hooks.wakeMainLoop = CountWake;
        hooks.displayLost = RecordLost;
        SGLSetServerHooks(hooks);
        ForgetLost();
        SGLOpenWindow(1, 40, 200, width, height, 0, 1);
        SGLSetWindow(1);
        SGLResetModelMatrix();
        window = SGLGetWindowHandle();
    }
    Window window = 0;
};

} // namespace

TEST(GraphicsWindow, OpensWithItsTitleAndClassAndAnnouncesItsHandle) {
    User user;
    ASSERT_NE(user.display(), nullptr) << "no X display: run under xvfb-run";
    ScreenWindow screen(320, 240);
    ASSERT_NE(screen.window, 0u);
    EXPECT_EQ(announcedHandle.load(), screen.window);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(user.display(), screen.window, &name));
    EXPECT_STREQ(name, "Graphics Window");
    XFree(name);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(user.display(), screen.window, &hint));
    EXPECT_STREQ(hint.res_class, "quorWIN");
    XFree(hint.res_name);
    XFree(hint.res_class);
    int w = 0, h = 0;
    SGLGetWindowSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(SGLGetDisplayMode(), 2);
}

TEST(GraphicsWindow, ClicksArriveAsPressAndReleaseFromTheBottomLeft) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    ScreenWindow screen(320, 240);
    Settle(user, screen.window);
    wakes = 0;
    user.Click(screen.window, 1, 30, 40);
    user.Click(screen.window, 3, 100, 200);
    const auto events = TakeEvents(4);
    ASSERT_EQ(events.size(), 4u);
    const int expected[4][3] = {{0, 30, 200}, {1, 30, 200}, {6, 100, 40}, {7, 100, 40}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].type, expected[i][0]) << i;
        EXPECT_EQ(events[i].x, expected[i][1]) << i;
        EXPECT_EQ(events[i].y, expected[i][2]) << i;
        EXPECT_EQ(events[i].extra, 0) << i;
    }
    // Each event wakes the main loop once it is queued.
    EXPECT_TRUE(quor_test::WaitUntil([] { return wakes.load() >= 4; })) << wakes.load();
}

TEST(GraphicsWindow, EachPostedRepaintQueuesOneRepaint) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    ScreenWindow screen(200, 150);
    Settle(user, screen.window);
    for (int i = 0; i < 3; ++i)
        SGLPostEvent(9);
    // The three come, and nothing more: what the thread made of the posts is queued by the time
    // it takes what the display has after they came.
    auto events = TakeEvents(3);
    for (const EventData_t& event : EventsSoFar(user, screen.window))
        events.push_back(event);
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events)
        EXPECT_EQ(event.type, 9);
}

TEST(GraphicsWindow, ResizeArrivesAsThePairAndRefitsThePicture) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    ScreenWindow screen(200, 150);
    Settle(user, screen.window);
    XResizeWindow(user.display(), screen.window, 260, 180);
    XFlush(user.display());
    std::vector<EventData_t> sizes;
    for (const auto& event : TakeEvents(2))
        if (event.type == 10)
            sizes.push_back(event);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].x, 260);
    EXPECT_EQ(sizes[0].y, 180);
    EXPECT_EQ(sizes[1].x, 0);
    EXPECT_EQ(sizes[1].y, 0);
    SGLResize();
    int w = 0, h = 0;
    SGLGetWindowSize(&w, &h);
    EXPECT_EQ(w, 260);
    EXPECT_EQ(h, 180);
}

namespace {

// The bytes the process holds allocated now (freed blocks not counted).
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace

// A window resized past what the memory limit lets its picture take: the picture is drawn at the
// size the limit allows, in the window's top-left corner (clicks count from its bottom-left
// corner), and the rest of the window shows the background; the user is told once each time the
// window grows past it, and the memory of the larger picture is given back when the window
// shrinks.
TEST(GraphicsWindow, AWindowLargerThanAPictureCanBeHoldsItsPictureWithinTheLimit) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    constexpr int64_t kLimit = 16 << 20;
    MLResetLimits();
    SetMemoryLimits(static_cast<int32_t>(kLimit));
    ASSERT_EQ(MLHardLimit(), kLimit);
    MessageRecorder told;
    ScreenWindow screen(200, 150);
    // The picture is red from corner to corner.
    SGLServerHooks hooks{};
    hooks.wakeMainLoop = CountWake;
    hooks.displayLost = RecordLost;
    hooks.redrawAll = RedrawScene;
    hooks.backgroundColorIndex = [] { return 11; };
    SGLSetServerHooks(hooks);
    const auto draw = [&] {
        RedrawScene();
        SGLSwapBuffers();
    };
    const auto shownRed = [&](int x, int y) {
        return quor_test::WaitUntil([&] { return user.Pixel(screen.window, x, y) == 0xFF0100ul; });
    };
    // The window takes a size (placed so that the picture's bottom-right corner is on the
    // screen), and the picture the size the layer gives it.
    const auto resize = [&](int x, int y, int width, int height) {
        XMoveResizeWindow(user.display(), screen.window, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        XFlush(user.display());
        bool sized = false;
        for (int i = 0; i < 20 && !sized; ++i)
            for (const auto& event : TakeEvents(1))
                sized = sized || (event.type == SGLSizeMoveEnd && event.x == width);
        EXPECT_TRUE(sized) << width << "x" << height;
        EventsSoFar(user, screen.window);
        SGLResize();
        draw();
    };
    draw();
    ASSERT_TRUE(shownRed(100, 75));
    Settle(user, screen.window);
    const size_t before = HeapInUse();

    resize(-600, -400, 4000, 3000);
    const SGLSize drawn = SGLDrawingSizeWithin(4000, 3000, kLimit);
    ASSERT_LT(drawn.width, 4000);
    int w = 0, h = 0;
    SGLGetWindowSize(&w, &h);
    EXPECT_EQ(w, drawn.width);
    EXPECT_EQ(h, drawn.height);
    ASSERT_TRUE(shownRed(w - 5, h - 5)) << "the picture is shown";
    EXPECT_EQ(user.Pixel(screen.window, w + 5, h - 5), 0ul) << "beside the picture";
    EXPECT_EQ(user.Pixel(screen.window, w - 5, h + 5), 0ul) << "below the picture";
    // What the process took for the picture stays within the limit.
    EXPECT_LE(HeapInUse(), before + static_cast<size_t>(kLimit) + (4 << 20));
    ASSERT_EQ(told.popups.size(), 1u);
    const std::string text = told.popups[0];
    EXPECT_NE(text.find("The graphics window of 4000 x 3000 pixels is larger than a picture the "
                        "server can draw (at most 16384 pixels a side and 16 MiB, the memory "
                        "limit): its picture is drawn at " +
                        std::to_string(w) + " x " + std::to_string(h) +
                        " in the window's top left corner."),
              std::string::npos)
        << text;

    // Pixels count from the picture's bottom-left corner.
    user.Click(screen.window, 1, 10, 20);
    const auto clicks = TakeEvents(2);
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks[0].type, SGLLeftPress);
    EXPECT_EQ(clicks[0].x, 10);
    EXPECT_EQ(clicks[0].y, h - 20);

    {
        // A picture at twice the size is held within the limit too.
        quor_test::ScratchDir dir;
        const std::string twice = dir.file("twice.gif");
        ASSERT_EQ(SGLDumpGif(1, twice.c_str()), 1);
        const DecodedGif gif = DecodeGif(twice, dir);
        const SGLSize doubled = SGLDrawingSizeWithin(2 * w, 2 * h, kLimit);
        EXPECT_EQ(gif.width, doubled.width);
        EXPECT_EQ(gif.height, doubled.height);
        EXPECT_EQ(gif.At(doubled.width / 2, gif.height / 2), 11);
    }

    // Still past it: not told again.
    resize(-600, -400, 4100, 3000);
    EXPECT_EQ(told.popups.size(), 1u);

    {
        // The rows a dump reads the picture into are kept for the next dump.
        quor_test::ScratchDir dir;
        ASSERT_EQ(SGLDumpGif(0, dir.file("large.gif").c_str()), 1);
        ASSERT_NE(KeptPicture().rows, nullptr);
    }

    // Back within it: the larger picture's memory is given back, the dumps' rows too.
    resize(40, 200, 200, 150);
    EXPECT_EQ(KeptPicture().rows, nullptr);
    SGLGetWindowSize(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    ASSERT_TRUE(shownRed(195, 145));
    Settle(user, screen.window);
    EXPECT_LE(HeapInUse(), before + (2 << 20));

    // Past it again: told again.
    resize(-600, -400, 4000, 3000);
    EXPECT_EQ(told.popups.size(), 2u);
    SGLCloseAllWindows();
    MLResetLimits();
}

TEST(GraphicsWindow, SwappedPictureIsShownAndSnapshotsAreRed) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    quor_test::ScratchDir dir;
    ScreenWindow screen(301, 200);
    Scene() = [] {
        SGLSetColor(11);
        SGLDisk(0, 0, 0, 80);
    };
    RedrawScene();
    SGLSwapBuffers();
    EXPECT_TRUE(quor_test::WaitUntil([&] {
        return user.Pixel(screen.window, 150, 100) == 0xFF0100ul;
    })) << std::hex
        << user.Pixel(screen.window, 150, 100);
    EXPECT_EQ(user.Pixel(screen.window, 5, 5), 0ul);

    // Mode 1 draws again at twice the size; any other mode takes the
    // picture shown. Entry 11 is red in both.
    const struct {
        int mode;
        int width;
        int height;
    } cases[] = {{1, 602, 400}, {0, 301, 200}};
    for (const auto& c : cases) {
        const std::string path = dir.file("window" + std::to_string(c.mode) + ".gif");
        ASSERT_EQ(SGLDumpGif(c.mode, path.c_str()), 1);
        const DecodedGif gif = DecodeGif(path, dir);
        EXPECT_EQ(gif.version, "GIF87a");
        EXPECT_EQ(gif.width, c.width) << c.mode;
        ASSERT_EQ(gif.height, c.height) << c.mode;
        EXPECT_EQ(gif.At(c.height * 3 / 4, c.height / 2), 11) << c.mode;
        EXPECT_TRUE(IsRed(gif.MagickColour(c.height * 3 / 4, c.height / 2))) << c.mode;
    }
    // The window's own view is back after the rendering at twice the size.
    int w = 0, h = 0;
    SGLGetWindowSize(&w, &h);
    EXPECT_EQ(w, 301);

    // A dump of the same size reads into the rows the last one left: it holds the new picture.
    Scene() = [] {
        SGLSetColor(13);
        SGLDisk(0, 0, 0, 80);
    };
    RedrawScene();
    SGLSwapBuffers();
    const std::string again = dir.file("again.gif");
    ASSERT_EQ(SGLDumpGif(0, again.c_str()), 1);
    EXPECT_EQ(DecodeGif(again, dir).At(150, 100), 13);
    ASSERT_NE(KeptPicture().rows, nullptr);
    // The rows go back with the window.
    SGLCloseAllWindows();
    EXPECT_EQ(KeptPicture().rows, nullptr);
}

TEST(GraphicsWindow, APictureAtTwiceTheSizeHasTheOverlayWhereTheWindowHasIt) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    quor_test::ScratchDir dir;
    ScreenWindow screen(300, 200);
    // A rectangle of window pixels (40, 30) to (100, 60) in the overlay, and
    // what the drawing layer tells the scene of the picture it draws.
    static std::vector<float> scales;
    static std::vector<int> widths;
    scales.clear();
    widths.clear();
    Scene() = [] {
        scales.push_back(SGLPixelScale());
        widths.push_back(SGLPixelWidth(3));
        const SGLPoint2 corners[4] = {{40, 30}, {100, 30}, {100, 60}, {40, 60}};
        const int colours[4] = {11, 11, 11, 11};
        SGLOverlayColorPolygon(corners, colours, 4);
    };
    RedrawScene();
    SGLSwapBuffers();
    const struct {
        int mode;
        int scale;
    } cases[] = {{0, 1}, {1, 2}};
    for (const auto& c : cases) {
        const std::string path = dir.file("overlay" + std::to_string(c.mode) + ".gif");
        ASSERT_EQ(SGLDumpGif(c.mode, path.c_str()), 1);
        const DecodedGif gif = DecodeGif(path, dir);
        ASSERT_EQ(gif.width, 300 * c.scale) << c.mode;
        ASSERT_EQ(gif.height, 200 * c.scale) << c.mode;
        // Inside the rectangle near its corners, scaled, and outside it.
        const int s = c.scale;
        EXPECT_EQ(gif.At(41 * s, 31 * s), 11) << c.mode;
        EXPECT_EQ(gif.At(99 * s - 1, 59 * s - 1), 11) << c.mode;
        EXPECT_NE(gif.At(39 * s, 31 * s), 11) << c.mode;
        EXPECT_NE(gif.At(101 * s, 59 * s), 11) << c.mode;
        EXPECT_NE(gif.At(70 * s, 61 * s), 11) << c.mode;
        EXPECT_NE(gif.At(70 * s, 29 * s), 11) << c.mode;
    }
    // The window was drawn, and drawn again for its own picture, with the
    // scale 1; the picture at twice the size with the scale 2, widths of
    // window pixels twice as wide; the scale is 1 again after.
    EXPECT_EQ(scales, (std::vector<float>{1.0f, 1.0f, 2.0f}));
    EXPECT_EQ(widths, (std::vector<int>{3, 3, 6}));
    EXPECT_EQ(SGLPixelScale(), 1.0f);
    EXPECT_EQ(SGLPixelWidth(3), 3);
}

// The colours may change while a picture at twice the size is drawn (the first redraw of a scene
// just loaded loads its colour table): the rest of the picture is still drawn into it, not into
// the window.
namespace {

// A red disk that a scene loading its colours first draws in the middle of a 301 x 200 window,
// dumped at twice the size: the picture's middle is index 11, red.
void ExpectRedDiskAtTwiceTheSize() {
    User user;
    ASSERT_NE(user.display(), nullptr);
    quor_test::ScratchDir dir;
    ScreenWindow screen(301, 200);
    Scene() = [] {
        SGLLoadColorMaps();
        SGLSetColor(11);
        SGLDisk(0, 0, 0, 80);
    };
    const std::string path = dir.file("twice.gif");
    ASSERT_EQ(SGLDumpGif(1, path.c_str()), 1);
    const DecodedGif gif = DecodeGif(path, dir);
    ASSERT_EQ(gif.width, 602);
    ASSERT_EQ(gif.height, 400);
    EXPECT_EQ(gif.At(301, 200), 11);
    EXPECT_TRUE(IsRed(gif.MagickColour(301, 200)));
}

} // namespace

TEST(GraphicsWindow, APictureAtTwiceTheSizeKeepsItsDrawingWhenTheColoursChange) {
    ExpectRedDiskAtTwiceTheSize();
}

// The same without the server's colour table (its allocation failed at start): the palette's own
// colours are drawn.
TEST(GraphicsWindow, APictureAtTwiceTheSizeWithoutTheServersColourTableHasThePalettesColours) {
    SGLServerHooks hooks{};
    hooks.colorTable = []() -> ColorRecord* { return nullptr; };
    SGLSetServerHooks(hooks);
    ExpectRedDiskAtTwiceTheSize();
}

TEST(GraphicsWindow, ClosingJoinsTheThreadAndDestroysTheWindow) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    Window closed = 0;
    {
        ScreenWindow screen(100, 80);
        closed = screen.window;
        SGLUseCursor("P1050");
        SGLActivateCursor();
        SGLLoadCursor("P1000");
        EXPECT_EQ(SGLCloseWindow(1), 0);
        EXPECT_EQ(SGLHaveWindow(), 0);
    }
    lastXError = 0;
    XWindowAttributes attributes;
    XGetWindowAttributes(user.display(), closed, &attributes);
    XSync(user.display(), False);
    EXPECT_EQ(lastXError, BadWindow);
}

// The window manager's close request (the close box) is taken part in, and refused: the window
// stays on the screen and its thread goes on serving it.
TEST(GraphicsWindow, AWindowManagersCloseRequestIsRefused) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    ScreenWindow screen(200, 150);
    Settle(user, screen.window);
    wakes = 0;
    Display* d = user.display();
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Atom* offered = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(d, screen.window, &offered, &count));
    const std::vector<Atom> listed(offered, offered + count);
    XFree(offered);
    EXPECT_NE(std::find(listed.begin(), listed.end(), deleteWindow), listed.end());

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = screen.window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, screen.window, False, NoEventMask, &event);
    XSync(d, False);
    // The main loop is told, and woken for it.
    auto events = TakeEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, SGLCloseRequested);
    EXPECT_TRUE(quor_test::WaitUntil([] { return wakes.load() >= 1; }));
    // Nothing else came of the request, and the window stays.
    EXPECT_EQ(EventsSoFar(user, screen.window).size(), 0u);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(d, screen.window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    // The thread still serves the window.
    SGLPostEvent(9);
    events = TakeEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 9);
    EXPECT_EQ(LostCount(), 0);
}

// A connection the X server kills (as xkill does, or a window manager ending a window that does
// not close) is told once with the display's name, ends a drag as a release would, and leaves
// the process running; the window closes as any other.
TEST(GraphicsWindow, AKilledConnectionIsToldAndTheProgramGoesOn) {
    User user;
    ASSERT_NE(user.display(), nullptr);
    ScreenWindow screen(200, 150);
    Settle(user, screen.window);
    // The left button goes down: a drag begins.
    user.Send(screen.window, ButtonPress, 1, 20, 30);
    ASSERT_EQ(TakeEvents(1).size(), 1u);
    XKillClient(user.display(), screen.window);
    XSync(user.display(), False);
    ASSERT_TRUE(WaitForLost());
    const std::string reason = LostReason();
    const char* name = std::getenv("DISPLAY");
    ASSERT_NE(name, nullptr);
    EXPECT_NE(reason.find(std::string("X display ") + name), std::string::npos) << reason;
    EXPECT_NE(reason.find("broken"), std::string::npos) << reason;
    const auto events = TakeEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, SGLLeftRelease);
    EXPECT_GE(wakes.load(), 1);
    // Drawing and asking for repaints go nowhere, quietly: closing joins the window's thread, so
    // whatever it would tell of them it has told by then.
    SGLSwapBuffers();
    SGLPostEvent(9);
    SGLUseCursor("P1050");
    EXPECT_EQ(SGLCloseWindow(1), 0);
    EXPECT_EQ(LostCount(), 1);
}

namespace {

// An X server of the test's own on a display number it chooses itself, ended by the test.
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        // The server writes its display number to descriptor 3 once it is ready.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* const words[] = {"Xvfb",       "-displayfd", "3",   "-screen",  "0",
                                     "320x240x24", "-nolisten",  "tcp", "-noreset", nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(words),
                         environ) == 0)
            pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&wait, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~OwnXServer() { End(); }
    const std::string& Name() const { return name_; }
    void End() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace

// An X server that ends under the window is a lost connection too, told with its reason.
TEST(GraphicsWindow, AnXServerThatEndsIsToldAsALostConnection) {
    OwnXServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    const std::string outer = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server.Name().c_str(), 1);
    {
        ScreenWindow screen(120, 90);
        setenv("DISPLAY", outer.c_str(), 1);
        ASSERT_NE(screen.window, 0u);
        {
            // A connection of the user's to that server, closed before it ends.
            User local(server.Name().c_str());
            ASSERT_NE(local.display(), nullptr);
            Settle(local, screen.window);
        }
        server.End();
        ASSERT_TRUE(WaitForLost());
        EXPECT_NE(LostReason().find("X display " + server.Name()), std::string::npos)
            << LostReason();
        SGLSwapBuffers();
    }
    EXPECT_EQ(SGLHaveWindow(), 0);
}

// However the program ends, a window's thread is never joined from itself: an exit on the
// window thread closes the windows on its way out and ends with the code it was given.
TEST(GraphicsWindowDeathTest, AnExitOnTheWindowThreadClosesTheWindowsWithoutJoiningItself) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            User user;
            ScreenWindow screen(100, 80);
            // The exit handlers close the windows, as the server's do; the leak check that would
            // follow has no place in a process ended on purpose.
            std::atexit([] {
                SGLCloseAllWindows();
                std::_Exit(3);
            });
            SGLServerHooks hooks{};
            hooks.wakeMainLoop = [] { std::exit(0); };
            SGLSetServerHooks(hooks);
            user.Click(screen.window, 1, 10, 10);
            // The wait's limit: the hook ends the process long before.
            std::this_thread::sleep_for(std::chrono::seconds(20));
        },
        ::testing::ExitedWithCode(3), "");
}

// A picture put into a window whose X server has just gone is told as a lost connection, and the
// window then reports no event.
TEST(NativeWindow, APictureForAnXServerGoneIsToldAsALostConnection) {
    OwnXServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    const std::string outer = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server.Name().c_str(), 1);
    NativeWindow::Spec spec;
    spec.width = 200;
    spec.height = 100;
    std::string error;
    std::unique_ptr<NativeWindow> window = NativeWindow::Create(spec, error);
    setenv("DISPLAY", outer.c_str(), 1);
    ASSERT_NE(window, nullptr) << error;
    window->Show();
    server.End();
    const std::vector<uint32_t> pixels(200 * 100, 0xFF0000u);
    for (int i = 0; i < 20 && !window->ConnectionLost(); ++i)
        window->PutImage(pixels.data(), 200, 100);
    EXPECT_TRUE(window->ConnectionLost());
    EXPECT_NE(window->LostReason().find("X display " + server.Name()), std::string::npos)
        << window->LostReason();
    NativeEvent event;
    EXPECT_FALSE(window->NextEvent(event));
}
