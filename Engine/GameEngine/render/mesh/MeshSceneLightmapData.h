#pragma once
// The value of a mesh's "Render Scene Lightmap Data" key: the lightmaps the scene bakes for its
// meshes, one entry per mesh and light quality (0 lowest, 2 highest), the indices of the
// stationary lights baked into them and a flag word. Described member by member.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Flags.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/Handle.h"

struct MeshSceneLightmapData {
    struct Entry {
        Symbol mMeshName;  // resource name of the D3DMesh
        int32_t mQualityGroup = 2;  // stored as "mLightQuality"
        Handle<K3Texture> mhTextures[3];  // stored as "mhTexture[0]" .. "mhTexture[2]"
    };
    DCArray<Entry> mEntries;
    DCArray<uint16_t> mStationaryLightIndices;
    Flags mFlags;
};

using MeshSceneLightmapEntry = MeshSceneLightmapData::Entry;

KV_META_STRUCT_NAME(MeshSceneLightmapData::Entry)
KV_META_STRUCT_NAME(MeshSceneLightmapData)
KV_META_DECLARE_TYPE(MeshSceneLightmapData::Entry)
KV_META_DECLARE_TYPE(MeshSceneLightmapData)
