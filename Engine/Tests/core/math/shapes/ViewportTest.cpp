/*
 * Checks how a viewport given as fractions of a target becomes one in whole pixels. A relative
 * viewport is filled in, converted with the target's width and height, and the result is compared
 * field by field, the depth range passing through unchanged. The memory layout of both types is
 * pinned at compile time, and fractions too large for an integer must still give defined pixels.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "core/math/shapes/Viewport.h"

namespace {
// The depths are compared exactly, so the conversion may not recompute or round them.
void ExpectPixels(const PixelViewport& v, int32_t width, int32_t height, int32_t x, int32_t y, float minDepth,
                  float maxDepth) {
    EXPECT_EQ(v.mWidth, width);
    EXPECT_EQ(v.mHeight, height);
    EXPECT_EQ(v.mOriginX, x);
    EXPECT_EQ(v.mOriginY, y);
    EXPECT_EQ(v.mMinDepth, minDepth);
    EXPECT_EQ(v.mMaxDepth, maxDepth);
}
}  // namespace

TEST(Viewport, DefaultsAndFieldOrder) {
    const Viewport relative;
    EXPECT_EQ(relative.mWidth, 0);
    EXPECT_EQ(relative.mOriginX, 0);
    EXPECT_EQ(relative.mMinDepth, 0);
    EXPECT_EQ(relative.mMaxDepth, 1);
    ExpectPixels(PixelViewport(), 0, 0, 0, 0, 0, 1);
    ExpectPixels(PixelViewport(1, 2, 3, 4, 0.25f, 0.75f), 1, 2, 3, 4, 0.25f, 0.75f);
    // Size before origin, then the depth range.
    static_assert(offsetof(Viewport, mWidth) == 0 && offsetof(Viewport, mOriginX) == 8 &&
                  offsetof(Viewport, mMinDepth) == 16 && sizeof(Viewport) == 24);
    // Six members of four bytes without padding make 24, so reordering or widening one stops the
    // build.
    static_assert(offsetof(PixelViewport, mHeight) == 4 && offsetof(PixelViewport, mOriginY) == 12 &&
                  offsetof(PixelViewport, mMaxDepth) == 20 && sizeof(PixelViewport) == 24);
}

TEST(Viewport, FromRelativeTruncatesAndInsetShrinks) {
    Viewport relative;
    relative.mWidth = 0.5f;
    relative.mHeight = 0.5f;
    relative.mOriginX = 0.25f;
    relative.mOriginY = 0.25f;
    PixelViewport pixels = PixelViewport::FromRelative(relative, 1280, 720);
    ExpectPixels(pixels, 640, 360, 320, 180, 0, 1);
    // The inset applies to all four sides: the origin moves in by 2 and the size loses 4, so 640
    // becomes 636.
    pixels.Inset(2);
    ExpectPixels(pixels, 636, 356, 322, 182, 0, 1);

    relative.mWidth = 0.3333f;    // 426.624 -> 426
    relative.mOriginX = -0.001f;  // -1.28 -> -1, toward zero
    relative.mMinDepth = 0.1f;
    pixels = PixelViewport::FromRelative(relative, 1280, 720);
    ExpectPixels(pixels, 426, 360, -1, 180, 0.1f, 1);
}

TEST(Viewport, OutOfRangeFractionsAreClamped) {
    { // Fractions whose pixels do not fit 32 bits, or are not numbers, stay defined.
        Viewport relative;
        relative.mWidth = 1e30f;
        relative.mHeight = -1e30f;
        relative.mOriginX = std::numeric_limits<float>::quiet_NaN();
        // Converting a float outside the integer range is undefined in C++, so the expected
        // limits, and 0 for NaN, need handling before the cast.
        const PixelViewport pixels = PixelViewport::FromRelative(relative, 1280, 720);
        EXPECT_EQ(pixels.mWidth, INT32_MAX);
        EXPECT_EQ(pixels.mHeight, INT32_MIN);
        EXPECT_EQ(pixels.mOriginX, 0);
    }
}
