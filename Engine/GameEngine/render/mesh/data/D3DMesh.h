#pragma once
// The mesh resource ("d3dmesh"): a name, lightmap settings, the geometry (K3MeshData), the
// resources embedded in the file and the mesh's "Mesh Properties" set.
//
// Stored layout: the members in description order (mName, mVersion, mToolProps,
// mLightmapUVGenerationType, mLightmapTexelAreaPerSurfaceArea, mLightmapGlobalScale,
// mLightmapTexCoordVersion, mLightmapTextureWidth, mLightmapTextureHeight; written with
// mVersion 36); from version 22 on the embedded resources (int32 count, then per resource its
// name Symbol, the uint64 name CRC of its type and a block holding the object); an int32 that
// announces a block skipped unread when non-zero (written 0); then a block holding the mesh
// data. Meshes older than version 19 are refused.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/callbacks/Callbacks.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/mesh/data/K3MeshData.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/propertyset/ToolProps.h"

class D3DMesh {
public:
    static constexpr int32_t kStoredVersion = 36;
    // The oldest version read, and the first with embedded resources.
    static constexpr int32_t kOldestVersion = 19;
    static constexpr int32_t kFirstVersionWithResources = 22;

    D3DMesh() = default;
    // ReleaseData, then the properties lock and the name go.
    ~D3DMesh();
    D3DMesh(const D3DMesh&) = delete;
    D3DMesh& operator=(const D3DMesh&) = delete;

    // Calls and clears the release callbacks, empties the mesh data and lets the embedded
    // resources go (dropped from the cache when nothing else holds them).
    void ReleaseData();
    // Finds or makes the set "\"<name>\" Mesh Properties" in the handle object cache
    // ("kvcache"), filled with the mesh data's keys when new, and locks it in
    // mhMeshProperties. Nothing without a cache.
    void CreateMeshProperties();
    // The name of that set.
    static String MakeMeshPropertiesName(const String& meshName);

    // Operations 74, 75, 72, 54 and 77.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                             void* pUserData);
    static int MetaOperation_RegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                              void* pUserData);
    static int MetaOperation_Preload(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);
    static int MetaOperation_GetVramSize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                         void* pUserData);

    String mName;
    int32_t mVersion = 0;
    HandleLock<PropertySet> mhMeshProperties;
    Callbacks mReleaseCallbacks;
    ToolProps mToolProps;
    K3MeshData mMeshData;
    DCArray<HandleBase> mInternalResources;
    int32_t mLightmapUVGenerationType = 1;
    float mLightmapTexelAreaPerSurfaceArea = 0.0f;
    float mLightmapGlobalScale = 1.0f;
    int32_t mLightmapTexCoordVersion = 0;
    uint32_t mLightmapTextureWidth = 0;
    uint32_t mLightmapTextureHeight = 0;

private:
    int SerializeInternalResources(MetaStream* stream);
    int ReadInternalResource(MetaStream* stream);
};

KV_META_CLASS_NAME(D3DMesh)
KV_META_DECLARE_TYPE(D3DMesh)
