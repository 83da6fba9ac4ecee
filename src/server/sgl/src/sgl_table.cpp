#include "sgl/sgl.h"

#include "ogl_backend.h"
#include "sgl/server_hooks.h"

#include "server/message_output.h"
#include "server/program_name.h"

#include <chrono>
#include <thread>

SGLTable_t SGLTable;

namespace {

int initialized = 0;

const char* ProgramNameText() {
    const char* name = ServerProgramName();
    return name != nullptr ? name : "";
}

// Where a drag loop takes the next pointer position from: a queued event when
// one waits or once the loop has seen a right-button event in the queue, the
// pointer itself otherwise (then the type counts as a pointer move, 6).
// Answers the event type; x and y become the event's or the pointer's
// position, and follow is set when the rectangle should follow them.
int NextDragPosition(int& motionFromEvents, int& x, int& y, bool& follow) {
    if (SGLEventPending() || motionFromEvents) {
        EventData_t event{0, x, y, 0};
        const int type = SGLNextEvent(&event);
        x = event.x;
        y = event.y;
        follow = type == SGLRightPress;
        if (follow)
            motionFromEvents = 1;
        return type;
    }
    SGLGetCursorPos(&x, &y);
    follow = true;
    return SGLRightPress;
}

// Each loop keeps its own flag for the life of the process.
int dragMotionFromEvents = 0;
int rubberMotionFromEvents = 0;

// Moves the rectangle (x0, y0)-(x1, y1) with the pointer from (startX,
// startY) until an event of the end code arrives; (x0, y0) then move by the
// final offset.
void DragRectangle(int endCode, int startX, int startY, int* x0, int* y0, int x1, int y1) {
    if (!dragMotionFromEvents)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int ignoredType = 0;
    EventData_t ignored{};
    while (SGLCheckMaskEvent(endCode, &ignoredType, &ignored) && ignoredType != endCode) {
    }
    SGLOverlayRect(*x0, *y0, x1, y1, 1);
    int lastX = startX;
    int lastY = startY;
    int type = SGLNoEvent;
    while (type != endCode) {
        int x = lastX;
        int y = lastY;
        bool follow = false;
        type = NextDragPosition(dragMotionFromEvents, x, y, follow);
        if (!follow || (x == lastX && y == lastY))
            continue;
        const int oldDx = lastX - startX;
        const int oldDy = lastY - startY;
        SGLOverlayRect(*x0 + oldDx, *y0 + oldDy, x1 + oldDx, y1 + oldDy, 0);
        const int dx = x - startX;
        const int dy = y - startY;
        SGLOverlayRect(*x0 + dx, *y0 + dy, x1 + dx, y1 + dy, 1);
        lastX = x;
        lastY = y;
    }
    const int dx = lastX - startX;
    const int dy = lastY - startY;
    SGLOverlayRect(*x0 + dx, *y0 + dy, x1 + dx, y1 + dy, 0);
    *x0 += dx;
    *y0 += dy;
}

// A rectangle from the anchor to the pointer until an event of the end code
// arrives; the corner is where the pointer was last.
void RubberBand(int endCode, int anchorX, int anchorY, int* cornerX, int* cornerY) {
    *cornerX = anchorX;
    *cornerY = anchorY;
    SGLOverlayRect(anchorX, anchorY, *cornerX, *cornerY, 1);
    int lastX = anchorX;
    int lastY = anchorY;
    int readX = anchorX;
    int readY = anchorY;
    if (endCode != SGLNoEvent) {
        int type = SGLNoEvent;
        while (type != endCode) {
            int x = lastX;
            int y = lastY;
            bool follow = false;
            type = NextDragPosition(rubberMotionFromEvents, x, y, follow);
            readX = x;
            readY = y;
            if (!follow || (x == lastX && y == lastY))
                continue;
            SGLOverlayRect(anchorX, anchorY, lastX, lastY, 0);
            SGLOverlayRect(anchorX, anchorY, x, y, 1);
            lastX = x;
            lastY = y;
        }
    }
    *cornerX = readX;
    *cornerY = readY;
    SGLOverlayRect(anchorX, anchorY, lastX, lastY, 0);
}

} // namespace

void SGLUndefinedCall() {
    if (initialized)
        msgprintf(0, 0, "%s: Warning: Undefined SGL call\n", ProgramNameText());
    else
        msgprintf(0, 0, "%s: Warning: SGL call made before SGLInitGraphics\n", ProgramNameText());
}

int SGLInitialized() {
    return initialized;
}

int SGLInitGraphics() {
    SGLServer().setOpenGLInUse(1);
    const int state = OGLInitialize();

    SGLTable.RequestEvent = &OGLRequestEvent;
    SGLTable.TransformPoint = &OGLTransformPoint;
    SGLTable.SetViewCenter = &OGLSetViewCenter;
    SGLTable.EventPending = &OGLEventPending;
    SGLTable.Clear = &OGLClear;
    SGLTable.SetBackground = &OGLSetBackground;
    SGLTable.EndList = &OGLEndList;
    SGLTable.OpenWindow = &OGLOpenWindow;
    SGLTable.UseCursor = &OGLUseCursor;
    SGLTable.LoadCursor = &OGLLoadCursor;
    SGLTable.DefineStipple = &OGLDefineStipple;
    SGLTable.CloseWindow = &OGLCloseWindow;
    SGLTable.CallList = &OGLCallList;
    SGLTable.OpenRetainedList = &OGLOpenRetainedList;
    SGLTable.DoubleBuffer = &OGLDoubleBuffer;
    SGLTable.Circle = &OGLCircle;
    SGLTable.Disk = &OGLDisk;
    SGLTable.Polygon = &OGLPolygon;
    SGLTable.Line = &OGLLine;
    SGLTable.OverlayLine = &OGLOverlayLine;
    SGLTable.Polyline = &OGLPolyline;
    SGLTable.OverlayPolyline = &OGLOverlayPolyline;
    SGLTable.OverlayRect = &OGLOverlayRect;
    SGLTable.OverlayColorPolygon = &OGLOverlayColorPolygon;
    SGLTable.ColorLine = &OGLColorLine;
    SGLTable.ColorPolygons = &OGLColorPolygons;
    SGLTable.ColorTriangles = &OGLColorTriangles;
    SGLTable.Vertex = &OGLVertex;
    SGLTable.DrawBuffer = &OGLDrawBuffer;
    SGLTable.XorLine = &OGLXorLine;
    SGLTable.XorPolyline = &OGLXorPolyline;
    SGLTable.DeleteList = &OGLDeleteList;
    SGLTable.EndLine = &OGLEndLine;
    SGLTable.EndPick = &OGLEndPick;
    SGLTable.Facing = &OGLFacing;
    SGLTable.PostEvent = &OGLPostEvent;
    SGLTable.GetColorBits = &OGLGetColorBits;
    SGLTable.GetDisplayMode = &OGLGetDisplayMode;
    SGLTable.GetViewCenter = &OGLGetViewCenter;
    SGLTable.GetLineWidth = &OGLGetLineWidth;
    SGLTable.GetCursorPos = &OGLGetCursorPos;
    SGLTable.GetModelMatrix = &OGLGetModelMatrix;
    SGLTable.GetWindowHandle = &OGLGetWindowHandle;
    SGLTable.GetWindowSize = &OGLGetWindowSize;
    SGLTable.GetWriteMask = &OGLGetWriteMask;
    SGLTable.SmoothShading = &OGLSmoothShading;
    SGLTable.ResetModelMatrix = &OGLResetModelMatrix;
    SGLTable.HaveWindow = &OGLHaveWindow;
    SGLTable.LoadColorMaps = &OGLLoadColorMaps;
    SGLTable.WindowReady = &OGLWindowReady;
    SGLTable.BeginList = &OGLBeginList;
    SGLTable.LoadName = &OGLLoadName;
    SGLTable.SetModelMatrix = &OGLSetModelMatrix;
    SGLTable.BeginLine = &OGLBeginLine;
    SGLTable.IdentityMatrix = &OGLIdentityMatrix;
    SGLTable.BeginPick = &OGLBeginPick;
    SGLTable.PickPolygons = &OGLPickPolygons;
    SGLTable.Point = &OGLPoint;
    SGLTable.ColorPoints = &OGLColorPoints;
    SGLTable.Points = &OGLPoints;
    SGLTable.PopName = &OGLPopName;
    SGLTable.Sync = &OGLSync;
    SGLTable.SelectPrinter = &OGLSelectPrinter;
    SGLTable.Print = &OGLPrint;
    SGLTable.PushName = &OGLPushName;
    SGLTable.CloseAllWindows = &OGLCloseAllWindows;
    SGLTable.NoEffect80 = &OGLNoEffect80;
    SGLTable.AnswerZero81 = &OGLAnswerZero81;
    SGLTable.GetZStretch = &OGLGetZStretch;
    SGLTable.Resize = &OGLResize;
    SGLTable.RestoreCursor = &OGLRestoreCursor;
    SGLTable.Rotate = &OGLRotate;
    SGLTable.DumpGif = &OGLDumpGif;
    SGLTable.NoEffect88 = &OGLNoEffect88;
    SGLTable.Overlay = &OGLOverlay;
    SGLTable.ActivateCursor = &OGLActivateCursor;
    SGLTable.SetColor = &OGLSetColor;
    SGLTable.SetCursor = &OGLSetCursor;
    SGLTable.SetStipple = &OGLSetStipple;
    SGLTable.SetLineWidth = &OGLSetLineWidth;
    SGLTable.SetProjection = &OGLSetProjection;
    SGLTable.RasterPos = &OGLRasterPos;
    SGLTable.ResetColorRange = &OGLResetColorRange;
    SGLTable.SetTransparency = &OGLSetTransparency;
    SGLTable.XorMode = &OGLXorMode;
    SGLTable.SetWindow = &OGLSetWindow;
    SGLTable.SingleBuffer = &OGLSingleBuffer;
    SGLTable.SwapBuffers = &OGLSwapBuffers;
    SGLTable.Translate = &OGLTranslate;
    SGLTable.CheckMaskEvent = &OGLCheckMaskEvent;
    SGLTable.NextEvent = &OGLNextEvent;
    SGLTable.SetWriteMask = &OGLSetWriteMask;
    SGLTable.DisplayToHeight = &OGLDisplayToHeight;
    SGLTable.SetZStretch = &OGLSetZStretch;
    SGLTable.HeightToDisplay = &OGLHeightToDisplay;
    SGLTable.DragRectangle = &DragRectangle;
    SGLTable.RubberBand = &RubberBand;
    SGLTable.MakeIcon = &OGLMakeIcon;

    initialized = 1;
    return state;
}
