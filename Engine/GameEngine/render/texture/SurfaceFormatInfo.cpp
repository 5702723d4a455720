/*
 * Looks up the block layout of a surface format in a grouped table and uses it to work out how
 * much memory a texture takes. Formats that share a layout share one table row. The size
 * calculation takes bits per pixel from the lookup, and block dimensions when it has to count the
 * mips itself.
 */
#include "render/texture/SurfaceFormatInfo.h"

#include <algorithm>

#include "render/texture/MipLevels.h"

namespace {

struct FormatGroup {
    // A row using all twelve places needs no -1, since the loop over it ends by itself.
    int32_t mValues[12];  // -1 ends the list
    int32_t mBlockWidth, mBlockHeight, mBitsPerBlock, mBitsPerPixel, mMinBytes;
};

constexpr FormatGroup kGroups[] = {
    {{16, 17, -1}, 1, 1, 8, 8, 1},
    {{2, 3, 4, 6, 9, 18, 19, 32, 48, 50, -1}, 1, 1, 16, 16, 2},
    {{0, 5, 7, 10, 33, 35, 49, 51, 52, 53, 11, 38}, 1, 1, 32, 32, 4},
    {{144, -1}, 1, 1, 32, 32, 4},
    {{1, 8, 34, 36, 54, 12, -1}, 1, 1, 64, 64, 8},
    {{37, 13, -1}, 1, 1, 128, 128, 16},
    {{64, 67, 69, 112, 113, 114, 116, -1}, 4, 4, 64, 4, 8},
    {{65, 66, 68, 70, 71, 115, 117, 128, -1}, 4, 4, 128, 8, 16},
    {{80, 82, -1}, 8, 4, 64, 2, 32},
    {{81, 83, -1}, 4, 4, 64, 4, 32},
    {{96, -1}, 4, 4, 64, 4, 8},
    {{97, 98, -1}, 4, 4, 128, 8, 16},
};

}  // namespace

K3SurfaceFormatInfo GetSurfaceFormatInfo(int32_t format) {
    K3SurfaceFormatInfo info;
    for (const FormatGroup& group : kGroups)
        for (int32_t value : group.mValues) {
            if (value < 0)
                break;
            if (value == format)
                info = {group.mBlockWidth, group.mBlockHeight, group.mBitsPerBlock, group.mBitsPerPixel, group.mMinBytes};
        }
    // Every table row has a nonzero block size, so only a format found in no row can get here; it
    // is treated as having 1 × 1 blocks.
    if (info.mBitsPerBlock == 0) {
        info.mBitsPerBlock = info.mBitsPerPixel;
        info.mBlockWidth = info.mBlockHeight = 1;
    }
    if (info.mMinBytes == 0)
        info.mMinBytes = std::max(1, (info.mBitsPerBlock + 7) / 8);
    return info;
}

uint64_t ComputeTextureMemorySize(int32_t layout, int32_t format, uint32_t width, uint32_t height, uint32_t depth,
                                  uint32_t arraySize, uint32_t mipCount) {
    const K3SurfaceFormatInfo info = GetSurfaceFormatInfo(format);
    // A count of 0 asks for the chain down to one block.
    if (mipCount == 0)
        mipCount = GetMipCountForBlocks(uint32_t(info.mBlockWidth), uint32_t(info.mBlockHeight), width, height);
    uint64_t total = 0;
    for (uint32_t mip = 0; mip < mipCount; ++mip) {
        // Widened before multiplying, so large sizes do not overflow 32 bits; the bits are rounded
        // up to whole bytes.
        total += (uint64_t(width) * height * depth * uint64_t(info.mBitsPerPixel) + 7) / 8;
        // Surplus levels add nothing: 4 × 4 × 1 at 32 bits with mipCount 8 sums 64 + 16 + 4 = 84.
        if (width <= 1 && height <= 1 && depth <= 1)
            break;
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        depth = std::max(1u, depth / 2);
    }
    const uint32_t faces = layout == eTextureLayout_Cube || layout == eTextureLayout_CubeArray ? 6 : 1;
    return total * arraySize * faces;
}
