// The casters of a light's shadow maps, sorted by camera, staticness and what the light's
// shadow state already holds; their shadow views, and the views handed to each caster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderObjectInterface.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/lighting/shadow/ShadowTileTestSupport.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/world/Camera.h"

namespace shadowcasterliststest {

constexpr uint64_t kStaticKey = 0x1234, kDynamicKey = 0x5678;
constexpr int32_t kCacheTarget = 20;  // a render target standing for the light's shadow map

// A camera looking down world -z from (x, 0, 0).
void PlaceCamera(Camera& camera, float x) {
    shadow_tile_test::SetUpTileCamera(camera);
    Matrix4 world = camera.GetWorldMatrix();
    world.m[3][0] = x;
    camera.SetWorldMatrix(world);
}

// A caster of light group 0 round (x, 0, -10), static or not, in environment tile `tile`.
FrameLightingData::ObjectRecord Caster(float x, bool isStatic, int32_t tile = 0, int32_t object = 0) {
    FrameLightingData::ObjectRecord record;
    record.mKeys[0] = kStaticKey;
    record.mKeys[1] = kDynamicKey;
    record.mObjectIndex = object;
    record.mTileIndex = tile;
    record.mShadowCastGroups = 1;
    record.mFlags = isStatic ? kShadowCasterStaticFlag : 0;
    record.mBounds.SetEmpty();
    record.mBounds.AddPoint(Vector3(x - 1.0f, -1.0f, -11.0f));
    record.mBounds.AddPoint(Vector3(x + 1.0f, 1.0f, -9.0f));
    return record;
}

LightEnvParams DirectionalLight() {
    LightEnvParams light;
    light.mType = LightEnvParams::eDirectionalKey;
    light.mGroups = 1;
    return light;
}

}  // namespace shadowcasterliststest

class ShadowCasterListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cameras 0 and 2 look at the casters near x = 0; cameras 1 and 3 stand far off.
        for (int i = 0; i < 4; ++i) {
            shadowcasterliststest::PlaceCamera(mCameras[i], (i & 1) != 0 ? 1000.0f : 0.0f);
            mCameraList[i] = &mCameras[i];
        }
    }

    bool Collect(std::vector<FrameLightingData::ObjectRecord> casters, int32_t mode, const LightShadowState* state,
                 bool includeStatic, int32_t lightTile = 0) {
        mRecords = std::move(casters);
        mFrame.mpObjects = mRecords.data();
        mFrame.mObjectCount = int32_t(mRecords.size());
        mLists = ShadowCasterLists();
        return CollectShadowCasters(mFrame, mHeap, mLists, mode, shadowcasterliststest::DirectionalLight(), lightTile,
                                    state, mCameraList, 4, includeStatic);
    }

    LinearHeap mHeap{64 * 1024};
    FrameLightingData mFrame{0};
    std::vector<FrameLightingData::ObjectRecord> mRecords;
    ShadowCasterLists mLists;
    Camera mCameras[4];
    Camera* mCameraList[4] = {};
};

// A caster seen by views 0 and 2 of four carries bits 58 and 60 above its dynamic key and
// joins exactly those two views' chains; a fifth view starts a chunk of its own.
TEST_F(ShadowCasterListsTest, TheCameraMaskTravelsInTheKeyAndPicksTheViews) {
    ASSERT_TRUE(Collect({shadowcasterliststest::Caster(0.0f, false)}, eShadowCasters_Stationary, nullptr, true));
    ASSERT_EQ(mLists.mNewDynamicCount, 1u);
    EXPECT_EQ(mLists.mNewStaticCount + mLists.mCachedDynamicCount + mLists.mCachedStaticCount, 0u);
    EXPECT_EQ(mLists.mpNewStatic, nullptr);
    const uint64_t expected = (uint64_t(1) << 58) | (uint64_t(1) << 60) | shadowcasterliststest::kDynamicKey;
    EXPECT_EQ(mLists.mpNewDynamic[0].mKey, expected);

    RenderView* views[4] = {reinterpret_cast<RenderView*>(0x10), reinterpret_cast<RenderView*>(0x20),
                            reinterpret_cast<RenderView*>(0x30), reinterpret_cast<RenderView*>(0x40)};
    SceneRenderObjectEntry object;
    LightShadowState state;
    AddCastersToShadowViews(mHeap, &object, 1, views, 4, &state, mLists.mpNewDynamic, 1, false);
    ASSERT_NE(object.mViews.mpNewest, nullptr);
    ASSERT_EQ(object.mViews.mNewestCount, 2);
    EXPECT_EQ(object.mViews.mpNewest->mpViews[0], views[0]);
    EXPECT_EQ(object.mViews.mpNewest->mpViews[1], views[2]);
    ASSERT_EQ(state.mDynamicKeys.GetSize(), 1);  // the key is remembered as it is
    EXPECT_EQ(state.mDynamicKeys[0], expected);
    EXPECT_EQ(state.mStaticKeys.GetSize(), 0);

    // Two more casters' worth of views: the fifth pointer heads a new chunk.
    AddCastersToShadowViews(mHeap, &object, 1, views, 4, nullptr, mLists.mpNewDynamic, 1, false);
    AddCastersToShadowViews(mHeap, &object, 1, views, 4, nullptr, mLists.mpNewDynamic, 1, false);
    EXPECT_EQ(object.mViews.mNewestCount, 2);
    ASSERT_NE(object.mViews.mpNewest->mpNext, nullptr);
    EXPECT_EQ(object.mViews.mpNewest->mpNext->mpViews[3], views[2]);
}

// Where each caster goes, by mode, shadow state, technique level and environment tile.
TEST_F(ShadowCasterListsTest, CastersAreSortedByModeStateAndTile) {
    LightShadowState cached;
    const uint64_t seen = (uint64_t(1) << 58) | (uint64_t(1) << 60);
    cached.mStaticKeys.AddElement(seen | shadowcasterliststest::kStaticKey);
    struct Case {
        const char* mpName;
        bool mbStatic;
        int32_t mMode;
        bool mbState;
        int32_t mLevel;
        int32_t mTile;  // the caster's; the light's is 0
        bool mbIncludeStatic;
        int32_t mList;  // 0 new dynamic, 1 new static, 2 cached dynamic, 3 cached static, -1 none
    };
    const Case cases[] = {
        {"dynamic caster, stationary light", false, eShadowCasters_Stationary, true, 0, 0, true, 0},
        {"dynamic caster of a static light is dropped", false, eShadowCasters_Static, true, 0, 0, true, -1},
        {"static caster the state holds", true, eShadowCasters_Stationary, true, 0, 0, true, 3},
        {"static caster without state is dynamic", true, eShadowCasters_Stationary, false, 0, 0, true, 0},
        {"static caster at level 1 is dynamic", true, eShadowCasters_Stationary, true, 1, 0, true, 0},
        {"static caster without state, static light: dropped", true, eShadowCasters_Static, false, 0, 0, true, -1},
        {"static caster of another tile is left out", true, eShadowCasters_Stationary, true, 0, 3, true, -1},
        {"moveable light keeps static casters of any tile as dynamic", true, eShadowCasters_Moveable, true, 0, 3, true,
         0},
        {"static casters not allowed", true, eShadowCasters_Moveable, true, 0, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        mFrame = FrameLightingData(c.mLevel);
        const bool any = Collect({shadowcasterliststest::Caster(0.0f, c.mbStatic, c.mTile)}, c.mMode,
                                 c.mbState ? &cached : nullptr, c.mbIncludeStatic);
        EXPECT_EQ(any, c.mList >= 0);
        const uint32_t counts[4] = {mLists.mNewDynamicCount, mLists.mNewStaticCount, mLists.mCachedDynamicCount,
                                    mLists.mCachedStaticCount};
        for (int32_t list = 0; list < 4; ++list)
            EXPECT_EQ(counts[list], list == c.mList ? 1u : 0u) << "list " << list;
    }
}

// Casters outside every camera, outside the light's groups or beyond a point light's reach
// make no list; the lists of several casters lie back to back in list order.
TEST_F(ShadowCasterListsTest, UnseenCastersAreDroppedAndListsShareOneBlock) {
    FrameLightingData::ObjectRecord otherGroup = shadowcasterliststest::Caster(0.0f, false);
    otherGroup.mShadowCastGroups = 2;
    EXPECT_FALSE(Collect({shadowcasterliststest::Caster(500.0f, false), otherGroup}, eShadowCasters_Moveable, nullptr,
                         true));
    LightShadowState state;
    state.mDynamicKeys.AddElement((uint64_t(1) << 58) | (uint64_t(1) << 60) | shadowcasterliststest::kDynamicKey);
    ASSERT_TRUE(Collect({shadowcasterliststest::Caster(0.0f, false, 0, 4), shadowcasterliststest::Caster(0.5f, true, 0, 5),
                         shadowcasterliststest::Caster(1000.0f, false, 0, 6)},
                        eShadowCasters_Stationary, &state, true));
    // Object 4 is cached, object 6 (cameras 1 and 3) new, object 5 new static.
    ASSERT_EQ(mLists.mNewDynamicCount, 1u);
    ASSERT_EQ(mLists.mNewStaticCount, 1u);
    ASSERT_EQ(mLists.mCachedDynamicCount, 1u);
    EXPECT_EQ(mLists.mpNewDynamic[0].mObject, 6);
    EXPECT_EQ(mLists.mpNewDynamic[0].mKey >> 58, 0xAu);
    EXPECT_EQ(mLists.mpNewStatic, mLists.mpNewDynamic + 1);
    EXPECT_EQ(mLists.mpNewStatic[0].mObject, 5);
    EXPECT_EQ(mLists.mpCachedDynamic, mLists.mpNewDynamic + 2);
    EXPECT_EQ(mLists.mpCachedDynamic[0].mObject, 4);

    LightEnvParams point;
    point.mType = LightEnvParams::ePoint;
    point.mGroups = 1;
    point.mPosition = Vector3(0.0f, 0.0f, 50.0f);
    point.mRadius = 5.0f;
    mRecords = {shadowcasterliststest::Caster(0.0f, false)};
    mFrame.mpObjects = mRecords.data();
    mFrame.mObjectCount = 1;
    EXPECT_FALSE(CollectShadowCasters(mFrame, mHeap, mLists, eShadowCasters_Moveable, point, 0, nullptr, mCameraList, 4,
                                      true));
}

// One camera: one view of the parent with its shadow-map pass into the target's slice. Four
// cameras: a master view with four children. A separate depth buffer makes the target the
// colour target, cleared to white, and marks the render flags.
TEST_F(ShadowCasterListsTest, ShadowViewsAreMadePerCamera) {
    FrameRenderTargets targets(mHeap, 256, 144, 1.0f);
    RenderFrameGraph graph(mHeap, 1, nullptr);
    RenderScene* scene = graph.CreateEmptyScene();
    RenderView* parent = graph.CreateView(scene, RenderViewParams());
    parent->SetName("Scene");
    ShadowViewSetup setup;
    setup.mpLabel = "Dynamic ShadowMap";
    setup.mpLightName = "lamp";
    setup.mResolution = 504;
    setup.mTarget = shadowcasterliststest::kCacheTarget;
    setup.mSlice = 3;
    setup.mGroupMask = 1;
    RenderView* views[4] = {};
    ASSERT_EQ(CreateShadowViews(views, targets, *parent, setup, mCameraList, 1), 1);
    EXPECT_STREQ(views[0]->GetName(), "Dynamic ShadowMap lamp 0");
    EXPECT_EQ(views[0]->mParams.mpCamera, &mCameras[0]);
    EXPECT_EQ(views[0]->mParams.mEnvLightGroupMask, 1u);
    RenderPass* pass = views[0]->GetPass(12);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->mParams.mTargets.mDepth.mID, shadowcasterliststest::kCacheTarget);
    EXPECT_EQ(pass->mParams.mTargets.mDepth.mSlice, 3);
    EXPECT_EQ(pass->mParams.mTargets.mColor[0].mID, -1);
    EXPECT_EQ(pass->mParams.mClearDepthFlag, 1);
    EXPECT_EQ(setup.mRenderFlags, 0u);

    setup.mbSeparateDepth = true;
    ASSERT_EQ(CreateShadowViews(views, targets, *parent, setup, mCameraList, 4), 4);
    EXPECT_EQ(setup.mRenderFlags & 0x2000u, 0x2000u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(views[i]->GetName(), std::string("Dynamic ShadowMap lamp ") + std::to_string(i));
        RenderPass* face = views[i]->GetPass(12);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->mParams.mTargets.mColor[0].mID, shadowcasterliststest::kCacheTarget);
        EXPECT_GE(face->mParams.mTargets.mDepth.mID, 0);
        EXPECT_EQ(face->mParams.mClearColorFlag, i == 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(face->mParams.mClearColor[0], 1.0f);
    }
    // The master view is the parent's last item, the faces its children.
    ASSERT_NE(parent->mpLastItem, nullptr);
    ASSERT_EQ(parent->mpLastItem->mItemKind, 1);
    const RenderView* master = static_cast<RenderViewLink*>(parent->mpLastItem)->mpView;
    EXPECT_STREQ(master->GetName(), "Master Dynamic ShadowMap lamp");
    int32_t children = 0;
    for (const RenderViewItem* item = master->mpFirstItem; item != nullptr; item = item->mpNext) {
        ASSERT_EQ(item->mItemKind, 1);
        EXPECT_EQ(static_cast<const RenderViewLink*>(item)->mFlags[0], 0);  // the master pushes for them
        ++children;
    }
    EXPECT_EQ(children, 4);
    graph.Reset();
}
