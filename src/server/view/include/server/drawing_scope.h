#pragma once

// Scope-exit actions of drawing routines that change the line width or enter
// the 2-D screen overlay: whichever way the drawing ends, an exception
// included, the width goes back and the overlay is left.

// Sets the drawing layer's line width back to a width recorded before.
void RestoreLineWidth(int saved);
// Leaves the 2-D screen overlay (SGLOverlay(0)).
void Leave2DMode();

// Records the line width in force and restores it when the scope ends.
class LineWidthScope {
public:
    LineWidthScope();
    ~LineWidthScope();
    LineWidthScope(const LineWidthScope&) = delete;
    LineWidthScope& operator=(const LineWidthScope&) = delete;

    int Saved() const { return saved_; }

private:
    int saved_;
};

// Enters the 2-D screen overlay and leaves it when the scope ends.
class Overlay2DScope {
public:
    Overlay2DScope();
    ~Overlay2DScope();
    Overlay2DScope(const Overlay2DScope&) = delete;
    Overlay2DScope& operator=(const Overlay2DScope&) = delete;
};
