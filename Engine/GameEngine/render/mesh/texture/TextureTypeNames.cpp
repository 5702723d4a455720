/*
 * Turns a texture type number into its display name through a table indexed by that number, and
 * answers from a fixed list of numbers whether the type holds colours.
 */
#include "render/mesh/texture/TextureTypeNames.h"

#include <iterator>

namespace {

// A name's position is its type number, so the unused entries must stay: without "UNUSED0" at 4,
// "DetailMap" would move from 8 to 7 and no longer match case 8 below.
constexpr const char* kTextureTypeNames[] = {
    "Unknown",          "LightMapV0",         "BumpMap",
    "NormalMap",        "UNUSED0",            "UNUSED1",
    "SubsurfaceScatteringMapV0", "SubsurfaceScatteringMap", "DetailMap",
    "StaticShadowMap",  "LightmapHDR",        "SharpDetailMap",
    "EnvMap",           "SpecularColorMap",   "ToonLookupMap",
    "DiffuseColorMap",  "OutlineMap",         "LightmapHDRScaled",
    "EmissiveMap",      "ParticleProperties", "BrushNormalMap",
    "UNUSED2",          "NormalGlossMap",     "LookupMap",
    "AmbientOcclusionMap", "PrefilteredEnvCubeMapHDR", "BrushLookupMap",
    "Vector2Map",       "NormalDxDyMap",      "PackedSDFMap",
    "SingleChannelSDFMap", "LightmapDirection", "LightmapStaticShadows",
    "LightStaticShadowMapAtlas", "LightStaticShadowMap", "PrefilteredEnvCubeMapHDRScaled",
};

}  // namespace

const char* TextureTypeName(int32_t type) {
    if (type < 0 || type >= int32_t(std::size(kTextureTypeNames)))
        return "InvalidMap";
    return kTextureTypeNames[type];
}

bool IsColorTextureType(int32_t type) {
    switch (type) {
        case 8: case 12: case 13: case 14: case 15: case 18: return true;
        default: return false;
    }
}
