#pragma once
// Render viewports, size before origin. The relative form holds fractions of the render
// target; the pixel form holds whole pixels. Both keep the depth range as floats and default
// to all zeros with a maximum depth of 1.
#include <cstdint>

struct Viewport {
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mOriginX = 0.0f;
    float mOriginY = 0.0f;
    float mMinDepth = 0.0f;
    float mMaxDepth = 1.0f;
};

struct PixelViewport {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mOriginX = 0;
    int32_t mOriginY = 0;
    float mMinDepth = 0.0f;
    float mMaxDepth = 1.0f;

    PixelViewport() = default;
    PixelViewport(int32_t width, int32_t height, int32_t originX, int32_t originY, float minDepth, float maxDepth)
        : mWidth(width), mHeight(height), mOriginX(originX), mOriginY(originY), mMinDepth(minDepth),
          mMaxDepth(maxDepth) {}

    // The pixels that `relative` covers on a target of the given size: each product computed
    // in float and truncated toward zero (a product outside the int32 range or NaN is clamped,
    // NaN to 0); the depth range is copied.
    static PixelViewport FromRelative(const Viewport& relative, int32_t targetWidth, int32_t targetHeight);

    // Shrinks by n pixels on every side (a negative n grows it).
    void Inset(int32_t n);
};
