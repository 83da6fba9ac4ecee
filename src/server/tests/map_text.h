#pragma once

// What the tests of background maps write and drape: DXF text, and a tilted height field.

#include <cstdio>
#include <string>

namespace map_test {

// One group of a DXF file: its code on a line, then its value.
inline std::string Group(int code, const std::string& value) {
    char line[16];
    std::snprintf(line, sizeof line, "%3d\n", code);
    return line + value + "\n";
}

// A height field tilted in x and y.
inline float Tilt(float x, float y) {
    return 0.025f * x - 0.01f * y + 3.0f;
}

} // namespace map_test
