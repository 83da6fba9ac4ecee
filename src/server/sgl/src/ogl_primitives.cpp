#include "ogl_backend.h"

#include "ogl_state.h"
#include "sgl/server_hooks.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

namespace {

bool CanDraw() {
    return GLHaveCurrent();
}

bool CanDrawInWindow() {
    return OGL().current != nullptr && GLHaveCurrent();
}

// The 4 x 4 cells of the screen-door patterns, rows from the bottom.
constexpr uint8_t transparencyCells[16][4] = {
    {0x7, 0xF, 0xF, 0xF}, {0x7, 0xF, 0xD, 0xF}, {0x7, 0xF, 0x5, 0xF}, {0x5, 0xF, 0x5, 0xF},
    {0x5, 0xB, 0x5, 0xF}, {0x5, 0xB, 0x5, 0xE}, {0x5, 0xA, 0x5, 0xE}, {0x5, 0xA, 0x5, 0xA},
    {0x4, 0xA, 0x5, 0xA}, {0x4, 0xA, 0x1, 0xA}, {0x4, 0xA, 0x0, 0xA}, {0x0, 0xA, 0x0, 0xA},
    {0x0, 0x8, 0x0, 0xA}, {0x0, 0x8, 0x0, 0x2}, {0x0, 0x0, 0x0, 0x2}, {0x0, 0x0, 0x0, 0x0},
};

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
        const double angle = 2.0 * M_PI * (i == slices ? 0 : i) / slices;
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

// Points and lines

void OGLPoint(float x, float y, float z) {
    if (!CanDraw())
        return;
    glBegin(GL_POINTS);
    glVertex3f(x, y, z * OGLStretch());
    glEnd();
}

void OGLPoints(const SGLPoint3* points, int count) {
    if (!CanDraw() || points == nullptr)
        return;
    const float stretch = OGLStretch();
    glBegin(GL_POINTS);
    for (int i = 0; i < count; ++i)
        glVertex3f(points[i].x, points[i].y, points[i].z * stretch);
    glEnd();
}

void OGLColorPoints(const SGLPoint3* points, const short* colours, int count) {
    if (!CanDraw() || points == nullptr || colours == nullptr)
        return;
    const float stretch = OGLStretch();
    glBegin(GL_POINTS);
    for (int i = 0; i < count; ++i) {
        OGLIndex(colours[i]);
        glVertex3f(points[i].x, points[i].y, points[i].z * stretch);
    }
    glEnd();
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
    const float stretch = OGLStretch();
    glBegin(GL_LINE_STRIP);
    if (offset != nullptr) {
        for (int i = 0; i < count; ++i)
            glVertex3f(offset->x + points[i].x, offset->y + points[i].y,
                       offset->z + points[i].z * stretch);
    } else {
        for (int i = 0; i < count; ++i)
            glVertex3f(points[i].x, points[i].y, points[i].z * stretch);
    }
    glEnd();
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
    const float stretch = OGLStretch();
    glBegin(GL_POLYGON);
    for (int i = 0; i < count; ++i)
        glVertex3f(points[i].x, points[i].y, points[i].z * stretch);
    glEnd();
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
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < count; ++t) {
        if (mask != nullptr && mask[t] != 0)
            continue;
        const int32_t* v = triangles[t].vertex;
        if (colours[v[0]] < 0 || colours[v[1]] < 0 || colours[v[2]] < 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            const int c = colours[v[k]];
            const GLubyte level = static_cast<GLubyte>(c);
            glColor4ub(level, level, level, 255);
            const SGLPoint3& p = points[v[k]];
            glVertex3f(p.x, p.y, p.z * stretch);
        }
    }
    glEnd();
}

void OGLCircle(float x, float y, float, float radius) {
    DiskAt(x, y, radius, true);
}

void OGLDisk(float x, float y, float, float radius) {
    DiskAt(x, y, radius, false);
}

// Display lists

void OGLBeginList(int* list) {
    if (!CanDrawInWindow())
        return;
    *list = static_cast<int>(glGenLists(1));
    glNewList(static_cast<GLuint>(*list), GL_COMPILE);
}

void OGLEndList() {
    if (CanDrawInWindow())
        glEndList();
}

void OGLCallList(int list) {
    if (CanDrawInWindow())
        glCallList(static_cast<GLuint>(list));
}

void OGLDeleteList(int list) {
    if (CanDrawInWindow())
        glDeleteLists(static_cast<GLuint>(list), 1);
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
        if (state.overlayNesting++ > 0 || !CanDraw())
            return;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(viewport[0], viewport[2], viewport[1], viewport[3], state.nearDistance,
                state.farDistance);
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

void OGLOverlayLine(float x0, float y0, float x1, float y1) {
    OGLOverlay(1);
    if (CanDraw()) {
        const float z = OGL().overlayZ;
        glBegin(GL_LINES);
        glVertex3f(x0, y0, z);
        glVertex3f(x1, y1, z);
        glEnd();
    }
    OGLOverlay(0);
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

void OGLRasterPos(int x, int y) {
    OGLOverlay(1);
    if (CanDraw())
        glRasterPos3f(static_cast<float>(x), static_cast<float>(y), OGL().overlayZ);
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

void OGLXorLine(float x0, float y0, float z0, float x1, float y1, float z1, int buffer) {
    if (OGL().current == nullptr)
        return;
    OGLXorMode(1, buffer);
    OGLLine(x0, y0, z0, x1, y1, z1);
    OGLXorMode(0, buffer);
}

void OGLXorPolyline(const SGLPoint3* points, int count, int buffer) {
    if (OGL().current == nullptr)
        return;
    OGLXorMode(1, buffer);
    OGLPolyline(points, count, nullptr);
    OGLXorMode(0, buffer);
}
