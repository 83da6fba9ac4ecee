/*
 * Writes a configuration file's header and tagged records, and builds column-major view matrices
 * in the caller's float arrays.
 */
#include "scene_records.h"

#include <cmath>
#include <cstring>

namespace scene_records {

void SceneWriter::WriteHeader() {
    // Zeroed first, so the bytes between the two strings and after the second are zero.
    char header[42] = {};
    std::memcpy(header, "{Quor_Config}", 13);
    std::memcpy(header + 32, "{1.1}", 5);
    WriteRaw(header, sizeof header);
}

void Text(RecordFile_c& file, int tag, const char* text) {
    // The length counts the terminating zero, so an empty text still writes one byte.
    file.WriteRecord(tag, RecordBytes, static_cast<int>(std::strlen(text) + 1), text);
}

void Int(RecordFile_c& file, int tag, int32_t value) {
    file.WriteRecord(tag, RecordInt32, 4, &value);
}

void Float(RecordFile_c& file, int tag, float value) {
    file.WriteRecord(tag, RecordFloat, 4, &value);
}

// out must not overlap a or b, which are still read while it is filled.
void Multiply(const float* a, const float* b, float* out) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

void Rotation(int axis, double degrees, float* m) {
    const float c = static_cast<float>(std::cos(degrees * M_PI / 180.0));
    const float s = static_cast<float>(std::sin(degrees * M_PI / 180.0));
    for (int n = 0; n < 16; ++n)
        m[n] = n % 5 == 0 ? 1.0f : 0.0f;
    // Any axis but 0, even 1, turns the x-y plane; 90 degrees there takes x to y.
    const int a = axis == 0 ? 1 : 0;
    const int b = axis == 0 ? 2 : 1;
    m[a * 4 + a] = c;
    m[b * 4 + a] = -s;
    m[a * 4 + b] = s;
    m[b * 4 + b] = c;
}

} // namespace scene_records
