#pragma once

#include "platform/native_window.h"
#include "sgl/sgl.h"

// A cursor of the program: its name and its 32 x 32 picture.
struct SGLCursorPicture {
    const char* name;
    NativeCursorImage image;
};

// The cursor with that name, or null.
SGLCursor FindCursorPicture(const char* name);
