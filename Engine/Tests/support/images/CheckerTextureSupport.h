#pragma once
// The render tests' 4x4 checker texture (light texels where x + y is even, blue ones between),
// and the filled RGBA8 textures it is made as.
#include <cstdint>
#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/device/SurfaceFormat.h"
#include "render/mesh/texture/K3Texture.h"

namespace checkertexture {

// Makes `texture` an RGBA8 texture of `width` x `height`, each texel written by
// `fill(x, y, texel)` (four bytes), staged on `scratch`; false when the device refuses.
template <class Fill>
bool MakeFilled(K3Texture* texture, LinearHeap& scratch, int32_t width, int32_t height, Fill fill) {
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = width;
    desc.mHeight = height;
    if (!texture->Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mbUploadOnUnlock = 1;
    params.mpAllocator = &scratch;
    K3TextureLockResult result;
    if (!texture->Lock(&result, params))
        return false;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            fill(x, y, static_cast<uint8_t*>(result.mpData) + size_t(y) * result.mRowPitch + size_t(x) * 4);
    texture->Unlock(&result);
    return true;
}

// Makes `texture` the checker, its texels staged on `scratch`; false when the device refuses.
inline bool Make(K3Texture* texture, LinearHeap& scratch) {
    return MakeFilled(texture, scratch, 4, 4, [](int32_t x, int32_t y, uint8_t* texel) {
        const bool light = (x + y) % 2 == 0;
        const uint8_t value[4] = {uint8_t(light ? 255 : 40), uint8_t(light ? 255 : 90), uint8_t(light ? 255 : 200), 255};
        std::memcpy(texel, value, 4);
    });
}

}  // namespace checkertexture
