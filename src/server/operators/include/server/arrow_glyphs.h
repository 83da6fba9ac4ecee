#pragma once

// The glyphs of vector plots: a line arrow with a cross-shaped head, a
// meteorological wind barb (fixed-length staff, pennants, barbs and half
// barbs) and the star that marks a point whose value is bad or missing. Each
// routine draws one glyph through the drawing table and keeps no state.
// Points are display coordinates; z is the vertical axis. Mode 0 draws the
// visible lines, mode 1 the filled areas of the picking pass (the caller has
// loaded the point's pick name). Main thread only.

#include "sgl/sgl.h"

// Palette index of the bad-data marker.
inline constexpr int kBadDataMarkerColor = 205;
// Speeds of wind barbs from which a value counts as missing.
inline constexpr float kBarbMissingSpeed = 999.0f;

// A shaft from base to tip (mode 0) and a head at the tip in the two
// coordinate planes that hold the shaft's dominant axis.
void DrawLineArrow(int colour, SGLPoint3 base, SGLPoint3 tip, int mode);

// The four body diagonals of the cube of half-edge size around the point;
// mode 1 draws nothing, so bad points cannot be picked.
void DrawBadDataMarker(SGLPoint3 point, float size, int mode);

// A wind barb at base for the vector v (display directions): the staff of
// length 0.75 x staffScale points to where the wind comes from; its barbs lie
// in the plane whose normal is off. Speeds of 5, 10 and 50 of the vector's
// units give a half barb, a barb and a pennant; below 1 a point is drawn.
void DrawWindBarb(int colour, SGLPoint3 base, const float off[3], const float v[3],
                  float staffScale, int markBadData, float markerSize, int mode);

// 0.3333 x (off x d): the offset of a barb's outer end from the staff.
SGLPoint3 BarbOffset(SGLPoint3 d, const float off[3]);
// The three corners of the pennant at position n, and the two ends of the
// barb and the half barb at position n, of a staff from base to T with barb
// offset b.
void BarbPennantPoints(SGLPoint3 base, SGLPoint3 T, int n, SGLPoint3 b, SGLPoint3 out[3]);
void BarbLinePoints(SGLPoint3 base, SGLPoint3 T, int n, SGLPoint3 b, SGLPoint3 out[3]);
void HalfBarbLinePoints(SGLPoint3 base, SGLPoint3 T, int n, SGLPoint3 b, SGLPoint3 out[3]);
