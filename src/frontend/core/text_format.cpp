#include "core/text_format.h"

#include <cmath>
#include <cstdio>

const char* FormatValue(float value, int width) {
    static char buffer[128];
    // A value that is not finite has no exponent to take: its text ("inf", "nan") is the same in
    // either form.
    const int exponent =
        value == 0.0f || !std::isfinite(value) ? 0 : static_cast<int>(std::log10(std::fabs(value)));
    const char* format = exponent > width || exponent < -(width / 2) ? "%*e" : "%*f";
    std::snprintf(buffer, sizeof buffer, format, width, static_cast<double>(value));
    return buffer;
}

int CutAtNewline(char* buffer, int length) {
    if (!buffer)
        return length;
    for (int i = 0; i < length; ++i) {
        if (buffer[i] == '\n') {
            buffer[i] = '\0';
            return i;
        }
    }
    return length;
}
