#pragma once

// The OpenGL back end behind the drawing table: one function per filled slot,
// named after its entry. Main thread only.

#include "sgl/sgl.h"

// Initialises the back end once; answers its initialised state (1).
int OGLInitialize();

// The table's line entries: lines are kept in a batch (drawn by the next
// entry that is not one of these three, a colour or a query) unless they
// are stippled, which a batch cannot continue.
void OGLBatchLine(float x0, float y0, float z0, float x1, float y1, float z1);
void OGLBatchPolyline(const SGLPoint3* points, int count, const SGLPoint3* offset);
void OGLBatchColorLine(float x0, float y0, float z0, int c0, float x1, float y1, float z1, int c1);
// Draws the lines kept in the batch and empties it, then pops an identity
// model matrix and leaves an overlay whose return was put off
// (OGLIdentityMatrix, OGLOverlay); every other drawing entry does this
// first, as does anything that reads the picture or changes the context.
void OGLFlushLines();
// Empties the batch without drawing it (its context is gone); an identity
// model matrix or overlay whose return was put off is left.
void OGLDropLines();
// The table's overlay entry: draws the batch first where the context's
// set-up changes (not when an overlay left but not yet closed is entered
// again, nor inside a nested one).
void OGLOverlayEntry(int on);
// The table's line width entry: draws the batch first unless the width is
// the one the context already has.
void OGLSetLineWidthEntry(int width);

void OGLRequestEvent(int code);                   // 0
void OGLTransformPoint(float* point, int mode);   // 1
void OGLSetViewCenter(float x, float y, float z); // 2
int OGLEventPending();                            // 3
void OGLClear();                                  // 4
int OGLOpenWindow(int id, int x, int y, int width, int height, SGLWindowHandle parent,
                  int onScreen);                                                               // 7
void OGLUseCursor(const char* name);                                                           // 8
SGLCursor OGLLoadCursor(const char* name);                                                     // 9
int OGLDefineStipple(int index, int pattern);                                                  // 10
int OGLCloseWindow(int id);                                                                    // 11
void OGLCircle(float x, float y, float z, float radius);                                       // 17
void OGLDisk(float x, float y, float z, float radius);                                         // 18
void OGLPolygon(int count, const SGLPoint3* points);                                           // 19
void OGLLine(float x0, float y0, float z0, float x1, float y1, float z1);                      // 21
void OGLPolyline(const SGLPoint3* points, int count, const SGLPoint3* offset);                 // 23
void OGLOverlayPolyline(const SGLPoint2* points, int count);                                   // 24
void OGLOverlayRect(int x0, int y0, int x1, int y1, int flush);                                // 25
void OGLOverlayColorPolygon(const SGLPoint2* points, const int* colours, int count);           // 26
void OGLColorLine(float x0, float y0, float z0, int c0, float x1, float y1, float z1, int c1); // 27
int OGLColorPolygons(const SGLColorPolygon* polygons, int count);                              // 28
void OGLColorTriangles(const SGLTriangle* triangles, int count, const SGLPoint3* points,
                       const int* colours, const unsigned char* mask); // 29
void OGLVertex(float x, float y, float z);                             // 32
void OGLEndLine();                                                     // 37
int OGLEndPick();                                                      // 38
float OGLFacing(const SGLPoint3* quad);                                // 39
void OGLPostEvent(int code, int extra);                                // 40
int OGLGetColorBits();                                                 // 41
int OGLGetDisplayMode();                                               // 42
void OGLGetViewCenter(float* x, float* y, float* z);                   // 43
int OGLGetLineWidth();                                                 // 45
void OGLGetCursorPos(int* x, int* y);                                  // 46
void OGLGetModelMatrix(float* matrix);                                 // 49
SGLWindowHandle OGLGetWindowHandle();                                  // 50
void OGLGetWindowSize(int* width, int* height);                        // 51
int OGLGetWriteMask();                                                 // 52
void OGLSmoothShading(int on);                                         // 53
void OGLResetModelMatrix();                                            // 54
// A new icon id for every call, from 1; the image is not read (icons draw
// nothing).
int OGLMakeIcon(const void* image);                                                 // 55
int OGLHaveWindow();                                                                // 58
void OGLLoadColorMaps();                                                            // 59
int OGLWindowReady();                                                               // 60
void OGLLoadName(int name);                                                         // 62
void OGLSetModelMatrix(const float* matrix);                                        // 63
void OGLBeginLine(float x, float y, float z);                                       // 64
void OGLIdentityMatrix(int on);                                                     // 66
void OGLBeginPick(int x, int y, int width, int height, int size, unsigned* buffer); // 68
int OGLPickPolygons(int x, int y, int width, int height, int size, unsigned* buffer, int setCount,
                    SGLPickSet* sets, int* hits);                              // 70
void OGLPoint(float x, float y, float z);                                      // 71
void OGLColorPoints(const SGLPoint3* points, const short* colours, int count); // 72
void OGLPoints(const SGLPoint3* points, int count);                            // 73
void OGLPopName();                                                             // 74
void OGLSync();                                                                // 75
void OGLSelectPrinter();                                                       // 76
int OGLPrint(int mode, int second);                                            // 77
void OGLPushName(int name);                                                    // 78
void OGLCloseAllWindows();                                                     // 79
void OGLNoEffect80();                                                          // 80
int OGLAnswerZero81();                                                         // 81
int OGLGetZStretch();                                                          // 82
void OGLResize();                                                              // 83
void OGLRestoreCursor();                                                       // 85
void OGLRotate(float degrees, char axis);                                      // 86
int OGLDumpGif(int mode, const char* fileName);                                // 87
void OGLNoEffect88();                                                          // 88
void OGLOverlay(int on);                                                       // 89
void OGLActivateCursor();                                                      // 90
void OGLSetColor(int index);                                                   // 91
void OGLSetCursor(SGLCursor cursor);                                           // 92
void OGLSetStipple(int index);                                                 // 94
void OGLSetLineWidth(int width);                                               // 95
void OGLSetProjection(double nearDistance, double farDistance);                // 96
void OGLSetTransparency(int level);                                            // 100
void OGLXorMode(int on, int buffer);                                           // 101
void OGLSetWindow(int id);                                                     // 102
void OGLSwapBuffers();                                                         // 105
void OGLTranslate(float x, float y, float z);                                  // 106
int OGLCheckMaskEvent(int code, int* type, EventData_t* data);                 // 107
int OGLNextEvent(EventData_t* data);                                           // 108
void OGLSetWriteMask(int mask);                                                // 109
float OGLDisplayToHeight(float display);                                       // 110
void OGLSetZStretch(int on);                                                   // 111
float OGLHeightToDisplay(float height);                                        // 112
