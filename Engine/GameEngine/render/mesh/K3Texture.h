#pragma once
// The texture resource as the renderer core uses it: an empty texture (the pools make them),
// creation from a description with the memory category chosen, and whether it has its GPU
// texture. Loading, streaming and serialisation arrive with the mesh renderer.
#include "render/dx11/K3Texture_DX11.h"

class K3Texture : public K3Texture_DX11 {
public:
    K3Texture() = default;

    // Creates the GPU texture: memory category 1 for render targets, 10 otherwise, unless the
    // description names one; every surface counts as requested, required and loaded.
    bool Create(const K3TextureCreateDesc& desc);
    bool HasGpuTexture() const { return HasResource(); }
};
