#pragma once

// Marks a client of the link puts in the scene apart from any data object:
// icons (one image at any number of points) and straight lines between two
// points. Points arrive in data coordinates and are kept in display
// coordinates, mapped once through the current coordinate system. Both lists
// are the scene's (graphic_primitive_list.h). Main thread only.

#include "ssclib/inf_array.h"

#include <array>
#include <cstdint>
#include <string>

class Bitmap_c;

struct GPIcon_t {
    int imageId = -1;
    Bitmap_c* bitmap = nullptr; // in the server's bitmap list, which owns it
};

struct GPLine_t {
    std::array<float, 6> points{}; // x1, y1, z1, x2, y2, z2 in display coordinates
};

// Command 29: makes an icon from the image source and its four words, tells
// the client its id (back-message 13 with the name) and lists it.
void GP_AddIcon(const std::string& name, const std::string& image,
                const std::array<int32_t, 4>& words);
// Commands 30 and 28: the first icon with the id takes the mapped point, or
// loses it; no such icon throws ErrGP_BadIconId.
void GP_PlaceIcon(float x, float y, float z, int32_t iconId);
void GP_UnplaceIcon(float x, float y, float z, int32_t iconId);
// Commands 31 and 32: a line is added unless an equal one is listed; the
// first equal line is removed. Lines are equal when every mapped coordinate
// agrees within 1e-7 of the larger magnitude.
void GP_AddLine(const std::array<float, 3>& start, const std::array<float, 3>& end);
void GP_RemoveLine(const std::array<float, 3>& start, const std::array<float, 3>& end);
// The redraw: every icon at each of its points, then every line.
void GP_DrawAll();

// The lists of the scene in use.
const ssInfArray<GPIcon_t*>& IconList();
const ssInfArray<GPLine_t*>& PrimitiveLineList();
