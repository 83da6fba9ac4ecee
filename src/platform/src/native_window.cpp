#include "platform/native_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// Xlib's own handling of a broken connection prints a line and ends the
// process from whichever thread met it. The window keeps the reason instead,
// and Xlib's calls on that connection return without effect from then on.
int QuietIOError(Display*) {
    return 0;
}

// Xlib is used from several threads, each on its own connection.
void InitThreadsOnce() {
    static const bool done = [] {
        const bool threads = XInitThreads() != 0;
        XSetIOErrorHandler(QuietIOError);
        return threads;
    }();
    (void)done;
}

int ShiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int BitsOf(unsigned long mask) {
    int bits = 0;
    for (; mask != 0; mask >>= 1)
        bits += static_cast<int>(mask & 1);
    return bits;
}

// What the thread of a window knows of its connection: whether it has broken, and why.
struct ConnectionState {
    std::atomic<bool> lost{false};
    std::mutex reasonLock;
    std::string reason;
};

// Called by Xlib, on the thread that met it, once the connection has broken: keeps the reason
// in the words of Xlib's own message and returns, so that the process goes on.
void ConnectionBroken(Display* display, void* data) {
    const int error = errno;
    auto* state = static_cast<ConnectionState*>(data);
    // A connection closed at the far end reads as EPIPE, or as EAGAIN with nothing to read.
    bool killed = error == EPIPE || error == ECONNRESET || error == 0;
    if (error == EAGAIN) {
        int pending = 0;
        killed = ioctl(ConnectionNumber(display), FIONREAD, &pending) >= 0 && pending <= 0;
    }
    const char* name = DisplayString(display);
    char text[400];
    if (killed)
        std::snprintf(text, sizeof text,
                      "the connection to the X display %s is broken (the X server ended, or it "
                      "killed the connection)",
                      name ? name : "");
    else
        std::snprintf(text, sizeof text, "the connection to the X display %s failed: %s",
                      name ? name : "", std::strerror(error));
    {
        std::lock_guard<std::mutex> hold(state->reasonLock);
        if (state->reason.empty())
            state->reason = text;
    }
    state->lost = true;
}

} // namespace

struct NativeWindow::Impl {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    Cursor cursor = 0;
    Atom protocols = 0;
    Atom deleteWindow = 0;
    std::vector<uint32_t> converted;
    ConnectionState connection;
    bool Lost() const { return connection.lost; }
};

std::unique_ptr<NativeWindow> NativeWindow::Create(const Spec& spec, std::string& error) {
    InitThreadsOnce();
    std::unique_ptr<NativeWindow> result(new NativeWindow);
    result->impl_ = std::make_unique<Impl>();
    Impl& impl = *result->impl_;
    impl.display = XOpenDisplay(nullptr);
    if (impl.display == nullptr) {
        error = "cannot open the display";
        return nullptr;
    }
    XSetIOErrorExitHandler(impl.display, ConnectionBroken, &impl.connection);
    const int screen = DefaultScreen(impl.display);
    impl.visual = DefaultVisual(impl.display, screen);
    impl.depth = DefaultDepth(impl.display, screen);
    if (impl.visual->c_class != TrueColor || impl.depth < 15) {
        error = "the display has no true-colour visual";
        return nullptr;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(impl.display, screen);
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            StructureNotifyMask | ExposureMask;
    impl.window =
        XCreateWindow(impl.display, RootWindow(impl.display, screen), spec.x, spec.y,
                      static_cast<unsigned>(spec.width > 0 ? spec.width : 1),
                      static_cast<unsigned>(spec.height > 0 ? spec.height : 1), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    if (impl.window == 0) {
        error = "cannot create the window";
        return nullptr;
    }
    XStoreName(impl.display, impl.window, spec.title);
    XClassHint hint;
    std::string name = spec.className;
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(impl.display, impl.window, &hint);
    // The owner is not made the window's transient parent: a window manager minimises a
    // transient together with its parent, and the parent's other windows with it.
    // Keep the requested place: without a window manager nothing else would.
    XSizeHints sizeHints{};
    sizeHints.flags = USPosition | USSize;
    sizeHints.x = spec.x;
    sizeHints.y = spec.y;
    sizeHints.width = spec.width;
    sizeHints.height = spec.height;
    XSetWMNormalHints(impl.display, impl.window, &sizeHints);
    // The window takes part in the window manager's close request: a manager
    // that cannot ask would end the whole connection instead.
    impl.protocols = XInternAtom(impl.display, "WM_PROTOCOLS", False);
    impl.deleteWindow = XInternAtom(impl.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(impl.display, impl.window, &impl.deleteWindow, 1);
    impl.gc = XCreateGC(impl.display, impl.window, 0, nullptr);
    XFlush(impl.display);
    return result;
}

NativeWindow::~NativeWindow() {
    if (!impl_ || impl_->display == nullptr)
        return;
    // A broken connection holds nothing more to free at the server's end.
    if (impl_->Lost()) {
        XCloseDisplay(impl_->display);
        return;
    }
    if (impl_->cursor != 0)
        XFreeCursor(impl_->display, impl_->cursor);
    if (impl_->gc != nullptr)
        XFreeGC(impl_->display, impl_->gc);
    if (impl_->window != 0)
        XDestroyWindow(impl_->display, impl_->window);
    XCloseDisplay(impl_->display);
}

uint32_t NativeWindow::Handle() const {
    return static_cast<uint32_t>(impl_->window);
}

void NativeWindow::Show() {
    XMapRaised(impl_->display, impl_->window);
    XFlush(impl_->display);
}

bool NativeWindow::NextEvent(NativeEvent& event) {
    Display* display = impl_->display;
    // XPending may be what finds the connection broken.
    if (impl_->Lost() || XPending(display) == 0 || impl_->Lost())
        return false;
    XEvent x{};
    XNextEvent(display, &x);
    event = NativeEvent{};
    switch (x.type) {
    case ButtonPress:
    case ButtonRelease:
        event.kind = x.type == ButtonPress ? NativeEvent::ButtonDown : NativeEvent::ButtonUp;
        event.button = static_cast<int>(x.xbutton.button);
        event.x = x.xbutton.x;
        event.y = x.xbutton.y;
        break;
    case MotionNotify:
        event.kind = NativeEvent::PointerMoved;
        event.x = x.xmotion.x;
        event.y = x.xmotion.y;
        event.buttonsHeld = ((x.xmotion.state & Button1Mask) ? 1 : 0) |
                            ((x.xmotion.state & Button2Mask) ? 2 : 0) |
                            ((x.xmotion.state & Button3Mask) ? 4 : 0);
        break;
    case ConfigureNotify:
        event.kind = NativeEvent::Reconfigured;
        event.x = x.xconfigure.x;
        event.y = x.xconfigure.y;
        event.width = x.xconfigure.width;
        event.height = x.xconfigure.height;
        break;
    case Expose:
        event.kind = NativeEvent::Exposed;
        event.more = x.xexpose.count;
        break;
    case ClientMessage:
        event.kind = x.xclient.message_type == impl_->protocols && x.xclient.format == 32 &&
                             static_cast<Atom>(x.xclient.data.l[0]) == impl_->deleteWindow
                         ? NativeEvent::CloseRequested
                         : NativeEvent::Other;
        break;
    default:
        event.kind = NativeEvent::Other;
        break;
    }
    return true;
}

void NativeWindow::Wait(int wakeFd, int timeoutMs) {
    if (impl_->Lost())
        return;
    XFlush(impl_->display);
    if (impl_->Lost() || XPending(impl_->display) > 0 || impl_->Lost())
        return;
    pollfd fds[2] = {{ConnectionNumber(impl_->display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs) < 0 && errno == EINTR) {
    }
}

void NativeWindow::PutImage(const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    Impl& impl = *impl_;
    const unsigned long redMask = impl.visual->red_mask;
    const unsigned long greenMask = impl.visual->green_mask;
    const unsigned long blueMask = impl.visual->blue_mask;
    const size_t count = static_cast<size_t>(width) * height;
    // The picture goes out as it is where the visual takes its layout; otherwise through a copy
    // of the picture's own size, so that a smaller picture gives back what a larger one took.
    const uint32_t* shown = pixels;
    if (redMask != 0xFF0000 || greenMask != 0xFF00 || blueMask != 0xFF) {
        if (impl.converted.capacity() > count)
            std::vector<uint32_t>().swap(impl.converted);
        impl.converted.resize(count);
        const int rs = ShiftOf(redMask), gs = ShiftOf(greenMask), bs = ShiftOf(blueMask);
        const int rb = BitsOf(redMask), gb = BitsOf(greenMask), bb = BitsOf(blueMask);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            impl.converted[i] = static_cast<uint32_t>(((((p >> 16) & 0xFF) >> (8 - rb)) << rs) |
                                                      ((((p >> 8) & 0xFF) >> (8 - gb)) << gs) |
                                                      (((p & 0xFF) >> (8 - bb)) << bs));
        }
        shown = impl.converted.data();
    }
    // Xlib only reads the image's pixels.
    XImage* image =
        XCreateImage(impl.display, impl.visual, static_cast<unsigned>(impl.depth), ZPixmap, 0,
                     reinterpret_cast<char*>(const_cast<uint32_t*>(shown)),
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    if (image == nullptr)
        return;
    XPutImage(impl.display, impl.window, impl.gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    // The pixels belong to us, not to the image.
    image->data = nullptr;
    XDestroyImage(image);
    // A window larger than its picture shows its background beside and below it, not an older
    // picture.
    XClearArea(impl.display, impl.window, width, 0, 0, 0, False);
    XClearArea(impl.display, impl.window, 0, height, 0, 0, False);
    XFlush(impl.display);
}

void NativeWindow::SetCursor(const NativeCursorImage* image) {
    Impl& impl = *impl_;
    Cursor cursor = 0;
    if (image != nullptr) {
        // XBM order: least significant bit on the left, rows of 4 bytes.
        unsigned char shape[128];
        unsigned char mask[128];
        for (int row = 0; row < 32; ++row) {
            for (int byte = 0; byte < 4; ++byte) {
                unsigned char s = 0, m = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int column = byte * 8 + bit;
                    if (image->shape[row] & (0x80000000u >> column))
                        s |= static_cast<unsigned char>(1u << bit);
                    if (image->mask[row] & (0x80000000u >> column))
                        m |= static_cast<unsigned char>(1u << bit);
                }
                shape[row * 4 + byte] = s;
                mask[row * 4 + byte] = m;
            }
        }
        Pixmap source = XCreateBitmapFromData(impl.display, impl.window,
                                              reinterpret_cast<char*>(shape), 32, 32);
        Pixmap maskMap =
            XCreateBitmapFromData(impl.display, impl.window, reinterpret_cast<char*>(mask), 32, 32);
        XColor black{}, white{};
        white.red = white.green = white.blue = 0xFFFF;
        black.flags = white.flags = DoRed | DoGreen | DoBlue;
        cursor = XCreatePixmapCursor(impl.display, source, maskMap, &black, &white,
                                     static_cast<unsigned>(image->hotX),
                                     static_cast<unsigned>(image->hotY));
        XFreePixmap(impl.display, source);
        XFreePixmap(impl.display, maskMap);
    }
    if (cursor != 0)
        XDefineCursor(impl.display, impl.window, cursor);
    else
        XUndefineCursor(impl.display, impl.window);
    if (impl.cursor != 0)
        XFreeCursor(impl.display, impl.cursor);
    impl.cursor = cursor;
    XFlush(impl.display);
}

bool NativeWindow::ConnectionLost() const {
    return impl_->Lost();
}

std::string NativeWindow::LostReason() const {
    std::lock_guard<std::mutex> hold(impl_->connection.reasonLock);
    return impl_->connection.reason;
}

WakePipe::WakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readFd_ = fds[0];
        writeFd_ = fds[1];
    }
}

WakePipe::~WakePipe() {
    if (readFd_ >= 0)
        close(readFd_);
    if (writeFd_ >= 0)
        close(writeFd_);
}

void WakePipe::Signal() {
    if (writeFd_ < 0)
        return;
    const char byte = 1;
    // A full pipe already wakes the reader.
    while (write(writeFd_, &byte, 1) < 0 && errno == EINTR) {
    }
}

void WakePipe::Drain() {
    if (readFd_ < 0)
        return;
    char buffer[64];
    while (read(readFd_, buffer, sizeof buffer) > 0) {
    }
}
