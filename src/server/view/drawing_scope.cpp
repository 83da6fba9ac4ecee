/*
 * Puts drawing state back when a scope ends: the line width as found at entry, and the overlay
 * switched off.
 */
#include "server/drawing_scope.h"

#include "sgl/sgl.h"

void RestoreLineWidth(int saved) {
    SGLSetLineWidth(saved);
}

void Leave2DMode() {
    SGLOverlay(0);
}

LineWidthScope::LineWidthScope() : saved_(SGLGetLineWidth()) {}

LineWidthScope::~LineWidthScope() {
    RestoreLineWidth(saved_);
}

Overlay2DScope::Overlay2DScope() {
    SGLOverlay(1);
}

Overlay2DScope::~Overlay2DScope() {
    Leave2DMode();
}
