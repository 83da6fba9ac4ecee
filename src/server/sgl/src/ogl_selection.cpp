// Selection mode, answered on the CPU. While a pick is open the drawing
// entries of the table lead here instead of to OpenGL: every primitive goes
// through the matrices OpenGL holds for the pick (the pick region's
// projection and the model view), is clipped against the view volume, and
// makes a hit when any part of it is left. Changes of the name stack and
// the end of the pick write hit records as OpenGL's selection mode does:
// {name count, lowest depth, highest depth, names...}, a depth being the
// window z (0 to 1) times 2^32 - 1; a buffer too small for the records
// makes the end answer -1. OpenGL's own selection takes a round trip
// through the rasteriser's pipeline for every primitive, which costs about
// a microsecond each; here a triangle far from the pick region costs a
// transform and a compare.
//
// OpenGL itself is in selection mode as well, into a buffer of its own, so
// that nothing drawn past these entries reaches the picture.

#include "ogl_selection.h"
#include "ogl_backend.h"

#include "ogl_state.h"
#include "sgl/server_hooks.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace {

constexpr int kNameStackDepth = 64;
constexpr int kClipPlanes = 6;
// Room for the vertices of a triangle clipped by six planes.
constexpr int kClippedMost = 3 + kClipPlanes;

struct ClipVertex {
    float x, y, z, w;
};

struct Selection {
    bool open = false;
    unsigned* buffer = nullptr;
    int size = 0;
    // Words the records need, written or not.
    int64_t words = 0;
    int hits = 0;
    uint32_t names[kNameStackDepth] = {};
    int depth = 0;
    bool hit = false;
    float lowest = 1.0f;
    float highest = 0.0f;
    // Projection times model view, in OpenGL's column order; read again
    // after anything that may have changed either.
    float matrix[16] = {};
    bool stale = true;
    // A line strip between BeginLine and EndLine.
    bool strip = false;
    ClipVertex last{};
    // The entries the pick replaced, put back when it ends.
    SGLTable_t saved;
    // OpenGL's own selection buffer, which nothing reads.
    GLuint glBuffer[64] = {};
};

Selection& Current() {
    static Selection selection;
    return selection;
}

// ---- Matrices -------------------------------------------------------------------------------

// a x b in OpenGL's column order, each sum taken in the order OpenGL's
// software pipeline takes it.
void Multiply(const float* a, const float* b, float* product) {
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            product[column * 4 + row] = a[row] * b[column * 4] + a[4 + row] * b[column * 4 + 1] +
                                        a[8 + row] * b[column * 4 + 2] +
                                        a[12 + row] * b[column * 4 + 3];
}

const float* Matrix() {
    Selection& s = Current();
    if (s.stale) {
        float projection[16], model[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, model);
        Multiply(projection, model, s.matrix);
        s.stale = false;
    }
    return s.matrix;
}

ClipVertex Transform(const float* m, float x, float y, float z) {
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
}

// ---- Clipping -------------------------------------------------------------------------------

// Signed distance of a vertex inside plane p: -w <= x, x <= w, -w <= y,
// y <= w, -w <= z, z <= w; negative outside.
float Inside(const ClipVertex& v, int p) {
    switch (p) {
    case 0:
        return v.w + v.x;
    case 1:
        return v.w - v.x;
    case 2:
        return v.w + v.y;
    case 3:
        return v.w - v.y;
    case 4:
        return v.w + v.z;
    default:
        return v.w - v.z;
    }
}

// The planes a vertex lies outside of, as bits.
unsigned Outside(const ClipVertex& v) {
    unsigned mask = 0;
    for (int p = 0; p < kClipPlanes; ++p)
        if (Inside(v, p) < 0.0f)
            mask |= 1u << p;
    return mask;
}

ClipVertex Between(const ClipVertex& a, const ClipVertex& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
            a.w + t * (b.w - a.w)};
}

// Counts a vertex that survived clipping towards the pending hit.
void Touch(const ClipVertex& v) {
    Selection& s = Current();
    const float z = v.z * (1.0f / v.w) * 0.5f + 0.5f;
    s.hit = true;
    s.lowest = std::min(s.lowest, z);
    s.highest = std::max(s.highest, z);
}

void SelectPoint(const ClipVertex& v) {
    if (Outside(v) == 0)
        Touch(v);
}

void SelectSegment(ClipVertex a, ClipVertex b) {
    const unsigned ma = Outside(a), mb = Outside(b);
    if ((ma & mb) != 0)
        return;
    if ((ma | mb) != 0) {
        // Both ends moved along the segment to the planes they lie beyond.
        float t0 = 0.0f, t1 = 0.0f;
        for (int p = 0; p < kClipPlanes; ++p) {
            const float da = Inside(a, p), db = Inside(b, p);
            if (da < 0.0f) {
                t0 = std::max(t0, da / (da - db));
            } else if (db < 0.0f) {
                t1 = std::max(t1, db / (db - da));
            }
        }
        if (t0 + t1 >= 1.0f)
            return;
        const ClipVertex from = a, to = b;
        if (t0 > 0.0f)
            a = Between(from, to, t0);
        if (t1 > 0.0f)
            b = Between(to, from, t1);
    }
    Touch(a);
    Touch(b);
}

void SelectTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    const unsigned ma = Outside(a), mb = Outside(b), mc = Outside(c);
    if ((ma & mb & mc) != 0)
        return;
    if ((ma | mb | mc) == 0) {
        Touch(a);
        Touch(b);
        Touch(c);
        return;
    }
    // The polygon left of the triangle, plane by plane.
    ClipVertex polygon[2][kClippedMost];
    int count = 3;
    polygon[0][0] = a;
    polygon[0][1] = b;
    polygon[0][2] = c;
    int from = 0;
    const unsigned planes = ma | mb | mc;
    for (int p = 0; p < kClipPlanes && count >= 3; ++p) {
        if (!(planes & (1u << p)))
            continue;
        const ClipVertex* in = polygon[from];
        ClipVertex* out = polygon[1 - from];
        int made = 0;
        for (int n = 0; n < count; ++n) {
            const ClipVertex& v = in[n];
            const ClipVertex& next = in[(n + 1) % count];
            const float dv = Inside(v, p), dn = Inside(next, p);
            if (dv >= 0.0f)
                out[made++] = v;
            if ((dv >= 0.0f) != (dn >= 0.0f) && made < kClippedMost)
                out[made++] = dv >= 0.0f ? Between(next, v, dn / (dn - dv))
                                         : Between(v, next, dv / (dv - dn));
        }
        count = std::min(made, kClippedMost);
        from = 1 - from;
    }
    if (count < 3)
        return;
    for (int n = 0; n < count; ++n)
        Touch(polygon[from][n]);
}

// ---- Records --------------------------------------------------------------------------------

void Write(uint32_t word) {
    Selection& s = Current();
    if (s.words < s.size)
        s.buffer[s.words] = word;
    ++s.words;
}

uint32_t DepthWord(float z) {
    const float scaled = 4294967295.0f * z;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(scaled);
}

// Writes the pending hit, when there is one.
void WriteHit() {
    Selection& s = Current();
    if (!s.hit)
        return;
    Write(static_cast<uint32_t>(s.depth));
    Write(DepthWord(s.lowest));
    Write(DepthWord(s.highest));
    for (int n = 0; n < s.depth; ++n)
        Write(s.names[n]);
    ++s.hits;
    s.hit = false;
    s.lowest = 1.0f;
    s.highest = -1.0f;
}

// ---- The entries of an open pick ------------------------------------------------------------

void SelectLoadName(int name) {
    Selection& s = Current();
    if (s.depth == 0)
        return;
    WriteHit();
    s.names[std::min(s.depth, kNameStackDepth) - 1] = static_cast<uint32_t>(name);
}

// A push onto a full stack or a pop from an empty one changes nothing and
// writes no record.
void SelectPushName(int name) {
    Selection& s = Current();
    if (s.depth >= kNameStackDepth)
        return;
    WriteHit();
    s.names[s.depth++] = static_cast<uint32_t>(name);
}

void SelectPopName() {
    Selection& s = Current();
    if (s.depth == 0)
        return;
    WriteHit();
    --s.depth;
}

void SelectPolygonEntry(int count, const SGLPoint3* points) {
    if (points == nullptr || count < 3)
        return;
    const float* m = Matrix();
    const float stretch = OGLStretch();
    const ClipVertex first = Transform(m, points[0].x, points[0].y, points[0].z * stretch);
    ClipVertex previous = Transform(m, points[1].x, points[1].y, points[1].z * stretch);
    for (int n = 2; n < count; ++n) {
        const ClipVertex v = Transform(m, points[n].x, points[n].y, points[n].z * stretch);
        SelectTriangle(first, previous, v);
        previous = v;
    }
}

void SelectLineEntry(float x0, float y0, float z0, float x1, float y1, float z1) {
    const float* m = Matrix();
    const float stretch = OGLStretch();
    SelectSegment(Transform(m, x0, y0, z0 * stretch), Transform(m, x1, y1, z1 * stretch));
}

void SelectColorLineEntry(float x0, float y0, float z0, int, float x1, float y1, float z1, int) {
    SelectLineEntry(x0, y0, z0, x1, y1, z1);
}

void SelectPolylineEntry(const SGLPoint3* points, int count, const SGLPoint3* offset) {
    if (points == nullptr || count < 2)
        return;
    const float* m = Matrix();
    const float stretch = OGLStretch();
    auto at = [&](int n) {
        if (offset != nullptr)
            return Transform(m, offset->x + points[n].x, offset->y + points[n].y,
                             offset->z + points[n].z * stretch);
        return Transform(m, points[n].x, points[n].y, points[n].z * stretch);
    };
    ClipVertex previous = at(0);
    for (int n = 1; n < count; ++n) {
        const ClipVertex v = at(n);
        SelectSegment(previous, v);
        previous = v;
    }
}

void SelectBeginLineEntry(float x, float y, float z) {
    Selection& s = Current();
    s.strip = true;
    s.last = Transform(Matrix(), x, y, z * OGLStretch());
}

void SelectVertexEntry(float x, float y, float z) {
    Selection& s = Current();
    if (!s.strip)
        return;
    const ClipVertex v = Transform(Matrix(), x, y, z * OGLStretch());
    SelectSegment(s.last, v);
    s.last = v;
}

void SelectEndLineEntry() {
    Current().strip = false;
}

void SelectPointEntry(float x, float y, float z) {
    SelectPoint(Transform(Matrix(), x, y, z * OGLStretch()));
}

void SelectPointsEntry(const SGLPoint3* points, int count) {
    if (points == nullptr)
        return;
    const float* m = Matrix();
    const float stretch = OGLStretch();
    for (int n = 0; n < count; ++n)
        SelectPoint(Transform(m, points[n].x, points[n].y, points[n].z * stretch));
}

void SelectColorPointsEntry(const SGLPoint3* points, const short* colours, int count) {
    if (colours != nullptr)
        SelectPointsEntry(points, count);
}

int SelectColorPolygonsEntry(const SGLColorPolygon* polygons, int count) {
    if (polygons == nullptr)
        return 0;
    const float* m = Matrix();
    const float stretch = OGLStretch();
    for (int p = 0; p < count; ++p) {
        const SGLColorPolygon& polygon = polygons[p];
        if (polygon.vertices == nullptr || polygon.count < 3)
            continue;
        const SGLColorVertex* v = polygon.vertices;
        const ClipVertex first = Transform(m, v[0].x, v[0].y, v[0].z * stretch);
        ClipVertex previous = Transform(m, v[1].x, v[1].y, v[1].z * stretch);
        for (int n = 2; n < polygon.count; ++n) {
            const ClipVertex next = Transform(m, v[n].x, v[n].y, v[n].z * stretch);
            SelectTriangle(first, previous, next);
            previous = next;
        }
    }
    return 0;
}

void SelectColorTrianglesEntry(const SGLTriangle* triangles, int count, const SGLPoint3* points,
                               const int* colours, const unsigned char* mask) {
    if (triangles == nullptr || points == nullptr || colours == nullptr)
        return;
    const float* m = Matrix();
    const float stretch = OGLStretch();
    for (int t = 0; t < count; ++t) {
        if (!OGLTriangleShown(triangles, t, colours, mask))
            continue;
        const int32_t* v = triangles[t].vertex;
        ClipVertex corners[3];
        for (int k = 0; k < 3; ++k) {
            const SGLPoint3& p = points[v[k]];
            corners[k] = Transform(m, p.x, p.y, p.z * stretch);
        }
        SelectTriangle(corners[0], corners[1], corners[2]);
    }
}

// A disk of 32 slices about (x, y) in the plane z = 0, as a fan or as its
// outline, with no stretch.
void SelectDisk(float x, float y, float radius, bool outline) {
    constexpr int slices = 32;
    const float* m = Matrix();
    auto at = [&](int i) {
        const double angle = 2.0 * std::numbers::pi * (i == slices ? 0 : i) / slices;
        return Transform(m, x + static_cast<float>(radius * std::sin(angle)),
                         y + static_cast<float>(radius * std::cos(angle)), 0.0f);
    };
    const ClipVertex centre = Transform(m, x, y, 0.0f);
    ClipVertex previous = at(0);
    for (int i = 1; i <= slices; ++i) {
        const ClipVertex v = at(i);
        if (outline)
            SelectSegment(previous, v);
        else
            SelectTriangle(centre, previous, v);
        previous = v;
    }
}

void SelectCircleEntry(float x, float y, float, float radius) {
    SelectDisk(x, y, radius, true);
}

void SelectDiskEntry(float x, float y, float, float radius) {
    SelectDisk(x, y, radius, false);
}

// The overlay's pixels, at the overlay's depth, through the overlay's
// projection (which has no pick region: the whole view is the region).
template <class Draw> void InOverlay(const Draw& draw) {
    Selection& s = Current();
    s.saved.Overlay(1);
    s.stale = true;
    draw(Matrix(), OGL().overlayZ);
    s.saved.Overlay(0);
    s.stale = true;
}

void SelectOverlayPolylineEntry(const SGLPoint2* points, int count) {
    if (points == nullptr || count < 2)
        return;
    InOverlay([&](const float* m, float z) {
        for (int n = 1; n < count; ++n)
            SelectSegment(Transform(m, points[n - 1].x, points[n - 1].y, z),
                          Transform(m, points[n].x, points[n].y, z));
    });
}

void SelectOverlayColorPolygonEntry(const SGLPoint2* points, const int* colours, int count) {
    if (points == nullptr || colours == nullptr || count < 3)
        return;
    InOverlay([&](const float* m, float z) {
        const ClipVertex first = Transform(m, points[0].x, points[0].y, z);
        for (int n = 2; n < count; ++n)
            SelectTriangle(first, Transform(m, points[n - 1].x, points[n - 1].y, z),
                           Transform(m, points[n].x, points[n].y, z));
    });
}

void SelectOverlayRectEntry(int x0, int y0, int x1, int y1, int) {
    InOverlay([&](const float* m, float z) {
        const float xs[4] = {float(x0), float(x0), float(x1), float(x1)};
        const float ys[4] = {float(y0), float(y1), float(y1), float(y0)};
        for (int n = 0; n < 4; ++n)
            SelectSegment(Transform(m, xs[n], ys[n], z),
                          Transform(m, xs[(n + 1) % 4], ys[(n + 1) % 4], z));
    });
}

// Entries that change a matrix: OpenGL's, then read again.
void SelectTranslateEntry(float x, float y, float z) {
    Current().saved.Translate(x, y, z);
    Current().stale = true;
}
void SelectRotateEntry(float degrees, char axis) {
    Current().saved.Rotate(degrees, axis);
    Current().stale = true;
}
void SelectSetViewCenterEntry(float x, float y, float z) {
    Current().saved.SetViewCenter(x, y, z);
    Current().stale = true;
}
void SelectSetModelMatrixEntry(const float* matrix) {
    Current().saved.SetModelMatrix(matrix);
    Current().stale = true;
}
void SelectResetModelMatrixEntry() {
    Current().saved.ResetModelMatrix();
    Current().stale = true;
}
void SelectIdentityMatrixEntry(int on) {
    Current().saved.IdentityMatrix(on);
    Current().stale = true;
}
void SelectOverlayEntry(int on) {
    Current().saved.Overlay(on);
    Current().stale = true;
}
void SelectSetProjectionEntry(double nearDistance, double farDistance) {
    Current().saved.SetProjection(nearDistance, farDistance);
    Current().stale = true;
}

// A frame begun while a pick is still open (its drawing was cut short) ends
// the pick first.
void SelectClearEntry() {
    OGLClosePick();
    SGLTable.Clear();
}

// Every entry an open pick answers, and its answer.
template <class F> void Swap(F SGLTable_t::*slot, F selecting) {
    Selection& s = Current();
    s.saved.*slot = SGLTable.*slot;
    SGLTable.*slot = selecting;
}

template <class F> void Restore(F SGLTable_t::*slot) {
    SGLTable.*slot = Current().saved.*slot;
}

template <class Visit> void EverySlot(const Visit& visit) {
    visit(&SGLTable_t::Polygon, &SelectPolygonEntry);
    visit(&SGLTable_t::Line, &SelectLineEntry);
    visit(&SGLTable_t::ColorLine, &SelectColorLineEntry);
    visit(&SGLTable_t::Polyline, &SelectPolylineEntry);
    visit(&SGLTable_t::BeginLine, &SelectBeginLineEntry);
    visit(&SGLTable_t::Vertex, &SelectVertexEntry);
    visit(&SGLTable_t::EndLine, &SelectEndLineEntry);
    visit(&SGLTable_t::Point, &SelectPointEntry);
    visit(&SGLTable_t::Points, &SelectPointsEntry);
    visit(&SGLTable_t::ColorPoints, &SelectColorPointsEntry);
    visit(&SGLTable_t::ColorPolygons, &SelectColorPolygonsEntry);
    visit(&SGLTable_t::ColorTriangles, &SelectColorTrianglesEntry);
    visit(&SGLTable_t::Circle, &SelectCircleEntry);
    visit(&SGLTable_t::Disk, &SelectDiskEntry);
    visit(&SGLTable_t::OverlayPolyline, &SelectOverlayPolylineEntry);
    visit(&SGLTable_t::OverlayColorPolygon, &SelectOverlayColorPolygonEntry);
    visit(&SGLTable_t::OverlayRect, &SelectOverlayRectEntry);
    visit(&SGLTable_t::Translate, &SelectTranslateEntry);
    visit(&SGLTable_t::Rotate, &SelectRotateEntry);
    visit(&SGLTable_t::SetViewCenter, &SelectSetViewCenterEntry);
    visit(&SGLTable_t::SetModelMatrix, &SelectSetModelMatrixEntry);
    visit(&SGLTable_t::ResetModelMatrix, &SelectResetModelMatrixEntry);
    visit(&SGLTable_t::IdentityMatrix, &SelectIdentityMatrixEntry);
    visit(&SGLTable_t::Overlay, &SelectOverlayEntry);
    visit(&SGLTable_t::SetProjection, &SelectSetProjectionEntry);
    visit(&SGLTable_t::LoadName, &SelectLoadName);
    visit(&SGLTable_t::PushName, &SelectPushName);
    visit(&SGLTable_t::PopName, &SelectPopName);
    visit(&SGLTable_t::Clear, &SelectClearEntry);
}

bool CanDraw() {
    return GLHaveCurrent();
}

// gluPickMatrix: the pick region fills the view.
void PickMatrix(double x, double y, double width, double height, const GLint* viewport) {
    if (width <= 0 || height <= 0)
        return;
    glTranslated((viewport[2] - 2 * (x - viewport[0])) / width,
                 (viewport[3] - 2 * (y - viewport[1])) / height, 0);
    glScaled(viewport[2] / width, viewport[3] / height, 1.0);
}

} // namespace

int OGLPicking() {
    return Current().open ? 1 : 0;
}

void OGLBeginPick(int x, int y, int width, int height, int size, unsigned* buffer) {
    if (!CanDraw())
        return;
    OGLClosePick();
    OGLState& state = OGL();
    Selection& s = Current();
    s.buffer = buffer;
    s.size = buffer != nullptr && size > 0 ? size : 0;
    s.words = 0;
    s.hits = 0;
    s.hit = false;
    s.lowest = 1.0f;
    s.highest = 0.0f;
    s.strip = false;
    // The name stack starts with one name, all bits set.
    s.depth = 1;
    s.names[0] = ~0u;
    glSelectBuffer(static_cast<GLsizei>(std::size(s.glBuffer)), s.glBuffer);
    glRenderMode(GL_SELECT);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    PickMatrix(x, y, width, height, viewport);
    if (viewport[3] != 0)
        OGLPerspective(20.0, static_cast<double>(viewport[2]) / viewport[3], state.nearDistance,
                       state.farDistance);
    glMatrixMode(GL_MODELVIEW);
    s.stale = true;
    s.open = true;
    EverySlot([](auto slot, auto selecting) { Swap(slot, selecting); });
}

void OGLLoadName(int name) {
    if (OGLPicking())
        SelectLoadName(name);
}

void OGLPushName(int name) {
    if (OGLPicking())
        SelectPushName(name);
}

void OGLPopName() {
    if (OGLPicking())
        SelectPopName();
}

int OGLEndPick() {
    Selection& s = Current();
    if (!s.open || !CanDraw()) {
        OGLClosePick();
        return 0;
    }
    WriteHit();
    const int result = s.words > s.size ? -1 : s.hits;
    OGLClosePick();
    return result;
}

void OGLClosePick() {
    Selection& s = Current();
    if (!s.open)
        return;
    s.open = false;
    EverySlot([](auto slot, auto) { Restore(slot); });
    if (!CanDraw())
        return;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glFlush();
    glRenderMode(GL_RENDER);
}

int OGLPickPolygons(int x, int y, int width, int height, int size, unsigned* buffer, int setCount,
                    SGLPickSet* sets, int* hits) {
    OGLBeginPick(x, y, width, height, size, buffer);
    if (OGLPicking()) {
        const float* m = Matrix();
        for (int i = 0; i < setCount; ++i) {
            SelectLoadName(i);
            const SGLPickSet& set = sets[i];
            for (int k = 0; k < set.count; ++k) {
                SelectPushName(k);
                const SGLPickPolygon& polygon = set.polygons[k];
                // Quads as OpenGL takes them apart, with no stretch.
                const SGLPoint3* v = polygon.vertices;
                for (int q = 0; v != nullptr && q + 3 < polygon.count; q += 4) {
                    ClipVertex c[4];
                    for (int n = 0; n < 4; ++n)
                        c[n] = Transform(m, v[q + n].x, v[q + n].y, v[q + n].z);
                    SelectTriangle(c[0], c[1], c[3]);
                    SelectTriangle(c[1], c[2], c[3]);
                }
                SelectPopName();
            }
        }
    }
    const int result = OGLEndPick();
    *hits = result;
    const int records = std::abs(result);
    // Walk the hit records {name count, depths, names} within the buffer.
    int position = 0;
    for (int r = 0; r < records && position + 3 <= size; ++r) {
        const int names = static_cast<int>(buffer[position]);
        if (names < 0 || position + 3 + names > size)
            break;
        if (names == 2) {
            const int set = static_cast<int>(buffer[position + 3]);
            const int polygon = static_cast<int>(buffer[position + 4]);
            if (set >= 0 && set < setCount && polygon >= 0 && polygon < sets[set].count) {
                ++sets[set].hits;
                ++sets[set].polygons[polygon].hits;
            }
        }
        position += 3 + names;
    }
    return records;
}
