#pragma once

// The picture of a window as colour indices, for snapshots and printing.

#include "graphics_window.h"

#include <cstdint>
#include <vector>

struct IndexPicture {
    int width = 0;
    int height = 0;
    int stride = 0;            // bytes per row: the width rounded up to a multiple of 4
    std::vector<uint8_t> rows; // bottom row first
};

// Mode 1: the scene drawn again at twice the window's size (held within
// SGLDrawingSize) in a context of its own (the print-scale flag set
// meanwhile). Any other mode: the picture of the window, the scene drawn
// into it first so that a repaint still waiting or a redraw cut short does
// not show. An off-screen window is redrawn in its own picture.
// Indices 1 to 6 become 10. False when no picture could be made.
bool TakeWindowPicture(GraphicsWindow_c& window, int mode, IndexPicture& picture);
