#pragma once
// The geometry of a mesh: levels of detail with their batches, the vertex states they draw
// from, textures, materials, bone and local-transform palettes, optional CPU-skinning data,
// bounds and four texture-coordinate transforms.
//
// Stored layout: the members in description order (mLODs, mTextures, mMaterials,
// mMaterialOverrides, mBonePalettes, mLocalTransformPalettes, mMaterialRequirements,
// mVertexStreams, mBoundingBox, mBoundingSphere, mEndianType, mLightmapTexelAreaPerSurfaceArea,
// mPropertyKeyBase, mVertexCount, mFlags), then the texture-coordinate transforms sparsely
// (K3MeshTexCoordTransform), the CPU-skinning data when mFlags has 0x10, and an int32 count of
// vertex states followed by each state (K3GFXVertexState). The buffers' bytes lie in the
// stream's payload section.
#include <cstdint>

#include "containers/BitSetBase.h"
#include "containers/DCArray.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/base/Flags.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/math/shapes/Sphere.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/data/K3MeshCPUSkinningData.h"
#include "render/mesh/data/K3MeshRecords.h"
#include "render/mesh/data/K3MeshTexCoordTransform.h"

class PropertySet;

class K3MeshData {
public:
    // mFlags bits.
    static constexpr int32_t kHasCPUSkinning = 0x10;
    static constexpr int32_t kGPUSkinning = 0x20;

    K3MeshData() = default;
    K3MeshData(const K3MeshData&) = default;
    // Member-wise; the vertex states and CPU-skinning data are shared, not copied.
    K3MeshData& operator=(const K3MeshData&) = default;

    // Assigns an empty mesh data.
    void Clear() { *this = K3MeshData(); }
    // The level of detail for a screen size: the first i below the last whose next level's
    // mPixelSize is exceeded, else the last; 0 with at most one level.
    int32_t SelectLOD(float screenSize) const;
    // Whether an override replaces material `materialIndex` with `material`.
    bool HasMaterialOverride(uint32_t materialIndex, const Handle<PropertySet>& material) const;
    // The GPU memory of every vertex state.
    uint64_t GetGPUMemorySize() const;
    // Every batch of every level names a material that exists.
    bool AreBatchMaterialsValid() const;
    // Waits (bounded, as every creation wait) for the creation jobs of every vertex state;
    // true when all made their buffers.
    bool WaitForVertexStates() const;
    // ORs the program features a batch draws with into `bits`: 0x10 with a lightmap (first
    // texture slot), 0x30 with a static shadow map too; for a skinned batch (usage 0x1) 0x2,
    // 0x6 when every vertex has one bone (usage 0x2), and 0x8 when the mesh skins on the GPU
    // (flag 0x20).
    static void GetBatchFeatureBits(uint32_t& bits, const K3MeshData& data, const K3MeshBatch& batch);
    // The mesh's keys in `set`: "<key base> - Visible" (true), and per material its
    // "Material Override", "LightEnv Group", "Render Scene", "Render Camera", "Render
    // Resolution" and "Render Clear Color".
    void AddMeshProperties(PropertySet* set) const;

    // Operations 74 and 75 (layout above). `pOwner` names the mesh in messages.
    static int Serialize(K3MeshData* data, MetaStream* stream, const char* pOwner);
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                             void* pUserData);

    DCArray<K3MeshLOD> mLODs;
    DCArray<Ptr<K3GFXVertexState>> mVertexStates;
    DCArray<K3MeshTexture> mTextures;
    DCArray<K3MeshMaterial> mMaterials;
    DCArray<K3MeshMaterialOverride> mMaterialOverrides;
    DCArray<DCArray<K3MeshBonePaletteEntry>> mBonePalettes;
    DCArray<DCArray<K3MeshLocalTransformEntry>> mLocalTransformPalettes;
    Ptr<K3MeshCPUSkinningData> mpCPUSkinningData;
    K3MaterialRequirements mMaterialRequirements;
    BitSetBase<1> mVertexStreams;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    K3MeshTexCoordTransform mTexCoordTransforms[K3MeshTexCoordTransform::kSlotCount];
    float mLightmapTexelAreaPerSurfaceArea = 0.0f;
    int32_t mEndianType = 0;
    Symbol mPropertyKeyBase;
    uint32_t mVertexCount = 0;
    Flags mFlags;
};

// "<text> - <suffix>": how the keys of a material or mesh are named after their base.
String AppendKeySuffix(const String& text, const char* suffix);

KV_META_CLASS_NAME(K3MeshData)
KV_META_DECLARE_TYPE(K3MeshData)
