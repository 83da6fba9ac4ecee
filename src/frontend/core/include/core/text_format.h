#pragma once

// Texts the dialogs show: a value in a given width, and a text cut at its first line end.

// "%*e" or "%*f" with the width, by the value's decimal exponent: "%*e" when it is above the
// width or below minus half the width. The text lives in one static buffer that the next call
// overwrites: a caller copies it before calling again. For the GUI thread only.
const char* FormatValue(float value, int width);
// Replaces the first newline within the length by a zero byte and answers its index; the length
// when there is none.
int CutAtNewline(char* buffer, int length);
