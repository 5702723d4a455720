/*
 * Assembles the common parts of a test frame through the frame's own graph, heap and target uses,
 * so what is made here belongs to one DrawFrame. A test makes the scene view first, gives its
 * materials the checker, draws its meshes with the shared context, and adds the copy last, when
 * the scene's image is complete. Failures are reported through gtest, except that the checker
 * helper returns false for its caller to check.
 */
#include "render/lighting/shadow/ShadowFrameHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "render/debug/DebugDraw.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/state/K3RenderStateBlock.h"

namespace shadowframehelpers {

namespace {
constexpr int32_t kCheckerInput = 83;  // the materials' first input
constexpr int32_t kCopyEffectType = 40;
}  // namespace

// Returned by value, so a caller can change the slot, stencil value or clear flags for its own
// pass.
RenderPassParams ClearedScenePass() {
    RenderPassParams pass(eRenderTargetID_BackBufferHDR);
    pass.mSlot = 5;
    pass.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
    pass.mOwnClearValues = 1;
    pass.mClearColorFlag = pass.mClearDepthFlag = pass.mClearStencilFlag = 1;
    pass.mClearColor[0] = 0.12f;
    pass.mClearColor[1] = 0.14f;
    pass.mClearColor[2] = 0.2f;
    pass.mClearColor[3] = 1.0f;
    return pass;
}

RenderView* MakeSceneView(drawtest::DrawFrame& frame, RenderScene* scene, Camera* camera) {
    RenderViewParams params;
    params.mpCamera = camera;
    RenderView* view = frame.mGraph.CreateView(scene, params);
    view->SetName("Scene");
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failure the view is still returned.
    EXPECT_NE(view->AddPass(ClearedScenePass(), frame.mUses), nullptr);
    return view;
}

void AddCopyToBackBuffer(drawtest::DrawFrame& frame, int32_t width, int32_t height, int32_t level,
                         int32_t sourceTarget) {
    RenderView* view = frame.mGraph.CreateView(frame.mpScene, RenderViewParams());
    view->SetName("Copy");
    RenderPassParams params(-1);
    params.mBackBuffer = 1;
    params.mWidth = width;
    params.mHeight = height;
    RenderPass* pass = view->AddPass(params, frame.mUses);
    ASSERT_NE(pass, nullptr);
    const int32_t simple = K3EffectParameterTables::FindSlot("BufferSimple");
    const int32_t source = K3EffectParameterTables::FindSlot("Sampler_sRenderTargetMap");
    // The size and the member offset below count 32-bit words, hence the factor of 4 for bytes.
    const uint32_t words = K3EffectParameterTables::GetSlot(simple)->mSize;
    auto* block = static_cast<uint32_t*>(frame.mHeap.Alloc(int32_t(words * 4), 16));
    ASSERT_NE(block, nullptr);
    // Only sCopySize is written afterwards, so the block's other members read as zero.
    std::memset(block, 0, words * 4);
    const uint32_t size[2] = {uint32_t(width), uint32_t(height)};
    const K3EffectParameterMember* member = K3EffectParameterTables::FindMember(simple, "sCopySize");
    ASSERT_NE(member, nullptr);
    std::memcpy(block + member->mOffset, size, sizeof(size));
    K3EffectParameters set;
    set.AddSingleParameter(frame.mHeap, simple)->SetData(simple, block, words);
    set.AddSingleParameter(frame.mHeap, source)->SetRenderTarget(source, uint32_t(sourceTarget));
    pass->AddReleaseTarget(frame.mUses, sourceTarget);
    K3RenderInst* item = pass->NewInstWithParameters(set);
    ASSERT_NE(item, nullptr);
    item->mpVariant = K3EffectCache::GetEffect(frame.mpFrame, 1, kCopyEffectType, 0, 0, level);
    ASSERT_NE(item->mpVariant, nullptr);
    // Assigns the whole state block, so it must come before the single values set below.
    item->mRenderState = K3RenderStateBlock::GetDefault();
    item->mRenderState.SetValue(eRSF_CullMode, 0);
    item->mRenderState.SetValue(eRSF_DepthTest, 0);
    item->mRenderState.SetValue(eRSF_DepthWrite, 0);
    SetFullScreenQuad(item, 1);
}

bool GiveCheckerTexture(K3MaterialInstance& material, LinearHeap& heap, K3Texture* texture, uint32_t firstMaskWord) {
    // Parameter 83 lies in the third word (64 to 95): 83 - 64 = 19, so bit 19 is set there.
    const uint32_t mask[4] = {firstMaskWord, 0, 1u << (kCheckerInput - 64), 0};
    K3EffectParameterGroup* textures = K3EffectParameterGroup::Create(heap, mask);
    if (textures == nullptr)
        return false;
    textures->SetTexture(kCheckerInput, texture);
    material.mParameterGroup = *textures;
    // The mask goes with the group, so that both name the same parameters. Those from
    // firstMaskWord get no value here.
    std::copy(mask, mask + 4, material.mParameterMask);
    return true;
}

// The context keeps pointers to the frame's heap and to the lighting, so both must outlive it.
MeshDrawContext MeshContext(drawtest::DrawFrame& frame, FrameLightingData* lighting, int32_t level, uint32_t number,
                            int32_t height) {
    MeshDrawContext context;
    context.mpFrame = frame.mpFrame;
    context.mpHeap = &frame.mHeap;
    context.mFrameNumber = number;
    context.mpLighting = lighting;
    context.mTechniqueLevel = level;
    context.mGameViewHeight = height;
    return context;
}

}  // namespace shadowframehelpers
