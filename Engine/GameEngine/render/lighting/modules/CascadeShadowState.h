#pragma once
// The shadow state a directional key light keeps across frames: four cascade slots of the
// shadow cache (each an entry of the cache's least-recently-used list, without a tile until
// the cascade passes place it), their four world-to-shadow matrices (identity until then) and
// three words of bookkeeping. The environment light creates it on request and frees it when
// its type or shadow type changes; the cascade shadow passes fill it. Its slots give their
// tiles back to the cache when it goes, so the cache never keeps an entry that is freed.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "render/lighting/cache/EnvLightShadowCache.h"

struct CascadeShadowState {
    static constexpr int32_t kCascadeCount = 4;

    CascadeShadowState() = default;
    CascadeShadowState(const CascadeShadowState&) = delete;
    CascadeShadowState& operator=(const CascadeShadowState&) = delete;
    ~CascadeShadowState() { ReleaseRegions(0); }

    // Frees the tiles of slots `first` to 3.
    void ReleaseRegions(int32_t first) {
        for (int32_t i = first < 0 ? 0 : first; i < kCascadeCount; ++i)
            EnvLightShadowCache::Get().FreeTile(mCascades[i]);
    }

    ShadowCacheEntry mCascades[kCascadeCount];
    Matrix4 mMatrices[kCascadeCount];
    uint64_t mWords[3] = {0, 0, 0};
};
