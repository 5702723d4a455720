#pragma once
// The render tests' streamed textures: a 2D RGBA8 texture described as a loaded one is, with
// its regions (smallest mip first) and a payload window in memory, so that its surfaces stream
// in on request. Mip m is filled with `MipColour(m)`.
#include <cstdint>
#include <vector>

#include "meta/MemoryStorage.h"
#include "render/device/SurfaceFormat.h"
#include "render/mesh/texture/K3Texture.h"

namespace streamedtexture {

inline void MipColour(uint32_t mip, uint8_t texel[4]) {
    static const uint8_t kColours[][4] = {{230, 60, 50, 255}, {60, 200, 80, 255}, {60, 90, 230, 255},
                                          {240, 220, 60, 255}, {200, 80, 220, 255}, {60, 220, 220, 255}};
    for (int i = 0; i < 4; ++i)
        texel[i] = kColours[mip % 6][i];
}

// Describes `texture` as `size` x `size` with `mips` mips and gives it its payload.
inline void Make(K3Texture& texture, uint32_t size, uint32_t mips, int32_t type = 15) {
    texture.mVersion = 9;
    texture.mWidth = texture.mHeight = size;
    texture.mDepth = texture.mArraySize = 1;
    texture.mNumMipLevels = mips;
    texture.mSurfaceFormat = eSurface_RGBA8;
    texture.mTextureLayout = eTextureLayout_2D;
    texture.mType = type;
    texture.mRegionHeaders.ClearElements();
    metatest::Bytes payload;
    for (uint32_t m = mips; m-- > 0;) {
        const uint32_t side = std::max(1u, size >> m);
        const int32_t pitch = int32_t(side * 4), bytes = pitch * int32_t(side);
        texture.mRegionHeaders.AddElement({0, int32_t(m), 1, bytes, pitch, bytes});
        uint8_t texel[4];
        MipColour(m, texel);
        for (uint32_t i = 0; i < side * side; ++i)
            payload.insert(payload.end(), texel, texel + 4);
    }
    texture.mpRegionStream = metatest::MakeStorage(payload);
}

}  // namespace streamedtexture
