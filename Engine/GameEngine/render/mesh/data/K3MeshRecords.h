#pragma once
// Small records of a mesh's data: the texture slots a batch reads, bone and local-transform
// palette entries, and the CPU-skinning entries. All are stored through their descriptions.
#include <cstdint>

#include "containers/BitSetBase.h"
#include "containers/DCArray.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/base/Flags.h"
#include "core/text/MetaTypeName.h"
#include "core/math/shapes/Sphere.h"
#include "core/text/Symbol.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

// The two mesh textures a batch samples (-1: none). Stored sparsely: per index that is set,
// its slot number (uint32) and the index (int32), then -1.
struct K3MeshTextureIndices {
    static constexpr int32_t kSlotCount = 2;
    int32_t mIndex[kSlotCount] = {-1, -1};
    bool operator==(const K3MeshTextureIndices&) const = default;
};

struct K3MeshBonePaletteEntry {
    Symbol mBoneName;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    int32_t mNumVerts = 0;
};

struct K3MeshLocalTransformEntry {
    Transform mTransform;
    int32_t mCameraFacingType = 0;
};

// Copied as plain 16-byte records.
struct K3MeshCPUSkinningEntry {
    uint32_t mNumVerts = 0;
    uint32_t mBoneCount = 0;
    uint16_t mBoneIndices[4] = {0, 0, 0, 0};
};
static_assert(sizeof(K3MeshCPUSkinningEntry) == 16);

// Which passes, channels and shader inputs a mesh's materials need.
struct K3MaterialRequirements {
    BitSetBase<1> mPasses;
    BitSetBase<2> mChannels;
    BitSetBase<2> mInputs;
};

// One draw of a level of detail: its vertex and index ranges, textures, material and palettes.
struct K3MeshBatch {
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    Flags mBatchUsage;
    uint32_t mMinVertIndex = 0;
    uint32_t mMaxVertIndex = 0;
    uint32_t mStartIndex = 0;
    uint32_t mNumPrimitives = 0;
    K3MeshTextureIndices mTextureIndices;
    int32_t mMaterialIndex = -1;
    int32_t mBonePaletteIndex = -1;
    int32_t mLocalTransformIndex = -1;
    uint32_t mAdjacencyStartIndex = 0;
};

// One level of detail: its batches (default and shadow), streams, bounds and bones.
struct K3MeshLOD {
    DCArray<K3MeshBatch> mBatches[2];
    BitSetBase<1> mVertexStreams;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    uint32_t mVertexStateIndex = 0;
    uint32_t mNumPrimitives = 0;
    uint32_t mNumBatches = 0;
    float mPixelSize = 0.0f;
    DCArray<Symbol> mBones;
};

// A texture the mesh samples, with the bounds of the geometry using it and its texel density.
struct K3MeshTexture {
    int32_t mTextureType = -1;  // none until stored data names one
    Handle<K3Texture> mhTexture;
    Symbol mNameSymbol;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    float mMaxObjAreaPerUVArea = 0.0f;
    float mAverageObjAreaPerUVArea = 0.0f;
};

// A material the mesh's batches name by index.
struct K3MeshMaterial {
    Handle<PropertySet> mhMaterial;
    Symbol mBaseMaterialName;
    Symbol mLegacyRenderTextureProperty;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    Flags mFlags;
};

// A material that replaces the one at `mMaterialIndex`.
struct K3MeshMaterialOverride {
    Handle<PropertySet> mhOverrideMaterial;
    uint32_t mMaterialIndex = 0;
};

KV_META_STRUCT_NAME(K3MeshTexture)
KV_META_STRUCT_NAME(K3MeshMaterial)
KV_META_STRUCT_NAME(K3MeshMaterialOverride)
KV_META_DECLARE_TYPE(K3MeshTexture)
KV_META_DECLARE_TYPE(K3MeshMaterial)
KV_META_DECLARE_TYPE(K3MeshMaterialOverride)
KV_META_STRUCT_NAME(K3MaterialRequirements)
KV_META_STRUCT_NAME(K3MeshBatch)
KV_META_STRUCT_NAME(K3MeshLOD)
KV_META_DECLARE_TYPE(K3MaterialRequirements)
KV_META_DECLARE_TYPE(K3MeshBatch)
KV_META_DECLARE_TYPE(K3MeshLOD)
KV_META_STRUCT_NAME(K3MeshTextureIndices)
KV_META_STRUCT_NAME(K3MeshBonePaletteEntry)
KV_META_STRUCT_NAME(K3MeshLocalTransformEntry)
KV_META_STRUCT_NAME(K3MeshCPUSkinningEntry)
KV_META_DECLARE_TYPE(K3MeshTextureIndices)
KV_META_DECLARE_TYPE(K3MeshBonePaletteEntry)
KV_META_DECLARE_TYPE(K3MeshLocalTransformEntry)
KV_META_DECLARE_TYPE(K3MeshCPUSkinningEntry)
