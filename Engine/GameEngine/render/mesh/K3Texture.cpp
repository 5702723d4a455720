/*
 * Creates the GPU texture from a description, settling the memory category before creation and the
 * surface counters only after it succeeds.
 */
#include "render/mesh/K3Texture.h"

bool K3Texture::Create(const K3TextureCreateDesc& desc) {
    const int32_t category = desc.mMemoryCategory != 0              ? desc.mMemoryCategory
                             : desc.mUsage == eResourceUsage_RenderTarget ? 1
                                                                          : 10;
    SetMemoryCategory(category);
    if (!CreateFromDescription(desc))
        return false;
    // Six faces with 3 mips give 18.
    mNumSurfacesRequested = mNumSurfacesRequired = mNumSurfacesLoaded = GetFaceCount() * mNumMipLevels;
    return true;
}
