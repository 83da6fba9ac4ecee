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

// A table entry that draws the batch of lines before it does anything:
// what it draws or changes comes after them.
template <auto Entry> struct Flushing;
template <class Result, class... Arguments, Result (*Entry)(Arguments...)> struct Flushing<Entry> {
    static Result Call(Arguments... arguments) {
        OGLFlushLines();
        return Entry(arguments...);
    }
};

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

    // Lines are kept in a batch by their entries; every entry that draws
    // anything else, changes drawing state, or reads or shows the picture
    // draws the batch first. Colours, the stretch switch, cursors, events
    // and questions leave it, as do leaving the identity model matrix or the
    // overlay (put off until the next flush, see OGLFlushLines) and a line
    // width the context already has.
    SGLTable.RequestEvent = &OGLRequestEvent;
    SGLTable.TransformPoint = &OGLTransformPoint;
    SGLTable.SetViewCenter = &Flushing<&OGLSetViewCenter>::Call;
    SGLTable.EventPending = &OGLEventPending;
    SGLTable.Clear = &Flushing<&OGLClear>::Call;
    SGLTable.OpenWindow = &Flushing<&OGLOpenWindow>::Call;
    SGLTable.UseCursor = &OGLUseCursor;
    SGLTable.LoadCursor = &OGLLoadCursor;
    SGLTable.DefineStipple = &OGLDefineStipple;
    SGLTable.CloseWindow = &Flushing<&OGLCloseWindow>::Call;
    SGLTable.Circle = &Flushing<&OGLCircle>::Call;
    SGLTable.Disk = &Flushing<&OGLDisk>::Call;
    SGLTable.Polygon = &Flushing<&OGLPolygon>::Call;
    SGLTable.Line = &OGLBatchLine;
    SGLTable.Polyline = &OGLBatchPolyline;
    SGLTable.OverlayPolyline = &Flushing<&OGLOverlayPolyline>::Call;
    SGLTable.OverlayRect = &Flushing<&OGLOverlayRect>::Call;
    SGLTable.OverlayColorPolygon = &Flushing<&OGLOverlayColorPolygon>::Call;
    SGLTable.ColorLine = &OGLBatchColorLine;
    SGLTable.ColorPolygons = &Flushing<&OGLColorPolygons>::Call;
    SGLTable.ColorTriangles = &Flushing<&OGLColorTriangles>::Call;
    SGLTable.Vertex = &Flushing<&OGLVertex>::Call;
    SGLTable.EndLine = &Flushing<&OGLEndLine>::Call;
    SGLTable.EndPick = &Flushing<&OGLEndPick>::Call;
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
    SGLTable.SmoothShading = &Flushing<&OGLSmoothShading>::Call;
    SGLTable.ResetModelMatrix = &Flushing<&OGLResetModelMatrix>::Call;
    SGLTable.HaveWindow = &OGLHaveWindow;
    SGLTable.LoadColorMaps = &Flushing<&OGLLoadColorMaps>::Call;
    SGLTable.WindowReady = &OGLWindowReady;
    SGLTable.LoadName = &Flushing<&OGLLoadName>::Call;
    SGLTable.SetModelMatrix = &Flushing<&OGLSetModelMatrix>::Call;
    SGLTable.BeginLine = &Flushing<&OGLBeginLine>::Call;
    SGLTable.IdentityMatrix = &OGLIdentityMatrix;
    SGLTable.BeginPick = &Flushing<&OGLBeginPick>::Call;
    SGLTable.PickPolygons = &Flushing<&OGLPickPolygons>::Call;
    SGLTable.Point = &Flushing<&OGLPoint>::Call;
    SGLTable.ColorPoints = &Flushing<&OGLColorPoints>::Call;
    SGLTable.Points = &Flushing<&OGLPoints>::Call;
    SGLTable.PopName = &Flushing<&OGLPopName>::Call;
    SGLTable.Sync = &Flushing<&OGLSync>::Call;
    SGLTable.SelectPrinter = &Flushing<&OGLSelectPrinter>::Call;
    SGLTable.Print = &Flushing<&OGLPrint>::Call;
    SGLTable.PushName = &Flushing<&OGLPushName>::Call;
    SGLTable.CloseAllWindows = &Flushing<&OGLCloseAllWindows>::Call;
    SGLTable.NoEffect80 = &OGLNoEffect80;
    SGLTable.AnswerZero81 = &OGLAnswerZero81;
    SGLTable.GetZStretch = &OGLGetZStretch;
    SGLTable.Resize = &Flushing<&OGLResize>::Call;
    SGLTable.RestoreCursor = &OGLRestoreCursor;
    SGLTable.Rotate = &Flushing<&OGLRotate>::Call;
    SGLTable.DumpGif = &Flushing<&OGLDumpGif>::Call;
    SGLTable.NoEffect88 = &OGLNoEffect88;
    SGLTable.Overlay = &OGLOverlayEntry;
    SGLTable.ActivateCursor = &OGLActivateCursor;
    SGLTable.SetColor = &OGLSetColor;
    SGLTable.SetCursor = &OGLSetCursor;
    SGLTable.SetStipple = &Flushing<&OGLSetStipple>::Call;
    SGLTable.SetLineWidth = &OGLSetLineWidthEntry;
    SGLTable.SetProjection = &Flushing<&OGLSetProjection>::Call;
    SGLTable.SetTransparency = &Flushing<&OGLSetTransparency>::Call;
    SGLTable.XorMode = &Flushing<&OGLXorMode>::Call;
    SGLTable.SetWindow = &Flushing<&OGLSetWindow>::Call;
    SGLTable.SwapBuffers = &Flushing<&OGLSwapBuffers>::Call;
    SGLTable.Translate = &Flushing<&OGLTranslate>::Call;
    SGLTable.CheckMaskEvent = &Flushing<&OGLCheckMaskEvent>::Call;
    SGLTable.NextEvent = &OGLNextEvent;
    SGLTable.SetWriteMask = &Flushing<&OGLSetWriteMask>::Call;
    SGLTable.DisplayToHeight = &OGLDisplayToHeight;
    SGLTable.SetZStretch = &OGLSetZStretch;
    SGLTable.HeightToDisplay = &OGLHeightToDisplay;
    SGLTable.DragRectangle = &DragRectangle;
    SGLTable.RubberBand = &RubberBand;
    SGLTable.MakeIcon = &OGLMakeIcon;

    initialized = 1;
    return state;
}
