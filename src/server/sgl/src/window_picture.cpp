#include "window_picture.h"

#include "ogl_backend.h"
#include "ogl_state.h"
#include "sgl/server_hooks.h"

#include "link/command_messages.h"
#include "server/message_output.h"
#include "ssclib/debug_log.h"

#include <GL/gl.h>

#include <memory>
#include <new>

namespace {

IndexPicture keptPicture;

bool ReadPicture(const GLContext& context, IndexPicture& picture) {
    const size_t held = picture.rows ? static_cast<size_t>(picture.stride) * picture.height : 0;
    picture.width = context.Width();
    picture.height = context.Height();
    picture.stride = (picture.width + 3) / 4 * 4;
    const size_t bytes = static_cast<size_t>(picture.stride) * picture.height;
    // A picture of the size the rows hold reads into them again; any other size takes rows of
    // its own, and the others go back. Every byte is written below (the padding of each row
    // too), so the memory is not cleared first.
    if (held != bytes) {
        picture.rows.reset();
        try {
            picture.rows = std::make_unique_for_overwrite<uint8_t[]>(bytes);
        } catch (const std::bad_alloc&) {
            picture = IndexPicture();
            return false;
        }
    }
    uint8_t* pixels = picture.rows.get();
    context.ReadIndices(pixels, picture.stride);
    // Indices 1-6 are never drawn on paper or in files: they become white.
    for (size_t i = 0; i < bytes; ++i)
        if (pixels[i] >= 1 && pixels[i] <= 6)
            pixels[i] = 10;
    return true;
}

// The print-scale flag and the picture's scale for the rendering, cleared
// however it ends.
class PrintScale {
public:
    explicit PrintScale(float scale) : picture_(scale) { SGLServer().setPrintScale(1); }
    ~PrintScale() { SGLServer().setPrintScale(0); }

private:
    SGLPictureScale picture_;
};

} // namespace

IndexPicture& KeptPicture() {
    return keptPicture;
}

void ReleaseKeptPicture() {
    keptPicture = IndexPicture();
}

bool TakeWindowPicture(GraphicsWindow_c& window, int mode, IndexPicture& picture) {
    GLContext* own = window.Context();
    if (own == nullptr)
        return false;
    // The window's own picture shows the scene as it stands: a repaint may
    // still wait among the window's events (a dump or a print asks for one
    // itself) and a redraw may have been cut short by a command, so the scene
    // is drawn into it first. An off-screen window is drawn the same way.
    if (!window.OnScreen() || mode != kDumpWindow) {
        if (!window.OnScreen()) {
            ssDebugSetSource("window_picture", __LINE__);
            ssDebugPrintf("offscreen GIF");
        }
        if (!own->IsCurrent())
            window.MakeCurrent();
        SGLServer().redrawAll();
        OGLFlushLines();
        glFinish();
        return ReadPicture(*own, picture);
    }

    // Draw the scene again at twice the size with the window's view, within what the layer can
    // draw.
    if (!own->IsCurrent())
        window.MakeCurrent();
    float modelView[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const SGLSize size = SGLDrawingSize(2 * window.Width(), 2 * window.Height());
    std::unique_ptr<GLContext> print = GLContext::Create(size.width, size.height);
    if (!print) {
        msgprintf(0, 0, "quorWIN:  Could not set bitmap errno= %d\n", 0);
        ssDebugSetSource("window_picture", __LINE__);
        ssDebugPrintf("Could not set bitmap as current graphics window errno= %d\n", 0);
        return false;
    }
    bool read = false;
    {
        PrintScale scale(static_cast<float>(print->Width()) / static_cast<float>(window.Width()));
        OGLBuildTransparencyLists();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelView);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_DITHER);
        try {
            SGLServer().redrawAll();
            OGLFlushLines();
            glFinish();
            read = ReadPicture(*print, picture);
        } catch (...) {
            // Lines kept for the print's context go with it.
            OGLDropLines();
            print.reset();
            window.MakeCurrent();
            throw;
        }
    }
    print.reset();
    if (!window.MakeCurrent()) {
        msgprintf(0, 0, "quorWIN:  Could not reset window errno= %d\n", 0);
        ssDebugSetSource("window_picture", __LINE__);
        ssDebugPrintf("Could not set bitmap as current graphics window errno= %d\n", 0);
    }
    return read;
}
