/*
 * Keeps one program-wide list of bitmaps, each an id with the points where its icon stands. Adding
 * and removing match points by equal coordinates, while toggling accepts a near one. DrawBitmaps
 * walks the list in creation order and draws through the drawing table.
 */
#include "sgl/bitmap.h"

#include "ogl_backend.h"
#include "sgl/server_hooks.h"
#include "sgl/sgl.h"

#include <cmath>

namespace {

// Held by pointer so that the address Create returns stays valid when the vector grows.
std::vector<std::unique_ptr<Bitmap_c>>& Bitmaps() {
    static std::vector<std::unique_ptr<Bitmap_c>> bitmaps;
    return bitmaps;
}

// Positions are equal coordinate by coordinate, a NaN counting as equal to
// anything.
bool Same(float a, float b) {
    return !(a < b) && !(a > b);
}

bool SamePosition(const BitmapPosition_t& p, float x, float y, float z) {
    return Same(p.x, x) && Same(p.y, y) && Same(p.z, z);
}

// Display heights of +5000 and -5000, taken at the first toggle.
float toggleTop = 0;
float toggleBottom = 0;
float toggleScale = 0;

int lastIconId = 0;

} // namespace

int OGLMakeIcon(const void*) {
    // The image is ignored; ids run 1, 2, 3.
    return ++lastIconId;
}

Bitmap_c* Bitmap_c::Create(int id) {
    Bitmaps().push_back(std::unique_ptr<Bitmap_c>(new Bitmap_c(id)));
    return Bitmaps().back().get();
}

void Bitmap_c::AddPosition(float x, float y, float z) {
    for (const auto& p : positions_)
        if (SamePosition(p, x, y, z))
            return;
    positions_.push_back({x, y, z, id_});
}

void Bitmap_c::RemovePosition(float x, float y, float z) {
    std::erase_if(positions_, [&](const BitmapPosition_t& p) { return SamePosition(p, x, y, z); });
}

void Bitmap_c::TogglePosition(float x, float y, float z) {
    if (toggleTop == 0 && toggleBottom == 0) {
        toggleTop = SGLHeightToDisplay(5000.0f);
        toggleBottom = SGLHeightToDisplay(-5000.0f);
        toggleScale = 100.0f / (toggleTop - toggleBottom);
    }
    // The tolerance widens as the view's translation drops below toggleTop: with heights 50 and
    // -50 the scale is 1, so translation 0 gives 50.0001.
    const float tolerance = (toggleTop - SGLServer().viewTranslationZ()) * toggleScale + 0.0001f;
    for (auto p = positions_.begin(); p != positions_.end(); ++p) {
        if (std::fabs(p->x - x) < tolerance && std::fabs(p->y - y) < tolerance &&
            std::fabs(p->z - z) < tolerance) {
            // Only the first point in reach goes; erasing invalidates p, so the loop must end
            // here.
            positions_.erase(p);
            return;
        }
    }
    positions_.push_back({x, y, z, id_});
}

const std::vector<std::unique_ptr<Bitmap_c>>& BitmapList() {
    return Bitmaps();
}

void DrawBitmaps() {
    for (const auto& bitmap : Bitmaps())
        for (const auto& p : bitmap->Positions()) {
            SGLSetColor(SGLServer().iconColorIndex());
            SGLDrawIcon(bitmap->Id(), p.x, p.y, p.z);
        }
}
