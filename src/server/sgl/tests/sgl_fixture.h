#pragma once

#include "sgl/server_hooks.h"
#include "sgl/sgl.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace sgl_test {

// What the redraw draws after clearing: set by each test.
inline std::function<void()>& Scene() {
    static std::function<void()> scene;
    return scene;
}

inline void RedrawScene() {
    SGLClear();
    if (Scene())
        Scene()();
}

// The drawing table filled and a redraw that draws Scene(); everything is
// put back when the test ends.
class DrawingLayer {
public:
    DrawingLayer() {
        SGLInitGraphics();
        SGLServerHooks hooks{};
        hooks.redrawAll = RedrawScene;
        SGLSetServerHooks(hooks);
    }
    ~DrawingLayer() {
        SGLCloseAllWindows();
        SGLResetServerHooks();
        Scene() = nullptr;
        SGLSetZStretch(1);
        SGLSetLineWidth(1);
    }
};

// An off-screen window of the given size, current, with the model matrix
// at its start.
class OffscreenWindow : public DrawingLayer {
public:
    OffscreenWindow(int width, int height) {
        SGLOpenWindow(1, 0, 0, width, height, 0, 0);
        SGLSetWindow(1);
        SGLResetModelMatrix();
    }
};

// Where a point of the plane z = 0 lands in a window of the given size under
// the start-up view (20 degrees, view centre 1000 ahead), in pixels from the
// bottom-left corner.
inline void PixelOf(float x, float y, int width, int height, double& px, double& py) {
    const double f = 1.0 / std::tan(10.0 * M_PI / 180.0);
    const double aspect = static_cast<double>(width) / height;
    px = (f / aspect * x / 1000.0 + 1.0) * 0.5 * width;
    py = (f * y / 1000.0 + 1.0) * 0.5 * height;
}

// The bytes of a file, read in one piece.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// A GIF as Pillow and ImageMagick decode it.
struct DecodedGif {
    std::string version;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices; // top row first
    std::vector<uint8_t> palette; // 768 bytes
    std::vector<uint8_t> pillowRgb;
    std::vector<uint8_t> magickRgb;

    // The index at (x, y) counted from the bottom-left corner.
    int At(int x, int y) const { return indices[static_cast<size_t>(height - 1 - y) * width + x]; }
    // Red, green and blue of the pixel (x, y) as ImageMagick decodes it.
    std::vector<int> MagickColour(int x, int y) const {
        const size_t at = (static_cast<size_t>(height - 1 - y) * width + x) * 3;
        return {magickRgb[at], magickRgb[at + 1], magickRgb[at + 2]};
    }
};

// GIFs decoded by one run of the decoders, in the order given.
inline std::vector<DecodedGif> DecodeGifs(const std::vector<std::string>& gifs,
                                          const quor_test::ScratchDir& dir) {
    std::string command = quor_test::python() + " " SGL_TEST_DIR "/picture_probe.py";
    std::vector<std::string> prefixes;
    for (size_t k = 0; k < gifs.size(); ++k) {
        prefixes.push_back(dir.file("decoded-" + std::to_string(k)));
        command += " '" + gifs[k] + "' '" + prefixes.back() + "'";
    }
    const auto result = quor_test::runCommand(command);
    EXPECT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    std::vector<DecodedGif> decoded(gifs.size());
    for (size_t k = 0; k < gifs.size(); ++k) {
        DecodedGif& gif = decoded[k];
        lines >> gif.version >> gif.width >> gif.height;
        gif.indices = ReadBytes(prefixes[k] + ".idx");
        gif.palette = ReadBytes(prefixes[k] + ".pal");
        gif.pillowRgb = ReadBytes(prefixes[k] + ".rgb");
        gif.magickRgb = ReadBytes(prefixes[k] + ".magick");
    }
    return decoded;
}

inline DecodedGif DecodeGif(const std::string& gif, const quor_test::ScratchDir& dir) {
    return DecodeGifs({gif}, dir).front();
}

inline bool IsRed(const std::vector<int>& rgb) {
    return rgb.size() == 3 && rgb[0] > 200 && rgb[1] < 40 && rgb[2] < 40;
}

} // namespace sgl_test
