#pragma once

#include <cstdint>

// The view settings that the front end's commands change: automatic
// rotation, animation speed, vertical stretch, swapped drawing colours, the
// time zone, and the near and far clip planes that follow every change of the
// view. The values live in ServerState.

// Automatic rotation of the three axes (0 turns -5 degrees a step, 1 still,
// any other value +5).
void SetAutoRotation(int32_t x, int32_t y, int32_t z);
int32_t GetAutoRotationX();
int32_t GetAutoRotationY();
int32_t GetAutoRotationZ();
// Nonzero when any axis turns.
int IsAutoRotating();
// One step of the automatic rotation: each turning axis by 5 degrees about
// the view centre's depth, angles kept within 0-360; then the view goes to
// the front end (back-message 34), the clip planes follow and a repaint is
// posted.
void AutoRotateStep();

// Seconds per animation frame; 0 switches pacing off.
void SetAnimationSpeed(float interval);
// The factor heights are drawn with; the clip planes follow.
void SetVerticalStretch(float factor);
// Exchanges the foreground and background colours; returns the old reversed
// flag.
int32_t SwapDrawColors();
// The time zone of frame times: the machine's (mode nonzero) or the text.
void SetTimeZone(int32_t mode, const char* text);
// Keeps the handle of a dialog that closed; nothing reads it.
void NoteClosedDialog(int32_t handle);

// The eye-space depth range of the scene: low and high x, y, z over the
// corners of every box the scene has. Returns the number of boxes taken; with
// none, high equals low.
int DepthRange(float low[3], float high[3]);
// Sets the near and far clipping distances around the scene, with a margin of
// a quarter of its depth (at least 140); an empty scene gets 1.01 and 7000.
void UpdateClipPlanes();
