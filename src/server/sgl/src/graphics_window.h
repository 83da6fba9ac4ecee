#pragma once

// The graphics window: a picture drawn in memory by the main thread and, for
// an on-screen window, an X window owned by a thread of its own that shows
// the picture and turns the pointer and window activity into events.

#include "gl_context.h"
#include "sgl/sgl.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NativeWindow;
class WakePipe;
struct NativeEvent;

// Events of one window, shared by the window thread (puts) and the main
// thread (reads); every access takes the lock.
class EventQueue_c {
public:
    // Appends a copy; an event that cannot be stored for lack of memory is
    // dropped (and logged).
    void Put(const EventData_t& event);
    bool Pending();
    // Takes the first event; false when the queue is empty.
    bool Take(EventData_t& event);

private:
    std::mutex lock_;
    std::deque<EventData_t> events_;
};

// What glGet tells about a window's picture.
struct PixelFormatRecord {
    int flags = 1; // 1 always; 2 RGBA; 4 double-buffered; 8 stereo
    int auxBuffers = 0;
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    int accumRedBits = 0, accumGreenBits = 0, accumBlueBits = 0, accumAlphaBits = 0;
    int indexBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int colorBufferSize = 0;
};

class GraphicsWindow_c {
public:
    // Makes the window: an on-screen one starts its thread and waits for the
    // system window; an off-screen one is a picture only. Fatal failures end
    // the program with exit code 2 after their messages.
    GraphicsWindow_c(int id, int x, int y, int width, int height, SGLWindowHandle owner,
                     int onScreen);
    // Ends the thread (joined before anything is freed) and frees the picture.
    ~GraphicsWindow_c();
    GraphicsWindow_c(const GraphicsWindow_c&) = delete;
    GraphicsWindow_c& operator=(const GraphicsWindow_c&) = delete;

    void FirstFrame();
    // Tells the thread to end and waits for it; called on the thread itself
    // (an exit from there), it lets the thread go instead of waiting for it.
    void Close();
    // Applies the colour table to the palette and makes the context current.
    int MakeCurrent();
    // Gives the picture the size the drawing layer draws for the window's present size (see
    // SGLDrawingSize); a window larger than that is told once each time it grows past it, and
    // its picture shown in its top left corner.
    void FitToClient();
    void SetSize(int width, int height);
    // Shows the picture drawn so far in the window.
    void SwapBuffers();
    void CursorPos(int* x, int* y);
    int EventPending() { return queue_.Pending(); }
    int NextEvent(EventData_t* data);
    // Asks the thread for a repaint event (type 9).
    void PostRepaint();
    // Shows the cursor over the window (the thread changes it).
    void ShowCursor(SGLCursor cursor);

    int Id() const { return id_; }
    int OnScreen() const { return onScreen_; }
    int ContextReady() const { return contextReady_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    SGLWindowHandle Handle() const { return handle_; }
    const PixelFormatRecord& PixelFormat() const { return pixelFormat_; }
    GLContext* Context() { return context_.get(); }
    EventQueue_c& Queue() { return queue_; }

    // The printer chosen for this window: the folder its pages go to.
    bool HasPrinter() const { return hasPrinter_; }
    const std::string& PrinterFolder() const { return printerFolder_; }
    void SetPrinter(const std::string& folder) {
        printerFolder_ = folder;
        hasPrinter_ = true;
    }

private:
    void ThreadMain();
    // Turns one event of the system window into queued events; answers
    // whether the main loop should wake.
    bool HandleNative(const NativeEvent& event);
    // The display connection broke (window thread): tells the server and
    // wakes the main loop; the thread then ends.
    void ReportLostDisplay(const std::string& reason);
    void FillPixelFormat();
    // Sets the window's drawing state in a context made anew for a smaller picture.
    void SetUpRenewedContext();
    void Present();
    // The picture's size for the window's present size (either thread).
    SGLSize DrawingSize() const;
    void TellDrawingSize(int windowWidth, int windowHeight, SGLSize drawing);

    int id_;
    int x_, y_, width_, height_;
    SGLWindowHandle owner_;
    int onScreen_;
    int contextReady_ = 0;
    std::atomic<int> firstFrame_{0};
    int leftButton_ = 0;
    SGLWindowHandle handle_ = 0;
    PixelFormatRecord pixelFormat_;
    EventQueue_c queue_;
    std::unique_ptr<GLContext> context_;
    bool hasPrinter_ = false;
    std::string printerFolder_;
    // The window's size last logged, and whether its picture is drawn smaller than it (told).
    int loggedWidth_ = 0, loggedHeight_ = 0;
    bool drawnSmaller_ = false;

    // Shared with the window thread.
    std::thread thread_;
    std::unique_ptr<WakePipe> wake_;
    std::mutex shared_;
    std::condition_variable created_;
    bool createdFlag_ = false;
    std::string createError_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> displayLost_{false};
    std::atomic<int> repaints_{0};
    std::atomic<int> pointerX_{0}, pointerY_{0};
    std::atomic<int> clientWidth_{0}, clientHeight_{0};
    // The memory limit the picture's size was last fitted to: set by the main thread, read by
    // the window thread to count pointer pixels from the picture's bottom-left corner.
    std::atomic<int64_t> memoryLimit_{-1};
    std::vector<uint32_t> frontImage_; // 0x00RRGGBB, top row first
    int frontWidth_ = 0, frontHeight_ = 0;
    bool frontChanged_ = false;
    SGLCursor cursorWanted_ = nullptr;
    bool cursorChanged_ = false;
};
