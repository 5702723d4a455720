// The mesh's pass set-up (the programs of every triangle set), the draw of one mesh instance
// and the draws of one triangle set into the lists of the views that see it: the pre-pass and
// its "equal" re-draw, the stencil mask writes, the main, shadow, linear-depth, outline, glow
// and velocity draws. A batch whose indices lead outside the mesh is left out, told once.
#include <algorithm>
#include <new>

#include "core/console/ConsoleBase.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/material/K3MaterialCompiledData.h"
#include "render/material/K3MaterialData.h"
#include "render/material/MaterialSystemTables.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/overlay/BlendMode.h"
#include "render/target/FrameRenderTargets.h"
#include "render/texture/RenderTexture.h"

namespace {

// Material pass types.
enum MeshPassType : int32_t {
    ePass_Main = 0,
    ePass_PreZ = 1,
    ePass_GBuffer = 3,
    ePass_ShadowMap = 6,
    ePass_Glow = 7,
    ePass_Outline = 8,
    ePass_Velocity = 9,
    ePass_LinearDepth = 10,
    ePass_LineGenerate = 11,
    ePass_LineRasterize = 12,
    ePass_LineLinearDepth = 13,
};

// Draw lists of a view.
constexpr int32_t kListPrePass = 0;
constexpr int32_t kListMaskSecond = 1;
constexpr int32_t kListOpaque = 5;
constexpr int32_t kListAlpha = 6;
constexpr int32_t kListAfterPost = 7;
constexpr int32_t kListGlow = 10;
constexpr int32_t kListVelocity = 11;
constexpr int32_t kListShadow = 12;
constexpr int32_t kListLinearDepth = 13;
constexpr int32_t kListLines = 14;
constexpr int32_t kListMaskThird = 15;
// Draw flags of the line draws that are program variants: the lines read the scene's linear
// depth, and test the stencil mask.
constexpr uint32_t kLineVariantLinearDepth = 0x40000;
constexpr uint32_t kLineVariantMaskTest = 0x4000000;
// The shadow map of a directional light's cascades at level 0 (view kind 4): drawn instanced,
// one instance a cascade ("MESH_SHADOW_CASCADE", feature 48).
constexpr int32_t kCascadeShadowViewKind = 4;
constexpr uint32_t kCascadeShadowVariant = 1u << (48 - 37);

constexpr int32_t kSceneBlockId = 1;  // "BufferScene"
constexpr int32_t kBatchBlockId = 4;
constexpr int32_t kMeshBatchBlockId = 22;
constexpr int32_t kLightmapTextureId = 80;
constexpr int32_t kStaticShadowTextureId = 41;
constexpr int32_t kMaterialInputTextureId = 83;  // "Sampler_sMaterialInput0"
constexpr int32_t kMaterialColorBlockId = 25;     // "BufferMaterialVertex": the material's first block
constexpr uint32_t kMaskStencil = 0x40;
// Variant features (bit n is feature 37 + n) the lighting of a draw turns on.
constexpr uint32_t kVariantEnvLighting = 1u << (41 - 37);
constexpr uint32_t kVariantKeyLight = 1u << (43 - 37);
constexpr uint32_t kVariantPointShadow = 1u << (44 - 37);
constexpr uint32_t kVariantSpotShadow = 1u << (45 - 37);

// At Medium2 an object list led by a shadowed light draws with the shadow variants: a spot
// light's (ENV_LIGHT_SPOT_SHADOW), or a point light's, which adds ENV_LIGHT_POINT_SHADOW.
uint32_t MeshShadowVariantKey(int32_t techniqueLevel, uint32_t objectFlags) {
    if (techniqueLevel != 2 || (objectFlags & K3LightEnvGroupInstance::kFlagShadowedFirst) == 0)
        return 0;
    return kVariantSpotShadow | ((objectFlags & K3LightEnvGroupInstance::kFlagShadowedPoint) != 0 ? kVariantPointShadow : 0u);
}

// A copy of `value` on the frame heap, or null.
template <class T>
T* MeshPassHeapCopy(LinearHeap& heap, const T& value) {
    void* block = heap.Alloc(int32_t(sizeof(T)), uint32_t(alignof(T)));
    return block != nullptr ? new (block) T(value) : nullptr;
}

void SetMaskBit(uint32_t (&mask)[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

// An optional index (-1: none) that, when given, lies below `count`.
bool MeshPassIndexFits(int32_t index, int32_t count) { return index == -1 || (index >= 0 && index < count); }

// `features` with the single-bone skinning features when `batch` is a rigid batch of a skinned
// mesh that has a local-transform palette and the technique has those programs.
uint32_t FacingPaletteFeatures(const K3MeshData& data, const K3MeshBatch& batch, uint32_t features,
                               int32_t techniqueClass) {
    constexpr uint32_t kSkinnedSingle = 0x6u;
    if ((data.mFlags.mFlags & 0x1u) == 0 || (features & 0x2u) != 0 || batch.mLocalTransformIndex < 0)
        return features;
    const uint64_t resolved = K3EffectTypes::ResolveProgramFeatures(0, features | kSkinnedSingle, techniqueClass);
    return (resolved & kSkinnedSingle) == kSkinnedSingle ? features | kSkinnedSingle : features;
}

// The effect a material pass type draws with, or -1.
int32_t PassEffectType(int32_t passType) {
    const K3MaterialPassRow* row = MaterialSystemTables::GetPass(passType);
    return row != nullptr ? row->mEffectType : -1;
}

struct TriangleSetDraw {
    K3MaterialInstance* mpMaterial = nullptr;
    K3EffectParameters* mpParameters = nullptr;
    const K3GFXVertexState* mpVertexState = nullptr;
    K3RenderInst mBase;
    uint32_t mObjectFlags = 0;  // the lighting and pass-class flags (draw items carry no flag word yet)
    uint32_t mVariantKey = 0;
    int32_t mBlendMode = 0;
    int32_t mStencilValue = 0;
    bool mbAlpha = false;
    bool mbAlphaDepth = false;
    bool mbMaskWrite = false;
    bool mbMaskTest = false;
    bool mbOutline = false;
    bool mbShadow = false;
    bool mbGlow = false;
    bool mbLinearDepth = false;
};

}  // namespace

// ---- Pass set-up -------------------------------------------------------------------------

K3MaterialInstance* RenderObject_Mesh::BatchMaterial(const MeshInstance& instance, const K3MeshBatch& batch) const {
    const int32_t slot = batch.mMaterialIndex;
    if (slot < 0 || slot >= instance.mMaterialIndices.GetSize())
        return nullptr;
    const int32_t index = instance.mMaterialIndices[slot];
    if (index < 0 || size_t(index) >= mMaterials.size())
        return nullptr;
    return mMaterials[size_t(index)].get();
}

void RenderObject_Mesh::SetUpPasses(int32_t techniqueClass, uint32_t passKey) {
    mPassFlags = 0;
    for (MeshInstance& instance : mMeshInstanceList) {
        instance.mInstancePassFlags = 0;
        D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (mesh == nullptr)
            continue;
        const K3MeshData& data = mesh->mMeshData;
        bool complete = true;
        const int32_t lods = std::min(data.mLODs.GetSize(), instance.mLODs.GetSize());
        for (int32_t l = 0; l < lods && complete; ++l)
            for (int32_t k = 0; k < 2 && complete; ++k) {
                const DCArray<K3MeshBatch>& batches = data.mLODs[l].mBatches[k];
                DCArray<TriangleSetInstance>& sets = instance.mLODs[l].mTriangleSets[k];
                for (int32_t i = 0; i < batches.GetSize() && i < sets.GetSize() && complete; ++i)
                    complete = SetUpTriangleSetPasses(instance, sets[i], data, batches[i],
                                                      BatchMaterial(instance, batches[i]), techniqueClass, passKey);
            }
        mPassFlags |= instance.mInstancePassFlags;
    }
    mPassKey = passKey;
    mPassTechnique = techniqueClass;
    ClearDirty(32);
}

bool RenderObject_Mesh::SetUpTriangleSetPasses(MeshInstance& instance, TriangleSetInstance& set,
                                               const K3MeshData& data, const K3MeshBatch& batch,
                                               K3MaterialInstance* material, int32_t techniqueClass,
                                               uint32_t passKey) {
    std::fill(std::begin(set.mpPrograms), std::end(set.mpPrograms), nullptr);
    const K3MaterialCompiledData* variant = material != nullptr ? material->GetCompiledData() : nullptr;
    if (material == nullptr || material->mpMaterialData == nullptr || variant == nullptr)
        return true;
    uint32_t features = 0;
    K3MeshData::GetBatchFeatureBits(features, data, batch);
    if (passKey != 0 && data.mVertexStreams.IsSet(6) && instance.mbHasLightmaps)
        features |= 0x10u;
    // A rigid batch of a skinned mesh with local transforms draws through the single-bone
    // skinned programs, its vertices' first bone index picking the facing palette's transform
    // (where the level has those programs; elsewhere it keeps its own).
    const uint32_t facing = FacingPaletteFeatures(data, batch, features, techniqueClass);
    set.mbFacingPalette = facing != features;
    features = facing;
    set.mProgramKey = K3EffectTypes::ResolveProgramFeatures(0, features, techniqueClass);
    const int32_t blendClass = MaterialSystemTables::GetBlendModeClass(material->mEffectiveBlendMode);
    bool found = true;
    for (const K3MaterialPassData& pass : variant->mPasses) {
        if (pass.mPassType < 0 || pass.mPassType >= TriangleSetInstance::kProgramSlotCount)
            continue;
        if (pass.mBlendMode != blendClass)
            continue;
        if (pass.mPassType == ePass_ShadowMap && (material->mFlags & K3MaterialInstance::eCastsShadows) == 0)
            continue;
        const int32_t effectType = PassEffectType(pass.mPassType);
        K3EffectCacheProgram* program = nullptr;
        if (effectType >= 0) {
            const uint64_t key = K3EffectTypes::ResolveProgramFeatures(effectType, features, techniqueClass);
            program = K3EffectCache::FindProgram(effectType, key, pass.mMaterialCrc, techniqueClass);
        }
        set.mpPrograms[pass.mPassType] = program;
        instance.mInstancePassFlags |= 1u << pass.mPassType;
        found = found && program != nullptr;
    }
    return found;
}

// ---- Batch checks ------------------------------------------------------------------------

bool RenderObject_Mesh::CheckBatch(const MeshInstance& instance, const K3MeshData& data,
                                   const MeshLODInstance& lodInstance, const K3MeshBatch& batch) const {
    if (batch.mMaterialIndex >= instance.mMaterialIndices.GetSize())
        return false;
    if (batch.mMaterialIndex >= 0) {
        const int32_t material = instance.mMaterialIndices[batch.mMaterialIndex];
        if (material >= 0 && size_t(material) >= mMaterials.size())
            return false;
    }
    for (int32_t slot = 0; slot < K3MeshTextureIndices::kSlotCount; ++slot) {
        const int32_t texture = batch.mTextureIndices.mIndex[slot];
        if (!MeshPassIndexFits(texture, instance.mTextureInstanceIndices.GetSize()))
            return false;
    }
    if (!MeshPassIndexFits(batch.mBonePaletteIndex, data.mBonePalettes.GetSize()) ||
        !MeshPassIndexFits(batch.mLocalTransformIndex, data.mLocalTransformPalettes.GetSize()))
        return false;
    if (lodInstance.mVertexStateIndex >= uint32_t(instance.mVertexStates.GetSize()))
        return false;
    const K3GFXVertexState* state = instance.mVertexStates[int32_t(lodInstance.mVertexStateIndex)].mpVertexState.Get();
    if (state == nullptr)
        return false;
    if (batch.mMinVertIndex > batch.mMaxVertIndex)
        return false;
    if (const K3GFXBuffer* indices = state->mpIndexBuffer.Get()) {
        const uint64_t end = uint64_t(batch.mStartIndex) + 3u * uint64_t(batch.mNumPrimitives);
        if (end > indices->mElementCount)
            return false;
    } else if (batch.mNumPrimitives != 0) {
        return false;
    }
    const uint32_t vertices = state->GetVertexCount();
    return vertices == 0 || batch.mMaxVertIndex < vertices;
}

// ---- Instance draw -----------------------------------------------------------------------

void RenderObject_Mesh::RenderMeshInstance(const MeshDrawContext& context, MeshInstance& instance,
                                           const MeshObjectDraw& object, MeshViewRecord* views, int32_t viewCount,
                                           const MeshLODProjection& projection) {
    instance.mDrawnLOD = -1;
    if (!instance.mbVisible)
        return;
    D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    if (mesh == nullptr || mesh->mMeshData.mLODs.GetSize() == 0)
        return;
    const K3MeshData& data = mesh->mMeshData;
    const int32_t lodCount = data.mLODs.GetSize();
    int32_t lod = 0;
    if (projection.mInvDepth > 0.0f) {
        const float radius = data.mBoundingSphere.mRadius;
        const float size = instance.mpSizedMesh == mesh && instance.mSizedRadius == radius
                               ? instance.mProjectedSize
                               : meshdraw::ProjectedSize(radius, projection);
        if (size < 1.0f)
            return;
        lod = data.SelectLOD(size * mLODScale * GetGlobalLODScale());
    }
    lod = std::clamp(lod + mLODBias, 0, lodCount - 1);
    const K3MeshLOD& meshLOD = data.mLODs[lod];
    if (meshLOD.mNumPrimitives == 0 || (lod > 0 && meshLOD.mPixelSize < 1.0f))
        return;
    if (lod >= instance.mLODs.GetSize())
        return;
    MeshLODInstance& lodInstance = instance.mLODs[lod];
    instance.mDrawnLOD = lod;
    // Skinned on the GPU: the pass poses, and the lines read, this level's vertex state.
    UseSkinnedState(instance, lodInstance.mVertexStateIndex);
    if (lodInstance.mVertexStateIndex < uint32_t(instance.mVertexStates.GetSize()))
        if (K3GFXVertexState* state = instance.mVertexStates[int32_t(lodInstance.mVertexStateIndex)].mpVertexState.Get())
            if (context.mpFrame != nullptr)
                state->PrepareForFrame(*context.mpFrame);

    // The procedural lines of this draw: every view's line record starts empty.
    instance.mbLinesThisFrame = false;
    for (int32_t v = 0; v < viewCount; ++v) {
        views[v].mLines = MeshViewLines();
        views[v].mpFacingPalettes = nullptr;
        views[v].mFacingPaletteCount = 0;
    }
    if (lodInstance.mVertexStateIndex < uint32_t(instance.mVertexStates.GetSize()))
        if (const K3GFXVertexState* state =
                instance.mVertexStates[int32_t(lodInstance.mVertexStateIndex)].mpVertexState.Get())
            PrepareInstanceLines(context, instance, meshLOD, *state, views, viewCount);

    // A skinned mesh with CPU skinning has a job skin this level's state into frame memory;
    // one without hands its bone matrices to the draws: one group per palette, which the
    // triangle sets of that palette add.
    int32_t paletteCount = 0;
    K3EffectParameterGroup* paletteGroups = nullptr;
    if (data.mFlags.Test(0x1) && data.mpCPUSkinningData != nullptr)
        SubmitCPUSkinning(context, instance, lodInstance.mVertexStateIndex, data);
    else if (data.mFlags.Test(0x1))
        paletteGroups = BindInstanceSkinning(context, instance, &paletteCount);
    // Skinned instances (on the CPU or not) also turn their camera-facing transforms.
    if (data.mFlags.Test(0x1))
        BuildCameraFacingPalettes(context, data, views, viewCount);

    // The lightmaps of baked lighting, one group of the instance's parameters.
    K3EffectParameters instanceParameters;
    if (context.mPassKey != 0 && instance.mbHasLightmaps) {
        uint32_t mask[4] = {};
        K3Texture* textures[3] = {};
        for (int32_t i = 0; i < 3; ++i) {
            if (i == 2 && mTechniqueLevel == 0)
                break;
            textures[i] = instance.mhLightmaps[i].GetObject();
            if (textures[i] != nullptr)
                SetMaskBit(mask, kLightmapTextureId + i);
        }
        if (K3EffectParameterGroup* group = instanceParameters.AddGroupFromMask(*context.mpHeap, mask))
            for (int32_t i = 0; i < 3; ++i)
                if (textures[i] != nullptr) {
                    group->SetTexture(kLightmapTextureId + i, textures[i]);
                    if (context.mpFrame != nullptr)
                        textures[i]->MarkUsed(*context.mpFrame);
                }
    }

    for (int32_t k = 0; k < 2; ++k) {
        const uint32_t passMask = k == 0 ? ~kShadowListMask : kShadowListMask;
        const DCArray<K3MeshBatch>& batches = meshLOD.mBatches[k];
        DCArray<TriangleSetInstance>& sets = lodInstance.mTriangleSets[k];
        for (int32_t j = 0; j < sets.GetSize() && j < batches.GetSize(); ++j) {
            TriangleSetInstance& set = sets[j];
            if (set.mbLeftOut)
                continue;  // its material or a texture could not be had
            if (!set.mbBadBatch && !CheckBatch(instance, data, lodInstance, batches[j]))
                set.mbBadBatch = true;
            if (set.mbBadBatch) {
                if (!set.mbBadBatchReported)
                    ConsolePrintf("Mesh \"%s\": batch %d of list %d of LOD %d leads outside the mesh; not drawn\n",
                                  mesh->mName.c_str(), j, k, lod);
                set.mbBadBatchReported = true;
                continue;
            }
            MeshObjectDraw withInstance = object;
            withInstance.mParameters = object.mParameters;
            if (instanceParameters.mpHead != nullptr)
                withInstance.mParameters.Merge(*context.mpHeap, instanceParameters);
            const int32_t palette = batches[j].mBonePaletteIndex;
            if (paletteGroups != nullptr && (set.mProgramKey & 0x2u) != 0 && !set.mbFacingPalette && palette >= 0 &&
                palette < paletteCount)
                withInstance.mParameters.AddExistingGroup(*context.mpHeap, &paletteGroups[palette]);
            RenderTriangleSet(context, passMask, instance, lodInstance, data, batches[j], set, withInstance, views,
                              viewCount, j + 2);
        }
    }
}

// ---- Triangle-set draws ------------------------------------------------------------------

namespace {

// The variant keys resolved lately on this thread. The resolution depends on its arguments,
// the feature level and the fixed effect tables alone, and a frame asks the same few
// questions for every draw; walking the feature rules each time was a large part of a draw.
struct MeshVariantKeyRow {
    uint64_t mFeatures = 0;
    uint32_t mRequested = 0;
    uint32_t mResolved = 0;
    int32_t mEffectType = -1;  // -1: empty
    int32_t mLevel = 0;
    int32_t mFeatureLevel = 0;
};
struct MeshVariantKeyMemo {
    static constexpr uint32_t kEntries = 64;
    MeshVariantKeyRow mRows[kEntries];

    uint32_t Resolve(int32_t effectType, uint64_t features, uint32_t requested, int32_t level) {
        // Only questions with an answer are kept (an unknown type or level answers 0 with a
        // message each time, as before).
        if (K3EffectTypes::Get(effectType) == nullptr || level < 0 || level >= kK3TechniqueCount)
            return K3EffectTypes::ResolveVariantKey(effectType, features, requested, level);
        const int32_t featureLevel = K3EffectTypes::GetFeatureLevel();
        uint64_t hash = features * 0x9E3779B97F4A7C15ull ^ (uint64_t(requested) << 7) ^ uint64_t(uint32_t(effectType)) ^
                        (uint64_t(uint32_t(level)) << 40) ^ (uint64_t(uint32_t(featureLevel)) << 44);
        hash ^= hash >> 29;
        MeshVariantKeyRow& row = mRows[(hash * 0xBF58476D1CE4E5B9ull) >> 58];
        if (row.mEffectType != effectType || row.mFeatures != features || row.mRequested != requested ||
            row.mLevel != level || row.mFeatureLevel != featureLevel) {
            row.mResolved = K3EffectTypes::ResolveVariantKey(effectType, features, requested, level,
                                                             K3EffectTypes::kPlatformNumber, featureLevel);
            row.mEffectType = effectType;
            row.mFeatures = features;
            row.mRequested = requested;
            row.mLevel = level;
            row.mFeatureLevel = featureLevel;
        }
        return row.mResolved;
    }
};

// The program of `slot` for this frame, or null.
K3EffectCacheVariant* MeshPassVariant(const MeshDrawContext& context, const RenderObject_Mesh::TriangleSetInstance& set,
                                      int32_t slot, uint32_t variantKey, int32_t level) {
    K3EffectCacheProgram* program = set.mpPrograms[slot];
    if (program == nullptr)
        return nullptr;
    thread_local MeshVariantKeyMemo memo;
    const uint32_t key = memo.Resolve(program->mEffectType, program->mProgramFeatures, variantKey, level);
    return K3EffectCache::GetEffectForFrame(context.mpFrame, context.mFrameNumber, program, key);
}

// The programs one triangle set's views found this frame. Each view asks for the same slots
// with the same key, and the effect cache's search (under its lock) for each view's draws was a
// large part of a draw: a set searches once a slot and key. Only a variant whose creation has
// succeeded is kept; one still being made is asked for again, as each ask queues the frame's
// wait for it. The cache keeps its variants in the order of their last use, which its eviction
// reads: `Settle` asks again for those whose last use came after a later first one, so the
// cache ends in the order the searches for every view would have left.
class MeshSetVariants {
public:
    MeshSetVariants(const MeshDrawContext& context, const RenderObject_Mesh::TriangleSetInstance& set, int32_t level)
        : mContext(context), mSet(set), mLevel(level) {}

    K3EffectCacheVariant* Get(int32_t slot, uint32_t variantKey) {
        int32_t i = 0;
        while (i < mKeptCount && (mKept[i].mSlot != slot || mKept[i].mVariantKey != variantKey))
            ++i;
        if (i < mKeptCount && mKept[i].mbReusable) {
            Touch(mUsed, &mUsedCount, mKept[i].mpVariant);
            return mKept[i].mpVariant;
        }
        if (i == kKept) {
            // Nothing more is followed: the cache's order is put right before it moves again.
            Settle();
            return MeshPassVariant(mContext, mSet, slot, variantKey, mLevel);
        }
        K3EffectCacheVariant* variant = MeshPassVariant(mContext, mSet, slot, variantKey, mLevel);
        if (i == mKeptCount)
            ++mKeptCount;
        mKept[i] = {slot, variantKey, variant, variant != nullptr && variant->mCreation.IsDoneAndSucceeded()};
        if (variant != nullptr) {  // a variant not found moves nothing
            Touch(mUsed, &mUsedCount, variant);
            Touch(mSearched, &mSearchedCount, variant);
        }
        return variant;
    }

    // Before any other search of the cache, and at the set's end.
    void Settle() {
        int32_t same = 0;
        while (same < mUsedCount && same < mSearchedCount && mUsed[same] == mSearched[same])
            ++same;
        for (int32_t u = same; u < mUsedCount; ++u)
            for (int32_t i = 0; i < mKeptCount; ++i)
                if (mKept[i].mpVariant == mUsed[u]) {
                    MeshPassVariant(mContext, mSet, mKept[i].mSlot, mKept[i].mVariantKey, mLevel);
                    break;
                }
        mUsedCount = mSearchedCount = 0;
    }

private:
    static constexpr int32_t kKept = 8;
    struct Kept {
        int32_t mSlot;
        uint32_t mVariantKey;
        K3EffectCacheVariant* mpVariant;
        bool mbReusable;
    };
    // Moves `variant` to the end of `order` (the newest last).
    static void Touch(K3EffectCacheVariant** order, int32_t* pCount, K3EffectCacheVariant* variant) {
        int32_t at = 0;
        while (at < *pCount && order[at] != variant)
            ++at;
        if (at == *pCount)
            ++*pCount;
        for (; at + 1 < *pCount; ++at)
            order[at] = order[at + 1];
        order[*pCount - 1] = variant;
    }

    const MeshDrawContext& mContext;
    const RenderObject_Mesh::TriangleSetInstance& mSet;
    int32_t mLevel;
    Kept mKept[kKept];
    int32_t mKeptCount = 0;
    K3EffectCacheVariant* mUsed[kKept];      // the followed variants by last use since the last settling
    K3EffectCacheVariant* mSearched[kKept];  // ... and by their last search of the cache
    int32_t mUsedCount = 0;
    int32_t mSearchedCount = 0;
};

// A row's render state, made once a triangle set for each combination of the few things that
// differ between its views (`key`, below `Count`): the rest of what it is made from is the set's.
template <uint32_t Count>
class MeshRowStates {
public:
    template <class Make>
    const K3RenderStateBlock& Get(uint32_t key, Make&& make) {
        if (((mMade >> key) & 1u) == 0) {
            mStates[key] = make();
            mMade |= 1u << key;
        }
        return mStates[key];
    }

private:
    static_assert(Count <= 32, "one bit a state");
    K3RenderStateBlock mStates[Count];
    uint32_t mMade = 0;
};

// Appends a copy of `draw` with `program` to list `list` of `view`; null when the view has no
// such list or the draw has no program.
K3RenderInst* MeshPassAppend(RenderView& view, int32_t list, const K3RenderInst& draw,
                             const K3EffectParameters& parameters, K3EffectCacheVariant* program, uint64_t sortKey) {
    if (program == nullptr)
        return nullptr;
    RenderPass* pass = view.GetPass(list);
    if (pass == nullptr)
        return nullptr;
    K3RenderInst* item = pass->NewInstWithParameters(parameters);
    if (item == nullptr)
        return nullptr;
    // The item is already linked into the pass: its link and parameters outlive the copy.
    K3RenderInst* const next = item->mpNext;
    const K3EffectParameters* copied = item->mpParameters;
    const K3EffectParameters* passParameters = item->mpPassParameters;
    *item = draw;
    item->mpNext = next;
    item->mpParameters = copied;
    item->mpPassParameters = passParameters;
    item->mpVariant = program;
    item->mSortKey = sortKey;
    return item;
}

uint64_t ProgramIdentity(const K3EffectCacheVariant* program) { return uint64_t(reinterpret_cast<uintptr_t>(program)); }

// The indirect draw of batch `i`'s generated lines in a view: its line vertices, the counts from
// block `line` of the view's indirect arguments, drawn from both sides.
K3RenderInst MeshPassLineDraw(const K3RenderInst& viewDraw, const MeshViewLines& lines, int32_t i, int32_t line) {
    K3RenderInst d = viewDraw;
    d.mpVertexState = lines.mpVertexStates[i];
    d.SetVertexRange(0, 0);
    d.SetPrimitives(4, 0, 0, 1);
    d.mpArguments = lines.mpIndirectBuffer->mpPlatformBuffer;
    d.mArgumentsOffset = uint32_t(line) * RenderObject_Mesh::kLineArgumentWords * 4u;
    d.mRenderState.SetValue(eRSF_AlphaTest, 0);
    d.mRenderState.SetValue(eRSF_CullMode, 0);
    return d;
}

}  // namespace

void RenderObject_Mesh::RenderTriangleSet(const MeshDrawContext& context, uint32_t passMask, MeshInstance& instance,
                                          MeshLODInstance& lodInstance, const K3MeshData& data,
                                          const K3MeshBatch& batch, TriangleSetInstance& set,
                                          const MeshObjectDraw& object, MeshViewRecord* views, int32_t viewCount,
                                          int32_t order) {
    K3MaterialInstance* material = BatchMaterial(instance, batch);
    if (material == nullptr || (material->mFlags & K3MaterialInstance::eVisible) == 0 ||
        (material->mFlags & K3MaterialInstance::eSetUp) == 0 || material->mbHiddenByTexture)
        return;
    LinearHeap& heap = *context.mpHeap;

    // Environment-light group and the views that can take the batch.
    const int32_t group = ResolveLightEnvGroup(material->mLightEnvGroup);
    uint32_t groupBits = mEnvLightShadowCastGroups.mFlags;
    if (group >= 0)
        groupBits |= 1u << group;
    uint64_t skipped = 0;
    const bool skinned = data.mFlags.Test(0x1);
    for (int32_t v = 0; v < viewCount && v < 64; ++v) {
        const MeshViewRecord& record = views[v];
        bool skip = (record.mPassFlags & passMask) == 0 || (record.mViewFlags != 0 && (record.mViewFlags & groupBits) == 0);
        if (!skip && !skinned && mbCulling && record.mbCulled) {
            const Sphere& sphere = batch.mBoundingSphere;
            const float s = mMaxScale;
            for (const Vector4& p : record.mPlanes)
                if (p.x * s * sphere.mCenter.x + p.y * s * sphere.mCenter.y + p.z * s * sphere.mCenter.z + p.w <
                    -(s * sphere.mRadius)) {
                    skip = true;
                    break;
                }
        }
        if (skip)
            skipped |= uint64_t(1) << v;
    }
    const int32_t counted = std::min(viewCount, 64);
    if (counted == 0 || skipped == (counted == 64 ? ~uint64_t(0) : (uint64_t(1) << counted) - 1))
        return;

    TriangleSetDraw draw;
    draw.mpMaterial = material;
    draw.mBlendMode = material->mEffectiveBlendMode;
    const int32_t blend = draw.mBlendMode;
    // A material that sets no blend mode (Default) draws as Normal, as its blend class, sort
    // class and render state already say; only the modes that blend make the draw an alpha one.
    const bool defaultMode = blend == BlendMode::eBlendMode_Default;
    draw.mbAlpha = (!defaultMode && blend != 0 && blend != 3) || mbConstantAlpha || mbForceAsAlpha;
    draw.mbAlphaDepth = mbZ3DAlpha && draw.mbAlpha && !WritesAlphaDepth();
    draw.mbMaskWrite = mRenderMaskWrite.mVal != 1;
    draw.mbMaskTest = mRenderMaskTest.mVal != 1;
    draw.mbOutline = mbRenderToonOutline && set.mpPrograms[ePass_Outline] != nullptr;
    draw.mbShadow = (material->mFlags & K3MaterialInstance::eCastsShadows) != 0 && set.mpPrograms[ePass_ShadowMap] != nullptr;
    draw.mbGlow = (material->mFlags & K3MaterialInstance::eGlows) != 0 || material->mChannels.IsSet(9);
    draw.mbLinearDepth = mbForceWriteLinearDepth && draw.mbAlpha && set.mpPrograms[ePass_LinearDepth] != nullptr &&
                         (context.mGlobalFlags & 1u) == 0;
    const bool isStatic = (mRenderCategory & mRenderCategoryMask & kCategoryStatic) != 0;
    const uint32_t lineKinds = LineKindFlags(*material);

    // Lighting: the stencil value and the group's parameters.
    const K3EffectParameters* lighting = nullptr;
    uint32_t lightingFlags = 0;
    if (group >= 0 && context.mpLighting != nullptr) {
        const FrameLightingData::Group& record = context.mpLighting->GetGroup(group);
        if (context.mTechniqueLevel == 0) {
            // Bit 1 marks the pixels of a key light that casts its shadow this frame.
            draw.mStencilValue = 1;
            const FrameLightingData::KeyLight* keyLight = context.mpLighting->GetKeyLight(group);
            if (keyLight != nullptr && keyLight->mpShadowData != nullptr)
                draw.mStencilValue = 3;
        } else if (context.mTechniqueLevel == 1) {
            draw.mStencilValue = 0;
        } else {
            // Bit 5 marks the pixels that take a light's static shadow texture, those of static
            // objects; the deferred shadows apply the dynamic maps only where it is clear, so
            // setting it on moving objects left every moving object unshadowed.
            draw.mStencilValue = record.mShadowStencilCode + (isStatic ? 0x20 : 0);
            // At the lower techniques the object's own light list for the group says what
            // lights it (its key light, its local lights), as the whole group does above.
            if (group < K3LightEnvGroupInstance::kGroupCount && mLightEnvGroupSlot[group] >= 0)
                lightingFlags |= mLightEnvGroups[size_t(mLightEnvGroupSlot[group])]->mFlags;
        }
        lighting = context.mpLighting->GetGroupParameters(&lightingFlags, mpEnvironmentTile, group, isStatic);
        draw.mVariantKey |= kVariantEnvLighting;
        if ((lightingFlags & FrameLightingData::kFlagBKeyLight) != 0)
            draw.mVariantKey |= kVariantKeyLight;
        draw.mVariantKey |= MeshShadowVariantKey(context.mTechniqueLevel, lightingFlags);
    }
    AddBlendModeVariantFeatures(blend, &draw.mVariantKey);

    // The set's render state, rebuilt on its dirty bit.
    if ((set.mDrawDirty & TriangleSetInstance::kDirtyRenderState) != 0) {
        K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
        set.mDrawFlags = meshdraw::PassClassFlags(blend);
        state.SetValue(eRSF_DepthTest, mbZTest ? 1u : 0u);
        state.SetValue(eRSF_DepthFunc, uint32_t(std::max(mZFunc.mZTestType - 1, 0)));
        const bool doubleSided = (material->mFlags & K3MaterialInstance::eDoubleSided) != 0 || batch.mBatchUsage.Test(0x4);
        state.SetValue(eRSF_CullMode, doubleSided && !draw.mbOutline ? 0u : 1u);
        state.InitForBlendMode(blend, false);
        state.SetValue(eRSF_ColorWriteMask, (set.mDrawFlags & 0x8000u) != 0 ? 7u : 15u);
        if (draw.mbMaskTest && !draw.mbMaskWrite) {
            state.SetValue(eRSF_StencilTest, 1);
            state.SetValue(eRSF_StencilFunc, 2);
            state.SetValue(eRSF_StencilReadMask, kMaskStencil);
            state.SetValue(eRSF_StencilRef, mRenderMaskTest.mVal == 2 ? kMaskStencil : 0u);
        } else {
            state.SetValue(eRSF_StencilTest, 0);
            state.SetValue(eRSF_StencilFunc, 7);
        }
        set.mRenderState = state;
        set.mDrawDirty &= uint8_t(~TriangleSetInstance::kDirtyRenderState);
    }
    draw.mObjectFlags = lightingFlags | set.mDrawFlags;

    // The batch block and textures (on the frame heap, so that nothing outlives the frame).
    uint32_t setMask[4] = {};
    SetMaskBit(setMask, kBatchBlockId);
    SetMaskBit(setMask, kMeshBatchBlockId);
    K3Texture* batchTextures[2] = {};
    for (int32_t slot = 0; slot < 2; ++slot) {
        const int32_t index = batch.mTextureIndices.mIndex[slot];
        if (index < 0)
            continue;
        const int32_t texture = instance.mTextureInstanceIndices[index];
        if (texture >= 0 && texture < mTextureInstances.GetSize())
            batchTextures[slot] = mTextureInstances[texture].mhTexture.GetObject();
        if (batchTextures[slot] != nullptr)
            SetMaskBit(setMask, slot == 0 ? kLightmapTextureId : kStaticShadowTextureId);
    }
    // The engine's mesh programs tint by the material's first input: a material without one
    // (or whose texture is not there yet) samples white, so that its light and colour show.
    K3EffectParameterEntry materialInput;
    const bool hasMaterialInput = material->mParameterGroup.FindEntry(kMaterialInputTextureId, &materialInput) &&
                                  materialInput.mKind == eK3Parameter_Texture && materialInput.mpObject != nullptr;
    if (!hasMaterialInput)
        SetMaskBit(setMask, kMaterialInputTextureId);
    K3EffectParameters* parameters = MeshPassHeapCopy(heap, object.mParameters);
    if (parameters == nullptr)
        return;
    void* blocks[kK3EffectBufferParameterCount];  // the group writes those of its mask
    blocks[kBatchBlockId] = nullptr;
    K3EffectParameterGroup* setGroup = parameters->AddGroup(heap, context.mpFrame, MeshFrameLists(context), blocks, setMask);
    if (setGroup == nullptr)
        return;
    if (float* block = static_cast<float*>(blocks[kBatchBlockId])) {
        std::fill(block, block + 28, 0.0f);
        // The lightmap and the static shadow map may be parts of an atlas: each slot's texture
        // gives its own scale and offset, and the lightmap its HDR scale.
        for (int32_t slot = 0; slot < 2; ++slot) {
            const K3Texture* texture = batchTextures[slot];
            const float transform[4] = {texture != nullptr ? texture->mUVScale.x : 1.0f,
                                        texture != nullptr ? texture->mUVScale.y : 1.0f,
                                        texture != nullptr ? texture->mUVOffset.x : 0.0f,
                                        texture != nullptr ? texture->mUVOffset.y : 0.0f};
            std::copy(transform, transform + 4, block + 4 * slot);
        }
        for (int32_t t = 0; t < 4; ++t) {
            const K3MeshTexCoordTransform& transform = data.mTexCoordTransforms[t];
            block[8 + 4 * t] = transform.mScale.x;
            block[9 + 4 * t] = transform.mScale.y;
            block[10 + 4 * t] = transform.mOffset.x;
            block[11 + 4 * t] = transform.mOffset.y;
        }
        // The first coordinate also carries the material's animated texture move and scale.
        if (!mLegacyTextureAnimatedValues.IsEmpty())
            ApplyAnimatedTexCoordTransform(*material, block[8], block[9], block[10], block[11]);
        block[24] = batchTextures[0] != nullptr ? batchTextures[0]->mHDRLightmapScale : instance.mLightmapScale;
    }
    for (int32_t slot = 0; slot < 2; ++slot)
        if (batchTextures[slot] != nullptr)
            setGroup->SetTexture(slot == 0 ? kLightmapTextureId : kStaticShadowTextureId, batchTextures[slot]);
    if (!hasMaterialInput)
        setGroup->SetTexture(kMaterialInputTextureId, DefaultRenderResources::GetWhiteTexture(context.mFrameNumber));
    set.mDrawDirty &= uint8_t(~(TriangleSetInstance::kDirtyBatchBlock | TriangleSetInstance::kDirtyTextures));
    if (lighting != nullptr)
        parameters->Merge(heap, *lighting);
    // The material's own group, not a copy: the set is flattened below, before anything can
    // change the material, and the flat group holds the entries themselves.
    if (material->mParameterGroup.mpBlock != nullptr)
        parameters->AddGroupWithMask(heap, &material->mParameterGroup, material->mParameterMask);
    // They also read the material's diffuse colour from the start of its first block; a
    // material without that block is white, so that its texture shows as it is. The white is
    // the newest entry of the flattened set below.
    K3EffectParameterEntry white;
    if (!parameters->Provides(kMaterialColorBlockId))
        if (auto* color = static_cast<float*>(heap.Alloc(int32_t(4 * sizeof(float)), 16))) {
            std::fill(color, color + 4, 1.0f);
            white.mId = uint8_t(kMaterialColorBlockId);
            white.mKind = eK3Parameter_Data;
            white.mpObject = color;
            white.mValue = 4;
        }
    // The colour programs read the scene's block: its fog, and a point light's fixed face
    // matrices. The bind walk of the view's chain ends at its light group, whose ids most draws
    // do not read, before it reaches the scene's block; so the draw names that block itself (or,
    // without the scene's group, brings a copy of its own for a point light's faces).
    K3EffectParameterEntry sceneBlock;
    if (!parameters->Provides(kSceneBlockId) && context.mpSceneGroup != nullptr &&
        context.mpSceneGroup->FindEntry(kSceneBlockId, &sceneBlock) && sceneBlock.mpObject != nullptr &&
        (sceneBlock.mKind == eK3Parameter_Buffer || sceneBlock.mKind == eK3Parameter_Data)) {
        K3EffectParameterGroup* scene = K3EffectParameterGroup::CreateSingle(heap, kSceneBlockId);
        const bool named = scene != nullptr &&
                           (sceneBlock.mKind == eK3Parameter_Buffer
                                ? scene->SetBuffer(kSceneBlockId, sceneBlock.mpObject, sceneBlock.mValue)
                                : scene->SetData(kSceneBlockId, sceneBlock.mpObject, sceneBlock.mValue));
        if (named)
            parameters->AddExistingGroup(heap, scene);
    }
    if ((draw.mVariantKey & kVariantPointShadow) != 0 && context.mpSceneValues != nullptr &&
        !parameters->Provides(kSceneBlockId)) {
        void* sceneBlocks[kK3EffectBufferParameterCount] = {};
        uint32_t sceneMask[4] = {};
        SetMaskBit(sceneMask, kSceneBlockId);
        if (parameters->AddGroup(heap, context.mpFrame, MeshFrameLists(context), sceneBlocks, sceneMask) != nullptr &&
            sceneBlocks[kSceneBlockId] != nullptr)
            WriteSceneBuffer(sceneBlocks[kSceneBlockId], *context.mpSceneValues);
    }
    if (context.mpFrame != nullptr)
        setGroup->MarkUsed(context.mpFrame);
    parameters = meshdraw::FlattenParameters(heap, *parameters, white.mKind != eK3Parameter_None ? &white : nullptr);
    if (parameters == nullptr)
        return;

    // The base draw.
    K3RenderInst& base = draw.mBase;
    base.mpVertexState = instance.mVertexStates[int32_t(lodInstance.mVertexStateIndex)].mpVertexState.Get();
    base.SetVertexRange(batch.mMinVertIndex, batch.mMaxVertIndex - batch.mMinVertIndex + 1);
    if (batch.mNumPrimitives != 0)
        base.SetPrimitives(4, batch.mStartIndex, batch.mNumPrimitives, 1);
    base.mRenderState = set.mRenderState;
    const int32_t sortClass = draw.mbAlpha ? 2 : meshdraw::SortClassOfBlendMode(blend);
    const int32_t level = context.mTechniqueLevel;
    const bool alphaTestMode = BlendMode::UsesAlphaTest(blend);
    const bool opaqueMode = blend == 0 || defaultMode;

    const int32_t renderTextureTarget = material->mpRenderTexture != nullptr && material->mMainTextureSlot >= 0 &&
                                                material->mMainTextureSlot < 16
                                            ? material->mpRenderTexture->mTargetId
                                            : -1;
    const int32_t renderTextureParameter = kMaterialInputTextureId + material->mMainTextureSlot;
    MeshSetVariants variants(context, set, level);
    MeshRowStates<2> viewStates, prePassStates;  // by the view's depth clipping
    MeshRowStates<16> mainStates;
    for (int32_t v = 0; v < counted; ++v) {
        if ((skipped >> v) & 1u)
            continue;
        MeshViewRecord& record = views[v];
        RenderView& view = *record.mpView;
        const uint32_t P = record.mPassFlags & passMask;
        const bool main = record.mKind == 0;
        const float depth = record.mDepth;
        const bool prePass = (P & 1u) != 0 && mbZWrite && !draw.mbAlpha && !mbRenderAfterPostEffects && !mbRecieveShadowsDecal;
        const bool depthWrite = (!prePass && !draw.mbAlpha && mbZWrite) || (draw.mbAlpha && WritesAlphaDepth());
        const int32_t L = mbRenderAfterPostEffects ? kListAfterPost : draw.mbAlpha ? kListAlpha : kListOpaque;
        const bool H = ((P >> L) & 1u) != 0;

        K3RenderInst viewDraw = base;
        const uint32_t clip = record.mbDepthClip ? 1u : 0u;
        viewDraw.mRenderState = viewStates.Get(clip, [&] {
            K3RenderStateBlock state = base.mRenderState;
            state.SetValue(eRSF_DepthClip, clip);
            return state;
        });
        K3EffectParameters* viewParameters = parameters;
        // A batch without bones takes the view's camera-facing palette of its local transforms.
        const int32_t local = batch.mLocalTransformIndex;
        K3EffectParameterGroup* facingPalette =
            ((set.mProgramKey & 0x2u) == 0 || set.mbFacingPalette) && local >= 0 && local < record.mFacingPaletteCount &&
                    record.mpFacingPalettes[local].mEntryCount > 0
                ? &record.mpFacingPalettes[local]
                : nullptr;
        if (record.mFacingParameters.mpHead != nullptr || facingPalette != nullptr) {
            viewParameters = MeshPassHeapCopy(heap, *parameters);
            if (viewParameters == nullptr)
                continue;
            if (record.mFacingParameters.mpHead != nullptr)
                viewParameters->Merge(heap, record.mFacingParameters);
            if (facingPalette != nullptr)
                viewParameters->AddExistingGroup(heap, facingPalette);
            viewParameters = meshdraw::FlattenParameters(heap, *viewParameters);
            if (viewParameters == nullptr)
                continue;
        }
        // A main view samples the material's render texture, drawn earlier this frame, in the
        // material's main slot (over the slot's own texture). Not the render texture's own
        // view: it would read the target it draws into.
        if (main && renderTextureTarget >= 0 && material->mpRenderTexture->mpView != &view) {
            K3EffectParameters* withTarget = MeshPassHeapCopy(heap, *viewParameters);
            K3EffectParameterGroup* input =
                withTarget != nullptr ? withTarget->AddSingleParameter(heap, renderTextureParameter) : nullptr;
            if (input == nullptr || !input->SetRenderTarget(renderTextureParameter, uint32_t(renderTextureTarget)))
                continue;
            viewParameters = meshdraw::FlattenParameters(heap, *withTarget);
            if (viewParameters == nullptr)
                continue;
            // The view holds the target until its passes are done, so that it is not given back
            // for reuse after the render texture's own passes.
            if (context.mpUses != nullptr)
                view.AddReleaseTarget(*context.mpUses, renderTextureTarget);
        }
        // The view's flags add the rig's lighting; the object's mask takes away what the rig
        // scales away.
        const uint32_t key = (draw.mVariantKey | record.mDrawFlags) & object.mDrawFlagMask;
        auto program = [&](int32_t slot) { return variants.Get(slot, key); };

        // The batch's procedural lines in this view: the generation pass, whose block of the
        // view's indirect arguments the line draws below read.
        int32_t line = -1;
        if (record.mLines.mpIndirectBuffer != nullptr && (P & kLinePassBit) != 0 && instance.mbLinesThisFrame &&
            set.mpPrograms[ePass_LineGenerate] != nullptr && lineKinds != 0) {
            variants.Settle();  // the generation searches the cache itself
            line = AddLineGeneration(context, record, set.mBatchIndex, batch, *material, set, key | lineKinds,
                                     object.mParameters);
        }
        const bool lineDraws = line >= 0 && RenderDevice::HasCapability(7) && record.mLines.mpVertexStates != nullptr &&
                               record.mLines.mpVertexStates[set.mBatchIndex] != nullptr;

        // 1: depth-writing alpha.
        const bool row1 = H && draw.mbAlpha && draw.mbAlphaDepth;
        if (row1) {
            K3RenderInst d = viewDraw;
            d.mRenderState.SetValue(eRSF_DepthWrite, 1);
            K3EffectCacheVariant* p = program(ePass_PreZ);
            MeshPassAppend(view, L, d, *viewParameters, p, meshdraw::SortKeyBlended(sortClass, mRenderLayer, 0, depth));
        }
        // 2: the pre-pass, writing the stencil value (and the mask bit). Without its program
        // (a material with no pre-pass) the main draw writes and tests its depth itself, or
        // nothing of the mesh would pass the depth test against depth never written.
        bool prePassDrawn = false;
        if (prePass && !row1) {
            K3RenderInst d = viewDraw;
            d.mRenderState = prePassStates.Get(clip, [&] {
                K3RenderStateBlock state = viewDraw.mRenderState;
                const int32_t governing = draw.mbMaskWrite ? mRenderMaskWrite.mVal : mRenderMaskTest.mVal;
                state.SetValue(eRSF_StencilTest, 1);
                state.SetValue(eRSF_StencilPassOp, 2);
                state.SetValue(eRSF_StencilRef, uint32_t(draw.mStencilValue) | (governing == 2 ? kMaskStencil : 0u));
                state.SetValue(eRSF_StencilWriteMask, draw.mbMaskWrite ? 0x7Fu : 0x3Fu);
                state.SetValue(eRSF_DepthWrite, 1);
                return state;
            });
            const int32_t slot = !object.mbBrushActive && object.mbLinearDepth ? ePass_PreZ : ePass_GBuffer;
            K3EffectCacheVariant* p = program(slot);
            const bool row2 =
                MeshPassAppend(view, kListPrePass, d, *viewParameters, p,
                               meshdraw::SortKeyPreZ(false, mRenderLayer, draw.mbMaskWrite, depth, ProgramIdentity(p))) !=
                nullptr;
            prePassDrawn = row2;
            // 3: the lines' linear depth.
            if (row2 && lineDraws) {
                K3RenderInst l = MeshPassLineDraw(viewDraw, record.mLines, set.mBatchIndex, line);
                l.mRenderState.SetValue(eRSF_DepthFunc, 3);
                l.mRenderState.SetValue(eRSF_DepthWrite, 1);
                l.mRenderState.SetValue(eRSF_DepthTest, 1);
                MeshPassAppend(view, kListLinearDepth, l, *viewParameters, program(ePass_LineLinearDepth),
                               meshdraw::SortKeyDepth(depth));
            }
        }
        // 4 and 5: the mask stencil writes.
        if (!prePass && draw.mbMaskWrite && (P & 3u) != 0) {
            K3RenderInst d = viewDraw;
            d.mRenderState.SetValue(eRSF_DepthWrite, 0);
            d.mRenderState.SetValue(eRSF_StencilTest, 1);
            d.mRenderState.SetValue(eRSF_StencilFunc, 7);
            d.mRenderState.SetValue(eRSF_StencilPassOp, 2);
            d.mRenderState.SetValue(eRSF_StencilRef, mRenderMaskWrite.mVal == 2 ? kMaskStencil : 0u);
            d.mRenderState.SetValue(eRSF_StencilWriteMask, kMaskStencil);
            K3EffectCacheVariant* p = program(ePass_PreZ);
            const int32_t list = (P & 1u) != 0 ? kListPrePass : kListMaskSecond;
            const bool row4 = MeshPassAppend(view, list, d, *viewParameters, p, meshdraw::SortKeyDepth(depth)) != nullptr;
            if (row4 && ((P >> kListMaskThird) & 1u) != 0)
                MeshPassAppend(view, kListMaskThird, d, *viewParameters, p, meshdraw::SortKeyDepth(depth));
        }
        // 6: the main draw.
        const bool mainDepthWrite = depthWrite || (prePass && !row1 && !prePassDrawn);
        if (H && (mainDepthWrite || mbColorWrite)) {
            K3RenderInst d = viewDraw;
            const bool alphaTested = depthWrite && !opaqueMode;
            uint64_t sortKey = 0;
            K3EffectCacheVariant* p = program(ePass_Main);
            // Besides the set's own, the state follows the view's clipping, pre-pass and whether
            // that was drawn.
            const uint32_t mainKey = clip | (prePass ? 2u : 0u) | (row1 ? 4u : 0u) | (prePassDrawn ? 8u : 0u);
            d.mRenderState = mainStates.Get(mainKey, [&] {
                K3RenderStateBlock state = viewDraw.mRenderState;
                if (!draw.mbAlpha && alphaTested) {
                    state.SetValue(eRSF_StencilTest, 1);
                    state.SetValue(eRSF_StencilPassOp, 2);
                    state.SetValue(eRSF_StencilWriteMask, 0x3F);
                    if (draw.mbMaskTest && !draw.mbMaskWrite) {
                        state.SetValue(eRSF_StencilFunc, 2);
                        state.SetValue(eRSF_StencilRef, uint32_t(draw.mStencilValue) |
                                                            (mRenderMaskTest.mVal == 2 ? kMaskStencil : 0u));
                    } else {
                        state.SetValue(eRSF_StencilFunc, 7);
                        state.SetValue(eRSF_StencilRef, uint32_t(draw.mStencilValue));
                    }
                }
                state.SetValue(eRSF_DepthWrite, mainDepthWrite ? 1u : 0u);
                if (prePass && prePassDrawn) {
                    state.SetValue(eRSF_DepthFunc, 2);
                    state.SetValue(eRSF_AlphaTest, 0);
                }
                if (!mbColorWrite)
                    state.SetValue(eRSF_ColorWriteMask, 0);
                return state;
            });
            if (draw.mbAlpha) {
                sortKey = meshdraw::SortKeyBlended(sortClass, mRenderLayer, order, depth);
            } else {
                const float distance = depthWrite ? mMaxScale * batch.mBoundingSphere.mRadius + depth : 1000.0f;
                const int32_t value = alphaTested && (draw.mbMaskTest || draw.mbMaskWrite) ? mRenderLayer : 0;
                sortKey = meshdraw::SortKeyOpaque(sortClass, value, distance, ProgramIdentity(p));
            }
            const bool row6 = MeshPassAppend(view, L, d, *viewParameters, p, sortKey) != nullptr;
            // 7: the lines, drawn over the scene without a depth test (their program hides
            // what lies behind the scene's linear depth).
            if (row6 && lineDraws) {
                K3RenderInst l = MeshPassLineDraw(viewDraw, record.mLines, set.mBatchIndex, line);
                l.mRenderState.SetValue(eRSF_DepthFunc, 7);
                l.mRenderState.SetValue(eRSF_DepthTest, 0);
                l.mRenderState.SetValue(eRSF_DepthWrite, 0);
                const uint32_t lineKey = key | kLineVariantLinearDepth |
                                         (draw.mbMaskTest && !draw.mbMaskWrite ? kLineVariantMaskTest : 0u);
                MeshPassAppend(view, kListLines, l, *viewParameters, variants.Get(ePass_LineRasterize, lineKey),
                               meshdraw::SortKeyDepth(depth));
            }
        }
        // 8: the shadow map.
        if (((P >> kListShadow) & 1u) != 0 && draw.mbShadow) {
            K3RenderInst d = viewDraw;
            d.mRenderState.SetValue(eRSF_FrontClockwise, context.mShadowFaceWinding);
            // The map is the casters' depth: written and tested whatever the object's own settings.
            d.mRenderState.SetValue(eRSF_DepthTest, 1);
            d.mRenderState.SetValue(eRSF_DepthWrite, 1);
            d.mRenderState.SetValue(eRSF_DepthFunc, 3);
            if (alphaTestMode && (record.mKind == 3 || record.mKind == 4)) {
                d.mRenderState.SetValue(eRSF_AlphaToCoverage, 1);
            } else if (mTechniqueLevel == 3) {
                d.mRenderState.SetValue(eRSF_SlopeDepthBias, 1);
                d.mRenderState.SetValue(eRSF_ConstantDepthBias, 1);
            }
            // A directional light's cascades at level 0: one instance a cascade into its atlas.
            const bool cascades = record.mKind == kCascadeShadowViewKind;
            if (cascades)
                d.mInstanceCount = view.mParams.mInstanceCount;
            MeshPassAppend(view, kListShadow, d, *viewParameters,
                           cascades ? variants.Get(ePass_ShadowMap, key | kCascadeShadowVariant)
                                    : program(ePass_ShadowMap),
                           meshdraw::SortKeyDepth(depth));
        }
        // 9: forced linear depth.
        if (((P >> kListLinearDepth) & 1u) != 0 && draw.mbLinearDepth) {
            K3RenderInst d = viewDraw;
            d.mRenderState.SetValue(eRSF_DepthWrite, 0);
            d.mRenderState.SetValue(eRSF_DepthTest, 1);
            d.mRenderState.SetValue(eRSF_DepthFunc, 3);
            d.mRenderState.SetValue(eRSF_BlendEnable, 0);
            MeshPassAppend(view, kListLinearDepth, d, *viewParameters, program(ePass_LinearDepth),
                           meshdraw::SortKeyDepth(depth));
        }
        // 10: the toon outline.
        if (mbColorWrite && H && draw.mbOutline) {
            K3RenderInst d = viewDraw;
            d.mRenderState.SetValue(eRSF_DepthWrite, !draw.mbAlpha && mbZWrite ? 1u : 0u);
            K3EffectCacheVariant* p = program(ePass_Outline);
            const uint64_t sortKey = draw.mbAlpha ? meshdraw::SortKeyBlended(sortClass, mRenderLayer, 1, depth)
                                                  : meshdraw::SortKeyOpaque(0, -32768, depth, ProgramIdentity(p));
            MeshPassAppend(view, L, d, *viewParameters, p, sortKey);
        }
        // 11: glow.
        if (mbColorWrite && draw.mbGlow && ((P >> kListGlow) & 1u) != 0)
            MeshPassAppend(view, kListGlow, viewDraw, *viewParameters, program(ePass_Glow), meshdraw::SortKeyDepth(depth));
        // 12: velocity.
        if (mbColorWrite && main && object.mbMotionBlur && set.mpPrograms[ePass_Velocity] != nullptr)
            MeshPassAppend(view, kListVelocity, viewDraw, *viewParameters, program(ePass_Velocity),
                           meshdraw::SortKeyDepth(depth));
    }
    variants.Settle();
}
