#include "ogl_backend.h"

#include "ogl_state.h"
#include "sgl/server_hooks.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

bool CanDraw() {
    return GLHaveCurrent();
}

// The 4 x 4 cells of the screen-door patterns, rows from the bottom.
constexpr uint8_t transparencyCells[16][4] = {
    {0x7, 0xF, 0xF, 0xF}, {0x7, 0xF, 0xD, 0xF}, {0x7, 0xF, 0x5, 0xF}, {0x5, 0xF, 0x5, 0xF},
    {0x5, 0xB, 0x5, 0xF}, {0x5, 0xB, 0x5, 0xE}, {0x5, 0xA, 0x5, 0xE}, {0x5, 0xA, 0x5, 0xA},
    {0x4, 0xA, 0x5, 0xA}, {0x4, 0xA, 0x1, 0xA}, {0x4, 0xA, 0x0, 0xA}, {0x0, 0xA, 0x0, 0xA},
    {0x0, 0x8, 0x0, 0xA}, {0x0, 0x8, 0x0, 0x2}, {0x0, 0x0, 0x0, 0x2}, {0x0, 0x0, 0x0, 0x0},
};

// Vertices handed to OpenGL as arrays, reused from call to call: one call
// per primitive instead of one per vertex.
using VertexArrays = OGLVertexArrays;

VertexArrays& Scratch() {
    return OGL().scratch;
}

// Below this many vertices a primitive goes vertex by vertex: Mesa gathers
// such small primitives into one draw as long as no state changes, while
// every array draw is a draw of its own.
constexpr int kArrayVertices = 64;

// Draws the points as one primitive of the mode: from an array (straight
// from the caller's when nothing moves them, else from a copy with z
// stretched and the offset added), or vertex by vertex when they are few.
void DrawArray(GLenum mode, const SGLPoint3* points, int count, const SGLPoint3* offset) {
    const float stretch = OGLStretch();
    if (count < kArrayVertices) {
        const SGLPoint3 zero{0.0f, 0.0f, 0.0f};
        const SGLPoint3& o = offset != nullptr ? *offset : zero;
        glBegin(mode);
        if (offset != nullptr) {
            for (int i = 0; i < count; ++i)
                glVertex3f(o.x + points[i].x, o.y + points[i].y, o.z + points[i].z * stretch);
        } else {
            for (int i = 0; i < count; ++i)
                glVertex3f(points[i].x, points[i].y, points[i].z * stretch);
        }
        glEnd();
        return;
    }
    const SGLPoint3* source = points;
    if (offset != nullptr || stretch != 1.0f) {
        std::vector<SGLPoint3>& moved = Scratch().positions;
        moved.resize(static_cast<size_t>(count));
        if (offset != nullptr) {
            for (int i = 0; i < count; ++i)
                moved[static_cast<size_t>(i)] = {offset->x + points[i].x, offset->y + points[i].y,
                                                 offset->z + points[i].z * stretch};
        } else {
            for (int i = 0; i < count; ++i)
                moved[static_cast<size_t>(i)] = {points[i].x, points[i].y, points[i].z * stretch};
        }
        source = moved.data();
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SGLPoint3), source);
    glDrawArrays(mode, 0, count);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Draws positions with their colours as one primitive of the mode, and
// leaves the last colour current, as vertices given one by one would.
void DrawColoured(GLenum mode, const std::vector<SGLPoint3>& positions,
                  const std::vector<GLubyte>& colours) {
    if (positions.empty())
        return;
    if (positions.size() < static_cast<size_t>(kArrayVertices)) {
        glBegin(mode);
        for (size_t k = 0; k < positions.size(); ++k) {
            glColor4ubv(colours.data() + 4 * k);
            glVertex3f(positions[k].x, positions[k].y, positions[k].z);
        }
        glEnd();
    } else {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(SGLPoint3), positions.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
        glDrawArrays(mode, 0, static_cast<GLsizei>(positions.size()));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    OGLIndex(colours[colours.size() - 4]);
}

void DrawColouredScratch(GLenum mode) {
    DrawColoured(mode, Scratch().positions, Scratch().colours);
}

void AddColouredVertex(std::vector<SGLPoint3>& positions, std::vector<GLubyte>& colours, float x,
                       float y, float z, int index) {
    const auto level = static_cast<GLubyte>(index & 0xFF);
    positions.push_back({x, y, z});
    colours.insert(colours.end(), {level, level, level, 255});
}

void AddColouredVertex(VertexArrays& arrays, float x, float y, float z, int index) {
    AddColouredVertex(arrays.positions, arrays.colours, x, y, z, index);
}

// Whether lines may go into the batch now: stippled lines are drawn at once,
// so that each keeps its own pattern from its start. A new batch asks the
// context: every change of stipple or context empties the batch first.
bool Batching() {
    if (!CanDraw())
        return false;
    OGLState& state = OGL();
    // Lines given after the identity or the overlay was left are in model
    // space: the batch drawn with them goes first, then they are left.
    if (state.identityPopPending || state.overlayClosePending)
        OGLFlushLines();
    if (state.lines.positions.empty())
        state.stippled = glIsEnabled(GL_LINE_STIPPLE) ? 1 : 0;
    return !state.stippled;
}

void BatchSegment(const SGLPoint3& a, int ca, const SGLPoint3& b, int cb) {
    OGLLineBatch& batch = OGL().lines;
    AddColouredVertex(batch.positions, batch.colours, a.x, a.y, a.z, ca);
    AddColouredVertex(batch.positions, batch.colours, b.x, b.y, b.z, cb);
}

// A disk of 32 slices about (x, y) in the plane z = 0, as a fan or as its
// outline.
void DiskAt(float x, float y, float radius, bool outline) {
    if (!CanDraw())
        return;
    constexpr int slices = 32;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    glBegin(outline ? GL_LINE_STRIP : GL_TRIANGLE_FAN);
    if (!outline)
        glVertex3f(0, 0, 0);
    for (int i = 0; i <= slices; ++i) {
        const double angle = 2.0 * std::numbers::pi * (i == slices ? 0 : i) / slices;
        glVertex3f(static_cast<float>(radius * std::sin(angle)),
                   static_cast<float>(radius * std::cos(angle)), 0.0f);
    }
    glEnd();
    glPopMatrix();
}

} // namespace

void OGLBuildTransparencyLists() {
    OGLState& state = OGL();
    if (!CanDraw())
        return;
    if (state.transparencyBase == 0) {
        state.transparencyBase = glGenLists(16);
        if (state.transparencyBase != 0) {
            for (int k = 0; k < 16; ++k) {
                GLubyte pattern[128];
                for (int row = 0; row < 32; ++row) {
                    const uint8_t nibble = transparencyCells[k][row % 4];
                    const GLubyte byte = static_cast<GLubyte>(nibble << 4 | nibble);
                    for (int b = 0; b < 4; ++b)
                        pattern[row * 4 + b] = byte;
                }
                glNewList(state.transparencyBase + k, GL_COMPILE);
                glEnable(GL_POLYGON_STIPPLE);
                glPolygonStipple(pattern);
                glEndList();
            }
        }
    }
    state.listsPending = 0;
}

// The batch of lines

namespace {

// Leaves the overlay: depth test, matrices and flat shading back.
void CloseOverlay() {
    OGLState& state = OGL();
    state.overlayNesting = 0;
    if (!CanDraw())
        return;
    if (state.current != nullptr && state.current->PixelFormat().depthBits > 0)
        glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glShadeModel(GL_FLAT);
}

// Pops the identity model matrix and leaves the overlay where their return
// was put off, in the order they were entered.
void SettlePending() {
    OGLState& state = OGL();
    if (state.identityPopPending) {
        state.identityPopPending = 0;
        state.identityPushed = 0;
        if (CanDraw()) {
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
        }
    }
    if (state.overlayClosePending) {
        state.overlayClosePending = 0;
        CloseOverlay();
    }
}

} // namespace

void OGLFlushLines() {
    OGLLineBatch& batch = OGL().lines;
    if (!batch.positions.empty()) {
        if (CanDraw()) {
            // The colour set after the last line stays current.
            const int current = OGL().colourIndex;
            DrawColoured(GL_LINES, batch.positions, batch.colours);
            OGLIndex(current);
        }
        batch.positions.clear();
        batch.colours.clear();
    }
    SettlePending();
}

void OGLDropLines() {
    OGL().lines.positions.clear();
    OGL().lines.colours.clear();
    SettlePending();
}

void OGLBatchLine(float x0, float y0, float z0, float x1, float y1, float z1) {
    if (!Batching()) {
        OGLFlushLines();
        OGLLine(x0, y0, z0, x1, y1, z1);
        return;
    }
    const float stretch = OGLStretch();
    const int colour = OGL().colourIndex;
    BatchSegment({x0, y0, z0 * stretch}, colour, {x1, y1, z1 * stretch}, colour);
}

void OGLBatchPolyline(const SGLPoint3* points, int count, const SGLPoint3* offset) {
    if (!Batching()) {
        OGLFlushLines();
        OGLPolyline(points, count, offset);
        return;
    }
    if (points == nullptr || count < 2)
        return;
    // A strip drawn as its segments: without a stipple the same pixels.
    const float stretch = OGLStretch();
    const SGLPoint3 zero{0.0f, 0.0f, 0.0f};
    const SGLPoint3& o = offset != nullptr ? *offset : zero;
    const int colour = OGL().colourIndex;
    const auto at = [&](int i) -> SGLPoint3 {
        if (offset != nullptr)
            return {o.x + points[i].x, o.y + points[i].y, o.z + points[i].z * stretch};
        return {points[i].x, points[i].y, points[i].z * stretch};
    };
    SGLPoint3 previous = at(0);
    for (int i = 1; i < count; ++i) {
        const SGLPoint3 next = at(i);
        BatchSegment(previous, colour, next, colour);
        previous = next;
    }
}

void OGLBatchColorLine(float x0, float y0, float z0, int c0, float x1, float y1, float z1, int c1) {
    if (!Batching()) {
        OGLFlushLines();
        OGLColorLine(x0, y0, z0, c0, x1, y1, z1, c1);
        return;
    }
    const float stretch = OGLStretch();
    BatchSegment({x0, y0, z0 * stretch}, c0, {x1, y1, z1 * stretch}, c1);
    // The second end's colour stays current, as drawing the line would leave it.
    OGLIndex(c1);
}

// Points and lines

void OGLPoint(float x, float y, float z) {
    if (!CanDraw())
        return;
    glBegin(GL_POINTS);
    glVertex3f(x, y, z * OGLStretch());
    glEnd();
}

void OGLPoints(const SGLPoint3* points, int count) {
    if (!CanDraw() || points == nullptr || count < 1)
        return;
    DrawArray(GL_POINTS, points, count, nullptr);
}

void OGLColorPoints(const SGLPoint3* points, const short* colours, int count) {
    if (!CanDraw() || points == nullptr || colours == nullptr || count < 1)
        return;
    const float stretch = OGLStretch();
    VertexArrays& arrays = Scratch();
    arrays.positions.clear();
    arrays.colours.clear();
    for (int i = 0; i < count; ++i)
        AddColouredVertex(arrays, points[i].x, points[i].y, points[i].z * stretch, colours[i]);
    DrawColouredScratch(GL_POINTS);
}

void OGLLine(float x0, float y0, float z0, float x1, float y1, float z1) {
    if (!CanDraw())
        return;
    const float stretch = OGLStretch();
    glBegin(GL_LINES);
    glVertex3f(x0, y0, z0 * stretch);
    glVertex3f(x1, y1, z1 * stretch);
    glEnd();
}

void OGLColorLine(float x0, float y0, float z0, int c0, float x1, float y1, float z1, int c1) {
    if (!CanDraw())
        return;
    const float stretch = OGLStretch();
    glBegin(GL_LINES);
    OGLIndex(c0);
    glVertex3f(x0, y0, z0 * stretch);
    OGLIndex(c1);
    glVertex3f(x1, y1, z1 * stretch);
    glEnd();
}

void OGLPolyline(const SGLPoint3* points, int count, const SGLPoint3* offset) {
    if (!CanDraw() || points == nullptr || count < 2)
        return;
    DrawArray(GL_LINE_STRIP, points, count, offset);
}

void OGLBeginLine(float x, float y, float z) {
    if (!CanDraw())
        return;
    glBegin(GL_LINE_STRIP);
    glVertex3f(x, y, z * OGLStretch());
}

void OGLVertex(float x, float y, float z) {
    if (CanDraw())
        glVertex3f(x, y, z * OGLStretch());
}

void OGLEndLine() {
    if (CanDraw())
        glEnd();
}

// Surfaces

void OGLPolygon(int count, const SGLPoint3* points) {
    if (!CanDraw() || points == nullptr || count < 1)
        return;
    DrawArray(GL_POLYGON, points, count, nullptr);
}

int OGLColorPolygons(const SGLColorPolygon* polygons, int count) {
    if (!CanDraw() || polygons == nullptr)
        return 0;
    const float stretch = OGLStretch();
    for (int p = 0; p < count; ++p) {
        const SGLColorPolygon& polygon = polygons[p];
        if (polygon.vertices == nullptr)
            continue;
        glBegin(GL_POLYGON);
        for (int i = 0; i < polygon.count; ++i) {
            const SGLColorVertex& v = polygon.vertices[i];
            OGLIndex(v.colour);
            glVertex3f(v.x, v.y, v.z * stretch);
        }
        glEnd();
    }
    return 0;
}

void OGLColorTriangles(const SGLTriangle* triangles, int count, const SGLPoint3* points,
                       const int* colours, const unsigned char* mask) {
    if (!CanDraw() || triangles == nullptr || points == nullptr || colours == nullptr)
        return;
    const float stretch = OGLStretch();
    VertexArrays& arrays = Scratch();
    arrays.positions.clear();
    arrays.colours.clear();
    for (int t = 0; t < count; ++t) {
        if (mask != nullptr && mask[t] != 0)
            continue;
        const int32_t* v = triangles[t].vertex;
        if (colours[v[0]] < 0 || colours[v[1]] < 0 || colours[v[2]] < 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            const SGLPoint3& p = points[v[k]];
            AddColouredVertex(arrays, p.x, p.y, p.z * stretch, colours[v[k]]);
        }
    }
    DrawColouredScratch(GL_TRIANGLES);
}

void OGLCircle(float x, float y, float, float radius) {
    DiskAt(x, y, radius, true);
}

void OGLDisk(float x, float y, float, float radius) {
    DiskAt(x, y, radius, false);
}

// Stipples and screen-door transparency

int OGLDefineStipple(int index, int pattern) {
    OGLState& state = OGL();
    if (state.current == nullptr)
        return 0;
    if (index >= 0 && index <= 24)
        state.stipples[index] = static_cast<uint16_t>(pattern & 0xFFFF);
    return index;
}

void OGLSetStipple(int index) {
    if (!CanDraw())
        return;
    if (index >= 1 && index <= 24) {
        glLineStipple(1, OGL().stipples[index]);
        glEnable(GL_LINE_STIPPLE);
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
}

void OGLSetTransparency(int level) {
    if (!CanDraw())
        return;
    if (level == 0)
        glDisable(GL_POLYGON_STIPPLE);
    else if (level >= 1 && level <= 16)
        glCallList(OGL().transparencyBase + static_cast<unsigned>(level - 1));
}

// The screen overlay and XOR drawing

void OGLOverlay(int on) {
    OGLState& state = OGL();
    if (on) {
        if (state.overlayClosePending) {
            // Still set up: what this overlay draws joins the last one's batch.
            state.overlayClosePending = 0;
            state.overlayNesting = 1;
            return;
        }
        if (state.overlayNesting++ > 0 || !CanDraw())
            return;
        // Overlay coordinates are window pixels, also in a picture drawn at
        // a larger size than the window: the viewport spans the picture.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        const double scale = state.pixelScale;
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(viewport[0] / scale, viewport[2] / scale, viewport[1] / scale, viewport[3] / scale,
                state.nearDistance, state.farDistance);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glShadeModel(GL_SMOOTH);
        return;
    }
    if (state.overlayNesting > 1) {
        --state.overlayNesting;
        return;
    }
    if (state.overlayNesting == 1) {
        // Closed by the next flush: overlays drawn one after another (the
        // annotations, say) share one set-up and one batch of lines.
        state.overlayNesting = 0;
        state.overlayClosePending = 1;
        return;
    }
    CloseOverlay();
}

void OGLOverlayEntry(int on) {
    // Only a change of the context's set-up draws the batch first: entering
    // from outside, or leaving when nothing was entered.
    const OGLState& state = OGL();
    if (state.overlayNesting == 0 && !(on && state.overlayClosePending))
        OGLFlushLines();
    OGLOverlay(on);
}

void OGLOverlayPolyline(const SGLPoint2* points, int count) {
    if (points == nullptr || count < 2)
        return;
    OGLOverlay(1);
    if (CanDraw()) {
        const float z = OGL().overlayZ;
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i < count; ++i)
            glVertex3f(points[i].x, points[i].y, z);
        glEnd();
    }
    OGLOverlay(0);
}

void OGLOverlayColorPolygon(const SGLPoint2* points, const int* colours, int count) {
    if (points == nullptr || colours == nullptr || count < 2)
        return;
    OGLOverlay(1);
    if (CanDraw()) {
        const float z = OGL().overlayZ;
        glBegin(GL_POLYGON);
        for (int i = 0; i < count; ++i) {
            OGLIndex(colours[i]);
            glVertex3f(points[i].x, points[i].y, z);
        }
        glEnd();
    }
    OGLOverlay(0);
}

void OGLXorMode(int on, int buffer) {
    OGLState& state = OGL();
    if (on) {
        if (state.xorNesting++ > 0 || !CanDraw())
            return;
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_XOR);
        glDepthMask(GL_FALSE);
        if (buffer == 0) {
            // The window keeps one picture, which already holds what is on
            // screen: XOR drawing acts on it directly and the swap after the
            // drawing shows the result.
            state.xorSwapped = 1;
        }
        OGLIndex(SGLServer().swappedBackground() ? 205 : 255);
        return;
    }
    if (state.xorNesting > 1) {
        --state.xorNesting;
        return;
    }
    state.xorNesting = 0;
    if (!CanDraw())
        return;
    glFlush();
    if (state.xorSwapped) {
        state.xorSwapped = 0;
        OGLSwapBuffers();
    }
    glPopAttrib();
}

void OGLOverlayRect(int x0, int y0, int x1, int y1, int flush) {
    OGLState& state = OGL();
    if (state.current == nullptr)
        return;
    OGLOverlay(1);
    OGLXorMode(1, 0);
    if (CanDraw()) {
        const float z = state.overlayZ;
        glBegin(GL_LINE_LOOP);
        glVertex3f(static_cast<float>(x0), static_cast<float>(y0), z);
        glVertex3f(static_cast<float>(x0), static_cast<float>(y1), z);
        glVertex3f(static_cast<float>(x1), static_cast<float>(y1), z);
        glVertex3f(static_cast<float>(x1), static_cast<float>(y0), z);
        glEnd();
    }
    OGLXorMode(0, 0);
    if (flush && state.overlayFlush && CanDraw())
        glFlush();
    OGLOverlay(0);
}
