// A directional key light's cascades at level 0, laid out on the headless device: the placement
// effect by the depth bounds, the two GPU buffers, the cascade atlas, the instanced shadow view
// and the EVSM conversions into the cache regions with their mips, a soft light's blurred ones
// dispatched from the placement's counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cascade/EnvLightCascadesGPU.h"
#include "render/lighting/modules/CascadeShadowState.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/world/Camera.h"

class EnvLightCascadesGPU : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        mCamera.SetNearClip(0.5f);
        mCamera.SetFarClip(40.0f);
    }
    void TearDown() override {
        ReleaseEnvLightCascadeBuffers();
        EnvLightShadowCache::Get().Release();
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // The frame's cache target, a light-assignment view under the test camera, and the set-up's
    // input over the record's caster bounds.
    EnvLightCascadeGPUFrame MakeInput(drawtest::DrawFrame& frame, FrameLightingData& record) {
        record.mShadowCacheTarget =
            EnvLightShadowCache::Get().CreateOrKeep(frame.mUses, frame.mpFrame, eRenderTargetUsage_RGBA32F, 1024, 4, true);
        RenderViewParams params;
        params.mpCamera = &mCamera;
        params.mViewType = 8;
        EnvLightCascadeGPUFrame input;
        input.mpRecord = &record;
        input.mpHeap = &frame.mHeap;
        input.mpFrame = frame.mpFrame;
        input.mpTargets = &frame.mUses;
        input.mpLightAssignment = frame.mGraph.CreateView(frame.mpScene, params);
        input.mpViewer = &mCamera;
        input.mSceneMin = record.mCasterBounds.mMin;
        input.mSceneMax = record.mCasterBounds.mMax;
        return input;
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Camera mCamera;
};

TEST_F(EnvLightCascadesGPU, PlacementAtlasShadowViewAndConversionsByQuality) {
    const struct {
        int32_t mQuality;
        bool mAutoBounds, mDepthRange;
        int32_t mCascades, mEdge, mEffect;
    } cases[] = {
        {0, false, false, 2, 504, 106},  // Low: two cascades in quarters of a slice
        {1, true, true, 3, 504, 105},    // the depth reduction's bounds
        {1, true, false, 3, 504, 106},   // asked for, but no reduction this frame
        {2, false, true, 4, 1024, 106},  // High: whole slices
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mQuality);
        drawtest::DrawFrame frame(*mpServices, 256, 144, true);
        FrameLightingData record(0);
        record.mCasterBounds = BoundingBox{Vector3(-5.0f, -5.0f, 0.0f), Vector3(5.0f, 5.0f, 4.0f)};
        float depthRange[4] = {};
        if (c.mDepthRange)
            record.SetDepthRange(depthRange);  // any resource: only bound here
        EnvLightCascadeGPUFrame input = MakeInput(frame, record);
        ASSERT_GE(record.mShadowCacheTarget, 0);
        RenderView* assignment = input.mpLightAssignment;
        input.mbAutoDepthBounds = c.mAutoBounds;
        LightEnvParams light;
        light.mType = LightEnvParams::eDirectionalKey;
        light.mGroups = 3;
        light.mShadowQuality = c.mQuality;
        CascadeShadowState state;
        EnvLightShadowData shadows;
        const EnvLightCascadeGPUResult result =
            RenderEnvLightCascadesGPU(input, light, Vector3(0.0f, 0.0f, 1.0f), state, shadows, "key");
        ASSERT_TRUE(result.mbShadowed);
        EXPECT_EQ(result.mCascades, c.mCascades);
        EXPECT_EQ(shadows.mCount, uint32_t(c.mCascades));
        EXPECT_EQ(result.mPlacementEffect, c.mEffect);
        ASSERT_NE(result.mpCascadeBuffer, nullptr);
        ASSERT_NE(result.mpIndirect, nullptr);
        // Each cascade a region of its own, in the record the light-environment block reads.
        for (int32_t i = 0; i < c.mCascades; ++i) {
            EXPECT_TRUE(state.mCascades[i].HasTile()) << i;
            EXPECT_EQ(shadows.mRegions[i].mSlice, state.mCascades[i].mLayer) << i;
            EXPECT_FLOAT_EQ(shadows.mRegions[i].mScale, float(c.mEdge) / 1024.0f) << i;
        }
        // The placement: one dispatch a cascade in the assignment view's compute pass.
        RenderPass* compute = assignment->GetPass(3);
        ASSERT_NE(compute, nullptr);
        ASSERT_EQ(compute->mDraws.mComputeItemCount, 1);
        const K3ComputeInst* placement = compute->mDraws.mpComputeItems;
        EXPECT_EQ(placement->mpVariant->mpProgram->mEffectType, c.mEffect);
        EXPECT_EQ(placement->mThreadCount[0], uint32_t(c.mCascades));
        for (int32_t id : {10, 34, 39})
            EXPECT_TRUE(placement->mpParameters->Provides(id)) << id;
        EXPECT_EQ(placement->mpParameters->Provides(35), c.mEffect == 105);
        // The atlas: one column a cascade.
        RenderTargetDescription atlas;
        ASSERT_TRUE(frame.mUses.Describe(result.mAtlas, &atlas));
        EXPECT_EQ(atlas.mWidth, uint32_t(c.mEdge * c.mCascades));
        EXPECT_EQ(atlas.mHeight, uint32_t(c.mEdge));
        EXPECT_EQ(atlas.mUsage, eRenderTargetUsage_Depth16);
        // The instanced view of the master camera, drawing into the atlas.
        ASSERT_NE(result.mpShadowView, nullptr);
        EXPECT_EQ(result.mpShadowView->mParams.mViewType, 4);
        EXPECT_EQ(result.mpShadowView->mParams.mInstanceCount, uint16_t(c.mCascades));
        EXPECT_EQ(result.mpShadowView->mParams.mEnvLightGroupMask, 3u);
        EXPECT_TRUE(result.mpShadowView->mParams.mParams.Provides(39));
        RenderPass* map = result.mpShadowView->GetPass(12);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->mParams.mTargets.mDepth.mID, result.mAtlas);
        // A conversion a cascade into "Convert EVSM key", then the mips of the regions.
        ASSERT_NE(result.mpConvertView, nullptr);
        EXPECT_STREQ(result.mpConvertView->GetName(), "Convert EVSM key");
        EXPECT_EQ(result.mConversions, c.mCascades);
        int32_t conversions = 0, mips = 0;
        for (const RenderViewItem* item = result.mpConvertView->mpFirstItem; item != nullptr; item = item->mpNext) {
            if (item->mItemKind != 0)
                continue;
            const RenderPass& pass = *static_cast<const RenderPass*>(item);
            const std::string name = pass.GetName();
            if (name == "EVSM Pass 1" && conversions < c.mCascades) {
                // The shader writes at the pass viewport's corner: the cascade's own region.
                const ShadowCacheEntry& region = state.mCascades[conversions];
                SCOPED_TRACE(conversions);
                EXPECT_EQ(pass.mViewport.mOriginX, int32_t(region.mU * 1024.0f));
                EXPECT_EQ(pass.mViewport.mOriginY, int32_t(region.mV * 1024.0f));
                EXPECT_EQ(pass.mViewport.mWidth, c.mEdge);
            }
            conversions += name == "EVSM Pass 1" ? 1 : 0;
            mips += name.rfind("Generate Array", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(conversions, c.mCascades);
        EXPECT_GT(mips, 0);
        state.ReleaseRegions(0);
    }
    EXPECT_EQ(GetEnvLightCascadeBufferCount(), 1);  // one light's buffers, kept while it casts
}

TEST_F(EnvLightCascadesGPU, NoShadowWithoutTheAssignmentViewTheCacheOrAQuality) {
    drawtest::DrawFrame frame(*mpServices, 256, 144, true);
    FrameLightingData record(0);
    record.mCasterBounds = BoundingBox{Vector3(-5.0f, -5.0f, 0.0f), Vector3(5.0f, 5.0f, 4.0f)};
    RenderViewParams params;
    params.mpCamera = &mCamera;
    RenderView* assignment = frame.mGraph.CreateView(frame.mpScene, params);
    EnvLightCascadeGPUFrame input;
    input.mpRecord = &record;
    input.mpHeap = &frame.mHeap;
    input.mpFrame = frame.mpFrame;
    input.mpTargets = &frame.mUses;
    input.mpLightAssignment = assignment;
    input.mpViewer = &mCamera;
    LightEnvParams light;
    light.mShadowQuality = 1;
    CascadeShadowState state;
    EnvLightShadowData shadows;
    EXPECT_FALSE(RenderEnvLightCascadesGPU(input, light, Vector3(0.0f, 0.0f, 1.0f), state, shadows, "key").mbShadowed);
    record.mShadowCacheTarget =
        EnvLightShadowCache::Get().CreateOrKeep(frame.mUses, frame.mpFrame, eRenderTargetUsage_RGBA32F, 1024, 4, true);
    light.mShadowQuality = 3;  // no cascades at this quality
    EXPECT_FALSE(RenderEnvLightCascadesGPU(input, light, Vector3(0.0f, 0.0f, 1.0f), state, shadows, "key").mbShadowed);
    light.mShadowQuality = 1;
    input.mpLightAssignment = nullptr;
    EXPECT_FALSE(RenderEnvLightCascadesGPU(input, light, Vector3(0.0f, 0.0f, 1.0f), state, shadows, "key").mbShadowed);
    FrameLightingData levelOne(1);
    levelOne.mShadowCacheTarget = record.mShadowCacheTarget;
    input.mpRecord = &levelOne;
    input.mpLightAssignment = assignment;
    EXPECT_FALSE(RenderEnvLightCascadesGPU(input, light, Vector3(0.0f, 0.0f, 1.0f), state, shadows, "key").mbShadowed);
    EXPECT_EQ(shadows.mCount, 0u);
}

// A hard light (softness at most 0.000001) converts each cascade once, unblurred, over the
// region's texels; a soft one four times, blur widths 1 to 4, each pass dispatched from the
// placement's counts: width w of cascade c at element 24c + 6(w - 1), its second pass 3 on.
TEST_F(EnvLightCascadesGPU, ASoftLightConvertsEachCascadeFourTimesFromThePlacementsCounts) {
    const struct {
        float mSoftness;
        bool mSoft;
    } cases[] = {{0.0f, false}, {0.000001f, false}, {0.000002f, true}, {0.4f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mSoftness);
        drawtest::DrawFrame frame(*mpServices, 256, 144, true);
        FrameLightingData record(0);
        record.mCasterBounds = BoundingBox{Vector3(-5.0f, -5.0f, 0.0f), Vector3(5.0f, 5.0f, 4.0f)};
        EnvLightCascadeGPUFrame input = MakeInput(frame, record);
        ASSERT_GE(record.mShadowCacheTarget, 0);
        LightEnvParams light;
        light.mType = LightEnvParams::eDirectionalKey;
        light.mGroups = 1;
        light.mShadowQuality = 1;  // three cascades of 504 texels
        light.mShadowSoftness = c.mSoftness;
        CascadeShadowState state;
        EnvLightShadowData shadows;
        const EnvLightCascadeGPUResult result =
            RenderEnvLightCascadesGPU(input, light, Vector3(0.0f, 0.0f, 1.0f), state, shadows, "key");
        ASSERT_TRUE(result.mbShadowed);
        ASSERT_EQ(result.mCascades, 3);
        ASSERT_NE(result.mpConvertView, nullptr);
        EXPECT_EQ(result.mConversions, 3);  // cascades converted, whatever their conversions
        // The passes expected, cascade by cascade in slice order: name, effect, argument word
        // (-1: a direct dispatch over the region's texels).
        struct Pass {
            std::string mName;
            int32_t mEffect;
            int32_t mWord;
            int32_t mCascade;
        };
        std::vector<Pass> expected, seen;
        for (int32_t slice = 0; slice < 4; ++slice)
            for (int32_t i = 0; i < 3; ++i) {
                if (state.mCascades[i].mLayer != slice)
                    continue;
                if (!c.mSoft) {
                    expected.push_back({"EVSM Pass 1", 107, -1, i});
                    continue;
                }
                for (int32_t w = 1; w <= 4; ++w) {
                    expected.push_back({"EVSM Pass 0", 107 + w, 24 * i + 6 * (w - 1), -1});
                    expected.push_back({"EVSM Pass 1", 111 + w, 24 * i + 6 * (w - 1) + 3, i});
                }
            }
        for (const RenderViewItem* item = result.mpConvertView->mpFirstItem; item != nullptr; item = item->mpNext) {
            const RenderPass& pass = *static_cast<const RenderPass*>(item);
            if (item->mItemKind != 0 || std::string(pass.GetName()).rfind("EVSM", 0) != 0)
                continue;
            ASSERT_EQ(pass.mDraws.mComputeItemCount, 1) << pass.GetName();
            const K3ComputeInst& dispatch = *pass.mDraws.mpComputeItems;
            ASSERT_NE(dispatch.mpVariant, nullptr);
            Pass p{pass.GetName(), dispatch.mpVariant->mpProgram->mEffectType, -1, -1};
            if (dispatch.mpArguments != nullptr) {
                EXPECT_EQ(dispatch.mpArguments, result.mpIndirect);
                EXPECT_EQ(dispatch.mArgumentsOffset % 4, 0u);
                p.mWord = int32_t(dispatch.mArgumentsOffset / 4);
            } else {
                EXPECT_EQ(dispatch.mThreadCount[0], 504u);
                EXPECT_EQ(dispatch.mThreadCount[1], 504u);
            }
            // An output pass writes its cascade's region (the blur's first pass, its intermediate).
            for (int32_t i = 0; i < 3 && p.mName == "EVSM Pass 1"; ++i)
                if (pass.mViewport.mOriginX == int32_t(state.mCascades[i].mU * 1024.0f) &&
                    pass.mViewport.mOriginY == int32_t(state.mCascades[i].mV * 1024.0f) &&
                    pass.mViewport.mWidth == 504)
                    p.mCascade = i;
            seen.push_back(p);
        }
        EXPECT_EQ(seen.size(), expected.size());
        for (size_t k = 0; k < std::min(seen.size(), expected.size()); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(seen[k].mName, expected[k].mName);
            EXPECT_EQ(seen[k].mEffect, expected[k].mEffect);
            EXPECT_EQ(seen[k].mWord, expected[k].mWord);
            EXPECT_EQ(seen[k].mCascade, expected[k].mCascade);
        }
        state.ReleaseRegions(0);
    }
}
