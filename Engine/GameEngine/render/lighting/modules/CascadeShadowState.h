#pragma once
// The shadow state a directional key light keeps across frames: four cascade slots of the
// shadow cache (each a region whose slice is 255, none, until the shadow passes place it),
// their four world-to-shadow matrices (identity until then) and three words of bookkeeping.
// The environment light creates it on request and frees it when its type or shadow type
// changes; the cascade shadow passes fill it.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"

struct CascadeShadowState {
    struct Region {
        uint32_t mRect[3] = {0, 0, 0};
        uint32_t mSliceWord = 0xFF0000;  // slice byte 255: no slice yet
    };
    static constexpr int32_t kCascadeCount = 4;

    Region mCascades[kCascadeCount];
    Matrix4 mMatrices[kCascadeCount];
    uint64_t mWords[3] = {0, 0, 0};
};
