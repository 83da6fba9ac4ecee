#include "graphics_window.h"

#include "ogl_backend.h"
#include "ogl_state.h"
#include "palette_colours.h"
#include "platform/native_window.h"
#include "sgl/server_hooks.h"
#include "window_picture.h"

#include "link/back_messages.h"
#include "picture/palette.h"
#include "server/exit_codes.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "ssclib/debug_log.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

void Log(int line, const char* format, int value) {
    ssDebugSetSource("graphics_window", line);
    ssDebugPrintf(format, value);
}

// Ends the program after a failure that leaves no usable window.
[[noreturn]] void FatalWindowFailure() {
    std::exit(kExitWindowFailure);
}

// Gives the vector count elements, holding no more memory than they take: a picture that shrinks
// gives back what a larger one took.
void FitPicture(std::vector<uint32_t>& picture, size_t count) {
    if (picture.capacity() > count)
        std::vector<uint32_t>(count).swap(picture);
    else
        picture.resize(count);
}

// The program's palette is made again for every new window, and the
// server's colour table is filled from it; a server without one (its
// allocation failed at start) draws with the palette's own colours.
void SetupPalette() {
    PalCreate();
    if (ColorRecord* table = SGLServer().colorTable())
        PalGetColors(table);
}

} // namespace

std::array<PaletteEntry, 256> CurrentPaletteColours() {
    if (PaletteHandle palette = PalGetHandle())
        return palette->entries;
    return PalGetTable();
}

// Event queue

void EventQueue_c::Put(const EventData_t& event) {
    std::lock_guard<std::mutex> hold(lock_);
    try {
        events_.push_back(event);
    } catch (const std::bad_alloc&) {
        // Dropping one event is better than losing the window thread.
        Log(__LINE__, "Out of memory: window event %d dropped", event.type);
    }
}

bool EventQueue_c::Pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return !events_.empty();
}

bool EventQueue_c::Take(EventData_t& event) {
    std::lock_guard<std::mutex> hold(lock_);
    if (events_.empty())
        return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

// Window

GraphicsWindow_c::GraphicsWindow_c(int id, int x, int y, int width, int height,
                                   SGLWindowHandle owner, int onScreen)
    : id_(id), x_(x), y_(y), width_(width), height_(height), owner_(owner),
      onScreen_(onScreen ? 1 : 0) {
    bool paletteSet = false;
    if (onScreen_) {
        wake_ = std::make_unique<WakePipe>();
        clientWidth_ = width;
        clientHeight_ = height;
        try {
            thread_ = std::thread([this] { ThreadMain(); });
        } catch (const std::system_error& error) {
            Log(__LINE__, "Create Thread Failed %d", error.code().value());
            msgprintf(0, 0,
                      "quorWIN: OGLCreateWindow: Could not create graphics window errno= %d\n",
                      error.code().value());
            FatalWindowFailure();
        }
        // Wait for the thread to make the system window.
        std::unique_lock<std::mutex> hold(shared_);
        created_.wait(hold, [this] { return createdFlag_; });
        if (handle_ == 0) {
            const std::string reason = createError_;
            hold.unlock();
            msgprintf(0, 0,
                      "quorWIN: OGLCreateWindow: Could not create graphics window errno= %d\n",
                      errno);
            ssDebugSetSource("graphics_window", __LINE__);
            ssDebugPrintf(" failure creating graphics main window errno= %d (%s)", errno,
                          reason.c_str());
            thread_.join();
            FatalWindowFailure();
        }
    }
    // The picture is held within what the layer can draw; the window thread is done with the
    // size asked for once the system window is made.
    memoryLimit_ = MLHardLimit();
    const SGLSize drawing = SGLDrawingSizeWithin(width_, height_, memoryLimit_);
    width_ = drawing.width;
    height_ = drawing.height;
    if (width_ <= 0 || height_ <= 0 || !(context_ = GLContext::Create(width_, height_))) {
        Log(__LINE__, "Unable to assign an opengl context, aborting", 0);
        msgprintf(0, 0, "quorWIN: Unable to assign an opengl context (%d x %d), aborting\n", width_,
                  height_);
        if (thread_.joinable()) {
            quit_ = true;
            wake_->Signal();
            thread_.join();
        }
        FatalWindowFailure();
    }
    if (!paletteSet) {
        SetupPalette();
        paletteSet = true;
    }
    if (!MakeCurrent()) {
        msgprintf(0, 0,
                  "quorWIN: OGLCreateWindow: Could not set window as current graphics window; "
                  "quorWIN exiting errno= %d\n",
                  errno);
        Log(__LINE__,
            "Could not set window as current graphics window; quorWIN exiting errno= %d\n", errno);
        FatalWindowFailure();
    }
    if (!onScreen_) {
        OGLBuildTransparencyLists();
        glViewport(0, 0, width_, height_);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        OGLPerspective(20.0, static_cast<double>(width_) / height_, 1.01, 7000.0);
        glMatrixMode(GL_MODELVIEW);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glEnable(GL_DEPTH_TEST);
    }
    FillPixelFormat();
    contextReady_ = 1;
    if (onScreen_) {
        GLint red = 0, green = 0, blue = 0, alpha = 0;
        glGetIntegerv(GL_RED_BITS, &red);
        glGetIntegerv(GL_GREEN_BITS, &green);
        glGetIntegerv(GL_BLUE_BITS, &blue);
        glGetIntegerv(GL_ALPHA_BITS, &alpha);
        msgprintf(0, 0, "depth = %d", pixelFormat_.depthBits);
        msgprintf(0, 0, "RGBA_size  = (%d, %d, %d, %d)", pixelFormat_.redBits,
                  pixelFormat_.greenBits, pixelFormat_.blueBits, pixelFormat_.alphaBits);
        msgprintf(0, 0, "buffer_size = %d", pixelFormat_.colorBufferSize);
        msgprintf(0, 0, "RGBA = (%d, %d, %d, %d)", red, green, blue, alpha);
        SGLServer().sendWindowHandle(handle_);
    }
}

GraphicsWindow_c::~GraphicsWindow_c() {
    Close();
    ReleaseKeptPicture();
}

void GraphicsWindow_c::FillPixelFormat() {
    // The picture holds colour indices of 8 bits; an on-screen window shows
    // it on every swap, as a double-buffered window would.
    pixelFormat_ = PixelFormatRecord{};
    pixelFormat_.flags = onScreen_ ? (1 | 4) : 1;
    pixelFormat_.indexBits = 8;
    GLint depth = 0, stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    pixelFormat_.depthBits = depth;
    pixelFormat_.stencilBits = stencil;
    pixelFormat_.colorBufferSize = pixelFormat_.indexBits;
}

void GraphicsWindow_c::FirstFrame() {
    OGLSetWindow(1);
    if (context_ && !context_->IsCurrent())
        MakeCurrent();
    OGLLoadModel();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Exact indices need undithered colours, whatever QUOR3D_DISABLE_DITHER
    // says.
    glDisable(GL_DITHER);
    OGLClear();
    SwapBuffers();
    OGLResetModelMatrix();
    glShadeModel(GL_FLAT);
    firstFrame_ = 1;
    OGLResize();
}

void GraphicsWindow_c::Close() {
    if (!thread_.joinable())
        return;
    quit_ = true;
    wake_->Signal();
    // A thread cannot wait for itself: the process is ending on it.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

int GraphicsWindow_c::MakeCurrent() {
    if (!context_) {
        Log(__LINE__, "no opengl context assigned", 0);
        FatalWindowFailure();
    }
    if (const ColorRecord* table = SGLServer().colorTable())
        PalSetColors(table);
    if (!context_->MakeCurrent())
        return 0;
    OGLLoadModel();
    return 1;
}

SGLSize GraphicsWindow_c::DrawingSize() const {
    return SGLDrawingSizeWithin(clientWidth_, clientHeight_, memoryLimit_);
}

void GraphicsWindow_c::FitToClient() {
    if (!onScreen_)
        return;
    memoryLimit_ = MLHardLimit();
    const int windowWidth = clientWidth_;
    const int windowHeight = clientHeight_;
    const SGLSize drawing = SGLDrawingSizeWithin(windowWidth, windowHeight, memoryLimit_);
    // Told once each time the window grows past what can be drawn.
    const bool smaller = drawing.width != windowWidth || drawing.height != windowHeight;
    if (smaller && !drawnSmaller_)
        TellDrawingSize(windowWidth, windowHeight, drawing);
    drawnSmaller_ = smaller;
    if (windowWidth != loggedWidth_ || windowHeight != loggedHeight_) {
        loggedWidth_ = windowWidth;
        loggedHeight_ = windowHeight;
        ssDebugSetSource("graphics_window", __LINE__);
        ssDebugPrintf("The graphics window is %d x %d pixels, its picture %d x %d", windowWidth,
                      windowHeight, drawing.width, drawing.height);
    }
    SetSize(drawing.width, drawing.height);
}

void GraphicsWindow_c::TellDrawingSize(int windowWidth, int windowHeight, SGLSize drawing) {
    const char* name = ServerProgramName();
    char limit[96] = "";
    if (memoryLimit_ > 0)
        std::snprintf(limit, sizeof limit, " and %lld MiB, the memory limit",
                      static_cast<long long>(memoryLimit_ / (1024 * 1024)));
    puprintf(0, 0, kServerPopupProblem,
             "%s: The graphics window of %d x %d pixels is larger than a picture the server can "
             "draw (at most %d pixels a side%s): its picture is drawn at %d x %d in the window's "
             "top left corner.",
             name ? name : "", windowWidth, windowHeight, kSGLMaxWindowSide, limit, drawing.width,
             drawing.height);
}

void GraphicsWindow_c::SetSize(int width, int height) {
    if (!onScreen_ || !firstFrame_ || width <= 0 || height <= 0)
        return;
    if (width != width_ || height != height_) {
        // Lines still batched belong to the picture drawn so far.
        if (context_->IsCurrent())
            OGLFlushLines();
        // A picture of fewer pixels takes a context of its own, so that the memory the renderer
        // kept for the larger picture's drawings goes back; the window's drawing state is set
        // in it again.
        const GLContext::Fitted fitted = context_->Fit(width, height);
        if (fitted == GLContext::Fitted::Failed)
            return;
        if (fitted == GLContext::Fitted::Renewed) {
            SetUpRenewedContext();
            ReleaseKeptPicture();
        }
        OGLLoadModel();
    }
    width_ = width;
    height_ = height;
    if (!context_->IsCurrent())
        return;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    OGLPerspective(20.0, static_cast<double>(width) / height, 1.01, 7000.0);
    glMatrixMode(GL_MODELVIEW);
}

void GraphicsWindow_c::SetUpRenewedContext() {
    // What the window's first frame and the server's drawing state set in a context; the
    // matrices follow from the picture's size and the model.
    OGLBuildTransparencyLists();
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DITHER);
    glShadeModel(GL_FLAT);
    OGLSetLineWidth(OGLGetLineWidth());
    OGLSetWriteMask(OGLGetWriteMask());
}

void GraphicsWindow_c::SwapBuffers() {
    if (!context_)
        return;
    if (context_->IsCurrent()) {
        OGLFlushLines();
        glFinish();
    }
    // A window whose display is gone shows nothing more.
    if (!onScreen_ || displayLost_)
        return;
    // The picture in the colours of the palette, top row first.
    const auto colours = CurrentPaletteColours();
    uint32_t lookup[256];
    for (int i = 0; i < 256; ++i)
        lookup[i] = static_cast<uint32_t>(colours[i].red) << 16 |
                    static_cast<uint32_t>(colours[i].green) << 8 | colours[i].blue;
    const int w = context_->Width();
    const int h = context_->Height();
    {
        std::lock_guard<std::mutex> hold(shared_);
        FitPicture(frontImage_, static_cast<size_t>(w) * h);
        for (int row = 0; row < h; ++row) {
            const int y = h - 1 - row;
            uint32_t* target = frontImage_.data() + static_cast<size_t>(row) * w;
            for (int x = 0; x < w; ++x)
                target[x] = lookup[context_->IndexAt(x, y)];
        }
        frontWidth_ = w;
        frontHeight_ = h;
        frontChanged_ = true;
    }
    wake_->Signal();
}

void GraphicsWindow_c::CursorPos(int* x, int* y) {
    *x = pointerX_;
    *y = pointerY_;
}

int GraphicsWindow_c::NextEvent(EventData_t* data) {
    EventData_t event{};
    if (!queue_.Take(event))
        return -1;
    data->x = event.x;
    data->y = event.y;
    data->extra = event.extra;
    return event.type;
}

void GraphicsWindow_c::PostRepaint() {
    if (!onScreen_)
        return;
    ++repaints_;
    wake_->Signal();
}

void GraphicsWindow_c::ShowCursor(SGLCursor cursor) {
    if (!onScreen_)
        return;
    {
        std::lock_guard<std::mutex> hold(shared_);
        cursorWanted_ = cursor;
        cursorChanged_ = true;
    }
    wake_->Signal();
}
