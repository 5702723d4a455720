#pragma once
// The render tests' 4x4 checker texture: light texels where x + y is even, blue ones between.
#include <cstdint>
#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/device/SurfaceFormat.h"
#include "render/mesh/texture/K3Texture.h"

namespace checkertexture {

// Makes `texture` the checker, its texels staged on `scratch`; false when the device refuses.
inline bool Make(K3Texture* texture, LinearHeap& scratch) {
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = 4;
    desc.mHeight = 4;
    if (!texture->Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mbUploadOnUnlock = 1;
    params.mpAllocator = &scratch;
    K3TextureLockResult result;
    if (!texture->Lock(&result, params))
        return false;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const bool light = (x + y) % 2 == 0;
            const uint8_t texel[4] = {uint8_t(light ? 255 : 40), uint8_t(light ? 255 : 90),
                                      uint8_t(light ? 255 : 200), 255};
            std::memcpy(static_cast<uint8_t*>(result.mpData) + y * result.mRowPitch + x * 4, texel, 4);
        }
    texture->Unlock(&result);
    return true;
}

}  // namespace checkertexture
