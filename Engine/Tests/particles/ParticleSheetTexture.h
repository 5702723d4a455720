#pragma once
// The particle frame tests' sprite sheets: cells of 16 x 16 texels side by side, each a white
// disc (full inside radius 0.4 of the cell, nothing beyond 0.5) or a white band across the cell
// (full in its middle, fading to nothing at its top and bottom edges), for strips. Colour and
// alpha both carry the shape, so a particle's colour is scaled as a whole at the rims.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/memory/LinearHeap.h"
#include "render/device/SurfaceFormat.h"
#include "render/mesh/texture/K3Texture.h"

namespace particlesheettexture {

enum class Cell { kDisc, kBand };

constexpr uint32_t kCellSize = 16;

inline uint8_t Coverage(Cell cell, uint32_t x, uint32_t y) {
    const float u = (float(x) + 0.5f) / float(kCellSize) - 0.5f;
    const float v = (float(y) + 0.5f) / float(kCellSize) - 0.5f;
    const float distance = cell == Cell::kDisc ? std::sqrt(u * u + v * v) : std::fabs(v);
    return uint8_t(std::clamp((0.5f - distance) * 10.0f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Makes `texture` a sheet of `cells` in a row, staged on `scratch`; false when the device refuses.
inline bool Make(K3Texture* texture, LinearHeap& scratch, std::initializer_list<Cell> cells) {
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = kCellSize * uint32_t(cells.size());
    desc.mHeight = kCellSize;
    if (!texture->Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mbUploadOnUnlock = 1;
    params.mpAllocator = &scratch;
    K3TextureLockResult result;
    if (!texture->Lock(&result, params))
        return false;
    uint32_t column = 0;
    for (Cell cell : cells) {
        for (uint32_t y = 0; y < kCellSize; ++y)
            for (uint32_t x = 0; x < kCellSize; ++x) {
                const uint8_t c = Coverage(cell, x, y);
                const uint8_t texel[4] = {c, c, c, c};
                std::memcpy(static_cast<uint8_t*>(result.mpData) + y * result.mRowPitch + (column + x) * 4, texel, 4);
            }
        column += kCellSize;
    }
    texture->Unlock(&result);
    return true;
}

}  // namespace particlesheettexture
