#include "sgl/sgl.h"

#include "server/memory_manager.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t PictureBytes(SGLSize size) {
    return static_cast<int64_t>(size.width) * size.height * kSGLPictureBytesPerPixel;
}

// The size shrunk by a factor below 1, each side at least one pixel.
SGLSize Scaled(SGLSize size, double factor) {
    const auto side = [factor](int given) {
        return std::max(1, static_cast<int>(std::floor(given * factor)));
    };
    return {side(size.width), side(size.height)};
}

} // namespace

SGLSize SGLDrawingSizeWithin(int width, int height, int64_t memoryLimit) {
    SGLSize size{width, height};
    if (width <= 0 || height <= 0)
        return size;
    const int longest = std::max(width, height);
    if (longest > kSGLMaxWindowSide) {
        // The longer side takes the most the renderer draws, the shorter its share of it.
        const int64_t shorter = std::min(width, height);
        const int share =
            static_cast<int>(std::max<int64_t>(1, shorter * kSGLMaxWindowSide / longest));
        size =
            width >= height ? SGLSize{kSGLMaxWindowSide, share} : SGLSize{share, kSGLMaxWindowSide};
    }
    if (memoryLimit > 0 && PictureBytes(size) > memoryLimit) {
        double factor =
            std::sqrt(static_cast<double>(memoryLimit) / static_cast<double>(PictureBytes(size)));
        SGLSize fitted = Scaled(size, factor);
        // Rounding may leave the picture a little over the limit.
        while (PictureBytes(fitted) > memoryLimit && (fitted.width > 1 || fitted.height > 1)) {
            factor *= 0.999;
            fitted = Scaled(size, factor);
        }
        size = fitted;
    }
    return size;
}

SGLSize SGLDrawingSize(int width, int height) {
    return SGLDrawingSizeWithin(width, height, MLHardLimit());
}
