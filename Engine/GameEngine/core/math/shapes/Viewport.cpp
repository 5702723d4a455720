#include "core/math/shapes/Viewport.h"

namespace {

// Truncation toward zero that stays defined for any float.
int32_t TruncateToInt(float value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// a + k * n in wrapping 32-bit arithmetic, so that no input is undefined.
int32_t AddWrapping(int32_t a, uint32_t k, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + k * static_cast<uint32_t>(n));
}

}  // namespace

PixelViewport PixelViewport::FromRelative(const Viewport& relative, int32_t targetWidth, int32_t targetHeight) {
    const float width = static_cast<float>(targetWidth);
    const float height = static_cast<float>(targetHeight);
    return PixelViewport(TruncateToInt(width * relative.mWidth), TruncateToInt(height * relative.mHeight),
                         TruncateToInt(width * relative.mOriginX), TruncateToInt(height * relative.mOriginY),
                         relative.mMinDepth, relative.mMaxDepth);
}

void PixelViewport::Inset(int32_t n) {
    mOriginX = AddWrapping(mOriginX, 1u, n);
    mOriginY = AddWrapping(mOriginY, 1u, n);
    mWidth = AddWrapping(mWidth, 0u - 2u, n);   // -2 modulo 2^32
    mHeight = AddWrapping(mHeight, 0u - 2u, n);
}
