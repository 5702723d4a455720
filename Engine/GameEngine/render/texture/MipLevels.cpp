/*
 * Computes mip sizes and counts by repeated integer halving.
 */
#include "render/texture/MipLevels.h"

#include <algorithm>

void GetMipDimensions(uint32_t width, uint32_t height, uint32_t level, uint32_t* pOutWidth, uint32_t* pOutHeight) {
    // Stops once both sides are 1, so a huge level costs few rounds.
    for (uint32_t i = 0; i < level && (width > 1 || height > 1); ++i) {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    *pOutWidth = std::max(width, 1u);
    *pOutHeight = std::max(height, 1u);
}

uint32_t GetMipCountForBlocks(uint32_t blockWidth, uint32_t blockHeight, uint32_t width, uint32_t height) {
    // Level 0 always counts. 16 × 16 with 4 × 4 blocks gives 3: 16, 8 and 4.
    uint32_t count = 1;
    uint32_t w = width / 2;
    if (w < blockWidth)
        return count;
    for (uint32_t h = height / 2; h >= blockHeight && h > 0; h /= 2) {
        ++count;
        w /= 2;
        if (w < blockWidth)
            break;
    }
    return count;
}
