/*
 * Draws the program's named mouse pointers in code as 32 x 32 bitmaps and tracks which one the
 * graphics window shows. The pictures are made at the first lookup, and a cursor handle is the
 * address of one of them. A cursor chosen by name is only remembered until it is activated;
 * restoring goes back to the one shown before. Without a current window these steps do nothing.
 */
#include "cursor_pictures.h"
#include "ogl_backend.h"
#include "ogl_state.h"

#include "server/message_output.h"
#include "ssclib/debug_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Draws a cursor picture: black strokes, each with a one-pixel white rim.
class CursorCanvas {
public:
    // Column 0 is the highest bit, so x = 3 sets 0x10000000. Points off the canvas are dropped, so
    // strokes may cross its edge.
    void Dot(int x, int y) {
        if (x >= 0 && x < 32 && y >= 0 && y < 32)
            shape_[y] |= 0x80000000u >> x;
    }
    void Line(int x0, int y0, int x1, int y1) {
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            Dot(x0, y0);
            if (x0 == x1 && y0 == y1)
                break;
            // Both tests must see the same error, so it is taken before either step; when both
            // pass, the move is diagonal.
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }
    void Box(int x0, int y0, int x1, int y1) {
        Line(x0, y0, x1, y0);
        Line(x1, y0, x1, y1);
        Line(x1, y1, x0, y1);
        Line(x0, y1, x0, y0);
    }
    // The pointer arrow with its tip at (x, y).
    void Arrow(int x, int y) {
        // A filled triangle of eleven rows, one pixel wide at the tip and seven in the last row
        // (10 * 7 / 11 = 6 added).
        for (int i = 0; i < 11; ++i)
            Line(x, y + i, x + i * 7 / 11, y + i);
        Line(x + 3, y + 10, x + 6, y + 15);
        Line(x + 4, y + 10, x + 7, y + 15);
    }
    NativeCursorImage Image(int hotX, int hotY) const {
        NativeCursorImage image{};
        for (int y = 0; y < 32; ++y) {
            image.shape[y] = shape_[y];
            // The rim is the shape spread to its eight neighbours, itself included; bits shifted
            // past column 0 or 31 fall away.
            uint32_t rim = shape_[y] | shape_[y] << 1 | shape_[y] >> 1;
            if (y > 0)
                rim |= shape_[y - 1] | shape_[y - 1] << 1 | shape_[y - 1] >> 1;
            if (y < 31)
                rim |= shape_[y + 1] | shape_[y + 1] << 1 | shape_[y + 1] >> 1;
            image.mask[y] = rim;
        }
        image.hotX = hotX;
        image.hotY = hotY;
        return image;
    }

private:
    uint32_t shape_[32] = {};
};

std::vector<SGLCursorPicture> MakePictures() {
    std::vector<SGLCursorPicture> pictures;
    {
        // Four arrows in the corners pointing at the centre.
        CursorCanvas c;
        const int corners[4][2] = {{1, 1}, {30, 1}, {1, 30}, {30, 30}};
        for (const auto& corner : corners) {
            const int x = corner[0], y = corner[1];
            // From x = 1 the arrow ends at 12 with a head stroke back to 8, from x = 30 at 19 with
            // one out to 23; the hot spot lies in the gap between.
            const int tx = x < 16 ? 12 : 19, ty = y < 16 ? 12 : 19;
            c.Line(x, y, tx, ty);
            c.Line(tx, ty, tx + (x < 16 ? -4 : 4), ty);
            c.Line(tx, ty, tx, ty + (y < 16 ? -4 : 4));
        }
        pictures.push_back({"P1000", c.Image(16, 16)});
    }
    {
        // The arrow beside a frame of two legs joined by a double bar.
        CursorCanvas c;
        c.Arrow(0, 0);
        c.Line(16, 12, 16, 30);
        c.Line(28, 12, 28, 30);
        c.Line(16, 16, 28, 16);
        c.Line(16, 19, 28, 19);
        pictures.push_back({"P1010", c.Image(0, 0)});
    }
    {
        // The arrow beside a legend box filled with steps.
        CursorCanvas c;
        c.Arrow(0, 0);
        c.Box(14, 10, 30, 30);
        for (int step = 0; step < 4; ++step)
            c.Line(16 + step * 4, 28 - step * 4, 28, 28 - step * 4);
        pictures.push_back({"P1020", c.Image(0, 0)});
    }
    {
        // The arrow beside a question mark.
        CursorCanvas c;
        c.Arrow(0, 0);
        c.Line(17, 14, 20, 11);
        c.Line(20, 11, 25, 11);
        c.Line(25, 11, 28, 14);
        c.Line(28, 14, 28, 17);
        c.Line(28, 17, 23, 21);
        c.Line(23, 21, 23, 25);
        c.Line(22, 28, 24, 28);
        c.Line(22, 29, 24, 29);
        pictures.push_back({"P1030", c.Image(0, 0)});
    }
    {
        // The arrow beside a diagram of level and slanted lines.
        CursorCanvas c;
        c.Arrow(2, 2);
        c.Box(13, 12, 31, 30);
        for (int y = 16; y <= 28; y += 4)
            c.Line(13, y, 31, y);
        c.Line(15, 30, 27, 12);
        c.Line(20, 30, 31, 15);
        pictures.push_back({"P1040", c.Image(2, 2)});
    }
    {
        // The arrow beside a magnifying glass.
        CursorCanvas c;
        c.Arrow(2, 2);
        // The ring's last points repeat its first, which only sets the same bit again.
        for (int a = 0; a < 32; ++a) {
            static const int ring[32][2] = {
                {5, 0},   {5, 1},   {5, 2},   {4, 3},   {3, 4},   {2, 5},  {1, 5},  {0, 5},
                {-1, 5},  {-2, 5},  {-3, 4},  {-4, 3},  {-5, 2},  {-5, 1}, {-5, 0}, {-5, -1},
                {-5, -2}, {-4, -3}, {-3, -4}, {-2, -5}, {-1, -5}, {0, -5}, {1, -5}, {2, -5},
                {3, -4},  {4, -3},  {5, -2},  {5, -1},  {5, 0},   {5, 0},  {5, 0},  {5, 0}};
            c.Dot(21 + ring[a][0], 17 + ring[a][1]);
        }
        c.Line(25, 21, 30, 27);
        c.Line(24, 22, 29, 28);
        pictures.push_back({"P1050", c.Image(2, 2)});
    }
    return pictures;
}

const std::vector<SGLCursorPicture>& Pictures() {
    // Cursors handed out point into this vector, so it must not change once made: a reallocation
    // would leave them dangling.
    static const std::vector<SGLCursorPicture> pictures = MakePictures();
    return pictures;
}

// kept is the choice waiting for activation; current and previous are the last two cursors given
// to OGLSetCursor.
struct CursorState {
    SGLCursor kept = nullptr;
    SGLCursor current = nullptr;
    SGLCursor previous = nullptr;
};

CursorState& Cursors() {
    static CursorState state;
    return state;
}

} // namespace

SGLCursor FindCursorPicture(const char* name) {
    if (name == nullptr)
        return nullptr;
    for (const auto& picture : Pictures())
        if (std::strcmp(picture.name, name) == 0)
            return &picture;
    return nullptr;
}

SGLCursor OGLLoadCursor(const char* name) {
    SGLCursor cursor = FindCursorPicture(name);
    if (cursor == nullptr) {
        ssDebugSetSource("cursors", __LINE__);
        ssDebugPrintf("Load cursor main_instance= %08x", 0u);
        msgprintf(0, 0, "quorWIN: Inst= %08x Unable to Load Pointer '%s' errno= '%d'\n", 0u,
                  name != nullptr ? name : "", ENOENT);
    }
    return cursor;
}

// An unknown name leaves kept null, and the next activation then changes nothing.
void OGLUseCursor(const char* name) {
    if (OGL().current == nullptr)
        return;
    Cursors().kept = OGLLoadCursor(name);
}

void OGLSetCursor(SGLCursor cursor) {
    GraphicsWindow_c* window = OGL().current;
    if (window == nullptr)
        return;
    CursorState& state = Cursors();
    // Saved before current is overwritten; just one step back is remembered.
    state.previous = state.current;
    state.current = cursor;
    window->ShowCursor(cursor);
}

void OGLActivateCursor() {
    if (OGL().current == nullptr)
        return;
    CursorState& state = Cursors();
    // A cursor already shown is skipped, or previous would become that same cursor and the one
    // before it would be lost.
    if (state.kept != nullptr && state.kept != state.current)
        OGLSetCursor(state.kept);
}

void OGLRestoreCursor() {
    if (OGL().current == nullptr)
        return;
    CursorState& state = Cursors();
    // Through OGLSetCursor the two change places: after A then B, one restore shows A and a second
    // shows B again.
    if (state.previous != nullptr)
        OGLSetCursor(state.previous);
}
