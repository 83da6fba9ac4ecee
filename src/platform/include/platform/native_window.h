#pragma once

// A top-level window on the X display, on a display connection of its own.
// One thread makes, uses and destroys it. The thread waits for the window's
// events and for a wake-up pipe at once, so that other threads can hand it
// work without touching the display connection. A connection that breaks
// (the X server ends, or kills the connection) never ends the process: the
// window tells it, and the thread decides what to do.

#include <cstdint>
#include <memory>
#include <string>

// What a window reports.
struct NativeEvent {
    // CloseRequested: the window manager asks the window to close (its close box,
    // WM_DELETE_WINDOW); the window stays until it is destroyed.
    enum Kind { ButtonDown, ButtonUp, PointerMoved, Reconfigured, Exposed, CloseRequested, Other };
    Kind kind = Other;
    int button = 0; // 1 left, 2 middle, 3 right
    int x = 0;      // pointer in the window, origin top-left; or the window's place
    int y = 0;
    int width = 0; // Reconfigured: the new size
    int height = 0;
    int buttonsHeld = 0; // PointerMoved: bit 0 left, bit 1 middle, bit 2 right
    int more = 0;        // Exposed: further exposures that follow
};

// A 32 x 32 two-colour cursor: rows of 32 bits, most significant bit on the
// left; shape bits drawn black, mask bits where anything is drawn (white
// where the shape bit is clear).
struct NativeCursorImage {
    uint32_t shape[32];
    uint32_t mask[32];
    int hotX;
    int hotY;
};

class NativeWindow {
public:
    struct Spec {
        int x = 0;
        int y = 0;
        int width = 1;
        int height = 1;
        uint32_t owner = 0; // a window of the front end, or 0
        const char* title = "";
        const char* className = "";
    };

    // Opens a display connection and makes the window (not shown yet). On
    // failure: null, and the reason in error.
    static std::unique_ptr<NativeWindow> Create(const Spec& spec, std::string& error);
    // Destroys the window and closes the connection.
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    uint32_t Handle() const;
    void Show();
    // Takes the next waiting event without blocking; false when none waits.
    bool NextEvent(NativeEvent& event);
    // Waits until an event waits or wakeFd is readable (or timeoutMs passes,
    // -1 for no limit).
    void Wait(int wakeFd, int timeoutMs);
    // Shows a picture of 0x00RRGGBB pixels, top row first, at the window's
    // top-left corner; the window's part beside and below it shows its
    // background.
    void PutImage(const uint32_t* pixels, int width, int height);
    // Shows the cursor over the window (null: the display's default).
    void SetCursor(const NativeCursorImage* image);
    // Whether the display connection has broken; from then on the window
    // shows nothing, reports no event and Wait does not wait for the display.
    bool ConnectionLost() const;
    // Why the connection broke, naming the display; empty while it holds.
    std::string LostReason() const;

private:
    NativeWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A pipe that wakes a waiting thread: any thread signals, the waiting one
// drains it.
class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool Valid() const { return readFd_ >= 0; }
    int ReadFd() const { return readFd_; }
    void Signal();
    void Drain();

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};
