#pragma once
// The display names of the texture types (K3Texture::mType) and which types hold colours.
#include <cstdint>

// "Unknown" for 0 up to "PrefilteredEnvCubeMapHDRScaled" for 35; "InvalidMap" for any other.
const char* TextureTypeName(int32_t type);
// Whether a type's texels are colours: detail, environment, specular colour, toon lookup,
// diffuse colour and emissive maps.
bool IsColorTextureType(int32_t type);
