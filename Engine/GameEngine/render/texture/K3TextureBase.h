#pragma once
// What every platform's texture shares: its name, size, layout, surface format, gamma,
// multisampling, usage, mip bookkeeping and graphics memory record.
#include <cstdint>

#include "core/text/String.h"
#include "render/core/K3RenderResource.h"
#include "render/dx11/GFXPlatform.h"
#include "render/texture/K3SamplerStateBlock.h"
#include "render/texture/SurfaceFormatInfo.h"

class K3TextureBase : public K3RenderResource {
public:
    String mName;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mDepth = 1;
    uint32_t mArraySize = 1;
    uint32_t mNumMipLevels = 1;
    int32_t mTextureLayout = eTextureLayout_2D;
    int32_t mSurfaceFormat = -1;
    int32_t mSurfaceMultisample = eSurfaceMultisample_None;
    int32_t mSurfaceGamma = eSurfaceGamma_Unknown;
    int32_t mCreationMode = 0;        // 2 for a wrapped swap-chain buffer
    int32_t mResourceUsage = eResourceUsage_Static;
    uint32_t mNumMipLevelsAllocated = 0;  // the smallest mips, present in the resource
    uint32_t mNumSurfacesRequested = 0;
    uint32_t mNumSurfacesRequired = 0;
    uint32_t mNumSurfacesLoaded = 0;
    K3SamplerStateBlock mSamplerState;
    GFXAccountedResource mMemory;
};
