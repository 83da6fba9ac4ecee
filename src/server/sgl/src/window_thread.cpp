#include "cursor_pictures.h"
#include "graphics_window.h"
#include "platform/native_window.h"
#include "sgl/server_hooks.h"

#include <utility>

namespace {

// The interrupt-hold count stays raised while the thread handles a message,
// so that the main thread does not act on a stop request meanwhile.
class RaisedHolds {
public:
    RaisedHolds() { SGLServer().adjustHoldCount(1); }
    ~RaisedHolds() { SGLServer().adjustHoldCount(-1); }
};

} // namespace

void GraphicsWindow_c::ThreadMain() {
    NativeWindow::Spec spec;
    // The window goes where it was asked to be.
    spec.x = x_;
    spec.y = y_;
    spec.width = width_;
    spec.height = height_;
    spec.owner = owner_;
    spec.title = "Graphics Window";
    spec.className = "quorWIN";
    std::string error;
    std::unique_ptr<NativeWindow> native = NativeWindow::Create(spec, error);
    {
        std::lock_guard<std::mutex> hold(shared_);
        handle_ = native ? native->Handle() : 0;
        createError_ = error;
        createdFlag_ = true;
    }
    created_.notify_all();
    if (!native)
        return;
    native->Show();
    int knownX = x_;
    int knownY = y_;
    // The size asked for: the main thread holds the picture's own size from here on.
    int knownWidth = spec.width;
    int knownHeight = spec.height;

    std::vector<uint32_t> image;
    while (!quit_) {
        NativeEvent event;
        while (native->NextEvent(event)) {
            bool wake = false;
            {
                RaisedHolds raised;
                if (event.kind == NativeEvent::Reconfigured) {
                    if (event.x != knownX || event.y != knownY) {
                        knownX = event.x;
                        knownY = event.y;
                        queue_.Put({SGLMoved, event.x, event.y, 0});
                        wake = true;
                    }
                    if (event.width != knownWidth || event.height != knownHeight) {
                        knownWidth = event.width;
                        knownHeight = event.height;
                        clientWidth_ = event.width;
                        clientHeight_ = event.height;
                        if (contextReady_) {
                            queue_.Put({SGLSizeMoveEnd, event.width, event.height, 0});
                            queue_.Put({SGLSizeMoveEnd, 0, 0, 0});
                            wake = true;
                        }
                    }
                } else {
                    wake = HandleNative(event);
                }
                if (event.kind == NativeEvent::Exposed && event.more == 0) {
                    std::lock_guard<std::mutex> hold(shared_);
                    frontChanged_ = frontChanged_ || !frontImage_.empty();
                }
            }
            if (wake && firstFrame_)
                SGLServer().wakeMainLoop();
        }
        wake_->Drain();

        const int repaints = repaints_.exchange(0);
        for (int i = 0; i < repaints; ++i)
            queue_.Put({SGLRepaint, 0, 0, 0});
        if (repaints > 0 && firstFrame_)
            SGLServer().wakeMainLoop();

        int w = 0, h = 0;
        bool put = false;
        bool changeCursor = false;
        SGLCursor cursor = nullptr;
        {
            std::lock_guard<std::mutex> hold(shared_);
            if (frontChanged_) {
                // A copy of the picture's own size: a smaller picture gives back what a
                // larger one took.
                if (image.capacity() > frontImage_.size())
                    std::vector<uint32_t>().swap(image);
                image = frontImage_;
                w = frontWidth_;
                h = frontHeight_;
                frontChanged_ = false;
                put = true;
            }
            if (cursorChanged_) {
                cursor = cursorWanted_;
                cursorChanged_ = false;
                changeCursor = true;
            }
        }
        if (put)
            native->PutImage(image.data(), w, h);
        if (changeCursor)
            native->SetCursor(cursor ? &cursor->image : nullptr);
        if (native->ConnectionLost()) {
            ReportLostDisplay(native->LostReason());
            break;
        }
        if (quit_)
            break;
        native->Wait(wake_->ReadFd(), -1);
    }
    // Only this thread destroys its window.
    native.reset();
}

void GraphicsWindow_c::ReportLostDisplay(const std::string& reason) {
    displayLost_ = true;
    // A drag under way ends as the release of its button would end it: no release can come now.
    if (leftButton_) {
        leftButton_ = 0;
        queue_.Put({SGLLeftRelease, pointerX_, pointerY_, 0});
    }
    SGLServer().displayLost(reason.c_str());
    SGLServer().wakeMainLoop();
}

bool GraphicsWindow_c::HandleNative(const NativeEvent& event) {
    // Pixels count from the picture's bottom-left corner; the picture fills the window, or its top
    // left corner where the window is larger than a picture can be.
    const int height = DrawingSize().height;
    switch (event.kind) {
    case NativeEvent::ButtonDown:
    case NativeEvent::ButtonUp: {
        const bool press = event.kind == NativeEvent::ButtonDown;
        const int y = height - event.y;
        pointerX_ = event.x;
        pointerY_ = y;
        if (event.button == 1) {
            queue_.Put({press ? SGLLeftPress : SGLLeftRelease, event.x, y, 0});
            leftButton_ = press ? 1 : 0;
            return true;
        }
        if (event.button == 3) {
            queue_.Put({press ? SGLRightPress : SGLRightRelease, event.x, y, 0});
            return true;
        }
        return false;
    }
    case NativeEvent::PointerMoved:
        pointerX_ = event.x;
        pointerY_ = height - event.y;
        // A drag wakes the main loop without filling the queue: the drag
        // loops read the pointer themselves.
        return leftButton_ != 0;
    case NativeEvent::Exposed:
        if (event.more == 0) {
            queue_.Put({SGLRepaint, 0, 0, 0});
            return true;
        }
        return false;
    case NativeEvent::CloseRequested:
        // The front end owns the window's life: it opens it once and it lasts as long as the
        // program. The window manager's close box is refused, and the main loop told of it.
        queue_.Put({SGLCloseRequested, 0, 0, 0});
        return true;
    default:
        return false;
    }
}
