#pragma once

// The picture of a window as colour indices, for snapshots and printing.

#include "graphics_window.h"

#include <cstdint>
#include <memory>

struct IndexPicture {
    int width = 0;
    int height = 0;
    int stride = 0;                  // bytes per row: the width rounded up to a multiple of 4
    std::unique_ptr<uint8_t[]> rows; // stride * height bytes, bottom row first
};

// Mode 1: the scene drawn again at twice the window's size (held within
// SGLDrawingSize) in a context of its own (the print-scale flag set
// meanwhile). Any other mode: the picture of the window, the scene drawn
// into it first so that a repaint still waiting or a redraw cut short does
// not show. An off-screen window is redrawn in its own picture.
// Indices 1 to 6 become 10. False when no picture could be made.
// The rows of `picture` are used again when they hold a picture of the same size.
bool TakeWindowPicture(GraphicsWindow_c& window, int mode, IndexPicture& picture);

// The picture the GIF dumps read into, kept from one dump to the next so that stepping through
// frames does not take and give back its memory at every frame. It holds at most the last
// picture's size, and its memory goes back when the window's picture shrinks or the window
// closes.
IndexPicture& KeptPicture();
void ReleaseKeptPicture();
