#pragma once

// The server's drawing table. Every drawing, windowing, picking, cursor and
// event call of the graphics server goes through one of the 99 entries of
// SGLTable, called by its SGL name below. Until SGLInitGraphics fills the
// table, every entry is the undefined-call stub, which prints a warning and
// does nothing else; 16 entries stay bound to it for good. Main thread only.

#include <cstdint>
#include <type_traits>

// A 3-D point, and a 2-D point in window pixels of the screen overlay.
struct SGLPoint3 {
    float x, y, z;
};
struct SGLPoint2 {
    float x, y;
};

// One vertex of SGLColorPolygons: a point and its colour index.
struct SGLColorVertex {
    float x, y, z;
    int32_t colour;
};
// One polygon of SGLColorPolygons.
struct SGLColorPolygon {
    int32_t count;
    const SGLColorVertex* vertices;
};

// A triangle record: three vertex indices, then the neighbours across A-B,
// C-A and B-C (negative on the border). Only the vertices are drawn.
struct SGLTriangle {
    int32_t vertex[3];
    int32_t neighbour[3];
};

// Polygon sets of SGLPickPolygons; the hit counts are added to.
struct SGLPickPolygon {
    int32_t hits;
    int32_t count;
    const SGLPoint3* vertices;
};
struct SGLPickSet {
    int32_t hits;
    int32_t count;
    SGLPickPolygon* polygons;
};

// A window event: its type and window pixels from the bottom-left corner.
struct EventData_t {
    int32_t type;
    int32_t x;
    int32_t y;
    int32_t extra;
};

// Event types of the graphics window.
enum SGLEventType : int32_t {
    SGLLeftPress = 0,
    SGLLeftRelease = 1,
    SGLRightPress = 6,
    SGLRightRelease = 7,
    SGLRepaint = 9,
    SGLSizeMoveEnd = 10,
    SGLMoved = 11,
    SGLNoEvent = 12,
    // The window manager asked the window to close (its close box): the
    // window stays; the main loop only notes it.
    SGLCloseRequested = 13,
};

// The system handle of a graphics window, as back-message 45 carries it.
using SGLWindowHandle = uint32_t;

// The longest side of a window the layer draws whole: Mesa's software
// renderers keep the viewport within it.
inline constexpr int kSGLMaxWindowSide = 16384;
// The memory a window's picture takes for each of its pixels: the renderer's
// colour and depth, the picture the drawing reads, and an on-screen window's
// copies of it on their way to the X server.
inline constexpr int64_t kSGLPictureBytesPerPixel = 20;

// A picture's size in pixels.
struct SGLSize {
    int width = 0;
    int height = 0;
    bool operator==(const SGLSize&) const = default;
};

// The size of the picture the layer draws for a window of width x height
// pixels: the window's own size where each side is at most kSGLMaxWindowSide
// and the picture's memory is within the memory limit, else that size shrunk
// by one factor (its shape kept) until both hold, each side at least one
// pixel. The limit is the server's hard memory limit; a limit not above 0 is
// none. A side not above 0 is answered as given.
SGLSize SGLDrawingSize(int width, int height);
SGLSize SGLDrawingSizeWithin(int width, int height, int64_t memoryLimit);

// A cursor picture; null stands for none.
struct SGLCursorPicture;
using SGLCursor = const SGLCursorPicture*;

// Prints the stub's warning: "... made before SGLInitGraphics" until the table
// is filled, "Undefined SGL call" afterwards.
void SGLUndefinedCall();

// The stub bound to an entry of type F: the warning, and a zero result.
template <class F> struct SGLStubFor;
template <class R, class... A> struct SGLStubFor<R (*)(A...)> {
    static R Call(A...) {
        SGLUndefinedCall();
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

#define SGL_SLOT(result, name, arguments)                                                          \
    result(*name) arguments = &SGLStubFor<result(*) arguments>::Call

// The table, in slot order: the comment gives each entry's slot number (a number without an
// entry is not used).
struct SGLTable_t {
    SGL_SLOT(void, RequestEvent, (int code));                   // 0
    SGL_SLOT(void, TransformPoint, (float* point, int mode));   // 1
    SGL_SLOT(void, SetViewCenter, (float x, float y, float z)); // 2
    SGL_SLOT(int, EventPending, ());                            // 3
    SGL_SLOT(void, Clear, ());                                  // 4
    SGL_SLOT(int, OpenWindow,
             (int id, int x, int y, int width, int height, SGLWindowHandle parent,
              int onScreen));                                                                // 7
    SGL_SLOT(void, UseCursor, (const char* name));                                           // 8
    SGL_SLOT(SGLCursor, LoadCursor, (const char* name));                                     // 9
    SGL_SLOT(int, DefineStipple, (int index, int pattern));                                  // 10
    SGL_SLOT(int, CloseWindow, (int id));                                                    // 11
    SGL_SLOT(void, Unused15, ());                                                            // 15
    SGL_SLOT(void, Unused16, ());                                                            // 16
    SGL_SLOT(void, Circle, (float x, float y, float z, float radius));                       // 17
    SGL_SLOT(void, Disk, (float x, float y, float z, float radius));                         // 18
    SGL_SLOT(void, Polygon, (int count, const SGLPoint3* points));                           // 19
    SGL_SLOT(void, Unused20, ());                                                            // 20
    SGL_SLOT(void, Line, (float x0, float y0, float z0, float x1, float y1, float z1));      // 21
    SGL_SLOT(void, Polyline, (const SGLPoint3* points, int count, const SGLPoint3* offset)); // 23
    SGL_SLOT(void, OverlayPolyline, (const SGLPoint2* points, int count));                   // 24
    SGL_SLOT(void, OverlayRect, (int x0, int y0, int x1, int y1, int flush));                // 25
    SGL_SLOT(void, OverlayColorPolygon,
             (const SGLPoint2* points, const int* colours, int count)); // 26
    SGL_SLOT(void, ColorLine,
             (float x0, float y0, float z0, int c0, float x1, float y1, float z1, int c1)); // 27
    SGL_SLOT(int, ColorPolygons, (const SGLColorPolygon* polygons, int count));             // 28
    SGL_SLOT(void, ColorTriangles,
             (const SGLTriangle* triangles, int count, const SGLPoint3* points, const int* colours,
              const unsigned char* mask));                           // 29
    SGL_SLOT(void, Unused30, ());                                    // 30
    SGL_SLOT(void, Unused31, ());                                    // 31
    SGL_SLOT(void, Vertex, (float x, float y, float z));             // 32
    SGL_SLOT(void, EndLine, ());                                     // 37
    SGL_SLOT(int, EndPick, ());                                      // 38
    SGL_SLOT(float, Facing, (const SGLPoint3* quad));                // 39
    SGL_SLOT(void, PostEvent, (int code, int extra));                // 40
    SGL_SLOT(int, GetColorBits, ());                                 // 41
    SGL_SLOT(int, GetDisplayMode, ());                               // 42
    SGL_SLOT(void, GetViewCenter, (float* x, float* y, float* z));   // 43
    SGL_SLOT(void, Unused44, ());                                    // 44
    SGL_SLOT(int, GetLineWidth, ());                                 // 45
    SGL_SLOT(void, GetCursorPos, (int* x, int* y));                  // 46
    SGL_SLOT(void, Unused47, ());                                    // 47
    SGL_SLOT(void, Unused48, ());                                    // 48
    SGL_SLOT(void, GetModelMatrix, (float* matrix));                 // 49
    SGL_SLOT(SGLWindowHandle, GetWindowHandle, ());                  // 50
    SGL_SLOT(void, GetWindowSize, (int* width, int* height));        // 51
    SGL_SLOT(int, GetWriteMask, ());                                 // 52
    SGL_SLOT(void, SmoothShading, (int on));                         // 53
    SGL_SLOT(void, ResetModelMatrix, ());                            // 54
    SGL_SLOT(int, MakeIcon, (const void* image));                    // 55
    SGL_SLOT(void, Unused56, ());                                    // 56
    SGL_SLOT(void, DrawIcon, (int icon, float x, float y, float z)); // 57
    SGL_SLOT(int, HaveWindow, ());                                   // 58
    SGL_SLOT(void, LoadColorMaps, ());                               // 59
    SGL_SLOT(int, WindowReady, ());                                  // 60
    SGL_SLOT(void, LoadName, (int name));                            // 62
    SGL_SLOT(void, SetModelMatrix, (const float* matrix));           // 63
    SGL_SLOT(void, BeginLine, (float x, float y, float z));          // 64
    SGL_SLOT(void, DragRectangle,
             (int endCode, int startX, int startY, int* x0, int* y0, int x1, int y1)); // 65
    SGL_SLOT(void, IdentityMatrix, (int on));                                          // 66
    SGL_SLOT(void, BeginToolPick,
             (int x, int y, int width, int height, int size, unsigned* buffer)); // 67
    SGL_SLOT(void, BeginPick,
             (int x, int y, int width, int height, int size, unsigned* buffer)); // 68
    SGL_SLOT(void, BeginPointPick,
             (int x, int y, int width, int height, int size, unsigned* buffer)); // 69
    SGL_SLOT(int, PickPolygons,
             (int x, int y, int width, int height, int size, unsigned* buffer, int setCount,
              SGLPickSet* sets, int* hits));                                                 // 70
    SGL_SLOT(void, Point, (float x, float y, float z));                                      // 71
    SGL_SLOT(void, ColorPoints, (const SGLPoint3* points, const short* colours, int count)); // 72
    SGL_SLOT(void, Points, (const SGLPoint3* points, int count));                            // 73
    SGL_SLOT(void, PopName, ());                                                             // 74
    SGL_SLOT(void, Sync, ());                                                                // 75
    SGL_SLOT(void, SelectPrinter, ());                                                       // 76
    SGL_SLOT(int, Print, (int mode, int second));                                            // 77
    SGL_SLOT(void, PushName, (int name));                                                    // 78
    SGL_SLOT(void, CloseAllWindows, ());                                                     // 79
    SGL_SLOT(void, NoEffect80, ());                                                          // 80
    SGL_SLOT(int, AnswerZero81, ());                                                         // 81
    SGL_SLOT(int, GetZStretch, ());                                                          // 82
    SGL_SLOT(void, Resize, ());                                                              // 83
    SGL_SLOT(void, Unused84, ());                                                            // 84
    SGL_SLOT(void, RestoreCursor, ());                                                       // 85
    SGL_SLOT(void, Rotate, (float degrees, char axis));                                      // 86
    SGL_SLOT(int, DumpGif, (int mode, const char* fileName));                                // 87
    SGL_SLOT(void, NoEffect88, ());                                                          // 88
    SGL_SLOT(void, Overlay, (int on));                                                       // 89
    SGL_SLOT(void, ActivateCursor, ());                                                      // 90
    SGL_SLOT(void, SetColor, (int index));                                                   // 91
    SGL_SLOT(void, SetCursor, (SGLCursor cursor));                                           // 92
    SGL_SLOT(void, Unused93, ());                                                            // 93
    SGL_SLOT(void, SetStipple, (int index));                                                 // 94
    SGL_SLOT(void, SetLineWidth, (int width));                                               // 95
    SGL_SLOT(void, SetProjection, (double nearDistance, double farDistance));                // 96
    SGL_SLOT(void, Unused97, ());                                                            // 97
    SGL_SLOT(void, SetTransparency, (int level));                                            // 100
    SGL_SLOT(void, XorMode, (int on, int buffer));                                           // 101
    SGL_SLOT(void, SetWindow, (int id));                                                     // 102
    SGL_SLOT(void, RubberBand, (int endCode, int anchorX, int anchorY, int* x, int* y));     // 104
    SGL_SLOT(void, SwapBuffers, ());                                                         // 105
    SGL_SLOT(void, Translate, (float x, float y, float z));                                  // 106
    SGL_SLOT(int, CheckMaskEvent, (int code, int* type, EventData_t* data));                 // 107
    SGL_SLOT(int, NextEvent, (EventData_t * data));                                          // 108
    SGL_SLOT(void, SetWriteMask, (int mask));                                                // 109
    SGL_SLOT(float, DisplayToHeight, (float display));                                       // 110
    SGL_SLOT(void, SetZStretch, (int on));                                                   // 111
    SGL_SLOT(float, HeightToDisplay, (float height));                                        // 112
};

#undef SGL_SLOT

inline constexpr int SGLSlotCount = 99;
static_assert(sizeof(SGLTable_t) == SGLSlotCount * sizeof(void (*)()),
              "the drawing table holds exactly one pointer per slot");

// The process-wide table. Written by SGLInitGraphics (and by tests that
// record calls); read by every caller.
extern SGLTable_t SGLTable;

// Sets the server's OpenGL-in-use flag, initialises the back end, fills the
// table and returns the back end's initialised state (1).
int SGLInitGraphics();

// Nonzero once SGLInitGraphics has filled the table.
int SGLInitialized();

// The z of the overlay plane, where text drawn in the overlay belongs.
float SGLOverlayDepth();

// Pixels of the picture being drawn per pixel of the window: 1 on screen, more
// while the scene is drawn again at a larger size for a print or a picture
// file. The overlay's coordinates are the window's pixels whatever the
// picture's size, so what is placed in them lands where the screen has it,
// scaled; line widths are the picture's own pixels.
float SGLPixelScale();
// A width given in window pixels (a line width) in pixels of the picture
// being drawn, at least 1.
int SGLPixelWidth(int windowPixels);

// While it lives, the scene is drawn into a picture `scale` times the
// window's size: SGLPixelScale answers the scale, and the overlay maps the
// window's pixels onto the picture. The scale before comes back at its end.
class SGLPictureScale {
public:
    explicit SGLPictureScale(float scale);
    ~SGLPictureScale();
    SGLPictureScale(const SGLPictureScale&) = delete;
    SGLPictureScale& operator=(const SGLPictureScale&) = delete;

private:
    float saved_;
};

// The entries, called by their names. x and y of window pixels count from the
// bottom-left corner; z of 3-D primitives is multiplied by the vertical
// stretch while the stretch switch is on.
inline void SGLRequestEvent(int code) {
    SGLTable.RequestEvent(code);
}
inline void SGLTransformPoint(float* point, int mode) {
    SGLTable.TransformPoint(point, mode);
}
inline void SGLSetViewCenter(float x, float y, float z) {
    SGLTable.SetViewCenter(x, y, z);
}
inline int SGLEventPending() {
    return SGLTable.EventPending();
}
inline void SGLClear() {
    SGLTable.Clear();
}
inline int SGLOpenWindow(int id, int x, int y, int width, int height, SGLWindowHandle parent,
                         int onScreen) {
    return SGLTable.OpenWindow(id, x, y, width, height, parent, onScreen);
}
inline void SGLUseCursor(const char* name) {
    SGLTable.UseCursor(name);
}
inline SGLCursor SGLLoadCursor(const char* name) {
    return SGLTable.LoadCursor(name);
}
inline int SGLDefineStipple(int index, int pattern) {
    return SGLTable.DefineStipple(index, pattern);
}
inline int SGLCloseWindow(int id) {
    return SGLTable.CloseWindow(id);
}
inline void SGLCircle(float x, float y, float z, float radius) {
    SGLTable.Circle(x, y, z, radius);
}
inline void SGLDisk(float x, float y, float z, float radius) {
    SGLTable.Disk(x, y, z, radius);
}
inline void SGLPolygon(int count, const SGLPoint3* points) {
    SGLTable.Polygon(count, points);
}
inline void SGLLine(float x0, float y0, float z0, float x1, float y1, float z1) {
    SGLTable.Line(x0, y0, z0, x1, y1, z1);
}
inline void SGLPolyline(const SGLPoint3* points, int count, const SGLPoint3* offset) {
    SGLTable.Polyline(points, count, offset);
}
inline void SGLOverlayPolyline(const SGLPoint2* points, int count) {
    SGLTable.OverlayPolyline(points, count);
}
inline void SGLOverlayRect(int x0, int y0, int x1, int y1, int flush) {
    SGLTable.OverlayRect(x0, y0, x1, y1, flush);
}
inline void SGLOverlayColorPolygon(const SGLPoint2* points, const int* colours, int count) {
    SGLTable.OverlayColorPolygon(points, colours, count);
}
inline void SGLColorLine(float x0, float y0, float z0, int c0, float x1, float y1, float z1,
                         int c1) {
    SGLTable.ColorLine(x0, y0, z0, c0, x1, y1, z1, c1);
}
inline int SGLColorPolygons(const SGLColorPolygon* polygons, int count) {
    return SGLTable.ColorPolygons(polygons, count);
}
inline void SGLColorTriangles(const SGLTriangle* triangles, int count, const SGLPoint3* points,
                              const int* colours, const unsigned char* mask) {
    SGLTable.ColorTriangles(triangles, count, points, colours, mask);
}
inline void SGLVertex(float x, float y, float z) {
    SGLTable.Vertex(x, y, z);
}
inline void SGLEndLine() {
    SGLTable.EndLine();
}
inline int SGLEndPick() {
    return SGLTable.EndPick();
}
inline float SGLFacing(const SGLPoint3* quad) {
    return SGLTable.Facing(quad);
}
inline void SGLPostEvent(int code, int extra = 0) {
    SGLTable.PostEvent(code, extra);
}
inline int SGLGetColorBits() {
    return SGLTable.GetColorBits();
}
inline int SGLGetDisplayMode() {
    return SGLTable.GetDisplayMode();
}
inline void SGLGetViewCenter(float* x, float* y, float* z) {
    SGLTable.GetViewCenter(x, y, z);
}
inline int SGLGetLineWidth() {
    return SGLTable.GetLineWidth();
}
inline void SGLGetCursorPos(int* x, int* y) {
    SGLTable.GetCursorPos(x, y);
}
inline void SGLGetModelMatrix(float* matrix) {
    SGLTable.GetModelMatrix(matrix);
}
inline SGLWindowHandle SGLGetWindowHandle() {
    return SGLTable.GetWindowHandle();
}
inline void SGLGetWindowSize(int* width, int* height) {
    SGLTable.GetWindowSize(width, height);
}
inline int SGLGetWriteMask() {
    return SGLTable.GetWriteMask();
}
inline void SGLSmoothShading(int on) {
    SGLTable.SmoothShading(on);
}
inline void SGLResetModelMatrix() {
    SGLTable.ResetModelMatrix();
}
inline int SGLMakeIcon(const void* image) {
    return SGLTable.MakeIcon(image);
}
inline void SGLDrawIcon(int icon, float x, float y, float z) {
    SGLTable.DrawIcon(icon, x, y, z);
}
inline int SGLHaveWindow() {
    return SGLTable.HaveWindow();
}
inline void SGLLoadColorMaps() {
    SGLTable.LoadColorMaps();
}
inline int SGLWindowReady() {
    return SGLTable.WindowReady();
}
inline void SGLLoadName(int name) {
    SGLTable.LoadName(name);
}
inline void SGLSetModelMatrix(const float* matrix) {
    SGLTable.SetModelMatrix(matrix);
}
inline void SGLBeginLine(float x, float y, float z) {
    SGLTable.BeginLine(x, y, z);
}
inline void SGLDragRectangle(int endCode, int startX, int startY, int* x0, int* y0, int x1,
                             int y1) {
    SGLTable.DragRectangle(endCode, startX, startY, x0, y0, x1, y1);
}
inline void SGLIdentityMatrix(int on) {
    SGLTable.IdentityMatrix(on);
}
inline void SGLBeginToolPick(int x, int y, int width, int height, int size, unsigned* buffer) {
    SGLTable.BeginToolPick(x, y, width, height, size, buffer);
}
inline void SGLBeginPick(int x, int y, int width, int height, int size, unsigned* buffer) {
    SGLTable.BeginPick(x, y, width, height, size, buffer);
}
inline void SGLBeginPointPick(int x, int y, int width, int height, int size, unsigned* buffer) {
    SGLTable.BeginPointPick(x, y, width, height, size, buffer);
}
inline int SGLPickPolygons(int x, int y, int width, int height, int size, unsigned* buffer,
                           int setCount, SGLPickSet* sets, int* hits) {
    return SGLTable.PickPolygons(x, y, width, height, size, buffer, setCount, sets, hits);
}
inline void SGLPoint(float x, float y, float z) {
    SGLTable.Point(x, y, z);
}
inline void SGLColorPoints(const SGLPoint3* points, const short* colours, int count) {
    SGLTable.ColorPoints(points, colours, count);
}
inline void SGLPoints(const SGLPoint3* points, int count) {
    SGLTable.Points(points, count);
}
inline void SGLPopName() {
    SGLTable.PopName();
}
inline void SGLSync() {
    SGLTable.Sync();
}
inline void SGLSelectPrinter() {
    SGLTable.SelectPrinter();
}
inline int SGLPrint(int mode, int second = 0) {
    return SGLTable.Print(mode, second);
}
inline void SGLPushName(int name) {
    SGLTable.PushName(name);
}
inline void SGLCloseAllWindows() {
    SGLTable.CloseAllWindows();
}
inline int SGLGetZStretch() {
    return SGLTable.GetZStretch();
}
inline void SGLResize() {
    SGLTable.Resize();
}
inline void SGLRestoreCursor() {
    SGLTable.RestoreCursor();
}
inline void SGLRotate(float degrees, char axis) {
    SGLTable.Rotate(degrees, axis);
}
inline int SGLDumpGif(int mode, const char* fileName) {
    return SGLTable.DumpGif(mode, fileName);
}
inline void SGLOverlay(int on) {
    SGLTable.Overlay(on);
}
inline void SGLActivateCursor() {
    SGLTable.ActivateCursor();
}
inline void SGLSetColor(int index) {
    SGLTable.SetColor(index);
}
inline void SGLSetCursor(SGLCursor cursor) {
    SGLTable.SetCursor(cursor);
}
inline void SGLSetStipple(int index) {
    SGLTable.SetStipple(index);
}
inline void SGLSetLineWidth(int width) {
    SGLTable.SetLineWidth(width);
}
inline void SGLSetProjection(double nearDistance, double farDistance) {
    SGLTable.SetProjection(nearDistance, farDistance);
}
inline void SGLSetTransparency(int level) {
    SGLTable.SetTransparency(level);
}
inline void SGLXorMode(int on, int buffer) {
    SGLTable.XorMode(on, buffer);
}
inline void SGLSetWindow(int id) {
    SGLTable.SetWindow(id);
}
inline void SGLRubberBand(int endCode, int anchorX, int anchorY, int* x, int* y) {
    SGLTable.RubberBand(endCode, anchorX, anchorY, x, y);
}
inline void SGLSwapBuffers() {
    SGLTable.SwapBuffers();
}
inline void SGLTranslate(float x, float y, float z) {
    SGLTable.Translate(x, y, z);
}
inline int SGLCheckMaskEvent(int code, int* type, EventData_t* data) {
    return SGLTable.CheckMaskEvent(code, type, data);
}
inline int SGLNextEvent(EventData_t* data) {
    return SGLTable.NextEvent(data);
}
inline void SGLSetWriteMask(int mask) {
    SGLTable.SetWriteMask(mask);
}
inline float SGLDisplayToHeight(float display) {
    return SGLTable.DisplayToHeight(display);
}
inline void SGLSetZStretch(int on) {
    SGLTable.SetZStretch(on);
}
inline float SGLHeightToDisplay(float height) {
    return SGLTable.HeightToDisplay(height);
}
