// The deferred lights' draws on a headless device: what DrawDeferredLights puts in each apply
// pass (the light-group marks, the apply draw over the covered tiles, the stencil clear of the
// farther cascades), the entries it drops, the depth copy, and occlusion mode's clear pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/math/shapes/BoundingBox.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/RenderObjectInterface.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/lighting/LightType.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/deferred/DeferredLightRender.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "render/lighting/shadow/ShadowScheduling.h"
#include "render/lighting/shadow/ShadowTileTestSupport.h"
#include "render/target/K3RenderTargetConstantID.h"

namespace deferredlightrendertest {

using namespace shadow_tile_test;

constexpr int32_t kFrameWidth = 320, kFrameHeight = 160;

ShadowSceneObject Box(float x, float depth, float half, bool casts, bool receives) {
    ShadowSceneObject object;
    object.mBoxCentre = TilePoint(x, 0, depth);
    const Vector3 extent{half, half, half};
    BoundingBox{object.mBoxCentre - extent, object.mBoxCentre + extent}.GetCorners(object.mBoxCorners);
    object.mSphereCentre = object.mBoxCentre;
    object.mSphereRadius = half * 1.7320508f;
    object.mbCastsShadows = casts;
    object.mbReceivesShadows = receives;
    return object;
}

// Groups 0 and 3 of the scene hold the light.
bool InGroupsZeroAndThree(const void*, int32_t group, const LightInstance*) { return group == 0 || group == 3; }

// A pass's draws, oldest first.
std::vector<K3RenderInst*> Draws(const RenderPass* pass) {
    std::vector<K3RenderInst*> items;
    for (K3RenderInst* item = pass != nullptr ? pass->mDraws.mpDrawItems : nullptr; item != nullptr; item = item->mpNext)
        items.insert(items.begin(), item);
    std::stable_sort(items.begin(), items.end(), [](const K3RenderInst* a, const K3RenderInst* b) {
        return a->mSortKey < b->mSortKey;
    });
    return items;
}

int32_t EffectType(const K3RenderInst* item) {
    return item->mpVariant != nullptr && item->mpVariant->mpProgram != nullptr ? item->mpVariant->mpProgram->mEffectType
                                                                                : -1;
}

}  // namespace deferredlightrendertest

class DeferredLightRender : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace deferredlightrendertest;
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        BuildRenderTargetTable(1);
        mpFrame = std::make_unique<drawtest::DrawFrame>(*mpServices, kFrameWidth, kFrameHeight, true);
        SetUpTileCamera(mCamera);
        RenderViewParams params;
        params.mpCamera = &mCamera;
        mpView = mpFrame->mGraph.CreateView(mpFrame->mpScene, params);
        for (float x : {-6.0f, 0.0f, 6.0f})
            mObjects.push_back(Box(x, 40, 1.0f, true, false));
        mObjects.push_back(Box(0, 10, 8.0f, false, true));
        mViews.resize(mObjects.size());
        for (size_t i = 0; i < mObjects.size(); ++i)
            mObjects[i].mpViews = &mViews[i];
        mLight.mbTurnedOn = true;
        mLight.mIntensity = 1.0f;
    }
    void TearDown() override {
        mpFrame.reset();
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // Schedules the light at technique level 1 and lays out list 0's passes.
    bool Schedule(int32_t type, bool occlusion) {
        mLight.mLightType = type;
        mLight.mShadowCascades = 3;
        mLight.mShadowMaxDistance = 100.0f;
        LightInstance* lights[1] = {&mLight};
        ShadowScheduleInput input;
        input.mpHeap = &mpFrame->mHeap;
        input.mpCamera = &mCamera;
        input.mpSceneView = mpFrame->mpScene;
        input.mpView = mpView;
        input.mpTargets = &mpFrame->mUses;
        input.mpObjects = mObjects.data();
        input.mObjectCount = int32_t(mObjects.size());
        input.mpLights = lights;
        input.mLightCount = 1;
        input.mFrameNumber = 1;
        input.mTechniqueLevel = 1;
        mLightFrame.mCounter.Init();
        return ScheduleLightShadows(input, mLightFrame) && AddDeferredLightPasses(mpFrame->mUses, mLightFrame, 0, occlusion);
    }
    // The casters' draws into every shadow view but the `skipped`th.
    void DrawCasters(int32_t skipped = -1) {
        int32_t index = 0;
        for (DeferredLightEntry* e = mLightFrame.mShadowEntries.mpFirst; e != nullptr; e = e->mpNext, ++index)
            if (index != skipped && e->mpShadowView != nullptr && e->mpShadowView->GetPass(12) != nullptr) {
                K3RenderInst* item = e->mpShadowView->GetPass(12)->NewInst();
                item->SetPrimitives(4, 0, 12, 1);
            }
    }
    DeferredLightDrawInput Input(bool occlusion) {
        DeferredLightDrawInput input;
        input.mpTargets = &mpFrame->mUses;
        input.mpFrame = mpFrame->mpFrame;
        input.mpCamera = &mCamera;
        input.mGroupCount = 4;
        input.mStencilGroups = 2;
        input.mpIsInGroup = &deferredlightrendertest::InGroupsZeroAndThree;
        input.mTechniqueLevel = 1;
        input.mbOcclusionMode = occlusion;
        return input;
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<drawtest::DrawFrame> mpFrame;
    Camera mCamera;
    RenderView* mpView = nullptr;
    std::vector<ShadowSceneObject> mObjects;
    std::vector<RenderObjectViewList> mViews;
    LightInstance mLight;
    DeferredLightFrame mLightFrame;
};

// One entry per caster; the first pass of the light holds its two group marks (mask draw for
// group 0, identifier draw for group 3), then its apply draw over the covered tiles.
TEST_F(DeferredLightRender, CasterEntriesDrawTheirTilesAfterTheLightsMarks) {
    using namespace deferredlightrendertest;
    ASSERT_TRUE(Schedule(LightType::eLightType_DirectionalShadows, false));
    ASSERT_EQ(mLightFrame.mShadowEntries.mCount, 3);
    DrawCasters();
    ASSERT_EQ(DrawDeferredLights(Input(false), mLightFrame), 3);
    int32_t index = 0;
    for (DeferredLightEntry* e = mLightFrame.mShadowEntries.mpFirst; e != nullptr; e = e->mpNext, ++index) {
        SCOPED_TRACE(index);
        const std::vector<K3RenderInst*> items = Draws(e->mpApplyPass);
        ASSERT_EQ(items.size(), index == 0 ? 3u : 1u);
        if (index == 0) {
            EXPECT_EQ(EffectType(items[0]), 39);
            EXPECT_EQ(items[0]->mRenderState.GetValue(eRSF_StencilReadMask), 1u);
            EXPECT_EQ(items[0]->mRenderState.GetValue(eRSF_StencilRef), 0x80u);
            EXPECT_EQ(items[0]->mRenderState.GetValue(eRSF_ColorWriteMask), 0u);
            EXPECT_EQ(EffectType(items[1]), 39);
            EXPECT_EQ(items[1]->mRenderState.GetValue(eRSF_StencilReadMask), 0x1Cu);
            EXPECT_EQ(items[1]->mRenderState.GetValue(eRSF_StencilRef), 0x88u);
            EXPECT_EQ(items[1]->mRenderState.GetValue(eRSF_StencilFailOp), 0u);
        }
        const K3RenderInst* apply = items.back();
        EXPECT_EQ(EffectType(apply), 75);
        const int32_t tiles = e->mpGridResult->CountTilesInDepthRange(e->mNearDepth, e->mFarDepth);
        ASSERT_GT(tiles, 0);
        EXPECT_EQ(apply->mPrimitiveType, 4);
        EXPECT_EQ(apply->mPrimitiveCount, 2 * tiles);
        EXPECT_EQ(apply->mVertexCount, 4 * tiles);
        EXPECT_EQ(apply->mRenderState.GetValue(eRSF_StencilFunc), 5u);
        // The light's shadow block and map, and the depth copy in place of the depth buffer.
        ASSERT_NE(apply->mpParameters, nullptr);
        EXPECT_NE(apply->mpParameters->FindGroup(10), nullptr);
        K3EffectParameterEntry map, depth;
        ASSERT_TRUE(apply->mpParameters->FindGroup(42)->FindEntry(42, &map));
        EXPECT_EQ(int32_t(map.mValue), e->mShadowMap.mRenderTarget);
        ASSERT_TRUE(apply->mpParameters->FindGroup(52)->FindEntry(52, &depth));
        EXPECT_EQ(int32_t(depth.mValue), mLightFrame.mDepthCopyTarget);
        EXPECT_EQ(e->mpShadowView->mParams.mEnabled, 1);
    }
    // The copy of the depth buffer: one "FX_Copy" draw of target 3.
    const std::vector<K3RenderInst*> copy = Draws(mLightFrame.mpDepthCopyPass);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(EffectType(copy[0]), 40);
    EXPECT_GE(mLightFrame.mDepthCopyTarget, 0);
}

// Entries whose views got no caster draw are dropped and their views disabled; the marks move
// to the first entry that draws.
TEST_F(DeferredLightRender, EntriesWithoutCasterDrawsAreDropped) {
    using namespace deferredlightrendertest;
    ASSERT_TRUE(Schedule(LightType::eLightType_DirectionalShadows, false));
    DrawCasters(0);
    ASSERT_EQ(DrawDeferredLights(Input(false), mLightFrame), 2);
    DeferredLightEntry* first = mLightFrame.mShadowEntries.mpFirst;
    EXPECT_EQ(first->mpApplyPass->mDraws.mDrawItemCount, 0);
    EXPECT_EQ(first->mpShadowView->mParams.mEnabled, 0);
    EXPECT_EQ(first->mpNext->mpApplyPass->mDraws.mDrawItemCount, 3);
    EXPECT_EQ(first->mpNext->mpNext->mpApplyPass->mDraws.mDrawItemCount, 1);
}

// A "Directional scene shadows" light: three cascades, one set of marks in the farthest's pass,
// and the farther two clear the scratch bit where they drew.
TEST_F(DeferredLightRender, CascadesShareOneSetOfMarksAndClearBehindThem) {
    using namespace deferredlightrendertest;
    ASSERT_TRUE(Schedule(LightType::eLightType_DirectionalSceneShadows, false));
    ASSERT_EQ(mLightFrame.mShadowEntries.mCount, 3);
    DrawCasters();
    const int32_t drawn = DrawDeferredLights(Input(false), mLightFrame);
    ASSERT_GT(drawn, 0);
    int32_t index = 0, marks = 0;
    for (DeferredLightEntry* e = mLightFrame.mShadowEntries.mpFirst; e != nullptr; e = e->mpNext, ++index) {
        SCOPED_TRACE(index);
        const std::vector<K3RenderInst*> items = Draws(e->mpApplyPass);
        if (items.empty())
            continue;  // a cascade whose range holds no covered tile
        int32_t nulls = 0;
        for (const K3RenderInst* item : items)
            nulls += EffectType(item) == 39 ? 1 : 0;
        const bool clears = e->mbSecondPass;
        marks += nulls - (clears ? 1 : 0);
        if (clears) {
            const K3RenderInst* clear = items.back();
            EXPECT_EQ(EffectType(clear), 39);
            EXPECT_EQ(clear->mRenderState.GetValue(eRSF_StencilWriteMask), 0x80u);
            EXPECT_EQ(clear->mRenderState.GetValue(eRSF_StencilPassOp), 1u);
            EXPECT_EQ(clear->mRenderState.GetValue(eRSF_ColorWriteMask), 0u);
            EXPECT_EQ(clear->mSortKey, items[items.size() - 2]->mSortKey + 1);
        }
    }
    EXPECT_EQ(marks, 2);  // one mask and one identifier draw for the whole light
}

// Occlusion mode: "Clear occlusion" runs only when no list-0 light drew.
TEST_F(DeferredLightRender, TheOcclusionClearRunsOnlyWithoutDrawnLights) {
    struct Case {
        bool mbCasters;
        bool mbEffectMissing;  // the lights' apply effect has no program: planned, but not drawn
        int32_t mDrawn;
    } cases[] = {{false, false, 0}, {true, false, 3}, {true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "casters " << c.mbCasters << ", effect missing " << c.mbEffectMissing);
        TearDown();
        mObjects.clear();
        mViews.clear();
        mLightFrame.~DeferredLightFrame();
        new (&mLightFrame) DeferredLightFrame();
        SetUp();
        ASSERT_TRUE(Schedule(LightType::eLightType_DirectionalShadows, true));
        ASSERT_NE(mLightFrame.mpClearOcclusionPass, nullptr);
        if (c.mbCasters)
            DrawCasters();
        for (DeferredLightEntry* e = mLightFrame.mShadowEntries.mpFirst; e != nullptr && c.mbEffectMissing; e = e->mpNext)
            e->mEffect = 9999;
        EXPECT_EQ(DrawDeferredLights(Input(true), mLightFrame), c.mDrawn);
        EXPECT_EQ(mLightFrame.mpClearOcclusionPass->mParams.mEnabled, c.mDrawn > 0 ? 0 : 1);
    }
}

// A grid job that never finishes: nothing is drawn and the shadow views are disabled.
TEST_F(DeferredLightRender, UnfinishedGridJobsDrawNothing) {
    ASSERT_TRUE(Schedule(LightType::eLightType_DirectionalShadows, false));
    DrawCasters();
    mLightFrame.mCounter.AddPending();  // a job of the frame that never completes
    DeferredLightDrawInput input = Input(false);
    input.mWaitMilliseconds = 20;
    EXPECT_EQ(DrawDeferredLights(input, mLightFrame), 0);
    for (DeferredLightEntry* e = mLightFrame.mShadowEntries.mpFirst; e != nullptr; e = e->mpNext) {
        EXPECT_EQ(e->mpApplyPass->mDraws.mDrawItemCount, 0);
        EXPECT_EQ(e->mpShadowView->mParams.mEnabled, 0);
    }
    mLightFrame.mCounter.Complete(true);
}
