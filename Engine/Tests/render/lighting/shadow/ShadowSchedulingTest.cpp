// Scheduling the game view's shadowed lights: entries per caster with their shadow views and
// maps (own targets or atlas pages), the view chains of casters, grid jobs behind one
// trigger, and the apply states of coloured projected-texture lights.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderObjectInterface.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/LightType.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "render/lighting/shadow/ShadowScheduling.h"
#include "render/draw/K3SortKey.h"
#include "render/lighting/shadow/ShadowTileTestSupport.h"
#include "render/target/FrameRenderTargets.h"
#include "support/engine/JobTestSupport.h"

namespace shadow_scheduling_test {

using namespace shadow_tile_test;

// A box of half size `half` round a tiling-space point, as a scene object.
ShadowSceneObject SceneBox(float x, float y, float depth, float half, bool casts, bool receives) {
    // The depth is turned into world z by TilePoint, so a greater depth means a smaller z.
    ShadowSceneObject object;
    object.mBoxCentre = TilePoint(x, y, depth);
    const Vector3 quad[4] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    for (int k = 0; k < 4; ++k) {
        // Corners 0 to 3 go round the face farther from the camera and 4 to 7 round the nearer one
        // in the same order, so k and k + 4 share an edge along z.
        object.mBoxCorners[k] = object.mBoxCentre + Vector3{quad[k].x, quad[k].y, -half};
        object.mBoxCorners[k + 4] = object.mBoxCentre + Vector3{quad[k].x, quad[k].y, half};
    }
    object.mSphereCentre = object.mBoxCentre;
    // Half the box's diagonal, half * sqrt(3), so the sphere passes through the corners: 1.73 for
    // a half size of 1.
    object.mSphereRadius = half * 1.7320508f;
    object.mbCastsShadows = casts;
    object.mbReceivesShadows = receives;
    return object;
}

// Three casters and one large receiver in front of one camera, with everything a schedule input
// points to held as members. Each test makes its own lights and frame, and waits on the frame's
// counter after a successful schedule so that the jobs end before those locals are destroyed.
class ShadowSchedulingTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        K3RenderStateBlock::InitTables();
        SetUpTileCamera(mCamera);
        mScene = mGraph.CreateScene(RenderSceneParams());
        // Lights without a node shine along world +z, towards the camera: the receivers stand
        // between the camera and the casters.
        for (float x : {-6.0f, 0.0f, 6.0f})
            mObjects.push_back(SceneBox(x, 0, 40, 1.0f, true, false));
        // The receiver covers depths 2 to 18 and the casters 39 to 41, so the two never overlap.
        // It is added last, which keeps caster i at index i in both mObjects and mViews.
        mObjects.push_back(SceneBox(0, 0, 10, 8.0f, false, true));
        // The lists are sized before their addresses are handed out, since growing the vector
        // afterwards could move them and leave mpViews dangling.
        mViews.resize(mObjects.size());
        for (size_t i = 0; i < mObjects.size(); ++i)
            mObjects[i].mpViews = &mViews[i];
    }
    // The input holds raw pointers into the fixture and into the caller's vector of lights, which
    // must therefore live through the schedule call. A braced list written inside that call does.
    ShadowScheduleInput Input(int32_t level, const std::vector<LightInstance*>& lights) {
        ShadowScheduleInput input;
        input.mpHeap = &mHeap;
        input.mpCamera = &mCamera;
        input.mpSceneView = mScene;
        input.mpTargets = &mTargets;
        input.mpScheduler = &mScheduler;
        input.mpObjects = mObjects.data();
        input.mObjectCount = int32_t(mObjects.size());
        input.mpLights = lights.data();
        input.mLightCount = int32_t(lights.size());
        input.mTechniqueLevel = level;
        return input;
    }
    // The store owns the light. Holding it by unique_ptr keeps the returned pointer valid when
    // later calls make the vector grow.
    static LightInstance* Light(std::vector<std::unique_ptr<LightInstance>>& store, int32_t type, bool on) {
        store.push_back(std::make_unique<LightInstance>());
        store.back()->mLightType = type;
        store.back()->mbTurnedOn = on;
        return store.back().get();
    }

    // Declared before the graph and the targets because both are constructed from it; members are
    // destroyed in reverse order, so the heap also outlives them.
    LinearHeap mHeap{1 << 20};
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    RenderScene* mScene = nullptr;
    FrameRenderTargets mTargets{mHeap, 1280, 720, 1.0f};
    JobScheduler mScheduler{2};
    Camera mCamera;
    std::vector<ShadowSceneObject> mObjects;
    std::vector<RenderObjectViewList> mViews;
};

TEST_F(ShadowSchedulingTest, OneEntryPerCasterWithItsShadowView) {
    for (int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        // The second level reuses the same casters. Without the reset their chains would still
        // hold the first level's view, and mNewestCount would be 2 instead of 1.
        for (RenderObjectViewList& list : mViews)
            list = RenderObjectViewList();
        std::vector<std::unique_ptr<LightInstance>> store;
        const std::vector<LightInstance*> lights = {Light(store, LightType::eLightType_DirectionalShadows, true)};
        DeferredLightFrame frame;
        frame.mCounter.Init();
        ASSERT_TRUE(ScheduleLightShadows(Input(level, lights), frame));
        // One light and three casters make three entries; the receiver adds none because it does
        // not cast.
        ASSERT_EQ(frame.mShadowEntries.mCount, 3);
        EXPECT_EQ(frame.mColorEntries.mCount, 0);
        EXPECT_EQ(frame.mJobCount, 3);
        // The grid results read below are filled by the jobs, so the wait has to come first.
        EXPECT_TRUE(frame.mCounter.Wait(5000));
        int32_t index = 0;
        for (DeferredLightEntry* e = frame.mShadowEntries.mpFirst; e != nullptr; e = e->mpNext, ++index) {
            ASSERT_NE(e->mpShadowView, nullptr);
            EXPECT_STREQ(e->mpShadowView->GetName(), "ShadowMap 0");  // the light's name symbol
            // In caster order: entry i's view is in caster i's chain.
            EXPECT_EQ(mViews[index].mNewestCount, 1);
            EXPECT_EQ(mViews[index].mpNewest->mpViews[0], e->mpShadowView);
            // Level 0 gives each caster a 1024 target of its own. Level 1 draws 512 maps that
            // share a page, four of which would fill it.
            EXPECT_EQ(e->mShadowMapSize, level == 0 ? 1024 : 512);
            EXPECT_EQ(e->mEffect, eDeferredLightEffect_DirectionalShadow);
            // A read mask of 128 limits the stencil comparison to the top bit of the eight.
            EXPECT_EQ(e->mApplyState.GetValue(eRSF_StencilReadMask), 128u);
            EXPECT_EQ(e->mApplyState.GetValue(eRSF_StencilFunc), 5u);
            // Without cascades an entry spans the camera's whole clip range.
            EXPECT_FLOAT_EQ(e->mNearDepth, 1.0f);
            EXPECT_FLOAT_EQ(e->mFarDepth, 100.0f);
            // The jobs ran after the trigger: each caster's shadow reaches the receiver.
            ASSERT_NE(e->mpGridResult, nullptr);
            EXPECT_GT(e->mpGridResult->CountTilesInDepthRange(1, 100), 0);
            RenderTargetDescription desc;
            ASSERT_TRUE(mTargets.Describe(e->mShadowMap.mRenderTarget, &desc));
            if (level == 0) {
                EXPECT_EQ(desc.mWidth, 1024u);
                EXPECT_FLOAT_EQ(e->mShadowMap.mUScale, 1.0f);
            } else {
                // Three 512 maps in the first 1024 page, a quarter each.
                EXPECT_EQ(e->mShadowMap.mRenderTarget, frame.mShadowEntries.mpFirst->mShadowMap.mRenderTarget);
                EXPECT_EQ(desc.mWidth, 1024u);
                // The scale is the map's share of its page, 512 / 1024.
                EXPECT_FLOAT_EQ(e->mShadowMap.mUScale, 0.5f);
            }
        }
        EXPECT_EQ(frame.mpAtlas->GetPageCount(), level == 0 ? 0 : 1);
        EXPECT_EQ(frame.mShadowEntries.mpFirst->mShadowMap.mUOffset, 0.0f);
    }
}

// A point light just behind the middle caster: the caster's shadow on the receiver before it
// widens to some seven times the caster's size, and its tiles hold all of it.
TEST_F(ShadowSchedulingTest, APointLightsCasterShadowWidensAwayFromIt) {
    std::vector<std::unique_ptr<LightInstance>> store;
    LightInstance* light = Light(store, LightType::eLightType_PointShadows, true);
    light->mWorldTransform.mTrans = TilePoint(0, 0, 45);
    // The transform is written directly rather than derived, so it is marked as current too.
    light->mbTransformStale = false;
    DeferredLightFrame frame;
    frame.mCounter.Init();
    ASSERT_TRUE(ScheduleLightShadows(Input(1, {light}), frame));
    ASSERT_EQ(frame.mShadowEntries.mCount, 3);
    EXPECT_TRUE(frame.mCounter.Wait(5000));
    // Entries follow caster order, so the second one belongs to the caster at x = 0.
    const ShadowGridResult& middle = *frame.mShadowEntries.mpFirst->mpNext->mpGridResult;
    // Seen from the light at depth 45, the caster's nearest face is 4 away at depth 41 and the
    // test depth of 18 is 27 away. Its half size of 1 grows to 27 / 4 = 6.75 there, so y = 5 is
    // inside and y = 9 outside.
    EXPECT_TRUE(FootprintHolds(middle, mCamera, 0.5f, 5.0f, 18.0f));    // off the caster's width
    EXPECT_FALSE(FootprintHolds(middle, mCamera, 0.5f, 9.0f, 18.0f));   // past the widened shadow
}

TEST_F(ShadowSchedulingTest, LightsThatScheduleNothing) {
    struct Case {
        const char* name;
        int32_t type;
        bool on;
        bool casters;
    };
    // Each row fails for one reason: the light is off, its type casts no shadow, its texture is
    // absent, or nothing in the scene casts. The last row uses a type that does schedule when
    // there are casters.
    const Case cases[] = {
        {"disabled", LightType::eLightType_DirectionalShadows, false, true},
        {"directional", LightType::eLightType_Directional, true, true},
        {"point light", LightType::eLightType_Point, true, true},
        {"local ambient", LightType::eLightType_LocalAmbient, true, true},
        {"point simple", LightType::eLightType_PointSimple, true, true},
        {"local ambient falloff", LightType::eLightType_LocalAmbientFalloff, true, true},
        {"lightmap specular", LightType::eLightType_LightmapSpecular, true, true},
        {"gobo without a texture", LightType::eLightType_GoboColor, true, true},
        {"no casters", LightType::eLightType_PointShadows, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are rewritten for each case since the objects are shared, and the receiver is
        // kept from ever becoming a caster.
        for (ShadowSceneObject& object : mObjects)
            object.mbCastsShadows = c.casters && !object.mbReceivesShadows;
        std::vector<std::unique_ptr<LightInstance>> store;
        const std::vector<LightInstance*> lights = {Light(store, c.type, c.on)};
        DeferredLightFrame frame;
        frame.mCounter.Init();
        EXPECT_FALSE(ScheduleLightShadows(Input(1, lights), frame));
        EXPECT_EQ(frame.mShadowEntries.mCount + frame.mColorEntries.mCount, 0);
        // With nothing pending and the event already set, a later wait on this counter returns at
        // once instead of running into its timeout.
        EXPECT_EQ(frame.mCounter.GetPending(), 0);
        EXPECT_TRUE(frame.mCounter.IsEventSet());
    }
}

TEST_F(ShadowSchedulingTest, FifthShadowViewStartsANewChunk) {
    // The caster at x = -6 stays at index 0, so its chain is still mViews[0]. With one caster,
    // each of the five lights adds one view to it.
    mObjects.erase(mObjects.begin() + 1, mObjects.begin() + 3);  // one caster, one receiver
    mViews.resize(mObjects.size());
    std::vector<std::unique_ptr<LightInstance>> store;
    std::vector<LightInstance*> lights;
    for (int i = 0; i < 5; ++i)
        lights.push_back(Light(store, i % 2 == 0 ? LightType::eLightType_DirectionalShadows : LightType::eLightType_PointShadows, true));
    DeferredLightFrame frame;
    frame.mCounter.Init();
    ASSERT_TRUE(ScheduleLightShadows(Input(2, lights), frame));
    EXPECT_EQ(frame.mShadowEntries.mCount, 5);
    const RenderObjectViewList& chain = mViews[0];
    ASSERT_NE(chain.mpNewest, nullptr);
    EXPECT_EQ(chain.mNewestCount, 1);
    // Exactly two chunks: a chunk takes four views, and the fifth opens a new one at the head of
    // the chain.
    ASSERT_NE(chain.mpNewest->mpNext, nullptr);
    EXPECT_EQ(chain.mpNewest->mpNext->mpNext, nullptr);
    std::vector<RenderView*> views;
    // The walk goes from the newest chunk to the oldest but forwards inside each, so the views
    // come out as 5, 1, 2, 3, 4.
    chain.ForEach([&](RenderView* v) { views.push_back(v); });
    ASSERT_EQ(views.size(), 5u);
    // The newest chunk holds the fifth view; the older one the first four, in order.
    EXPECT_EQ(views[0], frame.mShadowEntries.mpLast->mpShadowView);
    EXPECT_EQ(views[1], frame.mShadowEntries.mpFirst->mpShadowView);
    EXPECT_TRUE(frame.mCounter.Wait(5000));
}

TEST_F(ShadowSchedulingTest, GoboColorStatesByAlphaMode) {
    struct Case {
        int32_t mode;
        uint32_t mask;
        int32_t layer;
        float gutter;
    };
    // The state is set on a bare entry, with no scheduling. A write mask of 7 leaves out the bit
    // worth 8 that 15 includes. The mode also picks the sort layer and whether the gutter level is
    // 1; mode 6, for instance, gives mask 7, layer 2 and gutter 1.
    for (const Case& c : {Case{6, 7, 2, 1.0f}, Case{3, 15, 1, 0.0f}, Case{0, 15, 0, 0.0f}, Case{1, 7, 2, 0.0f},
                          Case{13, 7, 1, 1.0f}, Case{15, 7, 0, 0.0f}}) {
        SCOPED_TRACE(c.mode);
        DeferredLightEntry entry;
        ApplyGoboColorState(entry, c.mode, 4);
        EXPECT_EQ(entry.mApplyState.GetValue(eRSF_ColorWriteMask), c.mask);
        // The 4 passed to ApplyGoboColorState must come back as the key's second part, behind the
        // layer.
        EXPECT_EQ(entry.mSortKey, MakeSortKeyNoDepth(c.layer, 4, 0));
        EXPECT_EQ(entry.mGutterLevel, c.gutter);
        EXPECT_EQ(entry.mApplyState.GetValue(eRSF_StencilReadMask), 128u);
    }
}

}  // namespace shadow_scheduling_test

namespace shadow_scheduling_test {

TEST(ShadowCascadeSplits, SplitsBlendLinearAndLogarithmic) {
    struct Case {
        const char* name;
        float nearClip, farClip;
        int32_t count, made;
        std::vector<float> nears, fars;
    };
    // A split is 0.4 of the logarithmic value plus 0.6 of the linear one. For the first of three
    // over 1 .. 100 that is 0.4 * 4.64 + 0.6 * 34 = 22.26. The cascade before it ends 0.5 percent
    // later, at 22.37, so neighbours overlap. A count above four makes four, and a count or far
    // distance of zero makes none.
    const Case cases[] = {
        {"three", 1, 100, 3, 3, {1, 22.26f, 48.82f, 100}, {22.37f, 49.06f, 100, 100}},
        {"one", 1, 60, 1, 1, {1, 60}, {60, 60}},
        {"seven taken as four", 1, 100, 7, 4, {1}, {}},
        {"none", 1, 100, 0, 0, {}, {}},
        {"no shadow distance", 1, 0, 3, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One element more than the most cascades, because the far distance is also written just
        // past the last one: a single cascade to 60 yields nears of 1 and 60.
        float nears[kMaxSceneShadowCascades + 1], fars[kMaxSceneShadowCascades + 1];
        EXPECT_EQ(ComputeCascadeSplits(c.nearClip, c.farClip, c.count, nears, fars), c.made);
        // Rows may list fewer values than are made, or none; just the listed ones are compared.
        for (size_t i = 0; i < c.nears.size(); ++i)
            EXPECT_NEAR(nears[i], c.nears[i], 0.01f) << i;
        for (size_t i = 0; i < c.fars.size(); ++i)
            EXPECT_NEAR(fars[i], c.fars[i], 0.01f) << i;
        if (c.made > 0) {
            // The last cascade ends exactly at the far distance, without the overlap.
            EXPECT_FLOAT_EQ(fars[c.made - 1], c.farClip);
        }
    }
}

TEST_F(ShadowSchedulingTest, SceneShadowCascadesShareOneResult) {
    std::vector<std::unique_ptr<LightInstance>> store;
    LightInstance* light = Light(store, LightType::eLightType_DirectionalSceneShadows, true);
    light->mShadowCascades = 2;
    light->mShadowMaxDistance = 150.0f;  // beyond the far clip of 100
    const std::vector<LightInstance*> lights = {light};
    DeferredLightFrame frame;
    frame.mCounter.Init();
    ASSERT_TRUE(ScheduleLightShadows(Input(1, lights), frame));
    EXPECT_EQ(frame.mJobCount, 3);  // one per caster
    // The entries here come from the two cascades, not from the three casters. The farther cascade
    // is first in the list and is the one marked as the second pass.
    ASSERT_EQ(frame.mShadowEntries.mCount, 2);
    const DeferredLightEntry* farther = frame.mShadowEntries.mpFirst;
    const DeferredLightEntry* nearer = farther->mpNext;
    EXPECT_TRUE(farther->mbSecondPass);
    EXPECT_FALSE(nearer->mbSecondPass);
    // The grid result does not depend on the cascade, so both entries point to the same one and
    // the jobs need not run once per cascade.
    EXPECT_EQ(farther->mpGridResult, nearer->mpGridResult);
    // The splits stop at the far clip, the fade depth at the light's own distance.
    EXPECT_FLOAT_EQ(farther->mFarDepth, 100.0f);
    EXPECT_FLOAT_EQ(nearer->mNearDepth, 1.0f);
    // The nearer cascade runs slightly past the start of the farther one, which leaves no gap at
    // the split.
    EXPECT_FLOAT_EQ(nearer->mFarDepth, farther->mNearDepth * kCascadeSplitOverlap);
    EXPECT_FLOAT_EQ(farther->mSplitDepth, mCamera.GetDepthForDistance(150.0f));
    // Guards against the fade depth being taken from the distance already cut to the far clip.
    EXPECT_NE(farther->mSplitDepth, mCamera.GetDepthForDistance(100.0f));
    // Each cascade's view is in every caster's chain.
    for (int i = 0; i < 3; ++i) {
        std::vector<RenderView*> views;
        mViews[i].ForEach([&](RenderView* v) { views.push_back(v); });
        // Both views fit in one chunk, so the walk returns them in entry order, farther first.
        EXPECT_EQ(views, (std::vector<RenderView*>{farther->mpShadowView, nearer->mpShadowView})) << i;
    }
    EXPECT_TRUE(frame.mCounter.Wait(5000));
}

// The render features: "shadows" off schedules nothing; "shadowshq" picks the five-tap
// apply effect; the technique level comes from the features.
TEST_F(ShadowSchedulingTest, RenderFeaturesChooseWhetherAndHowLightsShadow) {
    // Recreating the features drops any settings made earlier, and the call at the end of the test
    // removes the ones made here, as the state is shared by the whole process.
    RenderFeatures::Destroy();
    RenderFeatures::Create();
    struct Case {
        const char* name;
        bool shadows, highQuality;
        bool scheduled;
        int32_t effect;
    } const cases[] = {
        {"shadows off", false, false, false, 0},
        {"shadows", true, false, true, eDeferredLightEffect_DirectionalShadow},
        {"shadowshq", true, true, true, eDeferredLightEffect_DirectionalShadowHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFeatures::SetEnabled(eRenderFeature_Shadows, c.shadows);
        RenderFeatures::SetEnabled(eRenderFeature_ShadowsHQ, c.highQuality);
        std::vector<std::unique_ptr<LightInstance>> store;
        const std::vector<LightInstance*> lights = {Light(store, LightType::eLightType_DirectionalShadows, true)};
        ShadowScheduleInput input = Input(3, lights);
        // The return value tells whether to schedule at all, so the row with shadows off stops
        // here and its effect of 0 is never compared.
        ASSERT_EQ(ReadShadowFeatures(input), c.scheduled);
        if (!c.scheduled)
            continue;
        // The level of 3 given to Input must have been replaced by the features' own.
        EXPECT_EQ(input.mTechniqueLevel, RenderFeatures::GetTechniqueLevel());
        DeferredLightFrame frame;
        frame.mCounter.Init();
        ASSERT_TRUE(ScheduleLightShadows(input, frame));
        EXPECT_TRUE(frame.mCounter.Wait(5000));
        for (DeferredLightEntry* e = frame.mShadowEntries.mpFirst; e != nullptr; e = e->mpNext)
            EXPECT_EQ(e->mEffect, c.effect);
    }
    RenderFeatures::Destroy();
}

}  // namespace shadow_scheduling_test
