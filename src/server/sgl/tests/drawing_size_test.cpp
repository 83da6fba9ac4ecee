// The size of the picture the drawing layer makes for a window: within the renderer's longest side
// and the memory limit, the window's shape kept.

#include "sgl/sgl.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int64_t kMiB = 1 << 20;

int64_t PictureBytes(SGLSize size) {
    return static_cast<int64_t>(size.width) * size.height * kSGLPictureBytesPerPixel;
}

} // namespace

TEST(DrawingSize, ASizeWithinTheBoundsIsTheWindowsOwn) {
    const struct {
        int width, height;
        int64_t limit;
    } cases[] = {
        {640, 480, -1},
        {1, 1, 0},
        {kSGLMaxWindowSide, kSGLMaxWindowSide, -1},
        {kSGLMaxWindowSide, 1, 1 * kMiB},
        // Exactly the limit's pixels.
        {1024, 1024, 1024 * 1024 * kSGLPictureBytesPerPixel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(SGLDrawingSizeWithin(c.width, c.height, c.limit), (SGLSize{c.width, c.height}));
    }
}

TEST(DrawingSize, ASideBeyondTheRenderersIsShrunkWithTheOtherInProportion) {
    const struct {
        int width, height;
        SGLSize drawn;
    } cases[] = {
        {kSGLMaxWindowSide + 1, kSGLMaxWindowSide + 1, {kSGLMaxWindowSide, kSGLMaxWindowSide}},
        {20000, 20000, {kSGLMaxWindowSide, kSGLMaxWindowSide}},
        {20000, 100, {kSGLMaxWindowSide, 81}},
        {100, 20000, {81, kSGLMaxWindowSide}},
        {40000, 1, {kSGLMaxWindowSide, 1}},
        {32768, 16385, {kSGLMaxWindowSide, 8192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(SGLDrawingSizeWithin(c.width, c.height, -1), c.drawn);
    }
}

TEST(DrawingSize, APictureBeyondTheMemoryLimitIsShrunkToFitIt) {
    const struct {
        int width, height;
        int64_t limit;
    } cases[] = {
        {8000, 6000, 512 * kMiB},
        {4000, 3000, 16 * kMiB},
        {1025, 1024, 1024 * 1024 * kSGLPictureBytesPerPixel},
        {20000, 20000, 128 * kMiB},
        {20000, 100, 16 * kMiB},
        {300, 20000, 1 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                     std::to_string(c.limit));
        const SGLSize drawn = SGLDrawingSizeWithin(c.width, c.height, c.limit);
        EXPECT_LE(PictureBytes(drawn), c.limit);
        EXPECT_LE(drawn.width, c.width);
        EXPECT_LE(drawn.height, c.height);
        EXPECT_LE(drawn.width, kSGLMaxWindowSide);
        EXPECT_LE(drawn.height, kSGLMaxWindowSide);
        // The shape kept, the shorter side to a pixel or two, and the picture no smaller than
        // the limit needs.
        if (c.width >= c.height)
            EXPECT_NEAR(static_cast<double>(drawn.width) * c.height / c.width, drawn.height, 2.0);
        else
            EXPECT_NEAR(static_cast<double>(drawn.height) * c.width / c.height, drawn.width, 2.0);
        EXPECT_GT(PictureBytes({drawn.width + 1, drawn.height + 1}), c.limit);
    }
    // A limit that holds no pixel still leaves one to draw.
    EXPECT_EQ(SGLDrawingSizeWithin(800, 600, 10), (SGLSize{1, 1}));
}

TEST(DrawingSize, ASideNotAboveZeroIsAnsweredAsGiven) {
    EXPECT_EQ(SGLDrawingSizeWithin(0, 600, -1), (SGLSize{0, 600}));
    EXPECT_EQ(SGLDrawingSizeWithin(800, -5, 16 * kMiB), (SGLSize{800, -5}));
}
