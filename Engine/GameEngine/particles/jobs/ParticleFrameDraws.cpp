// A bucket's draws in one frame's views: the effect parameters the views share, one view's
// dynamic vertex buffer and draw items (the main pass and, for buckets that write linear depth
// there, pass 13), and the callback that gives the items their primitives once the view's
// vertex job has written its particles.
#include <algorithm>
#include <cstring>

#include "core/jobs/FrameJobGroup.h"
#include "core/memory/LinearHeap.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/jobs/ParticleLightBlock.h"
#include "particles/jobs/VertexJob.h"
#include "particles/properties/ParticleProperties.h"
#include "render/core/RenderFrame.h"
#include "render/draw/DynamicDrawData.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/K3SortKey.h"
#include "render/effects/K3EffectCache.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/LightGroupInstance.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/ParticleSprite.h"
#include "render/params/ParameterBlocks.h"
#include "render/target/K3RenderTargetConstantID.h"

namespace {

constexpr int32_t kDrawObjectBlock = 3;    // "BufferObject": the world matrix
constexpr int32_t kDrawSpriteBlock = 11;   // "BufferParticle": sheet cells and pivot
constexpr int32_t kDrawSpriteTexture = 40;
constexpr int32_t kDrawPropertyTexture0 = 113;
constexpr int32_t kDrawDepthTarget = 52;
constexpr int32_t kDrawLinearDepthTarget = 53;
constexpr int32_t kLinearDepthPass = 13;
constexpr uint32_t kDrawLinearDepthQuarterTarget = 14;  // the quarter-size linear depth
constexpr int32_t kDrawGeometryStrip = 4;
constexpr int32_t kDrawGeometryStripFacing = 5;
constexpr int32_t kDrawNoLightGroup = -2;
constexpr uint32_t kMaxDrawQuads = 16383;  // 4 vertices each within the 16-bit vertex count
constexpr uint32_t kMaxDrawCount16 = 0xFFFF;
constexpr int32_t kDrawBlendedSortGroup = 2;  // the sort class of blended mesh draws

void ParticleDrawMaskSet(uint32_t (&mask)[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

// A texture is bound only once it is described: an empty one would sample nothing useful.
K3Texture* ParticleDrawUsableTexture(K3Texture* texture) {
    return texture != nullptr && !texture->IsEmpty() ? texture : nullptr;
}

void ParticleDrawRequestTexture(RenderFrame* frame, K3Texture* texture) {
    if (frame == nullptr || texture == nullptr)
        return;
    frame->RequestTexture(texture, 2, 0.0f);
    texture->MarkUsed(*frame);
}

// Blended particles share their pass with blended meshes: they sort as those do (the blended
// class, then the render layer, then far to near by the view depth of the bucket's centre), so
// that they are drawn over what lies behind them. Opaque and alpha-tested buckets keep the
// render layer alone.
uint64_t ParticleDrawSortKey(const ParticleBucket& bucket, const ParticleFrameView& view) {
    const int32_t layer = bucket.GetKey().mRenderLayer;
    if (bucket.GetBlendClassOfBucket() != ParticleBucket::eBlendBlended)
        return MakeSortKeyNoDepth(0, layer, 0);
    Vector3 centre = (bucket.GetBoundsMin() + bucket.GetBoundsMax()) * 0.5f;
    if (const ParticleEmitterState* owner = bucket.GetKey().mpLocalSpaceOwner.Get())
        centre = owner->mWorldMatrix.TransformPoint(centre);
    const float depth = -view.mViewMatrix.TransformPoint(centre).z;
    return MakeSortKeyBackToFront(kDrawBlendedSortGroup, layer, 0, depth);
}

}  // namespace

uint32_t LimitParticleDrawCount(bool strip, bool instanced, uint32_t subdivisions, uint32_t count) {
    if (strip) {
        // 2(a - 1)(d + 1) triangles over that many plus two vertices.
        const uint64_t perPoint = 2 * (uint64_t(subdivisions) + 1);
        const uint64_t points = (kMaxDrawCount16 - 2) / perPoint + 1;
        return uint32_t(std::min<uint64_t>(count, points));
    }
    return std::min(count, instanced ? kMaxDrawCount16 : kMaxDrawQuads);
}

bool ParticleBucket::UpdateLightGroup(LightGroupInstance* instance, RenderFrame* frame) {
    if (instance == nullptr || mLightBlockOffset < 0 || mpParameterBuffer == nullptr ||
        !particlelights::Refresh(*instance, mpScene))
        return false;
    float block[particlelights::kBlockWords];
    particlelights::WriteBlock(*instance, block);
    ParameterUploadBatch local;
    ParameterUploadBatch& uploads = frame != nullptr ? frame->GetUploadBatch() : local;
    if (!K3EffectParameterBuffer::Update(uploads, mpParameterBuffer.Get(), block, sizeof(block),
                                         uint32_t(mLightBlockOffset)))
        return false;
    if (&uploads == &local && !FlushParameterUploads(local)) {
        // The CPU copy holds the lights; the context uploads it when the buffer is bound.
        mpParameterBuffer->mFlags &= ~K3EffectParameterBuffer::kInBatch;
        mpParameterBuffer->mpBatchPrev = mpParameterBuffer->mpBatchNext = nullptr;
    }
    return true;
}

bool ParticleBucket::BindLightEnvBuffer(const FrameLightingData& lighting, RenderFrame* frame, LinearHeap& heap,
                                        K3EffectParameters* pOut) {
    if (!ChooseLights(lighting, frame))
        return true;
    K3EffectParameterBuffer* buffer = mpLightEnvInstance->mpBuffer;
    if (buffer == nullptr)
        return true;  // levels without a per-object light buffer
    const int32_t id = lighting.GetTechniqueLevel() == 2 ? kParamLightEnvMedium2 : kParamLightEnvForward;
    K3EffectParameterGroup* group = pOut->AddSingleParameter(heap, id);
    if (group == nullptr || !group->SetBuffer(id, buffer, 0))
        return false;
    if (frame != nullptr)
        buffer->SetLastUsedFrame(frame->GetFrameNumber());
    return true;
}

bool ParticleBucket::BuildFrameParameters(const ParticleFrameContext& context, const ParticleProperties* properties,
                                          const ParticleSprite& sprite, K3EffectParameters* pOut, uint32_t* pFlags) {
    LinearHeap& heap = *context.mpHeap;
    RenderFrame* frame = context.mpRenderFrame;
    K3Texture* textures[5] = {ParticleDrawUsableTexture(sprite.mhTexture[0].GetObject()), nullptr, nullptr, nullptr,
                              nullptr};
    for (int32_t slot = 0; slot < 4 && properties != nullptr; ++slot)
        textures[slot + 1] = ParticleDrawUsableTexture(properties->GetTexture(slot));

    uint32_t mask[4] = {};
    ParticleDrawMaskSet(mask, kDrawObjectBlock);
    ParticleDrawMaskSet(mask, kDrawSpriteBlock);
    // The linear depth only for the soft depth test, the one program that may read it: a
    // target bound without a reader would still be asked of the frame. The depth buffer is
    // bound per view, to the view's copy of it (AddViewDraws).
    const bool softDepth = (mMainFeatures >> kFeatureSoftDepth & 1u) != 0;
    if (softDepth)
        ParticleDrawMaskSet(mask, kDrawLinearDepthTarget);
    // A sheet whose texture is missing or not described yet draws its cells white (the slot's
    // own default is black, which would hide the particles' colours).
    K3Texture* spriteTexture = textures[0];
    if (spriteTexture == nullptr && frame != nullptr)
        spriteTexture = DefaultRenderResources::GetWhiteTexture(frame->GetFrameNumber());
    if (spriteTexture != nullptr)
        ParticleDrawMaskSet(mask, kDrawSpriteTexture);
    for (int32_t t = 1; t < 5; ++t)
        if (textures[t] != nullptr)
            ParticleDrawMaskSet(mask, kDrawPropertyTexture0 + t - 1);

    void* blocks[kK3EffectBufferParameterCount] = {};
    GFXFrameResourceList* lists = frame != nullptr ? frame->GetParameterLists() : nullptr;
    K3EffectParameterGroup* group = pOut->AddGroup(heap, frame, lists, blocks, mask);
    if (group == nullptr || blocks[kDrawObjectBlock] == nullptr || blocks[kDrawSpriteBlock] == nullptr)
        return false;

    // Particles of a local-space bucket are stored in their emitter's space.
    const ParticleEmitterState* localSpace = mKey.mpLocalSpaceOwner.Get();
    std::memset(blocks[kDrawObjectBlock], 0, K3EffectParameterTables::GetSlot(kDrawObjectBlock)->mSize * 4u);
    BufferObject_Fill(blocks[kDrawObjectBlock], localSpace != nullptr ? localSpace->mWorldMatrix : Matrix4(),
                      ObjectRecord());
    // The sheet block's own copy: the bucket's buffer keeps it at an offset no constant
    // buffer binds at.
    std::memcpy(blocks[kDrawSpriteBlock], &mSpriteBlock, sizeof(mSpriteBlock));

    if (spriteTexture != nullptr)
        group->SetTexture(kDrawSpriteTexture, spriteTexture);
    for (int32_t t = 0; t < 5; ++t) {
        if (textures[t] == nullptr)
            continue;
        if (t > 0)
            group->SetTexture(kDrawPropertyTexture0 + t - 1, textures[t]);
        ParticleDrawRequestTexture(frame, textures[t]);
    }
    // A lit bucket's lights this frame: its group's parameter set, and its own record chosen
    // from the lights that reach its particles' bounding sphere.
    if (context.mpLighting != nullptr && mbFullFeatureLevel && mKey.mbLightingEnable &&
        mKey.mEnvLightGroup != kDrawNoLightGroup) {
        const int32_t g = std::clamp(mKey.mEnvLightGroup, 0, FrameLightingData::kGroupCount - 1);
        uint32_t flags = 0;
        if (const K3EffectParameters* lights = context.mpLighting->GetGroupParameters(&flags, nullptr, g, false)) {
            pOut->Merge(heap, *lights);
            *pFlags |= flags;
        }
        if (!BindLightEnvBuffer(*context.mpLighting, frame, heap, pOut))
            return false;
    }
    // Below full feature level the bucket's own light block: its group's lights, or the
    // constant light.
    if (!mbFullFeatureLevel && mLightBlockOffset >= 0) {
        if (mpLightGroupInstance != nullptr)
            UpdateLightGroup(mpLightGroupInstance.get(), frame);
        K3EffectParameterGroup* lights = pOut->AddSingleParameter(heap, kParamLights);
        if (lights == nullptr || !lights->SetBuffer(kParamLights, mpParameterBuffer.Get(), uint32_t(mLightBlockOffset) / 4))
            return false;
    }
    if (softDepth)
        group->SetRenderTarget(kDrawLinearDepthTarget,
                               mKey.mbLowResolution ? kDrawLinearDepthQuarterTarget : uint32_t(eRenderTargetID_LinearDepth));
    return true;
}

// The parameters of one view's soft-depth draw: the bucket's, and the view's copy of its depth
// buffer as the depth the program reads. Null when the heap is full.
const K3EffectParameters* ParticleBucket::BuildSoftDepthParameters(LinearHeap& heap, const K3EffectParameters& shared,
                                                                   int32_t depthCopy) const {
    auto* set = heap.New<K3EffectParameters>();
    if (set == nullptr || !set->Merge(heap, shared))
        return nullptr;
    K3EffectParameterGroup* depth = set->AddSingleParameter(heap, kDrawDepthTarget);
    if (depth == nullptr || !depth->SetRenderTarget(kDrawDepthTarget, uint32_t(depthCopy)))
        return nullptr;
    return set;
}

bool ParticleBucket::AddViewDraws(const ParticleFrameContext& context, const ParticleFrameView& view,
                                  const K3EffectParameters& parameters, uint32_t flags, uint32_t vertexCount,
                                  void** pOutVertices, ParticleDrawRecord* record) {
    RenderView* renderView = view.mpRenderView;
    RenderPass* pass = renderView != nullptr ? renderView->GetPass(mPass) : nullptr;
    RenderFrame* frame = context.mpRenderFrame;
    // Soft-depth particles read the view's copy of its depth; a view without one draws them
    // hard-edged rather than sampling the depth target its pass tests against.
    // The copy is made before the blended pass: only its draws may read it.
    // Low-resolution particles read the quarter-size depth filled before their pass.
    const int32_t depthCopy = mPass == kPassBlended         ? view.mDepthCopyTarget
                              : mPass == kPassLowResolution ? view.mQuarterDepthTarget
                                                            : -1;
    const bool softDepth = (mMainFeatures >> kFeatureSoftDepth & 1u) != 0 && depthCopy >= 0 && mpMainProgram != nullptr;
    K3EffectCacheProgram* program = softDepth ? mpMainProgram : mpMainProgramHard;
    const uint64_t features = softDepth ? mMainFeatures : mMainFeatures & ~(uint64_t(1) << kFeatureSoftDepth);
    if (pass == nullptr || frame == nullptr || context.mpJobGroup == nullptr || program == nullptr)
        return false;
    const K3EffectParameters* itemParameters =
        softDepth ? BuildSoftDepthParameters(*context.mpHeap, parameters, depthCopy) : &parameters;
    if (itemParameters == nullptr)
        return false;
    DynamicDrawBuffers buffers;
    if (!AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), GetVertexRequest(vertexCount), &buffers) ||
        buffers.mpVertexData == nullptr || buffers.mVertexCount < vertexCount)
        return false;
    const uint32_t frameNumber = frame->GetFrameNumber();
    K3EffectCacheVariant* variant = K3EffectCache::GetEffectForFrame(
        frame, frameNumber, program, uint32_t(features >> kK3ProgramFeatureCount));
    if (variant == nullptr)
        return false;
    K3RenderInst* item = pass->NewInstWithParameters(*itemParameters);
    if (item == nullptr)
        return false;
    item->mRenderState = mRenderState;
    item->mpVariant = variant;
    item->mpVertexState = buffers.mpVertexState;
    item->mSortKey = ParticleDrawSortKey(*this, view);
    record->mpDrawItem = item;

    // Linear depth in a pass of its own where the main draw cannot write it (no soft depth).
    const bool linearDepth = mKey.mbForceLinearDepthWrite && (mCapabilities >> kCapLinearDepth & 1u) != 0 &&
                             view.mbLinearDepth;
    const uint32_t viewFlags = flags | view.mDrawFlags;
    record->mDrawFlags =
        viewFlags | (linearDepth && (mCapabilities >> kCapSoftDepth & 1u) != 0 ? kDrawFlagLinearDepthWrite : 0u);
    RenderPass* depthPass = renderView->GetPass(kLinearDepthPass);
    if (linearDepth && (mCapabilities >> kCapSoftDepth & 1u) == 0 && depthPass != nullptr &&
        mpLinearDepthProgram != nullptr) {
        K3EffectCacheVariant* depthVariant = K3EffectCache::GetEffectForFrame(
            frame, frameNumber, mpLinearDepthProgram, uint32_t(mLinearDepthFeatures >> kK3ProgramFeatureCount));
        K3RenderInst* depth = depthVariant != nullptr ? depthPass->NewInstWithParameters(parameters) : nullptr;
        if (depth != nullptr) {
            depth->mRenderState = mRenderState;
            depth->mRenderState.SetValue(eRSF_DepthWrite, 0);
            depth->mRenderState.SetValue(eRSF_DepthTest, mKey.mbRenderDepthTest ? 1 : 0);
            depth->mRenderState.SetValue(eRSF_DepthFunc, 3);
            depth->mRenderState.SetValue(eRSF_BlendEnable, 0);
            depth->mpVariant = depthVariant;
            depth->mpVertexState = buffers.mpVertexState;
            SetSortKeyNoDepth(depth, 0, mKey.mRenderLayer, 0);
            record->mpDepthDrawItem = depth;
            record->mDepthDrawFlags = viewFlags | kDrawFlagLinearDepthWrite;
        }
    }
    record->mpBucket = this;
    record->mbInstanced = mbInstanced;
    record->mCount = 0;
    if (!context.mpJobGroup->AddCallback(&ParticleBucket::OnFrameJobsDone, record)) {
        // Without its callback the items would keep no primitives: they draw nothing.
        record->mpDrawItem = record->mpDepthDrawItem = nullptr;
    }
    *pOutVertices = buffers.mpVertexData;
    return true;
}

void ParticleBucket::OnFrameJobsDone(void* data) {
    auto* record = static_cast<ParticleDrawRecord*>(data);
    if (record == nullptr || record->mpBucket == nullptr || record->mCount == 0)
        return;
    const ParticleBucket& bucket = *record->mpBucket;
    const bool strip = bucket.mKey.mGeometry == kDrawGeometryStrip || bucket.mKey.mGeometry == kDrawGeometryStripFacing;
    const uint32_t subdivisions = strip ? uint32_t(std::max(bucket.GetStripSubdivisions(), 0)) : 0;
    const bool quadPrimitive = (bucket.mCapabilities >> kCapQuadPrimitive & 1u) != 0;
    const uint32_t count = LimitParticleDrawCount(strip, record->mbInstanced, subdivisions, record->mCount);
    const ParticleDrawPrimitives draw =
        ComputeParticleDrawPrimitives(strip, record->mbInstanced, quadPrimitive, subdivisions, count);
    if (draw.mPrimitiveType == 0)
        return;
    for (K3RenderInst* item : {record->mpDrawItem, record->mpDepthDrawItem}) {
        if (item == nullptr)
            continue;
        item->SetVertexRange(0, uint32_t(draw.mVertexCount));
        item->SetPrimitives(draw.mPrimitiveType, 0, uint32_t(draw.mPrimitiveCount), uint32_t(draw.mInstanceCount));
    }
}
