// The local lights' cached maps slice by slice (RenderLocalLightShadowMaps) followed over many
// frames at technique level 1: spot lights looking down +z, each holding a tile of the shadow
// cache, their casters added, animated and removed. A frame's shadow views tell which maps
// were drawn; the lights' dynamic key lists name the casters of the maps that stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderObjectInterface.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cached/LocalLightShadowMaps.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"

namespace locallightshadowmapstest {

constexpr int32_t kMaxLights = 6;
constexpr uint32_t kAnimated = RenderObjectInterface::kCategoryDeformable;

// A spot light of group 0 at (x, 0, 0) looking down +z, its tile of the cache at `level`.
struct SlicedLight {
    const char* mpName = "";
    float mX = 0.0f;
    float mCoverage = 0.0f;
    int32_t mLevel = 0;
    LightShadowState mState;
    Camera mCamera;
};

// A caster of group 0 five units ahead of the light at x, with dynamic key `key`.
FrameLightingData::ObjectRecord SlicedCaster(float x, uint64_t key, uint32_t flags) {
    FrameLightingData::ObjectRecord caster;
    caster.mKeys[0] = caster.mKeys[1] = key;
    caster.mShadowCastGroups = 1;
    caster.mFlags = flags;
    caster.mBounds = BoundingBox{Vector3(x - 0.5f, -0.5f, 4.5f), Vector3(x + 0.5f, 0.5f, 5.5f)};
    caster.mBounds.GetCorners(caster.mCorners);
    return caster;
}

}  // namespace locallightshadowmapstest

class LocalLightShadowMaps : public ::testing::Test {
protected:
    using SlicedLight = locallightshadowmapstest::SlicedLight;

    void AddLight(const char* name, float x, float coverage, int32_t level) {
        SlicedLight& light = mLights[mLightCount++];
        light.mpName = name;
        light.mX = x;
        light.mCoverage = coverage;
        light.mLevel = level;
        light.mCamera.SetHFOV(90.0f);
        light.mCamera.SetAspectRatio(1.0f);
        light.mCamera.SetNearClip(0.2f);
        light.mCamera.SetFarClip(10.0f);
        light.mCamera.SetPositionAndTarget(Vector3(x, 0.0f, 0.0f), Vector3(x, 0.0f, 1.0f));
    }

    // One frame of the light set-up's local shadows with `casters`: the lights keep their
    // tiles and are listed by slice, lowest first, as the set-up lists them. Answers the
    // names of the shadow views made, in order.
    std::vector<std::string> Frame(std::vector<FrameLightingData::ObjectRecord> casters) {
        mGraph.Reset();
        RenderViewParams params;
        params.mpCamera = &mViewer;
        RenderView* parent = mGraph.CreateView(mGraph.CreateEmptyScene(), params);
        EnvLightShadowCache& cache = EnvLightShadowCache::Get();
        FrameLightingData record(1);
        record.mShadowCacheTarget = cache.CreateOrKeep(mUses, &mFrame, eRenderTargetUsage_Depth16, 1024, 16, false);
        EXPECT_GE(record.mShadowCacheTarget, 0);
        mCasters = std::move(casters);
        for (size_t i = 0; i < mCasters.size(); ++i)
            mCasters[i].mObjectIndex = int32_t(i);
        record.mpObjects = mCasters.data();
        record.mObjectCount = int32_t(mCasters.size());
        for (int32_t k = 0; k < mLightCount; ++k)
            EXPECT_GT(cache.AllocateTile(mLights[k].mState.mRegion, mLights[k].mLevel), 0) << mLights[k].mpName;
        for (int32_t k = mLightCount - 1; k >= 0; --k) {
            SlicedLight& light = mLights[k];
            LightEnvParams params;
            params.mType = LightEnvParams::eSpot;
            params.mMobility = LightEnvParams::eMoveable;
            params.mGroups = 1;
            params.mPosition = Vector3(light.mX, 0.0f, 0.0f);
            params.mRadius = 10.0f;
            params.mSpotAngleOuter = 1.5707964f;  // 90 degrees, as the camera sees
            const int32_t index = record.AppendLocalLight(nullptr, params, uint32_t(k));
            FrameLightingData::LocalLight& entry = record.GetLocalLight(index);
            entry.mpShadow = &light.mState;
            entry.mbShadowed = true;
            entry.mCoverage = light.mCoverage;
            entry.mpShadowCameras = &light.mCamera;
            entry.mShadowCameraCount = 1;
            entry.mpName = light.mpName;
            light.mState.mResolution = uint16_t(cache.GetTileEdge(light.mLevel));
            const int32_t slice = light.mState.mRegion.mLayer;
            entry.mNextInSlice = record.mSliceHeads[slice];
            record.mSliceHeads[slice] = index;
            ++record.mSliceCounts[slice];
        }
        LocalShadowMapFrame frame;
        frame.mpRecord = &record;
        frame.mpHeap = &mHeap;
        frame.mpTargets = &mUses;
        frame.mpParent = parent;
        frame.mpObjects = mEntries;
        frame.mObjectCount = int32_t(mCasters.size());
        for (SceneRenderObjectEntry& entry : mEntries)
            entry.mViews = RenderObjectViewList();
        RenderLocalLightShadowMaps(frame);
        std::vector<std::string> names;
        for (const RenderViewItem* item = parent->mpFirstItem; item != nullptr; item = item->mpNext)
            if (item->mItemKind != 0)
                names.emplace_back(static_cast<const RenderViewLink*>(item)->mpView->GetName());
        return names;
    }

    // "D." when light `k`'s dynamic map was drawn among `views`, else ".".
    std::string Drawn(const std::vector<std::string>& views, int32_t k) const {
        const std::string name = std::string("EnvLight Dynamic Shadow View ") + mLights[k].mpName + " 0";
        for (const std::string& view : views)
            if (view == name)
                return "D.";
        return ".";
    }

    // Light `k`'s dynamic keys without their camera masks, in order.
    std::vector<uint64_t> Keys(int32_t k) const {
        std::vector<uint64_t> keys;
        const DCArray<uint64_t>& list = mLights[k].mState.mDynamicKeys;
        for (int32_t i = 0; i < list.GetSize(); ++i)
            keys.push_back(list[i] & ((uint64_t(1) << kShadowCasterMaskShift) - 1));
        return keys;
    }

    void TearDown() override {
        mGraph.Reset();
        EnvLightShadowCache::Get().Clear();
    }

    LinearHeap mHeap{1 << 20};
    RenderFrame mFrame{mHeap, nullptr, 1u, 0u};
    FrameRenderTargets mUses{mHeap, 256, 144, 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, &mFrame};
    Camera mViewer;
    SlicedLight mLights[locallightshadowmapstest::kMaxLights];
    int32_t mLightCount = 0;
    std::vector<FrameLightingData::ObjectRecord> mCasters;
    SceneRenderObjectEntry mEntries[locallightshadowmapstest::kMaxLights];
};

// Each light holds a whole slice and one animated caster: after the first frame its map is
// drawn again at its coverage's rate, though nothing else of its slice changes.
TEST_F(LocalLightShadowMaps, AnAnimatedCasterRedrawsItsSliceAtItsLightsCoverageRate) {
    using locallightshadowmapstest::SlicedCaster;
    const struct {
        float mCoverage;
        const char* mpFrames;  // twelve frames after the first
    } cases[] = {
        {0.7f, "D.D.D.D.D.D.D.D.D.D.D.D."},
        {0.5f, ".D..D..D..D..D..D."},
        {0.35f, "..D...D...D...D."},
        {0.25f, "...D....D....D."},
        {0.1f, "....D.....D..."},
    };
    const char* const names[] = {"lamp0", "lamp1", "lamp2", "lamp3", "lamp4"};
    std::vector<FrameLightingData::ObjectRecord> casters;
    for (const auto& c : cases) {
        const float x = 30.0f * float(mLightCount);
        casters.push_back(SlicedCaster(x, uint64_t(10 + mLightCount), locallightshadowmapstest::kAnimated));
        AddLight(names[mLightCount], x, c.mCoverage, 0);
    }
    const std::vector<std::string> first = Frame(casters);
    std::string frames[5];
    for (int32_t k = 0; k < mLightCount; ++k) {
        EXPECT_EQ(Drawn(first, k), "D.") << k;
        EXPECT_EQ(mLights[k].mState.mRegion.mLayer, k);
    }
    for (int i = 0; i < 12; ++i) {
        const std::vector<std::string> views = Frame(casters);
        for (int32_t k = 0; k < mLightCount; ++k)
            frames[k] += Drawn(views, k);
    }
    for (int32_t k = 0; k < mLightCount; ++k) {
        EXPECT_EQ(frames[k], cases[k].mpFrames) << cases[k].mCoverage;
        EXPECT_EQ(Keys(k), (std::vector<uint64_t>{uint64_t(10 + k)})) << k;
    }
}

// Two lights share slice 0 (a cell each): a still caster added before the crane, an animated
// one before the gantry at 35 % coverage, then each removed. A slice whose map changes is
// cleared and both its maps drawn again, so the crane follows the gantry's rate; the key
// lists always name the casters of the maps that stand.
TEST_F(LocalLightShadowMaps, TheKeyListsOfLightsSharingASliceFollowTheirCasters) {
    using locallightshadowmapstest::SlicedCaster;
    using KeyList = std::vector<uint64_t>;
    AddLight("crane", 0.0f, 0.1f, 2);
    AddLight("gantry", 30.0f, 0.35f, 2);
    const auto crate = SlicedCaster(0.0f, 7, 0);
    const auto buoy = SlicedCaster(30.0f, 9, locallightshadowmapstest::kAnimated);
    const std::string clear = "EnvLight Shadow Slice Clear 0";
    const std::string crane = "EnvLight Dynamic Shadow View crane 0", gantry = "EnvLight Dynamic Shadow View gantry 0";
    // A light draws a view only when it has casters; a slice is cleared whenever one of its
    // maps must change, an emptied one too.
    struct Step {
        bool mbCrate, mbBuoy;
        std::vector<std::string> mViews;
        KeyList mCrane, mGantry;
    } const steps[] = {
        {true, false, {clear, crane}, {7}, {}},  // the crate comes
        {true, false, {}, {7}, {}},
        {true, true, {clear, crane, gantry}, {7}, {9}},  // the buoy comes, animated
        {true, true, {}, {7}, {9}},
        {true, true, {}, {7}, {9}},
        {true, true, {clear, crane, gantry}, {7}, {9}},  // its third frame: the slice again
        {true, true, {}, {7}, {9}},
        {false, true, {clear, gantry}, {}, {9}},  // the crate goes: the buoy's count starts again
        {false, true, {}, {}, {9}},
        {false, false, {clear}, {}, {}},  // the buoy goes: the gantry's map is emptied
        {false, false, {}, {}, {}},
        {false, false, {}, {}, {}},  // no animated caster is left
    };
    int32_t n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        std::vector<FrameLightingData::ObjectRecord> casters;
        if (step.mbCrate)
            casters.push_back(crate);
        if (step.mbBuoy)
            casters.push_back(buoy);
        EXPECT_EQ(Frame(casters), step.mViews);
        EXPECT_EQ(Keys(0), step.mCrane);
        EXPECT_EQ(Keys(1), step.mGantry);
        EXPECT_EQ(mLights[0].mState.mRegion.mLayer, 0);
        EXPECT_EQ(mLights[1].mState.mRegion.mLayer, 0);
    }
}
