/*
 * Drives the windows, model matrix, context settings and events of the OpenGL back end. All
 * functions share the one OGLState that OGL() returns: OGLOpenWindow adds a window to its list,
 * OGLSetWindow picks the current one, and the window queries answer from that window or fall back
 * to a fixed value. The model matrix is kept here in column order and copied to OpenGL by
 * OGLLoadModel after a change. It is stored with a shift of -1000 along z already applied, so
 * functions that work on the unshifted matrix take the shift off first and put it back afterwards.
 */
#include "ogl_backend.h"

#include "ogl_state.h"
#include "sgl/server_hooks.h"

#include "picture/geometry.h"
#include "picture/palette.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "ssclib/angles.h"
#include "ssclib/debug_log.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// Turns a null name into an empty string, so that the result can be printed with %s.
const char* ProgramNameText() {
    const char* name = ServerProgramName();
    return name != nullptr ? name : "";
}

// m := a x m in OpenGL's column order.
void PreMultiply(const float* a, float* m) {
    // The product is built apart because m is both input and output: writing into it directly
    // would spoil elements that later sums still read.
    float r[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * m[column * 4 + k];
            r[column * 4 + row] = sum;
        }
    for (int i = 0; i < 16; ++i)
        m[i] = r[i];
}

// Applies a translation to the model matrix: M := T x M.
void ApplyTranslation(float x, float y, float z) {
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    PreMultiply(t, OGL().model);
}

// The text goes through "%s", so a percent sign in it is printed and not taken as a format.
void Log(int line, const char* text) {
    ssDebugSetSource("ogl_backend", line);
    ssDebugPrintf("%s", text);
}

} // namespace

// Just the pointer is static, so no destructor runs for the state at exit; windows have to be
// closed through OGLCloseWindow or OGLCloseAllWindows.
OGLState& OGL() {
    // Lives as long as the process: exit handlers registered before its first use close the
    // windows after the statics made later are gone.
    static OGLState* const state = new OGLState;
    return *state;
}

// The factor the drawing functions apply to z, and to z alone; 1 leaves heights as they are while
// stretching is off.
float OGLStretch() {
    return OGL().zStretch ? SGLServer().verticalStretch() : 1.0f;
}

void OGLLoadModel() {
    if (!GLHaveCurrent())
        return;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(OGL().model);
}

// Multiplies a perspective projection onto the current matrix, so the caller selects GL_PROJECTION
// and loads the identity first. The angle is the full vertical one in degrees: 20 gives f = 1 /
// tan(10 degrees), about 5.67.
void OGLPerspective(double fovy, double aspect, double nearDistance, double farDistance) {
    const double f = 1.0 / std::tan(fovy * 0.5 * kRadiansPerDegree);
    // Both cases would divide by zero below; the matrix is then left as it was.
    if (aspect == 0.0 || nearDistance == farDistance)
        return;
    const double m[16] = {f / aspect,
                          0,
                          0,
                          0,
                          0,
                          f,
                          0,
                          0,
                          0,
                          0,
                          (farDistance + nearDistance) / (nearDistance - farDistance),
                          -1,
                          0,
                          0,
                          2 * farDistance * nearDistance / (nearDistance - farDistance),
                          0};
    glMultMatrixd(m);
}

// Draws a colour index as a grey level: the low eight bits go into red, green and blue alike, so
// 300 becomes level 44. The level is also remembered, because batched lines take their colour from
// it when they are added and OGLFlushLines puts it back after drawing.
void OGLIndex(int index) {
    const GLubyte level = static_cast<GLubyte>(index & 0xFF);
    OGL().colourIndex = level;
    glColor4ub(level, level, level, 255);
}

// May be called again: the message appears once, while overlayFlush is set to 1 on every call.
int OGLInitialize() {
    OGLState& state = OGL();
    state.overlayFlush = 1;
    if (!state.initialized) {
        state.initialized = 1;
        msgprintf(0, 0, "%s: OpenGL graphics initialized.\n", ProgramNameText());
    }
    return state.initialized;
}

// Windows and state

void OGLRequestEvent(int) {}
void OGLSync() {}
void OGLNoEffect80() {}
void OGLNoEffect88() {}
int OGLAnswerZero81() {
    return 0;
}

int OGLOpenWindow(int id, int x, int y, int width, int height, SGLWindowHandle parent,
                  int onScreen) {
    OGLState& state = OGL();
    auto window = std::make_unique<GraphicsWindow_c>(id, x, y, width, height, parent, onScreen);
    // The plain pointer stays valid after the move, since the list owns the window through a
    // unique_ptr and growing the list does not move the window itself.
    GraphicsWindow_c* opened = window.get();
    state.windows.push_back(std::move(window));
    opened->FirstFrame();
    ++state.windowCount;
    // Display lists need a current context, so they are tried after the first frame. Without one
    // OGLBuildTransparencyLists leaves listsPending set, and the next window opened tries again.
    if (state.listsPending)
        OGLBuildTransparencyLists();
    return 1;
}

// Chooses the window the other entries work on; it does not make that window's context current.
// The id -1 matches no window, and an unknown id leaves no current window.
void OGLSetWindow(int id) {
    OGLState& state = OGL();
    for (auto& window : state.windows)
        if (window->Id() == id && id != -1) {
            state.current = window.get();
            return;
        }
    ssDebugSetSource("ogl_backend", __LINE__);
    ssDebugPrintf("Attemped to set unknown window as current; wid = %d", id);
    state.current = nullptr;
}

int OGLCloseWindow(int id) {
    OGLState& state = OGL();
    for (size_t i = 0; i < state.windows.size(); ++i) {
        if (state.windows[i]->Id() != id || id == -1)
            continue;
        // The window leaves the list and stops being current before it is closed, so nothing
        // reached through the state finds it half closed.
        std::unique_ptr<GraphicsWindow_c> window = std::move(state.windows[i]);
        state.windows.erase(state.windows.begin() + static_cast<long>(i));
        if (state.current == window.get())
            state.current = nullptr;
        // The thread is joined before the object goes.
        window->Close();
        window.reset();
        --state.windowCount;
        return 0;
    }
    return -1;
}

// Closes the windows from the last opened to the first, each taken off the list before its Close.
void OGLCloseAllWindows() {
    OGLState& state = OGL();
    if (state.initialized) {
        state.current = nullptr;
        while (!state.windows.empty()) {
            std::unique_ptr<GraphicsWindow_c> window = std::move(state.windows.back());
            state.windows.pop_back();
            window->Close();
        }
    }
    state.windowCount = 0;
}

int OGLHaveWindow() {
    return OGL().initialized && OGL().windowCount > 0;
}

int OGLWindowReady() {
    GraphicsWindow_c* window = OGL().current;
    return window ? window->ContextReady() : 0;
}

int OGLGetColorBits() {
    GraphicsWindow_c* window = OGL().current;
    return window ? window->PixelFormat().colorBufferSize : 0;
}

SGLWindowHandle OGLGetWindowHandle() {
    GraphicsWindow_c* window = OGL().current;
    return window ? window->Handle() : 0;
}

void OGLGetWindowSize(int* width, int* height) {
    GraphicsWindow_c* window = OGL().current;
    *width = window ? window->Width() : 0;
    *height = window ? window->Height() : 0;
}

// Encodes two flag bits of the pixel format, 2 for RGBA and 4 for double buffering: flags 6 answer
// 9, 2 answers 1, 4 answers 2 and 0 answers 4. No window answers 0.
int OGLGetDisplayMode() {
    GraphicsWindow_c* window = OGL().current;
    if (window == nullptr)
        return 0;
    const int flags = window->PixelFormat().flags;
    const bool rgba = flags & 2;
    const bool doubleBuffered = flags & 4;
    if (rgba)
        return doubleBuffered ? 9 : 1;
    return doubleBuffered ? 2 : 4;
}

void OGLLoadColorMaps() {
    OGLState& state = OGL();
    GraphicsWindow_c* window = state.current;
    if (window == nullptr)
        return;
    // A picture drawn in a context of its own (a print at twice the window's size) stays in it
    // when the colours change while it is drawn: only the palette is loaded.
    const bool pictureApart =
        GLHaveCurrent() && std::none_of(state.windows.begin(), state.windows.end(),
                                        [](const std::unique_ptr<GraphicsWindow_c>& each) {
                                            return each->Context() && each->Context()->IsCurrent();
                                        });
    if (pictureApart) {
        if (const ColorRecord* table = SGLServer().colorTable())
            PalSetColors(table);
        return;
    }
    window->MakeCurrent();
}

void OGLResize() {
    if (GraphicsWindow_c* window = OGL().current)
        window->FitToClient();
}

void OGLSetProjection(double nearDistance, double farDistance) {
    OGLState& state = OGL();
    if (state.current == nullptr)
        return;
    // Distances are kept even without a context, since OGLOverlay and OGLFacing read them later.
    state.nearDistance = nearDistance;
    state.farDistance = farDistance;
    // One unit beyond the near plane, as the eye looks along -z: a near distance of 1 gives -2.
    // The overlay's orthographic projection uses the same two distances, so this depth is inside
    // it while the far distance exceeds the near one by more than 1.
    state.overlayZ = static_cast<float>(-(nearDistance + 1.0));
    // A height of 0 would divide by zero in the aspect ratio.
    if (!GLHaveCurrent() || state.current->Height() == 0)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    OGLPerspective(20.0, static_cast<double>(state.current->Width()) / state.current->Height(),
                   nearDistance, farDistance);
    glMatrixMode(GL_MODELVIEW);
}

void OGLSwapBuffers() {
    if (GraphicsWindow_c* window = OGL().current)
        window->SwapBuffers();
}

void OGLClear() {
    if (OGL().current == nullptr || !GLHaveCurrent())
        return;
    // The background index becomes the same grey OGLIndex would give: 51 / 255 = 0.2.
    const float level = static_cast<float>(SGLServer().backgroundColorIndex() & 0xFF) / 255.0f;
    glClearColor(level, level, level, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void OGLSmoothShading(int on) {
    if (GLHaveCurrent())
        glShadeModel(on ? GL_SMOOTH : GL_FLAT);
}

void OGLSetColor(int index) {
    OGLIndex(index);
}

void OGLSetLineWidth(int width) {
    OGL().lineWidth = width;
    if (GLHaveCurrent())
        glLineWidth(static_cast<float>(width));
}

void OGLSetLineWidthEntry(int width) {
    // The width the context already has (a scope putting back what it found)
    // changes nothing: the batch of lines goes on.
    if (width == OGL().lineWidth && GLHaveCurrent()) {
        GLfloat now = 0.0f;
        // The remembered width alone is not enough, as OGLSetLineWidth stores it even when there
        // is no context to receive it.
        glGetFloatv(GL_LINE_WIDTH, &now);
        if (now == static_cast<GLfloat>(width))
            return;
    }
    // Lines in the batch take the width in force when they are drawn, so they must go out before
    // it changes.
    OGLFlushLines();
    OGLSetLineWidth(width);
}

int OGLGetLineWidth() {
    return OGL().lineWidth;
}

void OGLSetWriteMask(int mask) {
    // The mask is kept whole for OGLGetWriteMask, though only its low byte counts for drawing:
    // 0x100 turns colour writes off, 0x01 turns them all on.
    OGL().writeMask = mask;
    // Colour indices live in whole pixels here: a mask without any of the
    // eight index bits writes no colour, any other writes all of them.
    if (GLHaveCurrent()) {
        const GLboolean on = (mask & 0xFF) != 0 ? GL_TRUE : GL_FALSE;
        glColorMask(on, on, on, on);
    }
}

int OGLGetWriteMask() {
    return OGL().writeMask;
}

void OGLSetZStretch(int on) {
    OGL().zStretch = on;
}

int OGLGetZStretch() {
    return OGL().zStretch;
}

// Model matrix

void OGLTranslate(float x, float y, float z) {
    // The stored shift along z can stay in place here, because translations give the same result
    // in either order.
    ApplyTranslation(x, y, z);
    OGLLoadModel();
}

// Turns the picture about the point 1000 units in front of the eye, not about the eye: the shift
// is taken off, the rotation applied and the shift put back. Positive angles follow the right-hand
// rule, so 90 degrees about z takes (1, 0) to (0, 1). Any other axis letter leaves the matrix
// unrotated.
void OGLRotate(float degrees, char axis) {
    float ax = 0, ay = 0, az = 0;
    if (axis == 'x' || axis == 'X')
        ax = 1;
    else if (axis == 'y' || axis == 'Y')
        ay = 1;
    else if (axis == 'z' || axis == 'Z')
        az = 1;
    ApplyTranslation(0, 0, 1000);
    if (ax + ay + az != 0) {
        const float radians = degrees * static_cast<float>(kRadiansPerDegree);
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (ax != 0) {
            r[5] = c, r[6] = s, r[9] = -s, r[10] = c;
        } else if (ay != 0) {
            r[0] = c, r[2] = -s, r[8] = s, r[10] = c;
        } else {
            r[0] = c, r[1] = s, r[4] = -s, r[5] = c;
        }
        PreMultiply(r, OGL().model);
    }
    ApplyTranslation(0, 0, -1000);
    OGLLoadModel();
}

void OGLSetViewCenter(float x, float y, float z) {
    OGLState& state = OGL();
    if (state.current == nullptr)
        return;
    ApplyTranslation(0, 0, 1000);
    // Replaces the translation and keeps the rotation. x and y change sign but z does not: a
    // centre of (10, 20, 30) stores -10, -20, 30, and the shift then makes z -970.
    state.model[12] = -x;
    state.model[13] = -y;
    state.model[14] = z;
    ApplyTranslation(0, 0, -1000);
    OGLLoadModel();
}

// Reads back what OGLSetViewCenter stored, with the same signs. The matrix ends as it began, so
// OpenGL needs no reload.
void OGLGetViewCenter(float* x, float* y, float* z) {
    OGLState& state = OGL();
    ApplyTranslation(0, 0, 1000);
    *x = -state.model[12];
    *y = -state.model[13];
    *z = state.model[14];
    ApplyTranslation(0, 0, -1000);
}

void OGLGetModelMatrix(float* matrix) {
    OGLState& state = OGL();
    ApplyTranslation(0, 0, 1000);
    for (int i = 0; i < 16; ++i)
        matrix[i] = state.model[i];
    ApplyTranslation(0, 0, -1000);
}

// Takes the matrix without the shift, the form OGLGetModelMatrix hands out, so a matrix saved
// there can be put back here.
void OGLSetModelMatrix(const float* matrix) {
    OGLState& state = OGL();
    for (int i = 0; i < 16; ++i)
        state.model[i] = matrix[i];
    ApplyTranslation(0, 0, -1000);
    OGLLoadModel();
}

void OGLResetModelMatrix() {
    OGLState& state = OGL();
    // The base matrix is held without the shift, which is added below.
    for (int i = 0; i < 16; ++i)
        state.model[i] = state.base[i];
    ApplyTranslation(0, 0, -1000);
    OGLLoadModel();
}

void OGLIdentityMatrix(int on) {
    OGLState& state = OGL();
    if (on) {
        if (state.identityPopPending) {
            // Still loaded: this string's lines join the last one's batch.
            state.identityPopPending = 0;
            return;
        }
        if (state.identityPushed)
            return;
        // Lines already batched belong to the old matrix and must be drawn before it is replaced.
        OGLFlushLines();
        if (GLHaveCurrent()) {
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
        }
        state.identityPushed = 1;
    } else if (state.identityPushed) {
        // Popped by the next flush: strings drawn one after another with the
        // identity (the letters of an edge's title, say) make one batch of
        // lines and no change of matrix between them.
        state.identityPopPending = 1;
    }
}

// Transforms the point in place. Mode 0 gives the result without the shift, any other mode with
// it: if the matrix holds nothing but the shift, the origin gives z = 0 in mode 0 and z = -1000
// otherwise.
void OGLTransformPoint(float* point, int mode) {
    OGLState& state = OGL();
    if (state.current == nullptr)
        return;
    if (mode == 0)
        ApplyTranslation(0, 0, 1000);
    float v[4] = {point[0], point[1], point[2], 1.0f};
    VecTransform(v, state.model);
    point[0] = v[0];
    point[1] = v[1];
    point[2] = v[2];
    if (mode == 0)
        ApplyTranslation(0, 0, -1000);
}

float OGLFacing(const SGLPoint3* quad) {
    OGLState& state = OGL();
    const float distance = static_cast<float>(2.0 * state.farDistance);
    // The model is moved away by twice the far distance for this test only, then moved back;
    // OpenGL never sees the change.
    ApplyTranslation(0, 0, -distance);
    const float cosine = EyeFacingCosine(&quad[0].x, state.model);
    ApplyTranslation(0, 0, distance);
    return -cosine;
}

// Height transform

namespace {
const double heightScale = 1000.0 / std::log(9251.0 / 5001.0);
}

// Logarithmic scale that maps height 0 to 0 and 4250 to 1000, as 4250 + 5001 = 9251. The height
// must be above -5001, where the logarithm's argument reaches zero.
float OGLHeightToDisplay(float height) {
    return static_cast<float>(1000.0 * std::log((height + 5001.0) / 5001.0) /
                              std::log(9251.0 / 5001.0));
}

// Inverse of OGLHeightToDisplay: 1000 gives 5001 * (9251 / 5001 - 1) = 4250.
float OGLDisplayToHeight(float display) {
    const float k = static_cast<float>(heightScale);
    return static_cast<float>(5001.0 * (std::exp(display / k) - 1.0));
}

// Events and cursors of the current window

int OGLEventPending() {
    GraphicsWindow_c* window = OGL().current;
    return window ? window->EventPending() : 0;
}

// Answers -1 without a current window and leaves the data untouched.
int OGLNextEvent(EventData_t* data) {
    GraphicsWindow_c* window = OGL().current;
    return window ? window->NextEvent(data) : -1;
}

// Without a window x and y keep their old values, unlike OGLGetWindowSize, which writes zeros.
void OGLGetCursorPos(int* x, int* y) {
    if (GraphicsWindow_c* window = OGL().current)
        window->CursorPos(x, y);
}

// Repaint is the one event that can be posted; other codes are reported and dropped.
void OGLPostEvent(int code, int) {
    if (code != SGLRepaint) {
        msgprintf(0, 0, "%s: _OGLGenEvent: Unsupported event %d\n", ProgramNameText(), code);
        return;
    }
    if (GraphicsWindow_c* window = OGL().current)
        window->PostRepaint();
}

int OGLCheckMaskEvent(int, int*, EventData_t*) {
    Log(__LINE__, "CheckMaskEvent Called !!! Does Not Exist");
    return 0;
}

float SGLOverlayDepth() {
    return OGL().overlayZ;
}

float SGLPixelScale() {
    return OGL().pixelScale;
}

// Scales a width from window to picture pixels, rounding halves up and never going below 1: 3 at
// scale 0.5 gives 2, and 0 gives 1.
int SGLPixelWidth(int windowPixels) {
    const long width = std::lround(static_cast<double>(windowPixels) * OGL().pixelScale);
    return width < 1 ? 1 : static_cast<int>(width);
}

// Sets the pixel scale for the lifetime of the object, and the destructor restores the earlier
// one, so nested scopes unwind correctly. A scale that is not positive counts as 1.
SGLPictureScale::SGLPictureScale(float scale) : saved_(OGL().pixelScale) {
    OGL().pixelScale = scale > 0.0f ? scale : 1.0f;
}

SGLPictureScale::~SGLPictureScale() {
    OGL().pixelScale = saved_;
}
