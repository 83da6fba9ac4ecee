#pragma once

// A rendering context that draws into memory. Colour indices are drawn as
// grey levels (red = green = blue = index), so that every pixel of the
// picture holds the exact index that was drawn, XOR acts on indices, and
// smooth shading runs through the indices between its ends. The colour table
// is applied only where the picture leaves: the window on screen, the GIF
// colour table, the printed page.

#include <cstdint>
#include <memory>
#include <vector>

class GLContext {
public:
    // A context of width x height pixels with 24 depth bits; display lists
    // are shared by every context. Null when the context cannot be made.
    static std::unique_ptr<GLContext> Create(int width, int height);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes the context current on this thread; false on failure.
    bool MakeCurrent();
    // What Fit made of the context.
    enum class Fitted { Failed, Resized, Renewed };
    // Gives the context a picture of a new size, made current. A picture of fewer pixels takes a
    // context of its own (Renewed), which starts from GL's defaults: the renderer holds the
    // colour and depth buffers of a larger picture's drawings for as long as their context
    // lives. Failed, the old picture and context kept, when the new one cannot be made.
    Fitted Fit(int width, int height);
    bool IsCurrent() const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The picture as RGBA bytes, bottom row first; complete after glFinish.
    const uint8_t* Pixels() const { return pixels_.data(); }
    // Index of pixel (x, y), (0, 0) the bottom-left corner.
    uint8_t IndexAt(int x, int y) const {
        return pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    }
    // Copies the indices, bottom row first, into rows of stride bytes.
    void ReadIndices(uint8_t* rows, int stride) const;

private:
    GLContext() = default;
    // The same context with a picture of a new size.
    bool Resize(int width, int height);
    // A context of its own, display lists shared as before, in place of this one, which goes
    // with everything the renderer kept for it.
    bool Renew(int width, int height);
    void* context_ = nullptr;
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

// Nonzero while a context is current on this thread.
bool GLHaveCurrent();
