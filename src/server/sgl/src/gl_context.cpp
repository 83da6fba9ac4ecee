/*
 * Runs OSMesa contexts that draw into pictures owned by the GLContext itself, four bytes a pixel.
 * A holder context, made first, carries the display lists, and each later one is made sharing with
 * it. A change of size prepares the new picture, and for fewer pixels a new context too, before
 * the old is given up, so a failure keeps the old one.
 */
#include "gl_context.h"

#include "sgl/render_threads.h"

#include "platform/processor_cores.h"

#include <GL/osmesa.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

// Every context shares its display lists with this one, which lives as long
// as the program: lists built once serve every window and every print.
OSMesaContext ListHolder() {
    // Made once, at the first call; if that fails, null is kept and later calls to Create fail
    // too.
    static OSMesaContext holder = [] {
        SGLChooseRenderThreads();
        return OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    }();
    return holder;
}

} // namespace

std::unique_ptr<GLContext> GLContext::Create(int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    OSMesaContext shared = ListHolder();
    if (shared == nullptr)
        return nullptr;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, shared);
    if (context == nullptr)
        return nullptr;
    std::unique_ptr<GLContext> result(new GLContext);
    result->context_ = context;
    if (!result->Resize(width, height))
        return nullptr;
    return result;
}

GLContext::~GLContext() {
    if (context_ == nullptr)
        return;
    // Released first, since Mesa would otherwise still point at pixels_, which is freed right
    // after.
    if (IsCurrent())
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

bool GLContext::Resize(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    // A picture of its own size for the new size, so that a smaller one gives the larger one's
    // memory back; the old picture stays the context's until the new one is taken.
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), pixels.data(), GL_UNSIGNED_BYTE,
                          width, height) != GL_TRUE) {
        // Inside Create there is no earlier picture to go back to.
        if (!pixels_.empty())
            MakeCurrent();
        return false;
    }
    // The swap keeps the address Mesa was just given; the old picture is freed on return, when the
    // context no longer draws into it.
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
    return true;
}

bool GLContext::Renew(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    OSMesaContext shared = ListHolder();
    OSMesaContext context =
        shared != nullptr ? OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, shared) : nullptr;
    if (context == nullptr)
        return false;
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        OSMesaDestroyContext(context);
        return false;
    }
    if (OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, width, height) != GL_TRUE) {
        OSMesaDestroyContext(context);
        MakeCurrent();
        return false;
    }
    // The new context is current by now, so the old one can go; the display lists live on through
    // the holder.
    OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
    context_ = context;
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
    return true;
}

GLContext::Fitted GLContext::Fit(int width, int height) {
    // Pixels are counted, not sides: 1000 x 500 to 600 x 800 is fewer (480000 against 500000) and
    // renews, though the height grows. After Renewed the caller must set its GL state again.
    const bool fewer =
        static_cast<int64_t>(width) * height < static_cast<int64_t>(width_) * height_;
    if (fewer)
        return Renew(width, height) ? Fitted::Renewed : Fitted::Failed;
    return Resize(width, height) ? Fitted::Resized : Fitted::Failed;
}

bool GLContext::MakeCurrent() {
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), pixels_.data(), GL_UNSIGNED_BYTE,
                             width_, height_) == GL_TRUE;
}

bool GLContext::IsCurrent() const {
    // Without the null test, a missing context would match when none is current on this thread.
    return context_ != nullptr && OSMesaGetCurrentContext() == context_;
}

void GLContext::ReadIndices(uint8_t* rows, int stride) const {
    for (int y = 0; y < height_; ++y) {
        const uint8_t* source = pixels_.data() + static_cast<size_t>(y) * width_ * 4;
        uint8_t* target = rows + static_cast<size_t>(y) * stride;
        // The red byte is the index. stride must be at least the width: 8 for a width of 5 clears
        // three bytes after each row.
        for (int x = 0; x < width_; ++x)
            target[x] = source[4 * x];
        if (stride > width_)
            std::memset(target + width_, 0, static_cast<size_t>(stride - width_));
    }
}

// A value already in the environment wins; text that is no number gives 0.
int SGLChooseRenderThreads() {
    // Mesa reads the variable when it makes its first context.
    if (const char* given = std::getenv("LP_NUM_THREADS"))
        return std::atoi(given);
    const int cores = platform::UsableCores();
    setenv("LP_NUM_THREADS", std::to_string(cores).c_str(), 0);
    return cores;
}

bool GLHaveCurrent() {
    return OSMesaGetCurrentContext() != nullptr;
}
