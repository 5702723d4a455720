#pragma once
// The value of a mesh's "Render Scene Lightmap Data" key: the lightmaps the scene bakes for its
// meshes, one entry per mesh and quality group (0 lowest, 2 highest). Described member by
// member; the word after the quality group is stored but not read.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/Handle.h"

struct MeshSceneLightmapEntry {
    Symbol mMeshName;  // resource name of the D3DMesh
    int32_t mQualityGroup = 0;
    uint32_t mUnused = 0;
    Handle<K3Texture> mhTextures[3];
};

struct MeshSceneLightmapData {
    DCArray<MeshSceneLightmapEntry> mEntries;
};

KV_META_STRUCT_NAME(MeshSceneLightmapEntry)
KV_META_STRUCT_NAME(MeshSceneLightmapData)
KV_META_DECLARE_TYPE(MeshSceneLightmapEntry)
KV_META_DECLARE_TYPE(MeshSceneLightmapData)
