// A light's cached shadow maps (one camera) followed over many frames: the casters collected against
// the light's state each frame, the maps drawn as the refresh rule says, the state's key lists
// naming the casters of the maps that stand, and at level 0 the conversion of what was drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cached/LightShadowMaps.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/world/Camera.h"

namespace lightshadowmapstest {

// A caster of group 0 round (x, 0, -10) with dynamic key `key`; `flags` its category word.
FrameLightingData::ObjectRecord CachedCaster(float x, uint64_t key, uint32_t flags, int32_t object) {
    FrameLightingData::ObjectRecord record;
    record.mKeys[0] = key + 100;
    record.mKeys[1] = key;
    record.mObjectIndex = object;
    record.mShadowCastGroups = 1;
    record.mFlags = flags;
    record.mBounds = BoundingBox{Vector3(x - 1.0f, -1.0f, -11.0f), Vector3(x + 1.0f, 1.0f, -9.0f)};
    return record;
}

}  // namespace lightshadowmapstest

class LightShadowMapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mCamera.SetHFOV(90.0f);
        mCamera.SetAspectRatio(1.0f);
        mCamera.SetNearClip(0.5f);
        mCamera.SetFarClip(50.0f);
        mCamera.SetPositionAndTarget(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f));
        mRegion.mU = mRegion.mV = 520.0f / 1024.0f;
        mRegion.mEdge = 504.0f / 1024.0f;
        mRegion.mLayer = 3;
    }

    // One frame at `level` with the casters: collected against the state, then drawn. Answers
    // the maps drawn ("S", "D") and fills `views` with the dynamic views made.
    std::string Frame(int32_t level, std::vector<FrameLightingData::ObjectRecord> casters, float coverage = 0.5f,
                      bool keepStatic = true) {
        mGraph.Reset();
        RenderViewParams params;
        params.mpCamera = &mCamera;
        RenderView* parent = mGraph.CreateView(mGraph.CreateScene(RenderSceneParams()), params);
        FrameLightingData record(level);
        mCasters = std::move(casters);
        record.mpObjects = mCasters.data();
        record.mObjectCount = int32_t(mCasters.size());
        for (SceneRenderObjectEntry& entry : mEntries)
            entry.mViews = RenderObjectViewList();
        LightEnvParams light;
        light.mType = LightEnvParams::ePoint;
        light.mGroups = 1;
        light.mPosition = Vector3(0.0f, 0.0f, 0.0f);
        light.mRadius = 100.0f;
        Camera* const cameras[1] = {&mCamera};
        ShadowCasterLists lists;
        CollectShadowCasters(record, mHeap, lists, eShadowCasters_Stationary, light, 0, &mState, cameras, 1, true);
        LightShadowMapInput input;
        input.mpHeap = &mHeap;
        input.mpTargets = &mUses;
        input.mpParent = parent;
        input.mpObjects = mEntries;
        input.mObjectCount = 4;
        input.mTechniqueLevel = level;
        input.mbKeepStaticTexture = keepStatic;
        input.mCoverage = coverage;
        input.mGroupMask = 1;
        input.mpState = &mState;
        input.mpLists = &lists;
        input.mpCameras = cameras;
        input.mCameraCount = 1;
        input.mResolution = 504;
        input.mpRegion = &mRegion;
        input.mCacheTarget = 7;
        input.mpName = "lamp";
        input.mpEVSMOutput = mpOutput;
        mLast = RenderLightShadowMap(input);
        return std::string(mLast.mStaticViews > 0 ? "S" : "") + (mLast.mDynamicViews > 0 ? "D" : "") + ".";
    }
    std::vector<uint64_t> DynamicKeys() const {
        std::vector<uint64_t> keys;
        for (int i = 0; i < mState.mDynamicKeys.GetSize(); ++i)
            keys.push_back(mState.mDynamicKeys[i] & ((uint64_t(1) << kShadowCasterMaskShift) - 1));
        return keys;
    }

    LinearHeap mHeap{1 << 20};
    FrameRenderTargets mUses{mHeap, 256, 144, 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    Camera mCamera;
    LightShadowState mState;
    ShadowCacheEntry mRegion;
    std::vector<FrameLightingData::ObjectRecord> mCasters;
    SceneRenderObjectEntry mEntries[4];
    LightShadowMapResult mLast;
    const RenderPassParams* mpOutput = nullptr;  // level 0: where the conversion writes
};

// At level 1 every caster is dynamic: drawn into the light's cache region when one comes or
// goes, and, once animated, every third frame at 35 % coverage.
TEST_F(LightShadowMapsTest, TheDynamicKeysFollowCastersAddedAnimatedAndRemoved) {
    using lightshadowmapstest::CachedCaster;
    constexpr uint32_t kAnimated = LightShadowState::kFlagAnimatedCaster;
    const auto a = CachedCaster(0.0f, 7, 0, 0);
    const auto bMoving = CachedCaster(1.0f, 5, kAnimated, 1);
    EXPECT_EQ(Frame(1, {a}), "D.");
    EXPECT_EQ(DynamicKeys(), (std::vector<uint64_t>{7}));
    // The view covers the light's region of the cache, and caster a was handed it.
    int32_t handed = 0;
    mEntries[0].mViews.ForEach([&](RenderView* view) {
        ++handed;
        EXPECT_FLOAT_EQ(view->mParams.mXFraction, 520.0f / 1024.0f);
        EXPECT_FLOAT_EQ(view->mParams.mWidthFraction, 504.0f / 1024.0f);
    });
    EXPECT_EQ(handed, 1);
    std::string frames;
    for (int i = 0; i < 3; ++i)
        frames += Frame(1, {a});
    EXPECT_EQ(frames, "...");  // nothing moves: the map stays in the cache
    EXPECT_EQ(Frame(1, {a, bMoving}, 0.35f), "D.");  // b comes, animated
    EXPECT_EQ(DynamicKeys(), (std::vector<uint64_t>{5, 7}));
    frames.clear();
    for (int i = 0; i < 6; ++i)
        frames += Frame(1, {a, bMoving}, 0.35f);
    EXPECT_EQ(frames, "..D...D.");
    EXPECT_NE(mState.mDynamicFlags & kAnimated, 0u);
    EXPECT_EQ(Frame(1, {bMoving}, 0.35f), "D.");  // a removed
    EXPECT_EQ(DynamicKeys(), (std::vector<uint64_t>{5}));
    EXPECT_TRUE(Frame(1, {}, 0.35f) == "." && mLast.mbRendered);  // b gone too: redrawn empty
    EXPECT_TRUE(DynamicKeys().empty());
}

// At level 0 a stationary light's static casters have a map of their own; removing one redraws
// it and the dynamic map in the same frame. A moving light keeps its static map in a texture,
// a static one does not.
TEST_F(LightShadowMapsTest, RemovingAStaticCasterRedrawsBothMapsAndOnlyMovingLightsKeepATexture) {
    using lightshadowmapstest::CachedCaster;
    const auto rock = CachedCaster(0.0f, 3, kShadowCasterStaticFlag, 0);
    const auto wall = CachedCaster(1.0f, 4, kShadowCasterStaticFlag, 1);
    const auto crab = CachedCaster(-1.0f, 9, 0, 2);
    EXPECT_EQ(Frame(0, {rock, wall, crab}), "SD.");
    EXPECT_NE(mState.mpStaticShadowTexture, nullptr);
    EXPECT_EQ(mState.mStaticKeys.GetSize(), 2);
    EXPECT_EQ(Frame(0, {rock, wall, crab}), ".");
    EXPECT_EQ(Frame(0, {rock, crab}), "SD.");
    EXPECT_EQ(mState.mStaticKeys.GetSize(), 1);
    EXPECT_EQ(DynamicKeys(), (std::vector<uint64_t>{9}));
    mState.Invalidate(true);
    EXPECT_EQ(Frame(0, {rock, crab}, 0.5f, false), "SD.");
    EXPECT_EQ(mState.mpStaticShadowTexture, nullptr);
    EXPECT_GE(mLast.mStaticTarget, 0);
}

// At level 0 the dynamic map is a frame target of its own, and with an output pass the maps
// drawn are converted ("Convert EVSM lamp"). When the last caster goes, the map is drawn empty
// and converted, so the light's tile turns lit; without an output pass nothing is drawn then.
TEST_F(LightShadowMapsTest, AtLevelZeroTheDrawnMapsAreConvertedAndALightLeftWithoutCastersConvertsEmpty) {
    using lightshadowmapstest::CachedCaster;
    const auto crab = CachedCaster(0.0f, 9, 0, 0);
    const RenderPassParams output;
    for (const bool withOutput : {true, false}) {
        SCOPED_TRACE(withOutput);
        mState.Invalidate(true);
        mpOutput = withOutput ? &output : nullptr;
        EXPECT_EQ(Frame(0, {crab}), "D.");
        ASSERT_GE(mLast.mDynamicTarget, 0);
        EXPECT_NE(mLast.mDynamicTarget, 7);  // not the cache
        RenderTargetDescription map;
        ASSERT_TRUE(mUses.Describe(mLast.mDynamicTarget, &map));
        EXPECT_EQ(map.mWidth, 504u);
        EXPECT_EQ(map.mUsage, eRenderTargetUsage_Depth16);
        EXPECT_EQ(mLast.mpConvertView != nullptr, withOutput);
        if (withOutput) {
            EXPECT_STREQ(mLast.mpConvertView->GetName(), "Convert EVSM lamp");
        }
        EXPECT_EQ(Frame(0, {crab}), ".");
        EXPECT_EQ(mLast.mpConvertView, nullptr);
        EXPECT_EQ(Frame(0, {}), withOutput ? "D." : ".");
        EXPECT_EQ(mLast.mpConvertView != nullptr, withOutput);
        EXPECT_TRUE(DynamicKeys().empty());
    }
}
