#pragma once

// Text drawn as line strokes from stroke-font files, so that it can lie
// anywhere in the scene, turn with it or face the viewer. Up to 32 fonts of
// 128 glyphs; glyph k draws character 32 + k. Strings are drawn through the
// drawing table, glyph by glyph. Main thread only.

// The draw mode: 2 suppresses all drawing of strings. Callers set it
// directly and put the saved value back with STRestoreMode.
extern int STDrawMode;

// Loads a font file into slot index (0-31): 1 on success, 0 on failure.
int STFontLoad(const char* path, int index);
// Forgets every loaded font, as at start-up.
void STUnloadFonts();
// Selects the current font (0-31).
void STFontSet(int index);
// Formats printf-style (up to 1023 characters) and draws the text.
void STPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Draws a string at the current origin and advance.
void STDrawText(const char* text);
// The box behind one glyph (0-127 of the current font), padded on the left
// for the first glyph and on the right for the last; a filled box behind a
// whole string.
void STDrawGlyphBox(int glyph, int first, int last);
void STDrawTextBox(const char* text);
// Sum of the glyph widths of the string's characters 32-127 at the current
// size in the current font.
float STTextWidth(const char* text);
// The box round the strokes that the string draws at the current size in the
// current font, in the text's own coordinates: x along the line from the
// origin (the centring counted), y up from the baseline. False, and the box
// left as it was, when the string draws no stroke.
bool STTextExtent(const char* text, float* left, float* bottom, float* right, float* top);

void STSetColor(int index);
void STSetSize(float size);
void STSetTextDepth(float z);
void STSetBoxDepth(float z);
void STSetGlyphBoxes(int on);
void STSetCentered(int on);
void STSetBillboard(int on);
// Origin := (x, y, z) and the advance back to 0; with billboard on, the
// origin is taken through the model matrix at once.
void STSetPosition(float x, float y, float z);
// The origin; the advance goes back to 0.
void STGetPosition(float* x, float* y, float* z);
// Turns the orientation by angle radians about the axis 'x', 'y' or 'z'.
void STSetOrientation(float angle, char axis);
// Billboard off, origin (0, 0, 0), orientation back to none.
void STResetTransform();
void STRestoreMode(int saved);
