// Transform files: the view alone, as 22 big-endian floats (88 bytes): the
// translation, the rotation in degrees, and the model matrix as the drawing
// layer gives it.
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/path_names.h"
#include "platform/file_replacement.h"
#include "sgl/sgl.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kValues = 22;
constexpr size_t kFileSize = kValues * 4;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void PutBigEndian(unsigned char* out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
}

float GetBigEndian(const unsigned char* in) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = bits << 8 | in[i];
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

void ReadFailed(const char* path, const char* reason) {
    msgprintf(0, 0, "%s: Unable to open transform file %s - %s\n", Name(), path, reason);
    puprintf(0, 0, kServerPopupFailure, "Unable to read transform file '%s'.", path);
}

void WriteFailed(const char* path, const char* reason, bool opening) {
    if (opening)
        msgprintf(0, 0, "%s: Uable to open transform file %s - %s\n", Name(), path, reason);
    else
        msgprintf(0, 0, "%s: Unable to write transform file %s - %s\n", Name(), path, reason);
    puprintf(0, 0, kServerPopupFailure, "Unable to write transform file '%s'.", path);
}

} // namespace

void ReadTransformFile(const char* path) {
    if (path == nullptr)
        path = "";
    std::FILE* in = std::fopen(HostPath(path).c_str(), "rb");
    if (in == nullptr) {
        ReadFailed(path, std::strerror(errno));
        return;
    }
    unsigned char bytes[kFileSize];
    const size_t got = std::fread(bytes, 1, sizeof bytes, in);
    std::fclose(in);
    // A file too short to hold the whole view changes nothing.
    if (got != sizeof bytes) {
        ReadFailed(path, "the file holds fewer than 88 bytes");
        return;
    }
    float values[kValues];
    for (int i = 0; i < kValues; ++i)
        values[i] = GetBigEndian(bytes + 4 * i);
    // Values that are no numbers (as any file not written as a transform
    // file may hold) change nothing.
    if (!FiniteView(values, kValues)) {
        ReadFailed(path, "the file holds values that are no finite numbers");
        return;
    }

    ViewSettings& settings = ViewSettings::Current();
    for (size_t i = 0; i < 3; ++i) {
        settings.translation[i] = values[i];
        settings.rotation[i] = values[i + 3];
    }
    SGLSetModelMatrix(values + 6);
    SendViewToFrontEnd();
    UpdateClipPlanes();
}

void WriteTransformFile(const char* path) {
    if (path == nullptr)
        path = "";
    const ViewSettings& settings = ViewSettings::Current();
    float values[kValues] = {};
    for (size_t i = 0; i < 3; ++i) {
        values[i] = settings.translation[i];
        values[i + 3] = settings.rotation[i];
    }
    SGLGetModelMatrix(values + 6);
    unsigned char bytes[kFileSize];
    for (int i = 0; i < kValues; ++i)
        PutBigEndian(bytes + 4 * i, values[i]);

    // The view is written beside the file and takes its place only when whole.
    platform::FileReplacement file(HostPath(path));
    if (!file.IsOpen()) {
        WriteFailed(path, file.Error().c_str(), true);
        return;
    }
    if (!file.Write(bytes, sizeof bytes) || !file.Commit())
        WriteFailed(path, file.Error().c_str(), false);
}
