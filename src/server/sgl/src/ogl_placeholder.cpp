// Operations not drawn yet: each does nothing and answers zero.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "ogl_backend.h"

// Stands in for the drawing back end with functions that accept their arguments, touch nothing and
// return at once. No state is kept, so calls may come in any order and none affects another.
// Functions with a result return a value-initialised one, which is zero for numbers; initialising
// is the exception and answers 1, so a caller that checks it carries on. Many of these functions
// are also defined in ogl_backend.cpp and ogl_primitives.cpp, so one program can link either this
// set or that one, not both.
int OGLInitialize() {
    return 1;
}
void OGLRequestEvent(int code) {}
// The point keeps the coordinates passed in, as if the matrix were the identity.
void OGLTransformPoint(float* point, int mode) {}
void OGLSetViewCenter(float x, float y, float z) {}
int OGLEventPending() {
    return {};
}
void OGLClear() {}
void OGLSetBackground() {}
void OGLEndList() {}
// Answers 0, where the drawing back end answers 1 for an opened window.
int OGLOpenWindow(int id, int x, int y, int width, int height, SGLWindowHandle parent,
                  int onScreen) {
    return {};
}
void OGLUseCursor(const char* name) {}
SGLCursor OGLLoadCursor(const char* name) {
    return {};
}
int OGLDefineStipple(int index, int pattern) {
    return {};
}
// Answers 0 for any id, the value that means a window was found and closed in the drawing back
// end.
int OGLCloseWindow(int id) {
    return {};
}
void OGLCallList(int list) {}
int OGLOpenRetainedList() {
    return {};
}
void OGLDoubleBuffer() {}
void OGLCircle(float x, float y, float z, float radius) {}
void OGLDisk(float x, float y, float z, float radius) {}
void OGLPolygon(int count, const SGLPoint3* points) {}
void OGLLine(float x0, float y0, float z0, float x1, float y1, float z1) {}
void OGLOverlayLine(float x0, float y0, float x1, float y1) {}
void OGLPolyline(const SGLPoint3* points, int count, const SGLPoint3* offset) {}
void OGLOverlayPolyline(const SGLPoint2* points, int count) {}
void OGLOverlayRect(int x0, int y0, int x1, int y1, int flush) {}
void OGLOverlayColorPolygon(const SGLPoint2* points, const int* colours, int count) {}
void OGLColorLine(float x0, float y0, float z0, int c0, float x1, float y1, float z1, int c1) {}
int OGLColorPolygons(const SGLColorPolygon* polygons, int count) {
    return {};
}
void OGLColorTriangles(const SGLTriangle* triangles, int count, const SGLPoint3* points,
                       const int* colours, const unsigned char* mask) {}
void OGLVertex(float x, float y, float z) {}
void OGLDrawBuffer(int back) {}
void OGLXorLine(float x0, float y0, float z0, float x1, float y1, float z1, int buffer) {}
void OGLXorPolyline(const SGLPoint3* points, int count, int buffer) {}
void OGLDeleteList(int list) {}
void OGLEndLine() {}
int OGLEndPick() {
    return {};
}
float OGLFacing(const SGLPoint3* quad) {
    return {};
}
void OGLPostEvent(int code, int extra) {}
int OGLGetColorBits() {
    return {};
}
int OGLGetDisplayMode() {
    return {};
}
// The outputs are not written, so a caller must set x, y and z beforehand if it reads them
// afterwards.
void OGLGetViewCenter(float* x, float* y, float* z) {}
int OGLGetLineWidth() {
    return {};
}
void OGLGetCursorPos(int* x, int* y) {}
// Leaves the 16 elements as the caller had them; no identity matrix is filled in.
void OGLGetModelMatrix(float* matrix) {}
SGLWindowHandle OGLGetWindowHandle() {
    return {};
}
// Width and height stay unwritten, whereas the drawing back end stores zeros when it has no
// window.
void OGLGetWindowSize(int* width, int* height) {}
int OGLGetWriteMask() {
    return {};
}
void OGLSmoothShading(int on) {}
void OGLResetModelMatrix() {}
int OGLHaveWindow() {
    return {};
}
void OGLLoadColorMaps() {}
int OGLWindowReady() {
    return {};
}
void OGLBeginList(int* list) {}
void OGLLoadName(int name) {}
void OGLSetModelMatrix(const float* matrix) {}
void OGLBeginLine(float x, float y, float z) {}
void OGLIdentityMatrix(int on) {}
void OGLBeginPick(int x, int y, int width, int height, int size, unsigned* buffer) {}
// Reports no hits through its result, and leaves buffer, sets and hits as they were.
int OGLPickPolygons(int x, int y, int width, int height, int size, unsigned* buffer, int setCount,
                    SGLPickSet* sets, int* hits) {
    return {};
}
void OGLPoint(float x, float y, float z) {}
void OGLColorPoints(const SGLPoint3* points, const short* colours, int count) {}
void OGLPoints(const SGLPoint3* points, int count) {}
void OGLPopName() {}
void OGLSync() {}
void OGLSelectPrinter() {}
int OGLPrint(int mode, int second) {
    return {};
}
void OGLPushName(int name) {}
void OGLCloseAllWindows() {}
void OGLNoEffect80() {}
int OGLAnswerZero81() {
    return {};
}
int OGLGetZStretch() {
    return {};
}
void OGLResize() {}
void OGLRestoreCursor() {}
void OGLRotate(float degrees, char axis) {}
int OGLDumpGif(int mode, const char* fileName) {
    return {};
}
void OGLNoEffect88() {}
void OGLOverlay(int on) {}
void OGLActivateCursor() {}
void OGLSetColor(int index) {}
void OGLSetCursor(SGLCursor cursor) {}
void OGLSetStipple(int index) {}
void OGLSetLineWidth(int width) {}
void OGLSetProjection(double nearDistance, double farDistance) {}
void OGLRasterPos(int x, int y) {}
void OGLResetColorRange() {}
void OGLSetTransparency(int level) {}
void OGLXorMode(int on, int buffer) {}
void OGLSetWindow(int id) {}
void OGLSingleBuffer() {}
void OGLSwapBuffers() {}
void OGLTranslate(float x, float y, float z) {}
int OGLCheckMaskEvent(int code, int* type, EventData_t* data) {
    return {};
}
// Answers 0 and not the -1 that the drawing back end gives without a window; the event data is not
// filled in.
int OGLNextEvent(EventData_t* data) {
    return {};
}
void OGLSetWriteMask(int mask) {}
// Every display value becomes height 0, so this and OGLHeightToDisplay do not undo each other
// here.
float OGLDisplayToHeight(float display) {
    return {};
}
void OGLSetZStretch(int on) {}
float OGLHeightToDisplay(float height) {
    return {};
}
